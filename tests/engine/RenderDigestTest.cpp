#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineInspector.h"
#include "engine/Engine.h"
#include "model/EffectNames.h"
#include "model/PresetBank.h"

namespace renderDigestTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int length = 2 * 48000;

/** Two seconds of a played line: a plucked note every quarter second over three octaves (each with
    its second and third harmonic, decaying with a 0.3 s time constant), a little seeded noise, and
    the last quarter second silent so that tails and gates are heard too. The second channel carries
    the same line at half level. */
juce::AudioBuffer<float> playedLine()
{
    static constexpr double notes[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0 };
    constexpr int noteLength = length / 8;

    juce::AudioBuffer<float> buffer (2, length);
    juce::Random noise (20261214);
    for (int i = 0; i < length; ++i)
    {
        const auto note = i / noteLength;
        auto sample = 0.001 * (noise.nextDouble() * 2.0 - 1.0);
        if (note < 7)
        {
            const auto t = (double) (i - note * noteLength) / rate;
            const auto phase = 2.0 * juce::MathConstants<double>::pi * notes[note] * t;
            sample += 0.5 * std::exp (-t / 0.3)
                      * (std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase));
        }
        buffer.setSample (0, i, (float) sample);
        buffer.setSample (1, i, (float) (0.5 * sample));
    }
    return buffer;
}

/** FNV-1a over the bit patterns of every output sample, channel after channel: any change of any
    sample, however small, changes it. */
std::uint64_t digest (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const auto sample = buffer.getSample (c, i);
            std::memcpy (&bits, &sample, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

/** The engine's offline render of the played line through `preset`, prepared at 48 kHz and 128
    samples and fed block by block as a device would. */
std::uint64_t render (const State& preset)
{
    Engine engine;
    EngineInspector::currentState (engine) = preset;
    engine.prepare (rate, block);

    auto buffer = playedLine();
    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), 2, start, block);
        engine.process (slice);
    }
    return digest (buffer);
}

/** A guitar rig of the one effect type, switched on, with the default settings of everything else
    except those that would leave a block inaudible at its defaults (the flat equalisers, the volume
    pedal at full, a limiter ceiling above the line's peak): a digest of a block that passes the
    line through unchanged could not tell its dispatch row from another's. */
State alone (int type)
{
    State state;
    state.eq100 = 6.0f;
    state.eqLow = 6.0f;
    state.eqHigh = -6.0f;
    state.eqLevel = -2.0f;
    state.volumePosition = 0.5f;
    state.limitCeiling = -12.0f;
    state.assist100 = 6.0f;
    state.assistLevel = -3.0f;
    for (auto& present : state.present)
        present = false;
    state.present[(size_t) type] = true;
    state.enabled[(size_t) type] = true;
    return state;
}

/** Every built-in preset, every effect type alone, and the modes of the blocks with more than
    one path, by name. */
std::vector<std::pair<std::string, State>> rigs()
{
    std::vector<std::pair<std::string, State>> all;
    for (const auto edition : { ombrel::guitar, ombrel::bass, ombrel::acoustic })
    {
        for (const auto& preset : ombrel::Preset::modernFactoryPresets (edition))
            all.emplace_back (preset.name.toStdString(), preset);
        for (const auto& preset : ombrel::Preset::creativePresets (edition))
            all.emplace_back (preset.name.toStdString(), preset);
    }

    for (int type = 0; type < (int) ombrel::effectTypeNames.size(); ++type)
        all.emplace_back (std::string ("alone: ") + ombrel::effectTypeName (type), alone (type));

    for (const auto mode : { 1, 2 })
    {
        auto distortion = alone (3);
        distortion.distMode = mode;
        all.emplace_back ("Distortion mode " + std::to_string (mode), distortion);
    }
    auto expanded = alone (4);
    expanded.ampMode = 4;
    all.emplace_back ("Amplifier mode 4", expanded);
    return all;
}

