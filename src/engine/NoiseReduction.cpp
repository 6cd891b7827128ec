/*
 * Reduces steady noise with a short-time spectral gate that runs on the audio thread. The input is
 * kept in 256-sample rings. After every 64th sample the newest 256 samples are windowed and
 * transformed, and each bin is scaled by smoothed per-bin and broadband gains measured against the
 * noise profile. The frame is then inverted and overlap-added into an output ring that is read 256
 * samples later. Learning accumulates per-bin power and sample energy over a set number of
 * samples, then checks level and steadiness before adopting the result. The message thread reaches
 * the audio thread through atomics only: a packed command word, a clear flag with a generation
 * counter, and two ProfileExchange buffers, one for restores going in and one for published
 * profiles going out.
 */
#include "engine/NoiseReduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ombrel
{
namespace
{
constexpr double defaultRate = 48000.0;
// Tolerance in Hz when comparing a profile's rate with the current one, used by prepare,
// restoreProfile and the restore command.
constexpr double rateTolerance = 0.01;
constexpr float defaultReductionDb = 12.0f;
constexpr float maximumReductionDb = 24.0f;
constexpr double learnSeconds = 3.0;
constexpr double rampSeconds = 0.015;
constexpr float clipLevel = 0.98f;
constexpr float loudestNoiseDb = -24.0f;
constexpr float quietestNoiseDb = -110.0f;
// Upper bound on any single bin power accepted by restoreProfile.
constexpr float largestRestoredPower = 1048576.0f;

/** Bins 0 and 128 stand for one bin of the full spectrum, every other bin for two. */
constexpr double binWeight (int k) noexcept
{
    return k == 0 || k == NoiseReduction::fftSize / 2 ? 1.0 : 2.0;
}

float moveToward (float value, float target, float step) noexcept
{
    // Moves by at most `step` and never overshoots: value 0.99, target 1, step 0.05 gives exactly
    // 1.
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}

/** A number of the document: ints and doubles only (no strings, booleans or other types). */
bool numberOf (const juce::var& value, double& result) noexcept
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        result = static_cast<double> (value);
        return true;
    }
    return false;
}

bool isNumber (const juce::var& value, double expected) noexcept
{
    double number = 0.0;
    // The comparison is exact, but a document that states 256 as a double still matches 256.
    return numberOf (value, number) && number == expected;
}

NoiseReduction::Profile emptyProfile() noexcept
{
    return {};
}
} // namespace

//==================================================================================================
void NoiseReduction::ProfileExchange::write (const Profile& profile) noexcept
{
    // The writer fills its private slot, then trades it for the middle slot with the fresh flag
    // set; the old middle index, masked with 3, becomes its next private slot. From the initial
    // state (writer 1, middle 2, reader 0), one write leaves middle 5 and writer 2.
    slots[(size_t) writerIndex] = profile;
    writerIndex = middle.exchange (writerIndex | fresh, std::memory_order_acq_rel) & 3;
}

const NoiseReduction::Profile& NoiseReduction::ProfileExchange::readNewest() noexcept
{
    // The reader trades only when the flag is set, and it hands back its own index without the
    // flag. Continuing the example, middle 5 gives the reader slot 1 and leaves middle 0. A second
    // read with nothing new written keeps slot 1.
    if ((middle.load (std::memory_order_acquire) & fresh) != 0)
        readerIndex = middle.exchange (readerIndex, std::memory_order_acq_rel) & 3;
    return slots[(size_t) readerIndex];
}

//==================================================================================================
NoiseReduction::NoiseReduction()
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    for (int n = 0; n < fftSize; ++n)
    {
        // Root-Hann: applied at both analysis and synthesis, so the two windows together give a
        // Hann window.
        window[(size_t) n] = (float) std::sqrt (0.5 - 0.5 * std::cos (twoPi * n / fftSize));

        int reversed = 0;
        // 256 = 2^8, so indices are reversed over 8 bits: 1 becomes 128 and 3 becomes 192.
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((n >> bit) & 1) << (7 - bit);
        bitReversed[(size_t) n] = reversed;
    }
    for (int span = 2; span <= fftSize; span *= 2)
    {
        for (int i = 0; i < span / 2; ++i)
        {
            // For span s the factors for k = i * 256 / s sit at s / 2 - 1 + i: span 2 at 0, span 4
            // at 1..2, span 256 at 127..254.
            const auto k = i * (fftSize / span);
            twiddleRe[(size_t) (span / 2 - 1 + i)] = (float) std::cos (-twoPi * k / fftSize);
            twiddleIm[(size_t) (span / 2 - 1 + i)] = (float) std::sin (-twoPi * k / fftSize);
        }
    }

    // Preparing once here makes rampStep and the working state valid before any host call to
    // prepare.
    prepare (defaultRate);
}

