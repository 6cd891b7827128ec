/*
 * Drives the preset bar's slot rename and slot menu through simulated keys, clicks and menu
 * choices, then reads each outcome from the log that BarWindow::take drains. Each case builds its
 * own RenameBar, so nothing typed or opened in one case carries into the next. Renames are judged
 * three ways: what is reported as "name <slot> [<text>]", what the card shows, and where the focus
 * lands afterwards. Menu cases open the menu, pick an item by its text, wait for the menu window
 * to go, and settle before reading the log.
 */
#include "PresetBarTestSupport.h"

#include <gtest/gtest.h>

namespace presetBarRenameTest
{
using korvane::test::BarWindow;
using korvane::test::chooseMenuItem;
using korvane::test::openMenuItems;
using korvane::test::openMenuWindow;
using korvane::test::waitForMenu;
using K = juce::KeyPress;

namespace
{
// The names every RenameBar pushes; slot B's "Praise" is the name a rename is compared against to
// decide whether anything changed.
const std::array<juce::String, 3> pushedNames { "Glass", "Praise", "Drift" };

/** A bar at bank 4 with slot B selected and the focus on slot B's card. */
struct RenameBar : BarWindow
{
    RenameBar()
    {
        // Bank 4 with slot index 1, shown as B, selected.
        bar->setState (4, 1, pushedNames);
        // Keys sent by the tests go to the focused component, so B's card must hold the focus
        // before a case presses Return or F2.
        slotButton (1).grabKeyboardFocus();
        settle();
    }

