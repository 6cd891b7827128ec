/*
 * Runs the guitar input setup. A MeasurementSession records a phrase while timerCallback polls it
 * and updates the readout and prompts. The finished readings feed the correction buttons. Each
 * correction starts from stateToChange, which keeps the first unchanged State as baseline, and
 * ends in commit, which passes the State on, redraws the EQ curve and re-derives which buttons are
 * enabled. trimApplied and masterSuggestionFresh tie each level suggestion to the measurement it
 * came from. undoSetup restores only the sections flagged in trimChanged, masterChanged and
 * inputEqChanged.
 */
#include "panels/GuitarSetupPanel.h"

#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "panels/AssistMeasurement.h"
#include "panels/GuitarReference.h"
#include "panels/ToneAssist.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int margin = 24;
constexpr int panelWidth = 960;
constexpr int panelHeight = 870;
// Must fall inside the 30 px band resized leaves after the measure row, whose bottom is at y 142
// (24 + 36 + 40 + 8 + 34).
constexpr int progressBarY = 164;
/** Tall enough that the response graph keeps 96 px above the band faders while the advanced row is open. */
constexpr int inputEqHeight = 384;
/** Output peaks at or below this carry no live rig to set the master level from. */
constexpr float silentOutputDb = -80.0f;

/** The curve that matching, suggesting and resetting start from: centres 100 .. 8000 Hz, Q 1.1,
    both cuts off. */
ParametricEq::Settings defaultCurveWith (const std::array<float, 6>& gains)
{
    // A default Settings already carries the start curve; only the gains are taken from the
    // argument.
    ParametricEq::Settings curve;
    std::copy (gains.begin(), gains.end(), curve.gains.begin());
    return curve;
}
} // namespace

GuitarSetupPanel::GuitarSetupPanel (Engine& e, const juce::var& guitarReference)
    : engine (e), session (e, [this] { return clock(); })
{
    // The session's lambda calls clock at call time, not at construction. Assigning it in the body
    // works, and tests can replace it later.
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    assistUI::styleLabel (title, 27.0f, true);
    assistUI::styleLabel (instructions, 13.0f, false);
    assistUI::styleLabel (readout, 12.0f, false);
    assistUI::styleLabel (referenceCaption, 10.0f, true);
    assistUI::styleLabel (status, 13.0f, false);
    title.setText ("Guitar Setup", juce::dontSendNotification);
    instructions.setText ("Keep your usual pickup and guitar volume. Play open chords, low and high notes, then a "
                          "strong strum and a short pause. Keep expression volume fully up.",
                          juce::dontSendNotification);
    readout.setText ("Measure first for input trim and live-rig output headroom suggestions.", juce::dontSendNotification);
    referenceCaption.setText ("GUITAR REFERENCE / PICKUP", juce::dontSendNotification);
    status.setText ("Input EQ is independent of the effect chain. Tone Assist uses local measurements, not a trained "
                    "AI model. Enable audio to measure the current rig's output.",
                    juce::dontSendNotification);

    assistUI::styleButton (measureButton, true);
    assistUI::styleButton (suggestButton, true);
    for (auto* b : { &previewToneAssistButton, &saveReferenceButton, &trimButton, &masterButton, &matchButton,
                     &resetEqButton, &undoButton })
        assistUI::styleButton (*b, false);

    assistUI::addDurations (duration, "Guitar measurement duration");

    nameField.setTextToShowWhenEmpty ("e.g. My HSS / bridge pickup", productColour (0xff9eacc2));
    nameField.setInputRestrictions (GuitarReference::maximumNameLength);
    nameField.setFont (interfaceFont (12.0f, false));
    nameField.setIndents (9, 7);
    nameField.setTitle ("Guitar reference name");
    // The stored name shows even when the rest of the record is refused.
    nameField.setText (GuitarReference::nameOf (guitarReference), juce::dontSendNotification);
    // Only a record that read accepts becomes the reference; otherwise hasReference stays false
    // and Match stays disabled.
    if (const auto reference = GuitarReference::read (guitarReference))
    {
        referenceReadings = *reference;
        hasReference = true;
    }

    previewToneAssistButton.onClick = [this] {
        // A running measurement is cancelled before Tone Assist opens, so it is not left recording
        // behind it.
        session.cancel();
        updateButtons();
        if (onOpenToneAssist)
            onOpenToneAssist();
    };
    measureButton.onClick = [this] { startMeasurement(); };
    trimButton.onClick = [this] { applyInputTrim(); };
    masterButton.onClick = [this] { applyMasterLevel(); };
    saveReferenceButton.onClick = [this] { saveMeasuredReference(); };
    matchButton.onClick = [this] { matchReference(); };
    undoButton.onClick = [this] { undoSetup(); };
    // An empty brace list gives six zero gains, so Reset yields a flat curve.
    resetEqButton.onClick = [this] { applyInputCurve (defaultCurveWith ({})); };
    suggestButton.onClick = [this] { generateInputSuggestion(); };
    // Each editor change commits at once and marks the input EQ as changed for Undo.
    editor.onChange = [this] (const ParametricEq::Settings& curve) { applyInputCurve (curve); };

    editor.setSampleRate (assistUI::displaySampleRate (engine.sampleRate.load()));
    editor.showCurve (ParametricEq::read (engine.state(), true));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &title, &instructions, &readout, &referenceCaption, &status, &previewToneAssistButton, &measureButton,
             &suggestButton, &saveReferenceButton, &trimButton, &masterButton, &matchButton, &resetEqButton,
             &undoButton, &duration, &styleControls, &editor, &nameField })
        addAndMakeVisible (c);

    setSize (panelWidth, panelHeight);
    updateButtons();
    startTimerHz (assistUI::pollHz);
}

