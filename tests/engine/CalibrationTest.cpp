/*
 * Checks the engine's calibration measurement: each test prepares an engine at a chosen output
 * level, requests a measurement with startCalibration, renders a sine through Engine::process or
 * the device callback, then compares calibrationReadings with values worked out from the sine's
 * amplitude. Progress, the measuring and complete flags, levels, trim and output suggestions, band
 * levels, cancelling and restarting are covered, and Engine::suggestEqMatch is tested on
 * hand-built readings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineInspector.h"
#include "support/AllocationGuard.h"

namespace calibrationTest
{
using ombrel::CalibrationAnalyser;
using ombrel::Engine;
using ombrel::EngineInspector;
using CalibrationReadings = ombrel::Engine::CalibrationReadings;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** An engine with every block absent at `outputDb`, prepared at `rate` with 512-sample slices. */
void prepareEmpty (Engine& engine, float outputDb, double rate = 48000.0)
{
    korvane::test::useUnityRig (engine);
    EngineInspector::currentState (engine).outputDb = outputDb;
    engine.prepare (rate, 512);
}

/** Renders `seconds` of a sine of `amplitude` in both channels through Engine::process. */
void renderSine (Engine& engine, double seconds, float amplitude, double frequency = 1000.0, double rate = 48000.0)
{
    // The count truncates seconds times rate, so 1.0 s at 48 kHz gives 48000 samples, exactly one
    // second of a one-second request.
    const auto n = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto x = amplitude * (float) std::sin (twoPi * frequency * (double) i / rate);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    engine.process (buffer);
}

/** A complete, valid, unclipped reading at -20 dB RMS with the given six band levels. */
CalibrationReadings measured (std::array<float, 6> bands)
{
    CalibrationReadings r;
    r.complete = true;
    r.signalValid = true;
    r.inputRmsDb = -20.0f;
    r.inputPeakDb = -8.0f;
    r.eqBandDb = bands;
    return r;
}
} // namespace

TEST (Calibration, DurationsAreLimitedAndCountProcessedSamples)
{
    struct Case
    {
        float seconds;
        float progressAfterOneSecond;
    };
    // Progress after one second is one over the duration in use: NaN falls back to 20 s and gives
    // 0.05, 0.2 s is raised to 1 s, 45 s is lowered to 30 s, and 2.5 s stays, giving 0.4.
    const Case cases[] {
        { std::numeric_limits<float>::quiet_NaN(), 0.05f }, // 20 s
        { 0.2f, 1.0f },                                     // 1 s
        { 45.0f, 1.0f / 30.0f },                            // 30 s
        { 2.5f, 0.4f },
    };
    for (const auto& c : cases)
    {
        Engine engine;
        prepareEmpty (engine, -12.0f);
        engine.startCalibration (c.seconds);

        // The request reads as measuring at once, before any audio is processed.
        const auto requested = engine.calibrationReadings();
        EXPECT_TRUE (requested.measuring) << c.seconds;
        EXPECT_FALSE (requested.complete);

        renderSine (engine, 1.0, 0.1f);
        const auto after = engine.calibrationReadings();
        EXPECT_NEAR (after.progress, c.progressAfterOneSecond, 1e-6f) << c.seconds;
        // Only durations held at one second finish within the rendered second, and measuring and
        // complete are never both set afterwards.
        EXPECT_EQ (after.complete, c.progressAfterOneSecond == 1.0f) << c.seconds;
        EXPECT_EQ (after.measuring, ! after.complete) << c.seconds;
    }
}

TEST (Calibration, ASineThroughAnEmptyRigGivesItsLevelsAndSuggestions)
{
    Engine engine;
    prepareEmpty (engine, -12.0f);
    engine.startCalibration (1.0f);
    renderSine (engine, 1.0, 0.1f);

    const auto r = engine.calibrationReadings();
    ASSERT_TRUE (r.complete);
    EXPECT_FALSE (r.measuring);
    EXPECT_EQ (r.progress, 1.0f);
    EXPECT_TRUE (r.signalValid);
    EXPECT_FALSE (r.clipped);
    // A 0.1 sine peaks at 20·log10(0.1) = -20 dBFS and its RMS lies 3.01 dB lower, at -23.01 dB.
    EXPECT_NEAR (r.inputPeakDb, -20.0f, 0.005f);
    EXPECT_NEAR (r.inputRmsDb, -23.01f, 0.005f);
    // Here and in the next test the trim brings the input peak to -12 dBFS: -20 + 8, -30 + 18 and
    // 0 - 12 all land there.
    EXPECT_NEAR (r.suggestedInputTrimDb, 8.0f, 0.005f);
    // The empty rig lowers both outputs by the 12 dB output level only: -23.01 - 12 = -35.01 dB
    // RMS and -20 - 12 = -32 dB peak.
    EXPECT_NEAR (r.output1RmsDb, -35.01f, 0.01f);
    EXPECT_NEAR (r.output2RmsDb, -35.01f, 0.01f);
    EXPECT_NEAR (r.output1PeakDb, -32.0f, 0.01f);
    EXPECT_EQ (r.suggestedOutputDb, 6.0f); // -12 - 6 + 32 = +14, held at +6

    ASSERT_TRUE (r.eqBandDb.has_value());
    const auto& eq = *r.eqBandDb;
    EXPECT_NEAR (eq[2], -26.26f, 0.2f); // 630 Hz
    EXPECT_NEAR (eq[3], -26.36f, 0.2f); // 1600 Hz
    EXPECT_NEAR (r.octaveBandDb[5], -23.01f, 0.1f); // 1000 Hz
    EXPECT_LT (r.octaveBandDb[0], -50.0f);          // 31.25 Hz
    EXPECT_GT (r.octaveBandDb[9], -120.0f);         // 16 kHz runs at 48 kHz

    // The results stay until the next request is taken up.
    renderSine (engine, 0.1, 0.5f);
    // A fresh measurement would read the 0.5 sine's peak near -6 dBFS, so -20 dB shows the first
    // result is still reported.
    EXPECT_NEAR (engine.calibrationReadings().inputPeakDb, -20.0f, 0.005f);
}

