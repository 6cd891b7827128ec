/*
 * Tests the stages that wrap a NAM capture: NamAmplifierStage (gain, tone and level),
 * CabinetPostStage (cut filters, dry/wet mix and level) and NamPedalStage (calibration gating, mix
 * and DC blocker). Most tests load a Linear capture with one tap of 1.0, written to a temporary
 * folder. That capture passes its input straight through, so the measured response belongs to the
 * stage alone; one test uses a real wavenet fixture instead. Tone amplitudes are read with a
 * single-bin DFT over a tail of whole periods, after the filters and ramps have settled. Several
 * calls run inside RealtimeGuard to require that process allocates nothing.
 */
#include "dsp/CaptureStages.h"
#include "dsp/NamBackend.h"
#include "model/Parameters.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"
#include "TestSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace captureStagesTest
{
namespace
{
using nlohmann::json;
using ombrel::NamBackend;
using ombrel::Parameters;
using ombrel::detail::Biquad;

constexpr double rate = 48000.0;

/** A Linear capture with one tap of 1.0: whatever surrounds it shows through unchanged. */
juce::File identityCapture (const juce::File& file, json metadata = json::object())
{
    // A receptive field of 1 with no bias and the single weight 1.0 makes the capture's output
    // equal its input; the metadata is passed through so tests can supply calibration levels.
    json doc { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", 1 }, { "bias", false } } },
               { "weights", { 1.0f } }, { "sample_rate", 48000 }, { "metadata", std::move (metadata) } };
    // The JSON is written to disk because the backend loads captures from a file.
    file.replaceWithText (doc.dump());
    return file;
}

std::vector<float> sine (double frequency, int length, float amplitude)
{
    return korvane::test::sineSamples (frequency, length, amplitude, rate);
}

using korvane::test::noiseSamples;
using korvane::test::stereoBuffer;

/** Amplitude of the `frequency` component over the last `length` samples (a whole number of periods). */
double amplitudeAt (const float* y, int total, int length, double frequency)
{
    std::complex<double> sum;
    // Starting at total - length leaves out the settling part; the phase uses absolute n, which
    // does not change the magnitude.
    for (int n = total - length; n < total; ++n)
        sum += (double) y[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * n / rate);
    // A sine of amplitude A over whole periods gives |sum| = A·length/2, so scaling by 2/length
    // recovers A.
    return 2.0 * std::abs (sum) / length;
}

// Gain 0.28 with level 1 and every tone control at centre; the first case below shows that this
// gives an overall gain of 1.5 at 1 kHz.
Parameters neutralAmplifier()
{
    Parameters p;
    p.ampGain = 0.28f;
    p.ampLevel = 1.0f;
    p.ampBass = p.ampMid = p.ampTreble = p.ampPresence = 0.5f;
    return p;
}

class CaptureStagesTest : public testing::Test
{
protected:
    // Every call prepares the shared backend for 512-sample blocks and reloads the identity
    // capture into it, so later calls replace the metadata of earlier ones.
    NamBackend& capture (json metadata = json::object())
    {
        backend.prepare (rate, 512);
        const auto result = backend.load (identityCapture (folder / "identity.nam", std::move (metadata)));
        // EXPECT rather than ASSERT: a failed load is reported, but the calling test still runs.
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return backend;
    }

    korvane::test::TempFolder folder;
    NamBackend backend;
};

TEST_F (CaptureStagesTest, amplifierGainToneAndLevelAroundAnIdentityCapture)
{
    struct Case
    {
        const char* label;
        float ampGain, inputDb, level, mid;
        double frequency, gain;
    };
    // The expected gains show the gain control spanning 24 dB linearly in dB: 0.28 × 24 = 6.72 dB
    // below full, so 1.0 adds 17.28 dB and 0.0 removes 6.72 dB, while 3.0 is clamped to 1.0. Level
    // scales linearly, so 0.5 gives 0.75.
    const Case cases[] {
        { "unity knob, tone flat", 0.28f, 0.0f, 1.0f, 0.5f, 1000.0, 1.5 },
        { "gain knob full", 1.0f, 0.0f, 1.0f, 0.5f, 1000.0, 1.5 * std::pow (10.0, 17.28 / 20.0) }, // 10.97
        { "gain knob off", 0.0f, 0.0f, 1.0f, 0.5f, 1000.0, 1.5 * std::pow (10.0, -6.72 / 20.0) },
        { "input trim +6 dB", 0.28f, 6.0f, 1.0f, 0.5f, 1000.0, 1.5 * std::pow (10.0, 6.0 / 20.0) },
        { "gain out of range is clamped", 3.0f, 0.0f, 1.0f, 0.5f, 1000.0, 1.5 * std::pow (10.0, 17.28 / 20.0) },
        { "half level", 0.28f, 0.0f, 0.5f, 0.5f, 1000.0, 0.75 },
        { "mid full at its centre", 0.28f, 0.0f, 1.0f, 1.0f, 750.0, 1.5 * std::pow (10.0, 9.0 / 20.0) },
    };

    auto& nam = capture();
    for (const auto& c : cases)
    {
        auto p = neutralAmplifier();
        p.ampGain = c.ampGain;
        p.namAmpInputDb = c.inputDb;
        p.ampLevel = c.level;
        p.ampMid = c.mid;

        // A fresh stage for each case, prepared with the same parameters it then processes, so no
        // ramp is left running from the previous case.
        ombrel::NamAmplifierStage stage;
        stage.prepare (rate, p);
        // At 48 kHz the 4800-sample tail holds exactly 100 periods at 1000 Hz and 75 at 750 Hz.
        constexpr int total = 48000, tail = 4800; // one second; the last 0.1 s holds whole periods of both tones
        const auto input = sine (c.frequency, total, 0.05f);
        auto buffer = stereoBuffer (input, input);
        stage.process (buffer, nam, p);

        // The 20 Hz high-pass takes under 1e-5 off at 750 Hz; float arithmetic adds less.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (amplitudeAt (buffer.getReadPointer (ch), total, tail, c.frequency) / 0.05, c.gain, c.gain * 0.001) << c.label;
    }
}

TEST_F (CaptureStagesTest, amplifierRampsToNewGainsAndAllocatesNothing)
{
    auto& nam = capture();
    auto p = neutralAmplifier();
    ombrel::NamAmplifierStage stage;
    // Prepared at level 1, so the change to level 0 on the next line starts a ramp.
    stage.prepare (rate, p);

    p.ampLevel = 0.0f; // output 1.5 -> 0 over 30 ms = 1440 samples
    juce::AudioBuffer<float> buffer (2, 2000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.0f, 2000);
    {
        korvane::test::RealtimeGuard guard;
        stage.process (buffer, nam, p);
        EXPECT_TRUE (guard.violations().clean());
    }

    const auto input = sine (1000.0, 2000, 0.5f);
    p.ampLevel = 1.0f;
    // Re-preparing at level 1 restarts from an output gain of 1.5, so the level change that
    // follows ramps down again, this time over the sine.
    stage.prepare (rate, p);
    buffer = stereoBuffer (input, input);
    p.ampLevel = 0.0f;
    stage.process (buffer, nam, p);
    // Half-way through the 1440-sample ramp, at sample 720, the gain is still 0.75, so the peak
    // over the first 700 samples clears 0.3.
    EXPECT_GT (buffer.getMagnitude (0, 0, 700), 0.3f) << "still sounding half-way down the ramp";
    // From sample 1440 the gain is exactly 0, so the remaining 560 samples up to 2000 must be
    // exact zeros.
    EXPECT_EQ (buffer.getMagnitude (0, 1440, 560), 0.0f) << "silent once the ramp has ended";
}

TEST_F (CaptureStagesTest, cabinetCutsAreClampedAndTheMixUsesTheAlignedDry)
{
    struct Case
    {
        float lowCut, highCut, designLow, designHigh;
    };
    // The cases show the low cut clamped to 20–400 Hz and the high cut to 1000–20000 Hz; the third
    // case lies inside both ranges and passes unchanged.
    const Case cases[] {
        { 10.0f, 500.0f, 20.0f, 1000.0f },
        { 1000.0f, 30000.0f, 400.0f, 20000.0f },
        { 120.0f, 6000.0f, 120.0f, 6000.0f },
    };

    // The wet signal is the same on both channels, but each channel's dry signal differs, so the
    // mix must pair each channel with its own dry.
    const auto wet = noiseSamples (600, 1), dryLeft = noiseSamples (600, 2), dryRight = noiseSamples (600, 3);
    const auto dry = stereoBuffer (dryLeft, dryRight);

    for (const auto& c : cases)
    {
        Parameters p;
        p.cabLowCut = c.lowCut;
        p.cabHighCut = c.highCut;
        // With mix 0.75 and level −6 dB, the expected output is 10^(−6/20) × (0.25·dry +
        // 0.75·filtered wet), with dry sample n mixed against wet sample n.
        p.cabMix = 0.75f;
        p.cabLevelDb = -6.0f;
        ombrel::CabinetPostStage stage;
        stage.prepare (rate, p);

        auto buffer = stereoBuffer (wet, wet);
        stage.process (buffer, dry, p);

        // Reference for the wet path only: a high-pass at the clamped low cut followed by a
        // low-pass at the clamped high cut; the dry signal is not filtered.
        Biquad low, high;
        low.highPass (rate, c.designLow);
        high.lowPass (rate, c.designHigh);
        const auto level = std::pow (10.0f, -6.0f / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 600; ++n)
            {
                const auto y = high.tick (low.tick (wet[(size_t) n], ch), ch);
                ASSERT_FLOAT_EQ (buffer.getSample (ch, n), level * (dry.getSample (ch, n) * 0.25f + 0.75f * y)) << c.lowCut << " " << ch << " " << n;
            }
    }

    // Mix 0 at 0 dB: exactly the dry signal.
    Parameters p;
    // The mix and level keep their defaults, which the comment above gives as mix 0 at 0 dB.
    p.cabLowCut = 80.0f;
    p.cabHighCut = 8000.0f;
    ombrel::CabinetPostStage stage;
    stage.prepare (rate, p);
    auto buffer = stereoBuffer (wet, wet);
    {
        korvane::test::RealtimeGuard guard;
        stage.process (buffer, dry, p);
        EXPECT_TRUE (guard.violations().clean());
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 600; ++n)
            ASSERT_EQ (buffer.getSample (ch, n), dry.getSample (ch, n));
}

TEST_F (CaptureStagesTest, pedalOutputStageRunsOnlyWhenTheCalibrationAllowsIt)
{
    struct Case
    {
        const char* label;
        int mode;
        json metadata;
        bool dry; // otherwise silence: the stage did not run and the capture refused the calibration
    };
    // The expected results show the gating rule: raw mode always runs, input calibration needs
    // input_level_dbu in the metadata, and input-and-output calibration needs both levels.
    const Case cases[] {
        { "raw", 0, json::object(), true },
        { "input calibrated with an input level", 1, { { "input_level_dbu", 12.0 } }, true },
        { "input calibrated without levels", 1, json::object(), false },
        { "input and output with only an input level", 2, { { "input_level_dbu", 12.0 } }, false },
        { "input and output with both levels", 2, { { "input_level_dbu", 12.0 }, { "output_level_dbu", 6.0 } }, true },
    };

    const auto left = noiseSamples (512, 4), right = noiseSamples (512, 5);
    const auto dry = stereoBuffer (left, right);
    for (const auto& c : cases)
    {
        // Reloads the identity capture with this case's metadata, replacing the previous case's.
        auto& nam = capture (c.metadata);
        Parameters p;
        p.namZododCalibrated = c.mode;
        p.namReferenceDbU = 12.0f;
        p.namZododInputDb = 6.0f;
        p.namZododOutputDb = -3.0f;
        // At mix 0 a stage that runs outputs exactly the dry buffer, so each case reads as either
        // ran (dry) or refused (all zeros), whatever the capture does.
        p.namZododMix = 0.0f;
        ombrel::NamPedalStage stage;
        stage.prepare (rate, p);

        auto buffer = stereoBuffer (left, right);
        {
            korvane::test::RealtimeGuard guard;
            stage.process (buffer, nam, dry, p);
            EXPECT_TRUE (guard.violations().clean()) << c.label;
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                ASSERT_EQ (buffer.getSample (ch, n), c.dry ? dry.getSample (ch, n) : 0.0f) << c.label << " " << ch << " " << n;
    }
}

TEST_F (CaptureStagesTest, pedalRawMixZeroIsExactlyDryWithARealCapture)
{
    backend.prepare (rate, 256);
    // A real capture with a 12 dB input trim, so a leak from the wet path would change the output;
    // block size 256 matches the buffer length.
    ASSERT_TRUE (backend.load (korvane::test::testFixture ("nam/wavenet.nam")).wasOk());
    Parameters p;
    p.namZododInputDb = 12.0f;
    p.namZododMix = 0.0f;
    ombrel::NamPedalStage stage;
    stage.prepare (rate, p);

    const auto input = sine (220.0, 256, 0.8f);
    const auto dry = stereoBuffer (input, input);
    // The buffer starts as a copy of the dry signal, and every sample of channel 0 must come back
    // bit-identical to the input.
    auto buffer = dry;
    stage.process (buffer, backend, dry, p);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (buffer.getSample (0, n), input[(size_t) n]);
}

TEST_F (CaptureStagesTest, pedalDcBlockerRemovesAnOffsetAndPassesTheTone)
{
    auto& nam = capture();
    Parameters p;
    // Mix 1 sends the output entirely through the processed path, which holds the DC blocker.
    p.namZododMix = 1.0f;
    ombrel::NamPedalStage stage;
    stage.prepare (rate, p);

    constexpr int total = 48000;
    auto input = sine (1000.0, total, 0.25f);
    // Adds a constant offset of 0.5 on top of the 0.25-amplitude tone.
    for (auto& x : input)
        x += 0.5f;
    auto buffer = stereoBuffer (input, input);
    const auto dry = buffer;
    stage.process (buffer, nam, dry, p);

    // A 2 Hz pole: after one second the offset has decayed by exp(-4π) (about 3.5e-6).
    double mean = 0.0;
    for (int n = total - 4800; n < total; ++n)
        mean += buffer.getSample (0, n);
    // Over the last 4800 samples the 1 kHz tone completes 100 whole periods and averages to zero,
    // so the mean measures only the leftover offset.
    EXPECT_NEAR (mean / 4800.0, 0.0, 1e-5);
    // The tone is checked on channel 1 and the offset on channel 0, so both channels are
    // exercised.
    EXPECT_NEAR (amplitudeAt (buffer.getReadPointer (1), total, 4800, 1000.0), 0.25, 0.25 * 0.001);
}

} // namespace

} // namespace captureStagesTest
