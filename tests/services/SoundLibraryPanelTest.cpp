/*
 * Tests of the sound library panel drive a real SoundContent against the loopback peer and read
 * the panel back as a person would see it. The fixture hooks the content's state callback so each
 * published state refreshes the panel and records a View right then, catching brief states such as
 * busy or preparing. settle waits for a state that is not busy, downloading or preparing, then for
 * the panel itself to show that state's message. clickAndSettle and run note the state count
 * before acting, so only newer states count. Tests check texts, colours, visible buttons and their
 * bounds, the bar, and the requests the peer saw, and save snapshots.
 */
#include "SoundContentTestSupport.h"
#include "panels/PanelTestSupport.h"
#include "services/SoundLibraryPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace soundLibraryPanelTest
{
using namespace korvane::test::sound_service;
using Status = ombrel::SoundContent::Status;
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
using ombrel::SoundLibraryPanel;

namespace
{
// Status text while nothing is installed or listed.
const juce::String idleText ("Guitar, bass and acoustic. One library, ready for your rig.");
// Status label colour for ordinary messages; failureColour below is used for failed states.
const juce::Colour normalColour (0xffa8b8cc);
const juce::Colour failureColour (0xffffa5a5);
// One day in milliseconds; a stored listing is back-dated by half of it so it still falls inside
// its day of validity.
constexpr juce::int64 dayMs = 86400000;

/** What a person sees of the panel: its texts, which buttons show where, and the bar. */
struct View
{
    // Set from the state the view was taken for, not read from the panel.
    Status status = Status::empty;
    juce::String title, detail, message;
    juce::Colour messageColour;
    std::map<juce::String, juce::Rectangle<int>> buttons; ///< visible buttons by text
    bool bar = false;
    // The panel's own bar value: 0 to 1 while downloading, -1 while preparing (an indeterminate
    // bar).
    double barValue = 0.0;
};

// Direct children of the given type only, in child order, so positions are stable enough to index
// by.
template <typename T>
std::vector<T*> childrenOf (juce::Component& parent)
{
    std::vector<T*> found;
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);
    return found;
}

// Labels are picked by position, so a label added before the status label shifts every index here;
// at() throws if there are fewer than five.
View viewOf (SoundLibraryPanel& panel, Status status)
{
    View v;
    v.status = status;
    const auto labels = childrenOf<juce::Label> (panel);
    // In reading order: heading, subheading, title, detail, status.
    v.title = labels.at (2)->getText();
    v.detail = labels.at (3)->getText();
    v.message = labels.at (4)->getText();
    v.messageColour = labels.at (4)->findColour (juce::Label::textColourId);
    // Hidden buttons are left out, so the map holds exactly what can be clicked.
    for (auto* b : childrenOf<juce::TextButton> (panel))
        if (b->isVisible())
            v.buttons[b->getButtonText()] = b->getBounds();
    // Only the first progress bar is read.
    const auto bars = childrenOf<juce::ProgressBar> (panel);
    v.bar = bars.at (0)->isVisible();
    v.barValue = panel.getBarValue();
    return v;
}

// Names come out of a std::map and so are sorted by text, not by layout; that is why expected
// lists read alphabetically, e.g. "Check for updates" before "Open Korvane".
juce::StringArray visibleButtons (const View& v)
{
    juce::StringArray names;
    for (const auto& [text, bounds] : v.buttons)
        names.add (text);
    return names;
}

/** A panel in a window of its own on the display, with the look it brings itself (as the main window
    shows it), driven through the window's peer. */
struct OwnWindow
{
    // Clicks go through a real desktop peer; the wait gives up after 2 s without failing the test.
    explicit OwnWindow (juce::Component& c) : component (c)
    {
        component.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        component.setVisible (true);
        pumpMessagesUntil ([this] { return component.isShowing(); }, 2000);
    }
    // The window must go before the component does; as a member declared after the panel it is
    // destroyed first.
    ~OwnWindow() { component.removeFromDesktop(); }
    juce::Component& component;
};

// Member order matters: the GUI initialiser before the peer, the content from the peer, the panel
// on the content, the window on the panel; destruction runs in reverse.
class SoundLibraryPanelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    SoundPeer peer;
    std::unique_ptr<SoundContent> content = peer.makeContent();
    int opened = 0;
    // The open callback only counts how often it ran.
    SoundLibraryPanel panel { *content, [this] { ++opened; } };
    OwnWindow screen { panel };
    const juce::MemoryBlock pack1 = goodPack();

    /** The panel's view at every published state, taken as the state arrives (so the short ones too). */
    std::vector<View> views;

    void SetUp() override
    {
        ASSERT_TRUE (peer.ready());
        // Refresh comes before viewOf so each recorded view already reflects the state that
        // triggered it.
        content->setStateCallback ([this] (const SoundContent::State& s) {
            panel.refresh();
            views.push_back (viewOf (panel, s.status));
            states.push_back (s);
        });
    }

    std::vector<SoundContent::State> states;

    /** Waits for the operation's last state and then for the panel's own 8 Hz poll to show it. */
    View settle (size_t from)
    {
        // A generous bound for sanitized builds, which move the bytes of a download slowly.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return states.size() > from && ! ContentLog::working (states.back().status); }, 60000));
        // With no state yet, the panel is expected to show an empty message.
        const auto message = states.empty() ? juce::String() : states.back().message;
        panel.setVisible (true);
        // The status is passed in, so only the message is compared to know the panel caught up.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return viewOf (panel, states.back().status).message == message; }, 2000));
        return viewOf (panel, states.back().status);
    }

    View clickAndSettle (const juce::String& text)
    {
        // A missing button is reported with its text and not clicked; settle then waits until its
        // bound runs out.
        auto* button = korvane::test::findButton (panel, text);
        EXPECT_NE (button, nullptr) << text;
        const auto from = states.size();
        if (button != nullptr)
            OnScreen::click (*button);
        return settle (from);
    }

    View run (const std::function<void()>& operation)
    {
        const auto from = states.size();
        operation();
        return settle (from);
    }

    void snapshot (const juce::String& name)
    {
        EXPECT_TRUE (korvane::test::snapshot (panel, "sound-library-" + name).isValid()) << name;
    }

    // The earliest recorded view of that status, or nullptr; tests clear views to look at one
    // operation only.
    const View* firstView (Status status) const
    {
        for (const auto& v : views)
            if (v.status == status)
                return &v;
        return nullptr;
    }
};
} // namespace