    /** Selects the editor's whole text and types over it (an empty text just deletes it). */
    void typeName (const juce::String& text)
    {
        // The editor opens with its whole text selected, so one Backspace clears all of it before
        // typing.
        key (K::backspaceKey);
        type (text);
    }
};
} // namespace

TEST (PresetBarRename, TypedNamesThroughKeys)
{
    enum Finish { pressReturn, pressEscape, clickTap };
    // An empty expected report means nothing may be reported: blanks only, empty text, the
    // unchanged name after trimming, and Escape. A null report marks the over-long case, whose
    // expected line is built below from 80 x's.
    const struct { const char* what; juce::String typed; Finish finish; const char* reported; } cases[] {
        { "blanks trimmed", "  Warm Lead   ", pressReturn, "name 1 [Warm Lead]" },
        { "only blanks", "    ", pressReturn, "" },
        { "empty", "", pressReturn, "" },
        { "unchanged", "Praise", pressReturn, "" },
        { "unchanged with blanks", " Praise ", pressReturn, "" },
        { "escape", "Other", pressEscape, "" },
        { "a click elsewhere commits", "Other", clickTap, "tap, name 1 [Other]" },
        { "81 characters typed", juce::String::repeatedString ("x", 81), pressReturn, nullptr },
    };

    for (const auto& c : cases)
    {
        RenameBar w;
        auto& card = w.slotButton (1);
        // Return on the focused card opens its editor on the current name.
        w.key (K::returnKey);
        ASSERT_TRUE (card.editing) << c.what;
        ASSERT_TRUE (card.editor.isVisible());
        ASSERT_TRUE (card.editor.hasKeyboardFocus (false));
        EXPECT_EQ (card.editor.getText(), "Praise");
        EXPECT_EQ (card.editor.getHighlightedRegion().getLength(), 6) << "the name opens selected";

        w.typeName (c.typed);

        // Only the over-long case has no fixed report; the editor caps the text at 80 characters.
        if (c.reported == nullptr)
        {
            EXPECT_EQ (card.editor.getText().length(), 80) << "the 81st character cannot be typed";
        }

        // Clicking Tap takes the focus from the editor, and that commits the rename; the expected
        // log lists the tap before the name.
        if (c.finish == clickTap)
            w.click (*w.bar->tapButton);
        else
            w.key (c.finish == pressReturn ? K::returnKey : K::escapeKey);

        EXPECT_FALSE (card.editing) << c.what;
        EXPECT_FALSE (card.editor.isVisible()) << c.what;
        // take joins the reported entries with ", ", or gives an empty string when none came.
        EXPECT_EQ (w.take(), c.reported != nullptr ? juce::String (c.reported)
                                                   : "name 1 [" + juce::String::repeatedString ("x", 80) + "]")
            << c.what;
        // The bar only reports a new name; the card keeps "Praise" until the workspace pushes
        // something else through setState.
        EXPECT_EQ (card.name, "Praise") << "the card shows only what the workspace pushes";

        // A click leaves the focus on what was clicked; Return and Escape hand it back to the
        // card.
        if (c.finish == clickTap)
        {
            EXPECT_TRUE (w.bar->tapButton->hasKeyboardFocus (false)) << "the focus stays where the click put it";
        }
        else
        {
            EXPECT_TRUE (card.hasKeyboardFocus (false)) << c.what << ": the focus returns to the card";
        }
    }
}

TEST (PresetBarRename, WaysToOpenTheEditor)
{
    RenameBar w;
    auto& card = w.slotButton (1);

    // F2 on the focused card.
    w.key (K::F2Key);
    EXPECT_TRUE (card.editing);
    w.key (K::escapeKey);
    EXPECT_FALSE (card.editing);

    // A Return with a modifier is not a rename: the button's own Return handling clicks it.
    w.key (K (K::returnKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_FALSE (card.editing);
    EXPECT_EQ (w.take(), "slot 1");

    // A double-click opens the editor; its clicks select the slot.
    w.doubleClick (w.slotButton (2));
    EXPECT_TRUE (w.slotButton (2).editing);
    EXPECT_TRUE (w.slotButton (2).editor.hasKeyboardFocus (false));
    // Each click of the double-click is reported as a select, so there are two entries.
    EXPECT_EQ (w.take(), "slot 2, slot 2");
    w.key (K::escapeKey);

    // A pushed name longer than the limit opens cut to its first 80 characters.
    const auto longName = juce::String::repeatedString ("abcdefghij", 10);
    // A 100-character name, ten copies of ten letters, is pushed into slot B.
    w.bar->setState (4, 1, { "Glass", longName, "Drift" });
    w.bar->beginSlotRename (1);
    // The editor opens with only the first 80 characters.
    EXPECT_EQ (card.editor.getText(), longName.substring (0, 80));
    w.key (K::returnKey);
    // Returning without typing still reports, because the cut name is not the pushed one.
    EXPECT_EQ (w.take(), "name 1 [" + longName.substring (0, 80) + "]")
        << "the cut name differs from the pushed one, so it is reported";
}

TEST (PresetBarRename, PushedStateClosesOnlyWhenTheSlotChanges)
{
    // The rename stays open when the bank and the edited slot's name are unchanged, even if
    // another slot's name or the selected slot changes; a new bank or a new name for slot B closes
    // it.
    const struct { const char* what; int bank, slot; std::array<juce::String, 3> names; bool staysOpen; } cases[] {
        { "same bank, same names", 4, 1, pushedNames, true },
        { "same bank, another slot's name", 4, 1, { "Glass", "Praise", "Shimmer" }, true },
        { "another selected slot", 4, 2, pushedNames, true },
        { "another bank", 5, 1, pushedNames, false },
        { "another name for the edited slot", 4, 1, { "Glass", "Crunch", "Drift" }, false },
    };

    for (const auto& c : cases)
    {
        RenameBar w;
        auto& card = w.slotButton (1);
        w.key (K::returnKey);
        w.typeName ("Typed");
        w.bar->setState (c.bank, c.slot, c.names);
        BarWindow::settle();

        EXPECT_EQ (card.editing, c.staysOpen) << c.what;
        EXPECT_EQ (card.editor.isVisible(), c.staysOpen) << c.what;
        if (c.staysOpen)
        {
            // Staying open keeps what was typed, not the pushed name.
            EXPECT_EQ (card.editor.getText(), "Typed") << c.what;
        }
        EXPECT_EQ (w.take(), "") << c.what << ": closing by a push reports nothing";
    }

    // A bank step closes the rename unreported, by button or entry point.
    RenameBar w;
    w.key (K::returnKey);
    w.typeName ("Typed");
    // A bank step both reports "step 1" and closes the editor, with no name reported.
    w.click (*w.bar->nextBankButton);
    EXPECT_FALSE (w.slotButton (1).editing);
    EXPECT_EQ (w.take(), "step 1");
}

TEST (PresetBarRename, DisabledSlotIgnoresItsKeys)
{
    RenameBar w;
    auto& card = w.slotButton (0);
    card.setEnabled (false);

    // Return and F2 would rename, Space would select, and Shift+F10 would open the menu.
    const K keys[] { K (K::returnKey), K (K::F2Key), K (K::spaceKey, {}, ' '), K (K::F10Key, juce::ModifierKeys::shiftModifier, 0) };
    for (const auto& key : keys)
    {
        // keyPressed returns false, so the disabled card does not consume the key.
        EXPECT_FALSE (card.keyPressed (key)) << key.getTextDescription();
        BarWindow::settle();
        EXPECT_FALSE (card.editing) << key.getTextDescription();
        EXPECT_EQ (openMenuWindow(), nullptr) << key.getTextDescription();
        EXPECT_EQ (w.take(), "") << key.getTextDescription();
    }

    // The entry point is refused too while the card is disabled.
    w.bar->beginSlotRename (0);
    EXPECT_FALSE (card.editing);

    // Enabled again, the same keys act.
    card.setEnabled (true);
    // Once enabled, Space is consumed and the select is reported after settling.
    EXPECT_TRUE (card.keyPressed (K (K::spaceKey, {}, ' ')));
    BarWindow::settle();
    EXPECT_EQ (w.take(), "slot 0");
}

TEST (PresetBarMenu, ItemsAndGreyedPaste)
{
    RenameBar w;
    const juce::StringArray texts { "Preset B", "Browse preset library...", "Rename", "Edit genre and tags...",
                                    "Copy preset", "Paste preset", "Import preset...", "Export preset...",
                                    "Match preset levels..." };

    // The same menu is checked twice, once without and once with something to paste.
    for (bool canPaste : { false, true })
    {
        w.bar->canPaste = canPaste;
        w.slotButton (1).grabKeyboardFocus();
        w.key (K (K::F10Key, juce::ModifierKeys::shiftModifier, 0));
        ASSERT_TRUE (waitForMenu (true));

        const auto items = openMenuItems();
        ASSERT_EQ ((int) items.size(), texts.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, texts[(int) i]);
            // The first item, the slot's "Preset B" heading, is always greyed; "Paste preset" is
            // enabled only while canPaste is set; every other item is enabled.
            const bool expected = i > 0 && (texts[(int) i] != "Paste preset" || canPaste);
            EXPECT_EQ (items[i].enabled, expected) << items[i].text << " canPaste " << (int) canPaste;
        }

        // Dismissing without a choice must leave the log empty.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitForMenu (false));
        BarWindow::settle();
        EXPECT_EQ (w.take(), "") << "dismissing fires nothing";
    }
}

TEST (PresetBarMenu, ChoicesReportTheirAction)
{
    // A choice is reported as "action <slot> <code>"; Rename reports nothing and opens the editor
    // instead.
    const struct { const char* item; bool canPaste; const char* expected; } cases[] {
        { "Browse preset library...", false, "action 1 0" },
        { "Edit genre and tags...", false, "action 1 2" },
        { "Import preset...", false, "action 1 3" },
        { "Export preset...", false, "action 1 4" },
        { "Match preset levels...", false, "action 1 5" },
        { "Copy preset", false, "action 1 6" },
        { "Paste preset", true, "action 1 7" },
        { "Rename", false, "" },
    };

    for (const auto& c : cases)
    {
        RenameBar w;
        w.bar->canPaste = c.canPaste;
        w.bar->showSlotMenu (1);
        ASSERT_TRUE (waitForMenu (true));
        ASSERT_TRUE (chooseMenuItem (c.item)) << c.item;
        ASSERT_TRUE (waitForMenu (false));
        BarWindow::settle();

        EXPECT_EQ (w.take(), c.expected) << c.item;
        EXPECT_EQ (w.slotButton (1).editing, juce::String (c.item) == "Rename") << c.item;
    }
}

TEST (PresetBarMenu, MouseOpensTheMenuWithoutSelecting)
{
    // Ctrl with the left button and the right button both open slot C's menu without selecting
    // slot C.
    const struct { const char* what; juce::ModifierKeys mods; } presses[] {
        { "Ctrl+left", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) },
        { "right button", juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& p : presses)
    {
        RenameBar w;
        w.click (w.slotButton (2), p.mods);
        ASSERT_TRUE (waitForMenu (true)) << p.what;
        EXPECT_EQ (openMenuItems().front().text, "Preset C") << p.what;
        EXPECT_EQ (w.take(), "") << p.what << ": the press does not select";

        ASSERT_TRUE (chooseMenuItem ("Copy preset"));
        ASSERT_TRUE (waitForMenu (false));
        BarWindow::settle();
        // The menu opened from a press on slot C reports its action for slot 2.
        EXPECT_EQ (w.take(), "action 2 6") << p.what;
    }
}

TEST (PresetBarMenu, LateAnswersAreDropped)
{
    // Paste offered when the menu opened, but the copied preset went away before the choice.
    {
        RenameBar w;
        w.bar->canPaste = true;
        w.bar->showSlotMenu (0);
        ASSERT_TRUE (waitForMenu (true));
        // canPaste is cleared while the menu is open, so the later Paste choice is dropped.
        w.bar->canPaste = false;
        ASSERT_TRUE (chooseMenuItem ("Paste preset"));
        ASSERT_TRUE (waitForMenu (false));
        BarWindow::settle();
        EXPECT_EQ (w.take(), "");
    }

    // The answer arrives after the bar was deleted.
    {
        RenameBar w;
        w.bar->showSlotMenu (0);
        ASSERT_TRUE (waitForMenu (true));
        ASSERT_TRUE (chooseMenuItem ("Copy preset"));
        // The bar is destroyed after the choice is made but before settle runs; no menu stays open
        // and nothing is reported.
        w.bar.reset();
        BarWindow::settle();
        EXPECT_EQ (openMenuWindow(), nullptr);
        EXPECT_EQ (w.take(), "");
    }
}

} // namespace presetBarRenameTest
