/*
 * Drives the workspace's timer tick by hand with a stepped clock and checks what each tick leaves
 * on screen: status message expiry, the tempo beat light and its MIDI feedback, the level meter's
 * fall, and the tuner readout in the header. Each test builds its own JUCE runtime, temporary home
 * and MainComponent, moves clock.now by exact amounts, then calls timerCallback and reads the
 * result through the test-access helpers. The last test calls the usage summary helpers directly:
 * bucket labels for runtime figures, a time window that gathers overloads and peak DSP load, and
 * the signature string of a rig's route.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "app/WorkspaceUsage.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "midi/MidiOutputPort.h"
#include "model/ThemeColour.h"
#include "support/TempHome.h"

namespace workspaceTickTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{

/** A feedback output that keeps what it is sent. */
class RecordingOutput final : public ombrel::MidiOutputPort
{
public:
    // Shares the vector with the test, so the sent messages stay readable after the port is handed
    // to the router as a unique_ptr.
    explicit RecordingOutput (std::shared_ptr<std::vector<juce::MidiMessage>> into) : sent (std::move (into)) {}
    // Records instead of sending; each call appends one message in call order.
    void sendNow (const juce::MidiMessage& message) override { sent->push_back (message); }

private:
    std::shared_ptr<std::vector<juce::MidiMessage>> sent;
};
} // namespace

TEST (WorkspaceTick, NormalMessagesExpire4500MsAfterTheFirstTickThatFollowsThemErrorsNever)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    SteppedClock clock;
    MainComponent w (true, true);

    // However long the window stayed busy after setting a message (building the workspace on a slow machine),
    // the message lives 4500 ms from the first tick after it. The steps are exact in binary.
    for (const double busyMs : { 0.0, 4500.0, 60000.0 })
    {
        SCOPED_TRACE (busyMs);
        // The expiry counts from the tick, not from setMessage. For busyMs 4500, the message is
        // set at t and ticked at t+4500, is still shown at t+8999.75, and is blank at t+9000.
        w.setMessage ("Preset saved.", false);
        clock.now += busyMs;
        w.timerCallback();
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Preset saved.");
        clock.now += 4499.75;
        w.timerCallback();
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Preset saved.");
        // The last quarter millisecond reaches the expiry exactly, so the message clears on
        // equality, not only once the time is past it.
        clock.now += 0.25;
        w.timerCallback();
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "");
    }

    // An error message takes the error colour and gets no expiry, so an hour of ticks leaves it in
    // place.
    w.setMessage ("Preset file is damaged.", true);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    clock.now += 3600000.0;
    w.timerCallback();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Preset file is damaged.");

    // Clearing the message also resets the stored expiry to zero.
    w.setMessage ({}, false);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0);
}

TEST (WorkspaceTick, At120BpmTheBeatIsLit110MsOfEvery500AndFeedbackFollowsIt)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    SteppedClock clock;
    MainComponent w (true, true);

    auto rig = namedRig ("Tempo");
    rig.bpm = 120.0f;
    // The tempo must reach the engine; if it does not, the failure prints the status label to show
    // why.
    w.applyPreset (rig, -1, -1);
    ASSERT_EQ (w.getEngine().state().bpm, 120.0f) << ombrel::SelfCheckAccess::statusLabel (w).getText();

    auto sent = std::make_shared<std::vector<juce::MidiMessage>>();
    // The factory is replaced before configure, so enabling feedback opens the recording port and
    // not a real device.
    w.getEngine().midiRouter.openFeedbackOutput = [sent] (const juce::String&) -> std::unique_ptr<ombrel::MidiOutputPort> {
        return std::make_unique<RecordingOutput> (sent);
    };
    ombrel::MidiRouter::Config config;
    config.feedback.enabled = true;
    config.feedback.deviceId = "recorder";
    ASSERT_TRUE (w.getEngine().midiRouter.configure (config).wasOk());

    w.tapTempo (clock.now); // a first tap sets the beat's origin and leaves the tempo
    ASSERT_EQ (w.getEngine().state().bpm, 120.0f);
    const double origin = clock.now;
    struct Row
    {
        double at;
        bool lit;
    };
    for (const auto row : { Row { 0, true }, Row { 109, true }, Row { 110, false }, Row { 499, false }, Row { 500, true },
                            Row { 609.9, true }, Row { 610, false }, Row { 1000, true } })
    {
        // At 120 BPM a beat lasts 500 ms. Each row is an absolute offset from the tap. The light
        // is on from 0 to just under 110 ms of each period, so 609.9 is lit and 610 is dark.
        clock.now = origin + row.at;
        w.timerCallback();
        EXPECT_EQ (ombrel::SelfCheckAccess::presetBar (w)->beatLit, row.lit) << row.at;
        EXPECT_EQ (ombrel::SelfCheckAccess::presetBar (w)->tempo, 120);
    }

    // Feedback goes out only when the light changes. The eight ticks switch the light on, off, on,
    // off and on, which gives five values on the controller at cc[3]: 127 when lit and 0 when
    // dark.
    std::vector<int> beatValues;
    for (const auto& message : *sent)
        if (message.isController() && message.getControllerNumber() == config.feedback.cc[3])
            beatValues.push_back (message.getControllerValue());
    EXPECT_EQ (beatValues, (std::vector<int> { 127, 0, 127, 0, 127 }));
    // The router's atomic clock tempo follows the applied 120 BPM.
    EXPECT_EQ (w.getEngine().midiRouter.clockBpm.load(), 120.0);
}