TEST_F (SoundLibraryPanelTest, LayoutAtTheInitialSize)
{
    // The card is centred: 80 + 560 = 640 leaves 80 on each side of 720, and 184 + 232 gives the
    // bottom of 416.
    EXPECT_EQ (panel.getWidth(), 720);
    EXPECT_EQ (panel.getHeight(), 580);
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (80, 184, 560, 232));
    EXPECT_EQ (panel.getCardBounds().getBottom(), 416);

    const auto labels = childrenOf<juce::Label> (panel);
    ASSERT_EQ (labels.size(), 5u);
    EXPECT_EQ (labels[0]->getText(), "Your sound starts here.");
    EXPECT_EQ (labels[0]->getBounds(), juce::Rectangle<int> (80, 88, 560, 40));
    EXPECT_EQ (labels[1]->getText(), "Download your sounds, then make them your own.");
    // The status label sits 8 below the card (416 + 8 = 424).
    EXPECT_EQ (labels[4]->getBounds(), juce::Rectangle<int> (80, 424, 560, 40));
    // The bar is inset 28 from each side of the card (80 + 28 = 108, width 560 - 56 = 504).
    EXPECT_EQ (childrenOf<juce::ProgressBar> (panel).at (0)->getBounds(), juce::Rectangle<int> (108, 389, 504, 14));
}

