#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/FileManager.h"
#include "support/TempHome.h"

namespace fileManagerTest
{
namespace
{
/** Puts a folder first on PATH for its lifetime. */
struct ScopedPath
{
    explicit ScopedPath (const juce::File& folder) : previous (std::getenv ("PATH") ? std::getenv ("PATH") : "")
    {
        setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (previous)).toRawUTF8(), 1);
    }
    ~ScopedPath() { setenv ("PATH", previous.c_str(), 1); }
    std::string previous;
};

/** True once `done` holds, polling for at most `ms` milliseconds: the opener runs detached, so there is no
    process of ours to wait on. */
bool waitFor (const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace

TEST (FileManager, HandsTheFolderToTheOpenerAsOneArgumentUntouchedByAShell)
{
    korvane::test::TempFolder temp;
    const auto bin = temp / "bin";
    const auto record = temp / "opened.txt";
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto opener = bin.getChildFile ("xdg-open");
    // Records its argument count and arguments, then moves the record into place in one step.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName()
                                         + ".part'\nmv '" + record.getFullPathName() + ".part' '"
                                         + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    ScopedPath path (bin);

    // A folder whose name a shell would run: a quote, a command substitution and a second command.
    const auto folder = temp / "tones \"$(touch pwned)\" `touch pwned2`; touch pwned3 #";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto model = folder.getChildFile ("amp.nam");
    ASSERT_TRUE (model.replaceWithText ("model"));

    struct Case
    {
        const char* what;
        juce::File target;
    };
    for (const auto& c : { Case { "a file: its folder", model }, Case { "a folder: itself", folder } })
    {
        record.deleteFile();
        ASSERT_TRUE (ombrel::showInFileManager (c.target)) << c.what;
        ASSERT_TRUE (waitFor ([&] { return record.existsAsFile(); }, 10000)) << c.what;
        EXPECT_EQ (record.loadFileAsString(), "1\n" + folder.getFullPathName() + "\n") << c.what;
    }

    for (const auto* name : { "pwned", "pwned2", "pwned3" })
    {
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;
        EXPECT_FALSE (temp.path().getChildFile (name).exists()) << name;
    }

    // Nothing is started for a folder that is not there.
    record.deleteFile();
    EXPECT_FALSE (ombrel::showInFileManager ((temp / "gone").getChildFile ("amp.nam")));
    EXPECT_FALSE (record.existsAsFile());
}

} // namespace fileManagerTest
