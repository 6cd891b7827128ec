// Following the played instrument: level, monophonic pitch, the notes of a chord, and how they steer
// the voice records.

#include "dsp/GuitarSynthVoice.h"

#include "model/Parameters.h"

#include <cmath>
#include <cstring>

namespace ombrel
{

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr float pi = 3.141592653589793f;

// Distance in octaves in either order: 220 Hz against 440 Hz gives 1, and 440 against 466 about
// 0.083. Both arguments must be positive.
float octavesBetween (float a, float b) noexcept
{
    return std::abs (std::log2 (a / b));
}

/** Counters that run through long silences stop here instead of overflowing; every comparison they
    take part in is decided well below it. */
constexpr std::int32_t counterCeiling = 1 << 30;

using Floats4 = float __attribute__ ((vector_size (16)));

/** The squared differences of the window ending at s[0] from the same window `tau` samples earlier,
    summed over the window for the four lags tau + 3, tau + 2, tau + 1 and tau (lanes 0 to 3). Each
    lane adds its terms in the order one lag alone would, so every sum is that lag's bit for bit. */
Floats4 differenceSums (const float* s, int tau, int window) noexcept
{
    Floats4 sums {};
    for (int k = 0; k < window; ++k)
    {
        Floats4 lagged;
        // memcpy loads the four samples s[−k−tau−3] to s[−k−tau] without assuming the vector's
        // alignment.
        std::memcpy (&lagged, s - k - tau - 3, sizeof lagged);
        // Subtracting a vector from a scalar spreads s[−k] over all four lanes.
        const Floats4 delta = s[-k] - lagged;
        sums += delta * delta;
    }
    return sums;
}
} // namespace

void GuitarSynthVoice::beginBlock (const Parameters& p) noexcept
{
    switch (instanceKind)
    {
        // Each instance kind ramps a different three of its controls through the same ramps; the
        // guitar synth leaves the middle one at 0.
        case chiptune: instanceRamps.target ({ p.chipDuty, p.chipOctave, p.chipMix }); break;
        case arpeggiator: instanceRamps.target ({ p.arpRate, p.arpPattern, p.arpMix }); break;
        default: instanceRamps.target ({ p.synthCutoff, 0.0f, p.synthMix }); break;
    }

    wave = waveIndex (p.synthWave);
    for (int k = 0; k < waveCount; ++k)
        waveWeights[(size_t) k].setTargetValue (k == wave ? 1.0f : 0.0f);

    const auto synth = instanceKind == guitarSynth;
    const auto attackMs = synth ? std::max (p.synthAttackMs, 2.0f) : 12.0f;
    const auto releaseMs = synth ? p.synthReleaseMs : 40.0f;
    // The coefficient is 1 − e^(−1/N), with N the attack time in samples. The guitar synth's
    // attack is at least 2 ms; the other kinds use a fixed 12 ms attack and 40 ms release.
    attackCoefficient = (float) (1.0 - std::exp (-1000.0 / (deviceRate * attackMs)));
    // Falls by 60 dB (a factor of 1000) over the release time.
    releaseCoefficient = (float) (1.0 - std::exp (-6907.755 / (deviceRate * releaseMs)));

    // The level arrives in dB and ramps as a linear gain: −6 dB becomes about 0.501.
    voiceRamps.target ({ p.synthCharacter, p.synthMotion, std::pow (10.0f, p.synthLevelDb / 20.0f), p.synthReleaseMs });
    // With harmonics off, the gated character glides to 0.5 instead of following the control.
    characterRamp.setTargetValue (p.synthHarmonicsActive ? p.synthCharacter : 0.5f);

    // Only the guitar synth kind can be polyphonic, and then only for these wave indices; follow
    // then assigns chord notes instead of a single pitch.
    polyphonic = synth && (wave == 3 || wave == 5 || wave == 6 || wave == 8 || wave == 10);
}