// Recorded from the engine as it was before the effect types were given names; a deliberate change of
// how a block sounds updates the rows it changes. The rows of rigs whose cabinet runs a convolution
// were recorded again when the convolution moved to FFTW, and again when it became our own partitioned
// convolution: each time its output moved by float rounding only (the last move by at most 4.6e-7 of
// the cabinet's output peak, on the played line through every built-in response), and the cabinet's 80
// Hz low cut, a float filter with poles close to 1, turns such differences into low-frequency ones of
// up to about 1e-4 of the peak (2e-3 where drives and feedback follow). The rows of rigs with the
// Overdrive or the Distortion card were recorded again when that drive moved from the library's tanh
// to the vector tanh (within 2e-7 of the exact value): its float DC block and filters at twice the
// rate carry any last-bit change on, so the outputs move by up to 4e-3 of their peak (Overdrive 3e-3,
// Distortion 4e-3, the two presets 6e-4 and 1.2e-3), about as far as they move when the library's tanh
// is swapped for a correctly rounded one.
const std::map<std::string, std::uint64_t> expected {
    { "Modern / Glass Clean Rhythm", 0x7dd750daa73239d8ull },
    { "Modern / Crown Praise Rhythm", 0x25ae7ddef78b9e6ull },
    { "Modern / Smooth Worship Lead", 0x7d018769a8b7b01bull },
    { "Modern / Chime Ambient", 0xb3aa69dfc80109daull },
    { "Neon Lead", 0x241d5d1b9d1d3310ull },
    { "Bitstar Runner", 0x9bcfcc7d132ae48ull },
    { "Lattice Steps", 0x9363072fca77fa18ull },
    { "Glitch Arcade", 0x27a8aa7fb3dfb4caull },
    { "Velvet Console", 0x461d29498e0b3495ull },
    { "Horizon Bloom", 0x7f5cc46196c84bd9ull },
    { "Undertone Bass", 0xcac90e8f75e41a90ull },
    { "Cassette Drift", 0x604dd0fc1b9529bfull },
    { "Modern / Harbor Worship Foundation", 0xb388c8d8d042c1adull },
    { "Modern / Tide Praise Pulse", 0x7348c9504a1a8b43ull },
    { "Modern / Natural Worship Strum", 0xf1bcb8d7a2e4d37bull },
    { "Modern / Warm Acoustic Picking", 0x21d35d6eeb6da2dfull },
    { "alone: Gate", 0x2961b0e1d7425cf7ull },
    { "alone: Compressor", 0x26643631818e1f2ull },
    { "alone: Overdrive", 0x17cf0dcd4f266a38ull },
    { "alone: Distortion", 0x87bb22c5ff981a55ull },
    { "alone: Amplifier", 0x774d6c34d8c98e60ull },
    { "alone: Cabinet", 0x176925eb22d117f3ull },
    { "alone: Delay", 0x748e053d6a41d478ull },
    { "alone: Reverb", 0x8a6d4aa39e07d1abull },
    { "alone: Equalizer", 0x13a56bf52c937f3cull },
    { "alone: Chorus", 0x528e331574fb0adaull },
    { "alone: Flanger", 0xf281b9d60e8bbffull },
    { "alone: Phaser", 0xf7cc0ba62bdb33f7ull },
    { "alone: Tremolo", 0xc73e195f97536d1ull },
    { "alone: Rotary", 0xdd159eb55b26e7abull },
    { "alone: Wah", 0x9203cfe309d15b2cull },
    { "alone: Volume", 0x6e53e6f271dbf129ull },
    { "alone: Boost", 0x85882ae2df656828ull },
    { "alone: Fuzz", 0x8aa3ffa2682ee78cull },
    { "alone: Vibrato", 0xdc14fdca889ffff3ull },
    { "alone: Ring Mod", 0x1e5096789f4dec8full },
    { "alone: Bitcrusher", 0x55a1e92771cba801ull },
    { "alone: Auto Swell", 0x44e258b5bf0e67bfull },
    { "alone: Resonant Filter", 0x4c03a6321ecd722eull },
    { "alone: Stereo Width", 0x4cd246b580758b31ull },
    { "alone: Tape Saturation", 0xd760d29a1125771ull },
    { "alone: Limiter", 0x1784e1842cecbdccull },
    { "alone: Octaver", 0x958a80ace8435681ull },
    { "alone: Auto Pan", 0x2fef36db155cebccull },
    { "alone: Guitar Synth", 0x5b696f90a5f0883dull },
    { "alone: Chiptune", 0x5b30ef4b22d655eeull },
    { "alone: Arpeggiator", 0x113f95a602e7a530ull },
    { "alone: Stutter", 0x7804e7c260c943fcull },
    { "alone: Power Amp", 0xdee23d38f96dc21bull },
    { "alone: NAM Zodod", 0xb928f2d0e7a08325ull },
    { "alone: Tone Assist EQ", 0x5a25350722a513c5ull },
    { "alone: Acoustic Simulator", 0xf25198bc48730935ull },
    { "Distortion mode 1", 0x2c4c05e681b94b14ull },
    { "Distortion mode 2", 0x42dcbcdc7ecd21daull },
    { "Amplifier mode 4", 0x950d8e077f123846ull },
};

} // namespace

// The audio of every built-in preset and of every effect type is bit-identical to the recording.
TEST (RenderDigest, EveryBuiltInPresetAndEffectTypeRendersAsRecorded)
{
    const auto all = rigs();
    ASSERT_EQ (all.size(), 16u + 36u + 3u);

    // The render has one thread, so ThreadSanitizer has nothing to find in it but spends most of the
    // engine tests' time on it there: that build renders every fourth rig (all of them run in every
    // other build).
#if defined(__SANITIZE_THREAD__)
    constexpr size_t stride = 4;
#else
    constexpr size_t stride = 1;
#endif
    for (size_t i = 0; i < all.size(); i += stride)
    {
        const auto& [name, state] = all[i];
        const auto actual = render (state);
        const auto row = expected.find (name);
        if (row == expected.end())
        {
            ADD_FAILURE() << "{ \"" << name << "\", 0x" << std::hex << actual << "ull },";
            continue;
        }
        EXPECT_EQ (actual, row->second) << name << ": 0x" << std::hex << actual;
    }
}

// Rendering is deterministic: the same rig twice gives the same digest (what the table relies on).
TEST (RenderDigest, TheSameRigRendersTheSameTwice)
{
    const auto rig = ombrel::Preset::creativePresets (ombrel::guitar).front();
    EXPECT_EQ (render (rig), render (rig));
}

} // namespace renderDigestTest
