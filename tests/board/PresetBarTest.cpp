/*
 * Checks the preset bar's defaults and focus order, how pushed bank, slot and tempo values are
 * clamped and shown, which entry points report and when, and how the buttons and tempo field
 * respond to clicks and keys. BarWindow records each callback the bar fires as a short text entry,
 * and take returns and clears the entries, so each check sees only what its own action reported.
 * The bar reports bank steps and slot choices without applying them itself; its bank and slot
 * change only through setState.
 */
#include "PresetBarTestSupport.h"

#include <gtest/gtest.h>

namespace presetBarTest
{
using korvane::test::BarWindow;
using ombrel::PresetBar;
using Action = ombrel::PresetBar::SlotAction;

namespace
{
// Builds the three-name array that setState takes.
std::array<juce::String, 3> names (const char* a, const char* b, const char* c) { return { a, b, c }; }
} // namespace

TEST (PresetBarState, DefaultsNamesAndFocusOrder)
{
    BarWindow w;
    auto& bar = *w.bar;
    EXPECT_EQ (bar.getName(), "Live presets and tempo");
    EXPECT_TRUE (bar.isKeyboardFocusContainer());
    EXPECT_EQ (bar.bank, 0);
    EXPECT_EQ (bar.slot, 0);
    EXPECT_EQ (bar.tempo, 72);
    EXPECT_FALSE (bar.beatLit);
    EXPECT_FALSE (bar.canPaste);
    EXPECT_EQ (bar.tempoEditor->getText(), "72");

    // The default names for slots A to C; only slot A starts toggled on.
    const char* expectedNames[] { "Clean", "Praise", "Ambient" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (w.slotButton (i).name, expectedNames[i]);
        EXPECT_EQ (w.slotButton (i).getToggleState(), i == 0);
    }
    EXPECT_EQ (w.slotButton (1).getTitle(), "Preset B: Praise");
    EXPECT_EQ (w.slotButton (1).getTooltip(),
               "Praise\nRight-click for preset actions. Double-click or Return renames; Space selects.");
    EXPECT_EQ (w.slotButton (2).editor.getName(), "Name of preset C");

    // Tab walks the children in this order.
    const struct { juce::Component* child; int order; const char* name; } children[] {
        { bar.nextBankButton.get(), 1, "Next bank" },
        { bar.previousBankButton.get(), 2, "Previous bank" },
        { bar.slotButtons[0].get(), 3, "Preset A" },
        { bar.slotButtons[1].get(), 4, "Preset B" },
        { bar.slotButtons[2].get(), 5, "Preset C" },
        { bar.tempoEditor.get(), 6, "Tempo in beats per minute" },
        { bar.tapButton.get(), 7, "Tap tempo" },
        { bar.controllersButton.get(), 8, "Controller settings" },
        { bar.tunerButton.get(), 9, "Open tuner" },
        { bar.libraryButton.get(), 10, "Preset library" },
    };
    for (const auto& c : children)
    {
        EXPECT_EQ (c.child->getExplicitFocusOrder(), c.order) << c.name;
        EXPECT_EQ (c.child->getName(), c.name);
        EXPECT_TRUE (c.child->getWantsKeyboardFocus()) << c.name;
    }

    // Starting on Next bank, each Tab must reach the next child in explicit focus order, ending on
    // Preset library.
    bar.nextBankButton->grabKeyboardFocus();
    for (int i = 1; i < (int) std::size (children); ++i)
    {
        w.key (juce::KeyPress::tabKey);
        EXPECT_TRUE (children[i].child->hasKeyboardFocus (false)) << "Tab to " << children[i].name;
    }
}

TEST (PresetBarState, PushedStateIsClampedAndShown)
{
    BarWindow w;
    auto& bar = *w.bar;
    // The bank is clamped to 0 to 49 and the slot to 0 to 2; the bank is shown one-based with two
    // digits, so 49 is "50".
    const struct { int bank, slot, shownBank, shownSlot; } cases[] {
        { 60, 5, 49, 2 },   // "50", C
        { -3, -1, 0, 0 },   // "01", A
        { 6, 1, 6, 1 },     // "07", B
    };

    for (const auto& c : cases)
    {
        bar.setState (c.bank, c.slot, names ("One", "Two", "Three"));
        EXPECT_EQ (bar.bank, c.shownBank);
        EXPECT_EQ (juce::String (bar.bank + 1).paddedLeft ('0', 2),
                   c.shownBank == 49 ? "50" : c.shownBank == 0 ? "01" : "07");
        EXPECT_EQ (bar.slot, c.shownSlot);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (w.slotButton (i).selected, i == c.shownSlot) << c.bank << " " << c.slot;
            EXPECT_EQ (w.slotButton (i).getToggleState(), i == c.shownSlot);
        }
    }
    EXPECT_EQ (w.slotButton (2).name, "Three");