void GuitarSynthVoice::advanceControls() noexcept
{
    gatedCharacterValue = characterRamp.getNextValue();
    control = instanceRamps.tick();
    for (auto& w : waveWeights)
        w.getNextValue();

    const auto values = voiceRamps.tick();
    character = values[0];
    motion = values[1];
    outputGain = instanceKind == guitarSynth ? values[2] : 1.0f;
    releaseSeconds = values[3] / 1000.0f;

    // The vibrato runs at 5.2 Hz, and its phase stays in [0, 1).
    vibratoPhase += (float) (5.2 / deviceRate);
    vibratoPhase -= std::floor (vibratoPhase);
    if (instanceKind == guitarSynth)
        vibratoSine = std::sin (twoPi * vibratoPhase); // only the Guitar Synth waves use it
}

void GuitarSynthVoice::follow (float x) noexcept
{
    const auto level = std::abs (x);
    // Both coefficients weight the previous gap, so a coefficient near 1 makes the follower move
    // slowly.
    envelope = level + (envelope - level) * (level > envelope ? envelopeAttack : envelopeRelease);

    // Pitch and spectrum analysis run before the slow envelope and the silence timer, and
    // assignment runs last, so it sees this sample's results.
    trackPitch (x);
    analyse (x);

    slowEnvelope += (envelope - slowEnvelope) * slowCoefficient;
    peakHold = std::max (peakHold * peakDecay, level);
    // silenceTime counts seconds while the held peak stays under 4e-5, and returns to 0 at the
    // first louder sample.
    silenceTime = peakHold < 4.0e-5f ? silenceTime + inverseRate : 0.0f;

    if (polyphonic)
        assignPolyphonic();
    else
        assignMonophonic();
}

void GuitarSynthVoice::trackPitch (float x) noexcept
{
    const auto y = pitchLowB.tick (pitchLowA.tick (x, 0), 0);

    // Zero crossings give a sharper estimate than the decimated detector for high notes.
    samplesSinceCrossing = std::min (samplesSinceCrossing + 1, (std::int32_t) deviceRate);
    if (previousFiltered <= 0.0f && y > 0.0f)
    {
        // Linear interpolation places the crossing `fraction` of a sample before the present one.
        // The period adds the previous crossing's fraction and removes this one's. For example,
        // fractions 0.25 then 0.5 on crossings 100 samples apart give 99.75 samples.
        const auto fraction = y / (y - previousFiltered);
        const auto period = (float) samplesSinceCrossing + crossingFraction - fraction;
        // Only periods for 400 to 1800 Hz are kept: 26.7 to 120 samples at 48 kHz.
        if (period > (float) (deviceRate / 1800.0) && period < (float) (deviceRate / 400.0))
            crossingFrequency = (float) deviceRate / period;
        samplesSinceCrossing = 0;
        crossingFraction = fraction;
    }
    previousFiltered = y;

    // Only every pitchDecimation-th filtered sample enters the ring. The detector runs once per 32
    // stored samples, and only after the ring holds maxLag + pitchWindow of them.
    if (++pitchDecimationCount < pitchDecimation)
        return;
    pitchDecimationCount = 0;

    pitchRing[(size_t) pitchWrite] = y;
    pitchWrite = (pitchWrite + 1) % pitchRingSize;
    pitchFill = std::min (pitchFill + 1, pitchRingSize);

    if (++detectorCount < 32)
        return;
    detectorCount = 0;
    if (pitchFill >= maxLag + pitchWindow)
        runDetector();
}

