/*
 * Runs the Tone Assist dialog. The constructor stores the edited State as beforeState and connects
 * every control to a method. It then starts a poll timer. Each tick first checks the measurement
 * context through refreshMeasurementContext, then polls the MeasurementSession; a finished poll
 * goes to acceptMeasurement and then to generateSuggestion, which loads ToneAssist::suggest's
 * curve into the editor. Edits are heard only while showingAfter, and restorePreview takes the
 * preview out before a measurement and on destruction. updateButtons works out every enabled and
 * toggle state from rigCurrent, the session and guitarRig, so it follows each change of these.
 */
#include "panels/ToneAssistPanel.h"

#include "engine/Engine.h"
#include "panels/AssistMeasurement.h"

namespace ombrel
{
namespace
{
constexpr int margin = 24;
constexpr int panelWidth = 960;
constexpr int guitarHeight = 834;
constexpr int manualHeight = 684;
constexpr int progressBarY = 150;
} // namespace

ToneAssistPanel::ToneAssistPanel (Engine& e, bool input, int editedVoice)
    : engine (e),
      inputMode (input),
      voice (input ? 0 : editedVoice),
      guitarRig (readState().product == guitar),
      session (e, [this] { return clock(); })
{
    // session's lambda reads clock each time it is called, so this default applies even though
    // session was built first, and a later replacement takes effect too.
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    beforeState = readState();

    assistUI::styleLabel (title, 27.0f, true);
    assistUI::styleLabel (intro, 13.0f, false);
    assistUI::styleLabel (note, 13.0f, false);
    assistUI::styleLabel (progressLabel, 12.0f, false);
    assistUI::styleLabel (compensationLabel, 12.0f, false);
    if (guitarRig)
    {
        title.setText (inputMode ? "Input Tone Assist" : "Tone Assist EQ", juce::dontSendNotification);
        intro.setText ("Use your usual pickup and guitar volume. Play chords, low and high notes, and a strong strum. "
                       "Local analysis suggests a starting point; compare it by ear.",
                       juce::dontSendNotification);
        note.setText ("No audio is uploaded. This is local signal analysis, not a trained AI model. Your existing EQ "
                      "stays unchanged until Preview or Apply.",
                      juce::dontSendNotification);
    }
    else
    {
        title.setText (inputMode ? "Input EQ" : "Parametric EQ", juce::dontSendNotification);
        intro.setText ("Shape this instrument manually, then compare Before / After and Apply. Measurement-based "
                       "suggestions are not enabled for this product yet.",
                       juce::dontSendNotification);
        note.setText ("Manual EQ. Your preset remains unchanged until Preview or Apply.", juce::dontSendNotification);
        measureButton.setButtonText ("Manual EQ only");
    }
    compensationLabel.setText ("Output compensation", juce::dontSendNotification);

    assistUI::styleButton (measureButton, true);
    assistUI::styleButton (applyButton, true);
    for (auto* b : { &suggestButton, &beforeButton, &afterButton, &resetButton, &cancelButton })
        assistUI::styleButton (*b, false);

    assistUI::addDurations (duration, "Measurement duration");
    // A new duration only changes which controls are enabled; it starts nothing.
    duration.onChange = [this] { updateButtons(); };

    editor.setSampleRate (displaySampleRate());
    editor.showCurve (ParametricEq::read (beforeState, inputMode));
    // Editor changes are written to the rig only while After is selected; otherwise the draft
    // stays silent.
    editor.onChange = [this] (const ParametricEq::Settings&) {
        if (showingAfter)
            writePreview (draft());
        updateButtons();
    };

    compensation.setSliderStyle (juce::Slider::LinearHorizontal);
    compensation.setTextBoxStyle (juce::Slider::TextBoxRight, false, 78, 24);
    // The range is wider than the suggestion's -3..0 dB, which leaves room for manual output gain.
    compensation.setRange (-12.0, 12.0, 0.1);
    compensation.setTextValueSuffix (" dB");
    compensation.setTitle ("Output compensation");
    // Starts from the stored level without notification, so building the panel writes no preview.
    compensation.setValue (beforeState.assistLevel, juce::dontSendNotification);
    compensation.onValueChange = [this] {
        // Keeps the output gain of the editor's drawn curve in step with the slider.
        editor.settings.outputDb = (float) compensation.getValue();
        editor.repaint();
        if (showingAfter)
            writePreview (draft());
    };

    measureButton.onClick = [this] { startMeasurement(); };
    suggestButton.onClick = [this] { generateSuggestion(); };
    beforeButton.onClick = [this] { showBefore(); };
    afterButton.onClick = [this] { previewAfter(); };
    applyButton.onClick = [this] { apply(); };
    resetButton.onClick = [this] { reset(); };
    cancelButton.onClick = [this] { cancel(); };
    styleControls.onChange = [this] {
        // Re-suggests only when readings are complete; otherwise generateSuggestion would show
        // suggest's unfinished-recording refusal as the status.
        if (session.readings().complete)
            generateSuggestion();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &title, &intro, &note, &editor, &beforeButton, &afterButton, &resetButton, &cancelButton, &applyButton })
        addAndMakeVisible (c);
    // Measurement controls appear only for a guitar rig; resized leaves their rows out otherwise.
    if (guitarRig)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &measureButton, &duration, &styleControls, &suggestButton, &progressLabel })
            addAndMakeVisible (c);
    // Only the voice EQ has an output compensation; in input mode the draft's output stays 0.
    if (! inputMode)
    {
        addAndMakeVisible (compensationLabel);
        addAndMakeVisible (compensation);
    }

    setWantsKeyboardFocus (true);
    setSize (panelWidth, guitarRig ? guitarHeight : manualHeight);
    updateButtons();
    startTimerHz (assistUI::pollHz);
}

