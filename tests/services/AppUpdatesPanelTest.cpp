/*
 * Drives an updates panel on screen through its state setter and its three buttons, then checks
 * layout, button enablement and visibility, which release cards the notes list holds, and colours
 * read back from rendered images. The fixture replaces the owner callbacks with counters and a
 * list of opened links, so each test can tell which clicks reached the owner. checkedState builds
 * a finished check from installed 0.10.24 to latest 0.11.2 with two release notes and a current
 * release. Tests derive their cases by editing its fields before passing them to setState, and
 * each visual case is also saved as a named snapshot.
 */
#include "panels/PanelTestSupport.h"
#include "services/AppUpdatesPanel.h"
#include "PanelLookup.h"
#include "PixelChecks.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app_updates_panel_test
{
using korvane::test::OnScreen;
using korvane::test::ScopedEdition;
using korvane::test::pumpMessagesUntil;
using korvane::test::pixels::near;
using korvane::test::pixels::shows;
using ombrel::AppReleaseNotes;
using ombrel::AppUpdateState;
using ombrel::AppUpdatesPanel;

// The one link a state carries when an update is available; the click test expects exactly this
// string back from openLink.
const juce::String releaseLink ("https://api.quillbeck.example/releases/quillbeck-korvane-linux-beta.tar.gz");
const juce::String ready ("A new beta is ready. Your presets stay with you.");

// Fields go in aggregate order as version, title, items; the default title lets cases that ignore
// titles leave it out.
AppReleaseNotes release (const juce::String& version, juce::StringArray items, const juce::String& title = "Steadier tones")
{
    return { version, title, std::move (items) };
}

// updateAvailable decides both link and message: without an update the link is forced empty, so a
// passed link only counts when updateAvailable is true, and passing an empty link with true gives
// an available update with nothing to download.
AppUpdateState checkedState (bool updateAvailable, const juce::String& link = releaseLink)
{
    AppUpdateState state;
    state.installedVersion = "0.10.24";
    state.latestVersion = "0.11.2";
    state.checked = true;
    state.updateAvailable = updateAvailable;
    state.downloadUrl = updateAvailable ? link : juce::String();
    state.message = updateAvailable ? ready : juce::String ("The next beta is being prepared. Your current app is ready to use.");
    // The two newer notes, newest first; the current release is kept apart so the current-only
    // case can show it alone once the notes are cleared.
    state.notes = { release ("0.11.2", { "Cabinet loading is quicker.", "The tuner settles sooner on low strings." }, "Faster rigs"),
                    release ("0.11.0", { "Practice loops keep their tempo." }) };
    state.currentRelease = release ("0.10.24", { "First public beta." }, "Welcome");
    return state;
}

/** The panel in a window of its own with the dialog's look, driven through its buttons. */
class AppUpdatesPanelTest : public ::testing::Test
{
protected:
    // Declared first so the GUI framework is initialised before the panel is built and shut down
    // after it, since members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    AppUpdatesPanel panel;
    // Each link the panel asked to open, as text with its parameters included.
    std::vector<juce::String> opened;
    int checks = 0, closes = 0;
    // Declared after panel, so it wraps an already constructed panel.
    OnScreen screen { panel };

    void SetUp() override
    {
        // The last test sets these back to nullptr to check that the panel copes without an owner.
        panel.onCheckForUpdates = [this] { ++checks; };
        panel.onClose = [this] { ++closes; };
        panel.openLink = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
    }

    // Throws when no button reads this text, failing the test instead of handing back a dangling
    // reference.
    juce::Button& button (const juce::String& text) { return korvane::test::lookup::button (panel, text); }

    juce::Viewport& viewport() { return korvane::test::lookup::child<juce::Viewport> (panel); }

    // The viewport's content, seen as the panel's notes list; each setState refreshes its releases
    // and size.
    AppUpdatesPanel::Notes& notes() { return *dynamic_cast<AppUpdatesPanel::Notes*> (viewport().getViewedComponent()); }

    // Scale 1 with children included, so pixel coordinates equal the panel's own coordinates.
    juce::Image render() { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); }

    void click (const juce::String& text)
    {
        OnScreen::click (button (text));
        // The condition never holds, so this pumps for the whole 30 ms, giving asynchronous click
        // handling time to run before counters are read.
        pumpMessagesUntil ([] { return false; }, 30);
    }

    void snapshot (const juce::String& name) { EXPECT_TRUE (korvane::test::snapshot (panel, "app-updates-" + name).isValid()); }
};

