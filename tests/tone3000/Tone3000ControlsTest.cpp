/*
 * Checks the panel's controls: which are enabled in each state, what the account and filter
 * buttons and the page label show, which web addresses open, how sign-in retries and how the
 * catalogue controls drive searches. ControlsTest builds a bare panel whose browser launcher only
 * records URLs and can be told to fail; CatalogueControlsTest uses a signed-in panel in a window
 * and reads each request the loopback peer logged. Most cases force a state through
 * Tone3000PanelTestAccess and then call updateControls, which recomputes every control from that
 * state. Searches are counted before and after an action, and the search spacing is cleared first
 * so the action asks at once.
 */
#include "Tone3000CatalogSupport.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace tone3000ControlsTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::queryOf;
using korvane::test::tone3000Json;
using korvane::test::withTone3000Hosts;

namespace
{
using Step = std::function<void (Tone3000Panel&)>;

// A reference dynamic_cast throws std::bad_cast when the named widget is of another type, which
// fails the test rather than crashing it.
juce::Button& button (Tone3000Panel& p, const char* name) { return dynamic_cast<juce::Button&> (Access::widget (p, name)); }
juce::ComboBox& combo (Tone3000Panel& p, const char* name) { return dynamic_cast<juce::ComboBox&> (Access::widget (p, name)); }

/** A panel whose launcher records every page it is asked to open instead of starting a browser. */
struct ControlsTest : korvane::test::Tone3000PanelFixture
{
    juce::StringArray opened;
    bool launcherSucceeds = true;

    // The base builds the panel; the sign-in is then marked prepared and the launcher replaced
    // before any test can start a browse.
    void makePanel (bool ir) override
    {
        Tone3000PanelFixture::makePanel (ir);
        Access::setFreshSignInPrepared (*panel);
        panel->defaultBrowserLauncher = [this] (const juce::URL& url)
        {
            // toString (true) keeps the parameters, so the whole authorize request is recorded.
            opened.add (url.toString (true));
            // Returning false plays a launcher that could not open the page, which leads the panel
            // to its failed sign-in screen.
            return launcherSucceeds;
        };
    }

    /** Signed in and idle on the catalogue, nothing pending. */
    void settle()
    {
        // An empty viewer with a token is enough to count as signed in.
        Access::signIn (*panel, {}, "token");
        // Clears any action pending from construction, so a deferred search cannot disable
        // controls or blank the page label.
        Access::setPendingAction (*panel, 0);
    }
};

/** The catalogue of a signed-in panel in a window, with each search's query at hand. */
struct CatalogueControlsTest : korvane::test::ToneDetailPanel
{
    // back() needs at least one logged search; the panel fixture waits for the first one when it
    // opens.
    juce::String lastSearch() const { return queryOf (peer.requestsFor ("/api/v1/tones/search").back()); }
    juce::String lastUsers() const { return queryOf (peer.requestsFor ("/api/v1/users").back()); }
};
} // namespace

