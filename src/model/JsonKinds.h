#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace ombrel::jsonKind
{

/** The kinds of JSON values that the rig model's readers tell apart. A value read from a key that is
    absent is void and is none of these kinds. */

/** JSON true or false; never a number. */
inline bool isBool (const juce::var& v) noexcept { return v.isBool(); }

/** An integer written without fraction or exponent that fits in 32 signed bits. JUCE's parser hands
    -2147483648 over as a 64-bit value, so 64-bit values within range count as well. */
inline bool isInt (const juce::var& v) noexcept
{
    if (v.isInt())
        return true;

    if (v.isInt64())
    {
        const auto x = static_cast<juce::int64> (v);
        return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
    }

    return false;
}

/** An integer without fraction or exponent outside the 32-bit range. */
inline bool isInt64 (const juce::var& v) noexcept { return v.isInt64() && ! isInt (v); }

/** A number written with a fraction or an exponent. */
inline bool isDouble (const juce::var& v) noexcept { return v.isDouble(); }

/** Any number: int, int64 or double. */
inline bool isNumber (const juce::var& v) noexcept { return v.isInt() || v.isInt64() || v.isDouble(); }

inline bool isString (const juce::var& v) noexcept { return v.isString(); }
inline bool isArray (const juce::var& v) noexcept { return v.isArray(); }
inline bool isObject (const juce::var& v) noexcept { return v.getDynamicObject() != nullptr; }

/** The value of an int kind (call only when isInt holds). */
inline int toInt (const juce::var& v) noexcept { return static_cast<int> (static_cast<juce::int64> (v)); }

} // namespace ombrel::jsonKind
