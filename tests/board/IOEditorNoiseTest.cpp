/*
 * Tests the port editor's noise-reduction section and analysis panels by pushing settings and
 * engine status through setNoiseReduction, then reading labels, button texts, enabled states and
 * stored readings. Clicks and self-check hooks are logged through EditorCalls, whose text joins
 * requests with " | ", so the tests can check both which requests are sent and their order. Most
 * tests first select the input port with setState(0, {}) and give the editor devices, because
 * without a device and channel the whole section stays locked whatever status arrives.
 */
#include "IOEditorTestSupport.h"

#include "model/ThemeColour.h"

#include <gtest/gtest.h>

// The port editor's noise-reduction section and readings: the status sentence and control states pushed from
// the engine's records, the requests its clicks send, and the analysis panels fed by port.

namespace ioEditorNoiseTest
{
using namespace korvane::test;
using ombrel::NoiseReductionSettings;
using ombrel::NoiseReductionStatus;

namespace
{
// A status that is only learning, with every other field at its default; progress is passed
// through unclamped, so out-of-range values test the editor's own clamping.
NoiseReductionStatus learning (float progress)
{
    NoiseReductionStatus s;
    s.learning = true;
    s.progress = progress;
    return s;
}

// The defaults give a ready profile whose latency is 128 samples at 48 kHz, which is 2.67 ms and
// is shown as 2.7 ms.
NoiseReductionStatus ready (float noiseDb = -70.0f, int latency = 128, double rate = 48000.0)
{
    NoiseReductionStatus s;
    s.profileReady = true;
    s.noiseRmsDb = noiseDb;
    s.latencySamples = latency;
    s.sampleRate = rate;
    return s;
}

// With withProfile the failure is built on top of ready(), so the editor sees a failed run over a
// profile that still exists.
NoiseReductionStatus failed (int reason, bool withProfile)
{
    auto s = withProfile ? ready() : NoiseReductionStatus();
    s.learningFailed = true;
    s.failure = reason;
    return s;
}

// The second value, 12, is the amount that later shows up in requests such as "noise on 12".
const NoiseReductionSettings off { false, 12.0f };
const NoiseReductionSettings on { true, 12.0f };
} // namespace

TEST (IOEditorNoise, StatusSentenceFromThePushedStatus)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    editor.setState (0, {});
    giveDevices (editor);

    // The remaining time is 3 s times (1 - progress) after clamping progress to 0..1, so 0.2 gives
    // 2.4 s, 1.7 gives 0.0 s and -2 gives 3.0 s. Reasons 1, 2, 3 and 5 each have their own
    // sentence, while 4 and any unknown code get the generic one. Latency in ms is samples / rate
    // * 1000, so 256 / 44100 gives 5.8 ms. A rate of 0 drops the ms figure, and a latency of 0
    // drops the latency sentence altogether.
    const struct { const char* what; NoiseReductionSettings settings; NoiseReductionStatus status; const char* sentence; } cases[] {
        { "idle", off, {}, "No profile yet. Learn the noise before enabling reduction." },
        { "learning at 0.2", off, learning (0.2f), "Learning / 2.4 s remaining. Keep the strings muted." },
        { "learning at 0", on, learning (0.0f), "Learning / 3.0 s remaining. Keep the strings muted." },
        { "progress above 1", off, learning (1.7f), "Learning / 0.0 s remaining. Keep the strings muted." },
        { "progress below 0", off, learning (-2.0f), "Learning / 3.0 s remaining. Keep the strings muted." },
        { "clipped", off, failed (1, false), "Input clipped. Lower interface gain, then learn again." },
        { "too loud", off, failed (2, false), "Input too loud. Mute the strings, then learn again." },
        { "no input", off, failed (3, false), "No instrument input. Check device and channel, then learn again." },
        { "reason 4", off, failed (4, false), "Noise profile unavailable. Mute the strings, then learn again." },
        { "notes", off, failed (5, false), "Guitar notes detected. Mute the strings, then learn again." },
        { "unknown reason", off, failed (77, false), "Noise profile unavailable. Mute the strings, then learn again." },
        { "failed over an active profile", on, failed (2, true),
          "Input too loud. Mute the strings, then learn again. Previous profile is still active." },
        { "failed over a switched-off profile", off, failed (5, true),
          "Guitar notes detected. Mute the strings, then learn again. Previous profile is preserved." },
        { "active", on, ready(), "Active / noise -70.0 dBFS RMS. Added latency: 2.7 ms / 128 samples." },
        { "active at 44.1 kHz", on, ready (-81.26f, 256, 44100.0),
          "Active / noise -81.3 dBFS RMS. Added latency: 5.8 ms / 256 samples." },
        { "active without a rate", on, ready (-70.0f, 128, 0.0), "Active / noise -70.0 dBFS RMS. Added latency: 128 samples." },
        { "active without latency", on, ready (-70.0f, 0), "Active / noise -70.0 dBFS RMS." },
        { "ready but off", off, ready(), "Profile ready / noise -70.0 dBFS RMS." },
    };

