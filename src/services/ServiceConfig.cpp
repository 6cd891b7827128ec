#include "ServiceConfig.h"

#ifndef KORVANE_SERVICE_ORIGIN
 #error "KORVANE_SERVICE_ORIGIN must be set by the build"
#endif

namespace ombrel
{
const juce::String& serviceOrigin()
{
    static const juce::String origin (KORVANE_SERVICE_ORIGIN);
    return origin;
}
} // namespace ombrel