GuitarSetupPanel::~GuitarSetupPanel()
{
    // The timer stops first, so no tick polls the session while it is being cancelled.
    stopTimer();
    session.cancel();
}

int GuitarSetupPanel::durationSeconds() const
{
    // The selected item ID is read directly as the number of seconds.
    return duration.getSelectedId();
}

float GuitarSetupPanel::livePeakDb() const
{
    const auto& readings = session.readings();
    // The louder of the two outputs counts; for example, -12 and -30 dBFS give -12.
    return std::max (readings.output1PeakDb, readings.output2PeakDb);
}

//==================================================================================================
// Measurement

void GuitarSetupPanel::startMeasurement()
{
    // A press during a run does nothing, so a running session is never restarted.
    if (session.isMeasuring())
        return;
    trimApplied = false;
    // A new measurement allows one trim and makes the master suggestion usable again.
    masterSuggestionFresh = true;
    session.start (durationSeconds());
    updateButtons();
    status.setText (assistUI::firstPrompt, juce::dontSendNotification);
    repaint();
}

void GuitarSetupPanel::timerCallback()
{
    // The context is checked on every tick, even when idle, so an input or rate change also
    // expires a finished measurement.
    if (! refreshMeasurementContext() || ! session.isMeasuring())
        return;

    const auto found = session.poll();
    const auto& readings = session.readings();
    if (found == MeasurementSession::Poll::listening)
    {
        // With progress 0.5 and a 10 s duration, the readout shows "Listening: 5.0 / 10 seconds".
        readout.setText ("Listening: " + juce::String (readings.progress * (float) durationSeconds(), 1) + " / "
                             + juce::String (durationSeconds()) + " seconds",
                         juce::dontSendNotification);
        status.setText (assistUI::measurementPrompt (readings.progress, true), juce::dontSendNotification);
        repaint();
    }
    else if (found == MeasurementSession::Poll::finished)
    {
        acceptMeasurement (readings);
        repaint();
    }
    else
    {
        // Any other poll result means the run stopped; updateButtons unlocks the controls that
        // were disabled while measuring.
        updateButtons();
        status.setText ("Measurement stopped. Check that an audio input is running, then record again.",
                        juce::dontSendNotification);
        repaint();
    }
}

bool GuitarSetupPanel::refreshMeasurementContext()
{
    editor.setSampleRate (assistUI::displaySampleRate (engine.sampleRate.load()));

    if (! session.expireIfContextChanged())
        return true;

    trimApplied = false;
    // Apply master stays off until a new measurement is taken.
    masterSuggestionFresh = false;
    updateButtons();
    readout.setText ("Measurement expired after an input change.", juce::dontSendNotification);
    status.setText ("The input channel or sample rate changed. Record again before using measured level or EQ "
                    "suggestions. Your manual input EQ is kept.",
                    juce::dontSendNotification);
    repaint();
    return false;
}