void GuitarSynthVoice::runDetector() noexcept
{
    // The newest maxLag + 128 samples in time order; s[n] is the last one.
    const auto span = maxLag + pitchWindow;
    // Unrolling the ring into time order lets s[−k − tau] index a plain array without wrapping.
    for (int j = 0; j < span; ++j)
        lagWindow[(size_t) j] = pitchRing[(size_t) ((pitchWrite - span + j + pitchRingSize) % pitchRingSize)];
    const auto* s = lagWindow.data() + span - 1;

    // Cumulative mean normalised difference.
    auto& d = difference;
    d[0] = 1.0f;
    float running = 0.0f;
    // Lags must be recorded in rising order, because each normalised value divides by the running
    // sum over every smaller lag. A running sum near 0, as in silence, records 1, meaning no
    // match.
    const auto record = [&d, &running] (int tau, float sum) {
        running += sum;
        d[(size_t) tau] = running <= 1.0e-12f ? 1.0f : sum * (float) tau / running;
    };
    int tau = 1;
    for (; tau + 3 <= maxLag; tau += 4)
    {
        const auto sums = differenceSums (s, tau, pitchWindow);
        // Lane 3 holds lag tau, so counting the lanes down records tau, tau + 1, tau + 2 and tau +
        // 3 in order.
        for (int lane = 3; lane >= 0; --lane)
            record (tau + 3 - lane, sums[lane]);
    }
    // Lags left over after the groups of four are summed one at a time with the same arithmetic.
    for (; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;
        for (int k = 0; k < pitchWindow; ++k)
        {
            const auto delta = s[-k] - s[-k - tau];
            sum += delta * delta;
        }
        record (tau, sum);
    }

    bool accepted = false;
    tau = -1;
    // The first dip from minLag on is taken, not the deepest one, which prefers the shortest
    // matching period over its multiples.
    for (int t = minLag; t <= maxLag - 2; ++t)
        if (d[(size_t) t - 1] >= d[(size_t) t] && d[(size_t) t] < d[(size_t) t + 1])
        {
            tau = t;
            break;
        }

    if (tau > 0)
    {
        const auto a = d[(size_t) tau - 1], b = d[(size_t) tau], c = d[(size_t) tau + 1];
        const auto curvature = a - 2.0f * b + c;
        // The minimum comes from a parabola through the three values, or from the middle value
        // alone when the curvature is too small. It must stay below 0.18, with the level above
        // 0.00025.
        const auto minimum = curvature > 1.0e-8f ? b - (c - a) * (c - a) / (8.0f * curvature) : b;

        if (minimum < 0.18f && envelope > 0.00025f)
        {
            const auto denominator = 2.0f * (2.0f * b - a - c);
            // The parabola's vertex offset, at most half a lag either way, refines the period
            // between lags.
            const auto delta = std::abs (denominator) <= 1.0e-8f ? 0.0f : std::clamp ((c - a) / denominator, -0.5f, 0.5f);
            auto f = (float) detectorRate / ((float) tau + delta);

            // Above 500 Hz the zero-crossing frequency replaces the estimate when the two agree
            // within 12%.
            if (f > 500.0f && crossingFrequency > 0.0f && std::abs (crossingFrequency / f - 1.0f) < 0.12f)
                f = crossingFrequency;

            // An estimate 0.08 octave or more from the previous one restarts stability at 1 and is
            // not accepted. A pitch is accepted only when it repeats within 0.08 octave, so the
            // first estimate after a jump never sounds.
            if (lastEstimate <= 0.0f || octavesBetween (f, lastEstimate) >= 0.08f)
                stability = 1;
            else
            {
                accepted = stability > 0;
                stability = std::min (stability + 1, counterCeiling);
            }
            lastEstimate = f;

            if (accepted)
            {
                pitch = f;
                voiced = true;
                misses = 0;
            }
        }
    }

    if (! accepted)
        misses = std::min (misses + 1, counterCeiling);
    // Sixteen detector runs without an accepted pitch, or a level under 0.00012, end the voiced
    // state.
    if (misses >= 16 || envelope < 0.00012f)
        voiced = false;
}