// Each row names controls that must be enabled after its enable step, and breakers that must each
// disable them unless marked stillEnabled; for example, Previous is enabled on page 2 of 3 with 3
// results and disabled once the page is set to 1.
TEST_F (ControlsTest, EveryEnabledStateFollowsTheStatesThatDecideIt)
{
    const auto model = home.root().getChildFile ("model.nam");
    ASSERT_TRUE (model.replaceWithText ("{}"));

    // The third argument is the operation kind; the page label test calls kind 3 "catalogue
    // loading", 1 "signing in" and 4 "tone loading".
    const Step busy = [] (Tone3000Panel& p) { Access::setBusy (p, true, 3); };
    const Step preparing = [] (Tone3000Panel& p) { Access::setAuditionFlags (p, true, false); };
    const Step restoring = [] (Tone3000Panel& p) { Access::setAuditionFlags (p, false, true); };
    const Step signingOut = [] (Tone3000Panel& p) { Access::setSignOutPending (p, true); };
    const Step signedOut = [] (Tone3000Panel& p) { Access::setSignedIn (p, false); };
    const Step invalidId = [] (Tone3000Panel& p) { Access::setClientId (p, "t3k_sk_secret"); };
    const Step creators = [] (Tone3000Panel& p) { Access::setDiscoveryList (p, 1); };
    const Step paged = [] (Tone3000Panel& p)
    {
        Access::setResults (p, 3);
        Access::setPage (p, 2);
        Access::setTotalPages (p, 3);
    };
    const Step auditioning = [] (Tone3000Panel& p) { Access::startAudition (p); };
    const Step noAudition = [] (Tone3000Panel& p) { Access::setAuditionActive (p, false); };
    const Step toneWithCreator = [] (Tone3000Panel& p)
    { p.setTonePresentation (tone3000Json (R"({"title": "Plexi", "user": {"username": "maker"}})"), {}, {}); };
    const Step failedSignInScreen = [] (Tone3000Panel& p)
    {
        Access::setBusy (p, true, 1);
        Access::setAuthorizationURL (p, ombrel::tone3000Origin() + "/api/v1/oauth/authorize");
        Access::setSignInMessage (p, "The sign-in page could not load.");
    };

    struct Breaker
    {
        const char* name;
        Step step;
        bool stillEnabled = false;
    };
    // The four states under which nearly every control is disabled; with() appends the states
    // particular to one row.
    const std::vector<Breaker> notInteractive { { "busy", busy }, { "preparing", preparing }, { "restoring", restoring }, { "signing out", signingOut } };
    const auto with = [&] (std::vector<Breaker> more)
    {
        auto all = notInteractive;
        all.insert (all.end(), more.begin(), more.end());
        return all;
    };

    struct Row
    {
        std::vector<const char*> controls;
        Step enable;
        std::vector<Breaker> breakers;
    };
    // Notable rows: the tabs and account button stay enabled while busy, Browse stays enabled
    // while signed out, and on the failed sign-in screen Back and Retry are enabled even though an
    // operation is marked busy.
    const Row rows[] = {
        { { "tab0", "tab6", "accountButton" }, {}, { { "preparing", preparing }, { "restoring", restoring }, { "signing out", signingOut }, { "busy", busy, true } } },
        { { "searchButton" }, {}, with ({ { "signed out", signedOut }, { "invalid id", invalidId } }) },
        { { "connectButton" }, signedOut, with ({ { "signed in", [] (Tone3000Panel& p) { Access::setSignedIn (p, true); } }, { "invalid id", invalidId } }) },
        { { "searchField", "catalogList", "discoveryBox" }, {}, with ({ { "signed out", signedOut }, { "creators", creators, true } }) },
        { { "sortBox", "filtersButton" }, {}, with ({ { "signed out", signedOut }, { "creators", creators } }) },
        { { "backButton" }, [] (Tone3000Panel& p) { Access::setSnapshot (p, true); }, with ({ { "no snapshot", [] (Tone3000Panel& p) { Access::setSnapshot (p, false); } } }) },
        { { "backButton", "retryCatalogButton" }, failedSignInScreen, {} },
        { { "retryCatalogButton", "retryDetailButton", "modelBox", "collectionBox" }, {}, notInteractive },
        { { "creatorProfileButton", "creatorNameLink" }, toneWithCreator,
          with ({ { "no username", [] (Tone3000Panel& p) { p.setTonePresentation (tone3000Json (R"({"title": "Plexi", "user": {}})"), {}, {}); } } }) },
        { { "previousButton" }, paged,
          with ({ { "search pending", [] (Tone3000Panel& p) { Access::setPendingAction (p, 4); } }, { "signed out", signedOut },
                  { "no results", [] (Tone3000Panel& p) { Access::setResults (p, 0); } }, { "first page", [] (Tone3000Panel& p) { Access::setPage (p, 1); } } }) },
        { { "nextButton" }, paged,
          with ({ { "search pending", [] (Tone3000Panel& p) { Access::setPendingAction (p, 4); } }, { "signed out", signedOut },
                  { "no results", [] (Tone3000Panel& p) { Access::setResults (p, 0); } }, { "last page", [] (Tone3000Panel& p) { Access::setPage (p, 3); } } }) },
        { { "importButton" }, {}, with ({ { "auditioning", auditioning } }) },
        { { "saveButton" }, [&] (Tone3000Panel& p) { Access::setModelFile (p, model, true, false); },
          with ({ { "not ready", [&] (Tone3000Panel& p) { Access::setModelFile (p, model, false, false); } },
                  { "file gone", [&] (Tone3000Panel& p) { Access::setModelFile (p, model.getSiblingFile ("gone.nam"), true, false); } } }) },
        { { "browseButton" }, {}, with ({ { "invalid id", invalidId }, { "signed out", signedOut, true } }) },
        { { "previewButton" }, [] (Tone3000Panel& p)
          {
              Access::modelBox (p).addItem ("Model", 1);
              Access::modelBox (p).setSelectedId (1, juce::dontSendNotification);
          },
          with ({ { "no model", [] (Tone3000Panel& p) { Access::modelBox (p).setSelectedId (0, juce::dontSendNotification); } } }) },
        { { "keepButton" }, [&] (Tone3000Panel& p) { auditioning (p); Access::setModelFile (p, model, true, true); },
          with ({ { "keep unavailable", [&] (Tone3000Panel& p) { Access::setModelFile (p, model, true, false); } }, { "no audition", noAudition } }) },
        { { "restoreButton" }, auditioning, with ({ { "no audition", noAudition } }) },
    };

    // Each check builds a new panel, so no state from a previous check carries over.
    const auto check = [&] (const Row& row, const Breaker* breaker)
    {
        makePanel (false);
        settle();
        // Order matters: settle, then the enable step, then the breaker, so the breaker always
        // undoes a state the enable step set.
        if (row.enable)
            row.enable (*panel);
        if (breaker != nullptr)
            breaker->step (*panel);
        // Only updateControls recomputes enabled states; without it the forced states would not be
        // reflected.
        panel->updateControls();
        // Expected enabled with no breaker, or when the breaker is one the control survives.
        for (const auto* name : row.controls)
            EXPECT_EQ (Access::widget (*panel, name).isEnabled(), breaker == nullptr || breaker->stillEnabled)
                << name << (breaker != nullptr ? juce::String (" when ") + breaker->name : juce::String());
    };
    for (const auto& row : rows)
    {
        check (row, nullptr);
        for (const auto& breaker : row.breakers)
            check (row, &breaker);
    }
}

