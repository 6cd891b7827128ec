#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "support/AllocationGuard.h"
#include "support/AudioBlocks.h"

namespace metersTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::typeNumber;
using ombrel::Engine;
using ombrel::NodeSignalAnalyser;
using ombrel::SignalAnalyser;
using ombrel::SignalAnalysis;
using korvane::test::DeviceBuffers;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr size_t band1k = 11;

/** Fills `samples` with a sine of `frequency` Hz at 48 kHz, continuing from sample `offset`. */
void sine (float* samples, int n, double frequency, float amplitude, int offset = 0, double rate = 48000.0)
{
    for (int i = 0; i < n; ++i)
        samples[i] = amplitude * (float) std::sin (twoPi * frequency * (double) (offset + i) / rate);
}

void fillSine (DeviceBuffers& device, int n, float amplitude, int offset = 0)
{
    for (auto& channel : device.in)
        sine (channel.data(), n, 1000.0, amplitude, offset);
}

/** An engine at 48 kHz with its output on and only the given effect types in the chain. */
void prepareWith (Engine& engine, std::initializer_list<int> types, int blockSize = 128)
{
    korvane::test::useUnityRig (engine);
    auto& state = ombrel::EngineInspector::currentState (engine);
    for (auto type : types)
        state.present[(size_t) type] = true;
    engine.audioEnabled = true;
    engine.prepare (48000.0, blockSize);
}

juce::AudioBuffer<float> constantBlock (float value, int channels = 2, int n = 128)
{
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, n);
    return buffer;
}
} // namespace

TEST (SignalAnalysis, CentresAreHalfOctavesAroundOneKilohertz)
{
    ASSERT_EQ (SignalAnalysis::centres.size(), 20u);
    for (int k = -11; k <= 8; ++k)
        EXPECT_NEAR (SignalAnalysis::centres[(size_t) (k + 11)], 1000.0 * std::pow (2.0, k / 2.0), 1e-3) << "k " << k;
    EXPECT_NEAR (SignalAnalysis::centres.front(), 22.097f, 1e-3f);
    EXPECT_EQ (SignalAnalysis::centres.back(), 16000.0f);

    const SignalAnalysis empty;
    EXPECT_EQ (empty.limitHz, 21600.0f);
}

TEST (SignalAnalyser, LimitAndBandsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        float limitHz;
        bool topBandRuns;
    };
    const Case cases[] {
        { 44100.0, 19845.0f, true },
        { 32000.0, 14400.0f, false },
        { std::numeric_limits<double>::quiet_NaN(), 21600.0f, true },
        { 0.0, 21600.0f, true },
    };
    for (const auto& c : cases)
    {
        SignalAnalyser analyser;
        analyser.prepare (c.rate);
        const auto noise = korvane::test::stereoNoise (8192, 0.5f);
        analyser.feed (0, noise.getReadPointer (0), noise.getNumSamples());
        analyser.publish();
        const auto read = analyser.read();

        SCOPED_TRACE (testing::Message() << "rate " << c.rate);
        EXPECT_EQ (read.limitHz, c.limitHz);
        EXPECT_EQ (read.bandRms[0][19] > 0.0f, c.topBandRuns);
        EXPECT_EQ (read.bandPeak[0][19] > 0.0f, c.topBandRuns);
        EXPECT_GT (read.bandRms[0][18], 0.0f);
        EXPECT_EQ (read.rms[1], 0.0f);
    }
}

TEST (SignalAnalyser, ASineFillsItsOwnBandAtFullLevel)
{
    SignalAnalyser analyser;
    analyser.prepare (48000.0);
    std::vector<float> samples (96000);
    sine (samples.data(), (int) samples.size(), 1000.0, 0.5f);
    analyser.feed (0, samples.data(), (int) samples.size());
    analyser.publish();
    const auto read = analyser.read();

    const auto rms = 0.5f / std::sqrt (2.0f);
    EXPECT_NEAR (read.rms[0], rms, 0.005f);
    EXPECT_NEAR (read.bandRms[0][band1k], rms, 0.005f); // constant peak gain: unity at the centre
    EXPECT_NEAR (read.bandPeak[0][band1k], 0.5f, 0.01f);
    EXPECT_LT (read.bandRms[0][band1k + 2], 0.3f * rms); // an octave up
    EXPECT_LT (read.bandRms[0][band1k - 2], 0.3f * rms);
}

