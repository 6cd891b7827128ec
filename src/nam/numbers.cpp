/*
 * Converts the numbers of a parsed capture document to int and float, throwing NumberError instead
 * of casting a value the target type cannot hold. The list and member readers all go through the
 * single-value checks, and finiteAsFloat is the bound checkedFloat applies. Each NumberError says
 * whether the value was out of range or not a usable whole number at all.
 */
#include "numbers.h"

#include <cmath>
#include <limits>

namespace nam
{
int checkedInt (const nlohmann::json& value)
{
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        // An unsigned literal such as 3000000000 exceeds the int maximum and throws with
        // outOfRange true.
        if (v > (std::uint64_t) std::numeric_limits<int>::max())
            throw NumberError ("A model dimension is out of range.", true);
        return (int) v;
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw NumberError ("A model dimension is out of range.", true);
        return (int) v;
    }
    if (value.is_number_float())
    {
        const auto v = value.get<double>();
        // NaN and infinity fail before the fraction test; 2.5 throws with outOfRange false, while
        // 3.0 goes on to the range check.
        if (! std::isfinite (v) || std::trunc (v) != v)
            throw NumberError ("A model dimension is not a whole number.", false);
        // Compared in double: both bounds of int are exact there.
        if (v < (double) std::numeric_limits<int>::min() || v > (double) std::numeric_limits<int>::max())
            throw NumberError ("A model dimension is out of range.", true);
        return (int) v;
    }
    throw NumberError ("A model dimension is not a number.", false);
}

std::vector<int> checkedInts (const nlohmann::json& value)
{
    if (! value.is_array())
        throw NumberError ("A list of model dimensions is not a list.", false);
    std::vector<int> out;
    out.reserve (value.size());
    for (const auto& element : value)
        out.push_back (checkedInt (element));
    return out;
}

int checkedIntOr (const nlohmann::json& object, const char* key, int fallback)
{
    const auto it = object.find (key);
    // A null member counts as absent, so it yields the fallback rather than a "not a number"
    // error.
    return it == object.end() || it->is_null() ? fallback : checkedInt (*it);
}

bool finiteAsFloat (double value)
{
    // FLT_MAX is (2 − 2^-23)·2^127, so this is the midpoint between it and 2^128. A double exactly
    // at the midpoint rounds to even, which is 2^128, hence the strict comparison.
    const double overflow = (2.0 - std::ldexp (1.0, -24)) * std::ldexp (1.0, 127);
    return std::isfinite (value) && std::abs (value) < overflow;
}

float checkedFloat (const nlohmann::json& value)
{
    if (! value.is_number())
        throw NumberError ("A model value is not a number.", false);
    // Integer literals are read as double too, so a huge integer is caught by the same float
    // bound.
    const auto v = value.get<double>();
    if (! finiteAsFloat (v))
        throw NumberError ("A model value is out of range.", true);
    return (float) v;
}

std::vector<float> checkedFloats (const nlohmann::json& value)
{
    if (! value.is_array())
        throw NumberError ("A list of model values is not a list.", false);
    std::vector<float> out;
    out.reserve (value.size());
    for (const auto& element : value)
        out.push_back (checkedFloat (element));
    return out;
}
} // namespace nam
