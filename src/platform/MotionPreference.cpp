#include "platform/MotionPreference.h"

#include <gio/gio.h>

namespace ombrel
{
namespace
{
constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* animationsKey = "enable-animations";

/** The desktop's interface settings, or null when the schema (or its key) is not installed. Looked up once;
    each read of the key afterwards sees the current value. */
GSettings* interfaceSettings()
{
    static GSettings* settings = [] () -> GSettings* {
        auto* source = g_settings_schema_source_get_default();

        if (source == nullptr)
            return nullptr;

        auto* schema = g_settings_schema_source_lookup (source, interfaceSchema, TRUE);

        if (schema == nullptr)
            return nullptr;

        const bool hasKey = g_settings_schema_has_key (schema, animationsKey);
        g_settings_schema_unref (schema);
        return hasKey ? g_settings_new (interfaceSchema) : nullptr;
    }();

    return settings;
}
} // namespace

bool platformPrefersReducedMotion()
{
    auto* settings = interfaceSettings();
    return settings != nullptr && ! g_settings_get_boolean (settings, animationsKey);
}

int& reducedMotionTestOverride()
{
    static int value = -1;
    return value;
}

} // namespace ombrel
