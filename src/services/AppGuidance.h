#pragma once

#include <juce_core/juce_core.h>

namespace ombrel
{
/** Release checks and welcome-tour reports against the maker's service.

    The static rules below admit the two guidance endpoints and judge the version texts they carry.
    They are pure and may be called on any thread; the account's allow-list and the transport consult
    them before any request is made. */
class AppGuidance
{
public:
    /** Three dot-separated decimal components of 1 to 4 digits each, without leading zeros. */
    static bool validVersion (const juce::String& version);

    /** -1, 0 or 1 by comparing the components from the left; 0 when either text is not a valid version. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** The build's platform name as the release check reports it. */
    static juce::String platform();

    /** True for GET or POST of the onboarding endpoint, and for GET of the release check of a valid
        installed version on this platform, compared as the URL's complete text. */
    static bool allowedEndpoint (const juce::URL& url, const juce::String& method);

    /** The service origin followed by "/api/v1/native/". */
    static const juce::String& serviceBase();
};
} // namespace ombrel
