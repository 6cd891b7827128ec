#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The chromatic tuner: turns the engine's pitch reading into a note, an octave, a deviation in cents
    and a needle, and offers what the player hears while tuning (mute, dry input or the full rig).

    The owner feeds it with setReading() from its interface tick and applies the chosen output mode
    to the engine's tuner flags through onOutputModeChanged. Message thread only. */
class TunerPanel : public juce::Component
{
public:
    /** 0 mute, 1 dry input (effects bypassed), 2 full rig. */
    std::function<void (int mode)> onOutputModeChanged;
    std::function<void()> onDone;

    TunerPanel();

    /** Shows a reading of `frequencyHz` with `confidence` 0..1; an unusable frequency or a confidence
        of 0.65 or less shows no note. */
    void setReading (float frequencyHz, float confidence);
    /** Selects mode 0..2 (clamped) as if the player had chosen it: a change calls onOutputModeChanged. */
    void setOutputMode (int mode);

    const juce::String& getNoteText() const noexcept { return noteText; }
    const juce::String& getFrequencyText() const noexcept { return frequencyText; }
    float getCents() const noexcept { return cents; }
    bool hasUsableReading() const noexcept { return hasReading; }
    bool isInTune() const noexcept;
    /** The status under the scale: "LISTENING", "IN TUNE" or the deviation ("+5 cents"). */
    juce::String statusText() const;
    juce::String hintText() const { return hint.getText(); }
    int selectedModeId() const { return modeBox.getSelectedId(); }

    /** The MIDI note nearest to a fractional note number; a value exactly half-way goes to the even note. */
    static int nearestNote (double exactNote);

    /** The needle's centre x for the current reading (meaningful only with a reading). */
    float needleX() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::ComboBox modeBox;
    juce::TextButton doneButton { "Done" };
    juce::Label caption;
    juce::Label hint;
    juce::String noteText { "--" };
    juce::String frequencyText;
    float cents = 0.0f;
    bool hasReading = false;

    void modeChanged();
    juce::Colour noteColour() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerPanel)
};

/** The tuner window: owns a TunerPanel, and reports Done, its close button and Escape through onClose. */
class TunerDialog : public juce::DialogWindow
{
public:
    std::function<void()> onClose;
    TunerPanel* panel = nullptr;

    /** A window titled for the tuner, on the desktop and centred on `parent`; the owner shows it. */
    explicit TunerDialog (juce::Component* parent);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerDialog)
};

} // namespace ombrel