TEST_F (ControlsTest, TheAccountButtonTakesTheViewerAndNamesItForAccessibility)
{
    ombrel::Tone3000Viewer alice;
    alice.id = "42";
    alice.username = "alice";
    alice.displayName = "Alice L";
    // The id and names are kept, so the button must read them from the signed-in viewer.
    Access::signIn (*panel, alice, "token");
    juce::Image picture (juce::Image::RGB, 8, 8, true);
    Access::setViewerAvatar (*panel, picture);
    panel->updateControls();
    auto& account = Access::accountButton (*panel);
    EXPECT_EQ (account.displayName, "Alice L");
    EXPECT_EQ (account.username, "alice");
    EXPECT_EQ (account.avatar, picture);
    // The button text doubles as its accessible name: display name, then the username after "@".
    EXPECT_EQ (account.getButtonText(), "TONE3000 account: Alice L, @alice");
    EXPECT_TRUE (account.isVisible());
}

TEST_F (ControlsTest, TheFiltersButtonCountsFiltersAndItsTooltipListsThem)
{
    struct Case
    {
        Tone3000Panel::SearchFilters filters;
        bool ir;
        const char* text;
        const char* tooltip;
    };
    // Arguments in field order: creator, make, tag, size, calibrated, verified.
    const auto filters = [] (const char* creator, const char* make, const char* tag, const char* size, bool calibrated, bool verified)
    { return Tone3000Panel::SearchFilters { creator, make, tag, size, calibrated, verified }; };
    // The count covers make, tag, size, calibration and verified; in the fourth case five of those
    // are set, and the creator is listed in the tooltip but not counted.
    const Case cases[] = {
        { filters ("", "", "", "", false, false), false, "Filters", "Filter by make/model, tag, model size, calibration and verified creator" },
        { filters ("", "Marshall", "crunch", "", false, false), false, "Filters (2)", "Make/model: Marshall\nTag: crunch\nOpen Filters to edit or clear." },
        // The creator filter is listed but not counted: the creator's own page shows it.
        { filters ("bob", "", "", "", false, false), false, "Filters", "@bob\nOpen Filters to edit or clear." },
        { filters ("bob", "Vox", "room", "nano", true, true), false, "Filters (5)",
          "@bob\nMake/model: Vox\nTag: room\nSize: nano\nCalibrated\nVerified creator\nOpen Filters to edit or clear." },
        // Cabinet IRs have no calibration.
        { filters ("", "", "", "", true, false), true, "Filters", "Filter by make/model, tag, model size, calibration and verified creator" },
    };
    for (const auto& c : cases)
    {
        // One panel serves every case, so each case sets both the mode and the whole filter set
        // before updateControls.
        Access::setIrMode (*panel, c.ir);
        Access::filters (*panel) = c.filters;
        panel->updateControls();
        auto& filtersButton = dynamic_cast<juce::TextButton&> (Access::widget (*panel, "filtersButton"));
        EXPECT_EQ (filtersButton.getButtonText(), c.text);
        EXPECT_EQ (filtersButton.getTooltip(), c.tooltip);
    }
}

