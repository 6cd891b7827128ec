/*
 * Tests preparePrivateFolder, which creates a chain of folders under a base and closes the last
 * one to its owner, refusing links, files, other users' folders and unsafe part names. It also
 * tests how the web view child is recognised by its argument, where its data folder lies, and its
 * confinement there. Each case of the first test builds a layout in a fresh root and prepares
 * base/q/K/data. It then checks both the result and that a decoy folder was left alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/WebViewData.h"
#include "support/TempHome.h"

namespace webViewDataTest
{
using namespace ombrel::platform;
using korvane::test::TempFolder;
using korvane::test::TempHome;

namespace
{
// lstat, so a link reports its own mode rather than its target's; 07777 keeps the setuid, setgid
// and sticky bits too.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 07777) : -1;
}

bool isLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

void makeFolder (const juce::File& f, int mode)
{
    ASSERT_TRUE (f.createDirectory());
    // The mode is set after creation, so the creation mask cannot change it.
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode)), 0);
}

void link (const juce::File& target, const juce::File& at)
{
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (WebViewData, ThePrivateFolderIsCreatedClosedAndNeverReachedThroughALinkOrAnotherUsersFolder)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& base, const juce::File& elsewhere)> arrange;
        bool accepted;
    };
    const Case cases[] = {
        { "fresh", [] (const juce::File&, const juce::File&) {}, true },
        { "base missing", [] (const juce::File& base, const juce::File&) { ASSERT_TRUE (base.deleteRecursively()); }, true },
        { "exists open to others: closed",
          [] (const juce::File& base, const juce::File&)
          {
              makeFolder (base.getChildFile ("q"), 0755);
              makeFolder (base.getChildFile ("q/K"), 0755);
              // An existing folder open to all is accepted and its mode tightened to 0700.
              makeFolder (base.getChildFile ("q/K/data"), 0777);
          },
          true },
        { "last part a link", [] (const juce::File& base, const juce::File& elsewhere)
          {
              makeFolder (base.getChildFile ("q/K"), 0700);
              link (elsewhere, base.getChildFile ("q/K/data"));
          },
          false },
        { "parent a link", [] (const juce::File& base, const juce::File& elsewhere)
          {
              makeFolder (base.getChildFile ("q"), 0700);
              link (elsewhere, base.getChildFile ("q/K"));
          },
          false },
        { "dangling link", [] (const juce::File& base, const juce::File& elsewhere)
          {
              makeFolder (base.getChildFile ("q/K"), 0700);
              // The link's target does not exist, and it must still be refused rather than
              // replaced by a folder.
              link (elsewhere.getChildFile ("missing"), base.getChildFile ("q/K/data"));
          },
          false },
        { "a file in its place", [] (const juce::File& base, const juce::File&)
          {
              makeFolder (base.getChildFile ("q/K"), 0700);
              ASSERT_TRUE (base.getChildFile ("q/K/data").replaceWithText ("x"));
          },
          false },
        { "last part of another user", [] (const juce::File& base, const juce::File&)
          {
              makeFolder (base.getChildFile ("q/K/data"), 0755);
              ASSERT_EQ (::chown (base.getChildFile ("q/K/data").getFullPathName().toRawUTF8(), 65534, 65534), 0);
          },
          false },
        { "parent of another user", [] (const juce::File& base, const juce::File&)
          {
              makeFolder (base.getChildFile ("q"), 0755);
              ASSERT_EQ (::chown (base.getChildFile ("q").getFullPathName().toRawUTF8(), 65534, 65534), 0);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cases that change an owner are recognised by the words in their names.
        const bool changesOwner = juce::String (c.name).contains ("another user");
        if (changesOwner && ::geteuid() != 0)
            continue; // only the superuser can give a folder away; the check itself runs for everyone

        TempFolder root;
        const auto base = root / "config";
        const auto elsewhere = root / "elsewhere";
        // The decoy starts at 0755, so any change made through a link shows in the checks at the
        // end of the loop.
        makeFolder (base, 0755);
        makeFolder (elsewhere, 0755);
        c.arrange (base, elsewhere);

        // The parts are joined under base in order, giving base/q/K/data.
        const auto result = preparePrivateFolder (base, { "q", "K", "data" });
        const auto data = base.getChildFile ("q/K/data");
        EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();
        if (c.accepted)
        {
            EXPECT_EQ (modeOf (data), 0700);
            EXPECT_FALSE (isLink (data));
        }
        // A refusal leaves what it found alone: the link's target is neither opened up nor filled.
        EXPECT_EQ (modeOf (elsewhere), 0755);
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // The folders it creates are closed to others whatever the creation mask allows.
    TempFolder root;
    // With a mask of 0 nothing is removed from the modes asked for, so the checks below fail if
    // the closed modes depend on the mask.
    const auto previous = ::umask (0);
    EXPECT_TRUE (preparePrivateFolder (root / "made", { "q", "K" }).wasOk());
    ::umask (previous);
    EXPECT_EQ (modeOf (root / "made"), 0700);
    EXPECT_EQ (modeOf (root / "made/q"), 0700);
    EXPECT_EQ (modeOf (root / "made/q/K"), 0700);

    // A parent step, and on the next line a part holding a slash, are both refused.
    EXPECT_TRUE (preparePrivateFolder (root.path(), { "q", "..", "x" }).failed());
    EXPECT_TRUE (preparePrivateFolder (root.path(), { "q/K" }).failed());
}

TEST (WebViewData, TheWebViewChildIsKnownByItsFirstArgumentAndConfinedToItsFolder)
{
    TempHome home;
    // The folder lies in the temporary home's user data directory and is not created until the
    // child is confined.
    const auto folder = webViewDataFolder();
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("quillbeck/Korvane/Sign-in web data"));
    const auto data = juce::String (std::getenv ("XDG_DATA_HOME"));

    // The framework puts its argument first; the same word anywhere else is not the child.
    const char* application[] = { "/usr/bin/korvane", "--safe-mode", webViewChildArgument };
    const char* child[] = { "/usr/bin/korvane", webViewChildArgument, "5", "6" };
    // With argc 1 the argument list ends before the word; with 3 it is present but second, not
    // first.
    EXPECT_FALSE (isWebViewChild (1, application));
    EXPECT_FALSE (isWebViewChild (3, application));
    EXPECT_TRUE (isWebViewChild (4, child));
    // Recognising the child leaves the environment as it was.
    EXPECT_EQ (juce::String (std::getenv ("XDG_DATA_HOME")), data);
    EXPECT_FALSE (folder.exists());

    // Confining creates the folder closed to its owner and points the data and cache variables
    // into it.
    EXPECT_TRUE (confineWebViewChild());
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (juce::String (std::getenv ("XDG_DATA_HOME")), folder.getChildFile ("data").getFullPathName());
    EXPECT_EQ (juce::String (std::getenv ("XDG_CACHE_HOME")), folder.getChildFile ("cache").getFullPathName());

    // A linked folder is refused, and the child then must not run.
    TempFolder elsewhere;
    ASSERT_TRUE (folder.deleteRecursively());
    // The folder is replaced by a link to another folder.
    link (elsewhere.path(), folder);
    EXPECT_FALSE (confineWebViewChild());
}
} // namespace webViewDataTest
