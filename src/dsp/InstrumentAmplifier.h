#pragma once

#include "dsp/Biquad.h"
#include "dsp/Oversampler.h"
#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace juce::dsp
{
template <typename SampleType>
class LinkwitzRileyFilter;
}

namespace ombrel
{

/** The amplifier of the bass and acoustic editions: three models (`ampMode` 0..2) computed side by
    side and mixed by weights that glide to the chosen one, so a model change crossfades over 25 ms.
    The bass models drive only the band above a Linkwitz-Riley split; the acoustic ones are a clean
    path, a soft saturation with a lift at 160 Hz and a clean path with a dip at 320 Hz. A four-band
    tone stack follows, its corners set by the edition. Runs at twice the device rate. */
class InstrumentAmplifier
{
public:
    /** The eleven ramps, in processing order. */
    enum Ramp
    {
        gain,
        bass,
        mid,
        treble,
        presence,
        level,
        crossover,
        blend,
        weight0,
        weight1,
        weight2,
        rampCount
    };

    InstrumentAmplifier();
    ~InstrumentAmplifier();

    /** Off the audio thread: sizes the oversampler and the crossover, sets every ramp to the
        present settings of `parameters` without ramping and clears every memory. */
    void prepare (double deviceSampleRate, int maximumBlockSize, const Parameters& parameters);

    /** Audio thread: one or two channels in place; the bass edition when `product` is 1, the acoustic
        one for any other value. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::LinearRamp& ramp (Ramp r) const noexcept { return ramps[(size_t) r]; }

private:
    std::array<float, rampCount> targets (const Parameters& parameters) const noexcept;
    void designFilters (bool bassEdition) noexcept;

    detail::Oversampler oversampler { 1 };
    std::unique_ptr<juce::dsp::LinkwitzRileyFilter<float>> split;
    std::array<detail::LinearRamp, rampCount> ramps {};
    detail::Biquad bassShelf, midBell, trebleShelf, presenceShelf, warmBell, clearBell;
    double rate = 96000.0;
};

} // namespace ombrel
