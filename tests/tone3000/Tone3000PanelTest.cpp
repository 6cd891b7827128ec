/*
 * Checks what the TONE3000 panel builds and how it behaves on its own, with no network peer: the
 * texts, tabs and size chosen by mode and edition, the offline state for unusable client IDs,
 * resuming a remembered account, button styling, the one deferred collection notification, and the
 * single restore when a panel closes mid-audition. Each test constructs panels directly and reads
 * private state through the test access class. The fixture forgets any remembered account before
 * and after each test, so the sign-in left by one panel is seen only by panels built later in the
 * same test.
 */
#include "Tone3000PanelAccess.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace tone3000PanelTest
{

using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;

namespace
{
// The surrounding spaces are part of the value, so every panel built with it shows that padding
// around an otherwise valid ID still brings the panel online.
const juce::String validClient ("  app_pub_client  ");

// Looks only at direct children, in child order; the tab test relies on that order to match a
// tab's index to its category.
template <typename T>
std::vector<T*> childrenOf (juce::Component& parent)
{
    std::vector<T*> found;
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            found.push_back (t);
    return found;
}

// Returns the first direct child of type T that matches, or nullptr when none does, so callers
// must check before dereferencing.
template <typename T>
T* childWith (juce::Component& parent, std::function<bool (T&)> match)
{
    for (auto* c : childrenOf<T> (parent))
        if (match (*c))
            return c;
    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    return childWith<juce::TextButton> (parent, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

juce::Label* labelWith (juce::Component& parent, const juce::String& text)
{
    return childWith<juce::Label> (parent, [&] (juce::Label& l) { return l.getText() == text; });
}

ombrel::Tone3000Viewer someViewer()
{
    ombrel::Tone3000Viewer v;
    v.id = "42";
    v.username = "alice";
    v.displayName = "Alice";
    v.profileURL = ombrel::tone3000Origin() + "/alice";
    return v;
}

// A GUI initialiser is needed because every test builds components and posts messages.
struct PanelTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Forgetting the remembered account on both sides keeps one test's sign-in from resuming in
    // another.
    void SetUp() override { ombrel::Tone3000Client::forgetRememberedAccount(); }
    void TearDown() override { ombrel::Tone3000Client::forgetRememberedAccount(); }
};
} // namespace

TEST_F (PanelTest, ModeAndEditionChooseTheTexts)
{
    struct Case
    {
        bool ir, pedal;
        ombrel::ProductFlavor flavor;
        int tab;
        const char *heading, *title, *caption, *format, *import, *tryText;
    };
    // The first row sets both ir and pedal and still expects IR texts, so IR mode takes precedence
    // over the pedal flag.
    const Case cases[] = {
        { true, true, ombrel::guitar, 2, "CABINET IRs", "No cabinet IR selected", "CABINET IR", "Cabinet / IR", "Import local IR...", "Try with my guitar" },
        { false, true, ombrel::bass, 1, "NAM PEDALS", "No pedal selected", "ZODOD MODEL", "Zodod / NAM", "Import local NAM...", "Try with my bass" },
        { false, false, ombrel::acoustic, 0, "AMP HEADS", "No amplifier selected", "AMPLIFIER MODEL", "Amp or amp + cab / NAM", "Import local NAM...", "Try with my acoustic" },
    };
    for (const auto& c : cases)
    {
        Tone3000Panel panel (c.ir, validClient, c.pedal, c.flavor);
        SCOPED_TRACE (c.heading);
        EXPECT_EQ (Access::irMode (panel), c.ir);
        // Zodod mode is expected only for a pedal panel that is not in IR mode.
        EXPECT_EQ (Access::zododMode (panel), c.pedal && ! c.ir);
        EXPECT_EQ (Access::category (panel), c.tab);
        for (auto* text : { c.heading, c.title, c.caption, c.format })
            EXPECT_NE (labelWith (panel, text), nullptr) << text;
        EXPECT_NE (buttonNamed (panel, c.import), nullptr);
        auto* tryButton = buttonNamed (panel, c.tryText);
        ASSERT_NE (tryButton, nullptr);
        EXPECT_FALSE (tryButton->isEnabled());

        // Exactly seven folder tabs are expected, and only the one at the selected category's
        // index is toggled on; for the bass row that is index 1.
        const auto tabs = childrenOf<Tone3000Panel::FolderTab> (panel);
        ASSERT_EQ (tabs.size(), 7u);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (tabs[(size_t) i]->getToggleState(), i == c.tab) << i;
        EXPECT_EQ (panel.getWidth(), 1040);
        EXPECT_EQ (panel.getHeight(), 720);
    }
}

TEST_F (PanelTest, WithoutAValidClientIdThePanelStaysOffline)
{
    // Empty, blank and secret-prefixed IDs must all be refused; the blank one shows that
    // whitespace is trimmed before the emptiness check.
    for (const auto& id : { juce::String(), juce::String ("   "), ombrel::tone3000ClientSecretPrefix() + "abc" })
    {
        Tone3000Panel panel (false, id, false, ombrel::guitar);
        auto* status = labelWith (panel, "Cloud browsing is unavailable in this build. You can still import a local NAM / IR file.");
        ASSERT_NE (status, nullptr) << id;
        EXPECT_EQ (status->findColour (juce::Label::textColourId), juce::Colour (0xffaebdd2));
        // The offline message is informational, so it must not be flagged as an error, and no
        // timer or pending action may be started.
        EXPECT_FALSE (Access::statusIsError (panel));
        EXPECT_FALSE (Access::timerRunning (panel));
        EXPECT_EQ (Access::pendingAction (panel), 0);
    }
}

TEST_F (PanelTest, AValidClientIdSignsInOrResumesTheRememberedAccount)
{
    {
        // Scoped so the panel is destroyed before the next one is built, which is when its account
        // is expected to be remembered.
        Tone3000Panel fresh (false, validClient, false, ombrel::guitar);
        // An online panel polls on a 100 ms timer; the test expects pending action 3 here and 1
        // when resuming, and 0 offline.
        EXPECT_TRUE (Access::timerRunning (fresh));
        EXPECT_EQ (Access::timerInterval (fresh), 100);
        EXPECT_EQ (Access::pendingAction (fresh), 3);
        EXPECT_FALSE (Access::signedIn (fresh));
        EXPECT_EQ (labelWith (fresh, "Cloud browsing is unavailable in this build. You can still import a local NAM / IR file."), nullptr);

        // Closing a signed-in panel leaves its account for the next one.
        Access::signIn (fresh, someViewer(), "token-1");
    }

    Tone3000Panel resumed (false, validClient, false, ombrel::guitar);
    EXPECT_EQ (Access::pendingAction (resumed), 1);
    EXPECT_TRUE (Access::signedIn (resumed));
    EXPECT_EQ (Access::client (resumed).session().accessToken, "token-1");
    // The expected refresh token is the access token with a "refresh-" prefix, and the expected
    // expiry is 123456.0, as left by the test access sign-in.
    EXPECT_EQ (Access::client (resumed).session().refreshToken, "refresh-token-1");
    EXPECT_EQ (Access::client (resumed).session().expiry, 123456.0);
    ASSERT_TRUE (Access::viewer (resumed).has_value());
    EXPECT_EQ (Access::viewer (resumed)->username, "alice");
    EXPECT_EQ (Access::timerInterval (resumed), 100);

    // An offline panel never reads the remembered account.
    Tone3000Panel offline (false, {}, false, ombrel::guitar);
    EXPECT_FALSE (Access::signedIn (offline));
}

TEST_F (PanelTest, ButtonsCarryTheirColoursCursorsAndTooltips)
{
    Tone3000Panel panel (false, validClient, false, ombrel::guitar);
    const char* const texts[] = { "Search", "Sign in to TONE3000", "Previous", "Next", "Filters", "Retry catalog",
                                  "Retry detail", "Creator profile", "View profile on web", "Browse TONE3000",
                                  "Try with my guitar", "Keep this tone", "Restore previous tone", "View on web",
                                  "Save to My Effects", "Import local NAM...", "Open in browser", "Cancel browsing" };
    std::vector<juce::TextButton*> buttons;
    for (auto* text : texts)
    {
        auto* b = buttonNamed (panel, text);
        ASSERT_NE (b, nullptr) << text;
        buttons.push_back (b);
    }
    auto backs = childrenOf<Tone3000Panel::BackButton> (panel);
    ASSERT_EQ (backs.size(), 1u);
    buttons.push_back (backs[0]);
    // Eighteen named buttons plus the single back button give the nineteen checked below.
    ASSERT_EQ (buttons.size(), 19u);

    // Only these three buttons have their own fill colour; every other button is expected to use
    // the one shared default.
    const std::map<juce::String, juce::uint32> special { { "Browse TONE3000", 0xff284f7d }, { "Try with my guitar", 0xff514378 },
                                                         { "Keep this tone", 0xff315f76 } };
    for (auto* b : buttons)
    {
        const auto it = special.find (b->getButtonText());
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colour (it != special.end() ? it->second : 0xff25334a)) << b->getButtonText();
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffedf3ff)) << b->getButtonText();
        EXPECT_EQ (b->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << b->getButtonText();
    }
    // Nothing to keep, restore, try or save before a tone is opened and auditioned.
    for (auto* text : { "Keep this tone", "Restore previous tone", "View on web", "Try with my guitar", "Save to My Effects" })
        EXPECT_FALSE (buttonNamed (panel, text)->isEnabled()) << text;

    EXPECT_EQ (buttonNamed (panel, "View on web")->getTooltip(), "Open this capture on TONE3000 to view its original page");
    EXPECT_EQ (buttonNamed (panel, "Import local NAM...")->getTooltip(), "Use a model file on this computer without signing in");
    EXPECT_FALSE (buttonNamed (panel, "View profile on web")->isVisible());
    auto accounts = childrenOf<Tone3000Panel::AccountButton> (panel);
    ASSERT_EQ (accounts.size(), 1u);
    EXPECT_FALSE (accounts[0]->isVisible());
    EXPECT_EQ (accounts[0]->getTooltip(), "Your TONE3000 account: profile, switch account and sign out");

    auto* search = childWith<juce::TextEditor> (panel, [] (juce::TextEditor& e) { return e.getName() == "Search TONE3000"; });
    ASSERT_NE (search, nullptr);
    search->grabKeyboardFocus();
    // Inserting 200 characters leaves 160, so the search field caps its input at 160 characters.
    search->insertTextAtCaret (juce::String::repeatedString ("q", 200));
    EXPECT_EQ (search->getText().length(), 160);
    EXPECT_EQ (search->getTextToShowWhenEmpty(), "Search amps, pedals or cabinets");

    auto* list = childWith<juce::ListBox> (panel, [] (juce::ListBox& l) { return l.getName() == "TONE3000 catalog"; });
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getRowHeight(), 78);
    EXPECT_EQ (list->getModel(), Access::listModel (panel));
}

