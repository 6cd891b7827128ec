#pragma once

#include <optional>

#include <juce_core/juce_core.h>

#include "model/CalibrationReadings.h"

namespace ombrel::GuitarReference
{

/** Longest name a reference keeps, after trimming. */
inline constexpr int maximumNameLength = 80;

/** The record {"name", "bands", "inputRmsDb"} of a measured guitar or pickup: the name trimmed and cut
    to its first 80 characters, the six band levels and the input RMS level of the measurement, each
    number written from its single-precision value. */
juce::var record (const juce::String& name, const CalibrationReadings& measured);

/** The stored record as a measurement to match against: complete and signal-valid, with the six
    band levels and the RMS level of the record and every other level at its default. Nothing when
    the record is not an object, "bands" is not exactly six finite numbers within -120..24 dB, or
    "inputRmsDb" is not a finite number within -80..6 dB. */
std::optional<CalibrationReadings> read (const juce::var& stored);

/** The text form of the record's "name", whatever the rest holds; empty without one. */
juce::String nameOf (const juce::var& stored);

} // namespace ombrel::GuitarReference