TEST_F (ControlsTest, ThePageLabelReadsNoPagesWhileAPageIsOnItsWay)
{
    struct Case
    {
        const char* state;
        Step step;
        const char* label;
    };
    // Page 2 of 5 with 4 results reads "2 / 5"; it drops to "0 / 0" while a catalogue page, a
    // sign-in, a deferred search or a sign-out is under way, or with no results, but a tone
    // loading leaves it as is.
    const Case cases[] = {
        { "idle", {}, "2 / 5" },
        { "catalogue loading", [] (Tone3000Panel& p) { Access::setBusy (p, true, 3); }, "0 / 0" },
        { "signing in", [] (Tone3000Panel& p) { Access::setBusy (p, true, 1); }, "0 / 0" },
        { "tone loading", [] (Tone3000Panel& p) { Access::setBusy (p, true, 4); }, "2 / 5" },
        { "search deferred", [] (Tone3000Panel& p) { Access::setPendingAction (p, 4); }, "0 / 0" },
        { "signing out", [] (Tone3000Panel& p) { Access::setSignOutPending (p, true); }, "0 / 0" },
        { "no results", [] (Tone3000Panel& p) { Access::setResults (p, 0); }, "0 / 0" },
    };
    for (const auto& c : cases)
    {
        makePanel (false);
        settle();
        // Every case starts from 4 results on page 2 of 5 before its own step.
        Access::setResults (*panel, 4);
        Access::setPage (*panel, 2);
        Access::setTotalPages (*panel, 5);
        if (c.step)
            c.step (*panel);
        panel->updateControls();
        EXPECT_EQ (dynamic_cast<juce::Label&> (Access::widget (*panel, "pageLabel")).getText(), c.label) << c.state;
    }
}

TEST_F (ControlsTest, WebPagesOpenOnlyAtTheServicesOwnAddresses)
{
    settle();
    // "View profile on web": https, exactly the web host, and exactly the creator's own path. The layout
    // disables the button for any other address; the action checks again on its own.
    struct Case
    {
        const char* url;
        bool opens;
    };
    // The expected opens accept only the https web origin, with no port, user info or other host,
    // and only the creator's own path, with or without a query.
    const Case profiles[] = {
        { "ORIGIN/alice", true },
        { "ORIGIN/alice?ref=1", true },
        { "http://HOST/alice", false },
        { "https://evil.example/alice", false },
        { "https://HOST.evil.example/alice", false },
        { "https://BARE/alice", false },
        { "https://HOST:8443/alice", false },
        { "https://user@HOST/alice", false },
        { "ORIGIN/bob", false },
        { "ORIGIN/alice/tones", false },
        { "ORIGIN/", false },
        { "", false },
    };
    for (const auto& c : profiles)
    {
        opened.clear();
        Access::setCreator (*panel, tone3000Json (R"({"username": "alice", "url": ")" + juce::String (c.url) + "\"}"), true, true);
        // The layout decides the button's state from the creator, so it has to run after the
        // creator changes.
        panel->resized();
        // onClick is called directly, skipping the button's enabled state, so what is tested is
        // the action's own check.
        button (*panel, "viewProfileButton").onClick();
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.url;
        // The size test first keeps opened[0] from being read when nothing opened.
        if (c.opens && opened.size() == 1)
        {
            EXPECT_EQ (opened[0], withTone3000Hosts (c.url));
        }
    }

    // "View on web": any page under the origin, of the tone on the card or of the creator on show.
    const Case pages[] = {
        { "ORIGIN/tones/plexi-42", true },
        { "ORIGIN", false },
        { "ORIGIN.evil.example/tones/1", false },
        { "http://HOST/tones/1", false },
        { "https://evil.example/tones/1", false },
    };
    for (const auto& c : pages)
    {
        opened.clear();
        // With no creator on show, the tone's URL is the one the button uses; the same URL is then
        // tried as the creator's.
        Access::setCreator (*panel, {}, false, false);
        panel->setTonePresentation (tone3000Json (R"({"title": "Plexi", "url": ")" + juce::String (c.url) + "\"}"), {}, {});
        button (*panel, "viewOnWebButton").onClick();
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.url;

        opened.clear();
        Access::setCreator (*panel, tone3000Json (R"({"username": "alice", "url": ")" + juce::String (c.url) + "\"}"), true, true);
        button (*panel, "viewOnWebButton").onClick();
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << "creator " << c.url;
    }
}

