/*
 * Builds the port editor's controls, fills them from a pushed State and device lists, and turns
 * the player's edits into hand-outs of the whole edited State. The constructor builds the
 * controls, then wires them, then sets up the two scrolling columns, and finally calls setState so
 * every control starts filled for the input side. setState raises `updating` while it writes
 * values without notification, and every handler returns early while that flag is up, so filling
 * never echoes back as an edit. placeControls moves controls between the editor itself and the two
 * columns according to the side shown.
 */
#include "board/IOEditor.h"

#include "board/BoardEdition.h"
#include "board/IOEditorStyle.h"
#include "board/SignalBoard.h"
#include "model/ThemeColour.h"

// The port editor's controls, how setState fills them and how their handlers edit the rig copy.

namespace ombrel
{
namespace
{
using namespace io_editor;

// Shown through onMessage when chooseRouting refuses Separate A / B because
// SignalBoard::canSplitOutputs rejected the edited rig.
const juce::String splitRefusal ("Move effects after the merge into A, B, or before the split first. Then choose Separate A / B.");

// Any edition other than bass or acoustic falls through to the guitar caption.
juce::String instrumentCaption()
{
    switch (boardEdition())
    {
        case ProductFlavor::bass: return "BASS CHANNEL";
        case ProductFlavor::acoustic: return "ACOUSTIC CHANNEL";
        case ProductFlavor::guitar:
        default: return "GUITAR CHANNEL";
    }
}

// Only the six band gains and the two cut switches count; moved band frequencies or Q values with
// zero gains still read as flat. setState uses this to choose the input summary sentence.
bool inputEqActive (const State& s)
{
    return s.inputEq100 != 0.0f || s.inputEq250 != 0.0f || s.inputEq630 != 0.0f || s.inputEq1600 != 0.0f
           || s.inputEq4000 != 0.0f || s.inputEq8000 != 0.0f || s.inputEqLowCutEnabled || s.inputEqHighCutEnabled;
}

// Item IDs are route values plus one: routes 0, 1 and 2 become IDs 1, 2 and 3. setState selects
// `route + 1`, and the route handlers store `selected ID - 1`.
void addRouteItems (juce::ComboBox& box)
{
    box.addItem ("Both outputs", 1);
    box.addItem ("Out 1 / Left", 2);
    box.addItem ("Out 2 / Right", 3);
}

/** Writes `value` to the field of output `output` (1 or 2), or to both while the outputs are linked. */
template <typename Value>
void setOutputValue (State& s, int output, Value State::* first, Value State::* second, Value value)
{
    // Example: with outputs unlinked and output 2, only `second` is written; with outputs linked,
    // both fields are written whatever `output` is.
    if (s.outputsLinked || output == 1)
        s.*first = value;
    if (s.outputsLinked || output == 2)
        s.*second = value;
}

/** Adds `c` to `parent` when it lives elsewhere (a control moves between the header and the columns only when its
    side changes) and shows or hides it. */
void place (juce::Component& c, juce::Component& parent, bool visible)
{
    // addChildComponent adds the control hidden, so the following setVisible alone decides whether
    // it shows.
    if (c.getParentComponent() != &parent)
        parent.addChildComponent (c);
    c.setVisible (visible);
}
} // namespace

IOEditor::IOEditor()
{
    buildControls();
    buildNoiseControls();
    wireControls();
    wireNoiseControls();

    // Both columns scroll vertically only.
    for (auto* viewport : { &leftViewport, &rightViewport })
    {
        viewport->setScrollBarsShown (true, false);
        viewport->setScrollBarThickness (scrollBarThickness);
        viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, productColour (0xff3c4c65));
        addAndMakeVisible (*viewport);
    }
    leftViewport.setTitle ("Input settings or Left output");
    rightViewport.setTitle ("Input signal analysis or Right output");
    // The viewports do not delete their contents, which are members of the editor.
    leftViewport.setViewedComponent (&leftContent, false);
    rightViewport.setViewedComponent (&rightContent, false);

