#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "EngineInspector.h"
#include "dsp/Biquad.h"
#include "support/AllocationGuard.h"
#include "support/AudioBlocks.h"
#include "support/TempHome.h"

namespace wiredBlocksTest
{
using ombrel::Engine;
using ombrel::Parameters;
using ombrel::State;
using korvane::test::expectBitIdentical;
using korvane::test::stereoNoise;

// The capture, cabinet, pedal, simulator and synth rows of the effect dispatch, driven through a
// rig's processEffect with real captures and responses.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

using ombrel::EffectType;
using ombrel::typeNumber;

// The effect types these tests drive.
constexpr int amplifier = typeNumber (EffectType::amplifier);
constexpr int cabinet = typeNumber (EffectType::cabinet);
constexpr int guitarSynth = typeNumber (EffectType::guitarSynth);
constexpr int chiptune = typeNumber (EffectType::chiptune);
constexpr int arpeggiator = typeNumber (EffectType::arpeggiator);
constexpr int namPedal = typeNumber (EffectType::namZodod);
constexpr int acousticSimulator = typeNumber (EffectType::acousticSimulator);

/** A rig that is not the engine's host, prepared for a preset that `edit` shapes (every block off
    unless `edit` switches it on). */
struct BlockRig
{
    template <typename Edit>
    explicit BlockRig (Edit&& edit)
    {
        for (auto& e : state.enabled)
            e = false;
        edit (state);
        prepare();
    }

    void prepare()
    {
        rig->prepare (rate, block, state);
        p = rig->currentParameters;
    }

    /** Runs `buffer` through `type` in slices of the block size, checking that no slice allocates or locks. */
    void run (int type, juce::AudioBuffer<float>& buffer)
    {
        korvane::test::RealtimeGuard guard;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            std::min (block, buffer.getNumSamples() - start));
            rig->processEffect (slice, type, p);
        }
        EXPECT_TRUE (guard.violations().clean()) << "type " << type;
    }

    State state;
    Engine engine;
    std::unique_ptr<Engine::Impl> rig = std::make_unique<Engine::Impl> (engine, false);
    Parameters p;
};

juce::File namFixture (const juce::String& name)
{
    return korvane::test::testFixture ("nam/" + name);
}

std::vector<float> readFloats (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return samples;
}

juce::AudioBuffer<float> bothChannels (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (2, (int) samples.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, samples.data(), (int) samples.size());
    return buffer;
}

/** Writes a 32-bit float WAV at 48 kHz with one channel per entry of `channels`. */
juce::File writeResponse (const juce::File& file, const std::vector<std::vector<float>>& channels)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    EXPECT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) channels.size(), 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    stream.release(); // the writer owns it now
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    EXPECT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
    return file;
}