TEST_F (ControlsTest, RetrySignInStartsAFreshSignInOnceTheWorkerHasStoppedAndBackCancelsIt)
{
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", korvane::test::tokenReply ("access-2") }, { "/api/v1/user", korvane::test::userReply() } });

    // The page could not be handed to a browser: the failed sign-in screen, its worker still waiting.
    launcherSucceeds = false;
    // With the launcher failing, the panel stays on the failed sign-in screen while its worker
    // still waits for a callback.
    panel->startBrowse (true);
    ASSERT_EQ (opened.size(), 1);
    ASSERT_TRUE (panel->authenticationScreen());
    ASSERT_TRUE (Access::client (*panel).isWorking());
    auto& retry = dynamic_cast<juce::TextButton&> (Access::widget (*panel, "retryCatalogButton"));
    EXPECT_TRUE (retry.isVisible());
    EXPECT_TRUE (retry.isEnabled());
    EXPECT_EQ (retry.getButtonText(), "Retry sign-in");
    // The first attempt's state is kept to show that Retry really starts a new sign-in.
    const auto firstState = Access::client (*panel).oauthState();

    launcherSucceeds = true;
    retry.triggerClick();
    // Retry first lets the old worker stop, so the second page opens later through the message
    // loop, not inside triggerClick.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return opened.size() == 2; }, 5000));
    EXPECT_NE (Access::client (*panel).oauthState(), firstState);
    EXPECT_TRUE (Access::busy (*panel));
    // Kind 1, the sign-in operation, with the earlier failure message cleared.
    EXPECT_EQ (Access::operationKind (*panel), 1);
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());

    // The new attempt has a worker of its own that takes the callback and signs in.
    EXPECT_TRUE (panel->receiveBrowserCallback (Access::client (*panel).redirectUri() + "?code=abc&state=" + Access::client (*panel).oauthState()));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (Access::signedIn (*panel));
    EXPECT_EQ (Access::client (*panel).session().accessToken, "access-2");

    // Back on a sign-in screen cancels the sign-in.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! Access::busy (*panel) && ! Access::client (*panel).isWorking() && ! Access::timerRunning (*panel); }, 10000));
    // Forced back to signed out with a sign-in prepared, so startBrowse opens a sign-in screen
    // again.
    Access::setSignedIn (*panel, false);
    Access::setFreshSignInPrepared (*panel);
    panel->startBrowse (true);
    ASSERT_TRUE (panel->authenticationScreen());
    button (*panel, "backButton").triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return Access::statusText (*panel) == "Sign-in cancelled."; }, 5000));
    EXPECT_FALSE (Access::busy (*panel));
}

//==============================================================================
TEST_F (CatalogueControlsTest, ReturnSearchSortCollectionAndThePagerListTheirPage)
{
    auto& field = Access::searchBox (*panel);
    // Key presses reach the field only once it has focus, so the test waits for it before typing.
    field.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 10000));
    for (const auto c : juce::String ("plexi"))
        field.keyPressed (juce::KeyPress (static_cast<int> (c), 0, c));
    ASSERT_EQ (field.getText(), "plexi");

    struct Case
    {
        const char* control;
        Step drive;
        const char* page;
    };
    // Return, Search, sort and collection each restart at page 1; from page 2, Next asks for page
    // 3 and Previous for page 1.
    const Case cases[] = {
        { "Return", [] (Tone3000Panel& p) { Access::searchBox (p).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, "1" },
        { "Search", [this] (Tone3000Panel& p) { korvane::test::clickOn (button (p, "searchButton"), { 10, 10 }); }, "1" },
        { "sort", [] (Tone3000Panel& p) { combo (p, "sortBox").setSelectedId (2, juce::sendNotificationSync); }, "1" },
        { "collection", [] (Tone3000Panel& p) { combo (p, "collectionBox").setSelectedId (1, juce::sendNotificationSync); }, "1" },
        { "Next", [] (Tone3000Panel& p) { korvane::test::clickOn (button (p, "nextButton"), { 10, 10 }); }, "3" },
        { "Previous", [] (Tone3000Panel& p) { korvane::test::clickOn (button (p, "previousButton"), { 10, 10 }); }, "1" },
    };
    juce::String first;
    for (const auto& c : cases)
    {
        // Every case starts from page 2 of 4 with the spacing cleared, so each action searches at
        // once and its page is easy to tell.
        Access::setPage (*panel, 2);
        Access::setTotalPages (*panel, 4);
        Access::clearSearchSpacing (*panel);
        panel->updateControls();
        const auto before = searches();
        c.drive (*panel);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == before + 1 && idle(); }, 5000)) << c.control;
        // The "&" after the page keeps, for example, page 1 from matching page=10.
        EXPECT_TRUE (lastSearch().contains ("query=plexi&page=" + juce::String (c.page) + "&")) << c.control << ": " << lastSearch();
        // The first case is Return, so its query is what the Search click must repeat exactly.
        if (first.isEmpty())
        {
            first = lastSearch();
        }
        else if (juce::String (c.control) == "Search")
        {
            EXPECT_EQ (lastSearch(), first) << "Return does what Search does";
        }
    }
}