TEST (Meters, PeaksAndClipsAreTakenByTheReadWhileRmsStays)
{
    Engine engine;
    prepareWith (engine, {});
    DeviceBuffers device (1, 2, 128);

    // The first block clips at the input and drives the output clipper; later blocks are quiet.
    fillSine (device, 128, 1.2f);
    device.run (engine, 128);
    fillSine (device, 128, 0.1f, 128);
    for (int block = 0; block < 3; ++block)
        device.run (engine, 128);

    const auto first = engine.consumeMeterReadings();
    EXPECT_NEAR (first.inputPeak, 1.2f, 0.01f);
    EXPECT_TRUE (first.inputClip);
    EXPECT_TRUE (first.output1Clip);
    EXPECT_TRUE (first.output2Clip);
    EXPECT_GT (first.output1Peak, 0.8f);
    EXPECT_LT (first.output1Peak, 0.98f); // after the soft clipper
    EXPECT_GT (first.analysis.rms[0], 0.0f);
    EXPECT_GT (first.analysis.rms[1], 0.0f);
    EXPECT_GT (first.analysis.bandPeak[0][band1k], 0.0f);
    EXPECT_EQ (first.analysis.limitHz, 21600.0f);

    const auto second = engine.consumeMeterReadings();
    EXPECT_EQ (second.inputPeak, 0.0f);
    EXPECT_EQ (second.output1Peak, 0.0f);
    EXPECT_EQ (second.output2Peak, 0.0f);
    EXPECT_FALSE (second.inputClip);
    EXPECT_FALSE (second.output1Clip);
    EXPECT_FALSE (second.output2Clip);
    EXPECT_EQ (second.analysis.rms, first.analysis.rms);
    EXPECT_EQ (second.analysis.bandRms, first.analysis.bandRms);
    EXPECT_EQ (second.analysis.bandPeak, SignalAnalysis::Bands {});

    // A quiet block after the read: no clip is left over.
    device.run (engine, 128);
    const auto third = engine.consumeMeterReadings();
    EXPECT_FALSE (third.inputClip || third.output1Clip || third.output2Clip);
    EXPECT_NEAR (third.inputPeak, 0.1f, 0.001f);
}

TEST (Meters, AMissingOutputReadsSilence)
{
    Engine engine;
    prepareWith (engine, {});
    DeviceBuffers device (1, 1, 128);
    fillSine (device, 128, 0.9f);
    device.run (engine, 128);

    const auto readings = engine.consumeMeterReadings();
    EXPECT_GT (readings.output1Peak, 0.5f);
    EXPECT_TRUE (readings.output1Clip);
    EXPECT_EQ (readings.output2Peak, 0.0f);
    EXPECT_FALSE (readings.output2Clip);
    EXPECT_EQ (readings.analysis.rms[2], 0.0f);
}

TEST (Meters, OfflineRenderingIsMeteredToo)
{
    Engine engine;
    prepareWith (engine, {}, 512);
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int c = 0; c < 2; ++c)
        sine (buffer.getWritePointer (c), 2048, 1000.0, 0.25f);
    engine.process (buffer);

    const auto readings = engine.consumeMeterReadings();
    EXPECT_NEAR (readings.inputPeak, 0.25f, 0.001f);
    EXPECT_NEAR (readings.output1Peak, 0.25f, 0.001f);
    EXPECT_NEAR (readings.output2Peak, 0.25f, 0.001f);
    EXPECT_FALSE (readings.output1Clip);
    EXPECT_GT (readings.analysis.bandRms[1][band1k], 0.0f);
}

