/*
 * Tests NamBackend against small Linear captures whose gain shows through unchanged, plus a set of
 * fixture models. Each capture is written as JSON into a per-test temporary folder, then loaded
 * after prepare. The tests cover the sample-rate match, the calibration modes and their gain ramp,
 * how channels are summed, the exact load-failure texts, recovery from non-finite output,
 * unloading, and the static metadata reader. Calling prepare again rechecks the loaded model's
 * rate: a mismatch silences the output, and matching again brings the model back. A load that
 * fails leaves the previous model playing.
 */
#include "dsp/NamBackend.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace namBackendTest
{
namespace
{
using nlohmann::json;
using ombrel::NamBackend;

/** A Linear capture y = gain·x: the back-end's own arithmetic shows through it unchanged. */
json identity (json rate = 48000, json metadata = json::object(), float gain = 1.0f)
{
    // One weight and a receptive field of 1 with no bias make the output equal to gain × input.
    // The metadata is stored as given.
    json doc { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", 1 }, { "bias", false } } },
               { "weights", { gain } }, { "metadata", std::move (metadata) } };
    // A null rate leaves the sample_rate key out entirely, which the unknown-rate test relies on.
    if (! rate.is_null())
        doc["sample_rate"] = rate;
    return doc;
}

class NamBackendTest : public testing::Test
{
protected:
    // The file name matters, because the backend checks the extension and reports the file stem as
    // the model name.
    juce::File write (const json& doc, const juce::String& name = "capture.nam")
    {
        const auto file = folder / name;
        file.replaceWithText (doc.dump());
        return file;
    }

    static juce::File fixture (const char* name) { return korvane::test::testFixture ("nam/" + juce::String (name)); }

    /** Processes a buffer of `samples` frames whose every channel holds `value`, returns channel 0. */
    static std::vector<float> run (NamBackend& backend, int samples, float value = 1.0f, int mode = 0, float reference = 0.0f, int channels = 1)
    {
        // Every channel is filled with the same value so that summing them leaves that value
        // unchanged.
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
        backend.process (buffer, mode, reference);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
    }

    // Each test gets its own folder, so the file names used in different tests never collide.
    korvane::test::TempFolder folder;
};

// These texts are compared exactly against error() and load results.
const juce::String calibrationMessage = "NAM calibration needs valid input/output metadata and a known signal reference. Select Raw or another capture.";
const juce::String invalidAudioMessage = "NAM processing stopped because this model returned invalid audio. Reload the model or choose another amp.";

TEST_F (NamBackendTest, prepareClampsRateAndBlockAndRampsOver30ms)
{
    NamBackend backend;
    backend.prepare (4000.0, 0);
    ASSERT_TRUE (backend.load (write (identity (8000, { { "input_level_dbu", 0.0 } }))).wasOk()); // so the rate became 8000
    // Ten samples in raw mode start the gain at 1 before calibrated mode ramps it toward the
    // target.
    run (backend, 10);
    // Input calibration with reference 6.0206 dB doubles the input, reached over floor(0.03 · 8000) = 240 samples.
    const auto out = run (backend, 300, 1.0f, 1, 6.0206f);
    // The ramp adds a float step per sample, so it drifts from the exact line by float rounding only (5e-5 over 240 steps).
    const double target = std::pow (10.0, 6.0206 / 20.0);
    // The first output already carries one step of the ramp, 1 + 1/240 ≈ 1.0042, so the step is
    // applied before the sample is produced.
    EXPECT_NEAR (out[0], 1.0 + (target - 1.0) / 240.0, 5e-5);
    EXPECT_NEAR (out[119], 1.0 + (target - 1.0) * 120.0 / 240.0, 5e-5);
    EXPECT_NEAR (out[238], 1.0 + (target - 1.0) * 239.0 / 240.0, 5e-5);
    EXPECT_FLOAT_EQ (out[239], (float) target);
    EXPECT_FLOAT_EQ (out[299], (float) target);
}

TEST_F (NamBackendTest, rateMustMatchWithinHalfAHertz)
{
    NamBackend backend;
    // 48000.3 Hz is within half a hertz and is accepted, while 48001 Hz is refused and leaves
    // nothing loaded.
    backend.prepare (48000.3, 512);
    EXPECT_TRUE (backend.load (write (identity())).wasOk());

    NamBackend other;
    other.prepare (48001.0, 512);
    const auto refused = other.load (write (identity()));
    EXPECT_EQ (refused.getErrorMessage(), "This NAM model needs 48000 Hz. Set that sample rate in Audio Settings, then load the model again.");
    EXPECT_FALSE (other.isLoaded());

    // Re-preparing at a mismatched rate keeps the model but marks it not loaded and outputs zeros.
    // Preparing at 48000 restores it and clears the error.
    backend.prepare (44100.0, 512);
    EXPECT_FALSE (backend.isLoaded());
    EXPECT_EQ (backend.error(), "This NAM model needs 48000 Hz. Choose that sample rate in Audio Settings (current: 44100 Hz). "
                                "Quillbeck does not resample NAM models yet.");
    EXPECT_EQ (run (backend, 8), std::vector<float> (8, 0.0f));
    backend.prepare (48000.0, 512);
    EXPECT_TRUE (backend.isLoaded());
    EXPECT_EQ (backend.error(), "");
    EXPECT_EQ (run (backend, 8), std::vector<float> (8, 1.0f));
}

TEST_F (NamBackendTest, unknownRateCountsAs48000)
{
    // A missing sample_rate key and a value of −1 are both treated as 48000.
    for (const json& rate : { json(), json (-1) })
    {
        NamBackend backend;
        backend.prepare (48000.0, 64);
        ASSERT_TRUE (backend.load (write (identity (rate))).wasOk()) << rate.dump();
        EXPECT_EQ (backend.expectedSampleRate(), 48000.0);
        backend.prepare (44100.0, 64);
        EXPECT_FALSE (backend.isLoaded());
    }
}

TEST_F (NamBackendTest, calibrationModes)
{
    NamBackend backend;
    backend.prepare (48000.0, 2048);
    ASSERT_TRUE (backend.load (write (identity (48000, { { "input_level_dbu", 12.0 }, { "output_level_dbu", 3.0 } }))).wasOk());
    // 2000 samples run past the 0.03 × 48000 = 1440-sample ramp, so the last sample is the settled
    // gain.
    const auto settled = [&] (int mode, float reference) { return run (backend, 2000, 0.5f, mode, reference).back(); };

    // reference 18 dBu, input level 12 dBu: input gain 10^(6/20) ≈ 1.995; mode 2 also scales by 10^((3 - 18)/20).
    EXPECT_NEAR (settled (1, 18.0f), 0.5 * std::pow (10.0, 6.0 / 20.0), 1e-5);
    // Mode 2 multiplies the input gain by 10^((output level − reference)/20) = 10^((3 − 18)/20).
    // That gives 0.5 × 1.995 × 0.178 ≈ 0.178.
    EXPECT_NEAR (settled (2, 18.0f), 0.5 * std::pow (10.0, 6.0 / 20.0) * std::pow (10.0, -15.0 / 20.0), 1e-5);
    EXPECT_NEAR (settled (0, 18.0f), 0.5, 1e-6);

    struct Refused
    {
        int mode;
        float reference;
    };
    // Each refused case (modes 3 and −1, references 36.5 and −24.5, and NaN) outputs silence and
    // reports the calibration text while the model stays loaded. Switching back to raw mode clears
    // the error.
    for (const auto r : { Refused { 3, 18.0f }, Refused { -1, 18.0f }, Refused { 1, 36.5f }, Refused { 1, -24.5f }, Refused { 2, NAN } })
    {
        EXPECT_EQ (run (backend, 16, 0.5f, r.mode, r.reference), std::vector<float> (16, 0.0f)) << r.mode << " " << r.reference;
        EXPECT_EQ (backend.error(), calibrationMessage);
        EXPECT_TRUE (backend.isLoaded());
    }
    EXPECT_NEAR (settled (0, 0.0f), 0.5, 1e-6);
    EXPECT_EQ (backend.error(), "");
}

TEST_F (NamBackendTest, calibratedModeWithoutMetadataSilencesUntilRaw)
{
    NamBackend backend;
    backend.prepare (48000.0, 64);
    // Only the output level is given, so mode 1, which needs the input level, is refused.
    ASSERT_TRUE (backend.load (write (identity (48000, { { "output_level_dbu", 3.0 } }))).wasOk());
    EXPECT_EQ (run (backend, 32, 0.5f, 1, 18.0f), std::vector<float> (32, 0.0f));
    EXPECT_EQ (backend.error(), calibrationMessage);
    EXPECT_EQ (run (backend, 32, 0.5f, 0, 18.0f), std::vector<float> (32, 0.5f));
    EXPECT_EQ (backend.error(), "");
}

TEST_F (NamBackendTest, monoSumInSameSignalOnEveryChannelOut)
{
    NamBackend backend;
    backend.prepare (48000.0, 512);
    ASSERT_TRUE (backend.load (write (identity())).wasOk());

    juce::AudioBuffer<float> buffer (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        buffer.setSample (0, i, 0.001f * (float) i);
        // The backend averages the channels. For i < 500 both channels hold 0.001i and the average
        // is 0.001i, and after that it is 0.0005i. The same result is written to both channels,
        // and the check also spans the 511/512 chunk boundary.
        buffer.setSample (1, i, i < 500 ? 0.001f * (float) i : 0.0f); // same signal, then silence on the right
    }
    backend.process (buffer, 0, 0.0f); // 1000 samples run as chunks of 512 and 488
    for (int i : { 0, 100, 499, 511, 512, 999 })
    {
        const float expected = i < 500 ? 0.001f * (float) i : 0.0005f * (float) i;
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected) << i;
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), expected) << i;
    }
}

