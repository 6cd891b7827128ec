#include "engine/EngineImpl.h"

namespace ombrel
{

void Engine::Impl::processRig (juce::AudioBuffer<float>&, const Parameters&, bool, bool, SignalAnalyser*,
                               NodeSignalAnalyser*) noexcept
{
}

} // namespace ombrel