TEST_F (CatalogueControlsTest, ATabClickChoosesItsCategoryAndRetryCatalogAsksForThePageAgain)
{
    Access::clearSearchSpacing (*panel);
    auto before = searches();
    korvane::test::clickOn (button (*panel, "tab6"), { 20, 10 });
    // One search must follow the tab click, and the category becomes 6, sent as "gears=amp-cab".
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == before + 1 && idle(); }, 5000));
    EXPECT_EQ (Access::category (*panel), 6);
    EXPECT_TRUE (lastSearch().contains ("&gears=amp-cab&")) << lastSearch();

    // Signed in, "Retry catalog" lists the page on show again.
    Access::setPage (*panel, 3);
    Access::setTotalPages (*panel, 4);
    Access::clearSearchSpacing (*panel);
    panel->updateControls();
    before = searches();
    button (*panel, "retryCatalogButton").triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == before + 1 && idle(); }, 5000));
    EXPECT_TRUE (lastSearch().contains ("&page=3&")) << lastSearch();
}

TEST_F (CatalogueControlsTest, ChangingTheDiscoveryListDuringAnAuditionKeepsTheAuditionedTone)
{
    openPlexi();
    Access::startAudition (*panel);
    Access::filters (*panel).tag = "crunch";
    auto& list = combo (*panel, "discoveryBox");

    // Ignored while an operation runs.
    Access::setBusy (*panel, true, 3);
    list.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (Access::discoveryList (*panel), 0);
    Access::setBusy (*panel, false, 3);

    Access::clearSearchSpacing (*panel);
    const auto asked = requests ("/api/v1/users");
    // Setting 3 silently first turns the next selection of 2 into a real change; the box already
    // shows 2, so selecting 2 again would not notify.
    list.setSelectedId (3, juce::dontSendNotification);
    list.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return requests ("/api/v1/users") == asked + 1 && idle(); }, 5000));
    // The creators list clears the tag filter, drops the snapshot and changes the placeholder,
    // while the auditioned tone stays on the card.
    EXPECT_EQ (Access::discoveryList (*panel), 1);
    EXPECT_TRUE (Access::filters (*panel).tag.isEmpty());
    EXPECT_FALSE (Access::hasSnapshot (*panel));
    EXPECT_EQ (Access::placeholderText (*panel), "Search creator usernames");
    EXPECT_EQ (Access::tone (*panel)["title"].toString(), "Plexi Lead");
    EXPECT_EQ (Access::label (*panel, "title").getText(), "Plexi Lead");
    EXPECT_TRUE (Access::label (*panel, "title").isVisible());

    list.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (Access::placeholderText (*panel), "Search amps, pedals or cabinets");
}