TEST (WiredBlocks, NamAmplifierPathPlaysTheCaptureInEveryEdition)
{
    // With the gain at unity (0.28, 0 dB), the output level at 1 and flat tone knobs, the path is the
    // capture followed by its 20 Hz high-pass, whatever the edition's own amplifiers would do. The
    // expected output is the capture's reference rendering through such a high-pass.
    const auto input = readFloats (namFixture ("reference/in.f32"));
    const auto reference = readFloats (namFixture ("reference/wavenet.out.f32"));
    ASSERT_EQ (input.size(), reference.size());
    ASSERT_FALSE (input.empty());

    std::vector<float> expected (reference.size());
    ombrel::detail::Biquad highPass;
    highPass.highPass (rate, 20.0f);
    double peak = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        expected[i] = highPass.tick (reference[i], 0);
        peak = std::max (peak, (double) std::abs (expected[i]));
    }

    for (const auto product : { 0, 1, 2 })
    {
        BlockRig r ([product] (State& s) {
            s.product = static_cast<decltype (s.product)> (product);
            s.enabled[amplifier] = true;
            s.ampMode = 3;
            s.ampGain = 0.28f;
            s.namAmpInputDb = 0.0f;
            s.ampLevel = 1.0f / 1.5f;
            s.ampBass = s.ampMid = s.ampTreble = s.ampPresence = 0.5f;
            s.namCalibrated = 0;
        });
        ASSERT_TRUE (r.rig->blocks.amplifierCapture.load (namFixture ("wavenet.nam")).wasOk());
        EXPECT_EQ (r.rig->effectLatency (amplifier, r.p), 0);

        auto buffer = bothChannels (input);
        r.run (amplifier, buffer);

        // The reference was rendered after a prewarm that a freshly loaded capture has not had: its
        // first milliseconds differ. After them only float rounding remains, which the 20 Hz
        // high-pass lets accumulate a little.
        double worst = 0.0, sum = 0.0;
        const size_t settled = 4800;
        for (int c = 0; c < 2; ++c)
            for (size_t i = settled; i < expected.size(); ++i)
            {
                const auto e = std::abs ((double) buffer.getSample (c, (int) i) - expected[i]);
                worst = std::max (worst, e);
                sum += e * e;
            }
        const auto rms = std::sqrt (sum / (2.0 * (double) (expected.size() - settled)));
        EXPECT_LT (worst, 2e-3 * peak) << "product " << product;
        EXPECT_LT (rms, 5e-4 * peak) << "product " << product;
    }
}

TEST (WiredBlocks, CabinetChoosesItsModelByEditionAndMode)
{
    // A user response that is an impulse at 0 on the left and at `lag` on the right shows which model
    // played: only the convolution back-end in mode 2 delays the right channel by `lag`.
    korvane::test::TempFolder folder;
    constexpr int lag = 200;
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    left[0] = 1.0f;
    right[lag] = 1.0f;
    const auto response = writeResponse (folder / "cabinet.wav", { left, right });

    struct Case
    {
        int product, cabMode;
        bool userResponse;
    };
    const Case cases[] {
        { 0, 2, true }, { 1, 2, true }, { 2, 2, true }, { 0, 0, false }, { 1, 0, false }, { 1, 3, false }, { 2, 1, false },
    };
    for (const auto& c : cases)
    {
        BlockRig r ([&c] (State& s) {
            s.product = static_cast<decltype (s.product)> (c.product);
            s.enabled[cabinet] = true;
            s.cabMode = c.cabMode;
            s.cabMix = 1.0f;
            s.cabLevelDb = 0.0f;
            s.cabLowCut = 20.0f;
            s.cabHighCut = 20000.0f;
        });
        ASSERT_TRUE (r.rig->blocks.cabinet.load (response).wasOk());
        r.prepare(); // the back-end builds its engines when it is prepared
        EXPECT_EQ (r.rig->effectLatency (cabinet, r.p), r.rig->blocks.cabinet.latencySamples());

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        r.run (cabinet, buffer);

        const auto* out = buffer.getReadPointer (1);
        const auto loudest = (int) (std::max_element (out, out + 512, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out);
        EXPECT_GT (buffer.getMagnitude (1, 0, 512), 0.01f) << "product " << c.product << " cabMode " << c.cabMode;
        EXPECT_EQ (loudest == lag, c.userResponse) << "product " << c.product << " cabMode " << c.cabMode << " peak at " << loudest;
    }
}

TEST (WiredBlocks, CabinetAtMixZeroAndUnityLevelGivesTheDryInputExactly)
{
    for (const auto product : { 0, 1, 2 })
    {
        BlockRig r ([product] (State& s) {
            s.product = static_cast<decltype (s.product)> (product);
            s.enabled[cabinet] = true;
            s.cabMode = 0;
            s.cabMix = 0.0f;
            s.cabLevelDb = 0.0f;
        });
        ASSERT_EQ (r.rig->effectLatency (cabinet, r.p), 0);
        auto buffer = stereoNoise (4 * block, 0.5f, 3);
        const auto input = buffer;
        r.run (cabinet, buffer);
        expectBitIdentical (buffer, input);
    }
}

TEST (WiredBlocks, PedalCaptureThroughTheDispatch)
{
    struct Case
    {
        const char* capture;
        int calibration;
        float mix;
        bool dry; // else silent: the calibration the capture cannot serve mutes the back-end
    };
    // "Raw" at mix 0 gives the dry input whatever the capture does; "Input + output" on a capture
    // that carries only its input level plays the back-end's (silent) output, with no dry mixed in.
    const Case cases[] { { "wavenet.nam", 0, 0.0f, true }, { "A2.nam", 2, 0.5f, false } };
    for (const auto& c : cases)
    {
        BlockRig r ([&c] (State& s) {
            s.enabled[namPedal] = true;
            s.namZododCalibrated = c.calibration;
            s.namZododMix = c.mix;
            s.namZododInputDb = 6.0f;
            s.namZododOutputDb = -3.0f;
        });
        ASSERT_TRUE (r.rig->blocks.pedalCapture.load (namFixture (c.capture)).wasOk());
        auto buffer = stereoNoise (4 * block, 0.3f, 5);
        const auto input = buffer;
        r.run (namPedal, buffer);
        if (c.dry)
            expectBitIdentical (buffer, input);
        else
            EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << c.capture;
    }
}

TEST (WiredBlocks, AcousticSimulatorRow)
{
    struct Case
    {
        float mix, levelDb;
        bool identity;
    };
    const Case cases[] { { 0.0f, 0.0f, true }, { 1.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        BlockRig r ([&c] (State& s) {
            s.enabled[acousticSimulator] = true;
            s.acousticSimMix = c.mix;
            s.acousticSimLevel = c.levelDb;
        });
        auto buffer = stereoNoise (4 * block, 0.3f, 7);
        const auto input = buffer;
        r.run (acousticSimulator, buffer);
        if (c.identity)
            expectBitIdentical (buffer, input);
        else
            EXPECT_GT (std::abs (buffer.getSample (0, 300) - input.getSample (0, 300)), 1e-4f);
    }
}

/** A 110 Hz sawtooth at 0.3 on both channels. */
juce::AudioBuffer<float> sawtooth (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto phase = std::fmod (110.0 * i / rate, 1.0);
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, (float) (0.6 * phase - 0.3));
    }
    return buffer;
}

