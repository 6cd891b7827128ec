/*
 * Gives the workspace header its fonts, colours, captions and slider ranges, and connects the
 * callbacks of the board, preset bar, port editor and header controls to the workspace's
 * operations. `styleControls` sets only looks, texts and ranges, and `wireControls` only assigns
 * handlers. Edits from the level sliders commit a copy of `audibleState` with one field changed,
 * while board and port edits pass through `applyBoardEdit` and `applyPortEdit`. Preset bar bank
 * moves are measured from `road.heading()`, the destination of any change in progress, rather than
 * from the preset now playing.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/InstanceGraph.h"
#include "model/ProductBranding.h"
#include "model/SimpleRigView.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::brandingColour;
using workspace::runningEdition;

namespace
{
// Effect type number at which the header tone button opens the tone browser.
constexpr int amplifierType = typeNumber (EffectType::amplifier);

/** The look shared by the input trim and output level sliders. */
void styleLevelSlider (juce::Slider& slider, double minimum, double maximum, double resetValue)
{
    // Steps of 0.1 dB within the caller's range, for example -24 to 24 for the input trim and -60
    // to 6 for the output.
    slider.setRange (minimum, maximum, 0.1);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 65, 24);
    slider.setTextValueSuffix (" dB");
    slider.setColour (juce::Slider::trackColourId, productColour (0xff65a9ff));
    slider.setColour (juce::Slider::backgroundColourId, productColour (0xff303746));
    // With the wheel off, scrolling the workspace past a slider leaves its level as it is.
    slider.setScrollWheelEnabled (false);
    // Alt plus double click returns the slider to resetValue.
    slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
}
} // namespace

//==================================================================================================
void MainComponent::styleControls()
{
    // Two shades used throughout: muted for secondary text and captions, onText for buttons in
    // their on state.
    const auto muted = productColour (0xff8b96ac);
    const auto onText = productColour (0xfff0f2f9);

    brandLabel.setText ("korvane", juce::dontSendNotification);
    brandLabel.setTitle ("quillbeck korvane");
    // The accessible description adds the running edition's branding name to the product title.
    brandLabel.setDescription ("quillbeck korvane / "
                               + juce::String (std::string (productBranding (runningEdition()).name)));
    brandLabel.setFont (interfaceFont (18.0f, true));
    brandLabel.setColour (juce::Label::textColourId, brandingColour (7));
    brandLabel.setBorderSize ({});
    // A minimum horizontal scale of 1 keeps the brand text from being squeezed narrower.
    brandLabel.setMinimumHorizontalScale (1.0f);
    brandLabel.setInterceptsMouseClicks (false, false);

    presetTitleLabel.setFont (interfaceFont (24.0f, true));
    presetTitleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffeef1f7));
    presetTitleLabel.setBorderSize ({});

    rigCountLabel.setFont (interfaceFont (13.0f, true));
    rigCountLabel.setColour (juce::Label::textColourId, muted);
    rigCountLabel.setJustificationType (juce::Justification::centredRight);
    rigCountLabel.setBorderSize ({});

    // The three small status labels share one font and the muted colour.
    for (auto* label : { &deviceSummaryLabel, &statusLabel, &tunerDetailLabel })
    {
        label->setFont (interfaceFont (11.0f, false));
        label->setColour (juce::Label::textColourId, muted);
    }
    // A long message takes the status line's second line rather than being squeezed onto one.
    statusLabel.setMinimumHorizontalScale (1.0f);

    inputTrimCaption.setText ("INPUT TRIM", juce::dontSendNotification);
    outputCaption.setText ("OUTPUT", juce::dontSendNotification);
    tempoCaption.setText ("TEMPO", juce::dontSendNotification);
    for (auto* caption : { &inputTrimCaption, &outputCaption, &tempoCaption })
    {
        caption->setFont (interfaceFont (10.0f, true));
        caption->setColour (juce::Label::textColourId, muted);
    }

    tunerNoteLabel.setFont (interfaceFont (23.0f, true));
    sourceCaption.setText ("SOURCE", juce::dontSendNotification);
    sourceCaption.setFont (interfaceFont (11.0f, false));
    sourceCaption.setColour (juce::Label::textColourId, muted);

    presetNameEditor.setFont (interfaceFont (21.0f, true));
    presetNameEditor.setBorder ({ 5, 10, 5, 10 });
    presetNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    presetNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // Labels for the factory buttons. The first three take one on-colour and the fourth another.
    static constexpr std::array<const char*, 4> factoryNames { "01  Clean", "02  Praise", "03  Lead", "04  Ambient" };
    for (size_t i = 0; i < factoryButtons.size(); ++i)
    {
        auto& button = factoryButtons[i];
        button.setButtonText (factoryNames[i]);
        button.setColour (juce::TextButton::buttonOnColourId, productColour (i < 3 ? 0xff65a9ff : 0xffac86ff));
        button.setColour (juce::TextButton::textColourOnId, onText);
        // addChildComponent adds each button hidden, and the layout decides when it shows.
        addChildComponent (button);
    }

    styleLevelSlider (inputTrimSlider, -24.0, 24.0, 0.0);
    inputTrimSlider.setName ("Input trim");
    // The output resets to -12 dB on alt double click, the input trim to 0 dB.
    styleLevelSlider (outputSlider, -60.0, 6.0, -12.0);
    outputSlider.setName ("Output level");

    // Whole beats per minute from 30 to 240, shown without decimals.
    tempoSlider.setRange (30.0, 240.0, 1.0);
    tempoSlider.setNumDecimalPlacesToDisplay (0);
    tempoSlider.setSliderStyle (juce::Slider::IncDecButtons);
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 74, 32);
    tempoSlider.setTextValueSuffix (" bpm");

    saveButton.setButtonText ("Save");
    openButton.setButtonText ("Open");
    settingsButton.setName ("Settings");
    settingsButton.setTooltip ("Audio, MIDI and performance settings");
    tourButton.setButtonText ("Return to tour");
    tourButton.setTitle ("Return to the current tutorial step");
    // The tour button also starts hidden.
    addChildComponent (tourButton);
    headerToneButton.setButtonText ("Explore TONE3000");
    headerToneButton.setTooltip ("Explore community amp captures, pedals and cabinet IRs");
    headerToneButton.setColour (juce::TextButton::buttonColourId, productColour (0xff203957));

    muteButton.setColour (juce::TextButton::buttonOnColourId, productColour (0xff65a9ff));
    muteButton.setColour (juce::TextButton::textColourOnId, onText);
    muteButton.setButtonText ("Mute");

    presetsButton.setButtonText ("Presets");
    setupButton.setButtonText ("Guitar Setup");
    tapButton.setButtonText ("TAP");
    tunerButton.setButtonText ("Tuner");
    tunerButton.setColour (juce::TextButton::buttonOnColourId, productColour (0xffac86ff));
    tunerButton.setColour (juce::TextButton::textColourOnId, onText);
    // Shown while the combo box has no channel chosen.
    inputChannelBox.setTextWhenNothingSelected ("No input");

    // The name serves as an identifier, while the title and tooltip carry the readable text.
    frequencyButton.setName ("zodod-frequency-details");
    frequencyButton.setTitle ("Zodod input and output frequency details");
    frequencyButton.setTooltip ("Open the 20-band RMS and Peak analysis for this pedal's input and output.");
}

