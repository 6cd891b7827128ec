// The whole rig as players use it: the device callback of 128-sample stereo blocks at 48 kHz through
// the default preset, a dense rig of 32 effects on two lanes with an amplifier capture, a pedal
// capture and a 500 ms user response, and the same rig as a graph preset running 8 captures.
#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "engine/EngineInspector.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"

namespace
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::EffectType;
using ombrel::State;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// The capture files: an amplifier (the A2 WaveNet at full size) and a pedal (a standard WaveNet).
constexpr const char* amplifierCapture = "A2.nam";
constexpr const char* pedalCapture = "wavenet_a1_standard.nam";

juce::File fixture (const char* name)
{
    return juce::File (korvane::bench::fixture (std::string ("nam/") + name).string());
}

/** The longest user response allowed, 500 ms of decaying stereo noise, in a temporary WAV file
    deleted with this object. */
struct UserResponseFile
{
    UserResponseFile() { korvane::bench::writeDecayingResponse (file.getFile(), rate, 24000); }

    juce::TemporaryFile file { ".wav" };
};

// The 32 types of the dense rig, lane by lane in chain order. Left out: the legacy Distortion card,
// the Acoustic Simulator (an acoustic-body model after a guitar cabinet), the Tone Assist EQ (the
// output of a tool) and the Chiptune (a second synth beside the Guitar Synth).
constexpr EffectType preLane[] {
    EffectType::gate, EffectType::compressor, EffectType::wah, EffectType::volume, EffectType::autoSwell,
    EffectType::octaver, EffectType::boost, EffectType::overdrive, EffectType::fuzz, EffectType::namZodod,
    EffectType::amplifier, EffectType::powerAmp, EffectType::cabinet, EffectType::equalizer,
};
constexpr EffectType laneA[] {
    EffectType::chorus, EffectType::flanger, EffectType::phaser, EffectType::vibrato, EffectType::tremolo,
    EffectType::guitarSynth, EffectType::arpeggiator, EffectType::ringMod, EffectType::bitcrusher,
    EffectType::delay, EffectType::stutter,
};
constexpr EffectType laneB[] {
    EffectType::resonantFilter, EffectType::rotary, EffectType::tapeSaturation, EffectType::reverb, EffectType::autoPan,
};
constexpr EffectType postLane[] { EffectType::stereoWidth, EffectType::limiter };

/** The dense rig, every effect on, with its model files named (the amplifier and the cabinet set to
    play them). */
State makeDenseRig (const juce::File& userResponse)
{
    State state;
    state.name = "Dense";
    state.present.fill (false);
    state.enabled.fill (true);
    state.parallel = true;

    std::vector<bool> placed ((size_t) ombrel::effectTypeCount, false);
    size_t position = 0;
    const auto place = [&] (const auto& types, int lane)
    {
        for (auto type : types)
        {
            const auto index = ombrel::typeIndex (type);
            state.present[index] = true;
            state.lane[index] = lane;
            state.order[position++] = (int) index;
            placed[index] = true;
        }
    };
    place (preLane, 0);
    place (laneA, 1);
    place (laneB, 2);
    place (postLane, 3);
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        if (! placed[(size_t) type])
            state.order[position++] = type;

    state.ampMode = 3;
    state.namPath = fixture (amplifierCapture).getFullPathName();
    state.namZododPath = fixture (pedalCapture).getFullPathName();
    state.cabMode = 2;
    state.irPath = userResponse.getFullPathName();
    return state;
}

/** The dense rig as a graph preset with 8 captures: six of its simpler voices become three more
    amplifier captures and three more pedal captures. */