    // Runs after building and wiring because it fills and lays out every control. While it fills,
    // `updating` keeps all handlers silent.
    setState (0, State());
}

IOEditor::~IOEditor()
{
    // Clears the custom LookAndFeel from both halves before members are destroyed, so neither
    // button still refers to it.
    linkedButton.setLookAndFeel (nullptr);
    independentButton.setLookAndFeel (nullptr);
}

void IOEditor::buildControls()
{
    titleLabel.setFont (interfaceFont (24.0f, true));
    titleLabel.setColour (juce::Label::textColourId, brandingColour (5));
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    for (auto* caption : { &scopeSummaryLabel, &presetLevelLabel, &deviceLabel, &channelLabel, &trimLabel,
                           &leftChannelLabel, &routingLabel, &pathALabel, &pathBLabel, &rightChannelLabel,
                           &rightTrimLabel })
        styleCaption (*caption, 11.0f, false, brandingColour (6));
    for (auto* heading : { &leftHeading, &rightHeading })
        styleCaption (*heading, 14.0f, true, brandingColour (5));
    styleCaption (sharedRoutingLabel, 11.0f, true, brandingColour (6));
    styleCaption (routeAFixedLabel, 13.0f, true, brandingColour (7));
    styleCaption (routeBFixedLabel, 13.0f, true, brandingColour (8));
    for (auto* fixed : { &routeAFixedLabel, &routeBFixedLabel })
        fixed->setJustificationType (juce::Justification::centredLeft);

    presetLevelLabel.setText ("PRESET LEVEL", juce::dontSendNotification);
    deviceLabel.setText ("AUDIO DEVICE", juce::dontSendNotification);
    leftHeading.setText ("LEFT / OUT 1", juce::dontSendNotification);
    rightHeading.setText ("RIGHT / OUT 2", juce::dontSendNotification);
    rightTrimLabel.setText ("RIGHT TRIM", juce::dontSendNotification);
    sharedRoutingLabel.setText ("SHARED ROUTING", juce::dontSendNotification);
    routingLabel.setText ("ROUTING", juce::dontSendNotification);
    pathALabel.setText ("A / UPPER PATH", juce::dontSendNotification);
    pathBLabel.setText ("B / LOWER PATH", juce::dontSendNotification);
    routeAFixedLabel.setText ("Out 1 / Left", juce::dontSendNotification);
    routeBFixedLabel.setText ("Out 2 / Right", juce::dontSendNotification);

    scopeBox.addItem ("Global", 1);
    scopeBox.addItem ("This preset", 2);
    scopeBox.setTitle ("Settings scope");

    routingBox.addItem ("Separate A / B", 1);
    routingBox.addItem ("Stereo mix", 2);
    routingBox.setTooltip ("Separate A / B sends the upper path only to Out 1 and the lower path only to Out 2.");
    addRouteItems (routeABox);
    addRouteItems (routeBBox);

    linkedButton.setTitle ("Link output trim and mute");
    linkedButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    independentButton.setTitle ("Control output trim and mute independently");
    independentButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    for (auto* half : { &linkedButton, &independentButton })
    {
        half->setLookAndFeel (outputLinkLookAndFeel.get());
        // A click never toggles a half by itself. The lit half comes only from setState reading
        // the pushed `outputsLinked`, so an ignored click leaves the display unchanged.
        half->setClickingTogglesState (false);
    }

    resetInputButton.setTooltip ("Reset input trim to 0 dB and remove input EQ/cuts. Effects and output level stay unchanged.");
    recordButton.setTooltip ("Record 20 seconds of raw selected input and delivered stereo output for sound analysis.");

    const juce::String trimTip ("Digital trim before effects. This cannot repair clipping at your interface. Double-click for 0 dB.");
    // The input range is set here; setState re-ranges this same slider to -60..+6 dB when the
    // output side uses it as Left trim.
    styleSlider (trimSlider, -24.0, 24.0, 0.1, " dB");
    trimSlider.setDoubleClickReturnValue (true, 0.0);
    trimSlider.setTooltip (trimTip);
    styleSlider (rightTrimSlider, -60.0, 6.0, 0.1, " dB");
    rightTrimSlider.setDoubleClickReturnValue (true, 0.0);
    rightTrimSlider.setTooltip ("Delivered Right / Out 2 trim. Linked mode changes both outputs; Independent changes only Right.");
    styleSlider (presetLevelSlider, -60.0, 6.0, 0.1, " dB");

    for (auto* level : { &levelASlider, &levelBSlider })
    {
        styleSlider (*level, 0.0, 1.0, 0.01, {});
        // Levels are stored as 0..1 and shown as a percentage. Typed text is divided by 100, so
        // entering 50 stores 0.5.
        level->textFromValueFunction = [] (double value) { return percentText (value); };
        level->valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() / 100.0; };
        level->updateText();
    }

    // placeControls later moves primaryAnalysis into one of the columns; secondaryAnalysis starts
    // hidden in the right column.
    addAndMakeVisible (primaryAnalysis);
    rightContent.addChildComponent (secondaryAnalysis);
}

