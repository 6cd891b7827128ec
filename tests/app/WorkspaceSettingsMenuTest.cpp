/*
 * Tests the settings menu built by buildSettingsMenu and the action settingsMenuChosen takes for
 * each item id. The helpers flatten a juce::PopupMenu into text lines, so whole layouts compare as
 * strings and any mismatch prints the full menu. Live gives each test a device-free workspace
 * under a temporary home, with "Base" applied in slot 0/0. The tests cover the full layout, the
 * top level per edition, labels that change with state, mute without a device, the window each id
 * opens, the settings-button path, and a choice that arrives after the workspace is gone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "InspectorTestSupport.h"
#include "SentEvents.h"
#include "model/ThemeColour.h"
#include "support/PopupMenus.h"
#include "support/TempHome.h"
#include "ui/OmbrelLookAndFeel.h"

namespace workspaceSettingsMenuTest
{
using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
// Kept as UTF-8 bytes so it compares equal to the separator in the "What's new" label when an
// update is available.
const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");

/** The menu as text, one line per entry: "id text" for an item, with "(off)" when it cannot be chosen and "(ticked)"
    when ticked; "# text" for a section header; "---" for a separator; "text:" for a submenu, its entries indented. */
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    // Walks the menu in order. Nested entries get two more spaces of indent per level, which is
    // what topLevel and entriesOf use to tell the levels apart.
    juce::StringArray lines;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.isSectionHeader)
            lines.add (indent + "# " + item.text);
        else if (item.subMenu != nullptr)
        {
            // A submenu header ends in ":" (or ": (off)" when disabled), and its entries follow it
            // directly.
            lines.add (indent + item.text + (item.isEnabled ? ":" : ": (off)"));
            lines.addArray (describe (*item.subMenu, indent + "  "));
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)")
                       + (item.isTicked ? " (ticked)" : ""));
    }
    return lines;
}

/** The lines of the top level only. */
juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The top level is exactly the lines with no leading space, because describe indents only
    // nested entries.
    for (const auto& line : describe (menu))
        if (! line.startsWith (" "))
            lines.add (line);
    return lines;
}

/** The described entries of one submenu, without its indent. */
juce::StringArray entriesOf (const juce::PopupMenu& menu, const juce::String& title)
{
    juce::StringArray lines;
    bool inside = false;
    for (const auto& line : describe (menu))
    {
        // Every top-level line resets the flag, so only lines directly under "title:" are
        // collected. Each collected line has one level of indent stripped. The result is empty
        // when the title is absent, as with "Live" in editions 0 and 1.
        if (! line.startsWith (" "))
            inside = line == title + ":";
        else if (inside)
            lines.add (line.substring (2));
    }
    return lines;
}

// Returns the submenu of the first item whose text matches. It returns nullptr when that item is a
// plain entry or no item matches. The pointer belongs to `menu` and is valid only while `menu`
// lives.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& title)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        if (it.getItem().text == title)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** A workspace that writes its files under a temporary home and opens no device, with "Base" live in slot 1A. */
struct Live
{
    // Members are built in declaration order, so the JUCE runtime, temporary home, edition and
    // chooser seam all exist before the workspace `w` is constructed.
    explicit Live (int editionIndex = 0) : edition (editionIndex)
    {
        // Bank 0, slot 0 is slot 1A. landPending lets the apply finish before any test reads
        // state.
        w.applyPreset (namedRig ("Base", editionIndex), 0, 0);
        landPending (w);
    }

    juce::String status() { return ombrel::SelfCheckAccess::statusLabel (w).getText(); }
    bool showsError()
    {
        // The error state is detected only by the label's text colour matching the product's error
        // colour.
        return ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId) == ombrel::productColour (MainComponent::errorColour);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition;
    ChooserSeam chooser;
    MainComponent w { false, true };
};
} // namespace

