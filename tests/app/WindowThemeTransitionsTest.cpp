#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "app/OmbrelApplication.h"
#include "model/EditionWindow.h"
#include "support/TempHome.h"

namespace windowThemeTransitionsTest
{
using Window = ombrel::OmbrelApplication::Window;
using namespace korvane::test;

// From each edition the switches pass and end on a new workspace of that edition, dressed for it.
TEST (WindowThemeTransitions, PassFromEachEditionAndEndOnIt)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;

    for (const int starting : { (int) ombrel::guitar, (int) ombrel::bass, (int) ombrel::acoustic })
    {
        SCOPED_TRACE (starting);
        EditionScope edition (starting);
        Window window (true, true, false);

        const auto result = window.verifyInstrumentThemeTransitions();

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), starting);
        EXPECT_NE (dynamic_cast<ombrel::MainComponent*> (window.getContentComponent()), nullptr);
        EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
        EXPECT_FALSE (window.isVisible()) << "the device-free window stays hidden";
    }
}

// A window whose dressing is gone (here: no native window at all) fails on the first switch.
TEST (WindowThemeTransitions, AnUndressedWindowFailsOnTheFirstSwitch)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (ombrel::acoustic);
    Window window (true, true, false);
    window.removeFromDesktop();

    EXPECT_EQ (window.verifyInstrumentThemeTransitions().getErrorMessage(),
               "Native title bar did not follow instrument switch: guitar");
    EXPECT_EQ (ombrel::selectedRigInstrument.load(), (int) ombrel::guitar) << "it stays on the edition that failed";
}
} // namespace windowThemeTransitionsTest
