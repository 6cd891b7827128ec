/*
 * Builds the built-in guitar cabinet responses by passing a unit impulse through a chain of biquad
 * filters designed at 48 kHz, adding a few delayed copies and scaling the result to a fixed level.
 * The eight responses are built together on the first call to originalCabinetResponse and kept for
 * the rest of the process; entry 2 stays empty. The second half implements InstrumentCabinet:
 * design fills a bank from a constant voice table, prepare must run before process so coefficients
 * and ramps exist, and process runs every voice of one bank on each sample and sums them by
 * smoothed weights.
 */
#include "dsp/CabinetResponses.h"

#include "model/Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace ombrel
{
namespace
{
// Every response is this long, so any filter tail past 4096 samples is cut off; powerAt sums over
// exactly this range.
constexpr int responseLength = 4096;
// Coefficients and level measurements both assume this rate, whatever rate the host runs at.
constexpr double designRate = 48000.0;

using Coefficients = juce::dsp::IIR::Coefficients<float>;

/** One filter of a response chain: runs over the whole response from a cleared state. */
void runFilter (juce::AudioBuffer<float>& response, const Coefficients::Ptr& coefficients)
{
    // A new filter for each stage starts from zero state. Because each stage is linear and
    // time-invariant, running the stages one after another over the whole buffer gives the same
    // result as a cascade run sample by sample.
    juce::dsp::IIR::Filter<float> filter (coefficients);
    auto* samples = response.getWritePointer (0);
    for (int n = 0; n < responseLength; ++n)
        samples[n] = filter.processSample (samples[n]);
}

void highPass (juce::AudioBuffer<float>& r, float frequency, float q) { runFilter (r, Coefficients::makeHighPass (designRate, frequency, q)); }
void lowPass (juce::AudioBuffer<float>& r, float frequency, float q) { runFilter (r, Coefficients::makeLowPass (designRate, frequency, q)); }

void peak (juce::AudioBuffer<float>& r, float frequency, float gainDb, float q)
{
    // The gain in dB becomes a linear factor, e.g. -2.6 dB gives about 0.74.
    runFilter (r, Coefficients::makePeakFilter (designRate, frequency, q, juce::Decibels::decibelsToGain (gainDb)));
}

void highShelf (juce::AudioBuffer<float>& r, float frequency, float gainDb, float q)
{
    runFilter (r, Coefficients::makeHighShelf (designRate, frequency, q, juce::Decibels::decibelsToGain (gainDb)));
}

// One extra tap: the response repeated `delay` samples later, scaled by `gain`; a negative gain
// inverts the copy.
struct Reflection
{
    int delay;
    float gain;
};

/** Adds delayed copies of the filtered response. Walking from the end keeps every tap reading the values from
    before any reflection was added, so reflections never feed each other. */
void addReflections (juce::AudioBuffer<float>& response, const Reflection* reflections, int count)
{
    auto* y = response.getWritePointer (0);
    // A tap with delay below 1 adds nothing, as does any sample earlier than the delay. So rows
    // padded with zero delays cost nothing.
    for (int n = responseLength - 1; n >= 0; --n)
        for (int k = 0; k < count; ++k)
            if (reflections[k].delay >= 1 && n >= reflections[k].delay)
                y[n] += reflections[k].gain * y[n - reflections[k].delay];
}

/** |H(f)|² of the response at `frequency` for the design rate, in double precision. */
double powerAt (const juce::AudioBuffer<float>& response, double frequency)
{
    const auto* y = response.getReadPointer (0);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < responseLength; ++n)
    {
        // The phase step per sample is 2πf/48000, e.g. about 0.0576 rad at 440 Hz; the sums form
        // the discrete-time Fourier transform at that single frequency.
        const auto phase = juce::MathConstants<double>::twoPi * frequency * n / designRate;
        re += y[n] * std::cos (phase);
        im -= y[n] * std::sin (phase);
    }
    // Returns power, not magnitude: callers take the square root.
    return re * re + im * im;
}

juce::AudioBuffer<float> unitImpulse()
{
    // One channel, all zeros except sample 0. Each filter stage therefore outputs its own impulse
    // response.
    juce::AudioBuffer<float> response (1, responseLength);
    response.clear();
    response.setSample (0, 0, 1.0f);
    return response;
}

juce::AudioBuffer<float> makeFixedCabinet (int index)
{
    struct Stage
    {
        float frequency, gainDb;
    };
    struct Design
    {
        float highPass;
        Stage peaks[4];
        float lowPass1, lowPass2;
        Reflection reflections[2];
    };
    static const Design designs[2] {
        { 68.0f, { { 165.0f, 1.5f }, { 570.0f, -2.6f }, { 1900.0f, 2.5f }, { 3700.0f, -3.5f } }, 5200.0f, 6700.0f, { { 83, -0.09f }, { 157, 0.05f } } },
        { 82.0f, { { 120.0f, 3.0f }, { 430.0f, -2.6f }, { 1500.0f, 2.0f }, { 3200.0f, -3.5f } }, 4400.0f, 6000.0f, { { 57, 0.12f }, { 121, 0.05f } } },
    };
    // The Q of each peak by stage position, shared by both designs.
    static constexpr float peakQ[4] { 0.9f, 1.1f, 0.9f, 2.1f };

    // Only 0 and 1 are valid here; ResponseTable passes no other index.
    const auto& d = designs[index];
    auto response = unitImpulse();
    highPass (response, d.highPass, 0.71f);
    for (int k = 0; k < 4; ++k)
        peak (response, d.peaks[k].frequency, d.peaks[k].gainDb, peakQ[k]);
    lowPass (response, d.lowPass1, 0.71f);
    lowPass (response, d.lowPass2, 0.71f);
    addReflections (response, d.reflections, 2);

    // Scales the response so its magnitude at 440 Hz becomes 0.82, e.g. a magnitude of 1.64 gives
    // a factor of 0.5. The 0.01 floor caps the boost at 82 times when the response is almost
    // silent at 440 Hz.
    const auto factor = 0.82 / std::max (std::sqrt (powerAt (response, 440.0)), 0.01);
    response.applyGain ((float) factor);
    return response;
}

juce::AudioBuffer<float> makeExpandedCabinet (int index)
{
    struct Voice
    {
        float highPass;
        float peak1Freq, peak1Db, peak2Freq, peak2Db, peak3Freq, peak3Db, peak4Freq, peak4Db;
        float lowPass1, lowPass2;
        float shelfDb;
        std::int32_t delays[4];
        float gains[4];
    };
    // 12 floats, 4 int32 and 4 floats make 20 four-byte fields, or 80 bytes, so any change to the
    // row layout stops the build.
    static_assert (sizeof (Voice) == 80, "each cabinet row is 12 floats, 4 ints and 4 floats");

    static const Voice voices[6] {
        { 115.0f, 225.0f, 1.5f, 500.0f, -1.5f, 2400.0f, 3.8f, 4800.0f, -2.0f, 7000.0f, 9200.0f, 0.0f, { 31, 69, 0, 0 }, { -0.07f, 0.035f, 0.0f, 0.0f } },
        { 78.0f, 155.0f, 2.2f, 700.0f, -1.3f, 1650.0f, 2.0f, 3150.0f, -4.5f, 4300.0f, 6200.0f, -0.6f, { 65, 137, 191, 0 }, { -0.1f, 0.05f, -0.025f, 0.0f } },
        { 70.0f, 175.0f, 1.3f, 780.0f, -1.8f, 2300.0f, 3.0f, 3900.0f, -2.8f, 6200.0f, 9000.0f, 1.2f, { 79, 149, 223, 0 }, { -0.115f, 0.065f, -0.025f, 0.0f } },
        { 75.0f, 110.0f, 3.3f, 440.0f, -3.2f, 1600.0f, 2.0f, 3400.0f, -4.5f, 4800.0f, 7200.0f, 0.0f, { 49, 103, 181, 0 }, { 0.13f, 0.055f, -0.025f, 0.0f } },
        { 60.0f, 130.0f, 3.0f, 550.0f, 1.5f, 1900.0f, 2.5f, 3700.0f, -5.0f, 4500.0f, 6300.0f, -0.8f, { 61, 127, 197, 271 }, { 0.15f, 0.06f, -0.035f, 0.018f } },
        { 55.0f, 95.0f, 4.5f, 420.0f, -4.0f, 1700.0f, 2.5f, 3300.0f, -4.0f, 4100.0f, 6100.0f, -1.2f, { 53, 113, 173, 251 }, { 0.16f, 0.075f, -0.045f, 0.02f } },
    };

    // Valid only for index 3..8, which map to rows 0..5.
    const auto& v = voices[index - 3];
    auto response = unitImpulse();
    highPass (response, v.highPass, 0.7071f);
    // The Q values vary by model index in code rather than in the table: index 8 widens the first
    // peak, index 7 the second, and index 3 the fourth.
    peak (response, v.peak1Freq, v.peak1Db, index == 8 ? 1.05f : 0.85f);
    peak (response, v.peak2Freq, v.peak2Db, index == 7 ? 0.6f : 1.05f);
    peak (response, v.peak3Freq, v.peak3Db, 0.85f);
    peak (response, v.peak4Freq, v.peak4Db, index == 3 ? 1.6f : 2.15f);
    lowPass (response, v.lowPass1, 0.7071f);
    lowPass (response, v.lowPass2, 0.7071f);
    // A zero shelf skips the stage instead of running a unity-gain filter.
    if (v.shelfDb != 0.0f)
        highShelf (response, 3300.0f, v.shelfDb, 0.7071f);
    // Models 7 and 8 add one extra stage each, after the table's stages and before the
    // reflections.
    if (index == 7)
        peak (response, 2850.0f, -2.0f, 1.3f);
    if (index == 8)
        lowPass (response, 8200.0f, 0.7071f);

    // Unused taps have delay 0 and gain 0, which addReflections skips.
    Reflection reflections[4];
    for (int k = 0; k < 4; ++k)
        reflections[k] = { v.delays[k], v.gains[k] };
    addReflections (response, reflections, 4);

    // Octave spacing from the low E up: the mean power over the guitar's range, not one frequency.
    static constexpr double octaves[7] { 82.0, 165.0, 330.0, 660.0, 1320.0, 2640.0, 5280.0 };
    double power = 0.0;
    for (auto f : octaves)
        power += powerAt (response, f);
    power /= 7.0;
    // Sets the RMS magnitude over the seven octaves to 0.82, e.g. a mean power of 0.25 (magnitude
    // 0.5) gives a gain of 1.64. The 1e-12 floor keeps a silent response from dividing by zero.
    response.applyGain ((float) (0.82 / std::sqrt (std::max (power, 1e-12))));
    return response;
}

struct ResponseTable
{
    // Entry 2 stays default-constructed: no channels and no samples.
    std::array<juce::AudioBuffer<float>, 9> entries;

    ResponseTable()
    {
        entries[0] = makeFixedCabinet (0);
        entries[1] = makeFixedCabinet (1);
        for (int index = 3; index < 9; ++index)
            entries[(size_t) index] = makeExpandedCabinet (index);
    }
};

} // namespace