TEST_F (AppUpdatesPanelTest, StartsEmptyAtItsSize)
{
    EXPECT_EQ (panel.getWidth(), 640);
    EXPECT_EQ (panel.getHeight(), 550);
    // The list spans x 28 to 612, a 28 px margin on each side of the 640-wide panel; the buttons'
    // bottoms at 526 sit 24 px above the panel's bottom.
    EXPECT_EQ (viewport().getBounds(), juce::Rectangle<int> (28, 158, 584, 296));
    EXPECT_EQ (button ("Check again").getBounds(), juce::Rectangle<int> (28, 492, 122, 34));
    EXPECT_EQ (button ("Download beta").getBounds(), juce::Rectangle<int> (162, 492, 144, 34));
    EXPECT_EQ (button ("Done").getBounds(), juce::Rectangle<int> (512, 492, 100, 34));
    EXPECT_EQ (button ("Download beta").getTooltip(),
               "Download the official package. Korvane will not install or restart automatically.");
    EXPECT_FALSE (button ("Download beta").isVisible());
    EXPECT_EQ (viewport().getScrollBarThickness(), 8);

    // Neither notes nor a current release: the empty text in a list 100 high.
    panel.setState (AppUpdateState {});
    EXPECT_TRUE (notes().releases.empty());
    // An empty list still takes a height of 100 so the empty text has room.
    EXPECT_EQ (notes().getBounds(), juce::Rectangle<int> (0, 0, 584, 100));
    const auto image = render();
    EXPECT_TRUE (near (image.getPixelAt (4, 4), 0xff0e111a));
    // This area starts 8 px inside the list's top-left corner at (28, 158).
    EXPECT_TRUE (shows (image, { 36, 166, 568, 40 }, 0xff8b96ac)) << "the empty text";
    EXPECT_TRUE (near (image.getPixelAt (300, 472), 0xff303746)) << "the rule above the buttons";
    snapshot ("empty");
}

TEST_F (AppUpdatesPanelTest, StatesDecideTheButtonsAndTheCards)
{
    // Each case pairs a state with the expected check-button enablement, download-button
    // visibility and card versions in display order.
    const struct
    {
        const char* name;
        AppUpdateState state;
        bool checkEnabled, downloadShown;
        std::vector<juce::String> cards;
    } cases[] = {
        { "checking", [] { auto s = checkedState (false); s.checking = true; s.message = "Checking the latest beta..."; return s; }(),
          false, false, { "0.11.2", "0.11.0" } },
        { "available", checkedState (true), true, true, { "0.11.2", "0.11.0" } },
        { "available-without-link", checkedState (true, {}), true, false, { "0.11.2", "0.11.0" } },
        { "current-only", [] { auto s = checkedState (false); s.notes.clear(); return s; }(), true, false, { "0.10.24" } },
        { "up-to-date", checkedState (false), true, false, { "0.11.2", "0.11.0" } },
    };

    // Every case runs in both editions, because the background and accent colours come from the
    // edition's branding.
    for (const auto flavor : { ombrel::guitar, ombrel::bass })
    {
        // Lives for one pass of the loop, so the edition in force follows flavor.
        const ScopedEdition edition (flavor);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " in edition " + juce::String (flavor));
            panel.setState (c.state);
            EXPECT_EQ (button ("Check again").isEnabled(), c.checkEnabled);
            EXPECT_EQ (button ("Download beta").isVisible(), c.downloadShown);
            std::vector<juce::String> versions;
            for (const auto& r : notes().releases)
                versions.push_back (r.version);
            EXPECT_EQ (versions, c.cards);

            const auto image = render();
            const auto& brand = ombrel::productBranding (flavor);
            EXPECT_TRUE (near (image.getPixelAt (4, 4), brand.colours[0]));
            // (40, 200) lies 12 px into the list and 42 px below its top, inside the first card.
            EXPECT_TRUE (near (image.getPixelAt (40, 200), ombrel::productColour (0xff191e2a).getARGB())) << "a card";
            // The message in the accent only when a newer beta is published.
            EXPECT_EQ (shows (image, { 28, 105, 584, 40 }, brand.colours[7]), c.state.updateAvailable);
            snapshot (juce::String (c.name) + (flavor == ombrel::guitar ? "-guitar" : "-bass"));
        }
    }
}

