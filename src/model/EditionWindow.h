#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/NativeWindowTheme.h"

namespace ombrel
{

/** Dresses the component's native window in the running edition's window background (branding colour 1). */
void applyNativeWindowTheme (juce::Component& component);

/** True when the component's native window wears the running edition's dressing; for the self-check runs. */
bool nativeWindowHasProductTheme (juce::Component& component);

} // namespace ombrel