TEST_F (SoundLibraryPanelTest, FromNothingToAListingToARetry)
{
    // Nothing installed, nothing listed.
    auto v = viewOf (panel, Status::empty);
    EXPECT_EQ (v.title, "Korvane sound library");
    EXPECT_EQ (v.detail, "Factory presets and pedal artwork");
    EXPECT_EQ (v.message, idleText);
    EXPECT_EQ (v.messageColour, normalColour);
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Find my sounds" });
    // A centred row: 150 + 420 = 570 leaves 150 on each side.
    EXPECT_EQ (v.buttons["Find my sounds"], juce::Rectangle<int> (150, 472, 420, 44));
    EXPECT_FALSE (v.bar);
    snapshot ("empty");

    // "Find my sounds" checks the listing; the first pack is exactly 5 MiB.
    auto big = listedPack ("core", "1.0.0", pack1, "Studio essentials");
    // 5242880 / 1048576 = 5.0, shown as "5.0 MB" in the detail below.
    big.getDynamicObject()->setProperty ("bytes", 5242880);
    peer.serve (peer.envelope ({ big, listedPack ("extra", "1.0.0", pack1) }));
    v = clickAndSettle ("Find my sounds");
    // One click makes exactly one listing request.
    EXPECT_EQ (peer.requestsTo (manifestPath), 1);
    EXPECT_EQ (v.status, Status::available);
    EXPECT_EQ (v.title, "Studio essentials");
    EXPECT_EQ (v.detail, "Factory presets and pedal artwork  /  5.0 MB");
    EXPECT_EQ (v.message, "Your sounds are ready to download.");
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Download sounds" });
    ASSERT_NE (firstView (Status::busy), nullptr);
    EXPECT_EQ (visibleButtons (*firstView (Status::busy)), juce::StringArray { "Cancel" });
    // Also centred: 230 + 260 = 490, leaving 230 on each side.
    EXPECT_EQ (firstView (Status::busy)->buttons.at ("Cancel"), juce::Rectangle<int> (230, 472, 260, 42));
    EXPECT_FALSE (firstView (Status::busy)->bar);
    snapshot ("listed");

    // "Download sounds" takes the first listed pack; the peer has none to give.
    v = clickAndSettle ("Download sounds");
    EXPECT_EQ (peer.requestsTo (downloadPath ("core", "1.0.0")), 1);
    EXPECT_EQ (peer.requestsTo (downloadPath ("extra", "1.0.0")), 0);
    EXPECT_EQ (v.status, Status::failed);
    EXPECT_EQ (v.message, "Could not reach the sound library. Check your connection and retry.");
    EXPECT_EQ (v.messageColour, failureColour);
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Retry download" });
    snapshot ("failed");

    // A failed check with nothing listed offers to find the sounds again.
    auto fresh = peer.makeContent();
    // A second panel with no open callback and no window; refresh is called by hand because the
    // fixture's callback watches the other content.
    SoundLibraryPanel second (*fresh, {});
    // A 429 reply gives the "busy" wording rather than the connection one.
    peer.stub.setRoutes ({ { manifestPath, ServiceStub::Route::json (429, "{}") } });
    fresh->checkForUpdates();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fresh->getState().status == Status::failed; }, 15000));
    second.refresh();
    v = viewOf (second, Status::failed);
    EXPECT_EQ (v.message, "Downloads are busy. Wait a moment and try again.");
    EXPECT_EQ (v.messageColour, failureColour);
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Find my sounds" });
}