    // A pushed tempo is clamped to 30 to 240, so 20 becomes 30 and 300 becomes 240.
    const struct { int pushed, stored; const char* shown; } tempos[] { { 20, 30, "30" }, { 300, 240, "240" }, { 118, 118, "118" } };
    for (const auto& t : tempos)
    {
        bar.setTempo (t.pushed, false);
        EXPECT_EQ (bar.tempo, t.stored);
        EXPECT_EQ (bar.tempoEditor->getText(), t.shown);
    }

    // While the field has the focus, a pushed tempo is stored but the typing stays.
    w.click (*bar.tempoEditor);
    ASSERT_TRUE (bar.tempoEditor->hasKeyboardFocus (true));
    w.type ("15");
    // The pushed tempo and beat are stored and lit, but the digits being typed in the focused
    // field stay and nothing is reported.
    bar.setTempo (100, true);
    EXPECT_EQ (bar.tempo, 100);
    EXPECT_TRUE (bar.beatLit);
    EXPECT_TRUE (bar.tapButton->beatLit);
    EXPECT_EQ (bar.tempoEditor->getText(), "15");
    EXPECT_EQ (w.take(), "");
}

TEST (PresetBarState, EntryPointsReportOnlyWhatIsValid)
{
    BarWindow w;
    auto& bar = *w.bar;
    bar.setState (3, 1, names ("A", "B", "C"));

    // stepBank reports only the sign of a non-zero step, so 7 gives "step 1" and -2 gives "step
    // -1"; slot indices outside 0 to 2 report nothing; paste reports only while canPaste is set;
    // triggerLibrary reports action 0 for the selected slot, here 1.
    const struct { const char* what; std::function<void()> run; const char* expected; } cases[] {
        { "stepBank 0", [&] { bar.stepBank (0); }, "" },
        { "stepBank 7", [&] { bar.stepBank (7); }, "step 1" },
        { "stepBank -2", [&] { bar.stepBank (-2); }, "step -1" },
        { "selectSlot 3", [&] { bar.selectSlot (3); }, "" },
        { "selectSlot -1", [&] { bar.selectSlot (-1); }, "" },
        { "selectSlot 2", [&] { bar.selectSlot (2); }, "slot 2" },
        { "triggerSlotAction 3", [&] { bar.triggerSlotAction (3, Action::copyPreset); }, "" },
        { "paste without copy", [&] { bar.triggerSlotAction (0, Action::pastePreset); }, "" },
        { "paste after copy", [&] { bar.canPaste = true; bar.triggerSlotAction (0, Action::pastePreset); bar.canPaste = false; }, "action 0 7" },
        { "copy", [&] { bar.triggerSlotAction (2, Action::copyPreset); }, "action 2 6" },
        { "details", [&] { bar.triggerSlotAction (1, Action::editDetails); }, "action 1 2" },
        { "levels", [&] { bar.triggerSlotAction (0, Action::matchLevels); }, "action 0 5" },
        { "library with B selected", [&] { bar.triggerLibrary(); }, "action 1 0" },
        { "controllers", [&] { bar.triggerControllers(); }, "controllers" },
        { "tuner", [&] { bar.triggerTuner(); }, "tuner" },
        { "tap", [&] { bar.triggerTap(); }, "tap" },
        { "finishRename", [&] { bar.finishRename (2, "Drift"); }, "name 2 [Drift]" },
        { "beginSlotRename -1", [&] { bar.beginSlotRename (-1); }, "" },
        { "beginSlotRename 3", [&] { bar.beginSlotRename (3); }, "" },
        { "showSlotMenu 3", [&] { bar.showSlotMenu (3); }, "" },
    };

    // All cases run on one bar in order; none changes its bank or slot, and the paste case sets
    // canPaste back.
    for (const auto& c : cases)
    {
        c.run();
        EXPECT_EQ (w.take(), c.expected) << c.what;
    }

    // None of the entry points above left an editor or a menu open.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (w.slotButton (i).editing);
    EXPECT_EQ (korvane::test::openMenuWindow(), nullptr);
    // An out-of-range slot has empty bounds and a transparent accent.
    EXPECT_EQ (bar.getSlotBounds (3), juce::Rectangle<int>());
    EXPECT_EQ (bar.getSlotAccent (0), juce::Colour (0xff65a9ff));
    EXPECT_EQ (bar.getSlotAccent (-1), juce::Colours::transparentBlack);

    // Rename from the action list opens the editor and reports nothing.
    bar.triggerSlotAction (2, Action::renamePreset);
    EXPECT_TRUE (w.slotButton (2).editing);
    EXPECT_EQ (w.take(), "");

    // An unset callback is skipped.
    bar.onBankStep = nullptr;
    // With no callback set, a bank step still closes the open rename.
    bar.stepBank (1);
    EXPECT_FALSE (w.slotButton (2).editing) << "a bank step closes an open rename";
}

