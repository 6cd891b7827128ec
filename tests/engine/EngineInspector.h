#pragma once

#include <vector>

#include "engine/Engine.h"
#include "engine/EngineImpl.h"

namespace ombrel
{

/** Test access to what the engine keeps private: its host rig, its current State and its gate. */
struct EngineInspector
{
    static Engine::Impl& host (Engine& engine) { return *engine.impl; }
    static State& currentState (Engine& engine) { return engine.currentState; }
    static RenderGate& renderGate (Engine& engine) { return engine.renderGate; }
};

} // namespace ombrel

namespace korvane::test
{

/** Device-shaped buffers for calling the engine's device callback directly: `inputs` and
    `outputs` channels of `capacity` samples each, allocated up front so a guarded call allocates
    nothing of its own. */
struct DeviceBuffers
{
    DeviceBuffers (int numInputs, int numOutputs, int capacity)
        : in ((size_t) numInputs, std::vector<float> ((size_t) capacity, 0.0f)),
          out ((size_t) numOutputs, std::vector<float> ((size_t) capacity, 0.0f))
    {
        for (auto& channel : in)
            inputPointers.push_back (channel.data());
        for (auto& channel : out)
            outputPointers.push_back (channel.data());
    }

    /** One device callback of `numSamples` samples. */
    void run (ombrel::Engine& engine, int numSamples)
    {
        const juce::AudioIODeviceCallbackContext context {};
        engine.audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputPointers.size(),
                                                 outputPointers.data(), (int) outputPointers.size(),
                                                 numSamples, context);
    }

    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

/** Makes the engine's current preset a unity rig (an empty chain at 0 dB output gain), so that the
    device output is the soft-clipped input. Takes effect at the next prepare. */
inline void useUnityRig (ombrel::Engine& engine)
{
    auto& state = ombrel::EngineInspector::currentState (engine);
    state.outputDb = 0.0f;
    for (auto& present : state.present)
        present = false;
}

/** Arms the engine's recording tap the way the workspace starts a take. */
inline void armRecording (ombrel::Engine& engine, int capacity)
{
    auto& capture = engine.capture;
    capture.buffer.setSize (3, capacity);
    capture.buffer.clear();
    capture.capacity = capacity;
    capture.position = 0;
    capture.stopRequested.store (false, std::memory_order_release);
    capture.state.store (ombrel::DiagnosticCapture::recording, std::memory_order_release);
}

} // namespace korvane::test