void NoiseReduction::prepare (double rate) noexcept
{
    if (! std::isfinite (rate) || rate < 8000.0 || rate > 384000.0)
        rate = defaultRate;
    // The rate is stored before commands are taken, so a restore queued earlier is judged against
    // the new rate.
    sampleRate = rate;
    publishedSampleRate.store (rate, std::memory_order_relaxed);

    applyCommands (true);

    // A profile from another rate is dropped and published, so the message thread sees
    // profileReady turn false.
    if (working.ready && std::abs (working.sampleRate - rate) > rateTolerance)
    {
        working = emptyProfile();
        stopLearning();
        failure.store (noFailure, std::memory_order_relaxed);
        listenRemoved.store (false, std::memory_order_relaxed);
        publish();
    }

    // This also ends any learning that a command taken above has just started.
    stopLearning();
    counter = 0;
    mixRamp = listenRamp = 0.0f;
    for (auto& ring : inputRing)
        ring.fill (0.0f);
    for (auto& ring : outputRing)
        ring.fill (0.0f);
    // The mix and listen ramps cross 0..1 in 15 ms: at 48000 Hz that is 720 samples, a step of
    // 1/720.
    rampStep = (float) (1.0 / (rate * rampSeconds));
    // Unity gains let the first frames through unchanged until the smoothing has settled.
    gains.fill (1.0f);
    broadbandGain = 1.0f;
    smoothedRatio = 1.0f;
    latencySamples.store (0, std::memory_order_relaxed);
}

//==================================================================================================
void NoiseReduction::setSettings (NoiseReductionSettings settings) noexcept
{
    // A NaN or infinite amount becomes 12 dB; 30 is clamped to 24.
    const auto amount = std::isfinite (settings.reductionDb)
                            ? std::clamp (settings.reductionDb, 0.0f, maximumReductionDb)
                            : defaultReductionDb;
    reductionDb.store (amount, std::memory_order_relaxed);
    enabled.store (settings.enabled, std::memory_order_relaxed);
    if (! settings.enabled)
        listenRemoved.store (false, std::memory_order_relaxed);
}

NoiseReductionSettings NoiseReduction::settings() const noexcept
{
    return { enabled.load (std::memory_order_relaxed), reductionDb.load (std::memory_order_relaxed) };
}

void NoiseReduction::clearProfile() noexcept
{
    listenRemoved.store (false, std::memory_order_relaxed);
    // The generation is bumped before the flag is raised. A restore stamped earlier then fails the
    // generation check when applied, while one made afterwards carries the new generation.
    clearGeneration.fetch_add (1, std::memory_order_acq_rel);
    clearRequest.store (true, std::memory_order_release);
}

bool NoiseReduction::listening() const noexcept
{
    return listenRemoved.load (std::memory_order_relaxed) && profileReady.load (std::memory_order_relaxed)
           && enabled.load (std::memory_order_relaxed);
}

NoiseReductionStatus NoiseReduction::status() const noexcept
{
    NoiseReductionStatus s;
    s.learning = learningPublished.load (std::memory_order_relaxed);
    s.profileReady = profileReady.load (std::memory_order_relaxed);
    s.failure = failure.load (std::memory_order_relaxed);
    // Derived from the failure code, so a refused restore also counts as failed.
    s.learningFailed = s.failure != noFailure;
    s.listening = listening();
    s.progress = progress.load (std::memory_order_relaxed);
    s.noiseRmsDb = publishedNoiseDb.load (std::memory_order_relaxed);
    s.latencySamples = latencySamples.load (std::memory_order_relaxed);
    s.sampleRate = publishedSampleRate.load (std::memory_order_relaxed);
    s.profileGeneration = profileGeneration.load (std::memory_order_acquire);
    return s;
}

