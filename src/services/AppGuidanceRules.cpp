/*
 * Pure checks behind the release check and the transport's allow-list: versions are split at dots
 * and validated part by part, compared numerically, and a request URL passes only when its whole
 * text rebuilds exactly from the service base, a valid version and this build's platform.
 */
#include "AppGuidance.h"
#include "ServiceConfig.h"

namespace ombrel
{
namespace
{
constexpr int versionParts = 3;
constexpr int longestVersionPart = 4;

/** Splits at every '.', keeping empty pieces, so "1..2" has three parts and fails on the empty one. */
juce::StringArray splitAtDots (const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;

    for (;;)
    {
        const auto dot = text.indexOfChar (start, '.');
        if (dot < 0)
        {
            parts.add (text.substring (start));
            return parts;
        }
        parts.add (text.substring (start, dot));
        start = dot + 1;
    }
}

bool validVersionPart (const juce::String& part)
{
    // A part must be 1 to 4 digits, and "0" must stand alone, so "0" passes while "00" and "07"
    // fail.
    if (part.isEmpty() || part.length() > longestVersionPart || ! part.containsOnly ("0123456789"))
        return false;

    return part == "0" || ! part.startsWithChar ('0');
}
} // namespace

bool AppGuidance::validVersion (const juce::String& version)
{
    const auto parts = splitAtDots (version);
    if (parts.size() != versionParts)
        return false;

    for (const auto& part : parts)
        if (! validVersionPart (part))
            return false;

    return true;
}

int AppGuidance::compareVersions (const juce::String& a, const juce::String& b)
{
    if (! validVersion (a) || ! validVersion (b))
        return 0;

    const auto left = splitAtDots (a);
    const auto right = splitAtDots (b);

    // The comparison is numeric, not textual: "1.10.0" against "1.9.0" meets 10 > 9 and gives 1.
    for (int i = 0; i < versionParts; ++i)
    {
        const auto l = left[i].getIntValue();
        const auto r = right[i].getIntValue();
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}

juce::String AppGuidance::platform()
{
    // The release check asks for the build that fits this machine.
   #if defined(__aarch64__)
    return "linux-arm64";
   #elif defined(__x86_64__)
    return "linux-x64";
   #else
    return "linux-unknown";
   #endif
}

juce::String AppGuidance::releaseDownloadPath()
{
    // The service's packaging contract: one archive per platform at a fixed path on its origin.
    return "/releases/quillbeck-korvane-linux-beta.tar.gz";
}

const juce::String& AppGuidance::serviceBase()
{
    // Built on the first call only, so serviceOrigin() is read once for the process.
    static const juce::String base (serviceOrigin() + "/api/v1/native/");
    return base;
}

bool AppGuidance::allowedEndpoint (const juce::URL& url, const juce::String& method)
{
    // The text includes the query parameters, so the comparisons below see the whole request.
    const auto text = url.toString (true);
    const auto& base = serviceBase();

    if ((method == "GET" || method == "POST") && text == base + "onboarding")
        return true;

    if (method != "GET")
        return false;

    const juce::String releasePrefix (base + "releases?installed=");
    if (! text.startsWith (releasePrefix))
        return false;

    const auto version = text.substring (releasePrefix.length()).upToFirstOccurrenceOf ("&platform=", false, false);
    // Rebuilding the text from the extracted version makes any extra parameter, other order or
    // other platform fail: "releases?installed=1.2.3&platform=linux-x64&x=1" yields version
    // "1.2.3" but no longer equals its rebuild.
    return validVersion (version) && text == releasePrefix + version + "&platform=" + platform();
}
} // namespace ombrel
