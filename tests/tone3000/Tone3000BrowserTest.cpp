#include "Tone3000Peer.h"

#include <gtest/gtest.h>

namespace tone3000BrowserTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using Navigation = Tone3000Panel::Navigation;

TEST (BrowserNavigation, OnlySecurePagesOfTheLiveSignInLoadAndTheCallbackNeverDoes)
{
    const juce::String redirect ("http://127.0.0.1:40123/callback");
    struct Case
    {
        const char* url;
        bool newWindow, live, current;
        Navigation expected;
    };
    const Case cases[] = {
        { "about:blank", false, true, true, Navigation::load },
        { "about:blank", true, true, true, Navigation::refuse },
        { "https://www.tone3000.example/api/v1/oauth/authorize?x=1", false, true, true, Navigation::load },
        { "https://accounts.example.org/login", true, true, true, Navigation::load },
        { "HTTPS://www.tone3000.example/", false, true, true, Navigation::load },
        { "https://", false, true, true, Navigation::refuse },
        { "http://www.tone3000.example/", false, true, true, Navigation::refuse },
        { "http://www.tone3000.example/", true, true, true, Navigation::refuse },
        { "data:text/html,<b>hi</b>", false, true, true, Navigation::refuse },
        { "file:///etc/passwd", false, true, true, Navigation::refuse },
        { "javascript:alert(1)", false, true, true, Navigation::refuse },
        { "ftp://files.example/x", false, true, true, Navigation::refuse },
        { "about:config", false, true, true, Navigation::refuse },
        // Outside a live sign-in, or from a browser of an earlier operation, nothing loads.
        { "https://www.tone3000.example/", false, false, true, Navigation::refuse },
        { "https://www.tone3000.example/", false, true, false, Navigation::refuse },
        { "about:blank", false, true, false, Navigation::refuse },
        // The callback is consumed whether its state is valid or not, and from a new window too.
        { "http://127.0.0.1:40123/callback?state=good&code=x", false, true, true, Navigation::handToSignIn },
        { "http://127.0.0.1:40123/callback?state=forged&code=x", false, true, true, Navigation::handToSignIn },
        { "http://127.0.0.1:40123/callback?code=x", true, true, true, Navigation::handToSignIn },
        { "http://127.0.0.1:40123/callback?state=good&code=x", false, true, false, Navigation::refuse },
        { "http://127.0.0.1:40123/callback?state=good&code=x", false, false, true, Navigation::refuse },
        { "http://127.0.0.1:40123/callback", false, true, true, Navigation::refuse },
        { "http://127.0.0.1:40123/callbackx?state=good", false, true, true, Navigation::refuse },
        { "http://127.0.0.1:40124/callback?state=good", false, true, true, Navigation::refuse },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tone3000Panel::navigationDecision (c.url, c.newWindow, c.live, c.current, redirect), c.expected)
            << c.url << " newWindow " << c.newWindow << " live " << c.live << " current " << c.current;

    // Before a sign-in has its callback address, no address counts as the callback.
    EXPECT_EQ (Tone3000Panel::navigationDecision ("?x", false, true, true, {}), Navigation::refuse);
}

struct BrowserEventTest : korvane::test::Tone3000PanelFixture
{
    juce::StringArray launched;

    void SetUp() override
    {
        Tone3000PanelFixture::SetUp();
        Access::setFreshSignInPrepared (*panel);
        panel->defaultBrowserLauncher = [this] (const juce::URL& url)
        {
            launched.add (url.toString (true));
            return true;
        };
    }
};

TEST_F (BrowserEventTest, WithoutAWebViewThePageOpensInTheDefaultBrowser)
{
    int asked = 0;
    panel->embeddedBrowserFactory = [&] (Tone3000Panel&, uint64_t, const juce::WebBrowserComponent::Options&)
    {
        ++asked;
        return std::unique_ptr<Tone3000Panel::EmbeddedBrowser>();
    };
    panel->startBrowse (true);
    EXPECT_EQ (asked, 1);
    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], Access::authorizationURL (*panel));
    EXPECT_EQ (Access::browser (*panel), nullptr);
    EXPECT_FALSE (Access::browserShown (*panel));
    panel->cancelAuthorization();
    EXPECT_TRUE (waitUntilIdle());
}

TEST_F (BrowserEventTest, EventsCountOnlyForTheLiveSignInThatCreatedTheBrowser)
{
    const juce::String failure ("The sign-in page could not load. Open in browser to continue, or cancel and reconnect.");
    panel->startBrowse (true);
    panel->showEmbeddedBrowser (true);
    const auto first = Access::generation (*panel);
    EXPECT_TRUE (panel->acceptsBrowserEvent (first));
    EXPECT_FALSE (panel->acceptsBrowserEvent (first - 1));

    panel->browserFinished (first);
    EXPECT_TRUE (Access::browserPageLoaded (*panel));

    panel->showStatus ("Sign in to TONE3000", false);
    panel->browserFailed (first);
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_FALSE (Access::signInLoading (*panel));
    EXPECT_EQ (Access::signInStatusMessage (*panel), failure);
    EXPECT_EQ (Access::statusText (*panel), juce::String());
    EXPECT_FALSE (Access::statusIsError (*panel));

    // Showing the browser again (a retry) clears the failure; a late event of the old id changes nothing.
    Access::moveGenerationOn (*panel);
    panel->showEmbeddedBrowser (true);
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());
    panel->browserFinished (first);
    panel->browserFailed (first);
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());

    // After Cancel even the newest id is stale.
    const auto second = Access::generation (*panel);
    panel->cancelAuthorization();
    EXPECT_FALSE (panel->acceptsBrowserEvent (second));
    panel->showEmbeddedBrowser (true);
    panel->browserFinished (second);
    panel->browserFailed (second);
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());
    EXPECT_TRUE (waitUntilIdle());
}
} // namespace tone3000BrowserTest