void IOEditor::wireControls()
{
    // Scope, device and channel are requests the owner may refuse: after asking, the boxes show again what the
    // owner has pushed, the new choice once it is accepted and the old one otherwise.
    const auto request = [this] (std::function<void()> ask) {
        // The owner's answer may delete the editor. The SafePointer lets the refill run only if
        // the editor still exists.
        juce::Component::SafePointer<IOEditor> alive (this);
        ask();
        if (alive != nullptr)
            setState (port, editedState);
    };
    scopeBox.onChange = [this, request] {
        // ID 0 means nothing is selected, for example after the box was cleared. ID 1 is Global,
        // so the callback receives true for it.
        if (updating || scopeBox.getSelectedId() <= 0 || ! onScopeChanged)
            return;
        request ([this] { onScopeChanged (scopeBox.getSelectedId() == 1); });
    };
    deviceBox.onChange = [this, request] {
        if (updating || deviceBox.getSelectedId() <= 0 || ! onDeviceChosen)
            return;
        // `isInput` is the negation of the output side, so one device box serves both sides.
        request ([this] { onDeviceChosen (! outputSide(), deviceBox.getText()); });
    };
    channelBox.onChange = [this, request] {
        if (updating || channelBox.getSelectedId() <= 0 || ! onChannelChosen)
            return;
        // Channel IDs are indexes plus one, so ID 3 asks for channel 2.
        request ([this] { onChannelChosen (channelBox.getSelectedId() - 1); });
    };
    deviceSettingsButton.onClick = [this] {
        if (! updating && onDeviceSettings)
            onDeviceSettings();
    };
    inputSetupButton.onClick = [this] {
        if (! updating && onInputSetup)
            onInputSetup();
    };
    recordButton.onClick = [this] {
        if (! updating && onRecord)
            onRecord();
    };

    linkedButton.onClick = [this] { setOutputsLinked (true); };
    independentButton.onClick = [this] { setOutputsLinked (false); };

    trimSlider.onValueChange = [this] {
        if (updating)
            return;
        // On the output side this slider is the Left trim. It goes through changeOutputTrim so a
        // linked rig copies the value to Out 2 as well.
        if (outputSide())
        {
            changeOutputTrim (1, (float) trimSlider.getValue());
            return;
        }
        editedState.inputDb = (float) trimSlider.getValue();
        edited();
    };
    // Only the output side uses the right trim; on the input side the slider is hidden.
    rightTrimSlider.onValueChange = [this] {
        if (! updating && outputSide())
            changeOutputTrim (2, (float) rightTrimSlider.getValue());
    };
    presetLevelSlider.onValueChange = [this] {
        if (updating)
            return;
        editedState.outputDb = (float) presetLevelSlider.getValue();
        edited();
    };
    muteLeftToggle.onClick = [this] {
        if (! updating && outputSide())
            changeOutputMute (1, muteLeftToggle.getToggleState());
    };
    muteRightToggle.onClick = [this] {
        if (! updating && outputSide())
            changeOutputMute (2, muteRightToggle.getToggleState());
    };

    const auto routeEdit = [this] (juce::ComboBox& box, int State::* route) {
        box.onChange = [this, &box, route] {
            // While outputs are split, chooseRouting fixes the routes to 1 and 2, so changes to
            // these boxes are ignored.
            if (updating || editedState.splitOutputs || box.getSelectedId() <= 0)
                return;
            editedState.*route = box.getSelectedId() - 1;
            edited();
        };
    };
    routeEdit (routeABox, &State::routeA);
    routeEdit (routeBBox, &State::routeB);

    const auto levelEdit = [this] (juce::Slider& slider, float State::* level) {
        slider.onValueChange = [this, &slider, level] {
            if (updating)
                return;
            editedState.*level = (float) slider.getValue();
            edited();
        };
    };
    levelEdit (levelASlider, &State::branchALevel);
    levelEdit (levelBSlider, &State::branchBLevel);

    routingBox.onChange = [this] { chooseRouting(); };
    resetInputButton.onClick = [this] { resetInput(); };

    for (auto* slider : { &trimSlider, &rightTrimSlider, &presetLevelSlider, &levelASlider, &levelBSlider })
    {
        // These reset the gesture flag at both ends of a drag. commit sets it from
        // `sliderDragging` after each hand-out. During a drag, the first edit goes out with
        // continuesGesture() false and later edits with true. Edits outside a drag always go out
        // with false.
        slider->onDragStart = [this] {
            sliderDragging = true;
            gestureStepOpen = false;
        };
        slider->onDragEnd = [this] {
            sliderDragging = false;
            gestureStepOpen = false;
        };
    }
}