void GuitarSetupPanel::acceptMeasurement (const CalibrationReadings& measured)
{
    // The readings are accepted before the context check. A change during the run then takes the
    // expiry path and its message instead of offering them.
    session.accept (measured);
    if (! refreshMeasurementContext())
        return;

    trimApplied = false;
    masterSuggestionFresh = true;
    updateReadout();
    updateButtons();

    const auto& readings = session.readings();
    // Clipping is tested first, so its message wins even when the signal was otherwise valid.
    if (readings.clipped)
        status.setText ("Input clipped. Lower the interface or GE1000 USB send level and record again.",
                        juce::dontSendNotification);
    else if (readings.signalValid)
        status.setText ("Measurement ready. Apply a level suggestion, save a reference, or suggest an input EQ. No "
                        "correction is automatic.",
                        juce::dontSendNotification);
    else
        status.setText ("Not enough guitar signal. Check the selected input and play a fuller phrase.",
                        juce::dontSendNotification);
}

void GuitarSetupPanel::updateReadout()
{
    const auto& readings = session.readings();
    readout.setText ("Input peak " + juce::String (readings.inputPeakDb, 1) + " dBFS / live output "
                         + juce::String (livePeakDb(), 1) + " dBFS\nSuggested trim "
                         + juce::String (readings.suggestedInputTrimDb, 1) + " dB / master "
                         + juce::String (readings.suggestedOutputDb, 1) + " dB",
                     juce::dontSendNotification);
}

//==================================================================================================
// Corrections

State GuitarSetupPanel::stateToChange()
{
    auto s = engine.state();
    // Only the first change stores the baseline, so Undo goes back to the State before any of the
    // panel's edits, not just the last one.
    if (! baseline)
        baseline = s;
    return s;
}