TEST (WorkspaceSettingsMenu, TheMenuListsTheToolsInTheirPlaces)
{
    Live live;
    auto& w = live.w;
    // These engine values are what the menu reflects: muted output shows the tick on id 11, and
    // the lane latencies fill the "Parallel: A 64 / B 192 samples" header.
    w.getEngine().audioEnabled.store (false);
    w.getEngine().laneALatency.store (64);
    w.getEngine().laneBLatency.store (192);

    const juce::StringArray expected {
        "Audio:",
        "  11 Mute audio output (ticked)",
        "  1 Audio devices & latency...",
        "  # Parallel: A 64 / B 192 samples",
        "MIDI & controllers:",
        "  2 MIDI & expression controllers...",
        "  12 Preset MIDI assignments...",
        "---",
        "Libraries:",
        "  4 Preset library...",
        "  13 My NAM & IR library...",
        "Practice:",
        "  19 Practice & Record...",
        "  10 Metronome...",
        "  16 Live setlist & scenes...",
        "Preset tools:",
        "  3 Match preset levels...",
        "  7 Genre & labels...",
        "  ---",
        "  5 Import into current slot...",
        "  6 Export current slot...",
        "  17 Export portable preset pack...",
        "  18 Import portable preset pack...",
        "  ---",
        "  8 Undo edit    Ctrl+Z (off)",
        "  9 Redo edit    Shift+Ctrl+Z (off)",
        "---",
        "20 Privacy & usage...",
        "Help:",
        "  21 Quick tour...",
        "  22 What's new...",
        "  23 Check for app updates...",
        "  ---",
        "  24 Korvane 0.10.24 beta (off)",
    };
    EXPECT_EQ (describe (w.buildSettingsMenu()).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (WorkspaceSettingsMenu, OnlyTheAcousticEditionHasLiveAndEveryEditionOffersTheLiveSet)
{
    const juce::StringArray withoutLive { "Audio:", "MIDI & controllers:", "---", "Libraries:", "Practice:",
                                          "Preset tools:", "---", "20 Privacy & usage...", "Help:" };
    auto withLive = withoutLive;
    // Index 5 falls after "Practice:" and before "Preset tools:", which places "Live:" in the
    // acoustic edition's menu.
    withLive.insert (5, "Live:");

    for (const auto& [edition, expected] : { std::pair { 0, withoutLive }, std::pair { 1, withoutLive },
                                              std::pair { 2, withLive } })
    {
        SCOPED_TRACE (edition);
        Live live (edition);
        const auto menu = live.w.buildSettingsMenu();
        EXPECT_EQ (topLevel (menu), expected);
        EXPECT_EQ (entriesOf (menu, "Practice").joinIntoString ("\n"),
                   "19 Practice & Record...\n10 Metronome...\n16 Live setlist & scenes...");
        // entriesOf yields an empty array when the menu has no "Live" submenu.
        EXPECT_EQ (entriesOf (menu, "Live"),
                   edition == 2 ? juce::StringArray { "14 Acoustic live tools..." } : juce::StringArray {});
    }
}

TEST (WorkspaceSettingsMenu, EachOpeningShowsTheStateOfThatMoment)
{
    Live live;
    auto& w = live.w;
    // The last two entries of "Preset tools".
    const auto undoRedo = [&w] {
        const auto tools = entriesOf (w.buildSettingsMenu(), "Preset tools");
        return tools[tools.size() - 2] + "|" + tools[tools.size() - 1];
    };
    // Returns an empty string when the submenu has no entry with that id.
    const auto entry = [&w] (const juce::String& sub, int id) {
        for (const auto& line : entriesOf (w.buildSettingsMenu(), sub))
            if (line.startsWith (juce::String (id) + " "))
                return line;
        return juce::String();
    };

    // The history: nothing, one edit, that edit undone.
    const juce::String neither ("8 Undo edit    Ctrl+Z (off)|9 Redo edit    Shift+Ctrl+Z (off)");
    EXPECT_EQ (undoRedo(), neither);
    auto edited = w.audibleState();
    edited.outputDb = -3.0f;
    w.commitEdit (edited, false);
    EXPECT_EQ (undoRedo(), "8 Undo edit    Ctrl+Z|9 Redo edit    Shift+Ctrl+Z (off)");
    // Id 8 is undo. landPending is needed before reading the engine, because the restored preset
    // is applied as pending work.
    w.settingsMenuChosen (8);
    landPending (w);
    // The status text is appended to a failure so a refused undo shows why.
    EXPECT_FLOAT_EQ (w.getEngine().state().outputDb, namedRig ("Base").outputDb) << live.status();
    EXPECT_EQ (undoRedo(), "8 Undo edit    Ctrl+Z (off)|9 Redo edit    Shift+Ctrl+Z");
    w.settingsMenuChosen (9);
    landPending (w);
    EXPECT_FLOAT_EQ (w.getEngine().state().outputDb, -3.0f) << live.status();

    // The output switch, the release check.
    w.getEngine().audioEnabled.store (true);
    EXPECT_EQ (entry ("Audio", 11), "11 Mute audio output");

    ombrel::AppUpdateState update;
    update.checking = true;
    // While a check is running, id 23 is disabled but "What's new" keeps its plain label.
    w.setAppUpdateState (update);
    EXPECT_EQ (entry ("Help", 22), "22 What's new...");
    EXPECT_EQ (entry ("Help", 23), "23 Check for app updates... (off)");
    update.checking = false;
    update.updateAvailable = true;
    w.setAppUpdateState (update);
    EXPECT_EQ (entry ("Help", 22), "22 What's new " + dot + " Update available");
    EXPECT_EQ (entry ("Help", 23), "23 Check for app updates...");
}

TEST (WorkspaceSettingsMenu, MuteTurnsTheOutputOffAndWithoutADeviceRefusesToTurnItOn)
{
    Live live;
    auto& w = live.w;
    // Precondition: no audio device is open, so turning the output back on must fail.
    ASSERT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr);
    w.getEngine().audioEnabled.store (true);

    w.settingsMenuChosen (11);
    EXPECT_FALSE (w.getEngine().audioEnabled.load());
    EXPECT_EQ (live.status(), "Audio muted.");
    EXPECT_FALSE (live.showsError());
    EXPECT_EQ (entriesOf (w.buildSettingsMenu(), "Audio")[0], "11 Mute audio output (ticked)");

    // The second choice tries to unmute. With no device the output stays off, the status shows in
    // the error colour, the audio window opens, and the tick remains.
    w.settingsMenuChosen (11);
    EXPECT_FALSE (w.getEngine().audioEnabled.load());
    EXPECT_EQ (live.status(), "Choose your instrument interface and enable an input channel in Audio setup.");
    EXPECT_TRUE (live.showsError());
    EXPECT_NE (toolWindow (w, Tool::audio), nullptr) << "the refusal opens the audio window";
    EXPECT_EQ (entriesOf (w.buildSettingsMenu(), "Audio")[0], "11 Mute audio output (ticked)");
}

TEST (WorkspaceSettingsMenu, EachEntryOpensItsDialogAndTheRestDoNothing)
{
    Live live;
    auto& w = live.w;
    // Slot 1B plays a preset of its own, so the slot entries show which slot they act on.
    ASSERT_TRUE (presetRoad (w).bank().set (0, 1, namedRig ("Bravo")).wasOk());
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 1, namedRig ("Bravo")).wasOk());
    w.selectBankSlot (0, 1);
    landPending (w);
    ASSERT_EQ (w.getEngine().state().name, "Bravo") << live.status();

    int checks = 0;
    ombrel::AppUpdateState update;
    // As the window does: its release check reports itself running at once.
    MainComponent::WindowCallbacks callbacks;
    // Marks the check as running at once, so later choices see a check in progress, and counts
    // each request.
    callbacks.onCheckForUpdates = [&] {
        ++checks;
        update.checking = true;
        w.setAppUpdateState (update);
    };
    w.setWindowCallbacks (std::move (callbacks));

    const std::vector<std::pair<const char*, Tool>> dialogs {
        { "audio", Tool::audio },           { "level match", Tool::levelMatch },
        { "metronome", Tool::metronome },   { "practice", Tool::practice },
        { "live set", Tool::liveSet },      { "acoustic live", Tool::acousticLive },
        { "preset library", Tool::presetLibrary }, { "preset details", Tool::presetDetails },
        { "local library", Tool::localLibrary },   { "privacy", Tool::privacy },
        { "updates", Tool::updates },
    };
    // Lists everything open in a fixed order: tool windows, tour, controllers, a popup menu by its
    // first item's text, and each chooser launch. The result is joined by ", ", so nothing open
    // gives "".
    const auto openNow = [&] {
        juce::StringArray open;
        for (const auto& [name, tool] : dialogs)
            if (toolWindow (w, tool) != nullptr)
                open.add (name);
        if (toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour) != nullptr)
            open.add ("tour");
        if (toolWindow<ombrel::ControllerDialog> (w, Tool::controller) != nullptr)
            open.add ("controllers");
        if (openMenuWindow() != nullptr)
            open.add ("menu " + openMenuItems().front().text);
        for (const auto& launch : live.chooser.launches)
            open.add ("chooser " + launch.request.title + " " + launch.request.initialLocation.getFileName());
        return open.joinIntoString (", ");
    };
    // Leaves no window, menu or chooser launch behind, so each case starts from nothing open.
    const auto closeAll = [&] {
        for (const auto& [name, tool] : dialogs)
            delete toolWindow (w, tool);
        delete toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour);
        delete toolWindow<ombrel::ControllerDialog> (w, Tool::controller);
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenu (false);
        live.chooser.launches.clear();
        settle();
    };

    struct Case
    {
        int id;
        juce::String opens;
    };
    // Ids 17 and 12 open popup menus, named here by their first item's text. Ids 24, 0, 15 and 99
    // must open nothing.
    const Case cases[] {
        { 1, "audio" },
        { 3, "level match" },
        { 4, "preset library" },
        { 5, "chooser Import preset Bravo.ombrel" },
        { 6, "chooser Export preset Bravo.ombrel" },
        { 7, "preset details" },
        { 10, "metronome" },
        { 13, "local library" },
        { 14, "acoustic live" },
        { 16, "live set" },
        { 17, "menu Current preset" },
        { 18, "chooser Import portable preset pack Bravo.ombrelpack" },
        { 19, "practice" },
        { 20, "privacy" },
        { 21, "tour" },
        { 22, "updates" },
        { 2, "controllers" },
        { 12, "menu MIDI ASSIGNMENTS / CURRENT PRESET" },
        // Nothing for the version line, a dismissal or an unknown id.
        { 24, "" },
        { 0, "" },
        { 15, "" },
        { 99, "" },
    };

    // Captured once: no case may add a history step or toggle the output.
    const auto audioBefore = w.getEngine().audioEnabled.load();
    const auto historyBefore = presetRoad (w).history().getIndex();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto statusBefore = live.status();
        w.settingsMenuChosen (c.id);
        // Popup menus appear asynchronously, so the test waits before listing what is open.
        if (c.opens.startsWith ("menu "))
            waitForMenu (true);
        settle();
        EXPECT_EQ (openNow(), c.opens);
        EXPECT_EQ (presetRoad (w).history().getIndex(), historyBefore);
        EXPECT_EQ (w.getEngine().audioEnabled.load(), audioBefore);
        // Only for ids that open nothing must the status label also stay unchanged.
        if (c.opens.isEmpty())
        {
            EXPECT_EQ (live.status(), statusBefore);
        }
        closeAll();
    }
    // Across the whole loop the callback ran once, even though id 22 (and the updates dialog) was
    // reached.
    EXPECT_EQ (checks, 1) << "What's new opened for the first time started the only check";

    // Check for updates: the dialog's first opening starts a check, and the entry starts no second one meanwhile;
    // once that check is over, the entry starts the next.
    update = {};
    // Resets to no check running and zeroes the counter, so the dialog's first opening starts the
    // one counted check.
    w.setAppUpdateState (update);
    checks = 0;
    w.settingsMenuChosen (23);
    EXPECT_EQ (openNow(), "updates");
    EXPECT_EQ (checks, 1);
    // Once the running check is over (checking false, checked true), choosing id 23 again starts a
    // second check.
    update.checking = false;
    update.checked = true;
    w.setAppUpdateState (update);
    w.settingsMenuChosen (23);
    EXPECT_EQ (checks, 2);
    closeAll();
}

