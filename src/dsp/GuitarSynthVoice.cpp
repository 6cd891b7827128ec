/*
 * Sets up and runs the played-instrument synthesizer. prepare derives every rate-dependent
 * constant (decimation factors, lag range, filter designs, window, smoothing coefficients), jumps
 * each ramp to the parameters with a 25 ms length and clears all state through resetSignal.
 * process marks the state as used, takes block targets through beginBlock, then for every sample
 * advances controls, feeds the trackers, renders the voices and mixes the result into every
 * channel. resetSignal does nothing while no process call has run since its last full reset.
 */
#include "dsp/GuitarSynthVoice.h"

#include "model/Parameters.h"

#include <cmath>

namespace ombrel
{

namespace
{
/** Rounds to the nearest integer, halves away from zero. */
int roundedIndex (float value, int lowest, int highest) noexcept
{
    // Clamping in float before the cast keeps large values in range: 2.5 gives 3, 14.2 with
    // highest 11 gives 11.
    return (int) std::clamp (std::round (value), (float) lowest, (float) highest);
}

/** 1 - exp(-1 / (fs · seconds)): the share a smoother moves toward its target per sample. */
float approachCoefficient (double sampleRate, double seconds) noexcept
{
    // At 48 kHz and 6 ms this is 1 − exp(−1/288) ≈ 0.0035.
    return (float) (1.0 - std::exp (-1.0 / (sampleRate * seconds)));
}
} // namespace

// A kind outside 0..2 is clamped to the nearest valid one.
GuitarSynthVoice::GuitarSynthVoice (int kind)
    : instanceKind (std::clamp (kind, 0, 2))
{
}

GuitarSynthVoice::~GuitarSynthVoice() = default;

int GuitarSynthVoice::waveIndex (float synthWave) noexcept
{
    return roundedIndex (synthWave, 0, waveCount - 1);
}

void GuitarSynthVoice::prepare (double sampleRate, const Parameters& parameters)
{
    const auto fs = sampleRate;
    deviceRate = fs;
    inverseRate = (float) (1.0 / fs);
    partialLimit = (float) (0.43 * fs);

    // Pitch path: a ~6 kHz copy is plenty for fundamentals up to 1.6 kHz.
    pitchDecimation = std::max (1, (int) std::round (fs / 6000.0));
    detectorRate = fs / pitchDecimation;
    maxLag = std::min ((int) std::floor (detectorRate / 35.0), maxPitchLag);
    minLag = std::max ((int) std::floor (detectorRate / 1600.0), 2);
    pitchLowA.lowPass (fs, 1700.0f);
    pitchLowB = pitchLowA;
    envelopeAttack = (float) std::exp (-1.0 / (fs * 0.003));
    envelopeRelease = (float) std::exp (-1.0 / (fs * 0.095));

    // Spectral path at ~24 kHz.
    analysisDecimation = std::max (1, (int) std::round (fs / 24000.0));
    analysisRate = fs / analysisDecimation;
    antiAliasA.lowPass (fs, (float) std::min (0.38 * fs / analysisDecimation, 8000.0));
    antiAliasB = antiAliasA;
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (fftSize - 1)));

    dcBlocker.highPass (fs, 18.0f);

    // 1200 samples at 48 kHz; jump sets current and target together, so nothing glides after
    // prepare.
    const auto rampLength = (int) std::floor (0.025 * fs);
    const auto jump = [rampLength] (detail::LinearRamp& ramp, float value)
    {
        ramp.reset (rampLength);
        ramp.setCurrentAndTargetValue (value);
    };

    // With harmonics inactive the character control is held at 0.5.
    gatedCharacterValue = parameters.synthHarmonicsActive ? parameters.synthCharacter : 0.5f;
    jump (characterRamp, gatedCharacterValue);

    switch (instanceKind)
    {
        case chiptune:
            jump (instanceRamps[0], parameters.chipDuty);
            jump (instanceRamps[1], parameters.chipOctave);
            jump (instanceRamps[2], parameters.chipMix);
            break;
        case arpeggiator:
            jump (instanceRamps[0], parameters.arpRate);
            jump (instanceRamps[1], parameters.arpPattern);
            jump (instanceRamps[2], parameters.arpMix);
            break;
        default:
            jump (instanceRamps[0], parameters.synthCutoff);
            jump (instanceRamps[1], 0.0f);
            jump (instanceRamps[2], parameters.synthMix);
            break;
    }
    for (auto& c : control)
        c = 0.0f;

    wave = waveIndex (parameters.synthWave);
    for (int k = 0; k < waveCount; ++k)
        jump (waveWeights[(size_t) k], k == wave ? 1.0f : 0.0f);

    jump (voiceRamps[0], parameters.synthCharacter);
    jump (voiceRamps[1], parameters.synthMotion);
    jump (voiceRamps[2], std::pow (10.0f, parameters.synthLevelDb / 20.0f));
    jump (voiceRamps[3], parameters.synthReleaseMs);

    glideCoefficient = approachCoefficient (fs, 0.006);
    slowCoefficient = approachCoefficient (fs, 0.070);
    peakDecay = (float) std::exp (-1.0 / (fs * 0.012));

    // Forces resetSignal to do its full clear instead of returning early.
    clean = false;
    resetSignal();
}

