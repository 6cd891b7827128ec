/*
 * Builds the acoustic live-tools panel and wires its sliders, toggles, channel box and looper
 * buttons to the engine. Blend and looper settings are written straight into engine atomics, and
 * blend changes are reported through onSettingsChanged. Dynamic EQ and notch edits go through
 * editState, which copies the engine's State, applies one change and hands the copy to
 * onStateEdited. The ringing finder works as a handshake: listenForRinging clears
 * feedbackFrequency and sets feedbackSearchRequested. A 200 ms timer then polls both values to
 * enable Apply and rewrite the status text, and applySuggestion clamps the found frequency into
 * notch 2's range. The destructor withdraws a pending search request before stopping the timer.
 */
#include "panels/AcousticLivePanel.h"

#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "panels/PanelText.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int margin = 24;
constexpr int gap = 12;
// Height of one slider row: placeControl gives 20 px to the label and 36 px to the slider, which
// leaves 12 px below each row.
constexpr int controlHeight = 68;
/** The range of the rig's second notch: the finder's top bins (up to about 2032 Hz) lie above it. */
constexpr float notchMinimumHz = 40.0f;
constexpr float notchMaximumHz = 2000.0f;
} // namespace

// Each control is set from its current engine or State value before its callback is attached, or
// with dontSendNotification, so building the panel never echoes values back to the engine or the
// owner.
AcousticLivePanel::AcousticLivePanel (Engine& e, const juce::StringArray& inputChannelNames) : engine (e)
{
    const auto textColour = productColour (0xfff0f2f9);
    title.setText ("Acoustic / Live tools", juce::dontSendNotification);
    title.setFont (interfaceFont (24.0f, true));
    description.setText ("Pickup uses your selected Input channel. Connect a separate mic to a second interface input. "
                         "Start quietly and adjust polarity / delay by ear.",
                         juce::dontSendNotification);
    description.setJustificationType (juce::Justification::topLeft);
    // The description takes its second line at its natural width rather than being squeezed onto one.
    description.setMinimumHorizontalScale (1.0f);
    status.setJustificationType (juce::Justification::topLeft);
    for (auto* l : { &title, &description, &status })
    {
        l->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*l);
    }

    // This one snapshot only seeds the dynamic EQ sliders and toggle; later edits take a fresh
    // copy inside editState.
    const auto state = engine.state();
    // Pickup, mic and delay write engine atomics and notify the owner, the dynamic EQ goes through
    // editState, and loop level writes looper.levelDb without notifying anyone.
    add (pickupLevel, "Pickup level", -60.0, 12.0, 0.1, engine.pickupLevelDb.load(),
         [this] (float v) { engine.pickupLevelDb = v; settingsChanged(); }, " dB");
    add (micLevel, "Microphone level", -60.0, 12.0, 0.1, engine.micLevelDb.load(),
         [this] (float v) { engine.micLevelDb = v; settingsChanged(); }, " dB");
    add (pickupDelay, "Delay pickup to match mic", 0.0, 30.0, 0.01, engine.pickupDelayMs.load(),
         [this] (float v) { engine.pickupDelayMs = v; settingsChanged(); }, " ms");
    add (dynamicFrequency, "Dynamic EQ frequency", 60.0, 6000.0, 1.0, state.acousticDynamicFreq,
         [this] (float v) { editState ([v] (State& s) { s.acousticDynamicFreq = v; }); }, " Hz");
    add (dynamicQ, "Width / Q", 0.3, 10.0, 0.1, state.acousticDynamicQ,
         [this] (float v) { editState ([v] (State& s) { s.acousticDynamicQ = v; }); }, "");
    add (dynamicThreshold, "Threshold", -60.0, 0.0, 0.1, state.acousticDynamicThreshold,
         [this] (float v) { editState ([v] (State& s) { s.acousticDynamicThreshold = v; }); }, " dBFS");
    add (dynamicRange, "Maximum cut", 0.0, 12.0, 0.1, state.acousticDynamicRange,
         [this] (float v) { editState ([v] (State& s) { s.acousticDynamicRange = v; }); }, " dB");
    add (loopLevel, "Loop playback", -60.0, 0.0, 0.1, engine.looper.levelDb.load(),
         [this] (float v) { engine.looper.levelDb = v; }, " dB");

    // Item IDs are the channel index plus one because a ComboBox reserves ID 0 for "nothing
    // selected"; the third input becomes ID 3 with the text "3 / " plus its name.
    for (int i = 0; i < inputChannelNames.size(); ++i)
        channelBox.addItem (juce::String (i + 1) + " / " + inputChannelNames[i], i + 1);
    channelBox.setTitle ("Microphone input channel");
    // A stored channel beyond the device's inputs leaves the box empty and the engine untouched.
    channelBox.setSelectedId (engine.micChannel.load() + 1, juce::dontSendNotification);
    channelBox.onChange = [this] {
        // Maps the ID back to a zero-based channel, so ID 3 stores channel 2.
        engine.micChannel = channelBox.getSelectedId() - 1;
        settingsChanged();
    };

    blendToggle.setToggleState (engine.micEnabled.load(), juce::dontSendNotification);
    blendToggle.onClick = [this] {
        engine.micEnabled = blendToggle.getToggleState();
        settingsChanged();
    };
    invertToggle.setToggleState (engine.micPolarityInverted.load(), juce::dontSendNotification);
    invertToggle.onClick = [this] {
        engine.micPolarityInverted = invertToggle.getToggleState();
        settingsChanged();
    };
    // acousticDynamicOn is a float flag: any value at or above 0.5 reads as on, and the click
    // handler writes exactly 1 or 0.
    dynamicToggle.setToggleState (state.acousticDynamicOn >= 0.5f, juce::dontSendNotification);
    dynamicToggle.onClick = [this] {
        const auto on = dynamicToggle.getToggleState();
        editState ([on] (State& s) { s.acousticDynamicOn = on ? 1.0f : 0.0f; });
    };

    const std::pair<juce::TextButton*, SessionLooper::Command> looperButtons[] {
        { &recordButton, SessionLooper::record }, { &playButton, SessionLooper::play },
        { &overdubButton, SessionLooper::overdub }, { &stopButton, SessionLooper::stop },
        { &clearButton, SessionLooper::clear }
    };
    // A new recording replaces the loop without asking here; the looper is a quick live tool.
    for (auto [button, command] : looperButtons)
        button->onClick = [this, command = command] { engine.looper.command = (int) command; };
    listenButton.onClick = [this] { listenForRinging(); };
    applyButton.onClick = [this] { applySuggestion(); };
    importButton.setTooltip ("Import a measured acoustic body IR (.wav). Existing synthetic body voices are not "
                             "measured captures. Save the preset to retain its file reference.");
    // Importing is left entirely to the owner, and the button does nothing while onImportBodyIR is
    // unset.
    importButton.onClick = [this] {
        if (onImportBodyIR)
            onImportBodyIR();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &channelBox, &blendToggle, &invertToggle, &dynamicToggle, &recordButton, &playButton, &overdubButton,
             &stopButton, &clearButton, &listenButton, &applyButton, &importButton })
        addAndMakeVisible (c);

    // Calling the callback once makes the status text and button states correct before the first
    // 200 ms tick.
    timerCallback();
    startTimer (200);
    // At this size the rows placed in resized use 560 px including the top margin, which leaves
    // 720 − 48 − 536 = 136 px for the status text.
    setSize (860, 720);
}