void GuitarSynthVoice::analyse (float x) noexcept
{
    const auto z = antiAliasB.tick (antiAliasA.tick (x, 0), 0);
    // The analysis ring takes every analysisDecimation-th filtered sample. A frame is analysed
    // every analysisHop stored samples, once the ring is full.
    if (++analysisDecimationCount < analysisDecimation)
        return;
    analysisDecimationCount = 0;

    analysisRing[(size_t) analysisWrite] = z;
    analysisWrite = (analysisWrite + 1) % fftSize;
    analysisFill = std::min (analysisFill + 1, fftSize);

    if (++hopCount < analysisHop)
        return;
    hopCount = 0;
    if (analysisFill >= fftSize)
        analyseFrame();
}

void GuitarSynthVoice::analyseFrame() noexcept
{
    // Oldest sample first: the write index points at it.
    for (int n = 0; n < fftSize; ++n)
        frame[(size_t) n] = analysisRing[(size_t) ((analysisWrite + n) % fftSize)] * window[(size_t) n];
    fft.forward (frame.get(), transform.get());

    float largest = 0.0f;
    for (int k = 1; k < binCount; ++k)
    {
        const auto re = transform[(size_t) (2 * k)], im = transform[(size_t) (2 * k + 1)];
        // The transform is read as interleaved real and imaginary pairs, and each magnitude is
        // scaled by 4/fftSize.
        const auto m = std::sqrt (re * re + im * im) * (4.0f / fftSize);
        magnitudes[(size_t) k] = m;
        largest = std::max (largest, m);
    }

    const auto binHz = (float) (analysisRate / fftSize);
    // A peak must reach 1.6% of the largest magnitude and at least 1.2e-5.
    const auto floor = std::max (0.016f * largest, 1.2e-5f);
    const auto withHistory = frameCounter > 0;
    int peakCount = 0;

    for (int k = 3; k <= binCount - 2 && peakCount < maxPeaks; ++k)
    {
        const auto m = magnitudes[(size_t) k];
        // A peak is at least its left neighbour and above its right one, so a flat top of two
        // equal bins counts once.
        if (! (m >= floor && magnitudes[(size_t) k - 1] <= m && magnitudes[(size_t) k + 1] < m))
            continue;

        const auto a = std::log (std::max (magnitudes[(size_t) k - 1], 1.0e-12f));
        const auto b = std::log (std::max (m, 1.0e-12f));
        const auto c = std::log (std::max (magnitudes[(size_t) k + 1], 1.0e-12f));
        const auto denominator = a - 2.0f * b + c;
        // Parabolic interpolation on the log magnitudes gives the peak's offset from bin k, at
        // most half a bin.
        const auto offset = std::abs (denominator) <= 1.0e-8f ? 0.0f : std::clamp (0.5f * (a - c) / denominator, -0.5f, 0.5f);
        auto frequency = ((float) k + offset) * binHz;

        if (withHistory)
        {
            // Phase advance over one hop beyond the bin centre's own: 2π·256·k/2048 = k·π/4.
            const auto re = transform[(size_t) (2 * k)], im = transform[(size_t) (2 * k + 1)];
            const auto pre = previousBins[(size_t) (2 * k)], pim = previousBins[(size_t) (2 * k + 1)];
            // k % 8 suffices because k·π/4 repeats every eight bins; the next line wraps the
            // result into ±π.
            auto advance = std::atan2 (im * pre - re * pim, re * pre + im * pim) - (float) (k % 8) * (pi / 4.0f);
            advance -= twoPi * std::round (advance / twoPi);
            const auto vocoder = ((float) k + advance * (float) fftSize / (twoPi * analysisHop)) * binHz;
            // The phase-vocoder frequency replaces the interpolated one only when they agree
            // within 0.4 of a bin, so an unrelated phase cannot move a peak far.
            if (std::abs (vocoder - frequency) < 0.4f * binHz)
                frequency = vocoder;
        }

        peaks[(size_t) peakCount++] = { frequency, m };
    }

    // Kept for the next frame's phase comparison.
    std::copy_n (transform.get(), 2 * binCount, previousBins.begin());

    // Candidate fundamentals, scored by the harmonics found among the peaks above them.
    int candidateCount = 0;
    for (int i = 0; i < peakCount; ++i)
    {
        const auto f = peaks[(size_t) i].frequency;
        const auto m = peaks[(size_t) i].magnitude;
        // A fundamental must lie between 35 and 1800 Hz and reach 4% of the largest magnitude.
        if (f < 35.0f || f > 1800.0f || m < 0.04f * largest)
            continue;

        std::array<float, 8> harmonic {};
        for (int j = i + 1; j < peakCount; ++j)
        {
            const auto pf = peaks[(size_t) j].frequency;
            const auto h = (int) std::round (pf / f);
            // Peaks come in rising frequency, so once one lies beyond 7.5 times f and rounds past
            // 7, no later peak can be a harmonic up to the 7th.
            if (h > 7 && pf > 7.5f * f)
                break;
            if (h < 2 || h > 7)
                continue;
            // The tolerance grows with the harmonic number, 1.2% of h·f, but is never under 0.65
            // of a bin; only the strongest match per harmonic counts.
            const auto tolerance = std::max (0.012f * (float) h * f, 0.65f * binHz);
            if (std::abs (pf - (float) h * f) <= tolerance)
                harmonic[(size_t) h] = std::max (harmonic[(size_t) h], peaks[(size_t) j].magnitude);
        }

        auto score = m;
        auto power = m * m;
        for (int h = 2; h <= 7; ++h)
        {
            // Harmonic h adds its magnitude divided by √h, so a peak of 0.5 at the second harmonic
            // adds about 0.354. The energy is the root of the summed squares.
            score += harmonic[(size_t) h] / std::sqrt ((float) h);
            power += harmonic[(size_t) h] * harmonic[(size_t) h];
        }
        candidates[(size_t) candidateCount++] = { f, std::sqrt (power), score, true };
    }

    // Notes: the best remaining candidate, while it keeps up with the first; each pick removes its
    // own harmonics and near neighbours from the running.
    notesFound = 0;
    float firstScore = 0.0f;
    while (notesFound < maxNotes)
    {
        int best = -1;
        for (int i = 0; i < candidateCount; ++i)
            if (candidates[(size_t) i].alive && candidates[(size_t) i].score > 0.0f
                && (best < 0 || candidates[(size_t) i].score > candidates[(size_t) best].score))
                best = i;
        if (best < 0)
            break;

        const auto pick = candidates[(size_t) best];
        if (notesFound == 0)
            firstScore = pick.score;
        // Picks continue only while they reach 16% of the first pick's score, and at least 4e-5.
        if (pick.score < std::max (0.16f * firstScore, 4.0e-5f))
            break;

        notes[(size_t) notesFound++] = { pick.frequency, pick.energy, pick.score };

        for (int i = 0; i < candidateCount; ++i)
        {
            auto& c = candidates[(size_t) i];
            if (! c.alive)
                continue;
            const auto r = c.frequency / pick.frequency;
            const auto n = std::round (r);
            // A candidate drops out if it lies within max(1.7% of n, 0.035) of a multiple n = 1 to
            // 12 of the pick, or within 0.055 octave of it. For example, a pick at 110 Hz removes
            // 330 Hz.
            const auto harmonicOfPick = n >= 1.0f && n <= 12.0f && std::abs (r - n) < std::max (0.017f * n, 0.035f);
            if (harmonicOfPick || std::abs (std::log2 (r)) < 0.055f)
                c.alive = false;
        }
    }

    // Wrapping to 1 instead of 0 keeps the history flag true and still gives each frame a counter
    // different from the last one.
    frameCounter = frameCounter == counterCeiling ? 1 : frameCounter + 1;
}

