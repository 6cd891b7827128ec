/*
 * Reads the selected instrument atomically and takes its branding's second colour as the native
 * window background, both when theming a window and when checking it.
 */
#include "model/EditionWindow.h"

#include "model/ProductBranding.h"

namespace ombrel
{
namespace
{
juce::Colour windowBackground()
{
    return juce::Colour (productBranding (selectedRigInstrument.load (std::memory_order_relaxed)).colours[1]);
}
} // namespace

void applyNativeWindowTheme (juce::Component& component)
{
    applyNativeWindowTheme (component, windowBackground());
}

bool nativeWindowHasProductTheme (juce::Component& component)
{
    return nativeWindowHasTheme (component, windowBackground());
}

} // namespace ombrel