TEST (WorkspaceTick, TheFirstMeterStepIsOneTwentyFourthOfASecond)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    SteppedClock clock;
    MainComponent w (true, true);

    // Input at 0 dBFS, then silence: the bar falls 24 dB/s over the tick's step.
    auto& meter = ombrel::SelfCheckAccess::board (w)->ports[0]->meter;
    // Level and peak start at 0 dBFS. The first tick counts as a 1/24 s step, and 24 dB/s over
    // 1/24 s gives -1 dB.
    meter.level = meter.peak = 0.0f;
    meter.hold = 1.0;
    w.timerCallback();
    EXPECT_NEAR (ombrel::SelfCheckAccess::board (w)->meterDisplayState (0).level, -1.0f, 1.0e-4);
    // 100 ms more at 24 dB/s is a further 2.4 dB: -1 - 2.4 = -3.4.
    clock.now += 100.0;
    w.timerCallback();
    EXPECT_NEAR (ombrel::SelfCheckAccess::board (w)->meterDisplayState (0).level, -3.4f, 1.0e-4);
}

TEST (WorkspaceTick, TunerReadoutInTheHeader)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    SteppedClock clock;

    struct Row
    {
        int edition;
        bool open;
        float hz, confidence;
        bool mute, bypass;
        juce::String note, detail;
        std::uint32_t colour;
    };

    // Cents are 1200·log2(hz/reference): 441 Hz gives +3.93 ct against A4 = 440 Hz, 452 Hz gives
    // +46.58 ct, and 27 Hz gives -31.77 ct against A0 = 27.5 Hz. A confidence of 0.6 shows no note
    // where 0.9 does. Mute and bypass each replace the note with a listening hint that names that
    // state, and a closed tuner shows the idle header text.
    const std::vector<Row> rows {
        { 0, true, 441.0f, 0.9f, false, false, "A4   +3.93016 ct", "441.0 Hz  /  A = 440 Hz", 0xff8bd8bb },
        { 0, true, 452.0f, 0.9f, false, false, "A4   +46.5831 ct", "452.0 Hz  /  A = 440 Hz", 0xfff0f2f9 },
        { 0, true, 441.0f, 0.6f, false, false, "Play one string", "Listening  /  effects on", 0xffac86ff },
        { 0, true, 20.0f, 0.9f, true, false, "Play one string", "Listening  /  output muted", 0xffac86ff },
        { 0, true, 27.0f, 0.9f, false, true, "Play one string", "Listening  /  dry input", 0xffac86ff },
        { 1, true, 27.0f, 0.9f, false, false, "A0   -31.7667 ct", "27.0 Hz  /  A = 440 Hz", 0xfff0f2f9 },
        { 0, false, 441.0f, 0.9f, false, false, "Ready to play", "Tune first. Then make it yours.", 0xfff0f2f9 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.note + " / " + juce::String (row.hz));
        // The edition scope lasts for one row and is built before the workspace, so each workspace
        // is made, and destroyed, inside that row's edition.
        EditionScope edition (row.edition);
        MainComponent w (true, true);
        if (row.open)
            w.showTuner();
        w.getEngine().tunerFrequency = row.hz;
        w.getEngine().tunerConfidence = row.confidence;
        w.getEngine().tunerMute = row.mute;
        w.getEngine().tunerBypass = row.bypass;
        // One tick moves the engine's tuner frequency, confidence, mute and bypass into the two
        // header labels.
        w.timerCallback();
        EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerNoteLabel (w).getText(), row.note);
        EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerDetailLabel (w).getText(), row.detail);
        EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerNoteLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (row.colour));

        // Only the first row, with the tuner open, also renders the window with a long error
        // message and saves the image as a snapshot.
        if (&row == &rows.front())
        {
            w.setMessage ("Preset storage is unavailable. Keep this window open and export your edits before signing out.", true);
            const auto image = snapshotToPng (w, snapshotFolder().getChildFile ("workspace-status-error.png"));
            ASSERT_TRUE (image.isValid());
            // The header's layout keeps the tuner readout hidden; the status line shows the error in its colour.
            bool errorInk = false;
            const auto area = ombrel::SelfCheckAccess::statusLabel (w).getBounds();
            // Scans the status label's bounds in the rendered image and stops at the first
            // strongly red pixel: red above 150 and at least 40 over green.
            for (int y = area.getY(); y < area.getBottom() && ! errorInk; ++y)
                for (int x = area.getX(); x < area.getRight() && ! errorInk; ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    errorInk = p.getRed() > 150 && p.getRed() > p.getGreen() + 40;
                }
            EXPECT_TRUE (errorInk);
        }
    }
}

