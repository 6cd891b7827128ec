#pragma once

#include "board/MeterDisplay.h"
#include "board/SignalAnalysisPanel.h"
#include "engine/NoiseReduction.h"
#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace ombrel
{

/** The two halves of the Linked / Independent toggle: a raised gradient for the chosen half, a faint fill under
    the mouse for the other. */
class OutputLinkLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

/** The editor of the port selected on the signal board: the input side (port 0: device, instrument channel, trim,
    input reset, recording and noise reduction) or an output side (ports 1 and 2: device, preset level, Left and
    Right trims and mutes, linking, and the routing of a parallel rig's paths).

    It edits its own copy of the rig and hands the whole copy out through `onStateEdited`; device, channel, scope
    and noise requests go out through their own callbacks and change nothing here. The owner answers by pushing
    the accepted values back in (`setState`, `setDevices`, `setNoiseReduction`); while it fills the controls the
    editor fires nothing. Message thread only. */
class IOEditor : public juce::Component
{
public:
    /** The card behind one scrolling column; the column's controls are its children. */
    class ScrollContent : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    IOEditor();
    ~IOEditor() override;

    /** Shows port `port` (clamped to 0..2) for the State, without notifying. */
    void setState (int port, const State&);

    /** Stores the device lists and selections and shows them, without notifying. */
    void setDevices (const juce::StringArray& inputDevices, const juce::StringArray& outputDevices,
                     const juce::String& currentInputDevice, const juce::String& currentOutputDevice,
                     const juce::StringArray& inputChannels, int selectedChannel,
                     const juce::StringArray& activeOutputChannels);

    /** Hands `editedState` to the owner. */
    void commit();

    /** The height at which neither column scrolls: the header and the taller column of the shown side. An owner
        that gives the editor this height scrolls the whole editor as one column. */
    int fullHeight() const;

    /** True while `onStateEdited` hands out a later edit of the same slider drag: the owner merges it into the
        step that the drag's first edit began, so one drag is one undo step. */
    bool continuesGesture() const noexcept { return gestureStepOpen; }

    /** Links (copying the last touched output's trim and mute to both) or unlinks the outputs; only on the output
        side, outside filling, and when it changes something. */
    void setOutputsLinked (bool linked);
    /** Sets output 1 (or any other value: 2) to `dB`, both while linked, and makes it the last touched output. */
    void changeOutputTrim (int output, float dB);
    /** The same for the mutes. */
    void changeOutputMute (int output, bool muted);

    /** Whether an input device is open with a channel of its list selected: noise can be learned. */
    bool hasNoiseInput() const;

    /** Shows the engine's noise reduction settings and status, without notifying. */
    void setNoiseReduction (const NoiseReductionSettings&, const NoiseReductionStatus&);
    /** Stores the meter and spectrum of port 0..2 (clamped) and shows them. */
    void setPortReadings (int port, const MeterDisplayState&, const SpectrumDisplayState&);
    /** Stores the meter, or the spectrum, of the port shown. */
    void setMeter (const MeterDisplayState&);
    void setSpectrum (const SpectrumDisplayState&);

    /** Brings the noise section in line with `noiseSettings`, `noiseStatus` and the devices, without notifying. */
    void updateNoiseControls();
    /** Passes the stored readings to the analysis panels with their captions. */
    void updateReadings();

    /** Runs Learn, Cancel or Reset profile as a click would, only while that button is enabled. */
    void learnNoiseForTest();
    void cancelNoiseForTest();
    void resetNoiseForTest();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Callbacks set by the owner; each is skipped while empty.
    std::function<void (bool global)> onScopeChanged;
    std::function<void (const State&)> onStateEdited;
    std::function<void (bool isInput, const juce::String& device)> onDeviceChosen;
    std::function<void (int channel)> onChannelChosen;
    std::function<void()> onDeviceSettings;
    std::function<void()> onInputSetup;
    std::function<void()> onRecord;
    std::function<void (const juce::String&)> onMessage;
    std::function<void (const NoiseReductionSettings&)> onNoiseReductionChanged;
    std::function<void()> onLearnNoise;
    std::function<void()> onCancelNoiseLearning;
    std::function<void()> onResetNoiseProfile;
    std::function<void (bool listen)> onListenRemoved;

    SignalAnalysisPanel primaryAnalysis;
    std::unique_ptr<OutputLinkLookAndFeel> outputLinkLookAndFeel = std::make_unique<OutputLinkLookAndFeel>();

    State editedState;
    int port = 0;               // 0 the input side, 1 or 2 an output side
    int lastOutput = 1;         // the output whose trim and mute a Linked click copies to both
    int headerHeight = 82;
    bool updating = false;
    bool sliderDragging = false; // a slider of the rig is being dragged
    bool gestureStepOpen = false; // ... and has handed out its first edit

    NoiseReductionSettings noiseSettings;
    NoiseReductionStatus noiseStatus;
    double progressValue = 0.0;
    std::array<MeterDisplayState, 3> meters;
    std::array<SpectrumDisplayState, 3> spectra;

    ScrollContent leftContent, rightContent;
    juce::Viewport leftViewport, rightViewport;
    SignalAnalysisPanel secondaryAnalysis;

    juce::StringArray inputDevices, outputDevices, inputChannels, activeOutputChannels;
    juce::String currentInputDevice, currentOutputDevice;
    int selectedChannel = 0;

    // Header.
    juce::Label titleLabel, scopeSummaryLabel;
    juce::ComboBox scopeBox;
    juce::TextButton deviceSettingsButton { "Device settings" };
    juce::TextButton linkedButton { "Linked" }, independentButton { "Independent" };
    juce::Label presetLevelLabel;
    juce::Slider presetLevelSlider;

    // Columns.
    juce::Label deviceLabel;
    juce::ComboBox deviceBox;
    juce::Label channelLabel;
    juce::ComboBox channelBox;
    juce::Label trimLabel;
    juce::Slider trimSlider;
    juce::TextButton inputSetupButton { "Input EQ & setup" };
    juce::TextButton resetInputButton { "Reset input" };
    juce::TextButton recordButton { "Record input + output" };
    juce::Label leftHeading, leftChannelLabel;
    juce::ToggleButton muteLeftToggle { "Mute Left / Out 1" };
    juce::Label sharedRoutingLabel, routingLabel;
    juce::ComboBox routingBox;
    juce::Label pathALabel;
    juce::ComboBox routeABox;
    juce::Slider levelASlider;
    juce::Label pathBLabel;
    juce::ComboBox routeBBox;
    juce::Slider levelBSlider;
    juce::Label routeAFixedLabel, routeBFixedLabel;
    juce::Label rightHeading, rightChannelLabel;
    juce::Label rightTrimLabel;
    juce::Slider rightTrimSlider;
    juce::ToggleButton muteRightToggle { "Mute Right / Out 2" };

    // Noise reduction (input side, left column).
    juce::Label noiseHeading, noiseScopeLabel;
    juce::ToggleButton noiseEnableToggle { "Enable noise reduction" };
    juce::TextButton learnButton { "Learn noise / 3 seconds" };
    juce::ProgressBar learnProgressBar { progressValue };
    juce::Label noiseHintLabel;
    juce::TextButton cancelLearnButton { "Cancel" };
    juce::TextButton resetProfileButton { "Reset profile" };
    juce::Label reductionLabel;
    juce::Slider reductionSlider;
    juce::Label noiseStatusLabel;
    juce::ToggleButton listenRemovedToggle { "Listen to removed noise (dry)" };

    /** The status sentence of the noise section for the values shown. */
    juce::String noiseStatusText() const;

private:
    bool outputSide() const noexcept { return port > 0; }
    /** Whether the rig is a flat parallel rig, whose routing the output side edits. */
    bool routingShown() const noexcept;

    void buildControls();
    void buildNoiseControls();
    void wireControls();
    void wireNoiseControls();
    void fillDeviceBoxes();
    void placeControls();
    void layoutHeader (int w);
    void layoutColumns (int w, int h);
    void layoutInputColumns();
    void layoutOutputColumns();
    void layoutNoiseSection (int columnWidth);

    /** Calls `onStateEdited` with `editedState` unless filling. */
    void edited();
    void chooseRouting();
    void resetInput();
    void noiseEnableClicked();
    void learnClicked();
    void cancelClicked();
    void resetProfileClicked();
    void switchListeningOff();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOEditor)
};

} // namespace ombrel
