/*
 * Tests the catalogue-search side of the panel: the static URL builders, the mapping from tab to
 * gear, how search answers fill the result rows and page count, the spacing between searches, tab
 * changes during searches and auditions, the filter dialog, and the timer that finishes a
 * sign-out. Most tests run on a signed-in fixture whose peer stub records every request, so checks
 * read back the exact query the panel sent through lastSearch. Private panel state is reached
 * through Tone3000PanelTestAccess. The tests drive the panel's timer, clock and message loop by
 * hand, so asynchronous steps happen in a fixed order.
 */
#include "Tone3000CatalogSupport.h"

namespace tone3000SearchTest
{
using ombrel::Tone3000Client;
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::catalogPage;
using korvane::test::describe;
using korvane::test::pumpMessagesUntil;
using korvane::test::queryOf;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using Route = ServiceStub::Route;

namespace
{
// Adds only lastSearch to the signed-in fixture; the panel, peer, searches(), searchNow(),
// waitUntilIdle(), open(), close() and hooks used below all come from that fixture.
struct SearchTest : korvane::test::SignedInPanel
{
    // Returns the query string of the newest request the stub logged for the search path, so it is
    // only meaningful once at least one search has gone out.
    juce::String lastSearch() const { return queryOf (peer.requestsFor ("/api/v1/tones/search").back()); }
};
} // namespace

// Each case pairs a built URL with describe()'s path-and-query text, so the parameters and their
// order must match exactly. Worked through the searchURL cases: page 0 goes out as page=1; sort
// index 7 gives trending, 1 gives newest, and -1 or 0 give downloads-all-time; architecture 5 goes
// out as 2; a true third argument switches to gears=cab&format=ir and drops architecture; an empty
// gear gives amp_amp-cab, or zodod when the fourth argument is true.
TEST (CatalogueURLs, BuildersSendExactlyTheirParameters)
{
    Tone3000Panel::SearchFilters none;
    Tone3000Panel::SearchFilters all;
    // The padded creator is trimmed and goes out as creators=bob.
    all.creator = "  bob ";
    all.makeModel = "Fender";
    all.tag = "clean";
    all.modelSize = "lite";
    all.calibratedOnly = true;
    all.verifiedOnly = true;
    // The capitalised "Lite" is not sent at all, while lower-case "lite" gives sizes=lite. In the
    // IR case that uses this copy, calibrated is also dropped but verified is kept.
    auto capitalSize = all;
    capitalSize.modelSize = "Lite";
    // 2 + 150 + 50 + 2 characters; after trimming, the 200-character query is cut to its first 160
    // characters, which are 150 'a' and 10 'b'.
    const auto longQuery = "  " + juce::String::repeatedString ("a", 150) + juce::String::repeatedString ("b", 50) + "  ";
    const auto first160 = juce::String::repeatedString ("a", 150) + juce::String::repeatedString ("b", 10);

    // In the discoveryURL cases the first argument picks the list. 1 lists users with page_size=10
    // and sort=tones and sends no gear. 0, 3, 2 and 9 go to the search, downloaded, favorited and
    // created paths. Only 2 and 9 add &gear=. The query " x " is trimmed to x.
    const std::pair<juce::URL, juce::String> cases[] = {
        { Tone3000Client::searchURL ("x", 0, false, false, 2, 7, "amp"),
          "/api/v1/tones/search?query=x&page=1&page_size=12&sort=trending&gears=amp&format=nam&architecture=2" },
        { Tone3000Client::searchURL ("", 4, false, false, 1, -1, ""),
          "/api/v1/tones/search?query=&page=4&page_size=12&sort=downloads-all-time&gears=amp_amp-cab&format=nam&architecture=1" },
        { Tone3000Client::searchURL ("", 1, true, false, 1, 1, ""),
          "/api/v1/tones/search?query=&page=1&page_size=12&sort=newest&gears=cab&format=ir" },
        { Tone3000Client::searchURL ("", 1, false, true, 5, 0, ""),
          "/api/v1/tones/search?query=&page=1&page_size=12&sort=downloads-all-time&gears=zodod&format=nam&architecture=2" },
        { Tone3000Client::searchURL (longQuery, 1, false, false, 2, 0, "cab"),
          "/api/v1/tones/search?query=" + first160 + "&page=1&page_size=12&sort=downloads-all-time&gears=cab&format=nam&architecture=2" },
        { Tone3000Client::filteredSearchURL ("q", 2, false, false, 2, 0, "amp", none),
          "/api/v1/tones/search?query=q&page=2&page_size=12&sort=downloads-all-time&gears=amp&format=nam&architecture=2" },
        { Tone3000Client::filteredSearchURL ("q", 2, false, false, 2, 0, "amp", all),
          "/api/v1/tones/search?query=q&page=2&page_size=12&sort=downloads-all-time&gears=amp&format=nam&architecture=2"
          "&creators=bob&makes=Fender&tags=clean&sizes=lite&calibrated=true&verified=true" },
        { Tone3000Client::filteredSearchURL ("q", 1, true, false, 2, 0, "cab", capitalSize),
          "/api/v1/tones/search?query=q&page=1&page_size=12&sort=downloads-all-time&gears=cab&format=ir"
          "&creators=bob&makes=Fender&tags=clean&verified=true" },
        { Tone3000Client::discoveryURL (1, "x", 0, "amp"), "/api/v1/users?page=1&page_size=10&query=x&sort=tones" },
        { Tone3000Client::discoveryURL (0, " x ", 2, "amp"), "/api/v1/tones/search?page=2&page_size=12&query=x" },
        { Tone3000Client::discoveryURL (3, "", 2, ""), "/api/v1/tones/downloaded?page=2&page_size=12&query=" },
        { Tone3000Client::discoveryURL (2, "q", 1, "cab"), "/api/v1/tones/favorited?page=1&page_size=12&query=q&gear=cab" },
        { Tone3000Client::discoveryURL (9, "", 1, "space"), "/api/v1/tones/created?page=1&page_size=12&query=&gear=space" },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ (describe (url), expected);
}

// Tabs below 0 give the first tab's gear (amp) and tabs above 6 give the last tab's gear
// (amp-cab); tabs 0 to 6 each map to their own gear.
TEST_F (SearchTest, GearFilterClampsTheTab)
{
    const std::pair<int, const char*> cases[] = { { -3, "amp" }, { 0, "amp" }, { 1, "zodod" }, { 2, "cab" }, { 3, "outboard" },
                                                  { 4, "space" }, { 5, "experimental" }, { 6, "amp-cab" }, { 9, "amp-cab" } };
    for (const auto& [tab, gear] : cases)
    {
        Access::setCategory (*panel, tab);
        EXPECT_EQ (Access::gearFilter (*panel), gear) << tab;
    }
}

TEST_F (SearchTest, TheRememberedAccountListsPageOneAndAnswersAreRead)
{
    // The collection selector's first notification asked for page 1 of the amplifier catalogue. An empty query
    // goes out as the bare name.
    EXPECT_EQ (lastSearch(), "query&page=1&page_size=12&sort=downloads-all-time&gears=amp&format=nam&architecture=2");
    // The fixture's first search already carries the remembered account's access token as a bearer
    // header.
    EXPECT_EQ (Tone3000Peer::authorization (peer.requestsFor ("/api/v1/tones/search").front()), "Bearer access-1");
    // Five rows and three pages come from the answer the fixture gave to that first search.
    EXPECT_EQ (Access::numRows (*panel), 5);
    EXPECT_EQ (Access::totalPages (*panel), 3);

    struct Case
    {
        Route answer;
        int rows;
        int totalPages;
    };
    // catalogPage takes a row count and a total_pages text. Row counts above the page size are
    // cut, so 30 becomes 12. A total of "0", empty or "-1" becomes 1 page. 500000 is capped at
    // 100000. A page with no rows still keeps its stated total of 7.
    const Case cases[] = {
        { catalogPage (30, "2"), 12, 2 },    { catalogPage (1, "0"), 1, 1 },           { catalogPage (2, ""), 2, 1 },
        { catalogPage (3, "-1"), 3, 1 },     { catalogPage (4, "500000"), 4, 100000 }, { catalogPage (0, "7"), 0, 7 },
    };
    for (const auto& c : cases)
    {
        peer.stub.setRoutes ({ { "/api/v1/tones/search", c.answer } });
        searchNow();
        EXPECT_EQ (Access::numRows (*panel), c.rows);
        EXPECT_EQ (Access::totalPages (*panel), c.totalPages);
        EXPECT_TRUE (Access::catalogMessage (*panel).isEmpty());
    }

    // An answer without a "data" array fails, keeping the rows on screen.
    peer.stub.setRoutes ({ { "/api/v1/tones/search", catalogPage (6) } });
    // A good six-row answer goes first, so the failing answers below have known rows that must
    // survive.
    searchNow();
    // The three bodies are a wrong key, "data" as an object, and a top-level array; all three must
    // be refused without clearing the rows.
    for (const auto* body : { R"({"items": []})", R"({"data": {}})", R"([1, 2])" })
    {
        peer.stub.setRoutes ({ { "/api/v1/tones/search", Route::json (200, body) } });
        searchNow();
        EXPECT_EQ (Access::catalogMessage (*panel), "The catalog returned an unsupported response.") << body;
        EXPECT_EQ (Access::numRows (*panel), 6) << body;
        EXPECT_EQ (Access::results (*panel)[0]["title"].toString(), "Tone 1");
    }

    // A page beyond the last one is asked for as it is.
    peer.stub.setRoutes ({ { "/api/v1/tones/search", catalogPage (2, "1") } });
    // The stub says there is only 1 page, yet page 7 is neither clamped in the request nor in the
    // panel's stored page.
    searchNow (7);
    EXPECT_TRUE (lastSearch().contains ("&page=7&"));
    EXPECT_EQ (Access::page (*panel), 7);
}

TEST_F (SearchTest, SearchesAreSpacedAndTheLastPageAskedWins)
{
    // The spacing runs on the panel's request clock, which this test moves by hand.
    const auto clock = Access::useRequestClock (*panel, 100000.0);
    // Clears the spacing left by the fixture's own search, so this first search starts at once.
    Access::clearSearchSpacing (*panel);
    const auto before = searches();
    panel->startSearch (1);
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_EQ (searches(), before + 1);
    EXPECT_EQ (Access::nextSearchAt (*panel), 101500.0) << "the next search may start 1500 ms after this one";

    // 200 ms later two more are asked for: both wait for the 1300 ms left, and the last page asked wins.
    *clock = 100200.0;
    // Page 2 and then page 5 come inside the spacing: the second call replaces the queued page
    // instead of adding a search.
    panel->startSearch (2);
    panel->startSearch (5);
    EXPECT_EQ (Access::statusText (*panel), "Updating results shortly...");
    EXPECT_FALSE (Access::statusIsError (*panel));
    EXPECT_EQ (Access::pendingAction (*panel), 4);
    EXPECT_EQ (Access::pendingPage (*panel), 5);
    // 101500 − 100200 = 1300 ms, the rest of the spacing, becomes the timer interval.
    EXPECT_EQ (Access::timerInterval (*panel), 1300);
    EXPECT_EQ (searches(), before + 1);

    // Never before the spacing ends: a timer that comes a millisecond early puts the search off again.
    *clock = 101499.0;
    // At 101499 the spacing still has 1 ms left, so the timer must re-arm and keep the queued page
    // 5 rather than search.
    Access::runTimer (*panel);
    EXPECT_EQ (Access::pendingAction (*panel), 4);
    EXPECT_EQ (Access::pendingPage (*panel), 5);
    EXPECT_TRUE (Access::timerRunning (*panel));
    EXPECT_EQ (searches(), before + 1);

    // Once the spacing has passed, the timer starts the last page asked for, once.
    *clock = 101500.0;
    Access::runTimer (*panel);
    // The queued action is cleared as soon as the search starts.
    EXPECT_NE (Access::pendingAction (*panel), 4);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == before + 2; }, 10000));
    EXPECT_TRUE (lastSearch().contains ("&page=5&"));
    ASSERT_TRUE (waitUntilIdle());
    // Pumping another 100 ms after idle shows that the queued page ran only once and no second
    // search follows.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (searches(), before + 2);
}

