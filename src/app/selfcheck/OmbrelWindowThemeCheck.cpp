/*
 * Switches the window through the guitar, bass and acoustic editions and back to the one it
 * started on, and fails at the first switch whose native title bar lacks the product theme; it
 * refuses to run unless the run is automated and device-free.
 */
#include "app/OmbrelApplication.h"

#include "model/EditionWindow.h"
#include "model/Product.h"

namespace ombrel
{
juce::Result OmbrelApplication::Window::verifyInstrumentThemeTransitions()
{
    if (! automated || ! deviceFree)
        return juce::Result::fail ("Theme transition validation requires an isolated snapshot run");

    // Read before the loop so that its last pass restores the edition the window started with.
    const int starting = selectedRigInstrument.load (std::memory_order_relaxed);

    for (const int edition : { static_cast<int> (guitar), static_cast<int> (bass), static_cast<int> (acoustic), starting })
    {
        loadInstrument (edition);

        // An edition outside the table is named as the guitar edition, which loadInstrument falls back to.
        if (! nativeWindowHasProductTheme (*this))
            return juce::Result::fail ("Native title bar did not follow instrument switch: "
                                       + juce::String (std::string (productIdentity (edition).id)));
    }

    juce::Logger::writeToLog ("Native title-bar transitions passed: Guitar -> Bass -> Acoustic -> original");
    return juce::Result::ok();
}
} // namespace ombrel