TEST (Meters, StoppingTheDeviceZeroesTheMeters)
{
    Engine engine;
    prepareWith (engine, { 15 });
    DeviceBuffers device (1, 2, 128);
    fillSine (device, 128, 1.1f);
    device.run (engine, 128);
    engine.audioDeviceStopped();

    const auto readings = engine.consumeMeterReadings();
    EXPECT_EQ (readings.inputPeak, 0.0f);
    EXPECT_FALSE (readings.inputClip);
    EXPECT_EQ (readings.analysis.rms, (std::array<float, 3> {}));
    EXPECT_FALSE (readings.effects.nodes[15].active);
    EXPECT_EQ (readings.effects.nodes[15].inputPeak, 0.0f);
}

TEST (EffectSpectrum, RequestWordsCountAndSelect)
{
    Engine engine;
    prepareWith (engine, {});
    EXPECT_EQ (engine.requestEffectSpectrum (4), 261u);

    struct Case
    {
        int type;
        std::uint64_t code;
    };
    const Case cases[] { { -1, 0 }, { 36, 0 }, { 0, 1 }, { 35, 36 } };
    std::uint64_t count = 1;
    for (const auto& c : cases)
    {
        const auto word = engine.requestEffectSpectrum (c.type);
        EXPECT_EQ (word, ++count * 256 + c.code) << "type " << c.type;
    }

    DeviceBuffers device (1, 2, 128);
    fillSine (device, 128, 0.5f);
    for (const auto none : { -1, 36 })
    {
        engine.requestEffectSpectrum (none);
        device.run (engine, 128);
        const auto spectrum = engine.consumeMeterReadings().effects.spectrum;
        EXPECT_FALSE (spectrum.active) << none;
        EXPECT_EQ (spectrum.node, -1);
        EXPECT_EQ (spectrum.request, 0u);
        EXPECT_EQ (spectrum.analysis.limitHz, 21600.0f);
    }
}

TEST (EffectSpectrum, TheSelectedEffectIsAnalysedOnlyForItsOwnRequest)
{
    Engine engine;
    prepareWith (engine, { 8, 15 });
    DeviceBuffers device (1, 2, 128);

    const auto word = engine.requestEffectSpectrum (15);
    // Not yet taken up by the audio thread.
    EXPECT_FALSE (engine.consumeMeterReadings().effects.spectrum.active);

    for (int block = 0; block < 40; ++block)
    {
        fillSine (device, 128, 0.5f, block * 128);
        device.run (engine, 128);
    }
    const auto readings = engine.consumeMeterReadings();
    const auto& spectrum = readings.effects.spectrum;
    ASSERT_TRUE (spectrum.active);
    EXPECT_EQ (spectrum.request, word);
    EXPECT_EQ (spectrum.node, 15);
    EXPECT_GT (spectrum.analysis.rms[0], 0.1f);
    EXPECT_GT (spectrum.analysis.rms[1], 0.0f);
    // Both channels carry the same signal: the combination equals one channel.
    EXPECT_NEAR (spectrum.analysis.bandPeak[0][band1k], 0.5f, 0.02f);
    EXPECT_EQ (spectrum.analysis.rms[2], 0.0f);
    EXPECT_EQ (spectrum.analysis.limitHz, 21600.0f);

    // A new selection hides the old spectrum at once, before any audio.
    engine.requestEffectSpectrum (8);
    const auto switched = engine.consumeMeterReadings().effects.spectrum;
    EXPECT_FALSE (switched.active);
    EXPECT_EQ (switched.node, -1);
    EXPECT_EQ (switched.analysis.rms[0], 0.0f);

    // An effect that is not in the rig never gets a spectrum.
    engine.requestEffectSpectrum (20);
    device.run (engine, 128);
    EXPECT_FALSE (engine.consumeMeterReadings().effects.spectrum.active);
}