State makeDenseRigWith8Captures (const juce::File& userResponse)
{
    auto graph = ombrel::InstanceGraph::migrate (makeDenseRig (userResponse));
    const auto flat = makeDenseRig (userResponse);
    const EffectType replaced[] { EffectType::volume, EffectType::boost, EffectType::tremolo,
                                  EffectType::vibrato, EffectType::ringMod, EffectType::autoPan };
    int made = 0;
    for (auto& voice : graph.voices)
    {
        bool replace = false;
        for (auto type : replaced)
            replace = replace || voice.instanceEffect == ombrel::typeNumber (type);
        if (! replace)
            continue;

        const auto type = made++ < 3 ? EffectType::amplifier : EffectType::namZodod;
        const auto index = ombrel::typeIndex (type);
        const auto name = voice.name;
        voice = flat;
        voice.parallel = false;
        voice.present.fill (false);
        voice.present[index] = true;
        voice.instanceEffect = (int) index;
        voice.name = name;
        voice.irPath = {};
        if (type == EffectType::amplifier)
            voice.namZododPath = {};
        else
            voice.namPath = {};
    }
    return graph;
}

int capturesOf (const State& state)
{
    int captures = 0;
    for (const auto& voice : state.voices)
        captures += voice.instanceEffect == ombrel::typeNumber (EffectType::namZodod)
                    || (voice.instanceEffect == ombrel::typeNumber (EffectType::amplifier) && voice.ampMode == 3);
    return captures;
}

/** Renders device callbacks of a guitar-like signal through an engine prepared with `preset`: a
    flat preset's model files are loaded the way the interface loads them, a graph preset's by its
    route. */
void renderPreset (benchmark::State& state, const State& preset)
{
    if (! ombrel::Preset::valid (preset))
    {
        state.SkipWithError ("the rig is not a valid preset");
        return;
    }

    Engine engine;
    engine.audioEnabled = true;
    EngineInspector::currentState (engine) = preset;
    engine.prepare (rate, blockSize);
    auto& host = EngineInspector::host (engine);
    if (! host.routeReady)
    {
        state.SkipWithError (("the route did not compile: " + host.routeError).toRawUTF8());
        return;
    }
    if (! preset.instanceRouting)
    {
        const auto load = [&] (const juce::String& path, auto loader)
        {
            if (path.isEmpty())
                return true;
            if (const auto result = (engine.*loader) (juce::File (path)); result.failed())
            {
                state.SkipWithError (result.getErrorMessage().toRawUTF8());
                return false;
            }
            return true;
        };
        if (! load (preset.namPath, &Engine::loadNam) || ! load (preset.irPath, &Engine::loadIR)
            || ! load (preset.namZododPath, &Engine::loadNamZodod))
            return;
    }

    // A decaying 110 Hz saw with a little noise, plucked again every second, as the first input.
    constexpr int blocks = 375;
    std::vector<float> input ((size_t) (blocks * blockSize));
    unsigned seed = 12345u;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = (double) i / rate;
        seed = seed * 1664525u + 1013904223u;
        input[i] = (float) (0.4 * (2.0 * std::fmod (110.0 * t, 1.0) - 1.0) * std::exp (-t / 0.5)
                            + 0.01 * ((double) seed / 4294967296.0 - 0.5));
    }
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* outputs[] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};

    // The rig settles (ramps, the first blocks of the captures) before it is measured.
    int block = 0;
    const auto render = [&]
    {
        const float* inputs[] = { input.data() + (size_t) (block * blockSize), nullptr };
        engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);
        block = (block + 1) % blocks;
    };
    for (int i = 0; i < blocks; ++i)
        render();

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
    state.counters["captures"] = preset.instanceRouting ? capturesOf (preset)
                                                        : (engine.namLoaded() ? 1 : 0) + (engine.namZododLoaded() ? 1 : 0);
}

// The default preset "First Light".
void firstLight (benchmark::State& state)
{
    renderPreset (state, State {});
}
BENCHMARK (firstLight)->Unit (benchmark::kMicrosecond);

// 32 effects on two lanes with an amplifier capture, a pedal capture and a 500 ms user response.
void denseRig (benchmark::State& state)
{
    const UserResponseFile response;
    renderPreset (state, makeDenseRig (response.file.getFile()));
}
BENCHMARK (denseRig)->Unit (benchmark::kMicrosecond);

// The same rig as a graph preset of 32 instances, 8 of them captures (the limit).
void denseRigWith8Captures (benchmark::State& state)
{
    const UserResponseFile response;
    renderPreset (state, makeDenseRigWith8Captures (response.file.getFile()));
}
BENCHMARK (denseRigWith8Captures)->Unit (benchmark::kMicrosecond);
} // namespace
