/*
 * Forwards the engine's noise-reduction calls (settings, learning start and cancel, profile
 * clearing, status, listen-removed mode, and profile export and restore) to the noiseReduction
 * member of the engine's host rig. It adds no checks or state of its own, so each result is
 * exactly what that member returns. The member's sample rate is set only by the host rig's
 * prepare.
 */
#include "engine/Engine.h"
#include "engine/EngineImpl.h"

namespace ombrel
{

void Engine::setNoiseReductionSettings (NoiseReductionSettings settings) noexcept
{
    impl->noiseReduction.setSettings (settings);
}

NoiseReductionSettings Engine::noiseReductionSettings() const noexcept
{
    return impl->noiseReduction.settings();
}

void Engine::startNoiseLearning() noexcept
{
    impl->noiseReduction.startLearning();
}

void Engine::cancelNoiseLearning() noexcept
{
    impl->noiseReduction.cancelLearning();
}

void Engine::clearNoiseProfile() noexcept
{
    impl->noiseReduction.clearProfile();
}

NoiseReductionStatus Engine::noiseReductionStatus() const noexcept
{
    return impl->noiseReduction.status();
}

void Engine::setNoiseListenRemoved (bool listen) noexcept
{
    impl->noiseReduction.setListenRemoved (listen);
}

juce::var Engine::exportNoiseProfile()
{
    return impl->noiseReduction.exportProfile();
}

bool Engine::restoreNoiseProfile (const juce::var& document)
{
    return impl->noiseReduction.restoreProfile (document);
}

} // namespace ombrel
