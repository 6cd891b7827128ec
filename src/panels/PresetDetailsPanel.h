#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/State.h"

#include <functional>

namespace ombrel
{

/** The "Preset details" dialog's content: a preset's name, genre and labels, without its sound. It cleans
    the input, clips the labels and the genre to their limits and hands the three values to the owner,
    which stores them. A blank name calls nothing and puts the focus back on the name field. Keeps no copy
    of the preset. Message thread only. */
class PresetDetailsPanel : public juce::Component
{
public:
    /** Fills the fields from the preset. */
    explicit PresetDetailsPanel (const State& preset);

    /** Skipped when unset. */
    std::function<void (const juce::String& name, const juce::String& genre, const juce::StringArray& labels)> onSave;
    std::function<void()> onCancel;

    /** The longest genre handed over, in characters. */
    static constexpr int maximumGenreLength = 48;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label title, nameCaption, genreCaption, labelsCaption, hint;
    juce::TextEditor nameField, labelsField;
    juce::ComboBox genreBox;
    juce::TextButton save { "Save details" }, cancel { "Cancel" };

private:
    void saveDetails();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDetailsPanel)
};

} // namespace ombrel