TEST (PresetBarInput, ButtonsReportClicksAndSpace)
{
    BarWindow w;
    auto& bar = *w.bar;
    bar.setState (3, 1, names ("A", "B", "C"));

    const struct { juce::Component* target; const char* expected; } clicks[] {
        { bar.nextBankButton.get(), "step 1" },
        { bar.previousBankButton.get(), "step -1" },
        { bar.tapButton.get(), "tap" },
        { bar.controllersButton.get(), "controllers" },
        { bar.tunerButton.get(), "tuner" },
        { bar.libraryButton.get(), "action 1 0" },
        { bar.slotButtons[2].get(), "slot 2" },
        { bar.slotButtons[0].get(), "slot 0" },
    };

    for (const auto& c : clicks)
    {
        // A click reports its action and leaves the focus on the clicked button, which the Space
        // checks below rely on.
        w.click (*c.target);
        EXPECT_EQ (w.take(), c.expected) << c.target->getName();

        // Space on the focused button clicks it again; Space with a modifier does not.
        ASSERT_TRUE (c.target->hasKeyboardFocus (false)) << c.target->getName();
        w.key (juce::KeyPress::spaceKey);
        EXPECT_EQ (w.take(), c.expected) << "Space on " << c.target->getName();
        w.key (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' '));
        EXPECT_EQ (w.take(), "") << "Shift+Space on " << c.target->getName();
    }

    // Bank and slot steps were only reported, so bank 3 and slot B stay until a push.
    EXPECT_EQ (bar.bank, 3) << "the bar waits for the workspace to push a new bank";
    EXPECT_EQ (bar.slot, 1) << "and a new slot";

    // A disabled button ignores Space.
    bar.tunerButton->setEnabled (false);
    // A disabled button does not consume Space and reports nothing.
    EXPECT_FALSE (bar.tunerButton->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    BarWindow::settle();
    EXPECT_EQ (w.take(), "");
}

// The typed digits replace the selected tempo. Return commits the value clamped to 30 to 240, and
// reports it only when it differs from the tempo: "7" from 72 reports 30, but "7" from 30 reports
// nothing. Up and Down step from the typed value, or from the tempo when the field is empty,
// within the same range; "12" then Up ends at 30. Escape puts the tempo back.
TEST (PresetBarInput, TempoFieldThroughKeys)
{
    BarWindow w;
    auto& bar = *w.bar;
    auto& field = *bar.tempoEditor;
    using K = juce::KeyPress;

    // Each case starts from a pushed tempo, clicks the field (which selects its text), types and ends with a key.
    const struct { int start; const char* typed; int endKey; const char* shown; const char* reported; } cases[] {
        { 72, "7", K::returnKey, "30", "tempo 30" },
        { 30, "7", K::returnKey, "30", "" },
        { 100, "072", K::returnKey, "72", "tempo 72" },
        { 72, "999", K::returnKey, "240", "tempo 240" },
        { 72, "1234", K::returnKey, "123", "tempo 123" },      // a fourth digit cannot be typed
        { 72, "1x5-0", K::returnKey, "150", "tempo 150" },      // nor anything but digits
        { 90, "\b", K::returnKey, "90", "" },                   // emptied field: the current tempo again
        { 30, "", K::downKey, "30", "" },
        { 72, "", K::downKey, "71", "tempo 71" },
        { 240, "", K::upKey, "240", "" },
        { 72, "12", K::upKey, "30", "tempo 30" },
        { 72, "\b", K::upKey, "73", "tempo 73" },               // empty field steps from the tempo
        { 72, "150", K::escapeKey, "72", "" },
    };

    for (const auto& c : cases)
    {
        // The focus is dropped first, because a pushed tempo does not replace the text of a
        // focused field.
        field.giveAwayKeyboardFocus();
        BarWindow::settle();
        bar.setTempo (c.start, false);
        // Clears anything earlier cases left in the log.
        w.take();

        w.click (field);
        ASSERT_TRUE (field.hasKeyboardFocus (true));
        EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars()) << "a click selects the tempo";

        // A '\b' in the typed text stands for Backspace.
        for (auto ch : juce::String (c.typed))
            w.key (ch == '\b' ? K (K::backspaceKey) : K ((int) ch, {}, ch));
        w.key (c.endKey);

        const juce::String what = juce::String (c.start) + " / " + c.typed + " / " + juce::String (c.endKey);
        EXPECT_EQ (field.getText(), c.shown) << what;
        EXPECT_EQ (w.take(), c.reported) << what;
        EXPECT_EQ (bar.tempo, juce::String (c.shown).getIntValue()) << what;
        EXPECT_TRUE (field.hasKeyboardFocus (true)) << what;
        // After Up, Down or Escape the whole text is selected again, ready for the next typing.
        if (c.endKey != K::returnKey)
        {
            EXPECT_EQ (field.getHighlightedRegion().getLength(), field.getTotalNumChars()) << what << ": text selected";
        }
    }

    // Leaving the field commits what was typed.
    field.giveAwayKeyboardFocus();
    BarWindow::settle();
    bar.setTempo (88, false);
    w.click (field);
    w.type ("95");
    w.click (*bar.slotButtons[0]);
    // Clicking a slot moves the focus off the field, which commits 95; the slot's select is
    // reported first.
    EXPECT_EQ (w.take(), "slot 0, tempo 95") << "focus loss commits after the click";
    EXPECT_EQ (field.getText(), "95");
}

} // namespace presetBarTest