    for (const auto& c : cases)
    {
        editor.setNoiseReduction (c.settings, c.status);
        EXPECT_EQ (editor.noiseStatusLabel.getText(), c.sentence) << c.what;
        // Only failed runs switch the label to the failure colour; every other case uses the
        // ordinary status colour.
        EXPECT_EQ (editor.noiseStatusLabel.findColour (juce::Label::textColourId),
                   c.status.learningFailed ? juce::Colour (0xffffb07c) : juce::Colour (0xff8b96ac))
            << c.what;
    }

    // Without a device, or with a channel outside the list, nothing can be learned whatever the engine says.
    for (auto devices : { 0, 1 })
    {
        // The first pass gives no selected device; the second selects a device but picks channel 1
        // from a list that has only index 0.
        if (devices == 0)
            editor.setDevices ({ "In A" }, {}, "", "", { "Input 1" }, 0, {});
        else
            editor.setDevices ({ "In A" }, {}, "In A", "", { "Input 1" }, 1, {});
        // Even a ready, enabled profile leaves the section locked, showing the prompt to choose a
        // device and channel.
        editor.setNoiseReduction (on, ready());
        EXPECT_FALSE (editor.hasNoiseInput());
        EXPECT_EQ (editor.noiseStatusLabel.getText(), "Choose an input device and instrument channel to learn noise.");
        for (juce::Component* c : { static_cast<juce::Component*> (&editor.learnButton), static_cast<juce::Component*> (&editor.resetProfileButton),
                                    static_cast<juce::Component*> (&editor.reductionSlider), static_cast<juce::Component*> (&editor.noiseEnableToggle),
                                    static_cast<juce::Component*> (&editor.listenRemovedToggle) })
            EXPECT_FALSE (c->isEnabled()) << c->getName();
    }
}

TEST (IOEditorNoise, ControlStatesThroughALearningRun)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    editor.setState (0, {});
    giveDevices (editor);

    auto listening = ready();
    listening.listening = true;

    const struct
    {
        const char* what;
        NoiseReductionSettings settings;
        NoiseReductionStatus status;
        // The expected enabled state of each control, plus the listen toggle's on state and
        // whether the progress bar is showing.
        bool enable, learn, cancel, reset, slider, listen, listenOn, bar;
        const char* learnText;
    } cases[] {
        { "idle", off, {}, false, true, false, false, true, false, false, false, "Learn noise / 3 seconds" },
        { "learning", off, learning (0.4f), false, false, true, false, false, false, false, true, "Learning noise..." },
        { "learning over a profile", on, [] { auto s = ready(); s.learning = true; return s; }(),
          false, false, true, false, false, false, false, true, "Learning noise..." },
        { "ready, off", off, ready(), true, true, false, true, true, false, false, false, "Learn noise / 3 seconds" },
        { "ready, on, listening", on, listening, true, true, false, true, true, true, true, false, "Learn noise / 3 seconds" },
        { "failed without a profile", off, failed (2, false), false, true, false, true, true, false, false, false,
          "Learn noise / 3 seconds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.setNoiseReduction (c.settings, c.status);
        EXPECT_EQ (editor.noiseEnableToggle.isEnabled(), c.enable);
        EXPECT_EQ (editor.noiseEnableToggle.getToggleState(), c.settings.enabled);
        EXPECT_EQ (editor.learnButton.isEnabled(), c.learn);
        EXPECT_EQ (editor.learnButton.getButtonText(), c.learnText);
        EXPECT_EQ (editor.cancelLearnButton.isEnabled(), c.cancel);
        EXPECT_EQ (editor.resetProfileButton.isEnabled(), c.reset);
        EXPECT_EQ (editor.reductionSlider.isEnabled(), c.slider);
        EXPECT_EQ (editor.listenRemovedToggle.isEnabled(), c.listen);
        EXPECT_EQ (editor.listenRemovedToggle.getToggleState(), c.listenOn);
        EXPECT_EQ (editor.learnProgressBar.isShowing(), c.bar);
        // The stored progress is the pushed value clamped to 0..1, the same clamping that feeds
        // the remaining-time sentence.
        EXPECT_EQ (editor.progressValue, juce::jlimit (0.0, 1.0, (double) c.status.progress));
    }
}

