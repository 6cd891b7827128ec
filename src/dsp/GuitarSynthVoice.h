#pragma once

#include "dsp/Biquad.h"
#include "dsp/FftwBinding.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace ombrel
{

struct Parameters;

/** The synthesizer that the played instrument drives: Guitar Synth (kind 0), Chiptune (kind 1) and
    Arpeggiator (kind 2). Every sample it follows the input's level, its pitch (a difference-function
    detector on a ~6 kHz copy, helped by a zero-crossing estimate for high notes) and, for the
    polyphonic Guitar Synth waves, the notes of a chord (a 2048-point spectrum every ~10.7 ms). From
    that it steers twelve voice records, renders them and mixes the result with the dry input.

    Every ring, window and list is a fixed-size member and the transform (FFTW, planned with its
    aligned buffers when the voice is built): after `prepare` nothing allocates, and `process` never
    fails. */
class GuitarSynthVoice
{
public:
    enum Kind : std::int32_t
    {
        guitarSynth = 0,
        chiptune = 1,
        arpeggiator = 2
    };

    static constexpr int voiceCount = 12;
    static constexpr int waveCount = 12;
    static constexpr int maxNotes = 6;

    /** One synthesizer voice. A positive frequency marks it as in use; it glides toward its target
        frequency and its amplitude follows the target amplitude with the attack and release times. */
    struct Voice
    {
        float frequency = 0.0f;
        float targetFrequency = 0.0f;
        float amplitude = 0.0f;
        float targetAmplitude = 0.0f;
        float phase = 0.0f;
        float phase2 = 0.0f;
        float age = 0.0f;
        float bellPhase[4] {};
        std::int32_t missedFrames = 0;
        std::int32_t heldFrames = 0;
    };

    /** A note found by the spectral analysis. */
    struct Note
    {
        float frequency = 0.0f;
        float energy = 0.0f;
        float score = 0.0f;
    };

    explicit GuitarSynthVoice (int kind);
    ~GuitarSynthVoice();
    GuitarSynthVoice (const GuitarSynthVoice&) = delete;
    GuitarSynthVoice& operator= (const GuitarSynthVoice&) = delete;

    /** Designs the filters and window for `sampleRate`, jumps every control to `parameters` and
        clears all signal memory. Not for the audio thread. */
    void prepare (double sampleRate, const Parameters& parameters);

    /** Returns the tracking, the voices and the output filters to silence; coefficients, window and
        controls stay. Cheap when nothing has played since the last reset. */
    void resetSignal() noexcept;

    /** Replaces the buffer (up to two channels used for the input) with the synthesized signal mixed
        with the dry input. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    // Observers, for the rig's meters and for tests.
    int kind() const noexcept { return instanceKind; }
    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }
    int noteCount() const noexcept { return notesFound; }
    const Note& note (int index) const noexcept { return notes[(size_t) index]; }
    int analysisFrameCount() const noexcept { return frameCounter; }
    float detectedFrequency() const noexcept { return pitch; }
    bool isVoiced() const noexcept { return voiced; }
    float gatedCharacter() const noexcept { return gatedCharacterValue; }
    float waveWeight (int wave) const noexcept { return waveWeights[(size_t) wave].getCurrentValue(); }
    int selectedWave() const noexcept { return wave; }
    bool isPolyphonic() const noexcept { return polyphonic; }
    float silenceSeconds() const noexcept { return silenceTime; }
    const detail::SmoothControls<4>& voiceControls() const noexcept { return voiceRamps; }

    /** The selected wave for a `synthWave` value: rounded to nearest and clamped to 0..11. */
    static int waveIndex (float synthWave) noexcept;

private:
    static constexpr int pitchRingSize = 512;
    static constexpr int pitchWindow = 128;
    static constexpr int maxPitchLag = 190;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int binCount = fftSize / 2;
    static constexpr int analysisHop = 256;
    static constexpr int maxPeaks = 160;

    struct Peak
    {
        float frequency;
        float magnitude;
    };

    struct Candidate
    {
        float frequency;
        float energy;
        float score;
        bool alive;
    };

    /** 1 / k^p for k = 1..12, recomputed only when p changes. */
    struct InversePowers
    {
        float exponent = -1.0f;
        std::array<float, 13> values {};
        const std::array<float, 13>& of (float p) noexcept;
    };

    // Tracking (SynthTracking.cpp)
    void beginBlock (const Parameters& parameters) noexcept;
    void advanceControls() noexcept;
    void follow (float x) noexcept;
    void trackPitch (float x) noexcept;
    void runDetector() noexcept;
    void analyse (float x) noexcept;
    void analyseFrame() noexcept;
    void assignPolyphonic() noexcept;
    void assignMonophonic() noexcept;

    // Sound (SynthWaves.cpp)
    float frequencyMultiplier() noexcept;
    float renderVoices (float multiplier) noexcept;
    float synthValue (Voice& v, float f, float inc) noexcept;
    float outputStage (float sum) noexcept;

    // Controls
    detail::LinearRamp characterRamp;
    float gatedCharacterValue = 0.5f;
    std::int32_t instanceKind = guitarSynth;
    detail::SmoothControls<3> instanceRamps;
    std::array<detail::LinearRamp, waveCount> waveWeights {};
    detail::SmoothControls<4> voiceRamps; // character, motion, output gain, release (ms)

    // Pitch tracker
    float envelope = 0.0f;
    float pitch = 0.0f;
    bool voiced = false;
    detail::Biquad pitchLowA, pitchLowB;
    std::array<float, pitchRingSize> pitchRing {};
    double deviceRate = 48000.0;
    double detectorRate = 6000.0;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
    float lastEstimate = 0.0f;
    float previousFiltered = 0.0f;
    std::int32_t samplesSinceCrossing = 0;
    float crossingFraction = 0.0f;
    float crossingFrequency = 0.0f;
    std::int32_t pitchDecimation = 8;
    std::int32_t pitchWrite = 0, pitchFill = 0, pitchDecimationCount = 0, detectorCount = 0;
    std::int32_t misses = 0, stability = 0;
    std::int32_t minLag = 3, maxLag = 171;

    // Spectral analysis
    std::array<Note, maxNotes> notes {};
    std::int32_t notesFound = 0;
    std::int32_t frameCounter = 0;
    fftw::RealTransform fft { fftSize };
    detail::Biquad antiAliasA, antiAliasB;
    std::array<float, fftSize> analysisRing {};
    std::array<float, fftSize> window {};
    // The windowed frame and its bins (fftSize / 2 + 1, interleaved), aligned for FFTW.
    fftw::AlignedFloats frame = fftw::allocateFloats (fftSize);
    fftw::AlignedFloats transform = fftw::allocateFloats (fftSize + 2);
    std::array<float, binCount> magnitudes {};
    // The previous frame's bins (re, im), kept instead of their phases: the phase advance of a
    // peak is then one atan2 of X · conj(previous X), not one per bin and frame.
    std::array<float, 2 * binCount> previousBins {};
    double analysisRate = 24000.0;
    std::int32_t analysisDecimation = 2;
    std::int32_t analysisWrite = 0, analysisFill = 0, analysisDecimationCount = 0, hopCount = 0;

    // Output
    detail::Biquad dcBlocker, toneFilter;

    std::array<Voice, voiceCount> voices {};

    // Synthesis state
    float glideCoefficient = 0.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f,
          slowCoefficient = 0.0f;
    float slowEnvelope = 0.0f;
    float silenceTime = 0.0f;
    double arpPhase = 0.0;
    float monoFrequency = 110.0f;
    float peakHold = 0.0f, peakDecay = 0.0f;
    float groupFrequency = 0.0f;
    float character = 0.0f, motion = 0.0f, releaseSeconds = 0.0f;
    float vibratoPhase = 0.0f;
    std::int32_t lastAssignedFrame = 0;
    std::int32_t toneCountdown = 0;
    std::int32_t arpStep = 0;
    std::int32_t monoVoice = 0;
    std::int32_t holdCount = 0, unvoicedCount = 0, groupStability = 0;

    // Per-block and per-sample values derived from the controls
    int wave = 0;
    bool polyphonic = false;
    std::array<float, 3> control {};
    float outputGain = 1.0f;
    float vibratoSine = 0.0f;
    float inverseRate = 1.0f / 48000.0f;
    float partialLimit = 20640.0f;
    bool clean = false;

    // Scratch lists of fixed size
    std::array<float, pitchRingSize> lagWindow {};
    std::array<float, maxPitchLag + 2> difference {};
    std::array<Peak, maxPeaks> peaks {};
    std::array<Candidate, maxPeaks> candidates {};
    InversePowers stringsPowers, violinPowers, trumpetPowers;
};

} // namespace ombrel
