#include "engine/EngineImpl.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

Engine::Impl::Impl (Engine& owner, bool isHost)
    : host (isHost), engine (owner)
{
}

void Engine::Impl::prepare (double newSampleRate, int newBlockSize, const State& state)
{
    sampleRate = newSampleRate;
    blockSize = std::max (1, newBlockSize);

    for (auto* buffer : { &deviceBuffer, &unclippedOutput })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != blockSize)
            buffer->setSize (2, blockSize);
    deviceBuffer.clear();
    unclippedOutput.clear();

    currentParameters = Parameters::from (state);

    const bool outputOn = engine.audioEnabled.load (std::memory_order_acquire)
                          && ! engine.tunerMute.load (std::memory_order_acquire);
    outputEnable.reset (static_cast<int> (std::floor (0.015 * sampleRate)));
    outputEnable.setCurrentAndTargetValue (outputOn ? 1.0f : 0.0f);

    splitOutputsActive = false;
}

void Engine::Impl::process (juce::AudioBuffer<float>& buffer, bool, bool) noexcept
{
    // The host step renders no effects yet: the input passes through the output clipper.
    const auto numSamples = buffer.getNumSamples();
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto* unclipped = unclippedOutput.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            unclipped[i] = v;
            samples[i] = softClip (v);
        }
    }

    splitOutputsActive = currentParameters.parallel && currentParameters.splitOutputs;
}

} // namespace ombrel