TEST_F (PanelTest, CollectionSelectorNotifiesOnceAfterConstruction)
{
    Tone3000Panel panel (false, validClient, false, ombrel::guitar);
    // The collection selector is picked out as the only combo box with exactly two items.
    auto* collection = childWith<juce::ComboBox> (panel, [] (juce::ComboBox& b) { return b.getNumItems() == 2; });
    ASSERT_NE (collection, nullptr);
    EXPECT_EQ (collection->getSelectedId(), 2);
    EXPECT_EQ (collection->getText(), "Latest captures");

    struct Counter : juce::ComboBox::Listener
    {
        int changes = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    } counter;
    collection->addListener (&counter);
    // The listener is attached after construction and still sees a change, so the selector's
    // notification is delivered asynchronously.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.changes > 0; }, 5000));

    // Everything queued after the first notification has been handled before a later message arrives.
    std::atomic<bool> drained { false };
    // Messages run in posting order, so once this one has run, every message queued before it has
    // been handled too, and a second notification would already have been counted.
    juce::MessageManager::callAsync ([&] { drained = true; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return drained.load(); }, 5000));
    EXPECT_EQ (counter.changes, 1);
    collection->removeListener (&counter);
}

TEST_F (PanelTest, ClosingDuringAnAuditionRestoresOnceAfterStoppingAndRemembering)
{
    int restores = 0;
    {
        auto panel = std::make_unique<Tone3000Panel> (false, validClient, false, ombrel::bass);
        Access::signIn (*panel, someViewer(), "token-2");
        // The restore callback is set after the audition starts and runs while the panel is being
        // destroyed, so the lambda captures the raw pointer rather than the unique_ptr being
        // reset.
        Access::startAudition (*panel);
        auto* raw = panel.get();
        panel->onRestore = [&, raw] {
            ++restores;
            // At restore time the timer is stopped, the client is idle and its session is wiped,
            // yet the next panel still finds token-2, so the account is remembered before the
            // session is cleared.
            EXPECT_FALSE (Access::timerRunning (*raw));
            EXPECT_FALSE (Access::client (*raw).isWorking());
            EXPECT_TRUE (Access::client (*raw).session().accessToken.isEmpty());
            EXPECT_TRUE (Access::client (*raw).session().refreshToken.isEmpty());
            EXPECT_EQ (Access::client (*raw).session().expiry, 0.0);
        };
        panel.reset();
    }
    EXPECT_EQ (restores, 1);

    Tone3000Panel next (false, validClient, false, ombrel::guitar);
    EXPECT_EQ (Access::client (next).session().accessToken, "token-2");

    // A panel without an audition does not restore.
    auto quiet = std::make_unique<Tone3000Panel> (false, validClient, false, ombrel::guitar);
    quiet->onRestore = [&] { ++restores; };
    quiet.reset();
    EXPECT_EQ (restores, 1);
}