TEST_F (SearchTest, SignedOutSearchesOnlyRefreshTheControls)
{
    // The new panel is built after the remembered account is forgotten, so it starts with no
    // session.
    close();
    ombrel::Tone3000Client::forgetRememberedAccount();
    panel = std::make_unique<Tone3000Panel> (false, "app_pub_client", false, ombrel::guitar, peer.options());
    // The timer is stopped so that nothing driven by the timer can send a request during the
    // check.
    Access::stopTimer (*panel);
    const auto before = searches();
    panel->startSearch (1);
    EXPECT_FALSE (Access::busy (*panel));
    EXPECT_FALSE (Access::client (*panel).isWorking());
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (searches(), before);
}

// The first slow answer has 2 rows from id 100 and arrives after 3000 ms. The answer after it has
// 4 rows from id 200 and 2 pages.
TEST_F (SearchTest, ATabChangeDropsTheRunningResultAndSwitchesWhenIdle)
{
    // The next search is slow and answers rows of the old tab; the one after answers cabinets.
    auto slow = catalogPage (2, "9", 100);
    slow.delayMs = 3000;
    slow.then.push_back (catalogPage (4, "2", 200));
    peer.stub.setRoutes ({ { "/api/v1/tones/search", slow } });
    Access::clearSearchSpacing (*panel);
    panel->startSearch (1);
    // Two requests means the fixture's search and the slow one, so the slow search is in flight
    // when the tab changes.
    ASSERT_TRUE (peer.stub.waitFor ([] (const std::vector<juce::var>& e) { return ServiceStub::count (e, "request") >= 2; }));

    const auto generation = Access::client (*panel).currentGeneration();
    // Changing tab raises the client's generation, so the slow answer is dropped when it arrives.
    // The tab button toggles at once, but the category stays 0 until the panel is idle.
    panel->chooseCategory (2);
    EXPECT_GT (Access::client (*panel).currentGeneration(), generation);
    EXPECT_EQ (Access::pendingCategory (*panel), 2);
    EXPECT_TRUE (Access::tab (*panel, 2).getToggleState());
    EXPECT_EQ (Access::category (*panel), 0);

    // The 2500 ms limit is shorter than the 3000 ms delay, so the switch and the new cabinet
    // search cannot have waited for the slow answer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::category (*panel) == 2 && searches() >= 3 && idle(); }, 2500));
    EXPECT_EQ (lastSearch(), "query&page=1&page_size=12&sort=downloads-all-time&gears=cab&format=ir");
    EXPECT_EQ (Access::numRows (*panel), 4);
    EXPECT_EQ (Access::results (*panel)[0]["id"].toString(), "200");
    EXPECT_EQ (Access::totalPages (*panel), 2);
    // Switching to tab 2 also turns on IR mode, which relabels the heading, caption and import
    // button.
    EXPECT_TRUE (Access::irMode (*panel));
    EXPECT_EQ (Access::label (*panel, "heading").getText(), "CABINET IRs");
    EXPECT_EQ (Access::label (*panel, "caption").getText(), "CABINET IR");
    EXPECT_EQ (Access::button (*panel, "import").getButtonText(), "Import local IR...");
}