TEST (WiredBlocks, SynthReturningAfterAbsenceStartsFromSilence)
{
    // A synth still releasing its note goes on sounding on silence; the same synth taken out of the
    // layout for one slice and put back starts from nothing.
    for (const auto type : { guitarSynth, chiptune, arpeggiator })
    {
        for (const auto absent : { false, true })
        {
            BlockRig r ([type] (State& s) {
                s.enabled[type] = true;
                s.present[type] = true;
                s.synthMix = s.chipMix = s.arpMix = 1.0f;
                s.synthReleaseMs = 2000.0f;
            });
            auto note = sawtooth (24000);
            r.run (type, note);
            ASSERT_GT (note.getMagnitude (0, 19200, 4800), 0.01f) << "type " << type << ": no note sounded";

            if (absent)
            {
                auto layout = r.p;
                layout.present[type] = false;
                // The chain fades out (5 ms) before it drops the block, then resets it while absent.
                juce::AudioBuffer<float> silence (2, block);
                for (int slice = 0; slice < 4; ++slice)
                {
                    silence.clear();
                    r.rig->processRig (silence, layout, false, true, nullptr, nullptr);
                }
                ASSERT_FALSE (r.rig->activeLayout.present[type]);
            }

            juce::AudioBuffer<float> after (2, 4 * block);
            after.clear();
            r.run (type, after);
            if (absent)
                EXPECT_EQ (after.getMagnitude (0, after.getNumSamples()), 0.0f) << "type " << type;
            else
                EXPECT_GT (after.getMagnitude (0, after.getNumSamples()), 0.0f) << "type " << type;
        }
    }
}

} // namespace

} // namespace wiredBlocksTest