//==================================================================================================
juce::var NoiseReduction::exportProfile()
{
    // The newest published profile is copied into `exported` before conversion; the message thread
    // is the only reader of publishBuffer.
    exported = publishBuffer.readNewest();
    // A void var is returned when no profile is in force, including after a clear.
    if (! exported.ready)
        return {};

    juce::Array<juce::var> power;
    power.ensureStorageAllocated (binCount);
    for (auto p : exported.power)
        power.add ((double) p);

    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("sampleRate", exported.sampleRate);
    object->setProperty ("fftSize", fftSize);
    object->setProperty ("hopSize", hopSize);
    object->setProperty ("noiseRmsDb", (double) exported.noiseRmsDb);
    object->setProperty ("power", power);
    return juce::var (object);
}

bool NoiseReduction::restoreProfile (const juce::var& document)
{
    // A refusal posts nothing, so the audio thread's profile stays as it was.
    const auto refuse = [this]
    {
        failure.store (profileRefused, std::memory_order_relaxed);
        return false;
    };

    if (! isNumber (document["schema"], 1.0) || ! isNumber (document["fftSize"], fftSize)
        || ! isNumber (document["hopSize"], hopSize))
        return refuse();

    const auto* powers = document["power"].getArray();
    if (powers == nullptr || powers->size() != binCount)
        return refuse();

    double rate = 0.0;
    // The message thread compares against the published rate, because `sampleRate` belongs to the
    // audio thread.
    if (! numberOf (document["sampleRate"], rate) || ! std::isfinite (rate)
        || std::abs (rate - publishedSampleRate.load (std::memory_order_relaxed)) > rateTolerance)
        return refuse();

    double levelDb = 0.0;
    if (! numberOf (document["noiseRmsDb"], levelDb) || ! std::isfinite (levelDb) || levelDb < quietestNoiseDb
        || levelDb > loudestNoiseDb)
        return refuse();

    Profile profile;
    double weightedSum = 0.0;
    for (int k = 0; k < binCount; ++k)
    {
        double p = 0.0;
        if (! numberOf (powers->getReference (k), p) || ! std::isfinite (p) || p < 0.0 || p > largestRestoredPower)
            return refuse();
        profile.power[(size_t) k] = (float) p;
        weightedSum += binWeight (k) * p;
    }

    // The powers must agree with the stated level: white noise at that level predicts the sum.
    const auto predicted = whiteNoisePowerSum * std::pow (10.0, levelDb / 10.0);
    // At -60 dBFS the predicted sum is 32768 * 1e-6 = 0.032768, so the weighted sum must lie
    // between 0.0016384 and 0.393216; an all-zero profile fails the first test.
    if (! (weightedSum > 1.0e-16) || weightedSum < 0.05 * predicted || weightedSum > 12.0 * predicted)
        return refuse();

    profile.ready = true;
    profile.sampleRate = rate;
    profile.noiseRmsDb = (float) levelDb;
    // Stamping the current clear generation means a clearProfile issued before the audio thread
    // applies this profile gets it refused.
    profile.generation = clearGeneration.load (std::memory_order_acquire);
    // The profile is written before the command is posted, so the audio thread finds it when it
    // takes the command.
    restoreBuffer.write (profile);
    post (restoreCommand);
    return true;
}

//==================================================================================================
void NoiseReduction::publish() noexcept
{
    publishBuffer.write (working);
    publishedNoiseDb.store (working.noiseRmsDb, std::memory_order_relaxed);
    profileReady.store (working.ready, std::memory_order_relaxed);
    // The generation is bumped last, after the buffer write and the flags, so a reader that sees
    // it change finds the new state.
    profileGeneration.fetch_add (1, std::memory_order_acq_rel);
}

void NoiseReduction::stopLearning() noexcept
{
    learning = false;
    learningPublished.store (false, std::memory_order_relaxed);
    progress.store (0.0f, std::memory_order_relaxed);
}

