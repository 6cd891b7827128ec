#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/ControllerButton.h"
#include "midi/ControllerNumber.h"
#include "midi/ControllerTestButton.h"
#include "midi/MidiDeviceLists.h"
#include "midi/MidiRouter.h"

namespace ombrel
{

/** The controller settings: the whole MIDI configuration of a workspace on three pages (the foot
    switches, the expression pedal, MIDI feedback with incoming preset changes). Every edit stays in the
    controls until "Apply mapping" or "Done" hands one configuration to the router; the panel then shows
    the first fault in words, or the applied values, and reports them to its owner for storage.

    Beside editing it shows the last CC the router received, learns a switch's or the pedal's CC from
    the hardware, shows the live pedal position, and offers a test button per switch that presses the
    switch through the foot controller's queue, as real MIDI does.

    Message thread only. It reads the router's published atomics and writes the router only through
    `configure`, the learn calls and the foot controller's `press` and `release`. No lock is taken. */
class ControllerPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 980, panelHeight = 736;
    static constexpr int pedalLearnIndex = 8;
    static constexpr double learnTimeoutMs = 15000.0;

    /** One switch of the Switches page. */
    struct Row
    {
        explicit Row (int index);

        ControllerNumber cc { 1 };
        juce::ComboBox tap, hold;
        ControllerButton learn { "Learn" };
        ControllerTestButton test;
    };

    /** Shows the router's applied configuration. `devices` lists the MIDI inputs and outputs. */
    explicit ControllerPanel (MidiRouter& router, MidiDeviceLists devices = MidiDeviceLists::system());
    ~ControllerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Called on a successful apply; an unset callback is skipped.
    std::function<void (const FootController::Config&)> onFootConfigApplied;
    std::function<void (const juce::var&)> onMidiConfigApplied;
    std::function<void()> onClose;

    /** The clock of the learn time-out; tests put their own here. */
    std::function<double()> nowMs { &juce::Time::getMillisecondCounterHiRes };

    /** Fills the Switches page without marking the edits pending. */
    void loadEdits (const FootController::Config&);
    /** Fills the Expression and MIDI feedback pages without marking the edits pending. */
    void loadMidiEdits (const MidiRouter::Config&);

    /** The foot-switch mapping as the Switches page reads; a field or combo that does not read gives -1. */
    FootController::Config configForTest() const;
    /** The whole configuration the controls read. The feedback output is the applied one while the
        output combo shows none. */
    MidiRouter::Config midiEdits() const;

    /** Hands the edits to the router. False, with the first fault shown, when it refused them. */
    bool applyEdits();
    /** Adds a sentence to the status line, e.g. what the owner could not do with an applied configuration. */
    void addToStatus (const juce::String& sentence);
    void editsChanged();

    /** Learns a switch row's CC (0-7) or the pedal's (8); while a learn is armed, cancels it instead. */
    void startLearn (int index);
    /** Shows page 0 Switches, 1 Expression or 2 MIDI feedback. */
    void setPageForTest (int page);
    void refreshMidiOutputs();
    void releaseAllTests();
    /** Sends a test button's press or release to the foot controller. */
    bool sendGesture (int switchIndex, bool pressed, double timeMs);

    void setBeat (bool on);
    void setActiveSlot (int slot);
    void refreshIndicators();

    /** Points the pedal at a float parameter with its full range and starts learning the pedal's CC.
        False for a key that is not a parameter of the running edition. */
    bool beginExpressionAssignment (const juce::String& parameterKey);

    // Self-check hooks.
    bool applyConfigForTest (const FootController::Config&);
    bool pressForTest (int row, double timeMs);
    bool releaseForTest (int row, double timeMs);
    bool isTestHeld (int row) const;
    juce::Rectangle<int> rowBounds (int row) const;
    juce::Rectangle<int> testButtonBounds (int row) const;

    int getCurrentPage() const noexcept { return currentPage; }
    int getLearnTarget() const noexcept { return learnTarget; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    int getPedalReading() const noexcept { return zododReading; }

    /** The MIDI line: the last CC the router received and the input it came from, or the waiting text. */
    juce::String midiLineText() const;

    // The controls, by page.
    ControllerButton switchesPage { "Switches" }, expressionPage { "Expression" }, feedbackPage { "MIDI feedback" };
    ControllerButton applyButton { "Apply mapping" }, doneButton { "Done" };

    juce::ComboBox switchCount, switchChannel;
    ControllerNumber holdTime { 20 };
    std::array<std::unique_ptr<Row>, FootController::maxSwitches> rows;

    juce::ToggleButton pedalEnabled { "Enabled" }, pedalInverted { "Invert" };
    ControllerNumber pedalCc { 1 };
    ControllerButton pedalLearn { "Learn" };
    juce::ComboBox pedalChannel, destination;
    juce::TextEditor pedalMinimum, pedalMaximum, pedalCurve;

    juce::ToggleButton feedbackEnabled { "Enable feedback" }, sendProgram { "Send bank / program" },
        sendClock { "Send MIDI Clock (24 PPQN)" }, bankSelect { "Receive bank select CC 0/32" };
    juce::ComboBox outputDevice, outputChannel, programChannel;
    ControllerButton refreshButton { "Refresh" };
    std::array<ControllerNumber, 4> feedbackCc { ControllerNumber (1), ControllerNumber (1), ControllerNumber (1),
                                                 ControllerNumber (1) };
    ControllerNumber onValue { 1 }, offValue { 1 };

    juce::Array<juce::MidiDeviceInfo> midiOutputs, midiInputs;

private:
    void buildControls();
    void buildDestinations();
    void showLearnButtons();
    void layoutSwitchesPage();
    void layoutExpressionPage();
    void layoutFeedbackPage();
    void paintSwitchesPage (juce::Graphics&);
    void paintExpressionPage (juce::Graphics&);
    void paintFeedbackPage (juce::Graphics&);
    void paintMidiLine (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    void readPedal();
    void takeLearnResult();
    juce::String destinationKey() const;
    int visibleRows() const;
    juce::Font font (float points, bool bold = false) const;
    void caption (juce::Graphics&, const juce::String&, juce::Rectangle<int> control) const;

    MidiRouter& router;
    FootController& foot;
    MidiDeviceLists devices;
    std::vector<std::uint32_t> inputIdentities;

    int currentPage = 0;
    int learnTarget = -1;
    double learnStartedMs = 0.0;
    int zododReading = -1;
    int readingCc = -1, readingChannel = -1;
    juce::String errorText, statusText;
    bool loadingEdits = false;
    bool beatOn = false;
    int activeSlot = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerPanel)
};

} // namespace ombrel
