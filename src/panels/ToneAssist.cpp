#include "panels/ToneAssist.h"

#include <algorithm>
#include <cmath>

namespace ombrel::ToneAssist
{
namespace
{
    constexpr int sixBands = 6;
    constexpr int octaveBands = ParametricEq::maxBands;

    // Target spectrum of a dry instrument phrase, in dB relative to the phrase's RMS level.
    /** The six band levels of a measurement that holds none. */
    constexpr std::array<float, sixBands> absentBands { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f };
    constexpr std::array<float, sixBands> sixBandTargets { -9.0f, -7.0f, -11.0f, -16.0f, -24.0f, -32.0f };
    // The two top bands count less in the mean deviation.
    constexpr std::array<float, sixBands> sixBandWeights { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.25f };
    constexpr std::array<float, octaveBands> octaveTargets { -23.0f, -14.0f, -9.0f, -7.0f, -10.0f,
                                                             -13.0f, -18.0f, -24.0f, -30.0f, -40.0f };

    constexpr float styleOffsets[8][sixBands] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },         // Balanced
        { -0.4f, -0.7f, 0.2f, 0.7f, 0.5f, -0.3f },      // Worship
        { -0.3f, -0.4f, 0.1f, 0.6f, 0.7f, 0.1f },       // Pop
        { -0.4f, 0.1f, 0.8f, 0.7f, -0.3f, -0.8f },      // Rock
        { 0.3f, 0.5f, 0.7f, 0.2f, -0.6f, -1.0f },       // Blues
        { -0.7f, -1.0f, -0.4f, 0.8f, 0.1f, -1.3f },     // Metal
        { -0.5f, -0.7f, -0.1f, 0.7f, 0.9f, 0.2f },      // Funk
        { 0.6f, 0.7f, 0.5f, -0.3f, -1.2f, -1.8f },      // Jazz
    };
    constexpr float characterOffsets[3][sixBands] = {
        { 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.0f },         // Clean
        { -0.2f, -0.3f, 0.2f, 0.3f, -0.1f, -0.3f },     // Edge
        { -0.6f, -0.7f, 0.2f, 0.5f, -0.4f, -0.9f },     // Drive
    };

    // Each octave band takes the six-band offsets interpolated in log frequency between six-band
    // bands j and j + 1; the fractions are ln (f / f_j) / ln (f_j+1 / f_j), held at the ends.
    constexpr std::array<int, octaveBands> octaveSegment { 0, 0, 0, 0, 1, 2, 3, 3, 4, 5 };
    constexpr std::array<float, octaveBands> octaveFraction { 0.0f, 0.0f, 0.24352919f, 1.0f, 0.74994916f,
                                                              0.4957254f, 0.24352919f, 1.0f, 1.0f, 0.0f };

    // Only a share of each deviation is corrected, and each band leans a little on its neighbours.
    constexpr float correctionShare = 0.35f;
    constexpr float neighbourWeight = 0.2f;
    constexpr double compensationSampleRate = 48000.0;

    constexpr const char* optionsMessage = "Choose a supported style and a 3 or 6 dB correction limit.";
    constexpr const char* unfinishedMessage = "Finish recording the guitar phrase first.";
    constexpr const char* invalidInputMessage = "The input measurement was invalid. Record again.";
    constexpr const char* clippedMessage = "The input clipped. Lower the interface gain and record again.";
    constexpr const char* quietMessage = "The guitar is too quiet. Check the input and play a fuller phrase.";
    constexpr const char* inconsistentMessage = "The input measurement was inconsistent. Record again.";
    constexpr const char* spectrumMessage = "The spectrum measurement was invalid. Record again.";
    constexpr const char* sparseMessage = "Play varied notes and chords across the neck for a fuller spectrum.";
    constexpr const char* octaveMessage = "The octave-band measurement was invalid. Record again.";
    constexpr const char* readyMessage = "Local suggestion ready. Compare and adjust it by ear.";

    template <typename Value>
    Value quantise (Value x) noexcept
    {
        // std::round takes halves away from zero; adding 0 turns a -0 into 0.
        return std::round (x * Value (10)) / Value (10) + Value (0);
    }

    float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

    /** A reading counts when it stands clear of both the phrase level and the noise floor. */
    bool usable (float levelDb, float relativeDb) noexcept { return relativeDb > -44.0f && levelDb > -85.0f; }

    /** A band level is believable when finite and not more than 1 dB above the whole phrase's RMS. */
    bool plausible (float levelDb, float phraseDb) noexcept
    {
        return std::isfinite (levelDb) && ! (levelDb > phraseDb + 1.0f);
    }

    /** Levels relative to the phrase and which of them are usable, counting usable ones into `count`
        as it goes. Returns false at the first implausible level, with `count` holding those before it. */
    template <size_t bands>
    bool readBands (const std::array<float, bands>& levels, float phraseDb, std::array<float, bands>& relative,
                    std::array<bool, bands>& inUse, int& count) noexcept
    {
        for (size_t i = 0; i < bands; ++i)
        {
            if (! plausible (levels[i], phraseDb))
                return false;
            relative[i] = levels[i] - phraseDb;
            inUse[i] = usable (levels[i], relative[i]);
            count += inUse[i] ? 1 : 0;
        }
        return true;
    }

    Suggestion refuse (Suggestion result, const char* message) noexcept
    {
        result.ok = false;
        result.message = message;
        return result;
    }
} // namespace

namespace _detail
{
    float quantiseTenth (float x) noexcept { return quantise (x); }