TEST (NodeMeters, NodesReportPeaksRmsAndActivity)
{
    Engine engine;
    prepareWith (engine, { 8, 15 });
    DeviceBuffers device (1, 2, 128);
    for (int block = 0; block < 400; ++block) // 1.07 s: the 150 ms smoothing has settled
    {
        fillSine (device, 128, 0.5f, block * 128);
        device.run (engine, 128);
    }
    const auto nodes = engine.consumeMeterReadings().effects.nodes;
    for (int type = 0; type < 36; ++type)
    {
        const auto& node = nodes[(size_t) type];
        const bool present = type == 8 || type == 15;
        SCOPED_TRACE (testing::Message() << "type " << type);
        EXPECT_EQ (node.active, present);
        EXPECT_FALSE (node.failed);
        if (type == 8) // first in the chain: hears the input itself
        {
            EXPECT_NEAR (node.inputPeak, 0.5f, 0.01f);
            EXPECT_NEAR (node.inputRms, 0.5f / std::sqrt (2.0f), 0.02f);
        }
        if (present)
        {
            EXPECT_GT (node.outputPeak, 0.0f);
            EXPECT_GT (node.outputRms, 0.0f);
        }
        else
        {
            EXPECT_EQ (node.inputRms, 0.0f);
            EXPECT_EQ (node.inputPeak, 0.0f);
        }
    }
}

// The smoothing of a pass's measurements may run when the pass is published, four at once; whatever
// the order and size of the measurements (the same node in parts, one longer than the meters keep, more
// of them than a pass holds), each node's RMS is the 150 ms smoothing of its per-sample mean squares
// in measuring order, computed here one sample at a time, exactly.
TEST (NodeMeters, RmsIsTheSmoothingOfEveryMeasurementInOrderWhateverTheirNumberAndSize)
{
    NodeSignalAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.reset();

    std::array<std::array<double, 2>, 36> expected {};
    const auto blockOf = [] (int channels, int n, float scale) {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, scale * std::sin (0.05f * (float) (i + 31 * c)) + (i % 9 == 0 ? 0.01f * scale : 0.0f));
        return buffer;
    };
    struct Measurement
    {
        int node, side, channels, length;
    };
    // Node 3 in two parts in one pass, a 5000-sample measurement, node 5 twice alike, and 70 measurements
    // in the last pass.
    std::vector<std::vector<Measurement>> passes {
        { { 3, 0, 2, 128 }, { 3, 1, 2, 128 }, { 5, 0, 1, 128 }, { 5, 1, 1, 128 }, { 3, 0, 2, 64 }, { 3, 1, 2, 64 } },
        { { 3, 0, 2, 5000 }, { 5, 0, 1, 37 }, { 3, 1, 2, 128 }, { 5, 1, 1, 37 } },
        { { 5, 0, 1, 128 }, { 5, 0, 1, 128 }, { 3, 0, 2, 128 }, { 3, 1, 2, 128 } },
    };
    passes.emplace_back();
    for (int k = 0; k < 70; ++k)
        passes.back().push_back ({ k % 2 == 0 ? 3 : 5, (k / 2) % 2, 1 + k % 2, 100 + k });

    std::vector<juce::AudioBuffer<float>> buffers;
    for (const auto& pass : passes)
        for (const auto& m : pass)
            buffers.push_back (blockOf (m.channels, m.length, 0.1f + 0.01f * (float) buffers.size()));

    size_t next = 0;
    korvane::test::RealtimeGuard guard;
    for (const auto& pass : passes)
    {
        analyser.beginBlock();
        for (const auto& m : pass)
            analyser.measure (m.node, m.side, buffers[next++]);
        analyser.publish();
    }
    EXPECT_TRUE (guard.violations().clean());

    next = 0;
    for (const auto& pass : passes)
        for (const auto& m : pass)
        {
            const auto& buffer = buffers[next++];
            auto& ms = expected[(size_t) m.node][(size_t) m.side];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                double sum = 0.0;
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    sum += (double) buffer.getSample (c, i) * (double) buffer.getSample (c, i);
                ms += analyser.smoothing * (sum * (1.0 / (double) buffer.getNumChannels()) - ms);
            }
        }

    const auto nodes = analyser.consume().nodes;
    for (const auto node : { 3, 5 })
    {
        EXPECT_EQ (nodes[(size_t) node].inputRms, (float) std::sqrt (expected[(size_t) node][0])) << node;
        EXPECT_EQ (nodes[(size_t) node].outputRms, (float) std::sqrt (expected[(size_t) node][1])) << node;
    }
}