TEST_F (PanelTest, SnapshotOfItsWidgets)
{
    juce::DocumentWindow window ("TONE3000", juce::Colours::black, 0);
    // An empty client ID keeps this IR panel offline, so the snapshot shows no network state.
    Tone3000Panel panel (true, {}, false, ombrel::acoustic);
    window.setContentNonOwned (&panel, true);
    korvane::test::showAndAwaitFocusIn (window);

    // The panel's own layout and painting are not built yet: lay the visible widgets out in a grid so
    // their texts, colours and states can be seen.
    int index = 0;
    for (auto* child : panel.getChildren())
        if (child->isVisible())
        {
            // Five columns 205 px apart and rows 60 px apart; the eighth visible child, index 7,
            // lands at x = 10 + 2 × 205 = 420 and y = 10 + 1 × 60 = 70.
            child->setBounds (10 + (index % 5) * 205, 10 + (index / 5) * 60, 195, 50);
            ++index;
        }
    const auto image = korvane::test::snapshotToPng (panel, korvane::test::snapshotFolder().getChildFile ("tone3000-panel-initial.png"));
    EXPECT_EQ (image.getWidth(), 1040);
    // The window holds the panel without owning it and the panel is destroyed first, so the
    // content is cleared while the panel still exists.
    window.clearContentComponent();
}

} // namespace tone3000PanelTest