TEST_F (AppUpdatesPanelTest, CardsGrowWithTheirItems)
{
    // One short item, one that wraps over several lines and one in between.
    const juce::StringArray items { "Quicker cabinets.",
                                    "A long note about the looper: overdubs now line up with the first take, the "
                                    "undo step keeps the layer you liked, and the count-in follows the metronome's "
                                    "accent so that a new phrase starts exactly where you expect it to start.",
                                    "The tuner settles sooner on the low strings of a bass." };
    auto state = checkedState (false);
    state.notes = { release ("0.11.2", items) };
    panel.setState (state);

    const auto w = viewport().getMaximumVisibleWidth();
    ASSERT_EQ (notes().getWidth(), w);
    // A card without items is 75 px high; each item adds its laid-out height rounded up plus 16,
    // so an item laid out 17.2 px high adds 18 + 16 = 34.
    auto expectedCard = 75;
    for (const auto& item : items)
    {
        const auto layout = AppUpdatesPanel::Notes::layout (item, w);
        // The layout is asked for the full list width, so it must itself give up 40 px for the
        // card's text column.
        EXPECT_LE (layout.getWidth(), (float) (w - 40)) << "wrapped inside the card's text column";
        expectedCard += (int) std::ceil (layout.getHeight()) + 16;
    }
    EXPECT_GT (AppUpdatesPanel::Notes::layout (items[1], w).getNumLines(), 2);
    EXPECT_EQ (AppUpdatesPanel::Notes::cardHeight (state.notes[0], w), expectedCard);
    // This reduces to the card height plus 30, never below the empty list's 100; a 200 px card
    // gives a 230 px list.
    EXPECT_EQ (notes().getHeight(), std::max (18 + 87 + (expectedCard - 75), 100));

    // The card ends where its height says: card colour on its last row, the list's background below.
    const auto image = notes().createComponentSnapshot (notes().getLocalBounds(), true, 1.0f);
    // Colour two rows above the computed end and transparency two rows below pin the card's bottom
    // edge to within a few pixels.
    EXPECT_TRUE (near (image.getPixelAt (w / 2, expectedCard - 2), ombrel::productColour (0xff191e2a).getARGB()));
    EXPECT_EQ (image.getPixelAt (w / 2, expectedCard + 2).getAlpha(), 0) << "the gap below the card is not painted";

    // A list too narrow for text still lays items out, a word to a line.
    for (const auto narrow : { 0, 41, 42 })
        EXPECT_EQ (AppUpdatesPanel::Notes::layout ("two words", narrow).getNumLines(), 3) << narrow;
    // At 300 the text column is 260 px wide, room for both words on one line.
    EXPECT_EQ (AppUpdatesPanel::Notes::layout ("two words", 300).getNumLines(), 1);
    snapshot ("long-card");
}