// A chain measures each effect's output and then the same samples as the next effect's input. Taking
// the input's values again must give every reading a fresh measurement gives: RMS, peaks, a NaN failing
// the next node too, the selected node's spectrum, and a measurement too long for the store (5000
// samples) or one after the store filled up, where measureAgain measures afresh.
TEST (NodeMeters, MeasuringAChainedInputAgainReadsAsMeasuringItAfresh)
{
    NodeSignalAnalyser fresh, again;
    for (auto* analyser : { &fresh, &again })
    {
        analyser->prepare (48000.0);
        analyser->reset();
        analyser->request (4);
    }

    const auto blockOf = [] (int n, float scale, bool nan) {
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, scale * std::sin (0.03f * (float) (i + 17 * c)));
        if (nan)
            buffer.setSample (1, n / 2, std::numeric_limits<float>::quiet_NaN());
        return buffer;
    };
    struct Pass
    {
        int length, effects;
        int nanAfter; // the effect whose output holds a NaN, -1: none
    };
    // 40 effects of 128 samples fill the store (4096 values) within the second pass.
    const Pass passes[] { { 128, 6, 2 }, { 128, 40, -1 }, { 5000, 3, -1 }, { 37, 5, 0 } };

    for (const auto& pass : passes)
    {
        std::vector<juce::AudioBuffer<float>> outputs;
        outputs.push_back (blockOf (pass.length, 0.3f, false));
        for (int e = 0; e < pass.effects; ++e)
            outputs.push_back (blockOf (pass.length, 0.1f + 0.02f * (float) e, e == pass.nanAfter));
        std::optional<korvane::test::RealtimeGuard> guard;
        guard.emplace();
        for (auto* analyser : { &fresh, &again })
        {
            analyser->beginBlock();
            for (int e = 0; e < pass.effects; ++e)
            {
                const auto node = 2 + e % 30;
                if (analyser == &again && e > 0)
                    analyser->measureAgain (node, 0, outputs[(size_t) e]);
                else
                    analyser->measure (node, 0, outputs[(size_t) e]);
                analyser->measure (node, 1, outputs[(size_t) e + 1]);
            }
            analyser->publish();
        }
        EXPECT_TRUE (guard->violations().clean());
        guard.reset();

        const auto expected = fresh.consume(), actual = again.consume();
        for (size_t node = 0; node < expected.nodes.size(); ++node)
        {
            const auto& x = expected.nodes[node];
            const auto& y = actual.nodes[node];
            EXPECT_EQ (y.inputPeak, x.inputPeak) << node;
            EXPECT_EQ (y.outputPeak, x.outputPeak) << node;
            EXPECT_EQ (y.inputRms, x.inputRms) << node;
            EXPECT_EQ (y.outputRms, x.outputRms) << node;
            EXPECT_EQ (y.active, x.active) << node;
            EXPECT_EQ (y.failed, x.failed) << node;
        }
        if (pass.nanAfter >= 0)
        {
            // The effect with the NaN output fails, and so does the next one, whose input it is.
            EXPECT_TRUE (actual.nodes[(size_t) (2 + pass.nanAfter)].failed);
            EXPECT_TRUE (actual.nodes[(size_t) (3 + pass.nanAfter)].failed);
        }
        ASSERT_TRUE (expected.spectrum.active);
        EXPECT_EQ (actual.spectrum.active, expected.spectrum.active);
        EXPECT_EQ (actual.spectrum.analysis.bandPeak, expected.spectrum.analysis.bandPeak);
        EXPECT_EQ (actual.spectrum.analysis.rms, expected.spectrum.analysis.rms);
    }
}

