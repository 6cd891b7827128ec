#include "engine/EngineImpl.h"

namespace ombrel
{

void Engine::Impl::processEffect (juce::AudioBuffer<float>& buffer, int effectType, const Parameters& parameters) noexcept
{
    juce::ignoreUnused (buffer, effectType, parameters);
}

void Engine::Impl::processMeasuredEffect (juce::AudioBuffer<float>& buffer, int effectType,
                                          const Parameters& parameters, NodeSignalAnalyser* analyser, int node) noexcept
{
    if (analyser != nullptr)
        analyser->measure (node, 0, buffer);
    processEffect (buffer, effectType, parameters);
    if (analyser != nullptr)
        analyser->measure (node, 1, buffer);
}

int Engine::Impl::effectLatency (int effectType, const Parameters& parameters) const noexcept
{
    juce::ignoreUnused (effectType, parameters);
    return 0;
}

} // namespace ombrel