//==============================================================================
void IOEditor::setState (int newPort, const State& state)
{
    // `updating` is lowered before the noise, readings and layout calls below.
    updating = true;
    // Read before `port` changes so the scroll reset at the end can tell whether the side changed.
    const bool wasOutput = outputSide();
    newPort = juce::jlimit (0, 2, newPort);
    // Only a switch to a different output port moves `lastOutput`. Pushing the same port again
    // keeps the output the player last touched. Example: after a Left trim edit, setState(2, …) on
    // port 2 leaves `lastOutput` at 1.
    if (newPort > 0 && newPort != port)
        lastOutput = newPort;
    port = newPort;
    editedState = state;
    const bool output = outputSide();
    headerHeight = output ? outputHeaderHeight : inputHeaderHeight;

    // The scope shown follows the side: `outputGlobal` for outputs, `inputGlobal` for the input.
    const bool global = output ? editedState.outputGlobal : editedState.inputGlobal;
    scopeBox.setTitle (output ? "Output trim and mute scope" : "Input trim scope");
    scopeBox.setSelectedId (global ? 1 : 2, juce::dontSendNotification);
    scopeBox.setColour (juce::ComboBox::outlineColourId, productColour (global ? globalScopeColour : presetScopeColour));
    scopeBox.setTooltip (global ? "Edits affect all presets using Global. Devices always stay local."
                                : "Edits belong to this preset. Save the preset to keep them.");

    titleLabel.setText (output ? "Output / Stereo" : "Input", juce::dontSendNotification);

    juce::String summary (global ? "GLOBAL " : "PRESET ");
    summary << (output ? "trim/mute. " : "trim. ") << (global ? "Shared edits. " : "Save to keep edits. ");
    if (output)
        summary << (editedState.outputsLinked ? "Linked trim and mute; Left and Right meters remain independent."
                                              : "Independent Left and Right trim/mute. Device and preset level are shared.");
    else
        summary << (inputEqActive (editedState)
                        ? "Input EQ is active before the pedals. Reset input restores a neutral source."
                        : "Input EQ is flat. Use a dry interface channel; adjust hardware gain before digital trim.");
    scopeSummaryLabel.setText (summary, juce::dontSendNotification);

    trimLabel.setText (output ? "LEFT TRIM" : "INPUT TRIM", juce::dontSendNotification);
    // The range is set before the value, so the value is not clamped to the previous side's range.
    // Example: an output trim of -40 dB would otherwise be clamped to the input range's -24 dB.
    trimSlider.setRange (output ? -60.0 : -24.0, output ? 6.0 : 24.0, 0.1);
    trimSlider.setValue (output ? editedState.output1Db : editedState.inputDb, juce::dontSendNotification);

    rightTrimSlider.setValue (editedState.output2Db, juce::dontSendNotification);
    presetLevelSlider.setValue (editedState.outputDb, juce::dontSendNotification);
    muteLeftToggle.setToggleState (editedState.output1Muted, juce::dontSendNotification);
    muteRightToggle.setToggleState (editedState.output2Muted, juce::dontSendNotification);
    const bool linked = editedState.outputsLinked;
    muteLeftToggle.setTooltip (linked ? "Linked: mute both delivered outputs." : "Mute only Left / Out 1.");
    muteRightToggle.setTooltip (linked ? "Linked: mute both delivered outputs." : "Mute only Right / Out 2.");
    linkedButton.setToggleState (linked, juce::dontSendNotification);
    independentButton.setToggleState (! linked, juce::dontSendNotification);

    routingBox.setSelectedId (editedState.splitOutputs ? 1 : 2, juce::dontSendNotification);
    // Route values 0..2 select IDs 1..3, matching addRouteItems.
    routeABox.setSelectedId (editedState.routeA + 1, juce::dontSendNotification);
    routeBBox.setSelectedId (editedState.routeB + 1, juce::dontSendNotification);
    levelASlider.setValue (editedState.branchALevel, juce::dontSendNotification);
    levelBSlider.setValue (editedState.branchBLevel, juce::dontSendNotification);

    fillDeviceBoxes();
    placeControls();

    // Captions read `activeOutputChannels` entries 0 and 1; a list with fewer entries shows
    // "Channel unavailable" for the missing side.
    const auto channelCaption = [this] (int index) {
        return index < activeOutputChannels.size() ? "Device channel: " + activeOutputChannels[index]
                                                   : juce::String ("Channel unavailable");
    };
    leftChannelLabel.setText (channelCaption (0), juce::dontSendNotification);
    rightChannelLabel.setText (channelCaption (1), juce::dontSendNotification);

    updating = false;
    updateNoiseControls();
    updateReadings();
    // Lays out again for the new header height and the visibility that placeControls just set.
    resized();

    // A new side starts at the top of its columns; Out 1 and Out 2 share theirs, so a switch between them keeps
    // the place the player scrolled to.
    if (wasOutput != output)
    {
        leftViewport.setViewPosition (0, 0);
        rightViewport.setViewPosition (0, 0);
    }
    repaint();
}

