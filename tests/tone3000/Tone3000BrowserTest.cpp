#include "Tone3000Peer.h"

#include <gtest/gtest.h>

#include <netdb.h>

// The test executable, started again by the framework as the web view's process, runs it as the
// application does.
extern "C" int korvaneWebViewChildMain (int argc, const char* argv[])
{
    return ombrel::Tone3000Panel::EmbeddedBrowser::runChildProcess (argc, argv);
}

namespace tone3000BrowserTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using Navigation = Tone3000Panel::Navigation;
using korvane::test::pumpMessagesUntil;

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

TEST (BrowserNavigation, OnlyAFinishedLoadThatDidNotFailShowsThePage)
{
    // The web engine reports a failed load as finished after its error, once or twice, naming the blank
    // page or the address that failed (as seen with the real view); none of that counts.
    enum Event { start, fail, finishBlank, finishPage };
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        std::vector<bool> shown; ///< the answer of each finish event, in order
    };
    const Case cases[] = {
        { "blank start page", { finishBlank }, { false } },
        { "page loads", { start, finishPage }, { true } },
        { "page fails", { start, fail, finishPage }, { false } },
        { "a later load after a failure counts again", { start, fail, finishPage, start, finishPage }, { false, true } },
        { "the engine reports the failed load finished twice", { start, fail, finishBlank, finishPage }, { false, false } },
        { "a new load forgets an unanswered failure", { fail, start, finishPage }, { true } },
        { "a failed blank page", { start, fail, finishBlank, finishBlank }, { false, false } },
    };
    for (const auto& c : cases)
    {
        Tone3000Panel::PageLoads loads;
        std::vector<bool> shown;
        for (const auto e : c.events)
        {
            if (e == start)
                loads.started();
            else if (e == fail)
                loads.failed();
            else
                shown.push_back (loads.finishedShowsPage (e == finishBlank ? "about:blank" : "https://www.tone3000.example/x"));
        }
        EXPECT_EQ (shown, c.shown) << c.name;
    }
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
    const auto first = Access::client (*panel).currentGeneration();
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
    Access::client (*panel).abandonOperation();
    panel->showEmbeddedBrowser (true);
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());
    panel->browserFinished (first);
    panel->browserFailed (first);
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());

    // After Cancel even the newest id is stale.
    const auto second = Access::client (*panel).currentGeneration();
    panel->cancelAuthorization();
    EXPECT_FALSE (panel->acceptsBrowserEvent (second));
    panel->showEmbeddedBrowser (true);
    panel->browserFinished (second);
    panel->browserFailed (second);
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());
    EXPECT_TRUE (waitUntilIdle());
}

namespace
{
/** The real web view, with a log of what it reported and decided. */
struct WatchedBrowser : Tone3000Panel::EmbeddedBrowser
{
    using EmbeddedBrowser::EmbeddedBrowser;

    bool pageAboutToLoad (const juce::String& url) override
    {
        const bool allowed = EmbeddedBrowser::pageAboutToLoad (url);
        decisions.add (url + (allowed ? " -> load" : " -> refused"));
        return allowed;
    }
    void pageFinishedLoading (const juce::String& url) override
    {
        finished.add (url);
        EmbeddedBrowser::pageFinishedLoading (url);
    }
    bool pageLoadHadNetworkError (const juce::String& error) override
    {
        errors.add (error);
        finishedBeforeError = finished.size();
        return EmbeddedBrowser::pageLoadHadNetworkError (error);
    }

    juce::StringArray decisions, finished, errors;
    int finishedBeforeError = 0;
};

/** While it lives, the framework believes it runs the application, and so starts its web view as a
    new run of this executable, as in the application, instead of a fork of the running tests (a fork
    of a process with threads, which the thread sanitizer cannot follow). */
struct WebViewStartedAsInTheApplication
{
    WebViewStartedAsInTheApplication() { juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; }; }
    ~WebViewStartedAsInTheApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

/** The TCP connections the system lists with this local loopback port at either end, listeners
    excluded. A closed connection stays listed (waiting out its close) for a minute. */
juce::StringArray loopbackConnectionsOf (int port)
{
    const auto hexPort = ":" + juce::String::toHexString (port).toUpperCase().paddedLeft ('0', 4);
    juce::StringArray lines, found;
    lines.addLines (juce::File ("/proc/net/tcp").loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line.trim(), " ", {});
        if (fields.size() > 3 && fields[3] != "0A" && (fields[1] == "0100007F" + hexPort || fields[2] == "0100007F" + hexPort))
            found.add (line.trim());
    }
    return found;
}

/** The connections of the port that were not listed in `before` (a connection is its two addresses:
    a socket that used the same port number earlier lingers in TIME_WAIT and is no connection of ours). */
juce::StringArray newLoopbackConnectionsOf (int port, const juce::StringArray& before)
{
    const auto addresses = [] (const juce::String& line)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});
        return fields[1] + " " + fields[2];
    };
    juce::StringArray earlier, found;
    for (const auto& line : before)
        earlier.add (addresses (line));
    for (const auto& line : loopbackConnectionsOf (port))
        if (! earlier.contains (addresses (line)))
            found.add (line);
    return found;
}
} // namespace

