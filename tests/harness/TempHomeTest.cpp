#include <gtest/gtest.h>

#include "support/TempHome.h"

#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tempHomeTest
{
TEST (TempHome, TestsRunInsideATemporaryHome)
{
    const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (home.isAChildOf (tmp)) << home.getFullPathName();
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (tmp));
    EXPECT_TRUE (home.isDirectory());
}

TEST (TempHome, ANestedHomeIsFreshAndRestored)
{
    const auto before = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File inner;
    {
        korvane::test::TempHome nested;
        inner = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        EXPECT_NE (inner, before);
        EXPECT_EQ (inner.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4); // .config .local .cache Documents
        EXPECT_TRUE (juce::File (std::getenv ("XDG_RUNTIME_DIR")).isDirectory());
    }
    EXPECT_FALSE (inner.exists());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), before);
}

namespace
{
/** Leaves a bound Unix socket file at `path`, as a program killed while it listened does. */
bool leaveSocketAt (const juce::File& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto name = path.getFullPathName().toStdString();
    if (name.size() >= sizeof (address.sun_path) || ! path.getParentDirectory().createDirectory())
        return false;
    name.copy (address.sun_path, name.size());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    if (fd >= 0)
        ::close (fd);
    return bound;
}
} // namespace

// A test that kills a copy of the program leaves its announcement socket in the home's runtime folder: the home
// still goes whole, and so does a temporary folder holding a socket.
TEST (TempHome, FoldersHoldingASocketAreRemovedWhole)
{
    juce::File root;
    {
        korvane::test::TempHome home;
        root = home.root();
        ASSERT_TRUE (leaveSocketAt (juce::File (std::getenv ("XDG_RUNTIME_DIR")).getChildFile ("App/app.socket")));
    }
    EXPECT_FALSE (root.exists()) << root.getFullPathName();

    {
        korvane::test::TempFolder folder;
        root = folder.path();
        ASSERT_TRUE (leaveSocketAt (folder / "inner/app.socket"));
    }
    EXPECT_FALSE (root.exists()) << root.getFullPathName();
}

} // namespace tempHomeTest