void IOEditor::fillDeviceBoxes()
{
    const bool output = outputSide();
    const auto& devices = output ? outputDevices : inputDevices;
    deviceBox.clear (juce::dontSendNotification);
    for (int i = 0; i < devices.size(); ++i)
        deviceBox.addItem (devices[i], i + 1);
    // A current device missing from the list gives index -1. The box is then left without a
    // selection and shows the prompt text.
    const int current = devices.indexOf (output ? currentOutputDevice : currentInputDevice);
    if (current >= 0)
        deviceBox.setSelectedId (current + 1, juce::dontSendNotification);
    deviceBox.setTextWhenNothingSelected (output ? "Choose output device" : "Choose input device");

    channelLabel.setText (instrumentCaption(), juce::dontSendNotification);
    channelBox.clear (juce::dontSendNotification);
    for (int i = 0; i < inputChannels.size(); ++i)
        channelBox.addItem (inputChannels[i], i + 1);
    // A channel outside the list, such as -1, leaves the box unselected, so its prompt asks the
    // player to enable a channel.
    if (selectedChannel >= 0 && selectedChannel < inputChannels.size())
        channelBox.setSelectedId (selectedChannel + 1, juce::dontSendNotification);
    channelBox.setTextWhenNothingSelected ("Enable a channel in Device settings");
}