const juce::AudioBuffer<float>& originalCabinetResponse (int index)
{
    // A function-local static: the table is built on the first call, and C++ guarantees that
    // concurrent first calls initialise it exactly once.
    static const ResponseTable table;
    // Returned for an index outside 0..8, as a buffer with no channels.
    static const juce::AudioBuffer<float> none;
    return index >= 0 && index < 9 ? table.entries[(size_t) index] : none;
}

//==============================================================================
namespace
{
// A low-pass section uses only `frequency`; gainDb and q matter only for a bell.
struct Section
{
    bool isLowPass;
    float frequency, gainDb, q;
};

using VoiceDesign = std::array<Section, InstrumentCabinet::sectionsPerVoice>;

constexpr Section bell (float f, float db, float q) { return { false, f, db, q }; }
constexpr Section lowPassAt (float f) { return { true, f, 0.0f, 0.0f }; }

// Deep 1x15, Punch 4x10, Tight 8x10.
constexpr std::array<VoiceDesign, 3> bassVoices { {
    { bell (80.0f, 1.8f, 0.65f), bell (260.0f, -1.0f, 0.9f), bell (1000.0f, 0.8f, 0.7f), lowPassAt (4500.0f) },
    { bell (110.0f, 1.2f, 0.65f), bell (450.0f, -1.4f, 0.9f), bell (1800.0f, 1.2f, 0.7f), lowPassAt (6000.0f) },
    { bell (65.0f, 2.0f, 0.65f), bell (650.0f, 1.8f, 0.9f), bell (1000.0f, 0.8f, 0.7f), lowPassAt (3800.0f) },
} };

// Natural Body, Warm Body, Clear Body.
constexpr std::array<VoiceDesign, 3> acousticVoices { {
    { bell (95.0f, 1.4f, 0.7f), bell (210.0f, -1.5f, 0.9f), bell (700.0f, 0.5f, 0.7f), lowPassAt (17500.0f) },
    { bell (115.0f, 3.2f, 0.7f), bell (225.0f, -2.5f, 1.4f), bell (700.0f, 0.5f, 0.7f), lowPassAt (13500.0f) },
    { bell (150.0f, -0.8f, 0.7f), bell (300.0f, -2.6f, 0.9f), bell (2500.0f, 1.1f, 0.7f), lowPassAt (17500.0f) },
} };

// Voice v, section s goes to bank slot v * 4 + s, e.g. voice 2, section 3 lands in slot 11. Each
// section is cleared after its coefficients change, so a design also resets the filter memory.
template <typename Bank>
void design (Bank& bank, const std::array<VoiceDesign, 3>& table, double sampleRate) noexcept
{
    for (size_t v = 0; v < table.size(); ++v)
        for (size_t s = 0; s < table[v].size(); ++s)
        {
            auto& section = bank[v * table[v].size() + s];
            const auto& d = table[v][s];
            if (d.isLowPass)
                section.lowPass (sampleRate, d.frequency);
            else
                section.bell (sampleRate, d.frequency, d.gainDb, d.q);
            section.clear();
        }
}
} // namespace

