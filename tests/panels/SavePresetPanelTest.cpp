/*
 * Checks the save-preset dialog in four ways. It opens on the bank's selected slot and names the
 * preset in that slot. It cleans the name, genre and labels before passing them to onSave with the
 * chosen bank and slot. It refuses invalid input with a fixed message and does not call the owner.
 * It shows the owner's failure text and stays open. SaveRig fills a guitar bank with presets in
 * 12A and 12C, selects a slot and opens the panel over a "Live Tone" preset; its onSave records
 * each call and returns whatever Result the test has put in answer.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "model/PresetBank.h"
#include "panels/SavePresetPanel.h"

namespace savePresetPanelTest
{
using korvane::test::OnScreen;
using ombrel::PresetBank;
using ombrel::SavePresetPanel;
using ombrel::State;

namespace
{
// The destination label shows exactly this text after a refused save; the tests compare it
// character for character.
const juce::String invalidInput ("Enter a name and up to 16 labels (40 characters each).");

// Every preset built here carries the single tag "old", so the labels field starts out showing
// "old".
State rig (const juce::String& name, const juce::String& genre = {})
{
    State state;
    state.name = name;
    state.genre = genre;
    state.tags = { "old" };
    return state;
}

struct Saved
{
    // Zero-based indices as passed to onSave: bank 11, slot 2 is what the dialog shows as 12C.
    int bank, slot;
    State preset;
};

/** A save dialog on screen over a bank whose selection is 12C, with its save callback recorded. */
struct SaveRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<SavePresetPanel> panel;
    std::unique_ptr<OnScreen> screen;
    std::vector<Saved> saves;
    // Returned to the panel from every onSave call; it stays ok unless a test sets a failure.
    juce::Result answer = juce::Result::ok();
    int cancels = 0;

    // The defaults select bank 11, slot 2, which is 12C, the slot holding "Bridge Lead"; 12A holds
    // "Verse Clean" and every other slot is unset.
    explicit SaveRig (int bank = 11, int slot = 2)
    {
        PresetBank presets (ombrel::guitar);
        EXPECT_TRUE (presets.set (11, 2, rig ("Bridge Lead")).wasOk());
        EXPECT_TRUE (presets.set (11, 0, rig ("Verse Clean")).wasOk());
        presets.select (bank, slot);
        panel = std::make_unique<SavePresetPanel> (rig ("Live Tone", "Rock"), presets);
        panel->onSave = [this] (int b, int s, const State& p) {
            saves.push_back ({ b, s, p });
            return answer;
        };
        panel->onCancel = [this] { ++cancels; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~SaveRig()
    {
        screen.reset();
        panel.reset();
    }
};
} // namespace

TEST (SavePresetPanel, OpensOnTheSelectedSlotAndNamesItsOccupant)
{
    SaveRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.bankBox.getText(), "12");
    EXPECT_EQ (panel.slotBox.getText(), "C");
    EXPECT_EQ (panel.save.getButtonText(), "Save to 12C");
    EXPECT_EQ (panel.destination.getText(),
               juce::String (juce::CharPointer_UTF8 ("Replace 12C \xe2\x80\x94 Bridge Lead\n"))
                   + "Includes effects, routing, parameter values and MIDI mappings.");
    EXPECT_EQ (panel.nameField.getText(), "Live Tone");
    EXPECT_EQ (panel.genreBox.getText(), "Rock");
    EXPECT_EQ (panel.labelsField.getText(), "old");

    // Another slot names that slot's preset; an empty slot is replaced all the same.
    panel.slotBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.save.getButtonText(), "Save to 12A");
    EXPECT_TRUE (panel.destination.getText().startsWith (juce::CharPointer_UTF8 ("Replace 12A \xe2\x80\x94 Verse Clean\n")));
    // Item IDs match the one-based labels: bank ID 7 with slot ID 2 reads 7B, which is zero-based
    // bank 6, slot 1.
    panel.bankBox.setSelectedId (7, juce::sendNotificationSync);
    panel.slotBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.save.getButtonText(), "Save to 7B") << "no leading zero";
    // Bank 7, slot B was never set in the rig's bank, yet the dialog still offers to replace it.
    EXPECT_TRUE (panel.destination.getText().startsWith (juce::CharPointer_UTF8 ("Replace 7B \xe2\x80\x94 Empty Rig\n")));

    OnScreen::click (panel.cancel);
    EXPECT_EQ (rig.cancels, 1);
    EXPECT_TRUE (rig.saves.empty());
}