TEST_F (NamBackendTest, loadFailuresReportTheirTextAndKeepThePreviousCapture)
{
    NamBackend backend;
    backend.prepare (48000.0, 256);
    // The first capture has gain 0.5, so every failed load that follows must still turn 1.0 into
    // 0.5 under the name "first".
    ASSERT_TRUE (backend.load (write (identity (48000, { { "input_level_dbu", 12.0 } }, 0.5f), "first.nam")).wasOk());

    // A depthwise WaveNet within every per-key limit whose histories would still need more than 1 GiB.
    json wide { { "input_size", 1 }, { "condition_size", 1 }, { "channels", 512 }, { "kernel_size", 2 }, { "dilations", std::vector<int> (8, 65536) },
                { "activation", "ReLU" }, { "groups_input", 512 }, { "layer1x1", { { "active", true }, { "groups", 512 } } },
                { "head_size", 1 }, { "head_bias", false } };
    // Every weight is zero, so a refusal here can only come from the size check.
    json huge { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", { { "layers", { wide } }, { "head_scale", 1 } } },
                { "weights", std::vector<float> (512 + 8 * (512 * 2 + 512 + 512 + 512 + 512) + 512 + 1, 0.0f) }, { "sample_rate", 48000 } };

    // 300 nested "x" objects under metadata trigger the nesting refusal.
    auto deep = identity();
    json* node = &deep["metadata"];
    for (int i = 0; i < 300; ++i)
        node = &((*node)["x"] = json::object());

    const auto oversized = folder / "big.nam";
    oversized.create();
    // 104,857,601 is one byte past 100 × 1024 × 1024.
    std::filesystem::resize_file (oversized.getFullPathName().toStdString(), 104'857'601);

    auto convNet = identity();
    convNet["architecture"] = "ConvNet";
    auto shortWeights = identity();
    shortWeights["weights"] = json::array();
    auto stereo = identity();
    stereo["config"]["in_channels"] = 2;
    stereo["config"]["out_channels"] = 2;

    struct Failure
    {
        juce::File file;
        juce::String message; // exact, or the start of it when it ends with "..."
    };
    const Failure failures[] {
        { folder / "absent.nam", "NAM file was not found." },
        { write (identity(), "capture.json"), "Choose a .nam model file." },
        { oversized, "NAM file exceeds the 100 MB limit." },
        { write (convNet, "convnet.nam"), "ConvNet NAM models are not supported for live audio yet. Choose a WaveNet, LSTM or A2 model." },
        { (folder / "syntax.nam"), "Could not load NAM: ..." },
        { write (shortWeights, "short.nam"), "Could not load NAM: NAM weight count does not match its architecture. The file may be incomplete or corrupt." },
        { write (stereo, "stereo.nam"), "This release supports mono guitar NAM models (1 input, 1 output)." },
        { write (deep, "deep.nam"), "Could not load NAM: NAM has an incomplete or excessively nested model structure." },
        { write (huge, "huge.nam"), "Could not load NAM: NAM dimensions exceed this release's supported limits." },
    };
    (folder / "syntax.nam").replaceWithText ("{\"version\": \"0.5.4\", // comments are not JSON\n}");

    for (const auto& f : failures)
    {
        const auto result = backend.load (f.file);
        ASSERT_TRUE (result.failed()) << f.message;
        // A message ending in "..." is matched only as a prefix once those three dots are dropped.
        if (f.message.endsWith ("..."))
            EXPECT_TRUE (result.getErrorMessage().startsWith (f.message.dropLastCharacters (3))) << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), f.message);

        EXPECT_TRUE (backend.isLoaded());
        EXPECT_EQ (backend.name(), "first");
        EXPECT_EQ (backend.calibration().inputLevelDbu, 12.0f);
        EXPECT_EQ (run (backend, 4, 1.0f), std::vector<float> (4, 0.5f));
    }

    // An uppercase extension is accepted. The name is the file stem, and empty metadata leaves the
    // input level unset.
    EXPECT_TRUE (backend.load (write (identity(), "UPPER.NAM")).wasOk());
    EXPECT_EQ (backend.name(), "UPPER");
    EXPECT_FALSE (backend.calibration().inputLevelDbu);
}