AcousticLivePanel::~AcousticLivePanel()
{
    // Closing the tools ends a search nobody would see the result of.
    engine.feedbackSearchRequested = false;
    // The search flag is cleared before the timer stops, so a search that is still running has no
    // panel left waiting on it.
    stopTimer();
}

// The index picks the Control slot in ControlIndex order, and the label text also becomes the
// slider's name and accessible title.
void AcousticLivePanel::add (int index, const char* labelText, double min, double max, double step, double value,
                             std::function<void (float)> onChange, const char* suffix)
{
    auto& control = controls[(size_t) index];
    addAndMakeVisible (control.label);
    addAndMakeVisible (control.slider);
    control.label.setText (labelText, juce::dontSendNotification);
    control.label.setColour (juce::Label::textColourId, productColour (0xfff0f2f9));
    control.slider.setName (labelText);
    control.slider.setTitle (labelText);
    control.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    control.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 85, 22);
    control.slider.setRange (min, max, step);
    control.slider.setValue (value, juce::dontSendNotification);
    control.slider.setTextValueSuffix (suffix);
    // The slider is captured by reference, which is valid because it lives in controls for the
    // panel's lifetime; onChange is moved in so each slider owns its handler.
    control.slider.onValueChange = [&slider = control.slider, onChange = std::move (onChange)] {
        onChange ((float) slider.getValue());
    };
}

// The panel never writes State back to the engine itself; without an onStateEdited handler the
// edited copy is simply discarded.
void AcousticLivePanel::editState (const std::function<void (State&)>& change)
{
    // A fresh copy each time, so that edits made elsewhere since the panel opened survive.
    auto state = engine.state();
    change (state);
    if (onStateEdited)
        onStateEdited (state);
}

void AcousticLivePanel::settingsChanged()
{
    if (onSettingsChanged)
        onSettingsChanged();
}

// The old result is cleared before the request is raised, so a stale frequency cannot enable Apply
// or appear in the status while the new search runs.
void AcousticLivePanel::listenForRinging()
{
    engine.feedbackFrequency = 0.0f;
    engine.feedbackSearchRequested = true;
}