void NoiseReduction::clearNow() noexcept
{
    // Gains are not reset here; with no profile ready their targets become 1 and the mix ramps
    // down to dry.
    working = emptyProfile();
    stopLearning();
    failure.store (noFailure, std::memory_order_relaxed);
    listenRemoved.store (false, std::memory_order_relaxed);
    publish();
}

void NoiseReduction::beginLearning() noexcept
{
    powerSums.fill (0.0);
    energySum = 0.0;
    energyCount = 0;
    samplesLearned = 0;
    framesLearned = 0;
    // At 48000 Hz the target is 144000 samples. smallestFrameRms starts high so the first frame
    // sets it.
    learnTarget = (std::uint64_t) std::llround (learnSeconds * sampleRate);
    smallestFrameRms = 1.0e6f;
    largestFrameRms = 0.0f;
    progress.store (0.0f, std::memory_order_relaxed);
    learning = true;
    learningPublished.store (true, std::memory_order_relaxed);
}

void NoiseReduction::post (Command next) noexcept
{
    // With 3 bits per command the mask is 7 and one word holds 21 commands; every command is
    // nonzero, so a zero field marks the end of the queue.
    constexpr std::uint64_t mask = (std::uint64_t (1) << commandBits) - 1;
    auto queued = commands.load (std::memory_order_acquire);
    for (;;)
    {
        int count = 0;
        // The count is the first empty field. If learn (1) and cancel (2) are queued, the word is
        // 17; a restore (4) then goes at bit 6, giving 273.
        while (count < queuedCommands && ((queued >> (count * commandBits)) & mask) != 0)
            ++count;
        // A full word (that many commands while no block ran) drops its oldest command.
        auto kept = count < queuedCommands ? queued : queued >> commandBits;
        const auto position = std::min (count, queuedCommands - 1) * commandBits;
        const auto wanted = kept | ((std::uint64_t) next << position);
        // On contention compare_exchange_weak reloads `queued`, and the position is recomputed
        // from the fresh word.
        if (commands.compare_exchange_weak (queued, wanted, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

void NoiseReduction::applyCommands (bool inputAllowed) noexcept
{
    // A clear runs before every queued command, whatever order they were posted in; a restore
    // stamped before it is then refused by its generation check.
    if (clearRequest.exchange (false, std::memory_order_acq_rel))
        clearNow();

    // Every command since the previous block, in the order they were given.
    constexpr std::uint64_t mask = (std::uint64_t (1) << commandBits) - 1;
    // The exchange takes the whole queue at once. The lowest field is the oldest, and the loop
    // stops at the first empty field.
    for (auto queued = commands.exchange (0, std::memory_order_acq_rel); queued != 0; queued >>= commandBits)
        apply ((int) (queued & mask), inputAllowed);
}

void NoiseReduction::apply (int next, bool inputAllowed) noexcept
{
    switch (next)
    {
        case learnCommand:
            failure.store (noFailure, std::memory_order_relaxed);
            if (inputAllowed)
            {
                // A learn while already learning restarts the accumulation from zero.
                beginLearning();
            }
            else
            {
                stopLearning();
                failure.store (noUsableInput, std::memory_order_relaxed);
            }
            break;

        case cancelCommand:
            stopLearning();
            break;

        case clearCommand:
            clearNow();
            break;

        case restoreCommand:
        {
            // The profile is read straight into `working`; if it does not fit, clearNow below
            // empties it again.
            working = restoreBuffer.readNewest();
            // A restore requested before a clear, or for another rate, must not come back.
            const bool fits = working.ready && std::abs (working.sampleRate - sampleRate) <= rateTolerance
                              && working.generation == clearGeneration.load (std::memory_order_acquire);
            if (fits)
            {
                learning = false;
                learningPublished.store (false, std::memory_order_relaxed);
                failure.store (noFailure, std::memory_order_relaxed);
                publish();
            }
            else
            {
                // The failure is set after clearNow, because clearNow resets it to noFailure.
                clearNow();
                failure.store (profileRefused, std::memory_order_relaxed);
            }
            break;
        }

        default:
            break;
    }
}

//==================================================================================================
void NoiseReduction::process (juce::AudioBuffer<float>& buffer, bool inputAllowed) noexcept
{
    // Commands take effect only at block boundaries.
    applyCommands (inputAllowed);
    const auto numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;
    if (learning && ! inputAllowed)
    {
        stopLearning();
        failure.store (noUsableInput, std::memory_order_relaxed);
    }

    const bool active = working.ready && enabled.load (std::memory_order_relaxed);
    const float mixTarget = active ? 1.0f : 0.0f;
    const float listenTarget = active && listenRemoved.load (std::memory_order_relaxed) ? 1.0f : 0.0f;

    const auto channels = std::min (numChannels, 2);
    // Only the first two channels are processed; with mono input the second pointer stays null and
    // is never used.
    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int j = 0, n = buffer.getNumSamples(); j < n; ++j)
    {
        // The input ring wraps at 256 and the output ring at 1024.
        const auto ringIndex = (size_t) (counter & (fftSize - 1));
        const auto outIndex = (size_t) (counter & (4 * fftSize - 1));
        float current[2] {}, delayed[2] {}, processed[2] {};

        for (int k = 0; k < 2; ++k)
        {
            const auto raw = k < channels ? data[k][j] : 0.0f;
            // Non-finite samples enter the rings and the dry path as 0, while learning below still
            // checks the raw value and aborts.
            const auto x = std::isfinite (raw) ? raw : 0.0f;
            current[k] = x;
            // The input ring holds exactly 256 samples, so the value read before overwriting is
            // the input from 256 samples ago, aligned with the processed output.
            delayed[k] = inputRing[(size_t) k][ringIndex];
            inputRing[(size_t) k][ringIndex] = x;
            processed[k] = outputRing[(size_t) k][outIndex];
            // Zeroing the slot after reading it leaves it clean for the overlap-adds of later
            // frames.
            outputRing[(size_t) k][outIndex] = 0.0f;

            if (learning && k < channels)
            {
                if (! std::isfinite (raw) || std::abs (raw) >= clipLevel)
                {
                    stopLearning();
                    failure.store (clippedInput, std::memory_order_relaxed);
                }
                else
                {
                    energySum += (double) raw * (double) raw;
                    ++energyCount;
                }
            }
        }

        // A frame is taken when counter % 64 == 63, that is, after each 64th sample including this
        // one, but only with a profile or while learning.
        if ((counter & (hopSize - 1)) == hopSize - 1 && (working.ready || learning))
            transformFrame (channels);

        // samplesLearned counts sample frames, not samples per channel.
        if (learning && ++samplesLearned >= learnTarget)
            finishLearn();

        mixRamp = moveToward (mixRamp, mixTarget, rampStep);
        listenRamp = moveToward (listenRamp, listenTarget, rampStep);

        if (mixRamp > 0.0f)
        {
            const auto b = mixRamp;
            const auto a = listenRamp;
            for (int k = 0; k < channels; ++k)
            {
                const auto x = current[k], d = delayed[k], m = processed[k];
                // With b = 1, a = 0 the output is the processed signal m. With a = 1 it is d - m,
                // the noise removed from the delayed input. While b is below 1, the undelayed dry
                // input x is crossfaded in.
                const auto y = x * (1.0f - b) + b * (m * (1.0f - a) + (d - m) * a);
                data[k][j] = std::isfinite (y) ? y : 0.0f;
            }
        }
        else
        {
            for (int k = 0; k < channels; ++k)
                data[k][j] = current[k];
        }

        ++counter;
    }

    if (learning)
        progress.store ((float) std::min ((double) samplesLearned / (double) learnTarget, 1.0),
                        std::memory_order_relaxed);
    // The latency is reported while the reduction is in force or still fading out.
    latencySamples.store (mixTarget == 1.0f || mixRamp > 0.0f ? latency : 0, std::memory_order_relaxed);
}

void NoiseReduction::transformFrame (int channels) noexcept
{
    // Analysis: the last 256 input samples, oldest first, through the window.
    double frameEnergy = 0.0;
    framePower.fill (0.0f);
    for (int c = 0; c < channels; ++c)
    {
        auto& frame = frames[(size_t) c];
        const auto& ring = inputRing[(size_t) c];
        for (int n = 0; n < fftSize; ++n)
        {
            // counter is the sample just written, so counter + 1 is the oldest in the ring: with
            // counter 255, n = 0 reads index 0.
            const auto x = ring[(size_t) ((counter + 1 + (std::uint64_t) n) & (fftSize - 1))];
            frameEnergy += (double) x * (double) x;
            frame.re[(size_t) n] = x * window[(size_t) n];
            frame.im[(size_t) n] = 0.0f;
        }
        fft (frame, false);

        for (int k = 0; k < binCount; ++k)
        {
            const auto re = frame.re[(size_t) k];
            const auto im = frame.im[(size_t) k];
            const auto power = std::isinf (re) || std::isinf (im) ? std::numeric_limits<float>::infinity()
                                                                   : re * re + im * im;
            // NaN powers are skipped, and each bin keeps the larger of the two channels' powers.
            if (! std::isnan (power))
                framePower[(size_t) k] = std::max (framePower[(size_t) k], power);
        }
    }

    // A frame counts only once it holds 256 samples taken since learning began, so input from
    // before the learn does not enter the profile.
    if (learning && samplesLearned >= (std::uint64_t) fftSize)
    {
        for (int k = 0; k < binCount; ++k)
            powerSums[(size_t) k] += (double) framePower[(size_t) k];
        ++framesLearned;
        // RMS over all channels' raw, unwindowed samples of the frame.
        const auto rms = (float) std::sqrt (frameEnergy / (channels * fftSize));
        smallestFrameRms = std::min (smallestFrameRms, rms);
        largestFrameRms = std::max (largestFrameRms, rms);
    }

    // Broadband gain: whole frames near the noise floor go down, louder ones open at once.
    const auto r = reductionDb.load (std::memory_order_relaxed);
    float target = 1.0f;
    if (r > 0.0f && working.ready)
    {
        double signalSum = 0.0, noiseSum = 0.0;
        for (int k = 0; k < binCount; ++k)
        {
            signalSum += binWeight (k) * framePower[(size_t) k];
            noiseSum += binWeight (k) * working.power[(size_t) k];
        }
        if (noiseSum > 1.0e-18)
        {
            const auto q = (float) (signalSum / noiseSum);
            // The ratio rises quickly once it exceeds 8 and otherwise moves at 0.12 per hop.
            smoothedRatio += (q - smoothedRatio) * (q > 8.0f ? 0.8f : 0.12f);
            // Smoothstep from a ratio of 2.5 to 6. At r = 12 the floor is -54 dB; at r = 24 it
            // reaches the 72 dB cap.
            const auto x = std::clamp ((smoothedRatio - 2.5f) / 3.5f, 0.0f, 1.0f);
            const auto floorGain = std::pow (10.0f, -std::min (1.5f * r + 36.0f, 72.0f) / 20.0f);
            target = floorGain + (1.0f - floorGain) * x * x * (3.0f - 2.0f * x);
        }
    }
    // The gain opens at 0.85 per hop and closes at 0.045.
    broadbandGain += (target - broadbandGain) * (target > broadbandGain ? 0.85f : 0.045f);

    // Per-bin gains: at the floor up to 1.35 times the noise power, fully open from 10.8 times it.
    const auto floorGain = std::pow (10.0f, -r / 20.0f);
    for (int k = 0; k < binCount; ++k)
    {
        auto binTarget = 1.0f;
        if (working.ready)
        {
            const auto noise = std::max (1.35f * working.power[(size_t) k], 1.0e-18f);
            // Power at 1.35 * 4.5 times the noise gives (4.5 - 1) / 7 = 0.5, halfway between the
            // floor and 1; r = 12 puts the floor near 0.251.
            binTarget = floorGain + (1.0f - floorGain) * std::clamp ((framePower[(size_t) k] / noise - 1.0f) / 7.0f, 0.0f, 1.0f);
        }
        auto& gain = gains[(size_t) k];
        // Bin gains rise at 0.65 per hop and fall at 0.1.
        gain += (binTarget - gain) * (binTarget > gain ? 0.65f : 0.1f);
    }

    // Synthesis: the same gain on both halves keeps the spectrum conjugate-symmetric; the root-Hann
    // windows at a hop of 64 sum to 2, hence the 0.5.
    for (int c = 0; c < channels; ++c)
    {
        auto& frame = frames[(size_t) c];
        for (int k = 0; k < binCount; ++k)
        {
            const auto g = gains[(size_t) k] * broadbandGain;
            frame.re[(size_t) k] *= g;
            frame.im[(size_t) k] *= g;
            // Bins 1..127 are mirrored at 255..129; bins 0 and 128 have no mirror.
            if (k > 0 && k < fftSize / 2)
            {
                frame.re[(size_t) (fftSize - k)] *= g;
                frame.im[(size_t) (fftSize - k)] *= g;
            }
        }
        fft (frame, true);

        auto& ring = outputRing[(size_t) c];
        for (int n = 0; n < fftSize; ++n)
            ring[(size_t) ((counter + 1 + (std::uint64_t) n) & (4 * fftSize - 1))]
                += 0.5f * frame.re[(size_t) n] * window[(size_t) n];
    }
}

void NoiseReduction::finishLearn() noexcept
{
    // Taking at least 1 avoids dividing by zero when no sample was counted.
    const auto count = std::max<std::uint64_t> (energyCount, 1);
    // The RMS is floored at 1e-6 (-120 dB) so the log never sees zero.
    const auto levelDb = (float) (20.0 * std::log10 (std::max (std::sqrt (energySum / (double) count), 1.0e-6)));

    int reason = noFailure;
    // The checks run in order: too quiet or too few frames, then too loud, then unsteady. More
    // than 3 frames also keeps the mean below free of a zero divisor.
    if (levelDb < quietestNoiseDb || framesLearned <= 3)
        reason = noUsableInput;
    else if (levelDb > loudestNoiseDb)
        reason = tooLoud;
    else if (largestFrameRms > 0.001f && smallestFrameRms > 0.0f && largestFrameRms / smallestFrameRms > 4.0f)
        reason = unsteadyNoise;

    if (reason != noFailure)
    {
        // The profile in force stays.
        stopLearning();
        failure.store (reason, std::memory_order_relaxed);
        return;
    }

    working.ready = true;
    working.sampleRate = sampleRate;
    working.noiseRmsDb = levelDb;
    working.generation = clearGeneration.load (std::memory_order_acquire);
    for (int k = 0; k < binCount; ++k)
        working.power[(size_t) k] = (float) (powerSums[(size_t) k] / (double) framesLearned);

    stopLearning();
    progress.store (1.0f, std::memory_order_relaxed);
    failure.store (noFailure, std::memory_order_relaxed);
    // A successful learn also switches the reduction on.
    enabled.store (true, std::memory_order_relaxed);
    publish();
}

void NoiseReduction::fft (Frame& data, bool inverse) const noexcept
{
    auto* re = data.re.data();
    auto* im = data.im.data();
    for (int i = 0; i < fftSize; ++i)
    {
        const auto j = bitReversed[(size_t) i];
        // Swapping only when i < j exchanges each pair once.
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    // The inverse uses the conjugate factors.
    const auto sign = inverse ? -1.0f : 1.0f;
    for (int span = 2; span <= fftSize; span *= 2)
    {
        const auto half = span / 2;
        // Each stage reads its factors starting at half - 1, matching the layout built in the
        // constructor.
        const auto* wr = twiddleRe.data() + half - 1;
        const auto* wi = twiddleIm.data() + half - 1;
        for (int start = 0; start < fftSize; start += span)
        {
            auto* ar = re + start;
            auto* ai = im + start;
            auto* br = ar + half;
            auto* bi = ai + half;
            for (int i = 0; i < half; ++i)
            {
                const auto cr = wr[i];
                const auto ci = sign * wi[i];
                const auto pr = br[i] * cr - bi[i] * ci;
                const auto pi = br[i] * ci + bi[i] * cr;
                br[i] = ar[i] - pr;
                bi[i] = ai[i] - pi;
                ar[i] += pr;
                ai[i] += pi;
            }
        }
    }

    if (inverse)
    {
        // Scaling by 1/256 makes an inverse after a forward transform return the input.
        constexpr auto scale = 1.0f / (float) fftSize;
        for (int i = 0; i < fftSize; ++i)
        {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}

} // namespace ombrel
