#include <gtest/gtest.h>

#include <gio/gio.h>

#include "platform/MotionPreference.h"
#include "platform/NativeWindowTheme.h"
#include "support/Snapshot.h"

namespace desktopPreferencesTest
{
namespace
{
struct Window final : juce::DocumentWindow
{
    Window() : juce::DocumentWindow ("theme", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (300, 200);
    }
};
} // namespace

TEST (NativeWindowTheme, DressesTheWindowEvenBeforeItShows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Window window;
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff0f1521)));

    ombrel::applyNativeWindowTheme (window, juce::Colour (0xff0f1521));

    EXPECT_EQ (ombrel::platform::nativeWindowThemeVariant (window), "dark");
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff0f1521)));
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0x800f1521))) << "alpha is not compared";
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff090f0c)));

    window.setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
    ombrel::applyNativeWindowTheme (window, juce::Colour (0xff090f0c));
    EXPECT_TRUE (ombrel::nativeWindowHasTheme (window, juce::Colour (0xff090f0c)));
}

TEST (NativeWindowTheme, LeavesAComponentWithoutAWindowAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component loose;
    ombrel::applyNativeWindowTheme (loose, juce::Colour (0xff0f1521));
    EXPECT_FALSE (ombrel::nativeWindowHasTheme (loose, juce::Colour (0xff0f1521)));
    EXPECT_EQ (ombrel::platform::nativeWindowThemeVariant (loose), "");
}

TEST (ReducedMotion, FollowsTheDesktopAnimationSetting)
{
    // The in-memory settings store stands in for the desktop's; it must be chosen before the first lookup.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);
    auto* source = g_settings_schema_source_get_default();
    auto* schema = source != nullptr ? g_settings_schema_source_lookup (source, "org.gnome.desktop.interface", TRUE)
                                     : nullptr;
    if (schema == nullptr)
        GTEST_SKIP() << "the desktop interface settings schema is not installed";
    g_settings_schema_unref (schema);

    auto* settings = g_settings_new ("org.gnome.desktop.interface");
    g_settings_set_boolean (settings, "enable-animations", FALSE);
    EXPECT_TRUE (ombrel::platformPrefersReducedMotion());
    g_settings_set_boolean (settings, "enable-animations", TRUE);
    EXPECT_FALSE (ombrel::platformPrefersReducedMotion());
    g_object_unref (settings);

    EXPECT_EQ (ombrel::reducedMotionTestOverride(), -1);
}

} // namespace desktopPreferencesTest