TEST_F (NamBackendTest, nonFiniteOutputStopsTheModelAndClearsTheWholeBuffer)
{
    NamBackend backend;
    backend.prepare (48000.0, 4);
    // A gain of 3e38 keeps 0.5 finite (1.5e38) but takes 10 to infinity in float. A block size of
    // 4 splits the 8 samples into two chunks.
    ASSERT_TRUE (backend.load (write (identity (48000, json::object(), 3e38f))).wasOk());
    juce::AudioBuffer<float> buffer (2, 8);
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, i < 4 ? 0.5f : 10.0f); // the first chunk is fine, the second overflows
    backend.process (buffer, 0, 0.0f);
    // The first chunk was already processed, yet the whole buffer is zeroed.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f) << i;
    EXPECT_TRUE (backend.runtimeFailed());
    EXPECT_FALSE (backend.isLoaded());
    EXPECT_EQ (backend.error(), invalidAudioMessage);
    EXPECT_EQ (run (backend, 4, 0.5f), std::vector<float> (4, 0.0f));

    // Preparing again clears the runtime failure. An input of 1e-30 then gives a finite 3e-8.
    backend.prepare (48000.0, 4);
    EXPECT_FALSE (backend.runtimeFailed());
    EXPECT_EQ (run (backend, 4, 1e-30f), std::vector<float> (4, 3e38f * 1e-30f));
}