TEST (WorkspaceUsage, RuntimeSummaryValuesAndRouteShape)
{
    struct Row
    {
        int buffer, rate;
        double dsp;
        int overloads;
        ombrel::RuntimeSummaryProperties expected;
    };
    // Buffer sizes and sample rates outside a kept set become "other" (96 and 22050 here). DSP
    // load falls into buckets 25 wide, with everything from 100 up in one bucket, so 12, 50 and
    // 130 give 0_24, 50_74 and 100_plus. Overload counts of 0, 3 and 5 give 0, 1_4 and 5_plus.
    for (const auto& row : { Row { 96, 44100, 12.0, 0, { { { "buffer", "other" }, { "sample_rate", "44100" }, { "dsp_bucket", "0_24" }, { "overload_bucket", "0" } } } },
                             Row { 128, 22050, 50.0, 3, { { { "buffer", "128" }, { "sample_rate", "other" }, { "dsp_bucket", "50_74" }, { "overload_bucket", "1_4" } } } },
                             Row { 2048, 96000, 130.0, 5, { { { "buffer", "2048" }, { "sample_rate", "96000" }, { "dsp_bucket", "100_plus" }, { "overload_bucket", "5_plus" } } } } })
        EXPECT_EQ (ombrel::runtimeSummaryProperties (row.buffer, row.rate, row.dsp, row.overloads), row.expected) << row.buffer;

    // Three clip onsets on output 1 and two on output 2 within one window; the input's clip stays set and counts once.
    ombrel::RuntimeSummaryWindow window;
    // Readings are 41 ms apart, so all five fall inside one window that began at 1000.
    double t = 1000.0;
    std::optional<ombrel::RuntimeSummaryProperties> event;
    const std::vector<std::array<bool, 3>> readings { { true, true, false }, { true, false, true }, { true, true, false },
                                                      { true, false, true }, { true, true, false } };
    for (const auto& clips : readings)
    {
        // Inside the window observe returns nothing and only gathers overload onsets and the peak
        // DSP figure.
        EXPECT_FALSE (window.observe (t, 128, 48000, 30.0, clips).has_value());
        t += 41.0;
    }
    EXPECT_EQ (window.overloads, 5);
    // A reading 60 s after the window's start closes the window and returns its summary. The DSP
    // bucket comes from the window's peak of 30, not this reading's 10, and the gathered overloads
    // go back to zero.
    event = window.observe (1000.0 + 60000.0, 128, 48000, 10.0, { true, false, false });
    ASSERT_TRUE (event.has_value());
    EXPECT_EQ ((*event)[2].second, "25_49");
    EXPECT_EQ ((*event)[3].second, "5_plus");
    EXPECT_EQ (window.overloads, 0);

    // A changed buffer size starts a new window.
    window.observe (t, 256, 48000, 90.0, { false, false, false });
    // The new window starts from this one reading, so its peak is 90 and it holds the new buffer
    // size.
    EXPECT_EQ (window.peakDsp, 90.0);
    EXPECT_EQ (window.bufferSize, 256);

    State routed;
    routed.instanceRouting = true;
    const auto effect = [] (int voice, int id) {
        ombrel::RouteStep step;
        step.voice = voice;
        step.id = id;
        return step;
    };
    ombrel::RouteStep split;
    split.id = 9;
    split.a = { effect (1, 2) };
    split.b = { effect (2, 3) };
    // A main line of three steps whose middle step splits into two branches of one step each.
    routed.routing = { effect (0, 1), split, effect (3, 4) };
    const auto shape = ombrel::usageRouteShape (routed);
    // Each step writes id:voice; and each branch sits in its own brackets inside the outer pair.
    // The split writes no id, so 9 does not appear. Nodes counts the four effects but not the
    // split, and parallel counts the one split.
    EXPECT_EQ (shape.signature, "[1:0;[2:1;][3:2;]4:3;]");
    EXPECT_EQ (shape.nodes, 4);
    EXPECT_EQ (shape.parallel, 1);

    // Without routing: knob edits keep the shape, a re-laned effect changes it.
    State flat;
    // In a flat rig the signature follows where effects sit, so a change to the output level alone
    // must leave it as it was.
    auto edited = flat;
    edited.outputDb = flat.outputDb + 3.0f;
    EXPECT_EQ (ombrel::usageRouteShape (edited).signature, ombrel::usageRouteShape (flat).signature);
    auto moved = flat;
    moved.parallel = true;
    moved.lane[4] = 1;
    EXPECT_NE (ombrel::usageRouteShape (moved).signature, ombrel::usageRouteShape (flat).signature);
    EXPECT_TRUE (ombrel::usageRouteShape (flat).signature.startsWith ("0:0:"));
}

} // namespace workspaceTickTest