TEST_F (SoundLibraryPanelTest, DownloadShowsProgressThenPreparingThenOpens)
{
    // Random pixels keep the PNG from compressing, so the 250 by 250 picture makes the pack span
    // many 4096-byte chunks.
    const auto big = goodPack (250);
    const auto chunked = SoundPeer::chunkedPackRoute (big, 4096);
    peer.serve (peer.envelope ({ listedPack ("core", "1.0.0", big) }), { { downloadPath ("core", "1.0.0"), chunked } });
    ASSERT_EQ (run ([&] { content->checkForUpdates(); }).status, Status::available);

    views.clear();
    auto shot = std::make_shared<std::set<Status>>();
    // Each of the two short states is snapshotted once: insert().second is true only the first
    // time a status is added.
    content->setStateCallback ([this, shot] (const SoundContent::State& s) {
        panel.refresh();
        views.push_back (viewOf (panel, s.status));
        states.push_back (s);
        // The short states are caught as they arrive.
        if ((s.status == Status::preparing || (s.status == Status::downloading && s.progress > 0.0)) && shot->insert (s.status).second)
            snapshot (s.status == Status::preparing ? "preparing" : "downloading");
    });
    auto v = clickAndSettle ("Download sounds");
    EXPECT_EQ (v.status, Status::ready);

    const auto* downloading = firstView (Status::downloading);
    ASSERT_NE (downloading, nullptr);
    EXPECT_TRUE (downloading->bar);
    // The first downloading view comes before any bytes arrive.
    EXPECT_EQ (downloading->barValue, 0.0);
    EXPECT_EQ (visibleButtons (*downloading), juce::StringArray { "Cancel" });
    const auto* preparing = firstView (Status::preparing);
    ASSERT_NE (preparing, nullptr);
    EXPECT_TRUE (preparing->bar);
    EXPECT_EQ (preparing->barValue, -1.0);
    EXPECT_EQ (preparing->message, "Preparing your sound library...");
    EXPECT_EQ (visibleButtons (*preparing), juce::StringArray { "Cancel" });

    // Installed, no update: "Open Korvane" takes the row and "Check for updates" sits below it.
    EXPECT_EQ (v.message, "Your sounds are ready.");
    EXPECT_FALSE (v.bar);
    EXPECT_EQ (visibleButtons (v), (juce::StringArray { "Check for updates", "Open Korvane" }));
    EXPECT_EQ (v.buttons["Open Korvane"], juce::Rectangle<int> (150, 472, 420, 44));
    // The secondary button sits 8 below the main row (472 + 44 + 8 = 524) and is centred (215 +
    // 290 = 505).
    EXPECT_EQ (v.buttons["Check for updates"], juce::Rectangle<int> (215, 524, 290, 34));
    snapshot ("installed");

    // The callback runs during the click, so the count is already 1.
    OnScreen::click (*korvane::test::findButton (panel, "Open Korvane"));
    EXPECT_EQ (opened, 1);

    // "Check for updates" with the same listing: up to date, the open button gone while it works.
    views.clear();
    v = clickAndSettle ("Check for updates");
    EXPECT_EQ (v.message, "Your sound library is up to date.");
    ASSERT_NE (firstView (Status::busy), nullptr);
    EXPECT_EQ (visibleButtons (*firstView (Status::busy)), juce::StringArray { "Cancel" });
}

TEST_F (SoundLibraryPanelTest, AnUpdateReinstallsTheInstalledPackWhereverItIsListed)
{
    // Stored as the service leaves it, with a listing issued half a day ago.
    peer.store (peer.envelope ({ listedPack ("core", "1.0.0", pack1) }, juce::Time::currentTimeMillis() - dayMs / 2), "core", pack1);
    ASSERT_EQ (run ([&] { content->restoreInstalled(); }).status, Status::ready);

    const auto pack2 = goodPack (8);
    const auto target = downloadPath ("core", "2.0.0");
    auto held = SoundPeer::packRoute (pack2);
    // The body is held until the connection closes, keeping the download running so Cancel can be
    // pressed.
    held.holdBodyUntilClose = true;
    peer.serve (peer.envelope ({ listedPack ("extra", "1.0.0", pack1, "Extras"), listedPack ("core", "2.0.0", pack2) }),
                { { target, held } });
    auto v = run ([&] { content->checkForUpdates(); });
    EXPECT_EQ (v.message, "New sounds are ready to download.");
    // The title follows the first listed pack even though the download targets the installed
    // "core".
    EXPECT_EQ (v.title, "Extras");
    EXPECT_EQ (visibleButtons (v), (juce::StringArray { "Check for updates", "Download new sounds", "Open Korvane" }));
    // Two buttons split the 420 row: 205 + 10 + 205.
    EXPECT_EQ (v.buttons["Download new sounds"], juce::Rectangle<int> (150, 472, 205, 44));
    EXPECT_EQ (v.buttons["Open Korvane"], juce::Rectangle<int> (365, 472, 205, 44));
    EXPECT_EQ (v.buttons["Check for updates"], juce::Rectangle<int> (215, 524, 290, 34));
    snapshot ("update");

    // The installed pack's id, not the first listed one.
    OnScreen::click (*korvane::test::findButton (panel, "Download new sounds"));
    // Headers sent means the download request has reached the peer.
    ASSERT_TRUE (peer.stub.waitFor ([] (const auto& events) { return ServiceStub::count (events, "head_sent") > 0; }, 10000));
    EXPECT_EQ (peer.requestsTo (target), 1);
    EXPECT_EQ (peer.requestsTo (downloadPath ("extra", "1.0.0")), 0);
    // The Cancel button is dereferenced unchecked; it must exist.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return korvane::test::findButton (panel, "Cancel")->isVisible(); }, 2000));
    v = viewOf (panel, Status::downloading);
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Cancel" });
    EXPECT_TRUE (v.bar);

    // Cancel keeps the installed library.
    v = clickAndSettle ("Cancel");
    EXPECT_EQ (v.status, Status::ready);
    EXPECT_EQ (v.message, "Download cancelled. Your installed sounds are unchanged.");
    EXPECT_TRUE (content->getState().installed);
    EXPECT_EQ (visibleButtons (v), (juce::StringArray { "Check for updates", "Download new sounds", "Open Korvane" }));
}