TEST (NodeMeters, ANonFiniteOutputFailsTheNodeForOneRead)
{
    NodeSignalAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.reset();

    const auto clean = constantBlock (0.5f);
    auto broken = constantBlock (0.5f);
    broken.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());

    analyser.beginBlock();
    analyser.measure (3, 0, clean);
    analyser.measure (3, 1, broken);
    analyser.measure (9, 0, clean);
    analyser.measure (9, 1, clean);
    analyser.publish();

    const auto first = analyser.consume();
    EXPECT_TRUE (first.nodes[3].failed);
    EXPECT_FALSE (first.nodes[9].failed);
    EXPECT_EQ (first.nodes[3].outputPeak, 0.5f); // the NaN is ignored otherwise
    EXPECT_FALSE (analyser.consume().nodes[3].failed);

    // Next pass without node 9: inactive, RMS 0, even though it was measured before.
    analyser.beginBlock();
    analyser.measure (3, 0, clean);
    analyser.measure (3, 1, clean);
    analyser.publish();
    const auto later = analyser.consume();
    EXPECT_TRUE (later.nodes[3].active);
    EXPECT_GT (later.nodes[3].inputRms, 0.0f);
    EXPECT_FALSE (later.nodes[9].active);
    EXPECT_EQ (later.nodes[9].inputRms, 0.0f);
    EXPECT_EQ (later.nodes[9].outputRms, 0.0f);

    // Out-of-range nodes and sides are ignored.
    analyser.measure (36, 0, broken);
    analyser.measure (-1, 0, broken);
    analyser.measure (3, 2, broken);
    EXPECT_FALSE (analyser.consume().nodes[3].failed);
}

TEST (NodeMeters, AMonoEffectSpectrumUsesItsOneChannel)
{
    NodeSignalAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.reset();
    analyser.request (5);

    juce::AudioBuffer<float> mono (1, 4800);
    sine (mono.getWritePointer (0), 4800, 1000.0, 0.4f);
    analyser.beginBlock();
    analyser.measure (5, 0, mono);
    analyser.measure (5, 1, mono);
    analyser.publish();

    const auto spectrum = analyser.consume().spectrum;
    ASSERT_TRUE (spectrum.active);
    EXPECT_NEAR (spectrum.analysis.bandPeak[0][band1k], 0.4f, 0.02f);
    EXPECT_EQ (spectrum.analysis.bandPeak[0], spectrum.analysis.bandPeak[1]);
}

TEST (Meters, TheAudioThreadPathsNeitherAllocateNorLock)
{
    Engine engine;
    prepareWith (engine, { 0, 8, 15, 16 });
    engine.requestEffectSpectrum (8);
    DeviceBuffers device (1, 2, 1024);
    fillSine (device, 1024, 1.3f);
    device.run (engine, 1024);

    juce::AudioBuffer<float> offline (2, 512);
    offline.clear();

    korvane::test::RealtimeGuard guard;
    for (int block = 0; block < 10; ++block)
        device.run (engine, block % 2 == 0 ? 1024 : 100);
    engine.process (offline);
    const auto violations = guard.violations();
    EXPECT_TRUE (violations.clean()) << violations.allocations << " allocations, " << violations.frees << " frees, "
                                     << violations.locks << " locks";
}