bool IOEditor::routingShown() const noexcept
{
    // Routing is edited here only for a parallel rig without instance routing.
    return editedState.parallel && ! editedState.instanceRouting;
}

void IOEditor::placeControls()
{
    const bool output = outputSide();
    // The routing section appears only on the output side and only for such a rig.
    const bool routing = output && routingShown();
    const bool separate = editedState.splitOutputs;

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &scopeSummaryLabel, &scopeBox,
                                                             &deviceSettingsButton })
        place (*c, *this, true);
    for (auto* c : std::initializer_list<juce::Component*> { &linkedButton, &independentButton, &presetLevelLabel,
                                                             &presetLevelSlider })
        place (*c, *this, output);

    // Device controls sit in the header on the output side and at the top of the left column on
    // the input side.
    place (deviceLabel, output ? static_cast<juce::Component&> (*this) : leftContent, true);
    place (deviceBox, output ? static_cast<juce::Component&> (*this) : leftContent, true);

    for (auto* c : std::initializer_list<juce::Component*> { &channelLabel, &channelBox, &inputSetupButton,
                                                             &resetInputButton, &recordButton })
        place (*c, leftContent, ! output);
    place (trimLabel, leftContent, true);
    place (trimSlider, leftContent, true);

    for (auto* c : std::initializer_list<juce::Component*> { &leftHeading, &leftChannelLabel, &muteLeftToggle })
        place (*c, leftContent, output);
    for (auto* c : std::initializer_list<juce::Component*> { &sharedRoutingLabel, &routingLabel, &routingBox,
                                                             &pathALabel, &levelASlider, &pathBLabel, &levelBSlider })
        place (*c, leftContent, routing);
    // Split outputs replace the route boxes with fixed Out 1 / Out 2 labels.
    place (routeABox, leftContent, routing && ! separate);
    place (routeBBox, leftContent, routing && ! separate);
    place (routeAFixedLabel, leftContent, routing && separate);
    place (routeBFixedLabel, leftContent, routing && separate);

    for (auto* c : std::initializer_list<juce::Component*> { &rightHeading, &rightChannelLabel, &rightTrimLabel,
                                                             &rightTrimSlider, &muteRightToggle })
        place (*c, rightContent, output);

    // On the output side the left column holds the primary analysis and the right column the
    // secondary. On the input side the primary analysis fills the right column alone.
    place (primaryAnalysis, output ? leftContent : rightContent, true);
    place (secondaryAnalysis, rightContent, output);
}

//==============================================================================
void IOEditor::setDevices (const juce::StringArray& inputs, const juce::StringArray& outputs,
                           const juce::String& inputDevice, const juce::String& outputDevice,
                           const juce::StringArray& channels, int channel, const juce::StringArray& outputChannels)
{
    inputDevices = inputs;
    outputDevices = outputs;
    currentInputDevice = inputDevice;
    currentOutputDevice = outputDevice;
    inputChannels = channels;
    selectedChannel = channel;
    activeOutputChannels = outputChannels;
    // Refills the current port from the editor's own copy, so the new lists show without
    // discarding edits made since the last push.
    setState (port, editedState);
}

void IOEditor::commit()
{
    if (onStateEdited)
        onStateEdited (editedState);
    // Set after the hand-out, so the owner sees false for the first edit of a drag and true for
    // later ones.
    gestureStepOpen = sliderDragging;
}