void GuitarSynthVoice::assignPolyphonic() noexcept
{
    // Notes are reassigned once per analysed frame, while the silence check below runs every
    // sample.
    if (frameCounter != lastAssignedFrame)
    {
        lastAssignedFrame = frameCounter;

        float energySquares = 0.0f;
        for (int i = 0; i < notesFound; ++i)
            energySquares += notes[(size_t) i].energy * notes[(size_t) i].energy;
        // The gain scales the notes so their root-sum-square equals 1.3 times the envelope, at
        // most 1.5. For example, energies 0.3 and 0.4 (0.5 together) with envelope 0.1 give gain
        // 0.26 and levels 0.078 and 0.104.
        const auto gain = energySquares <= 1.0e-14f ? 0.0f : std::min (1.3f * envelope / std::sqrt (energySquares), 1.5f);

        std::array<bool, voiceCount> matched {};
        for (int n = 0; n < notesFound; ++n)
        {
            const auto f = notes[(size_t) n].frequency;
            const auto level = gain * notes[(size_t) n].energy;

            int chosen = -1;
            // A note continues the nearest sounding voice whose target frequency lies within 0.09
            // octave of it.
            float nearest = 0.09f;
            for (int i = 0; i < voiceCount; ++i)
            {
                const auto& v = voices[(size_t) i];
                if (matched[(size_t) i] || v.frequency <= 0.0f)
                    continue;
                const auto distance = octavesBetween (v.targetFrequency, f);
                if (distance < nearest)
                {
                    nearest = distance;
                    chosen = i;
                }
            }

            if (chosen < 0)
            {
                int quietest = -1;
                for (int i = 0; i < voiceCount; ++i)
                    if (! matched[(size_t) i] && (quietest < 0 || voices[(size_t) i].amplitude < voices[(size_t) quietest].amplitude))
                        quietest = i;
                // With no voice to continue, the quietest free voice is taken only if it has faded
                // below 0.0015; otherwise the note is dropped for this frame.
                if (quietest < 0 || voices[(size_t) quietest].amplitude > 0.0015f)
                    continue;
                chosen = quietest;
                auto& v = voices[(size_t) chosen];
                v.frequency = f;
                v.age = 0.0f;
                v.heldFrames = 0;
            }

            matched[(size_t) chosen] = true;
            auto& v = voices[(size_t) chosen];
            // A note more than twice its voice's target amplitude, on a voice older than 0.16,
            // restarts the age as a new pluck.
            if (2.0f * v.targetAmplitude < level && v.age > 0.16f)
                v.age = 0.0f;
            v.targetFrequency = f;
            // A new voice sounds from its second consecutive frame, so one stray frame stays silent.
            v.heldFrames = std::min (v.heldFrames + 1, counterCeiling);
            if (v.heldFrames >= 2)
                v.targetAmplitude = level;
            v.missedFrames = 0;
        }

        for (int i = 0; i < voiceCount; ++i)
        {
            if (matched[(size_t) i])
                continue;
            auto& v = voices[(size_t) i];
            // An unmatched voice keeps its target through four missed frames and is silenced on
            // the fifth in a row.
            if (v.missedFrames > 3)
                v.targetAmplitude = 0.0f;
            v.missedFrames = std::min (v.missedFrames + 1, counterCeiling);
        }
    }

    // More than 35 ms of silence mutes every voice at once.
    if (silenceTime > 0.035f)
        for (auto& v : voices)
            v.targetAmplitude = 0.0f;
}