TEST (SavePresetPanel, SavesTheCleanedPresetToTheChosenSlot)
{
    SaveRig rig;
    auto& panel = *rig.panel;
    // Padding and a duplicate label that differs only in case: the saved name is trimmed, and the
    // labels keep the first spelling and drop the blank entry.
    OnScreen::typeInto (panel.nameField, "  Night Drive ");
    OnScreen::typeIntoCombo (panel.genreBox, " Dream Pop  ");
    OnScreen::typeInto (panel.labelsField, "lead, Lead, , clean");
    OnScreen::click (panel.save);

    ASSERT_EQ (rig.saves.size(), 1u);
    EXPECT_EQ (rig.saves[0].bank, 11);
    EXPECT_EQ (rig.saves[0].slot, 2);
    EXPECT_EQ (rig.saves[0].preset.name, "Night Drive");
    EXPECT_EQ (rig.saves[0].preset.genre, "Dream Pop") << "a genre not in the list is kept as typed, trimmed";
    EXPECT_EQ (rig.saves[0].preset.tags, juce::StringArray ("lead", "clean"));
}

TEST (SavePresetPanel, RefusesInvalidInputWithoutCallingTheOwner)
{
    juce::StringArray seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.add ("label" + juce::String (i));

    struct Case
    {
        const char* what;
        juce::String name, labels;
    };
    // Each case breaks exactly one limit: a blank name, a label one character over 40, or one
    // label too many.
    const Case cases[] {
        { "a blank name", "   ", "lead" },
        { "a label of 41 characters", "Tone", "lead, " + juce::String::repeatedString ("x", 41) },
        { "seventeen distinct labels", "Tone", seventeen.joinIntoString (",") },
    };

    SaveRig rig;
    for (const auto& c : cases)
    {
        OnScreen::typeInto (rig.panel->nameField, c.name);
        OnScreen::typeInto (rig.panel->labelsField, c.labels);
        OnScreen::click (rig.panel->save);
        EXPECT_EQ (rig.panel->destination.getText(), invalidInput) << c.what;
        // Resetting the destination text after each refusal means the next case cannot pass on the
        // previous case's message.
        rig.panel->updateDestination();
    }
    EXPECT_TRUE (rig.saves.empty());

    // Forty characters and sixteen labels are within the limits.
    seventeen.remove (16);
    // Sixteen distinct labels plus "LABEL0", a case-insensitive duplicate of label0, so the
    // seventeen entries collapse to sixteen and the save goes through with the name "Tone" left
    // from the last case.
    OnScreen::typeInto (rig.panel->labelsField, seventeen.joinIntoString (",") + "," + seventeen[0].toUpperCase());
    OnScreen::click (rig.panel->save);
    EXPECT_EQ (rig.saves.size(), 1u);
}

TEST (SavePresetPanel, ShowsTheOwnersRefusalAndStays)
{
    SaveRig rig;
    rig.answer = juce::Result::fail ("Preset changed. Close this dialog and save again.");
    OnScreen::click (rig.panel->save);
    // The panel still called the owner; only the returned failure is shown.
    EXPECT_EQ (rig.saves.size(), 1u);
    EXPECT_EQ (rig.panel->destination.getText(), "Preset changed. Close this dialog and save again.");
    EXPECT_TRUE (rig.panel->isShowing());
    EXPECT_EQ (rig.cancels, 0);

    // A later success changes nothing in the panel: the owner closes it.
    rig.answer = juce::Result::ok();
    OnScreen::click (rig.panel->save);
    EXPECT_EQ (rig.saves.size(), 2u);
    // The second save was recorded, but the panel keeps the earlier failure text, since closing
    // after success is left to the owner.
    EXPECT_EQ (rig.panel->destination.getText(), "Preset changed. Close this dialog and save again.");
}

TEST (SavePresetPanel, Snapshot)
{
    SaveRig rig;
    rig.panel->labelsField.clear();
    const auto image = korvane::test::snapshot (*rig.panel, "save-preset");
    ASSERT_TRUE (image.isValid());
    // The snapshot must come out at a fixed 620 by 415 pixels.
    EXPECT_EQ (image.getWidth(), 620);
    EXPECT_EQ (image.getHeight(), 415);
}

} // namespace savePresetPanelTest
