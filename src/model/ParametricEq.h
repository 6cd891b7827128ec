#pragma once

#include <array>

namespace ombrel::ParametricEq
{

inline constexpr int maxBands = 10;

/** One equaliser curve: up to ten peaking bands, a low cut, a high cut and an output gain.

    A plain value copied freely. Every State carries two of them: the six-band instrument input EQ
    and the ten-band Tone Assist EQ (see read()). Bands at index bandCount and above are ignored by
    responseDb() and by the audio processing, but equality and restoreOwned() still look at all ten. */
struct Settings
{
    std::array<float, maxBands> gains {};   // dB; 0 means the band does nothing
    std::array<float, maxBands> frequencies { 100.0f, 250.0f, 630.0f, 1600.0f, 4000.0f,
                                              8000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
    std::array<float, maxBands> qs { 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f };
    float lowCutHz = 20.0f;                 // high-pass corner
    float highCutHz = 20000.0f;             // low-pass corner
    float outputDb = 0.0f;
    bool lowCutEnabled = false;
    bool highCutEnabled = false;
    int bandCount = 6;                      // bands in use, from the first; 0..10

    bool operator== (const Settings&) const = default;
};

/** One normalised biquad section (a0 = 1); the default is the unity section.

    The designers compute in single precision, which the engine's correction block and the editor's
    per-band curves share with responseDb(), so a drawn curve is the curve that is heard. Each designs
    at its frequency limited to 10 Hz .. 0.45 x the sample rate, clear of Nyquist. */
struct Coefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Linear magnitude of this section at frequencyHz for a filter running at sampleRate;
        NaN when the angular frequency is not finite. */
    double magnitude (double sampleRate, double frequencyHz) const noexcept;

    /** Peaking band (audio-EQ-cookbook); exactly the unity section when gainDb is 0. */
    static Coefficients peaking (float gainDb, float frequencyHz, float q, double sampleRate) noexcept;
    /** Second-order high-pass with Q 0.7071 (12 dB per octave). */
    static Coefficients lowCut (float cornerHz, double sampleRate) noexcept;
    /** Second-order low-pass with Q 0.7071 (12 dB per octave). */
    static Coefficients highCut (float cornerHz, double sampleRate) noexcept;

