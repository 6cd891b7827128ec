#pragma once

#include <juce_core/juce_core.h>

namespace ombrel
{
/** The one HTTPS origin of the maker's web service: scheme and host, without a trailing slash.
    It is a build setting (CMake cache variable KORVANE_SERVICE_ORIGIN), so packaging can point the
    application at the real service while every rule and request keeps a single source for it. */
const juce::String& serviceOrigin();
} // namespace ombrel