TEST_F (CatalogueControlsTest, RetryDetailAsksOnlyForAToneIdTheServiceCanHave)
{
    auto& retry = button (*panel, "retryDetailButton");
    struct Case
    {
        const char* id;
        bool asks;
    };
    // Refused: empty, zero in any length, non-digits, spaces, a sign, more than 20 digits or a
    // value past the signed 64-bit range; only "42" is asked for.
    const Case cases[] = {
        { "", false }, { "0", false }, { "000", false }, { "abc", false }, { "4 2", false }, { "-42", false },
        { "123456789012345678901", false }, // 21 digits
        { "99999999999999999999", false },  // beyond a signed 64-bit number
        { "42", true },
    };
    for (const auto& c : cases)
    {
        // Each case waits for the panel to be idle with its timer stopped, so busy below reflects
        // only this click.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return idle() && ! Access::timerRunning (*panel); }, 10000));
        Access::setSelectedToneId (*panel, c.id);
        const auto before = requests ("/api/v1/tones/42");
        retry.onClick();
        // An accepted id makes the panel busy at once, with kind 4 and its loading status set.
        EXPECT_EQ (Access::busy (*panel), c.asks) << c.id;
        if (c.asks)
        {
            EXPECT_EQ (Access::operationKind (*panel), 4);
            EXPECT_TRUE (Access::status (*panel, 4).loading);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return requests ("/api/v1/tones/42") == before + 1 && idle(); }, 10000));
        }
    }

    // Not while a request limit holds, and a signed-out panel signs in first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return idle() && ! Access::timerRunning (*panel); }, 10000));
    // Puts the panel on a request clock at 100000 ms; blocking it until 10 s later makes Retry
    // report the limit instead of asking.
    const auto clock = Access::useRequestClock (*panel, 100000.0);
    Access::requestBlockedUntil (*panel) = *clock + 10000.0;
    retry.onClick();
    EXPECT_FALSE (Access::busy (*panel));
    EXPECT_TRUE (Access::statusText (*panel).startsWith ("Request limit reached."));
    Access::requestBlockedUntil (*panel) = 0.0;

    juce::StringArray launched;
    panel->defaultBrowserLauncher = [&] (const juce::URL& url)
    {
        launched.add (url.toString (false));
        return true;
    };
    // With no embedded browser made, the sign-in falls back to the default launcher, which records
    // the page.
    panel->embeddedBrowserFactory = [] (Tone3000Panel&, uint64_t, const juce::WebBrowserComponent::Options&)
    { return std::unique_ptr<Tone3000Panel::EmbeddedBrowser>(); };
    Access::setSignedIn (*panel, false);
    Access::setFreshSignInPrepared (*panel);
    retry.onClick();
    // A signed-out Retry opens the authorize page rather than asking for the tone.
    EXPECT_EQ (launched, juce::StringArray (ombrel::tone3000Origin() + "/api/v1/oauth/authorize"));
    // Ends the sign-in this started, so no worker is left waiting for a callback.
    panel->cancelAuthorization();
}

TEST_F (CatalogueControlsTest, CreatorLinksImportAndModelChoiceActOnlyWhenAllowed)
{
    openPlexi();

    // The creator's name and the "Creator profile" button both open the tone's creator.
    for (const char* control : { "creatorNameLink", "creatorProfileButton" })
    {
        ASSERT_TRUE (button (*panel, control).isShowing()) << control;
        korvane::test::clickOn (button (*panel, control), { 10, 10 });
        // The click must put the panel in creator mode filtered on the tone's creator, maker1.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::creatorMode (*panel) && idle(); }, 5000)) << control;
        EXPECT_EQ (Access::filters (*panel).creator, "maker1");
        // Two steps back return to the catalogue; the wait below checks that creator mode has
        // ended.
        panel->goBack();
        panel->goBack();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! Access::creatorMode (*panel) && idle(); }, 5000));
        // The tone is opened again so the next control starts from its detail.
        openPlexi();
    }

    // Import calls its hook only while its button is enabled.
    int imports = 0;
    panel->onImportLocal = [&] { ++imports; };
    auto& import = button (*panel, "importButton");
    import.onClick();
    EXPECT_EQ (imports, 1);
    Access::startAudition (*panel);
    panel->updateControls();
    import.onClick();
    EXPECT_EQ (imports, 1);

    // Another model is not the downloaded one: it cannot be kept or saved before it is tried.
    Access::setModelFile (*panel, Access::modelFile (*panel), true, true);
    auto& models = Access::modelBox (*panel);
    ASSERT_GE (models.getNumItems(), 2);
    // Selecting another model must mark the file not ready and turn off keep, since that model has
    // not been downloaded or tried.
    models.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (Access::modelFileReady (*panel));
    EXPECT_FALSE (Access::keepAvailable (*panel));
    EXPECT_FALSE (button (*panel, "keepButton").isEnabled());
}
} // namespace tone3000ControlsTest
