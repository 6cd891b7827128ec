/*
 * Table-driven checks of AppGuidance's static rules: which version texts count as valid, how two
 * versions compare, which platform name this build reports, and which URL and method pairs the
 * guidance may call. Each case carries its expected result, and the input is streamed into the
 * assertion message so a failure names the case. The helpers build URLs under the service origin,
 * so each endpoint case differs from the allowed form in one respect only.
 */
#include "services/AppGuidance.h"
#include "services/ServiceConfig.h"

#include <gtest/gtest.h>

namespace appGuidanceRulesTest
{
using ombrel::AppGuidance;

namespace
{
// Root of every native endpoint under the configured service origin, with a trailing slash so a
// path can be appended directly.
juce::String base()
{
    return ombrel::serviceOrigin() + "/api/v1/native/";
}

// The allowed query order is installed first and platform second; the platform defaults to this
// build's own name.
juce::String releaseCheck (const juce::String& version, const juce::String& platform = AppGuidance::platform())
{
    return base() + "releases?installed=" + version + "&platform=" + platform;
}
} // namespace

// The cases pin the form: exactly three dot-separated parts of plain digits, at most four digits
// each, and no leading zero except a lone "0".
TEST (AppGuidanceRules, VersionForm)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        { "0.10.24", true }, { "0.0.0", true }, { "9999.9999.9999", true },
        { "1.2", false }, { "1.2.3.4", false }, { "01.2.3", false }, { "1.2.x", false }, { "12345.0.0", false },
        { "1..2", false }, { "", false }, { "1.2.3.", false }, { ".1.2", false }, { "1.2.-3", false }, { "1.2. 3", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppGuidance::validVersion (c.text), c.valid) << c.text;
}

// The expected value is the sign of the comparison. Parts compare as numbers, so "0.10.24" beats
// "0.9.99" because 10 > 9. When either side is invalid ("1.0", "01.0.0"), the result is 0.
TEST (AppGuidanceRules, VersionComparison)
{
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        { "0.10.24", "0.9.99", 1 },
        { "1.0.0", "1.0.0", 0 },
        { "1.0", "2.0.0", 0 },
        { "0.10.9", "0.10.24", -1 },
        { "2.0.0", "1.9999.9999", 1 },
        { "1.0.1", "1.0.0", 1 },
        { "3.0.0", "01.0.0", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppGuidance::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// Other architectures reach no expectation, so this test passes trivially there.
TEST (AppGuidanceRules, PlatformNamesThisBuild)
{
   #if defined(__x86_64__)
    EXPECT_EQ (AppGuidance::platform(), "linux-x64");
   #elif defined(__aarch64__)
    EXPECT_EQ (AppGuidance::platform(), "linux-arm64");
   #endif
}

// A releases URL is allowed only for GET, with installed then platform, no extra parameter, a
// valid version and this build's platform. Onboarding accepts POST or GET in upper case, with no
// trailing slash or query. Any other host is refused.
TEST (AppGuidanceRules, Endpoints)
{
    const struct
    {
        juce::String url;
        const char* method;
        bool allowed;
    } cases[] = {
        { releaseCheck ("0.10.24"), "GET", true },
        { releaseCheck ("0.10.24"), "POST", false },
        { releaseCheck ("0.10.24") + "&extra=1", "GET", false },
        { releaseCheck ("01.2.3"), "GET", false },
        { releaseCheck ("0.10.24", "macos-arm64"), "GET", false },
        { base() + "releases?platform=" + AppGuidance::platform() + "&installed=0.10.24", "GET", false },
        { base() + "releases?installed=0.10.24", "GET", false },
        { base() + "onboarding", "POST", true },
        { base() + "onboarding", "GET", true },
        { base() + "onboarding", "PUT", false },
        { base() + "onboarding", "post", false },
        { base() + "onboarding/", "POST", false },
        { base() + "onboarding?x=1", "POST", false },
        { juce::String ("https://elsewhere.example/api/v1/native/onboarding"), "POST", false },
        { "https://elsewhere.example/api/v1/native/releases?installed=0.10.24&platform=" + AppGuidance::platform(), "GET", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppGuidance::allowedEndpoint (juce::URL (c.url), c.method), c.allowed) << c.method << " " << c.url;
}

} // namespace appGuidanceRulesTest