// An audio thread renders while the message thread keeps switching the spectrum between a loud
// node and a quiet one, reads it at once and two audio blocks later, and starts and cancels
// calibrations: a quiet node's spectrum never shows the loud one, and the selection is always
// published within two blocks.
TEST (EffectSpectrum, ReadingWhileTheAudioThreadPublishesNeverMixesSelections)
{
    constexpr int loud = typeNumber (EffectType::overdrive), quiet = typeNumber (EffectType::boost);
    Engine engine;
    {
        korvane::test::useUnityRig (engine);
        auto& state = ombrel::EngineInspector::currentState (engine);
        state.present[loud] = state.present[typeIndex (EffectType::volume)] = state.present[quiet] = true;
        state.enabled[loud] = state.enabled[quiet] = false; // both pass the signal through
        state.enabled[typeIndex (EffectType::volume)] = true;
        state.volumePosition = 0.05f; // Volume between them attenuates strongly
        engine.audioEnabled = true;
        engine.prepare (48000.0, 128);
    }

    DeviceBuffers device (1, 2, 128);
    fillSine (device, 128, 0.5f); // 1 kHz: whole periods in a block
    for (int block = 0; block < 50; ++block)
        device.run (engine, 128);
    const auto warm = engine.consumeMeterReadings().effects.nodes;
    const auto quietLevel = warm[quiet].inputPeak;
    ASSERT_GT (warm[loud].inputPeak, 0.45f);
    ASSERT_LT (quietLevel, 0.3f * warm[loud].inputPeak);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        while (running.load())
        {
            device.run (engine, 128);
            ++blocks;
        }
    });
    // Waits, with a bound, until the audio thread has finished `count` more blocks: the second of
    // two began after anything the message thread did before the wait.
    const auto waitForBlocks = [&] (long count) {
        const auto target = blocks.load() + count;
        return korvane::test::waitFor ([&] { return blocks.load() >= target; }, std::chrono::seconds (60));
    };

    int seen[2] {};
    bool stalled = false;
    for (int round = 0; round < 40 && ! stalled; ++round)
    {
        const auto node = round % 2 == 0 ? loud : quiet;
        const auto word = engine.requestEffectSpectrum (node);
        // Calibration requests travel the same way, by one atomic word each.
        if (round % 5 == 0)
            engine.startCalibration (0.5f);
        else if (round % 7 == 3)
            engine.cancelCalibration();
        const auto calibration = engine.calibrationReadings();
        if (calibration.complete)
        {
            EXPECT_TRUE (calibration.eqBandDb.has_value());
            EXPECT_NEAR (calibration.inputPeakDb, 20.0f * std::log10 (0.5f), 0.01f);
        }
        // A read at once may find the new selection not yet published; one after two whole blocks
        // of it must find it.
        for (int read = 0; read < 2; ++read)
        {
            if (read == 1 && ! waitForBlocks (2))
            {
                ADD_FAILURE() << "the audio thread stopped rendering";
                stalled = true;
                break;
            }
            const auto spectrum = engine.consumeMeterReadings().effects.spectrum;
            if (spectrum.active)
            {
                EXPECT_EQ (spectrum.request, word);
                EXPECT_EQ (spectrum.node, node);
                if (node == quiet)
                {
                    EXPECT_LT (spectrum.analysis.bandPeak[0][band1k], 1.5f * quietLevel);
                }
                ++seen[node == quiet];
            }
            else
            {
                EXPECT_EQ (spectrum.node, -1);
                EXPECT_EQ (read, 0) << "round " << round << ": no spectrum two blocks after the request";
            }
        }
    }
    running.store (false);
    audio.join();
    EXPECT_GE (seen[0], 20);
    EXPECT_GE (seen[1], 20);
}

// The port meters read the buffer's two channels apart: with every block off, channel 0 (0.2) reaches Input and
// Out 1, and channel 1 (0.05) reaches Out 2 through its own -20 dB level: 20 log10 (0.2) = -13.98 dBFS and
// 20 log10 (0.05 x 0.1) = -46.02 dBFS. An engine prepared but never attached to a device, as a self-check builds.
TEST (Meters, EachOutputMetersItsOwnChannelThroughItsOwnLevel)
{
    ombrel::State rig;
    rig.enabled.fill (false);
    rig.outputDb = 0.0f;
    rig.outputsLinked = false;
    rig.output2Db = -20.0f;

    Engine engine;
    engine.setState (rig);
    engine.prepare (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    for (int block = 0; block < 32; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.2f, 128);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.05f, 128);
        engine.process (buffer);
    }

    const auto readings = engine.consumeMeterReadings();
    const auto dB = [] (float peak) { return juce::Decibels::gainToDecibels (peak, -100.0f); };
    // 0.05 dB: the tolerance the meters are read with; the path is plain gains, so float rounding is far below it.
    EXPECT_NEAR (dB (readings.inputPeak), -13.9794f, 0.05f);
    EXPECT_NEAR (dB (readings.output1Peak), -13.9794f, 0.05f);
    EXPECT_NEAR (dB (readings.output2Peak), -46.0206f, 0.05f);
}

} // namespace metersTest