TEST_F (SearchTest, ATabChangeDuringAnAuditionRestoresFirst)
{
    const auto before = searches();
    // An audition is running, so changing tab must first call the restore hook, which
    // hooks.restores counts.
    Access::startAudition (*panel);

    // The current tab again: nothing at all.
    panel->chooseCategory (0);
    EXPECT_EQ (hooks.restores, 0);
    EXPECT_FALSE (Access::restoring (*panel));

    // Another tab: the rig's previous tone first, then the switch.
    panel->chooseCategory (6);
    EXPECT_EQ (hooks.restores, 1);
    EXPECT_TRUE (Access::restoring (*panel));
    EXPECT_EQ (Access::statusText (*panel), "Restoring your previous tone before changing category...");
    // While the restore is pending, the tab change is held: after 150 ms the category is still 0.
    pumpMessagesUntil ([] { return false; }, 150);
    EXPECT_EQ (Access::category (*panel), 0);
    // A successful restore lets the held change go through: tab 6, one search with amp-cab/nam,
    // and the audition ended.
    panel->completeRestore (juce::Result::ok());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::category (*panel) == 6 && searches() == before + 1 && idle(); }, 3000));
    EXPECT_TRUE (lastSearch().contains ("gears=amp-cab&format=nam"));
    EXPECT_FALSE (Access::auditionActive (*panel));

    // A failed restore keeps Restore offered and forgets the tab.
    Access::startAudition (*panel);
    // Refreshes the buttons so the enabled checks below see the running audition.
    panel->updateControls();
    panel->chooseCategory (1);
    EXPECT_EQ (hooks.restores, 2);
    // A failed restore clears the held tab to -1 and keeps the audition, with only Restore enabled
    // and the failure shown as an error.
    panel->completeRestore (juce::Result::fail ("The original rig could not be restored."));
    EXPECT_EQ (Access::pendingCategory (*panel), -1);
    EXPECT_TRUE (Access::auditionActive (*panel));
    EXPECT_TRUE (Access::button (*panel, "restore").isEnabled());
    EXPECT_FALSE (Access::button (*panel, "keep").isEnabled());
    EXPECT_EQ (Access::statusText (*panel), "The original rig could not be restored.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (Access::category (*panel), 6);

    // Without a restore hook the tab stays and the player is told why.
    panel->onRestore = nullptr;
    // With onRestore cleared, changing tab during an audition is refused outright.
    panel->chooseCategory (2);
    EXPECT_EQ (Access::statusText (*panel), "Restore this audition before changing category.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    pumpMessagesUntil ([] { return false; }, 150);
    EXPECT_EQ (Access::category (*panel), 6);
    // Neither the failed restore nor the refused change sent a search; the only new one is the tab
    // 6 search.
    EXPECT_EQ (searches(), before + 1);
}

TEST_F (SearchTest, TheFilterDialogIsAnsweredThroughItsButtons)
{
    auto& filters = Access::filters (*panel);
    filters.creator = "bob";
    filters.makeModel = "Vox";
    filters.tag = "crunch";
    filters.modelSize = "nano";
    filters.calibratedOnly = true;
    filters.verifiedOnly = true;

    // Clear keeps the creator and resets the other five, then lists page 1 at once.
    const auto before = searches();
    // The dialog opens without blocking, so waitForAlert finds it and the test clicks its buttons
    // directly.
    panel->showFilters();
    auto* alert = korvane::test::waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Find the right capture");
    EXPECT_EQ (alert->getTextEditorContents ("make"), "Vox");
    // The stored value "nano" is shown in the size box as "Nano".
    EXPECT_EQ (alert->getComboBoxComponent ("size")->getText(), "Nano");
    EXPECT_EQ (alert->getComboBoxComponent ("calibrated")->getText(), "Calibrated only");
    EXPECT_TRUE (alert->getComboBoxComponent ("calibrated")->isEnabled());
    auto* clear = korvane::test::alertButton (*alert, "Clear");
    ASSERT_NE (clear, nullptr);
    korvane::test::clickOn (*clear, clear->getLocalBounds().getCentre());
    // Clear searches at once; the search keeps creators=bob because the creator survives the
    // reset.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == before + 1 && idle(); }, 3000));
    EXPECT_EQ (filters.creator, "bob");
    EXPECT_TRUE (filters.makeModel.isEmpty() && filters.tag.isEmpty() && filters.modelSize.isEmpty());
    EXPECT_FALSE (filters.calibratedOnly || filters.verifiedOnly);
    EXPECT_EQ (lastSearch(), "query&page=1&page_size=12&sort=downloads-all-time&gears=amp&format=nam&architecture=2&creators=bob");

    // In IR mode Calibration is disabled and never stored; Apply takes the rest and searches page 1
    // at once, even inside the spacing of the search just made.
    open (true);
    const auto irBefore = searches();
    panel->showFilters();
    alert = korvane::test::waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_FALSE (alert->getComboBoxComponent ("calibrated")->isEnabled());
    // The padded make is trimmed to "Mesa" when stored.
    alert->getTextEditor ("make")->setText ("  Mesa  ");
    alert->getTextEditor ("tag")->setText ("room");
    // Item index 3 of the size box is stored as "feather".
    alert->getComboBoxComponent ("size")->setSelectedItemIndex (3);
    // Selecting an item in the disabled calibration box still leaves calibratedOnly false in IR
    // mode.
    alert->getComboBoxComponent ("calibrated")->setSelectedItemIndex (1);
    alert->getComboBoxComponent ("verified")->setSelectedItemIndex (1);
    auto* apply = korvane::test::alertButton (*alert, "Apply");
    ASSERT_NE (apply, nullptr);
    korvane::test::clickOn (*apply, apply->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() == irBefore + 1 && idle(); }, 3000));
    auto& irFilters = Access::filters (*panel);
    EXPECT_EQ (irFilters.makeModel, "Mesa");
    EXPECT_EQ (irFilters.tag, "room");
    EXPECT_EQ (irFilters.modelSize, "feather");
    EXPECT_FALSE (irFilters.calibratedOnly);
    EXPECT_TRUE (irFilters.verifiedOnly);
    // open(true) made a new panel whose filters have no creator, so this search has no creators
    // parameter.
    EXPECT_EQ (lastSearch(), "query&page=1&page_size=12&sort=downloads-all-time&gears=cab&format=ir&makes=Mesa&tags=room"
                             "&sizes=feather&verified=true");

    // Cancel changes nothing; another list than "Explore tones" opens no dialog.
    panel->showFilters();
    alert = korvane::test::waitForAlert();
    ASSERT_NE (alert, nullptr);
    auto* cancel = korvane::test::alertButton (*alert, "Cancel");
    ASSERT_NE (cancel, nullptr);
    korvane::test::clickOn (*cancel, cancel->getLocalBounds().getCentre());
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (searches(), irBefore + 1);
    EXPECT_EQ (irFilters.tag, "room");
    // Switching to discovery list 2 makes showFilters do nothing, and no alert appears within 300
    // ms.
    Access::setDiscoveryList (*panel, 2);
    panel->showFilters();
    EXPECT_EQ (korvane::test::waitForAlert (300), nullptr);
}

