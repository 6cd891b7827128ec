#include "Harness.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::fuzz
{
// A target prints as its name, so CTest's test names stay readable and the same from build to build.
void PrintTo (const Target& target, std::ostream* out)
{
    *out << target.name;
}
} // namespace korvane::fuzz

namespace
{
using korvane::fuzz::Target;

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

/** What one input may cost its harness, in either build. A reader that allocates what a header claims shows here
    first: a refused file costs far less than the ceiling, the claims that were found cost gigabytes. The time is
    a bound on a hang, far above what any input takes on a busy machine. The address sanitizer's own memory
    (its shadow and its quarantine of freed blocks) counts too, so its quarantine is kept small in the child. */
constexpr long memoryCeilingMb = 512;
constexpr auto timeCeiling = std::chrono::seconds (60);
constexpr size_t maximumOutput = 1 << 20;

struct Replay
{
    bool started = false;
    bool exited = false;        // by itself, not killed for its time or memory
    int status = 0;             // as wait4 gives it
    long peakMb = 0;            // the largest resident size seen or reported by the kernel
    bool overTime = false;
    std::string output;         // standard output and error together
    std::string input;          // the input being replayed when the process ended or was killed
};

long residentMb (pid_t pid)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/statm", (int) pid);
    long pages = 0, resident = 0;
    if (auto* file = std::fopen (path, "r"))
    {
        if (std::fscanf (file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (file);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024) / 1024;
}

/** The test's environment, with the address sanitizer's quarantine of freed blocks kept small (the normal build
    ignores the setting). */
std::vector<std::string> replayEnvironment()
{
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=quarantine_size_mb=16";
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        if (std::strncmp (*entry, "ASAN_OPTIONS=", 13) == 0)
            sanitizer = std::string (*entry) + " quarantine_size_mb=16";
        else
            environment.emplace_back (*entry);
    }
    environment.push_back (sanitizer);
    return environment;
}

/** The input fuzz_replay names last in its output (a whole line "TARGET < FILE" before each); empty when none. */
std::string lastInputNamed (const std::string& output, const std::string& target)
{
    const auto marker = target + " < ";
    for (auto at = output.rfind (marker); at != std::string::npos; at = at == 0 ? std::string::npos : output.rfind (marker, at - 1))
    {
        const auto end = output.find ('\n', at);
        if ((at == 0 || output[at - 1] == '\n') && end != std::string::npos)
            return output.substr (at + marker.size(), end - at - marker.size());
    }
    return {};
}

/** Runs `fuzz_replay TARGET FILE...` as a child process over the inputs in turn, killed once it passes the memory
    ceiling or one input passes the time ceiling. One process replays all of a target's inputs: starting a process
    of the whole program costs more than most replays, ten times more under the address sanitizer. The resident
    size is read every 10 ms while it runs and taken from the kernel's account of its peak once it ends; the child
    names each input before it reads it, so the input at fault is the one it named last. */
Replay replayInChild (const char* target, const juce::Array<juce::File>& inputs)
{
    Replay replay;
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return replay;

    const std::string program = KORVANE_FUZZ_REPLAY;
    std::vector<std::string> files;
    for (const auto& input : inputs)
        files.push_back (input.getFullPathName().toStdString());
    auto environment = replayEnvironment();
    std::vector<char*> envp, argv { const_cast<char*> (program.c_str()), const_cast<char*> (target) };
    for (auto& file : files)
        argv.push_back (file.data());
    argv.push_back (nullptr);
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 2);
    pid_t pid = -1;
    const auto spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    const int processFd = spawned == 0 ? (int) ::syscall (SYS_pidfd_open, pid, 0) : -1;
    if (processFd < 0)
    {
        if (spawned == 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        ::close (pipeEnds[0]);
        return replay;
    }
    replay.started = true;

    // Each input's time runs from the moment the child names it. The output kept for the failure message is
    // bounded; the names are looked for in the newest few kilobytes, whatever was kept.
    auto inputStart = std::chrono::steady_clock::now();
    std::string recent;
    char chunk[4096];
    const auto take = [&] (ssize_t got)
    {
        replay.output.append (chunk, (size_t) std::min<ssize_t> (got, (ssize_t) (maximumOutput - replay.output.size())));
        recent.append (chunk, (size_t) got);
        if (auto named = lastInputNamed (recent, target); ! named.empty() && named != replay.input)
        {
            replay.input = std::move (named);
            inputStart = std::chrono::steady_clock::now();
        }
        if (recent.size() > 2 * sizeof (chunk))
            recent.erase (0, recent.size() - sizeof (chunk));
    };

    bool ended = false, killed = false;
    while (! ended)
    {
        pollfd watched[] { { processFd, POLLIN, 0 }, { pipeEnds[0], POLLIN, 0 } };
        ::poll (watched, 2, 10);
        if ((watched[1].revents & POLLIN) != 0)
            if (const auto got = ::read (pipeEnds[0], chunk, sizeof (chunk)); got > 0)
                take (got);
        ended = (watched[0].revents & POLLIN) != 0;
        if (ended || killed)
            continue;
        replay.peakMb = std::max (replay.peakMb, residentMb (pid));
        replay.overTime = std::chrono::steady_clock::now() - inputStart > timeCeiling;
        if (replay.overTime || replay.peakMb > memoryCeilingMb)
            killed = ::kill (pid, SIGKILL) == 0;
    }

    rusage usage {};
    ::wait4 (pid, &replay.status, 0, &usage);
    replay.exited = ! killed;
    replay.peakMb = std::max (replay.peakMb, usage.ru_maxrss / 1024);
    for (ssize_t got; (got = ::read (pipeEnds[0], chunk, sizeof (chunk))) > 0;)
        take (got);
    ::close (pipeEnds[0]);
    ::close (processFd);
    return replay;
}

class FuzzReplay : public testing::TestWithParam<Target>
{
};

/** Each harness over its seeds and over every input that once broke a reader, in a process of its own: a crash, a
    sanitizer report, a failed check, a hang or an input that costs more memory than the ceiling fails the test and
    names the input. */
TEST_P (FuzzReplay, SeedsAndKnownBadInputsPassTheHarnessWithinTheirCeilings)
{
    const auto& target = GetParam();
    const auto seeds = filesIn (korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus").getChildFile (target.name));
    const auto known = filesIn (korvane::test::testFixture ("fuzz"));
    ASSERT_FALSE (seeds.isEmpty()) << "tests/fuzz/corpus/" << target.name << " holds the seeds";
    ASSERT_FALSE (known.isEmpty()) << "tests/fixtures/fuzz holds the inputs that once broke a reader";

    auto inputs = seeds;
    inputs.addArray (known);

    const auto replay = replayInChild (target.name, inputs);
    ASSERT_TRUE (replay.started) << "fuzz_replay could not be started for " << target.name;
    const auto& name = replay.input;
    EXPECT_FALSE (replay.overTime) << name << " took longer than " << timeCeiling.count() << " s\n" << replay.output;
    EXPECT_LE (replay.peakMb, memoryCeilingMb) << "the replay up to " << name << " needed more memory than the ceiling\n"
                                               << replay.output;
    if (replay.exited)
    {
        EXPECT_TRUE (WIFEXITED (replay.status) && WEXITSTATUS (replay.status) == 0) << name << " ended the harness\n" << replay.output;
        EXPECT_EQ (replay.output.find ("runtime error:"), std::string::npos) << name << "\n" << replay.output;
        EXPECT_EQ (name, inputs.getLast().getFullPathName().toStdString()) << "the harness did not reach every input\n"
                                                                         << replay.output;
    }
}

TEST (FuzzTargets, EveryHarnessHasAFolderOfSeedsAndEveryFolderAHarness)
{
    juce::StringArray folders;
    for (const auto& folder : korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus").findChildFiles (juce::File::findDirectories, false))
        folders.add (folder.getFileName());
    juce::StringArray harnesses;
    for (const auto& target : korvane::fuzz::targets())
        harnesses.add (target.name);

    folders.sort (false);
    harnesses.sort (false);
    EXPECT_EQ (folders.joinIntoString (" "), harnesses.joinIntoString (" "));
}

INSTANTIATE_TEST_SUITE_P (Readers, FuzzReplay, testing::ValuesIn (korvane::fuzz::targets()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
