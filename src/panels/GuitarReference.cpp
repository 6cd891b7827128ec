/*
 * Stores a measured guitar or pickup as a var object and reads it back. record writes the trimmed
 * name, the six band levels and the input RMS level. read accepts a stored object only when every
 * number passes numberWithin. A record whose levels lie inside those ranges therefore reads back
 * as a complete measurement. nameOf reads the name alone, so a refused record can still show its
 * name.
 */
#include "panels/GuitarReference.h"

#include <cmath>

namespace ombrel::GuitarReference
{
namespace
{
/** A JSON number (integer or double, not a bool or a numeric string) that is finite and in range. */
std::optional<float> numberWithin (const juce::var& v, double minimum, double maximum)
{
    // The type is checked before the cast, so a bool or a numeric string is refused instead of
    // being turned into a number.
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return std::nullopt;
    const auto value = (double) v;
    // NaN fails every comparison, so isfinite is what refuses it. An in-type value such as 30.0
    // for a band (maximum 24) also gives nothing.
    if (! std::isfinite (value) || value < minimum || value > maximum)
        return std::nullopt;
    return (float) value;
}
} // namespace

juce::var record (const juce::String& name, const CalibrationReadings& measured)
{
    juce::Array<juce::var> bands;
    // With no band levels, every band is written at -120 dB. That is the floor read accepts, so
    // such a record still reads back.
    const auto levels = measured.eqBandDb.value_or (std::array<float, 6> { -120.0f, -120.0f, -120.0f,
                                                                           -120.0f, -120.0f, -120.0f });
    for (const auto level : levels)
        bands.add ((double) level);

    auto* object = new juce::DynamicObject();
    // Trimming comes before the cut, so leading spaces do not use up the 80 characters.
    object->setProperty ("name", name.trim().substring (0, maximumNameLength));
    object->setProperty ("bands", bands);
    object->setProperty ("inputRmsDb", (double) measured.inputRmsDb);
    return juce::var (object);
}

std::optional<CalibrationReadings> read (const juce::var& stored)
{
    if (! stored.isObject() || stored.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto* bands = stored.getProperty ("bands", {}).getArray();
    // A wrong band count refuses the record; it is never padded or cut.
    if (bands == nullptr || bands->size() != 6)
        return std::nullopt;

    std::array<float, 6> levels {};
    for (int i = 0; i < 6; ++i)
    {
        const auto level = numberWithin (bands->getReference (i), -120.0, 24.0);
        // One bad band refuses the whole record, so a partial curve is never returned.
        if (! level)
            return std::nullopt;
        levels[(size_t) i] = *level;
    }
    const auto rms = numberWithin (stored.getProperty ("inputRmsDb", {}), -80.0, 6.0);
    if (! rms)
        return std::nullopt;

    CalibrationReadings reference;
    // Marked complete and signal-valid so it can stand as a finished measurement; every field not
    // set here keeps its default.
    reference.complete = true;
    reference.signalValid = true;
    reference.inputRmsDb = *rms;
    reference.eqBandDb = levels;
    return reference;
}

juce::String nameOf (const juce::var& stored)
{
    return stored.isObject() ? stored.getProperty ("name", {}).toString() : juce::String();
}

} // namespace ombrel::GuitarReference
