#include <gtest/gtest.h>

#include "TempHome.h"
#include "platform/X11Atoms.h"

// Every test executable runs with HOME and the XDG folders inside a fresh temporary folder.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    korvane::test::TempHome home;
    ombrel::platform::ensureWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