void GuitarSetupPanel::applyInputTrim()
{
    // One trim per measurement. After a trim, the measured levels no longer describe the input.
    if (! refreshMeasurementContext() || ! session.usable() || session.readings().clipped || trimApplied)
        return;
    auto s = stateToChange();
    s.inputDb = session.readings().suggestedInputTrimDb;
    trimChanged = true;
    trimApplied = true;
    // The trim changes the level reaching the output, so the master suggestion goes stale.
    masterSuggestionFresh = false;
    commit (s);
    status.setText ("Input trim applied. Measure again before applying a master-level suggestion.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::applyMasterLevel()
{
    // A live output at or below -80 dBFS, such as -90, gives no master level.
    if (! refreshMeasurementContext() || ! session.usable() || ! masterSuggestionFresh || livePeakDb() <= silentOutputDb)
        return;
    auto s = stateToChange();
    s.outputDb = session.readings().suggestedOutputDb;
    masterChanged = true;
    masterSuggestionFresh = false;
    commit (s);
    status.setText ("Master level updated from the measured live rig, with headroom for stronger playing.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::saveMeasuredReference()
{
    if (! refreshMeasurementContext() || ! session.usable() || session.readings().clipped)
        return;
    // The readings are copied, so later measurements do not change the saved reference.
    referenceReadings = session.readings();
    hasReference = true;
    const auto record = GuitarReference::record (nameField.getText(), referenceReadings);
    if (onReferenceSaved)
        onReferenceSaved (record);
    status.setText ("Reference saved. Use the same phrase when comparing another guitar or pickup.",
                    juce::dontSendNotification);
    updateButtons();
}

void GuitarSetupPanel::matchReference()
{
    if (! refreshMeasurementContext() || ! session.usable() || session.readings().clipped || ! hasReference)
        return;
    // The engine's match takes the measurement to correct first and the reference second, and gives
    // the gains that bring the first to the band balance of the second.
    applyInputCurve (defaultCurveWith (Engine::suggestEqMatch (session.readings(), referenceReadings)));
    status.setText ("Input EQ matched to your reference, within +/-3 dB per band. Use the same phrase and pickup "
                    "setting for meaningful comparisons.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::generateInputSuggestion()
{
    if (! refreshMeasurementContext() || ! session.usable())
        return;
    const auto suggestion = ToneAssist::suggest (session.readings(), styleControls.options());
    // A failed suggestion leaves the State untouched and shows the suggestion's own message.
    if (! suggestion.ok)
    {
        status.setText (suggestion.message, juce::dontSendNotification);
        return;
    }
    applyInputCurve (defaultCurveWith (suggestion.sixBandDb));
    status.setText ("Local input EQ applied. Fine-tune the six bands or Undo setup to compare. The movable EQ pedals "
                    "remain unchanged.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::applyInputCurve (const ParametricEq::Settings& curve)
{
    // Curve changes are refused while measuring, so the EQ under measurement stays fixed.
    if (session.isMeasuring())
        return;
    auto s = stateToChange();
    ParametricEq::write (s, curve, true);
    inputEqChanged = true;
    // Any EQ change makes the measured output level stale for the master suggestion.
    masterSuggestionFresh = false;
    commit (s);
    status.setText ("Input EQ updated. Measure again to refresh the live-output headroom suggestion.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::undoSetup()
{
    // With no baseline there is nothing to restore.
    if (! baseline || session.isMeasuring())
        return;
    // Starts from the present State, so edits made elsewhere since the baseline survive the undo.
    auto s = engine.state();
    if (trimChanged)
        s.inputDb = baseline->inputDb;
    if (masterChanged)
        s.outputDb = baseline->outputDb;
    if (inputEqChanged)
        ParametricEq::write (s, ParametricEq::read (*baseline, true), true);
    baseline.reset();
    // Clearing the baseline and flags makes the next change record a fresh baseline.
    masterSuggestionFresh = trimChanged = masterChanged = inputEqChanged = false;
    commit (s);
    status.setText ("Input trim, master and input EQ restored. Other effect settings were kept.",
                    juce::dontSendNotification);
}

void GuitarSetupPanel::commit (const State& edited)
{
    // The handler replaces engine.setState; it does not run alongside it.
    if (onStateEdited)
        onStateEdited (edited);
    else
        engine.setState (edited);
    // The curve is drawn from the edited State, not read back from the engine, so it matches what
    // was just sent.
    editor.showCurve (ParametricEq::read (edited, true));
    updateButtons();
}

void GuitarSetupPanel::updateButtons()
{
    const auto usable = session.usable();
    const auto measuring = session.isMeasuring();
    const auto& readings = session.readings();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &measureButton, &duration, &styleControls, &editor, &nameField, &resetEqButton })
        c->setEnabled (! measuring);
    trimButton.setEnabled (usable && ! readings.clipped && ! trimApplied);
    // Same conditions as applyMasterLevel, so the button is enabled exactly when a press would
    // act.
    masterButton.setEnabled (usable && masterSuggestionFresh && livePeakDb() > silentOutputDb);
    saveReferenceButton.setEnabled (usable && ! readings.clipped);
    suggestButton.setEnabled (usable && ! readings.clipped);
    matchButton.setEnabled (usable && hasReference && ! readings.clipped);
    undoButton.setEnabled (! measuring && baseline.has_value());
    // Always enabled; its click cancels any running measurement.
    previewToneAssistButton.setEnabled (true);
}

//==================================================================================================
// Layout and painting

void GuitarSetupPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto titleRow = area.removeFromTop (36);
    previewToneAssistButton.setBounds (titleRow.removeFromRight (180).withSizeKeepingCentre (180, 32));
    title.setBounds (titleRow);
    instructions.setBounds (area.removeFromTop (40));
    area.removeFromTop (8);

    auto measureRow = area.removeFromTop (34);
    measureButton.setBounds (measureRow.removeFromLeft (175));
    measureRow.removeFromLeft (10);
    duration.setBounds (measureRow.removeFromLeft (130));
    measureRow.removeFromLeft (16);
    readout.setBounds (measureRow);
    area.removeFromTop (30);   // the progress bar's room, at y 164

    auto styleRow = area.removeFromTop (50);
    suggestButton.setBounds (styleRow.removeFromRight (180).withTrimmedTop (18));
    styleRow.removeFromRight (16);
    styleControls.setBounds (styleRow);
    area.removeFromTop (12);

    editor.setBounds (area.removeFromTop (inputEqHeight));
    area.removeFromTop (12);
    referenceCaption.setBounds (area.removeFromTop (18));
    auto nameRow = area.removeFromTop (32);
    saveReferenceButton.setBounds (nameRow.removeFromRight (190));
    nameRow.removeFromRight (10);
    nameField.setBounds (nameRow);
    area.removeFromTop (12);

    auto buttons = area.removeFromTop (34);
    // Five buttons share four 10 px gaps. At the fixed 912 px inner width, each is (912 - 40) / 5
    // = 174 px.
    const auto buttonWidth = (buttons.getWidth() - 4 * 10) / 5;
    for (auto* b : { &trimButton, &masterButton, &matchButton, &resetEqButton, &undoButton })
    {
        b->setBounds (buttons.removeFromLeft (buttonWidth));
        buttons.removeFromLeft (10);
    }
    area.removeFromTop (12);
    // At the fixed 870 px height, the status label gets the remaining 108 px.
    status.setBounds (area);
}

void GuitarSetupPanel::paint (juce::Graphics& g)
{
    // The progress bar is drawn at progressBarY, in the gap resized leaves after the measure row.
    assistUI::paintMeasuringPanel (g, getWidth(), session.isMeasuring(), session.readings().progress, progressBarY,
                                   0xff2d3d55);
}

} // namespace ombrel