void GuitarSynthVoice::assignMonophonic() noexcept
{
    const auto fs = deviceRate;
    float frequency = 0.0f;
    if (voiced)
    {
        unvoicedCount = 0;
        frequency = pitch;
    }
    else
        unvoicedCount = std::min (unvoicedCount + 1, counterCeiling);

    // The strongest harmonic group of the spectrum near the played note, followed frame by frame.
    if (frameCounter != lastAssignedFrame)
    {
        lastAssignedFrame = frameCounter;
        if (notesFound == 0)
        {
            groupFrequency = 0.0f;
            groupStability = 0;
        }
        else
        {
            int chosen = 0;
            // Starting from the strongest note, a later note takes over if it lies within 0.09
            // octave of the present mono pitch and scores above 0.7 of the chosen one.
            for (int i = 1; i < notesFound; ++i)
                if (octavesBetween (notes[(size_t) i].frequency, monoFrequency) < 0.09f
                    && notes[(size_t) i].score > 0.7f * notes[(size_t) chosen].score)
                    chosen = i;

            const auto previous = groupFrequency;
            groupFrequency = notes[(size_t) chosen].frequency;
            // groupStability counts consecutive frames whose group stays within 0.045 octave.
            if (previous > 0.0f && octavesBetween (groupFrequency, previous) < 0.045f)
                groupStability = std::min (groupStability + 1, counterCeiling);
            else
                groupStability = 1;
        }
    }

    // A steady group overrides a lost pitch, or a detector that locked onto a subharmonic.
    if (groupStability > 3 && groupFrequency > 0.0f)
    {
        // The group takes over after more than 60 ms unvoiced (2880 samples at 48 kHz). It also
        // takes over when it sits near a multiple 2 to 5 of the detected pitch, for example 110 Hz
        // against 55 Hz.
        auto useGroup = unvoicedCount > (std::int32_t) std::floor (0.06 * fs);
        if (! useGroup && frequency > 0.0f && notesFound >= 2)
        {
            const auto ratio = groupFrequency / frequency;
            useGroup = ratio >= 1.8f && ratio <= 5.2f && std::abs (ratio - std::round (ratio)) < 0.06f;
        }
        if (useGroup)
            frequency = groupFrequency;
    }

    auto& current = voices[(size_t) monoVoice];
    if (frequency <= 0.0f)
    {
        // Without a pitch, a sounding voice holds its last frequency for up to 90 ms of unvoiced
        // samples.
        if (unvoicedCount < (std::int32_t) std::floor (0.09 * fs) && current.amplitude > 0.0f)
            frequency = monoFrequency;
    }
    else if (current.amplitude > 0.0f && peakHold < 0.3f * slowEnvelope)
        frequency = monoFrequency; // a decaying note keeps its pitch

    if (frequency <= 0.0f || silenceTime >= 0.04f)
    {
        // Both mono voices release once no frequency has held for 90 ms of samples or silence has
        // lasted 40 ms.
        const auto release = holdCount >= (std::int32_t) std::floor (0.09 * fs) || silenceTime >= 0.04f;
        holdCount = std::min (holdCount + 1, counterCeiling);
        if (release)
            voices[0].targetAmplitude = voices[1].targetAmplitude = 0.0f;
    }
    else
    {
        holdCount = 0;
        if (current.frequency <= 0.0f || octavesBetween (frequency, monoFrequency) > 0.085f)
        {
            // A new note on the other voice, while this one releases.
            current.targetAmplitude = 0.0f;
            // Mono notes alternate between voices 0 and 1, which is why every higher voice is
            // muted at the end.
            monoVoice ^= 1;
            auto& next = voices[(size_t) monoVoice];
            next.frequency = next.targetFrequency = frequency;
            next.age = 0.0f;
            // The target amplitude tracks 1.4 times the envelope.
            next.targetAmplitude = 1.4f * envelope;
        }
        else
        {
            current.targetFrequency = frequency;
            current.targetAmplitude = 1.4f * envelope;
            if (envelope > std::max (1.8f * slowEnvelope, 0.0005f) && current.age > 0.14f)
                current.age = 0.0f; // a fresh pluck of the same note
        }
        monoFrequency = frequency;
    }

    for (int i = 2; i < voiceCount; ++i)
        voices[(size_t) i].targetAmplitude = 0.0f;
}

} // namespace ombrel
