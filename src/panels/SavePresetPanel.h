#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/PresetBank.h"

#include <functional>

namespace ombrel
{

/** The "Save preset" dialog's content: a destination bank and slot, the preset's name, genre and labels,
    and a line naming what the destination slot holds now. It checks the edited preset and hands it, with
    the destination, to the owner, which stores it; a refusal is shown and the dialog stays. Message
    thread only. */
class SavePresetPanel : public juce::Component
{
public:
    /** Copies the preset and the bank; preselects the bank's selected bank and slot. */
    SavePresetPanel (const State& preset, const PresetBank& bank);

    /** Stores the preset into bank 0..49, slot 0..2; skipped when unset. */
    std::function<juce::Result (int bank, int slot, const State&)> onSave;
    std::function<void()> onCancel;

    /** Names the destination's present preset and relabels the save button. */
    void updateDestination();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label title, bankCaption, nameCaption, genreCaption, labelsCaption;
    juce::ComboBox bankBox, slotBox, genreBox;
    juce::TextEditor nameField, labelsField;
    juce::Label destination;
    juce::TextButton save, cancel { "Cancel" };

private:
    State preset;
    PresetBank bank;

    void saveEdited();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetPanel)
};

} // namespace ombrel
