#pragma once

// The application's own checks of a parsed ".nam" document, run before the engine builds anything. They live in
// their own source so that tests can drive them directly; only NamBackend calls them.

#include "dsp/NamBackend.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace ombrel::namchecks
{
/** Documents nested deeper than this (objects and arrays) are refused right after parsing. */
constexpr int maxJsonNesting = 256;

/** True when any object anywhere in the document has "architecture": "ConvNet". Walks with its own stack. */
bool usesConvNet (const nlohmann::json& document);

/** The deepest nesting of objects and arrays (a scalar is 0, an empty object 1). Walks with its own stack. */
int nestingDepth (const nlohmann::json& document);

/** Throws std::runtime_error with the first failed check's message; depth is 0 for the top-level document. */
void validateNam (const nlohmann::json& document, int depth);

/** Reads one model dimension: 1 when optional and absent, else an integer within 1 .. maximum. */
std::int64_t dimension (const nlohmann::json& object, const char* key, bool optional, std::int64_t maximum);

/** Throws the runtime error that refuses a document. */
[[noreturn]] void invalidModel (const char* message);

/** The level metadata of a document; never fails. */
NamBackend::Calibration calibrationFrom (const nlohmann::json& document);

} // namespace ombrel::namchecks