// The negated test also rejects NaN. The clamp turns 2032 Hz into 2000 Hz and 30 Hz into 40 Hz,
// and the notch always gets Q 12 and −3 dB.
void AcousticLivePanel::applySuggestion()
{
    const auto found = engine.feedbackFrequency.load();
    if (! (found > 0.0f))
        return;
    // The finder's top bins lie above the notch's range, and a rig with the notch out of range would be
    // refused as a whole: bring the suggestion into the range the notch accepts.
    const auto frequency = juce::jlimit (notchMinimumHz, notchMaximumHz, found);
    editState ([frequency] (State& s) {
        s.acousticNotch2Freq = frequency;
        s.acousticNotch2Q = 12.0f;
        s.acousticNotch2Gain = -3.0f;
    });
}

void AcousticLivePanel::timerCallback()
{
    // Looper states 1 to 4 have names, and any other value shows an empty name.
    const auto state = engine.looper.state.load();
    const auto length = engine.looper.lengthSeconds.load();
    const auto found = engine.feedbackFrequency.load();

    applyButton.setEnabled (found > 0.0f);
    // Play and Overdub stay disabled until the looper reports a recorded length.
    playButton.setEnabled (length > 0.0f);
    overdubButton.setEnabled (length > 0.0f);

    static constexpr const char* stateNames[] { "", "Recording", "Playing", "Overdubbing", "Stopped" };
    juce::String text = "LOOPER / ";
    // The length is shown with one decimal, so 12.34 s reads "12.3 s of 60 s".
    text << (state >= 1 && state <= 4 ? stateNames[state] : "") << " / " << juce::String (length, 1)
         << " s of 60 s\nPost-rig, before output safety. Session only; device restart clears the loop. Record replaces it.\n";
    // The search flag is checked first, so "listening" wins over an older frequency while a search
    // is pending.
    if (engine.feedbackSearchRequested.load())
        text << "Listening for growing ringing (8 seconds)...";
    else if (found > 0.0f)
        text << "Suggested notch: " << generalNumber (found)
             << " Hz. Apply only after listening; a musical note can resemble feedback.";
    else
        text << "No ringing suggestion. Detection never changes your EQ automatically.";
    status.setText (text, juce::dontSendNotification);
}

void AcousticLivePanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

void AcousticLivePanel::resized()
{
    // Rows are taken from the top in fixed heights, and the status label gets whatever height
    // remains.
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (36));
    description.setBounds (area.removeFromTop (48));

    auto blendRow = area.removeFromTop (34);
    blendToggle.setBounds (blendRow.removeFromLeft (220));
    blendRow.removeFromLeft (gap);
    channelBox.setBounds (blendRow.removeFromLeft (360));
    blendRow.removeFromLeft (gap);
    // The invert toggle takes the rest of the row: 812 − 220 − 12 − 360 − 12 = 208 px at the
    // default width.
    invertToggle.setBounds (blendRow);
    area.removeFromTop (8);

    const auto placeControl = [this] (int index, juce::Rectangle<int> box) {
        auto& c = controls[(size_t) index];
        c.label.setBounds (box.removeFromTop (20));
        c.slider.setBounds (box.removeFromTop (36));
    };
    const auto row = [&] (std::initializer_list<int> indices) {
        auto line = area.removeFromTop (controlHeight);
        const auto count = (int) indices.size();
        // The columns share the row minus the gaps between them; at the default 812 px, three
        // columns get (812 − 24) / 3 = 262 px and two get 400 px.
        const auto width = (line.getWidth() - (count - 1) * gap) / count;
        for (auto index : indices)
        {
            placeControl (index, line.removeFromLeft (width));
            line.removeFromLeft (gap);
        }
    };
    row ({ pickupLevel, micLevel, pickupDelay });
    area.removeFromTop (gap);
    dynamicToggle.setBounds (area.removeFromTop (28));
    row ({ dynamicFrequency, dynamicQ });
    row ({ dynamicThreshold, dynamicRange });

    auto finder = area.removeFromTop (36);
    listenButton.setBounds (finder.removeFromLeft (220));
    finder.removeFromLeft (gap);
    applyButton.setBounds (finder.removeFromLeft (230));
    finder.removeFromLeft (gap);
    importButton.setBounds (finder);

    area.removeFromTop (18);
    auto looperRow = area.removeFromTop (36);
    // Five looper buttons with four gaps: (812 − 48) / 5 = 152 px each at the default width.
    const auto width = (looperRow.getWidth() - 4 * gap) / 5;
    for (auto* button : { &recordButton, &playButton, &overdubButton, &stopButton, &clearButton })
    {
        button->setBounds (looperRow.removeFromLeft (width));
        looperRow.removeFromLeft (gap);
    }
    area.removeFromTop (8);
    placeControl (loopLevel, area.removeFromTop (60));
    area.removeFromTop (8);
    status.setBounds (area);
}

} // namespace ombrel
