#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/PracticePlayer.h"

namespace korvane::test
{

/** Writes an audio file of `frames` frames at `rate` in the format its extension names (WAV, AIFF,
    FLAC or Ogg Vorbis) at that format's largest bit depth; sample i of channel c is sample (c, i). */
inline juce::File writeTrack (const juce::File& file, double rate, int channels, int frames,
                              const std::function<float (int, int)>& sample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr || stream == nullptr)
        return file;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), rate, (unsigned int) channels, format->getPossibleBitDepths().getLast(), {}, 0));
    if (writer == nullptr)
        return file;
    stream.release(); // the writer owns it now

    constexpr int blockFrames = 4096;
    juce::AudioBuffer<float> block (channels, blockFrames);
    for (int start = 0; start < frames; start += blockFrames)
    {
        const auto count = std::min (blockFrames, frames - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                block.setSample (c, i, sample (c, start + i));
        writer->writeFromAudioSampleBuffer (block, 0, count);
    }
    return file;
}

/** A constant track: every sample of every channel is `value`. */
inline juce::File writeConstantTrack (const juce::File& file, double rate, int channels, double seconds,
                                      float value)
{
    return writeTrack (file, rate, channels, (int) (rate * seconds), [value] (int, int) { return value; });
}

/** Waits until the player has finished its newest request (ready or failed) and returns its info. */
inline ombrel::PracticePlayer::Info waitForResult (const ombrel::PracticePlayer& player,
                                                   std::chrono::seconds limit = std::chrono::seconds (60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto info = player.info();
    while (info.state == ombrel::PracticePlayer::preparing && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        info = player.info();
    }
    return info;
}

} // namespace korvane::test
