#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvane::test
{

/** Polls `condition` every millisecond until it holds or `limit` has passed; returns it. */
template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Writes a mono `response` as a 24-bit 48 kHz WAV file. */
inline juce::File writeResponse (const juce::File& file, const juce::AudioBuffer<float>& response)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    return file;
}

/** Writes a short mono 48 kHz impulse response (a direct sound and one reflection) as a WAV file. */
inline juce::File writeImpulseResponse (const juce::File& file)
{
    juce::AudioBuffer<float> response (1, 64);
    response.clear();
    response.setSample (0, 0, 0.5f);
    response.setSample (0, 5, 0.25f);
    return writeResponse (file, response);
}

} // namespace korvane::test