TEST (WorkspaceSettingsMenu, TheSettingsButtonShowsTheMenuAndItsChoiceArrives)
{
    Live live;
    auto& w = live.w;
    WorkspaceWindow window (w);
    SentEvents sent (true, true);
    // Discards anything recorded before the click, so the next take() holds only the events of
    // opening the menu.
    sent.take();

    // The click records the opening and shows the menu, built afresh, below the button.
    w.getEngine().audioEnabled.store (true);
    window.click (ombrel::SelfCheckAccess::settingsButton (w));
    ASSERT_TRUE (waitForMenu (true));
    EXPECT_EQ (sent.take(), juce::StringArray { "feature_open feature=settings" });
    juce::StringArray shown;
    // Only the top-level items are listed here; disabled ones are marked "(off)".
    for (const auto& item : openMenuItems())
        shown.add (item.text + (item.enabled ? "" : " (off)"));
    EXPECT_EQ (shown, juce::StringArray ({ "Audio", "MIDI & controllers", "Libraries", "Practice", "Preset tools",
                                           "Privacy & usage...", "Help" }));
    snapshotToPng (*openMenuWindow(), snapshotFolder().getChildFile ("workspace-settings-menu.png"));

    // Dismissing does nothing.
    const auto status = live.status();
    // Dismissing must leave the status, the output and the tool windows untouched.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitForMenu (false));
    settle();
    EXPECT_EQ (live.status(), status);
    EXPECT_TRUE (w.getEngine().audioEnabled.load());
    EXPECT_EQ (toolWindow (w, Tool::privacy), nullptr);

    // A choice on the desktop reaches the workspace.
    window.click (ombrel::SelfCheckAccess::settingsButton (w));
    ASSERT_TRUE (waitForMenu (true));
    // The item is picked by its text on the shown menu; the chosen id has to travel back to the
    // workspace.
    ASSERT_TRUE (chooseMenuItem ("Privacy & usage..."));
    ASSERT_TRUE (waitForMenu (false));
    settle();
    EXPECT_NE (toolWindow (w, Tool::privacy), nullptr);
    delete toolWindow (w, Tool::privacy);

    // The submenus as they look, shown on their own beside the button, with the output off.
    w.getEngine().audioEnabled.store (false);
    w.getEngine().laneALatency.store (64);
    w.getEngine().laneBLatency.store (128);
    const auto menu = w.buildSettingsMenu();
    for (const auto* title : { "Audio", "Preset tools", "Help" })
    {
        SCOPED_TRACE (title);
        const auto* sub = subMenu (menu, title);
        ASSERT_NE (sub, nullptr);
        // The submenu is shown from a copy, so setting the look and feel does not touch the menu
        // built above.
        auto copy = *sub;
        copy.setLookAndFeel (ombrel::SelfCheckAccess::lookAndFeel (w));
        copy.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&ombrel::SelfCheckAccess::settingsButton (w)));
        ASSERT_TRUE (waitForMenu (true));
        // For example, "Preset tools" becomes "workspace-settings-menu-preset-tools.png".
        snapshotToPng (*openMenuWindow(), snapshotFolder().getChildFile (
                                              "workspace-settings-menu-" + juce::String (title).replace (" ", "-").toLowerCase()
                                              + ".png"));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitForMenu (false));
    }
}

TEST (WorkspaceSettingsMenu, AChoiceArrivingAfterTheWorkspaceWentDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition (0);
    // Held by a unique_ptr so the workspace can be destroyed while its menu is still open.
    auto w = std::make_unique<MainComponent> (false, true);
    {
        WorkspaceWindow window (*w);
        window.click (ombrel::SelfCheckAccess::settingsButton (*w));
        ASSERT_TRUE (waitForMenu (true));
    }
    // The window and its workspace go while the menu is open; a choice made then finds no workspace.
    w.reset();
    ASSERT_TRUE (chooseMenuItem ("Privacy & usage..."));
    EXPECT_TRUE (waitForMenu (false));
    settle();
}

} // namespace workspaceSettingsMenuTest