TEST_F (NamBackendTest, unloadEmptiesTheBackend)
{
    NamBackend backend;
    backend.prepare (48000.0, 64);
    ASSERT_TRUE (backend.load (write (identity (48000, { { "input_level_dbu", 12.0 } }))).wasOk());
    // Unloading clears the name and calibration and silences the output, and reset does not bring
    // the model back.
    backend.unload();
    EXPECT_FALSE (backend.isLoaded());
    EXPECT_EQ (backend.name(), "");
    EXPECT_FALSE (backend.calibration().inputLevelDbu);
    EXPECT_EQ (run (backend, 4), std::vector<float> (4, 0.0f));
    backend.reset();
    EXPECT_FALSE (backend.isLoaded());
}

TEST_F (NamBackendTest, inspectCalibrationReadsOnlyTheLevels)
{
    const auto levels = NamBackend::inspectCalibration (fixture ("wavenet.nam"));
    EXPECT_EQ (levels.inputLevelDbu, 18.3f);
    EXPECT_EQ (levels.outputLevelDbu, 12.3f);
    // No extension check and no model check: only the metadata matters.
    const auto sidecar = NamBackend::inspectCalibration (write ({ { "metadata", { { "output_level_dbu", -3 } } } }, "levels.json"));
    EXPECT_FALSE (sidecar.inputLevelDbu);
    EXPECT_EQ (sidecar.outputLevelDbu, -3.0f);
    (folder / "broken.nam").replaceWithText ("{");
    EXPECT_FALSE (NamBackend::inspectCalibration (folder / "broken.nam").outputLevelDbu);
    EXPECT_FALSE (NamBackend::inspectCalibration (folder / "absent.nam").outputLevelDbu);
}

TEST_F (NamBackendTest, everyFixtureLoadsAndPlaysWithoutAllocating)
{
    for (const char* name : { "A2.nam", "lstm.nam", "slimmable_container.nam", "slimmable_wavenet.nam", "wavenet.nam",
                              "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "wavenet_condition_dsp.nam" })
    {
        NamBackend backend;
        backend.prepare (48000.0, 128);
        const auto result = backend.load (fixture (name));
        ASSERT_TRUE (result.wasOk()) << name << ": " << result.getErrorMessage();
        juce::AudioBuffer<float> buffer (2, 300);
        bool finite = true;
        // The guard is created after load, so only processing is counted for allocations and
        // locks. 300-sample buffers against a prepared block of 128 force several chunks per call.
        korvane::test::RealtimeGuard guard;
        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < 300; ++i)
                buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) (block * 300 + i)));
            // The right input is cleared but its output is checked, which relies on the result
            // being written to every channel.
            buffer.clear (1, 0, 300);
            backend.process (buffer, 0, 0.0f);
            for (int i = 0; i < 300; ++i)
                finite = finite && std::isfinite (buffer.getSample (1, i));
        }
        const auto violations = guard.violations();
        EXPECT_TRUE (violations.clean()) << name << ": " << violations.allocations << " allocations, " << violations.locks << " locks";
        EXPECT_TRUE (finite) << name;
        EXPECT_FALSE (backend.runtimeFailed()) << name;
    }
}

} // namespace

} // namespace namBackendTest