    float outputCompensationDb (const ParametricEq::Settings& curve, const float* relativeDb) noexcept
    {
        double weighted = 0.0, total = 0.0;
        const int bands = std::clamp (curve.bandCount, 0, ParametricEq::maxBands);
        for (int i = 0; i < bands; ++i)
        {
            const double weight = std::pow (10.0, static_cast<double> (relativeDb[i]) / 10.0);
            const double db = ParametricEq::responseDb (curve, compensationSampleRate,
                                                        curve.frequencies[static_cast<size_t> (i)]);
            weighted += weight * std::pow (10.0, db / 10.0);
            total += weight;
        }
        const double compensation = -10.0 * std::log10 (weighted / total);
        return static_cast<float> (quantise (std::clamp (compensation, -3.0, 0.0)));
    }
} // namespace _detail

Suggestion suggest (const CalibrationReadings& readings, Options options) noexcept
{
    Suggestion result;

    if (options.style < 0 || options.style > 7 || options.character < 0 || options.character > 2
        || (options.limitDb != 3.0f && options.limitDb != 6.0f))
        return refuse (result, optionsMessage);
    if (! readings.complete || readings.measuring)
        return refuse (result, unfinishedMessage);

    const float level = readings.inputRmsDb;
    const float peak = readings.inputPeakDb;
    if (! std::isfinite (level) || ! std::isfinite (peak))
        return refuse (result, invalidInputMessage);
    if (readings.clipped || peak >= 0.0f)
        return refuse (result, clippedMessage);
    if (! readings.signalValid || level < -60.0f || peak < -45.0f)
        return refuse (result, quietMessage);
    if (level > peak + 0.25f)
        return refuse (result, inconsistentMessage);

    std::array<float, sixBands> relative {};
    std::array<bool, sixBands> inUse {};
    if (! readBands (readings.eqBandDb.value_or (absentBands), level, relative, inUse, result.bandCount))
        return refuse (result, spectrumMessage);
    if (result.bandCount < 4 || ! (inUse[0] || inUse[1] || inUse[2]))
        return refuse (result, sparseMessage);

    result.confidence = clamp01 (0.3f + 0.4f * static_cast<float> (result.bandCount) / 6.0f
                                 + 0.2f * clamp01 ((level + 60.0f) / 30.0f) + 0.1f * clamp01 (peak / -6.0f));

    const float limit = options.limitDb;
    std::array<float, sixBands> offsets {};
    for (size_t i = 0; i < sixBands; ++i)
        offsets[i] = styleOffsets[options.style][i] + characterOffsets[options.character][i];

    // Six bands: the weighted mean deviation is taken out first, so only the shape is corrected.
    float weightedSum = 0.0f, weightTotal = 0.0f;
    for (size_t i = 0; i < sixBands; ++i)
        if (inUse[i])
        {
            weightedSum += sixBandWeights[i] * (sixBandTargets[i] - relative[i]);
            weightTotal += sixBandWeights[i];
        }
    const float mean = weightedSum / weightTotal;

    std::array<float, sixBands> raw {};
    for (size_t i = 0; i < sixBands; ++i)
        raw[i] = inUse[i] ? (sixBandTargets[i] - relative[i] - mean) * correctionShare : 0.0f;

    for (size_t i = 0; i < sixBands; ++i)
    {
        if (! inUse[i])
            continue;
        float neighbourSum = 0.0f;
        int neighbours = 0;
        if (i > 0 && inUse[i - 1])
        {
            neighbourSum += raw[i - 1];
            ++neighbours;
        }
        if (i + 1 < sixBands && inUse[i + 1])
        {
            neighbourSum += raw[i + 1];
            ++neighbours;
        }
        float gain = (raw[i] + neighbourWeight * neighbourSum) / (1.0f + neighbourWeight * static_cast<float> (neighbours));
        gain += offsets[i];
        result.sixBandDb[i] = quantise (std::clamp (gain, -limit, limit));
    }

    ParametricEq::Settings sixBandCurve;
    std::copy (result.sixBandDb.begin(), result.sixBandDb.end(), sixBandCurve.gains.begin());
    result.outputCompensationDb = _detail::outputCompensationDb (sixBandCurve, relative.data());

    // The octave levels arrive with the six band levels.
    if (readings.eqBandDb.has_value())
    {
        std::array<float, octaveBands> octaveRelative {};
        std::array<bool, octaveBands> octaveInUse {};
        if (! readBands (readings.octaveBandDb, level, octaveRelative, octaveInUse, result.octaveBandCount))
            return refuse (result, octaveMessage);

        if (result.octaveBandCount >= 5)
        {
            float deviationSum = 0.0f;
            for (size_t k = 0; k < octaveBands; ++k)
                if (octaveInUse[k])
                    deviationSum += octaveTargets[k] - octaveRelative[k];
            const float octaveMean = deviationSum / static_cast<float> (result.octaveBandCount);

            for (size_t k = 0; k < octaveBands; ++k)
            {
                if (! octaveInUse[k])
                    continue;
                const auto j = static_cast<size_t> (octaveSegment[k]);
                const size_t next = std::min (j + 1, static_cast<size_t> (sixBands - 1));
                const float offset = offsets[j] + octaveFraction[k] * (offsets[next] - offsets[j]);
                const float gain = (octaveTargets[k] - octaveRelative[k] - octaveMean) * correctionShare + offset;
                result.octaveDb[k] = quantise (std::clamp (gain, -limit, limit));
            }
            result.octaveReady = true;

            ParametricEq::Settings octaveCurve;
            octaveCurve.gains = result.octaveDb;
            octaveCurve.frequencies = ParametricEq::octaveCentres;
            octaveCurve.bandCount = octaveBands;
            result.outputCompensationDb = _detail::outputCompensationDb (octaveCurve, octaveRelative.data());
        }
    }

    result.ok = true;
    result.message = readyMessage;
    return result;
}

} // namespace ombrel::ToneAssist
