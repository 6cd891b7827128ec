#pragma once

// Checked conversions of the numbers a capture document holds. nlohmann's get<int>() and get<float>() cast a
// double straight to the target type, which is undefined for values it cannot hold (1e20 as an int, 1e300 as a
// float); every number the engine takes from a document goes through these instead.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

namespace nam
{
/** Thrown for a number that cannot be held by the type the engine reads it as. `outOfRange` is false when the
    value is not a whole number at all (or not a number). */
class NumberError : public std::runtime_error
{
public:
    NumberError (const std::string& message, bool outOfRangeValue)
        : std::runtime_error (message), outOfRange (outOfRangeValue)
    {
    }

    bool outOfRange;
};

/** An integer in the range of int: an integer literal, or a number with a fraction of zero. */
int checkedInt (const nlohmann::json& value);

/** A list of such integers. */
std::vector<int> checkedInts (const nlohmann::json& value);

/** A member read with checkedInt, or the fallback when the member is absent or null. */
int checkedIntOr (const nlohmann::json& object, const char* key, int fallback);

/** A number that stays finite as a float. */
float checkedFloat (const nlohmann::json& value);

/** A list of such numbers. */
std::vector<float> checkedFloats (const nlohmann::json& value);

/** Whether a double stays finite when rounded to float: values from the midpoint between FLT_MAX and 2^128
    upwards round to infinity. */
bool finiteAsFloat (double value);
} // namespace nam