//==================================================================================================
// Callbacks of the board, the preset bar, the port editor and the workspace's own controls. A callback whose
// operation is not part of the workspace yet stays empty, so its control does nothing.

void MainComponent::wireControls()
{
    // Closing the effect detail also switches off listening to the removed noise and closes the
    // frequency view before the layout shrinks back.
    closeButton.onClick = [this] {
        engine.setNoiseListenRemoved (false);
        closeEffectFrequency();
        detailOpen = false;
        resized();
        repaint();
    };

    frequencyButton.onClick = [this] { showEffectFrequency(); };
    presetNameEditor.onTextChange = [this] { renameLivePreset(); };

    // Each factory button captures its own index, so button i selects factory preset i.
    for (size_t i = 0; i < factoryButtons.size(); ++i)
        factoryButtons[i].onClick = [this, i] { selectFactory ((int) i); };

    // Board edits go through applyBoardEdit rather than straight to commitEdit.
    board->onStateEdited = [this] (const State& edited) { applyBoardEdit (edited); };
    // Model files and saved tones the board cannot place itself: a saved tone comes from My Effects, any other
    // model card opens the TONE3000 browser for its type.
    board->onLibraryModelRequested = [this] (LibraryItemKey key, int lane, int before, bool makeParallel) {
        if (key.savedToneId.isNotEmpty())
            loadSavedTone (key, lane, before, makeParallel, -1);
        else
            showToneBrowser (key.type, lane, before, makeParallel, -1, 0);
    };
    // A replacement has no lane or insertion point. It targets the existing node, which is passed
    // last.
    board->onReplacementModelRequested = [this] (LibraryItemKey key, int node) {
        if (key.savedToneId.isNotEmpty())
            loadSavedTone (key, -1, -1, false, node);
        else
            showToneBrowser (key.type, -1, -1, false, node, 0);
    };
    board->onNodeSelected = [this] (int node) { selectNode (node); };
    board->onInstrumentClicked = [this] { instrumentClicked(); };
    board->onPortSelected = [this] (int port) { selectPort (port); };

    // Bank steps and slot choices go from the bank a change in progress is heading for.
    presetBar->onBankStep = [this] (int delta) {
        // Stepping from the heading lets quick steps add up. With the heading at bank 3 slot 2, a
        // step of +1 asks for bank 4 slot 2 even if bank 3 has not loaded yet.
        const auto heading = road.heading();
        selectBankSlot (heading.bank + delta, heading.slot);
    };
    presetBar->onSlotSelected = [this] (int slot) {
        // A slot choice keeps the bank being headed for, not the one playing.
        selectBankSlot (road.heading().bank, slot);
    };
    presetBar->onSlotNameChanged = [this] (int slot, const juce::String& name) { renameSlot (slot, name); };
    presetBar->onSlotAction = [this] (int slot, PresetBar::SlotAction action) { slotAction (slot, (int) action); };
    // The preset bar's tempo goes through the header tempo slider with a synchronous notification,
    // so the slider's own handler commits it.
    presetBar->onTempoChanged = [this] (int bpm) { tempoSlider.setValue (bpm, juce::sendNotificationSync); };
    presetBar->onTuner = [this] { showTuner(); };
    presetBar->onTap = [this] { tapTempo (0.0); };
    presetBar->onControllers = [this] { showControllerSettings(); };

    ioEditor->onStateEdited = [this] (const State& edited) { applyPortEdit (edited); };
    ioEditor->onDeviceChosen = [this] (bool isInput, juce::String name) { selectAudioDevice (isInput, name); };
    ioEditor->onRecord = [this] { startRecording (recordButtonSeconds); };
    ioEditor->onDeviceSettings = [this] { showAudioSettings(); };
    ioEditor->onChannelChosen = [this] (int channel) {
        // Combo box ids start at 1 because id 0 means no selection in JUCE, so channel 0 becomes
        // id 1. The synchronous notification runs inputChannelChosen before the device info
        // updates.
        inputChannelBox.setSelectedId (channel + 1, juce::sendNotificationSync);
        updateDeviceInfo();
    };
    ioEditor->onInputSetup = [this] { showGuitarSetup(); };
    // The scope code is 2 when the port editor shows a port above 0 and 1 for port 0.
    ioEditor->onScopeChanged = [this] (bool global) { setSettingsScope (ioEditor->port > 0 ? 2 : 1, global); };
    ioEditor->onMessage = [this] (juce::String text) { setMessage (text, true); };
    // Noise reduction settings reach the engine first and are stored afterwards.
    ioEditor->onNoiseReductionChanged = [this] (const NoiseReductionSettings& changed) {
        engine.setNoiseReductionSettings (changed);
        persistNoiseReduction();
    };
    ioEditor->onLearnNoise = [this] { learnNoise(); };
    ioEditor->onCancelNoiseLearning = [this] { engine.cancelNoiseLearning(); };
    ioEditor->onResetNoiseProfile = [this] { resetNoiseProfile(); };
    ioEditor->onListenRemoved = [this] (bool on) { engine.setNoiseListenRemoved (on); };

    // The board asks for a new workspace layout whenever its own needs change.
    board->onLayoutChanged = [this] {
        resized();
        repaint();
    };

    wireInspector();

    // Builds the value handler of a level slider for one float member of State, so the three
    // sliders share one commit path.
    const auto levelEdit = [this] (float State::* member, juce::Slider& slider, bool refreshAfter) {
        slider.onValueChange = [this, member, &slider, refreshAfter] {
            // While updatingControls is true, a value change is not taken as an edit.
            if (updatingControls)
                return;
            auto rig = audibleState();
            // The pointer to member picks the field (inputDb, outputDb or bpm), and the slider's
            // double is narrowed to float.
            rig.*member = (float) slider.getValue();
            commitEdit (rig, false);
            if (refreshAfter)
                refresh (false);
        };
    };
    levelEdit (&State::inputDb, inputTrimSlider, false);
    levelEdit (&State::outputDb, outputSlider, false);
    // Only the tempo refreshes the view after committing. Trim and output changes commit without a
    // refresh.
    levelEdit (&State::bpm, tempoSlider, true);

    // Opens the tone browser on the amplifier type with no lane, insertion point or node.
    headerToneButton.onClick = [this] { showToneBrowser (amplifierType, -1, -1, false, -1, 0); };
    tourButton.onClick = [this] { account.returnToTour(); };
    saveButton.onClick = [this] { showSavePreset(); };
    openButton.onClick = [this] { choosePreset (false); };
    settingsButton.onClick = [this] { showSettingsMenu(); };
    presetsButton.onClick = [this] { showPresetLibrary(); };
    muteButton.onClick = [this] { toggleAudio(); };
    tunerButton.onClick = [this] { showTuner(); };
    tapButton.onClick = [this] { tapTempo (0.0); };
    setupButton.onClick = [this] { showGuitarSetup(); };
    inputChannelBox.onChange = [this] { inputChannelChosen(); };
}

} // namespace ombrel