TEST_F (SearchTest, TheTimerEndsASignOut)
{
    struct Case
    {
        bool followedBySignIn;
        bool dataRemoved;
        const char* status;
        const char* signInMessage;
        int launches;
    };
    // followedBySignIn and dataRemoved each decide one outcome. A plain sign-out reports "Signed
    // out" and keeps the prepared fresh sign-in. A sign-out followed by a sign-in launches the
    // browser once and uses the prepared state up. If the data was not removed, no browser opens
    // and the sign-in screen asks for a retry.
    const Case cases[] = {
        { false, true, "Signed out of TONE3000.", "", 0 },
        { true, true, nullptr, "", 1 },
        { true, false, "", "A fresh TONE3000 sign-in could not be prepared on this device. Please retry.", 0 },
    };
    for (const auto& c : cases)
    {
        open (false);
        int launches = 0;
        // The factory makes no embedded browser, so a launch shows up as a call of the counting
        // default launcher.
        panel->embeddedBrowserFactory = [] (Tone3000Panel&, uint64_t, const juce::WebBrowserComponent::Options&)
        { return std::unique_ptr<Tone3000Panel::EmbeddedBrowser>(); };
        panel->defaultBrowserLauncher = [&] (const juce::URL&) { ++launches; return true; };
        // endSignOut only records the pending sign-out; the 50 ms timer started next is what
        // completes it.
        Access::endSignOut (*panel, c.followedBySignIn, c.dataRemoved);
        Access::startTimer (*panel, 50);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! Access::signOutPending (*panel); }, 2000));
        EXPECT_TRUE (Access::client (*panel).session().accessToken.isEmpty());
        EXPECT_TRUE (Access::client (*panel).session().refreshToken.isEmpty());
        // Every case ends with access token, refresh token and expiry cleared.
        EXPECT_EQ (Access::client (*panel).session().expiry, 0.0);
        // A sign-in that follows at once uses the prepared state up.
        EXPECT_EQ (Access::freshSignInPrepared (*panel), c.dataRemoved && ! c.followedBySignIn);
        EXPECT_EQ (launches, c.launches);
        if (c.status != nullptr)
        {
            EXPECT_EQ (Access::statusText (*panel), c.status);
        }
        else
        {
            EXPECT_NE (Access::statusText (*panel), "Signed out of TONE3000.");
        }
        EXPECT_EQ (Access::signInStatusMessage (*panel), c.signInMessage);
        EXPECT_FALSE (Access::statusIsError (*panel));
        // Cancelling and waiting for idle leaves no running sign-in for the next case's open().
        panel->cancelAuthorization();
        waitUntilIdle();
    }
}
} // namespace tone3000SearchTest