    bool operator== (const Coefficients&) const = default;
};

/** Centres of the ten octave bands that Tone Assist measures and suggests, and the default centres
    of a reset ten-band curve. */
inline constexpr std::array<float, maxBands> octaveCentres { 31.25f, 62.5f, 125.0f, 250.0f, 500.0f,
                                                             1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

/** Magnitude response of the curve in dB at frequencyHz, for a filter running at sampleRate.
    The output gain, the first bandCount bands and the enabled cuts; floored at -240 dB. */
double responseDb (const Settings& curve, double sampleRate, double frequencyHz) noexcept;

/** Takes a preview back out of a curve. `current` was read back from a State into which `preview`
    had been written. Every value of current that still equals the preview's (exact float equality,
    so a NaN never does) returns to the value in `before`; values changed since stay. bandCount is
    always current's. */
Settings restoreOwned (Settings current, const Settings& preview, const Settings& before) noexcept;

/** The curve stored in a rig State: the instrument input EQ when `input` is true, else the Tone
    Assist EQ. The input EQ has six bands; its bands 7 to 10 read as gain, frequency and Q 0 (not the
    defaults), so two input curves read this way compare equal exactly when the State's fields do.
    Its output gain is not stored and reads as 0. Writers use the same mapping in reverse. */
template <typename StateType>
Settings read (const StateType& s, bool input)
{
    Settings c;
    if (input)
    {
        c.gains = { s.inputEq100, s.inputEq250, s.inputEq630, s.inputEq1600, s.inputEq4000, s.inputEq8000,
                    0.0f, 0.0f, 0.0f, 0.0f };
        c.frequencies = { s.inputEqFreq1, s.inputEqFreq2, s.inputEqFreq3, s.inputEqFreq4, s.inputEqFreq5,
                          s.inputEqFreq6, 0.0f, 0.0f, 0.0f, 0.0f };
        c.qs = { s.inputEqQ1, s.inputEqQ2, s.inputEqQ3, s.inputEqQ4, s.inputEqQ5, s.inputEqQ6,
                 0.0f, 0.0f, 0.0f, 0.0f };
        c.lowCutHz = s.inputEqLowCut;
        c.highCutHz = s.inputEqHighCut;
        c.lowCutEnabled = s.inputEqLowCutEnabled;
        c.highCutEnabled = s.inputEqHighCutEnabled;
        c.outputDb = 0.0f;
        c.bandCount = 6;
    }
    else
    {
        c.gains = { s.assist100, s.assist250, s.assist630, s.assist1600, s.assist4000, s.assist8000,
                    s.assistBand7, s.assistBand8, s.assistBand9, s.assistBand10 };
        c.frequencies = { s.assistFreq1, s.assistFreq2, s.assistFreq3, s.assistFreq4, s.assistFreq5,
                          s.assistFreq6, s.assistFreq7, s.assistFreq8, s.assistFreq9, s.assistFreq10 };
        c.qs = { s.assistQ1, s.assistQ2, s.assistQ3, s.assistQ4, s.assistQ5,
                 s.assistQ6, s.assistQ7, s.assistQ8, s.assistQ9, s.assistQ10 };
        c.lowCutHz = s.assistLowCut;
        c.highCutHz = s.assistHighCut;
        c.lowCutEnabled = s.assistLowCutEnabled;
        c.highCutEnabled = s.assistHighCutEnabled;
        c.outputDb = s.assistLevel;
        c.bandCount = maxBands;
    }
    return c;
}

/** Writes a curve into a rig State by the mapping of read(), in reverse. The input EQ takes the first
    six bands, both cuts and both flags: it has no bands 7 to 10 and no output gain, so neither is
    ever written. The Tone Assist EQ takes all ten bands, the cuts, the flags and the output gain as
    its level. */
template <typename StateType>
void write (StateType& s, const Settings& c, bool input)
{
    if (input)
    {
        float* gains[] { &s.inputEq100, &s.inputEq250, &s.inputEq630, &s.inputEq1600, &s.inputEq4000, &s.inputEq8000 };
        float* frequencies[] { &s.inputEqFreq1, &s.inputEqFreq2, &s.inputEqFreq3,
                               &s.inputEqFreq4, &s.inputEqFreq5, &s.inputEqFreq6 };
        float* qs[] { &s.inputEqQ1, &s.inputEqQ2, &s.inputEqQ3, &s.inputEqQ4, &s.inputEqQ5, &s.inputEqQ6 };
        for (size_t i = 0; i < 6; ++i)
        {
            *gains[i] = c.gains[i];
            *frequencies[i] = c.frequencies[i];
            *qs[i] = c.qs[i];
        }
        s.inputEqLowCut = c.lowCutHz;
        s.inputEqHighCut = c.highCutHz;
        s.inputEqLowCutEnabled = c.lowCutEnabled;
        s.inputEqHighCutEnabled = c.highCutEnabled;
        return;
    }

    float* gains[] { &s.assist100, &s.assist250, &s.assist630, &s.assist1600, &s.assist4000,
                     &s.assist8000, &s.assistBand7, &s.assistBand8, &s.assistBand9, &s.assistBand10 };
    float* frequencies[] { &s.assistFreq1, &s.assistFreq2, &s.assistFreq3, &s.assistFreq4, &s.assistFreq5,
                           &s.assistFreq6, &s.assistFreq7, &s.assistFreq8, &s.assistFreq9, &s.assistFreq10 };
    float* qs[] { &s.assistQ1, &s.assistQ2, &s.assistQ3, &s.assistQ4, &s.assistQ5,
                  &s.assistQ6, &s.assistQ7, &s.assistQ8, &s.assistQ9, &s.assistQ10 };
    for (size_t i = 0; i < (size_t) maxBands; ++i)
    {
        *gains[i] = c.gains[i];
        *frequencies[i] = c.frequencies[i];
        *qs[i] = c.qs[i];
    }
    s.assistLowCut = c.lowCutHz;
    s.assistHighCut = c.highCutHz;
    s.assistLowCutEnabled = c.lowCutEnabled;
    s.assistHighCutEnabled = c.highCutEnabled;
    s.assistLevel = c.outputDb;
}

} // namespace ombrel::ParametricEq