ToneAssistPanel::~ToneAssistPanel()
{
    // The timer stops and the session is cancelled before the preview comes out, so no poll
    // follows.
    stopTimer();
    session.cancel();
    // Closing without Apply always takes the preview out.
    restorePreview();
}

double ToneAssistPanel::displaySampleRate() const
{
    // Reads the engine's atomic sample rate and converts it for display through the assistUI
    // helper.
    return assistUI::displaySampleRate (engine.sampleRate.load());
}

int ToneAssistPanel::durationSeconds() const
{
    // The selected item id is taken directly as the number of seconds.
    return duration.getSelectedId();
}

void ToneAssistPanel::setStatus (const juce::String& text)
{
    note.setText (text, juce::dontSendNotification);
}

//==================================================================================================
// Measurement and suggestion

void ToneAssistPanel::startMeasurement()
{
    // Does nothing for a non-guitar rig, after invalidatePreview, or while a measurement runs, so
    // a second click cannot restart a measurement.
    if (! guitarRig || ! rigCurrent || session.isMeasuring())
        return;

    // The phrase must be measured through the rig as it is, not through a preview.
    restorePreview();
    // The old suggestion is dropped because it belongs to the previous readings.
    suggestion = {};
    session.start (durationSeconds());
    updateButtons();
    setStatus (assistUI::firstPrompt);
}

bool ToneAssistPanel::refreshMeasurementContext()
{
    // Runs on every call, so the drawn curve follows a rate change even when nothing expires.
    editor.setSampleRate (displaySampleRate());

    // A true result means the session expired its readings; false means the context held and the
    // caller goes on.
    if (! session.expireIfContextChanged())
        return true;

    // Only the suggestion and the measurement go; the editor's curve is left untouched.
    suggestion = {};
    updateButtons();
    progressLabel.setText ("Measurement expired after an input change.", juce::dontSendNotification);
    setStatus ("The input channel or sample rate changed. Record again for a new suggestion. Your manual EQ draft "
               "is kept.");
    repaint();
    return false;
}

void ToneAssistPanel::timerCallback()
{
    // Context checking runs on every tick, even when no measurement is running.
    if (! refreshMeasurementContext() || ! session.isMeasuring())
        return;

    const auto found = session.poll();
    const auto& readings = session.readings();
    if (found == MeasurementSession::Poll::stopped)
    {
        updateButtons();
        setStatus ("Measurement stopped. Check that an audio input is running, then record again.");
        repaint();
        return;
    }

    // Converts the 0..1 progress into seconds; for example, progress 0.5 with 10 s shows "5.0 / 10
    // seconds".
    progressLabel.setText (juce::String (readings.progress * (float) durationSeconds(), 1) + " / "
                               + juce::String (durationSeconds()) + " seconds",
                           juce::dontSendNotification);

    if (found == MeasurementSession::Poll::finished)
    {
        acceptMeasurement (readings);
        repaint();
    }
    else
    {
        setStatus (assistUI::measurementPrompt (readings.progress, false));
        repaint();
    }
}

void ToneAssistPanel::acceptMeasurement (const CalibrationReadings& measured)
{
    // The readings are taken first, and the context is checked afterwards; a suggestion follows
    // only if the context still holds.
    session.accept (measured);
    if (refreshMeasurementContext())
    {
        generateSuggestion();
        updateButtons();
    }
}