TEST (IOEditorNoise, ClicksSendRequestsInTheirOrder)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    editor.setState (0, {});
    giveDevices (editor);
    // Records every request the editor sends, so each expectation can compare the joined log text.
    EditorCalls calls (editor);

    const auto clickAndLog = [&] (juce::Component& c) {
        // Clearing first makes each result show only the requests caused by this one click.
        calls.clear();
        shown.click (c);
        return calls.text();
    };

    editor.setNoiseReduction (off, {});
    EXPECT_EQ (clickAndLog (editor.learnButton), "learn");
    // A disabled button sends nothing, so the log stays empty.
    EXPECT_EQ (clickAndLog (editor.cancelLearnButton), "") << "disabled while not learning";

    editor.setNoiseReduction (off, learning (0.5f));
    EXPECT_EQ (clickAndLog (editor.cancelLearnButton), "cancel");
    EXPECT_EQ (clickAndLog (editor.learnButton), "");

    editor.setNoiseReduction (off, ready());
    // Clicking the toggle from off asks for reduction on with the amount, 12, taken from the
    // pushed settings.
    EXPECT_EQ (clickAndLog (editor.noiseEnableToggle), "noise on 12");
    EXPECT_EQ (clickAndLog (editor.resetProfileButton), "reset profile");

    // Listening to the removed noise ends before the reduction is switched off or the profile forgotten.
    auto listening = ready();
    listening.listening = true;
    editor.setNoiseReduction (on, listening);
    // The status is pushed again before each click, because the previous click changed the
    // controls locally.
    EXPECT_EQ (clickAndLog (editor.noiseEnableToggle), "listen off | noise off 12");
    editor.setNoiseReduction (on, listening);
    EXPECT_EQ (clickAndLog (editor.resetProfileButton), "listen off | reset profile");
    editor.setNoiseReduction (on, listening);
    EXPECT_EQ (clickAndLog (editor.listenRemovedToggle), "listen off");
    editor.setNoiseReduction (on, ready());
    EXPECT_EQ (clickAndLog (editor.listenRemovedToggle), "listen on");

    calls.clear();
    shown.typeIntoSlider (editor.reductionSlider, "15");
    shown.typeIntoSlider (editor.reductionSlider, "40");
    // Typing 40 arrives as 18, so the slider's range caps the amount there, and every edit is sent
    // as an enabling request.
    EXPECT_EQ (calls.text(), "noise on 15 | noise on 18");
    // No preset state change is recorded, only device requests.
    EXPECT_TRUE (calls.states.empty()) << "noise reduction belongs to the device, not the preset";

    // The engine's next push wins over what the controls showed.
    editor.setNoiseReduction ({ true, 9.0f }, ready());
    // A push after local edits replaces the slider's 18 with the engine's 9.
    EXPECT_EQ (editor.reductionSlider.getValue(), 9.0);

    // The self-check hooks act only through enabled buttons.
    calls.clear();
    // Idle with no profile: cancel and reset are disabled, so only learn gets through.
    editor.setNoiseReduction (off, {});
    editor.cancelNoiseForTest();
    editor.resetNoiseForTest();
    editor.learnNoiseForTest();
    // While learning, learn and reset are disabled, so only cancel gets through.
    editor.setNoiseReduction (off, learning (0.1f));
    editor.learnNoiseForTest();
    editor.resetNoiseForTest();
    editor.cancelNoiseForTest();
    // A failure without a profile still enables reset, matching the control-state table, so reset
    // is logged.
    editor.setNoiseReduction (off, failed (3, false));
    editor.resetNoiseForTest();
    EXPECT_EQ (calls.text(), "learn | cancel | reset profile");
}