TEST_F (AppUpdatesPanelTest, ManyReleasesScrollVerticallyOnly)
{
    auto state = checkedState (true);
    // Adds 0.10.30 down to 0.10.23, ten cards in all with the two from checkedState, more than the
    // 296 px viewport can show.
    for (int i = 0; i < 8; ++i)
        state.notes.push_back (release ("0.10." + juce::String (30 - i), { "Fixes." }));
    panel.setState (state);
    EXPECT_TRUE (viewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport().getHorizontalScrollBar().isVisible());
    EXPECT_GT (notes().getHeight(), viewport().getHeight());
    // The cards stop 8 px short of the list's right edge, where the bar runs.
    const auto image = render();
    // x 602 is 10 px inside the list's right edge at 612, so it is still card colour only if cards
    // stop 8 px short and no more.
    EXPECT_TRUE (near (image.getPixelAt (28 + 584 - 10, 170), ombrel::productColour (0xff191e2a).getARGB()));
    snapshot ("many");
}

TEST_F (AppUpdatesPanelTest, VersionLineNamesTheLatestOnlyWhenPublished)
{
    // The line's text starts at x 28 in a 13 pt font: the muted colour right of "Installed 0.10.24 beta" shows
    // whether "  /  Latest 0.11.2" follows.
    const auto installedWidth = (int) std::ceil (juce::Font (13.0f).getStringWidthFloat ("Installed 0.10.24 beta"));
    // Starts 4 px past the installed text, so a muted pixel here can only come from the
    // latest-version part.
    const juce::Rectangle<int> beyond (28 + installedWidth + 4, 68, 200, 22);
    const juce::Rectangle<int> installedPart (28, 68, installedWidth, 22);

    panel.setState (checkedState (true));
    EXPECT_TRUE (shows (render(), installedPart, 0xff8b96ac));
    EXPECT_TRUE (shows (render(), beyond, 0xff8b96ac));

    // A newer beta that exists but is not published: only the installed version.
    auto unpublished = checkedState (false);
    // checkedState already holds 0.11.2; restating it makes plain that a newer version exists
    // while no update is available.
    unpublished.latestVersion = "0.11.2";
    panel.setState (unpublished);
    EXPECT_TRUE (shows (render(), installedPart, 0xff8b96ac));
    EXPECT_FALSE (shows (render(), beyond, 0xff8b96ac));
}

TEST_F (AppUpdatesPanelTest, ButtonsAskTheOwnerAndDownloadOpensOnlyTheCheckedLink)
{
    panel.setState (checkedState (true));
    click ("Check again");
    EXPECT_EQ (checks, 1);
    click ("Download beta");
    // The opened link is the state's link unchanged, and only once.
    EXPECT_EQ (opened, std::vector<juce::String> { releaseLink });
    click ("Done");
    EXPECT_EQ (closes, 1);

    // While checking, the button asks nothing.
    auto checking = checkedState (true);
    checking.checking = true;
    panel.setState (checking);
    click ("Check again");
    EXPECT_EQ (checks, 1);

    // A later state withdraws the link: a click that still reaches the button opens nothing.
    for (auto withdrawn : { checkedState (false), checkedState (true, {}) })
    {
        withdrawn.downloadUrl = withdrawn.updateAvailable ? juce::String() : releaseLink;
        panel.setState (withdrawn);
        EXPECT_FALSE (button ("Download beta").isVisible());
        // triggerClick reaches a hidden button too, so the click handler itself must check the
        // state before opening anything.
        button ("Download beta").triggerClick();
        pumpMessagesUntil ([] { return false; }, 30);
    }
    // Only the download from before the withdrawals was recorded.
    EXPECT_EQ (opened.size(), 1u);

    // Without owner callbacks the buttons do nothing.
    panel.onCheckForUpdates = nullptr;
    panel.onClose = nullptr;
    panel.setState (checkedState (false));
    click ("Check again");
    click ("Done");
    // Counters stay at 1, so the cleared callbacks were checked rather than called and no earlier
    // lambda is still held.
    EXPECT_EQ (checks, 1);
    EXPECT_EQ (closes, 1);
}
} // namespace app_updates_panel_test
