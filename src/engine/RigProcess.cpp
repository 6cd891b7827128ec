#include "engine/EngineImpl.h"

#include <cmath>

namespace ombrel
{

void Engine::Impl::process (juce::AudioBuffer<float>& buffer, bool, bool) noexcept
{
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
