#include "engine/DiagnosticCapture.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace ombrel
{
namespace
{
constexpr int streamBufferBytes = 32768;
constexpr int bitsPerSample = 24;
/** Deepest folder level of an existing take folder that is copied; deeper nesting fails the save. */
constexpr int deepestCopy = 64;

const juce::String notReadyText ("Recording is not ready");
const juce::String abnormalFolderText ("Choose a normal recording folder.");
const juce::String transactionText ("Cannot create a unique recording transaction.");
const juce::String cannotCreateText ("Cannot create recording");
const juce::String writerText ("Cannot create WAV writer");
const juce::String unfinishedText ("Could not finish WAV recording");
const juce::String preserveOriginalText ("Cannot preserve the original recording folder before publishing.");
const juce::String unchangedText ("Cannot publish recording. The original folder is unchanged; retry saving.");
const juce::String retainedText ("Recording publish failed. Original files are retained at ");
const juce::String nestingText ("Recording folder nesting is too deep.");
const juce::String linkText ("Cannot save a recording folder containing symbolic links.");
const juce::String preserveFileText ("Cannot preserve an existing recording file.");

/** The path's own entry: a symbolic link is reported as itself, never followed. */
bool entryOf (const juce::File& file, struct stat& info)
{
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool entryExists (const juce::File& file)
{
    struct stat info {};
    return entryOf (file, info);
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return entryOf (file, info) && S_ISLNK (info.st_mode);
}

bool isRealFolder (const juce::File& file)
{
    struct stat info {};
    return entryOf (file, info) && S_ISDIR (info.st_mode);
}

/** One rename that never replaces an existing entry (rename(2) alone would replace an empty folder). */
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: the caller has checked that the target is absent.
    if (errno == EINVAL || errno == ENOSYS)
        return ! entryExists (to) && ::rename (source, target) == 0;
    return false;
}

/** The names in a folder, hidden ones included; false when the folder cannot be read. */
bool listFolder (const juce::File& folder, std::vector<std::string>& names)
{
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return false;

    errno = 0;
    while (auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (name != "." && name != "..")
            names.push_back (name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir (dir);
    return complete;
}

/** Copies the content of an existing take folder, so that files the new take does not replace remain. */
juce::Result copyFolder (const juce::File& source, const juce::File& destination, int depth)
{
    if (depth > deepestCopy)
        return juce::Result::fail (nestingText);

    std::vector<std::string> names;
    if (! listFolder (source, names))
        return juce::Result::fail (preserveFileText);

    for (const auto& name : names)
    {
        const auto childName = juce::String::fromUTF8 (name.c_str());
        const auto from = source.getChildFile (childName);
        const auto to = destination.getChildFile (childName);

        struct stat info {};
        if (! entryOf (from, info))
            return juce::Result::fail (preserveFileText);
        if (S_ISLNK (info.st_mode))
            return juce::Result::fail (linkText);

        if (S_ISDIR (info.st_mode))
        {
            if (const auto created = platform::createFolder (to); created.failed())
                return created;
            if (const auto copied = copyFolder (from, to, depth + 1); copied.failed())
                return copied;
        }
        // Only regular files are copied: opening a pipe or a device found here would block or read forever.
        else if (! S_ISREG (info.st_mode) || ! from.copyFileTo (to))
        {
            return juce::Result::fail (preserveFileText);
        }
    }
    return juce::Result::ok();
}

juce::Result writeWav (const juce::File& file, const float* const* channels, int numChannels, int numSamples,
                       double sampleRate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return juce::Result::fail (cannotCreateText);

    auto* output = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (output, sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail (writerText);
    stream.release(); // the writer owns the stream now

    if (! writer->writeFromFloatArrays (channels, numChannels, numSamples) || ! writer->flush())
        return juce::Result::fail (unfinishedText);

    output->flush();
    if (const auto status = output->getStatus(); status.failed())
        return status;

    writer.reset(); // completes the header and closes the file
    return juce::Result::ok();
}

/** Removes the staging folder when the save ends; after a publish it no longer exists. */
struct StagingGuard
{
    juce::File folder;
    ~StagingGuard()
    {
        if (isRealFolder (folder))
            folder.deleteRecursively (false);
    }
};
} // namespace

bool DiagnosticCapture::start (double rate, int maxSeconds)
{
    // The negated test refuses a rate that is not a number as well.
    if (state.load (std::memory_order_acquire) != idle || ! (rate >= lowestRate && rate <= highestRate))
        return false;

    sampleRate = rate;
    const auto seconds = juce::jlimit (1, longestTakeSeconds, maxSeconds);
    capacity = static_cast<int> (rate * seconds);

    if (buffer.getNumChannels() != 3 || buffer.getNumSamples() != capacity)
        buffer.setSize (3, capacity);
    buffer.clear(); // does nothing while the buffer is known to be clear

    position = 0;
    stopRequested.store (false, std::memory_order_release);
    state.store (recording, std::memory_order_release);
    return true;
}

juce::Result DiagnosticCapture::save (const juce::File& folder,
                                      const std::function<juce::Result (const juce::File&)>& extraWriter)
{
    if (state.load (std::memory_order_acquire) != finished)
        return juce::Result::fail (notReadyText);

    if (folder == juce::File() || isLink (folder) || (entryExists (folder) && ! isRealFolder (folder)))
        return juce::Result::fail (abnormalFolderText);

    const auto parent = folder.getParentDirectory();
    if (const auto created = platform::createFolder (parent); created.failed())
        return created;

    // Both transaction folders lie beside the take folder, so every rename stays on one file system.
    const auto transaction = transactionName ? transactionName() : juce::Uuid().toString();
    const auto staging = parent.getChildFile ("." + folder.getFileName() + ".staging-" + transaction);
    const auto previous = parent.getChildFile ("." + folder.getFileName() + ".previous-" + transaction);
    if (entryExists (staging) || entryExists (previous))
        return juce::Result::fail (transactionText);

    if (const auto created = platform::createFolder (staging); created.failed())
        return created;
    const StagingGuard guard { staging };

    const bool hadFolder = isRealFolder (folder);
    if (hadFolder)
        if (const auto copied = copyFolder (folder, staging, 0); copied.failed())
            return copied;

    const float* input[] = { buffer.getReadPointer (0) };
    if (const auto written = writeWav (staging.getChildFile ("input.wav"), input, 1, position, sampleRate);
        written.failed())
        return written;

    const float* output[] = { buffer.getReadPointer (1), buffer.getReadPointer (2) };
    if (const auto written = writeWav (staging.getChildFile ("output.wav"), output, 2, position, sampleRate);
        written.failed())
        return written;

    if (extraWriter)
        if (const auto extra = extraWriter (staging); extra.failed())
            return extra;

    const auto move = [this] (const juce::File& from, const juce::File& to) {
        return moveEntry ? moveEntry (from, to) : renameWithoutReplacing (from, to);
    };
    if (hadFolder && (! entryExists (folder) || entryExists (previous) || ! move (folder, previous)))
        return juce::Result::fail (preserveOriginalText);

    if (! entryExists (folder) && move (staging, folder))
    {
        if (hadFolder)
            previous.deleteRecursively (false);
        state.store (idle, std::memory_order_release);
        return juce::Result::ok();
    }

    if (! hadFolder)
        return juce::Result::fail (unchangedText);

    const bool movedBack = ! entryExists (folder) && move (previous, folder) && isRealFolder (folder);
    if (! movedBack || entryExists (previous))
        return juce::Result::fail (retainedText + previous.getFullPathName());
    return juce::Result::fail (unchangedText);
}

} // namespace ombrel