TEST (Calibration, InputLevelsDecideValidityTrimAndClipping)
{
    struct Case
    {
        const char* name;
        float amplitude;
        bool valid, clipped;
        float peakDb, trimDb;
    };
    // A -30 dBFS peak is valid, while a -50 dBFS one is not and gets no trim. Peaks from full
    // scale up count as clipped; the 40x sine, at 32.04 dB, would need -44.04 dB of trim but is
    // held at -24 dB.
    const Case cases[] {
        { "silence", 0.0f, false, false, -120.0f, 0.0f },
        { "-30 dBFS peak", 0.031622777f, true, false, -30.0f, 18.0f },
        { "-50 dBFS peak", 0.0031622777f, false, false, -50.0f, 0.0f },
        { "full scale", 1.0f, true, true, 0.0f, -12.0f },
        { "far too hot", 40.0f, true, true, 32.04f, -24.0f },
    };
    for (const auto& c : cases)
    {
        Engine engine;
        prepareEmpty (engine, -12.0f);
        engine.startCalibration (1.0f);
        renderSine (engine, 1.0, c.amplitude);

        const auto r = engine.calibrationReadings();
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (r.complete);
        EXPECT_EQ (r.signalValid, c.valid);
        EXPECT_EQ (r.clipped, c.clipped);
        EXPECT_NEAR (r.inputPeakDb, c.peakDb, 0.01f);
        EXPECT_NEAR (r.suggestedInputTrimDb, c.trimDb, 0.01f);
        if (c.amplitude == 0.0f)
        {
            // Silence reads the -120 dB floor in every level rather than minus infinity.
            EXPECT_EQ (r.inputRmsDb, -120.0f);
            EXPECT_EQ (r.output1PeakDb, -120.0f);
            EXPECT_EQ ((*r.eqBandDb)[0], -120.0f);
            EXPECT_EQ (r.suggestedOutputDb, -12.0f); // no output peak: the preset's level stays
        }
    }
}

TEST (Calibration, AQuietOutputKeepsThePresetLevel)
{
    // -60 dB output gain leaves the output peak of a -20 dBFS sine at -80 dBFS, under 0.001.
    Engine engine;
    prepareEmpty (engine, -60.0f);
    engine.startCalibration (1.0f);
    renderSine (engine, 1.0, 0.1f);
    const auto r = engine.calibrationReadings();
    ASSERT_TRUE (r.complete);
    // The previous test's rule would give -60 - 6 + 80 = +14, held at +6; an output peak under
    // 0.001 keeps the preset's -60 dB instead.
    EXPECT_EQ (r.suggestedOutputDb, -60.0f);
}

TEST (Calibration, AtThirtyTwoKilohertzTheTopBandIsOff)
{
    Engine engine;
    prepareEmpty (engine, -12.0f, 32000.0);
    const auto& bands = EngineInspector::host (engine).calibration.bands;
    // With Nyquist at 16 kHz the top band is marked unusable, while bands 5 and 14 both report an
    // 8000 Hz design frequency.
    EXPECT_FALSE (bands[15].usable);
    EXPECT_TRUE (bands[5].usable);
    EXPECT_EQ (bands[5].designFrequency, 8000.0f);
    EXPECT_EQ (bands[14].designFrequency, 8000.0f);

    engine.startCalibration (1.0f);
    renderSine (engine, 1.0, 0.1f, 12000.0, 32000.0);
    const auto r = engine.calibrationReadings();
    ASSERT_TRUE (r.complete);
    // Octave band 9, at 16 kHz, stays at the floor here, while band 8 still picks up the 12 kHz
    // tone.
    EXPECT_EQ (r.octaveBandDb[9], -120.0f);
    EXPECT_GT (r.octaveBandDb[8], -60.0f);
}

