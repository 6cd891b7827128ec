/*
 * Holds the table that pairs each harness name with its function, the lookup by name, the check
 * that aborts the process, and a scratch folder for this process that the file-reading harnesses
 * write into. writeScratchFile and freshScratchFolder both go through scratchFolder. The folder is
 * therefore made on first use and removed when the process ends normally. A failed write, or a
 * folder that cannot be emptied, ends the process through require like any broken check.
 */
#include "Harness.h"
#include "model/Json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace korvane::fuzz
{
const std::vector<Target>& targets()
{
    // Built once, on the first call. The names are also the corpus folder names and the replay
    // test names, and the replay test requires a folder of seeds for each one.
    static const std::vector<Target> all {
        { "json", json },
        { "container", container },
        { "preset", preset },
        { "bank", bank },
        { "graph", graph },
        { "my_effects", myEffects },
        { "pack", pack },
        { "nam", nam },
        { "impulse_response", impulseResponse },
        { "listing", listing },
        { "archive", archive },
        { "encodings", encodings },
        { "png", png },
        { "webp", webp },
        { "midi", midi },
        { "foot_controller", footController },
        { "service_answers", serviceAnswers },
        { "settings", settings },
        { "edition_settings", editionSettings },
        { "midi_mappings", midiMappings },
        { "live_set", liveSet },
        { "tone3000_records", tone3000Records },
        { "tone_cache_sidecar", toneCacheSidecar },
        { "guidance_answers", guidanceAnswers },
        { "backing_track", backingTrack },
    };
    return all;
}

// A linear search with strcmp. The pointer points into the static table, so it stays valid for the
// life of the process.
const Target* findTarget (const char* name)
{
    for (const auto& target : targets())
        if (std::strcmp (target.name, name) == 0)
            return &target;

    return nullptr;
}

void require (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    // abort rather than exit, so libFuzzer records a crash and the replay test sees a process that
    // did not exit with status 0, with the message in its output.
    std::abort();
}

juce::File scratchFolder()
{
    // Removed again when the process ends normally.
    static const struct Scratch
    {
        Scratch()
        {
            // The process id in the name keeps the folders of parallel fuzzer or replay processes
            // apart.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("korvane-fuzz-" + juce::String (static_cast<int> (::getpid())));
            folder.createDirectory();
        }

        // Runs only at static destruction, so a process that aborts or is killed leaves its folder
        // behind.
        ~Scratch() { folder.deleteRecursively(); }

        juce::File folder;
    } scratch;

    return scratch.folder;
}

juce::File writeScratchFile (const char* name, const std::uint8_t* data, std::size_t size)
{
    const auto file = scratchFolder().getChildFile (name);
    require (file.replaceWithData (data, size), "the scratch file is written");
    return file;
}

juce::File freshScratchFolder (const char* name)
{
    const auto folder = scratchFolder().getChildFile (name);
    // Both steps must succeed or the process aborts, so a harness never starts with a folder still
    // holding an earlier input's files.
    require (folder.deleteRecursively() && folder.createDirectory().wasOk(), "the scratch folder is made empty");
    return folder;
}

// The workspace's own reading and writing of a settings value; when it changes, these follow.
juce::var storedSettingValue (const juce::String& text)
{
    return ombrel::Json::storedValue (text);
}

juce::String storedSettingText (const juce::var& value)
{
    return ombrel::Json::toMultiLineText (value);
}
} // namespace korvane::fuzz