void GuitarSynthVoice::resetSignal() noexcept
{
    // The rig calls this in every slice while the type is absent: once clean, there is nothing to do.
    if (clean)
        return;

    envelope = pitch = 0.0f;
    voiced = false;
    pitchLowA.clear();
    pitchLowB.clear();
    pitchRing.fill (0.0f);
    lastEstimate = previousFiltered = 0.0f;
    samplesSinceCrossing = 0;
    crossingFraction = crossingFrequency = 0.0f;
    pitchWrite = pitchFill = pitchDecimationCount = detectorCount = 0;
    misses = stability = 0;

    notes.fill ({});
    notesFound = frameCounter = 0;
    antiAliasA.clear();
    antiAliasB.clear();
    analysisRing.fill (0.0f);
    // fftSize + 2 floats: the full allocation for size / 2 + 1 interleaved bins.
    std::fill_n (transform.get(), fftSize + 2, 0.0f);
    magnitudes.fill (0.0f);
    previousBins.fill (0.0f);
    analysisWrite = analysisFill = analysisDecimationCount = hopCount = 0;

    dcBlocker.clear();
    toneFilter.clear();

    slowEnvelope = silenceTime = 0.0f;
    arpPhase = 0.0;
    monoFrequency = 110.0f;
    peakHold = groupFrequency = 0.0f;
    character = motion = releaseSeconds = vibratoPhase = 0.0f;
    lastAssignedFrame = toneCountdown = arpStep = monoVoice = 0;
    holdCount = unvoicedCount = groupStability = 0;

    for (auto& v : voices)
    {
        v = Voice {};
        v.targetFrequency = 110.0f;
        // Voices start idle at 110 Hz with the second phase offset from the first.
        v.phase2 = 0.23f;
    }

    clean = true;
}

void GuitarSynthVoice::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    // An empty buffer leaves all state, and the clean flag, unchanged.
    if (channels <= 0 || samples <= 0)
        return;

    clean = false;
    beginBlock (parameters);

    auto* const* data = buffer.getArrayOfWritePointers();
    const auto* first = data[0];
    // Input is the mean of the first and last channel; with one channel both point to it and the
    // sample passes unchanged.
    const auto* last = data[channels - 1];

    for (int i = 0; i < samples; ++i)
    {
        advanceControls();
        follow ((first[i] + last[i]) * 0.5f);

        const auto y = outputStage (renderVoices (frequencyMultiplier()));
        const auto mix = control[2];
        const auto wet = mix * outputGain * y;
        for (int c = 0; c < channels; ++c)
            data[c][i] = wet + (1.0f - mix) * data[c][i];
    }
}

} // namespace ombrel
