/*
 * Exposes three build-time settings as strings, each built once on first use. The build stops with
 * an error when any of the three macros is missing.
 */
#include "ServiceConfig.h"

#if ! defined(KORVANE_SERVICE_ORIGIN) || ! defined(KORVANE_CONTENT_KEY) || ! defined(KORVANE_CONTENT_KEY_ID)
 #error "KORVANE_SERVICE_ORIGIN, KORVANE_CONTENT_KEY and KORVANE_CONTENT_KEY_ID must be set by the build"
#endif

namespace ombrel
{
const juce::String& serviceOrigin()
{
    static const juce::String origin (KORVANE_SERVICE_ORIGIN);
    return origin;
}

const juce::String& soundLibrarySigningKeyHex()
{
    static const juce::String key (KORVANE_CONTENT_KEY);
    return key;
}

const juce::String& soundLibrarySigningKeyId()
{
    static const juce::String keyId (KORVANE_CONTENT_KEY_ID);
    return keyId;
}
} // namespace ombrel