TEST_F (BrowserEventTest, RealWebViewShowsTheLoadFailureAndHandsTheCallbackOverWithoutLoadingIt)
{
    // The web process must not reach any real host: the configured TONE3000 web host must not resolve.
    addrinfo* resolved = nullptr;
    const auto lookup = ::getaddrinfo (ombrel::tone3000WebHost().toRawUTF8(), "443", nullptr, &resolved);
    if (resolved != nullptr)
        ::freeaddrinfo (resolved);
    ASSERT_NE (lookup, 0) << "this test needs a build whose TONE3000 host does not resolve";

    // A check of the connection listing itself: one loopback exchange shows up in it.
    {
        juce::StreamingSocket listener, client;
        ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
        ASSERT_TRUE (client.connect ("127.0.0.1", listener.getBoundPort(), 2000));
        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
        client.close();
        ASSERT_FALSE (loopbackConnectionsOf (listener.getBoundPort()).isEmpty());
    }

    peer.stub.setRoutes ({ { "/api/v1/oauth/token", korvane::test::tokenReply ("access-1") },
                           { "/api/v1/user", korvane::test::userReply() } });
    const WebViewStartedAsInTheApplication asInTheApplication;
    WatchedBrowser* web = nullptr;
    panel->embeddedBrowserFactory = [&web] (Tone3000Panel& owner, uint64_t id, const juce::WebBrowserComponent::Options& options)
    {
        auto made = std::make_unique<WatchedBrowser> (owner, id, options);
        web = made.get();
        return std::unique_ptr<Tone3000Panel::EmbeddedBrowser> (std::move (made));
    };
    panel->setBounds (0, 0, 1040, 720);
    // A window of its own, as in the dialog. The panel goes with its browser before its window: the
    // framework's view dies when its window is taken away under it.
    panel->addToDesktop (0);
    panel->setVisible (true);

    panel->startBrowse (true);
    ASSERT_NE (web, nullptr);
    ASSERT_EQ (Access::browser (*panel), web);
    EXPECT_TRUE (launched.isEmpty());
    // Other test processes connect over the loopback too: what the listener's port number shows
    // before the page starts is theirs.
    const auto listenerPort = juce::URL (Access::client (*panel).redirectUri()).getPort();
    const auto beforeSignIn = loopbackConnectionsOf (listenerPort);

    // The authorize page cannot load: the failure replaces it, and the ends of the failed load that
    // follow the error leave the failure in place.
    const juce::String failure ("The sign-in page could not load. Open in browser to continue, or cancel and reconnect.");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! web->errors.isEmpty() && web->finished.size() > web->finishedBeforeError; }, 60000))
        << web->decisions.joinIntoString ("\n") << "\nerrors: " << web->errors.joinIntoString (", ")
        << "\nfinished: " << web->finished.joinIntoString (", ");
    EXPECT_TRUE (web->decisions.contains (Access::authorizationURL (*panel) + " -> load")) << web->decisions.joinIntoString ("\n");
    EXPECT_EQ (Access::signInStatusMessage (*panel), failure) << web->decisions.joinIntoString ("\n") << "\nerrors: "
                                                              << web->errors.joinIntoString (", ") << "\nfinished: " << web->finished.joinIntoString (", ");
    EXPECT_FALSE (Access::browserPageLoaded (*panel));
    EXPECT_FALSE (web->isVisible());
    auto& message = dynamic_cast<juce::Label&> (Access::widget (*panel, "emptyDetailLabel"));
    EXPECT_TRUE (message.isVisible());
    EXPECT_EQ (message.getText(), failure);
    auto& retry = dynamic_cast<juce::Button&> (Access::widget (*panel, "retryCatalogButton"));
    EXPECT_TRUE (retry.isVisible());
    EXPECT_EQ (retry.getButtonText(), "Retry sign-in");
    auto& openInBrowser = dynamic_cast<juce::Button&> (Access::widget (*panel, "openInBrowserButton"));
    EXPECT_TRUE (openInBrowser.isVisible());
    EXPECT_EQ (openInBrowser.getButtonText(), "Open in browser");
    EXPECT_TRUE (Access::busy (*panel));
    korvane::test::snapshotToPng (*panel, korvane::test::snapshotFolder().getChildFile ("tone3000-web-view-failed.png"));

    // The service's answer arrives in the same browser: consumed, never loaded, handed to the worker.
    const auto port = juce::URL (Access::client (*panel).redirectUri()).getPort();
    const auto callback = Access::client (*panel).redirectUri() + "?state=" + Access::client (*panel).oauthState() + "&code=x";
    web->goToURL (callback);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::signedIn (*panel); }, 30000))
        << web->decisions.joinIntoString ("\n") << "\nsign-in: " << Access::signInStatusMessage (*panel);
    EXPECT_TRUE (web->decisions.contains (callback + " -> refused")) << web->decisions.joinIntoString ("\n");
    EXPECT_FALSE (web->finished.contains (callback));
    EXPECT_FALSE (Access::browserShown (*panel));

    const auto tokens = peer.requestsFor ("/api/v1/oauth/token");
    ASSERT_EQ (tokens.size(), 1u);
    const auto form = korvane::test::Tone3000Peer::formOf (tokens[0]);
    EXPECT_EQ (form["grant_type"], "authorization_code");
    EXPECT_EQ (form["code"], "x");
    EXPECT_EQ (form["code_verifier"], Access::client (*panel).codeVerifier());
    EXPECT_EQ (form["redirect_uri"], Access::client (*panel).redirectUri());
    ASSERT_TRUE (Access::viewer (*panel).has_value());
    EXPECT_EQ (Access::viewer (*panel)->username, "alice");

    // Nothing ever connected to the loopback listener.
    ASSERT_EQ (port, listenerPort);
    EXPECT_TRUE (newLoopbackConnectionsOf (port, beforeSignIn).isEmpty())
        << newLoopbackConnectionsOf (port, beforeSignIn).joinIntoString ("\n");

    EXPECT_TRUE (waitUntilIdle());
}
} // namespace tone3000BrowserTest