int InstrumentCabinet::voiceFor (int cabMode) noexcept
{
    return cabMode == 1 ? 1 : cabMode == 3 ? 2 : 0;
}

void InstrumentCabinet::prepare (double sampleRate, int cabMode) noexcept
{
    // Both banks are designed whatever the product, so process can switch product without another
    // prepare.
    design (bass, bassVoices, sampleRate);
    design (acoustic, acousticVoices, sampleRate);

    const auto selected = voiceFor (cabMode);
    for (int v = 0; v < voices; ++v)
    {
        // Ramps last 25 ms, 1200 samples at 48 kHz. setCurrentAndTargetValue jumps straight to the
        // selected voice, so prepare does no fade.
        weights[(size_t) v].reset (sampleRate, 0.025);
        weights[(size_t) v].setCurrentAndTargetValue (v == selected ? 1.0f : 0.0f);
    }
}

void InstrumentCabinet::reset() noexcept
{
    for (auto& section : bass)
        section.clear();
    for (auto& section : acoustic)
        section.clear();
}

void InstrumentCabinet::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    process (buffer, parameters.product, parameters.cabMode);
}

void InstrumentCabinet::process (juce::AudioBuffer<float>& buffer, int product, int cabMode) noexcept
{
    // Targets are set on every call, so a change of cabMode starts a 25 ms crossfade from whatever
    // weights are current.
    const auto selected = voiceFor (cabMode);
    for (int v = 0; v < voices; ++v)
        weights[(size_t) v].setTargetValue (v == selected ? 1.0f : 0.0f);

    // Product 1 selects the bass bank and any other value the acoustic bank. The unselected bank
    // does not run, so its filters keep whatever state they last held.
    auto& bank = product == 1 ? bass : acoustic;
    // Channels past the second pass through unchanged; `tick` takes the channel index, so each
    // section keeps separate state for channels 0 and 1.
    const auto channels = std::min (buffer.getNumChannels(), 2);
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The weights advance once per sample and are shared by both channels, so the channels
        // fade together.
        float w[voices];
        for (int v = 0; v < voices; ++v)
            w[v] = weights[(size_t) v].getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            float out = 0.0f;
            // Each voice filters the same input through its four sections in series. A voice with
            // weight 0 still ticks, so its state is current when a fade brings it in.
            for (int v = 0; v < voices; ++v)
            {
                auto y = x;
                for (int s = 0; s < sectionsPerVoice; ++s)
                    y = bank[(size_t) (v * sectionsPerVoice + s)].tick (y, c);
                out += y * w[v];
            }
            data[c][i] = out;
        }
    }
}

} // namespace ombrel