TEST (IOEditorNoise, TheSectionIsHiddenAndSilentOnTheOutputs)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    giveDevices (editor);
    EditorCalls calls (editor);
    auto listening = ready();
    listening.listening = true;

    // Ports 1 and 2 are outputs, where the noise section is never shown.
    for (int port : { 1, 2 })
    {
        editor.setState (port, {});
        editor.setNoiseReduction (on, listening);
        for (juce::Component* c : { static_cast<juce::Component*> (&editor.noiseHeading), static_cast<juce::Component*> (&editor.learnButton),
                                    static_cast<juce::Component*> (&editor.noiseStatusLabel), static_cast<juce::Component*> (&editor.learnProgressBar),
                                    static_cast<juce::Component*> (&editor.listenRemovedToggle), static_cast<juce::Component*> (&editor.noiseEnableToggle) })
            EXPECT_FALSE (c->isShowing());

        // Where the section would be on the input side, clicks land on the output column instead.
        shown.click (editor.leftContent, editor.learnButton.getBounds().getCentre());
        // Clicks at the spots where the input-side buttons sit land on the output column, and the
        // hooks and the learning push must not send anything either.
        shown.click (editor.leftContent, editor.resetProfileButton.getBounds().getCentre());
        editor.learnNoiseForTest();
        editor.resetNoiseForTest();
        editor.setNoiseReduction (on, learning (0.3f));
        editor.cancelNoiseForTest();
    }
    // Lets queued messages run before checking, so a request sent asynchronously would still show
    // up in the log.
    EditorWindow::settle();
    EXPECT_TRUE (calls.log.isEmpty()) << calls.text();
}

TEST (IOEditorNoise, ReadingsReachThePanelsOfTheSideShown)
{
    EditorWindow shown;
    auto& editor = *shown.editor;

    const auto meterAt = [] (float level) {
        ombrel::MeterDisplayState m;
        m.level = level;
        return m;
    };
    const auto spectrumAt = [] (float band0) {
        ombrel::SpectrumDisplayState s;
        s.rmsDb[0] = band0;
        return s;
    };

    // The port number is clamped into the three slots: 9 lands in slot 2 and -4 in slot 0. Because
    // -4 is pushed after port 0, it overwrites the input's -20 with -25.
    editor.setPortReadings (0, meterAt (-20.0f), spectrumAt (-21.0f));
    editor.setPortReadings (1, meterAt (-30.0f), spectrumAt (-31.0f));
    editor.setPortReadings (9, meterAt (-40.0f), spectrumAt (-41.0f));
    editor.setPortReadings (-4, meterAt (-25.0f), spectrumAt (-26.0f));
    EXPECT_EQ (editor.meters[2].level, -40.0f) << "port 9 is Out 2";
    EXPECT_EQ (editor.spectra[2].rmsDb[0], -41.0f);
    EXPECT_EQ (editor.meters[0].level, -25.0f) << "port -4 is the input";

    // The input caption mentions noise reduction only when the settings are on and a profile is
    // ready; output ports 1 and 2 both show Out 1 as the primary panel.
    const struct { int port; NoiseReductionSettings settings; NoiseReductionStatus status; const char* caption; float level; } cases[] {
        { 0, off, ready(), "INPUT / after Trim & EQ", -25.0f },
        { 0, on, {}, "INPUT / after Trim & EQ", -25.0f },
        { 0, on, ready(), "INPUT / after Noise Reduction, Trim & EQ", -25.0f },
        { 1, on, ready(), "OUT 1 / Left", -30.0f },
        { 2, off, {}, "OUT 1 / Left", -30.0f },
    };
    for (const auto& c : cases)
    {
        editor.setState (c.port, {});
        editor.setNoiseReduction (c.settings, c.status);
        EXPECT_EQ (editor.primaryAnalysis.heading, c.caption);
        EXPECT_EQ (editor.primaryAnalysis.meter.level, c.level);
        EXPECT_EQ (editor.primaryAnalysis.isOutput, c.port > 0);
        // Whichever port is selected, the secondary panel stays on Out 2.
        EXPECT_EQ (editor.secondaryAnalysis.heading, "OUT 2 / Right");
        EXPECT_EQ (editor.secondaryAnalysis.meter.level, -40.0f);
        EXPECT_TRUE (editor.secondaryAnalysis.isOutput);
    }

    // The meter and spectrum of the port shown.
    editor.setState (2, {});
    // With port 2 selected, setMeter and setSpectrum write to slot 2 only, leaving Out 1's -30 in
    // place.
    editor.setMeter (meterAt (-12.0f));
    editor.setSpectrum (spectrumAt (-13.0f));
    EXPECT_EQ (editor.meters[2].level, -12.0f);
    EXPECT_EQ (editor.secondaryAnalysis.spectrum.rmsDb[0], -13.0f);
    EXPECT_EQ (editor.meters[1].level, -30.0f);
}

} // namespace ioEditorNoiseTest
