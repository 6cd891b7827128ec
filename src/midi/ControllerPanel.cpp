/*
 * Edits the MIDI controller mapping on three pages: foot switches, the expression pedal, and MIDI
 * feedback with program output. Widgets are filled from the router's config while loadingEdits is
 * set, so change handlers stay quiet, and every user edit goes through editsChanged, which marks
 * the mapping as pending. applyEdits collects all the widgets into a MidiRouter::Config built on
 * the router's current one and passes it to router.configure. On success it reloads the widgets
 * from what the router kept and notifies the owner; on failure it shows an error. Combo ids start
 * at 1 because id 0 means nothing is selected.
 */
#include "midi/ControllerPanel.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "midi/MidiInputIdentity.h"
#include "model/Preset.h"
#include "model/Product.h"

namespace ombrel
{

namespace
{
constexpr const char* defaultStatus = "Press and release a Test button, or keep it pressed to try its hold action.";
constexpr const char* pendingStatus = "Click Apply mapping to use these settings. Test buttons use the applied mapping.";
constexpr int masterVolumeId = 1;

/** Whether a float parameter is offered in the running edition: bass and acoustic keys only in theirs. */
bool offeredInEdition (const juce::String& key)
{
    // Keys starting with "bass" are offered only when the selected rig instrument is bass, those
    // starting with "acoustic" only for acoustic, and every other key always.
    const int edition = selectedRigInstrument.load();
    if (key.startsWith ("bass"))
        return edition == bass;
    if (key.startsWith ("acoustic"))
        return edition == acoustic;
    return true;
}

int parameterIndex (const juce::String& key)
{
    // Linear search by key; the index it returns is also used to build the destination combo's
    // item ids.
    const auto& table = Preset::floatParameters();
    for (size_t i = 0; i < table.size(); ++i)
        if (key == table[i].key)
            return static_cast<int> (i);
    return -1;
}

/** "delayMix" -> "Delay Mix". */
juce::String parameterTitle (const juce::String& key)
{
    juce::String title;
    for (auto c : key)
    {
        if (juce::CharacterFunctions::isUpperCase (c))
            title << ' ';
        title << c;
    }
    return title.substring (0, 1).toUpperCase() + title.substring (1);
}

/** The whole trimmed text as a float; NaN for an empty text or any character left unconverted. */
float readFloat (const juce::TextEditor& editor)
{
    const auto text = editor.getText().trim();
    // strtof is run on the UTF-8 text, and the end pointer must reach the last character, so
    // "1.5.2" or "-" alone reads as NaN.
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return std::numeric_limits<float>::quiet_NaN();
    char* end = nullptr;
    const float value = std::strtof (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size())
        return std::numeric_limits<float>::quiet_NaN();
    return value;
}

/** The first fault of a foot-switch mapping the foot controller refused, in words. */
juce::String footFault (const FootController::Config& c)
{
    // Checks run in order and the first failure wins; the last line covers a refusal that none of
    // these checks explains.
    if (c.activeSwitches < 1 || c.activeSwitches > FootController::maxSwitches)
        return "Choose between one and eight switches.";
    if (c.channel < 0 || c.channel > 16)
        return "Choose Any or a MIDI channel from 1 to 16.";
    if (c.holdMs < 200 || c.holdMs > 2000)
        return "Hold time must be between 200 and 2000 ms.";
    for (int i = 0; i < c.activeSwitches; ++i)
    {
        const auto& s = c.switches[(size_t) i];
        if (s.cc < 0 || s.cc > 127)
            return "Each CC must be a whole number from 0 to 127.";
        if (s.cc == 11 || s.cc == 64)
            return "CC 11 and CC 64 are reserved. Choose another CC for this switch.";
        // Each CC is compared only with earlier switches, so a duplicate is reported at the later
        // switch of the pair.
        for (int j = 0; j < i; ++j)
            if (c.switches[(size_t) j].cc == s.cc)
                return "Each switch needs a different CC number.";
        // The unsigned cast makes -1 (a combo with nothing selected) fail as well as values above
        // 7.
        if (static_cast<unsigned> (s.tap) > 7u || static_cast<unsigned> (s.hold) > 7u)
            return "Choose a tap action and a hold action for every switch.";
    }
    return "This mapping could not be applied. Check the switch settings.";
}

void fillChannels (juce::ComboBox& box, bool withAny)
{
    // With Any, ids run 1 for Any and 2..17 for channels 1..16, so id - 1 gives 0 for any channel
    // or 1..16. Without Any, nothing selected gives -1.
    if (withAny)
        box.addItem ("Any channel", 1);
    for (int n = 1; n <= 16; ++n)
        box.addItem ("Channel " + juce::String (n), n + 1);
}

void fillActions (juce::ComboBox& box)
{
    // Action a gets id a + 1 for every action up to Tuner, so id - 1 gives the action back.
    for (int a = 0; a <= FootController::Tuner; ++a)
        box.addItem (FootController::actionName (static_cast<FootController::Action> (a)), a + 1);
}

/** Selects `id` when the combo holds it, else nothing; never notifies. */
void select (juce::ComboBox& box, int id)
{
    // An id the combo does not hold clears the selection instead of keeping a stale one.
    box.setSelectedId (box.indexOfItemId (id) >= 0 ? id : 0, juce::dontSendNotification);
}

void restrictToDecimal (juce::TextEditor& editor, const juce::String& title)
{
    // Only the characters are restricted, not their order; text like "1-2" gets through and is
    // read as NaN by readFloat.
    editor.setInputRestrictions (16, "-.0123456789");
    editor.setTitle (title);
}
} // namespace

ControllerPanel::Row::Row (int index) : test (index)
{
    // Titles number the switches from 1, while rows are indexed from 0.
    const auto number = juce::String (index + 1);
    cc.setFieldTitle ("Switch " + number + " CC number");
    fillActions (tap);
    fillActions (hold);
    tap.setTitle ("Switch " + number + " tap action");
    hold.setTitle ("Switch " + number + " hold action");
}

ControllerPanel::ControllerPanel (MidiRouter& r, MidiDeviceLists lists)
    : router (r), foot (r.footSwitches), devices (std::move (lists))
{
    // refreshMidiOutputs must run before loadMidiEdits, which looks the feedback device up in
    // midiOutputs to select it.
    buildControls();
    buildDestinations();
    refreshMidiOutputs();
    loadEdits (foot.config());
    loadMidiEdits (router.config());
    startTimerHz (20);
    statusText = defaultStatus;
    setSize (panelWidth, panelHeight);
}

ControllerPanel::~ControllerPanel()
{
    stopTimer();
    // Learning is cancelled, held tests are released and the gesture callbacks that capture this
    // panel are cleared while it still exists.
    router.cancelLearn();
    releaseAllTests();
    for (auto& row : rows)
        row->test.onGesture = nullptr;
}

void ControllerPanel::buildControls()
{
    const std::pair<ControllerButton*, int> pages[] = { { &switchesPage, 0 }, { &expressionPage, 1 }, { &feedbackPage, 2 } };
    for (auto [button, page] : pages)
    {
        // Pages are numbered 0 for switches, 1 for expression and 2 for feedback.
        button->onClick = [this, page = page] { setPageForTest (page); };
        addAndMakeVisible (*button);
    }
    applyButton.onClick = [this] { applyEdits(); };
    // Done closes only after the mapping has been applied; a failed apply leaves the panel open
    // with its error shown.
    doneButton.onClick = [this]
    {
        if (! applyEdits())
            return;
        releaseAllTests();
        if (onClose)
            onClose();
    };
    addAndMakeVisible (applyButton);
    addAndMakeVisible (doneButton);

    const auto edited = [this] { editsChanged(); };

    // Switches page.
    switchCount.addItem ("1 switch", 1);
    for (int n = 2; n <= FootController::maxSwitches; ++n)
        switchCount.addItem (juce::String (n) + " switches", n);
    switchCount.setTitle ("Number of switches");
    switchCount.setTooltip ("Show one to eight switches. Hidden assignments are retained; only active switches receive MIDI.");
    switchCount.onChange = [this]
    {
        // Held tests are released before the count changes, and the layout is redone because the
        // number of active switches has changed.
        if (loadingEdits)
            return;
        releaseAllTests();
        editsChanged();
        resized();
    };
    fillChannels (switchChannel, true);
    switchChannel.setTitle ("MIDI channel");
    switchChannel.onChange = edited;
    holdTime.setFieldTitle ("Hold time in milliseconds");
    holdTime.onChange = edited;
    holdTime.onReturn = [this] { applyEdits(); };
    addChildComponent (switchCount);
    addChildComponent (switchChannel);
    addChildComponent (holdTime);

    // Rows are built for every possible switch up front, so settings on hidden rows stay in the
    // widgets.
    for (int i = 0; i < FootController::maxSwitches; ++i)
    {
        auto& row = rows[(size_t) i];
        row = std::make_unique<Row> (i);
        row->cc.onChange = edited;
        row->cc.onReturn = [this] { applyEdits(); };
        row->tap.onChange = edited;
        row->hold.onChange = edited;
        row->learn.onClick = [this, i] { startLearn (i); };
        // The result of sendGesture is handed back to the test button.
        row->test.onGesture = [this, i] (bool pressed, double timeMs) { return sendGesture (i, pressed, timeMs); };
        for (juce::Component* c : { (juce::Component*) &row->cc, (juce::Component*) &row->tap, (juce::Component*) &row->hold,
                                    (juce::Component*) &row->learn, (juce::Component*) &row->test })
            addChildComponent (c);
    }

    // Expression page.
    pedalEnabled.onClick = [this]
    {
        editsChanged();
        resized();
    };
    pedalCc.onChange = edited;
    pedalLearn.onClick = [this] { startLearn (pedalLearnIndex); };
    fillChannels (pedalChannel, true);
    pedalChannel.onChange = edited;
    destination.setTitle ("Expression destination");
    destination.setTooltip ("Volume pedal follows the Volume block's position. Master volume controls the final output.");
    destination.onChange = [this]
    {
        if (loadingEdits)
            return;
        // Minimum and maximum are set to the chosen parameter's range; "volume" has no table row,
        // so master volume keeps 0..1.
        float low = 0.0f, high = 1.0f;
        if (const auto* row = Preset::findFloatParameter (destinationKey()))
        {
            low = row->minimum;
            high = row->maximum;
        }
        // Written without notification so the text handlers don't each call editsChanged; it is
        // called once below.
        pedalMinimum.setText (juce::String (low), juce::dontSendNotification);
        pedalMaximum.setText (juce::String (high), juce::dontSendNotification);
        editsChanged();
    };
    restrictToDecimal (pedalMinimum, "Expression minimum");
    restrictToDecimal (pedalMaximum, "Expression maximum");
    restrictToDecimal (pedalCurve, "Expression curve exponent");
    pedalCurve.setTooltip ("1 = linear. Above 1 eases in; below 1 rises earlier. Range 0.1-4.");
    for (auto* editor : { &pedalMinimum, &pedalMaximum, &pedalCurve })
        editor->onTextChange = edited;
    pedalInverted.onClick = edited;
    for (juce::Component* c : { (juce::Component*) &pedalEnabled, (juce::Component*) &pedalCc, (juce::Component*) &pedalLearn,
                                (juce::Component*) &pedalChannel, (juce::Component*) &destination,
                                (juce::Component*) &pedalMinimum, (juce::Component*) &pedalMaximum,
                                (juce::Component*) &pedalCurve, (juce::Component*) &pedalInverted })
        addChildComponent (c);

    // MIDI feedback page.
    feedbackEnabled.setTooltip ("Send standard CC slot/beat feedback only to a controller configured to receive it. "
                                "No proprietary LED protocol is assumed.");
    feedbackEnabled.onClick = [this]
    {
        editsChanged();
        resized();
    };
    outputDevice.setTextWhenNothingSelected ("Choose MIDI output for feedback");
    outputDevice.onChange = edited;
    refreshButton.onClick = [this] { refreshMidiOutputs(); };
    fillChannels (outputChannel, false);
    outputChannel.onChange = edited;
    for (auto& field : feedbackCc)
        field.onChange = edited;
    onValue.onChange = edited;
    offValue.onChange = edited;
    sendProgram.setTooltip ("On preset changes, send CC 0/32 and Program Change for the selected slot. "
                            "Avoid routing this output back into quillbeck korvane.");
    bankSelect.setTooltip ("MIDI page 0: PC 0-127. CC 0=0, CC 32=1 then PC 0-21 reaches presets 128-149.");
    for (auto* toggle : { &sendProgram, &sendClock, &bankSelect })
        toggle->onClick = edited;
    fillChannels (programChannel, true);
    programChannel.onChange = edited;
    for (juce::Component* c : { (juce::Component*) &feedbackEnabled, (juce::Component*) &outputDevice,
                                (juce::Component*) &refreshButton, (juce::Component*) &outputChannel,
                                (juce::Component*) &onValue, (juce::Component*) &offValue,
                                (juce::Component*) &sendProgram, (juce::Component*) &sendClock,
                                (juce::Component*) &bankSelect, (juce::Component*) &programChannel })
        addChildComponent (c);
    for (auto& field : feedbackCc)
        addChildComponent (field);
}

void ControllerPanel::buildDestinations()
{
    const auto& table = Preset::floatParameters();
    destination.addSectionHeading ("Volume control");
    // Parameter items use table index + 2, because id 1 is master volume and 0 is no selection;
    // index 5 becomes id 7.
    destination.addItem ("Volume pedal (in chain)", parameterIndex ("volumePosition") + 2);
    destination.addItem ("Master volume (after rig)", masterVolumeId);
    destination.addSeparator();
    destination.addSectionHeading ("Assign a parameter");
    for (size_t i = 0; i < table.size(); ++i)
    {
        const juce::String key (table[i].key);
        // volumePosition is already listed under Volume control, and edition-specific keys are
        // left out when they don't apply.
        if (key != "volumePosition" && offeredInEdition (key))
            destination.addItem (parameterTitle (key), static_cast<int> (i) + 2);
    }
}

juce::String ControllerPanel::destinationKey() const
{
    const int id = destination.getSelectedId();
    const auto& table = Preset::floatParameters();
    // Master volume (id 1), no selection (id 0) or an unknown id all mean the "volume" target.
    if (id < 2 || id - 2 >= static_cast<int> (table.size()))
        return "volume";
    // id 7 gives table[5].key.
    return table[(size_t) id - 2].key;
}

void ControllerPanel::loadEdits (const FootController::Config& c)
{
    loadingEdits = true;
    // Channel 0..16 maps to id 1..17; any other value clears the combo.
    select (switchChannel, c.channel >= 0 && c.channel <= 16 ? c.channel + 1 : 0);
    holdTime.setText (juce::String (c.holdMs));
    select (switchCount, c.activeSwitches);
    for (int i = 0; i < FootController::maxSwitches; ++i)
    {
        const auto& s = c.switches[(size_t) i];
        auto& row = *rows[(size_t) i];
        row.cc.setText (juce::String (s.cc));
        // Actions 0..7 map to ids 1..8; the unsigned cast also clears the combo for negative
        // actions.
        select (row.tap, static_cast<unsigned> (s.tap) <= 7u ? s.tap + 1 : 0);
        select (row.hold, static_cast<unsigned> (s.hold) <= 7u ? s.hold + 1 : 0);
    }
    loadingEdits = false;
    resized();
    refreshIndicators();
}

void ControllerPanel::loadMidiEdits (const MidiRouter::Config& c)
{
    loadingEdits = true;
    const auto& e = c.expression;
    pedalEnabled.setToggleState (e.enabled, juce::dontSendNotification);
    pedalCc.setText (juce::String (e.cc));
    select (pedalChannel, e.channel >= 0 && e.channel <= 16 ? e.channel + 1 : 0);
    const int parameter = parameterIndex (e.target);
    // An unknown target falls back to master volume.
    select (destination, parameter >= 0 ? parameter + 2 : masterVolumeId);
    // A known parameter left out for this edition has no item, so selecting it cleared the combo;
    // master volume is chosen then.
    if (destination.getSelectedId() == 0)
        select (destination, masterVolumeId);
    pedalMinimum.setText (juce::String (e.minimum), juce::dontSendNotification);
    pedalMaximum.setText (juce::String (e.maximum), juce::dontSendNotification);
    pedalCurve.setText (juce::String (e.curve), juce::dontSendNotification);
    pedalInverted.setToggleState (e.inverted, juce::dontSendNotification);

    const auto& f = c.feedback;
    feedbackEnabled.setToggleState (f.enabled, juce::dontSendNotification);
    // Stays 0 (no device) unless an output's identifier matches; an empty deviceId never matches,
    // and the last match wins.
    int output = 0;
    for (int i = 0; i < midiOutputs.size(); ++i)
        if (midiOutputs.getReference (i).identifier == f.deviceId && f.deviceId.isNotEmpty())
            output = i + 1;
    select (outputDevice, output);
    // Feedback has no Any item, so only channels 1..16 are shown, as ids 2..17.
    select (outputChannel, f.channel >= 1 && f.channel <= 16 ? f.channel + 1 : 0);
    for (size_t i = 0; i < feedbackCc.size(); ++i)
        feedbackCc[i].setText (juce::String (f.cc[i]));
    onValue.setText (juce::String (f.onValue));
    offValue.setText (juce::String (f.offValue));
    sendProgram.setToggleState (f.sendProgram, juce::dontSendNotification);
    sendClock.setToggleState (f.sendClock, juce::dontSendNotification);
    bankSelect.setToggleState (c.bankSelect, juce::dontSendNotification);
    select (programChannel, c.programChannel >= 0 && c.programChannel <= 16 ? c.programChannel + 1 : 0);
    loadingEdits = false;
    resized();
}

FootController::Config ControllerPanel::configForTest() const
{
    FootController::Config c;
    // Nothing selected gives -1 here, which foot validation rejects as a channel.
    c.channel = switchChannel.getSelectedId() - 1;
    c.holdMs = holdTime.value();
    c.activeSwitches = switchCount.getSelectedId();
    for (int i = 0; i < FootController::maxSwitches; ++i)
    {
        const auto& row = *rows[(size_t) i];
        // An empty or non-numeric CC field and an unselected action both pass through as -1.
        c.switches[(size_t) i] = { row.cc.value(), static_cast<FootController::Action> (row.tap.getSelectedId() - 1),
                                   static_cast<FootController::Action> (row.hold.getSelectedId() - 1) };
    }
    return c;
}

MidiRouter::Config ControllerPanel::midiEdits() const
{
    // Starts from the router's current config, so fields this panel does not edit, and a deviceId
    // with no output chosen, carry over.
    auto c = router.config();
    c.foot = configForTest();

    auto& e = c.expression;
    e.enabled = pedalEnabled.getToggleState();
    e.cc = pedalCc.value();
    e.channel = pedalChannel.getSelectedId() - 1;
    e.target = destinationKey();
    // Invalid text becomes NaN here and is left for router.configure to accept or refuse.
    e.minimum = readFloat (pedalMinimum);
    e.maximum = readFloat (pedalMaximum);
    e.curve = readFloat (pedalCurve);
    e.inverted = pedalInverted.getToggleState();

    auto& f = c.feedback;
    f.enabled = feedbackEnabled.getToggleState();
    const int output = outputDevice.getSelectedId();
    // Combo id n stands for midiOutputs[n - 1], so the list and the combo must be rebuilt
    // together.
    if (output >= 1 && output <= midiOutputs.size())
        f.deviceId = midiOutputs.getReference (output - 1).identifier;
    f.channel = outputChannel.getSelectedId() - 1;
    for (size_t i = 0; i < feedbackCc.size(); ++i)
        f.cc[i] = feedbackCc[i].value();
    f.onValue = onValue.value();
    f.offValue = offValue.value();
    f.sendProgram = sendProgram.getToggleState();
    f.sendClock = sendClock.getToggleState();

    c.bankSelect = bankSelect.getToggleState();
    c.programChannel = programChannel.getSelectedId() - 1;
    return c;
}

void ControllerPanel::editsChanged()
{
    if (loadingEdits)
        return;
    // Any old error is dropped once the user edits again.
    errorText.clear();
    statusText = pendingStatus;
    resized();
    repaint();
}

bool ControllerPanel::applyEdits()
{
    const auto edits = midiEdits();
    if (const auto result = router.configure (edits); result.failed())
    {
        // When FootController accepts the switch mapping, the router's own message is shown;
        // otherwise footFault names the first switch problem.
        errorText = FootController::validConfig (edits.foot) ? result.getErrorMessage() : footFault (edits.foot);
        repaint();
        return false;
    }

    releaseAllTests();
    // A successful apply also ends any learn in progress and restores the learn buttons.
    learnTarget = -1;
    showLearnButtons();

    const auto applied = router.config();
    // Reloaded from what the router stored, not from the edits, so the widgets show the mapping
    // actually in use.
    loadEdits (applied.foot);
    loadMidiEdits (applied);

    errorText.clear();
    statusText = "Mapping applied. " + router.feedbackStatus;
    if (onFootConfigApplied)
        onFootConfigApplied (applied.foot);
    // The owner receives the applied config in encoded form.
    if (onMidiConfigApplied)
        onMidiConfigApplied (MidiRouter::encodeConfig (applied));
    repaint();
    return true;
}

void ControllerPanel::addToStatus (const juce::String& sentence)
{
    // trimStart keeps an empty status from starting with a space.
    statusText = (statusText.trimEnd() + " " + sentence).trimStart();
    repaint();
}

void ControllerPanel::refreshMidiOutputs()
{
    midiInputs = devices.inputs ? devices.inputs() : juce::Array<juce::MidiDeviceInfo>();
    // inputIdentities is rebuilt in step with midiInputs, so both share the same index.
    inputIdentities.clear();
    for (const auto& input : midiInputs)
        inputIdentities.push_back (MidiInputIdentity::of (input));

    midiOutputs = devices.outputs ? devices.outputs() : juce::Array<juce::MidiDeviceInfo>();
    // The shown device name is read before clearing so the same output can be chosen again after
    // the refresh.
    const auto shown = outputDevice.getText();
    outputDevice.clear (juce::dontSendNotification);
    int keep = 0;
    for (int i = 0; i < midiOutputs.size(); ++i)
    {
        outputDevice.addItem (midiOutputs.getReference (i).name, i + 1);
        if (shown.isNotEmpty() && midiOutputs.getReference (i).name == shown)
            keep = i + 1;
    }
    outputDevice.setTextWhenNothingSelected ("Choose MIDI output for feedback");
    // keep stays 0 when that output has gone, which leaves nothing selected.
    select (outputDevice, keep);
}

} // namespace ombrel