TEST (Calibration, CancelAndNewRequestsRestart)
{
    Engine engine;
    prepareEmpty (engine, -12.0f);
    engine.startCalibration (1.0f);
    renderSine (engine, 0.5, 0.1f);
    EXPECT_TRUE (engine.calibrationReadings().measuring);

    engine.cancelCalibration();
    EXPECT_FALSE (engine.calibrationReadings().measuring);
    renderSine (engine, 1.0, 0.1f);
    const auto cancelled = engine.calibrationReadings();
    EXPECT_FALSE (cancelled.measuring);
    EXPECT_FALSE (cancelled.complete);

    // A new request starts from zero: half a second is half of it.
    engine.startCalibration (1.0f);
    renderSine (engine, 0.5, 0.1f);
    EXPECT_NEAR (engine.calibrationReadings().progress, 0.5f, 1e-6f);

    // Stopping the device cancels, and so does a new preparation.
    engine.audioDeviceStopped();
    EXPECT_FALSE (engine.calibrationReadings().measuring);
    engine.startCalibration (1.0f);
    // The request just made is running when prepare is called, so it is the preparation that ends
    // it, not the earlier device stop.
    engine.prepare (48000.0, 512);
    EXPECT_FALSE (engine.calibrationReadings().measuring);
}

TEST (Calibration, TheDeviceCallbackMeasuresWithoutAllocating)
{
    Engine engine;
    korvane::test::useUnityRig (engine);
    EngineInspector::currentState (engine).outputDb = -12.0f;
    engine.audioEnabled = true;
    engine.prepare (48000.0, 256);
    engine.startCalibration (1.0f);

    korvane::test::DeviceBuffers device (1, 2, 1000);
    for (int i = 0; i < 1000; ++i)
        device.in[0][(size_t) i] = 0.1f * (float) std::sin (twoPi * 1000.0 * i / 48000.0);

    korvane::test::RealtimeGuard guard;
    // 48 device blocks of 1000 samples make 48000 samples, exactly the one-second request,
    // although the engine was prepared for 256-sample blocks.
    for (int block = 0; block < 48; ++block)
        device.run (engine, 1000);
    EXPECT_TRUE (guard.violations().clean());
    guard.release();

    const auto r = engine.calibrationReadings();
    ASSERT_TRUE (r.complete);
    EXPECT_NEAR (r.inputPeakDb, -20.0f, 0.01f);
    EXPECT_NEAR (r.output1RmsDb, -35.01f, 0.1f);
}

TEST (SuggestEqMatch, ComparesTheBandBalanceOfTwoMeasurements)
{
    const std::array<float, 6> flat { -30.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f };
    const auto reference = measured (flat);
    const auto zeros = std::array<float, 6> {};

    struct Case
    {
        const char* name;
        void (*change) (CalibrationReadings& current);
        std::array<float, 6> gains;
    };
    // The expected gains fit each band's change relative to the input RMS, current minus
    // reference, held within ±3 dB: +5 gives +3, -2 stays, and 6 dB more RMS gives -3 everywhere.
    // An unusable band reading, a NaN level, or a clipped, invalid or incomplete current reading
    // gives all zeros.
    const Case cases[] {
        { "same", [] (CalibrationReadings&) {}, zeros },
        { "+5 dB at 100 Hz", [] (CalibrationReadings& r) { (*r.eqBandDb)[0] += 5.0f; }, { 3.0f, 0, 0, 0, 0, 0 } },
        { "-2 dB at 8 kHz", [] (CalibrationReadings& r) { (*r.eqBandDb)[5] -= 2.0f; }, { 0, 0, 0, 0, 0, -2.0f } },
        { "louder overall", [] (CalibrationReadings& r) { r.inputRmsDb += 6.0f; }, { -3.0f, -3.0f, -3.0f, -3.0f, -3.0f, -3.0f } },
        { "band below -100", [] (CalibrationReadings& r) { (*r.eqBandDb)[2] = -101.0f; }, zeros },
        { "band NaN", [] (CalibrationReadings& r) { (*r.eqBandDb)[4] = std::nanf (""); }, zeros },
        { "clipped", [] (CalibrationReadings& r) { r.clipped = true; (*r.eqBandDb)[0] += 5.0f; }, zeros },
        { "not valid", [] (CalibrationReadings& r) { r.signalValid = false; (*r.eqBandDb)[0] += 5.0f; }, zeros },
        { "not complete", [] (CalibrationReadings& r) { r.complete = false; (*r.eqBandDb)[0] += 5.0f; }, zeros },
        { "level NaN", [] (CalibrationReadings& r) { r.inputRmsDb = std::nanf (""); }, zeros },
    };
    for (const auto& c : cases)
    {
        auto current = reference;
        c.change (current);
        const auto gains = Engine::suggestEqMatch (reference, current);
        for (size_t k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ (gains[k], c.gains[k]) << c.name << " band " << k;
    }

    // A clipped reference refuses as well.
    auto clipped = reference;
    clipped.clipped = true;
    // The current reading here differs by 5 dB at 100 Hz, which would otherwise suggest +3 dB.
    EXPECT_EQ (Engine::suggestEqMatch (clipped, measured ({ -25.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f })), zeros);
}

} // namespace calibrationTest
