#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ombrel
{
struct Parameters;

/** The built-in guitar cabinet response for cabinet model `index` (0..8): a mono buffer of 4096 samples
    designed at 48 kHz. Entry 2 is the user's slot and has no channels, as has any index outside 0..8.
    The nine responses are generated once, on first use, and shared read-only for the rest of the process. */
const juce::AudioBuffer<float>& originalCabinetResponse (int index);

/** The Cabinet effect of the bass and acoustic editions: three filter voices per edition, cross-faded by
    cabMode over 25 ms. All three voices run on every sample so a switch starts from current states. */
class InstrumentCabinet
{
public:
    static constexpr int voices = 3;
    static constexpr int sectionsPerVoice = 4;

    /** Designs both banks at `sampleRate`, clears them and sets the weights to the voice `cabMode` selects. */
    void prepare (double sampleRate, int cabMode) noexcept;
    /** Clears every filter memory; coefficients and weights stay. */
    void reset() noexcept;

    /** The bass bank for `product` 1, the acoustic bank otherwise. Up to two channels, in place. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, int product, int cabMode) noexcept;

    /** The voice cabMode selects: 1 for 1, 2 for 3, 0 for every other value. */
    static int voiceFor (int cabMode) noexcept;
    float weight (int voice) const noexcept { return weights[(size_t) voice].getCurrentValue(); }

private:
    using Bank = std::array<detail::Biquad, voices * sectionsPerVoice>;

    Bank bass {}, acoustic {};
    std::array<detail::LinearRamp, voices> weights {};
};

} // namespace ombrel