TEST_F (SoundLibraryPanelTest, WithoutAnOpenCallbackThereIsNoWayOut)
{
    peer.store (peer.envelope ({ listedPack ("core", "1.0.0", pack1) }), "core", pack1);
    ASSERT_EQ (run ([&] { content->restoreInstalled(); }).status, Status::ready);

    // An empty open callback hides "Open Korvane", so "Check for updates" moves up to the main row
    // at 472.
    SoundLibraryPanel closed (*content, {});
    OwnWindow closedScreen (closed);
    const auto v = viewOf (closed, Status::ready);
    EXPECT_EQ (visibleButtons (v), juce::StringArray { "Check for updates" });
    EXPECT_EQ (v.buttons.at ("Check for updates"), juce::Rectangle<int> (215, 472, 290, 34));
    EXPECT_EQ (v.title, "Core sounds");
    EXPECT_TRUE (v.detail.endsWith (" MB"));
    EXPECT_TRUE (korvane::test::snapshot (closed, "sound-library-installed-no-open").isValid());
}

// The percentage inside the bar reads on both of its parts: light on the dark, empty part and dark on the light,
// filled part (a contrast of at least 4.5 : 1, the usual floor for small text).
TEST_F (SoundLibraryPanelTest, TheBarsPercentageReadsOnItsEmptyAndFilledParts)
{
    auto* bar = childrenOf<juce::ProgressBar> (panel).at (0);
    // Relative luminance of an sRGB colour: each channel linearised, then weighted.
    const auto luminance = [] (juce::Colour c) {
        const auto linear = [] (juce::uint8 v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto contrast = [&] (juce::Colour a, juce::Colour b) {
        const auto la = luminance (a), lb = luminance (b);
        // Contrast ratio between 1 (same colour) and 21 (black on white).
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    };
    const auto draw = [&] (double progress, const juce::String& text) {
        juce::Image image (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true);
        juce::Graphics g (image);
        panel.getLookAndFeel().drawProgressBar (g, *bar, bar->getWidth(), bar->getHeight(), progress, text);
        return image;
    };

    // Each case puts the text over one part of the bar: the empty part at 0%, the filled part at
    // 100%.
    struct Case { double progress; const char* text; juce::ProgressBar::ColourIds under; };
    for (const auto& c : { Case { 0.0, "0%", juce::ProgressBar::backgroundColourId },
                           Case { 1.0, "100%", juce::ProgressBar::foregroundColourId } })
    {
        SCOPED_TRACE (c.text);
        // Drawing once without and once with text isolates the pixels the text changed.
        const auto plain = draw (c.progress, {});
        const auto shown = draw (c.progress, c.text);
        const auto part = bar->findColour (c.under);
        // Starts at 1, the lowest possible ratio; the best pixel must reach 4.5, so anti-aliased
        // edges do not fail the check.
        double best = 1.0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != plain.getPixelAt (x, y))
                    best = std::max (best, contrast (shown.getPixelAt (x, y), part));
        EXPECT_GE (best, 4.5) << "the text against its part of the bar";
    }
}

} // namespace soundLibraryPanelTest
