#include <gtest/gtest.h>

#include "TempHome.h"
#include "platform/WebViewData.h"
#include "platform/X11Atoms.h"

// A test executable that shows a real web view defines this: the framework then starts the executable
// again as the view's process, as it starts the application.
extern "C" int korvaneWebViewChildMain (int argc, const char* argv[]) __attribute__ ((weak));

// Every test executable runs with HOME and the XDG folders inside a fresh temporary folder.
int main (int argc, char** argv)
{
    if (korvaneWebViewChildMain != nullptr && ombrel::platform::isWebViewChild (argc, argv))
        return korvaneWebViewChildMain (argc, const_cast<const char**> (argv));

    testing::InitGoogleTest (&argc, argv);
    korvane::test::TempHome home;
    ombrel::platform::ensureWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