void IOEditor::edited()
{
    if (! updating)
        commit();
}

void IOEditor::setOutputsLinked (bool linked)
{
    if (updating || ! outputSide() || linked == editedState.outputsLinked)
        return;

    if (linked)
    {
        // Linking copies the last touched output to both. Example: Out 1 at -3 dB and Out 2 at -10
        // dB with `lastOutput` 2 both become -10 dB. Unlinking keeps the current values.
        const bool fromOut2 = lastOutput == 2;
        const float trim = fromOut2 ? editedState.output2Db : editedState.output1Db;
        const bool muted = fromOut2 ? editedState.output2Muted : editedState.output1Muted;
        editedState.output1Db = editedState.output2Db = trim;
        editedState.output1Muted = editedState.output2Muted = muted;
    }
    editedState.outputsLinked = linked;
    commit();
}

void IOEditor::changeOutputTrim (int output, float dB)
{
    // Any value other than 1 counts as output 2.
    lastOutput = output == 1 ? 1 : 2;
    setOutputValue (editedState, lastOutput, &State::output1Db, &State::output2Db, dB);
    commit();
}

void IOEditor::changeOutputMute (int output, bool muted)
{
    lastOutput = output == 1 ? 1 : 2;
    setOutputValue (editedState, lastOutput, &State::output1Muted, &State::output2Muted, muted);
    commit();
}

void IOEditor::chooseRouting()
{
    if (updating)
        return;

    if (routingBox.getSelectedId() == 1)
    {
        // Separate outputs end both paths at their own output, so nothing may sit after the merge.
        if (! SignalBoard::canSplitOutputs (editedState))
        {
            // A refusal puts the box back to Stereo mix, leaves `editedState` untouched and
            // commits nothing.
            routingBox.setSelectedId (2, juce::dontSendNotification);
            if (onMessage)
                onMessage (splitRefusal);
            return;
        }
        editedState.splitOutputs = true;
        // Separate fixes path A to route 1 (Out 1 / Left) and path B to route 2 (Out 2 / Right),
        // matching the fixed labels.
        editedState.routeA = 1;
        editedState.routeB = 2;
    }
    else if (routingBox.getSelectedId() == 2)
    {
        // Stereo mix keeps whatever routes were stored, including the 1 and 2 that Separate set.
        editedState.splitOutputs = false;
    }
    else
    {
        // Any other ID, such as 0 with nothing selected, changes nothing and commits nothing.
        return;
    }
    commit();
}

void IOEditor::resetInput()
{
    // Acts only on the input side. Output trims, mutes and preset level stay as they are.
    if (updating || outputSide())
        return;

    auto& s = editedState;
    s.inputDb = 0.0f;
    // Zero gains with both cuts off make inputEqActive false again, so the next fill shows the
    // flat-EQ summary.
    s.inputEq100 = s.inputEq250 = s.inputEq630 = s.inputEq1600 = s.inputEq4000 = s.inputEq8000 = 0.0f;
    s.inputEqFreq1 = 100.0f;
    s.inputEqFreq2 = 250.0f;
    s.inputEqFreq3 = 630.0f;
    s.inputEqFreq4 = 1600.0f;
    s.inputEqFreq5 = 4000.0f;
    s.inputEqFreq6 = 8000.0f;
    // Bands go back to 100, 250, 630, 1600, 4000 and 8000 Hz with Q 1.1. The cuts return to 20 Hz
    // and 20 kHz, both disabled.
    s.inputEqQ1 = s.inputEqQ2 = s.inputEqQ3 = s.inputEqQ4 = s.inputEqQ5 = s.inputEqQ6 = 1.1f;
    s.inputEqLowCut = 20.0f;
    s.inputEqHighCut = 20000.0f;
    s.inputEqLowCutEnabled = s.inputEqHighCutEnabled = false;
    commit();
}

} // namespace ombrel