void ToneAssistPanel::generateSuggestion()
{
    // refreshMeasurementContext comes last, so its expiry and status change happen only when the
    // cheaper checks pass.
    if (! guitarRig || ! rigCurrent || session.isMeasuring() || ! refreshMeasurementContext())
        return;

    suggestion = ToneAssist::suggest (session.readings(), styleControls.options());
    if (! suggestion.ok)
    {
        setStatus (suggestion.message);
        updateButtons();
        return;
    }

    ParametricEq::Settings curve;   // both cuts off at 20 and 20000 Hz, Q 1.1
    if (inputMode)
    {
        std::copy (suggestion.sixBandDb.begin(), suggestion.sixBandDb.end(), curve.gains.begin());
    }
    else
    {
        // The voice EQ uses all bands. With octave data it takes the ten octave gains at the
        // octave centres; otherwise the six gains fill the first bands at the default frequencies.
        curve.bandCount = ParametricEq::maxBands;
        curve.outputDb = suggestion.outputCompensationDb;
        if (suggestion.octaveReady)
        {
            curve.gains = suggestion.octaveDb;
            curve.frequencies = ParametricEq::octaveCentres;
        }
        else
        {
            std::copy (suggestion.sixBandDb.begin(), suggestion.sixBandDb.end(), curve.gains.begin());
        }
    }
    editor.showCurve (curve);
    // In input mode the slider is hidden and its value is forced to 0 to match draft.
    compensation.setValue (inputMode ? 0.0 : suggestion.outputCompensationDb, juce::dontSendNotification);
    // The new curve is heard at once only while After is showing.
    if (showingAfter)
        auditionDraft();

    // Reports the count behind the shown curve; for example, input mode always uses the six-band
    // count.
    const auto bands = suggestion.octaveReady && ! inputMode ? suggestion.octaveBandCount : suggestion.bandCount;
    setStatus ("Suggestion ready from " + juce::String (bands)
               + " measured bands. Frequency/Q start broad; refine them manually. Compare Before/After, then Apply. "
                 "Manual adjustments can extend beyond the suggestion limit.");
    updateButtons();
}

void ToneAssistPanel::updateButtons()
{
    // During a measurement, or once rigCurrent is false, everything except Cancel is disabled.
    const auto usable = rigCurrent && ! session.isMeasuring();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &measureButton, &duration, &styleControls, &editor, &compensation, &beforeButton, &afterButton,
             &applyButton, &resetButton })
        c->setEnabled (usable);
    suggestButton.setEnabled (usable && session.readings().complete && guitarRig);
    // Measurement controls stay disabled for a non-guitar rig, whatever the state.
    if (! guitarRig)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &measureButton, &duration, &styleControls })
            c->setEnabled (false);
    cancelButton.setEnabled (true);
    beforeButton.setToggleState (! showingAfter, juce::dontSendNotification);
    // After is lit only when a preview is actually live; Before is lit whenever After is not
    // showing.
    afterButton.setToggleState (previewLive && showingAfter, juce::dontSendNotification);
}

//==================================================================================================
// Layout, painting, keys

void ToneAssistPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (36));
    intro.setBounds (area.removeFromTop (44));

    if (guitarRig)
    {
        area.removeFromTop (8);
        auto row = area.removeFromTop (34);
        measureButton.setBounds (row.removeFromLeft (175));
        row.removeFromLeft (10);
        duration.setBounds (row.removeFromLeft (130));
        row.removeFromLeft (16);
        progressLabel.setBounds (row);
        // This gap matches where paint draws the progress bar at progressBarY.
        area.removeFromTop (20);   // the progress bar's room

        auto styleRow = area.removeFromTop (50);
        // Trimmed by 18 so the button sits at the bottom of the 50 px style row.
        suggestButton.setBounds (styleRow.removeFromRight (154).withTrimmedTop (18));
        styleRow.removeFromRight (16);
        styleControls.setBounds (styleRow);
        area.removeFromTop (12);
    }
    else
    {
        area.removeFromTop (8);
    }

    editor.setBounds (area.removeFromTop (378));
    area.removeFromTop (8);
    auto compensationRow = area.removeFromTop (28);
    compensationLabel.setBounds (compensationRow.removeFromLeft (160));
    compensation.setBounds (compensationRow);

    area.removeFromTop (12);
    auto buttons = area.removeFromTop (36);
    beforeButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (8);
    afterButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (12);
    resetButton.setBounds (buttons.removeFromLeft (88));
    // Apply and Cancel are laid out from the right edge; the others are laid out from the left.
    applyButton.setBounds (buttons.removeFromRight (144));
    buttons.removeFromRight (10);
    cancelButton.setBounds (buttons.removeFromRight (100));

    area.removeFromTop (14);
    // The note takes whatever height is left.
    note.setBounds (area);
}

void ToneAssistPanel::paint (juce::Graphics& g)
{
    assistUI::paintMeasuringPanel (g, getWidth(), session.isMeasuring(), session.readings().progress, progressBarY,
                                   0xff2c3c54);
}

bool ToneAssistPanel::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they pass on to parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    cancel();
    return true;
}

} // namespace ombrel
