#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvane::test
{

/** What a WAV file holds, as a reader of the format sees it. */
struct WavContent
{
    int channels = 0;
    int bits = 0;
    double rate = 0.0;
    juce::int64 frames = -1; ///< -1 when the file is not a readable WAV file
    bool floating = true;
    juce::AudioBuffer<float> samples;
};

inline WavContent readWav (const juce::File& file)
{
    WavContent wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return wav;
    wav.channels = (int) reader->numChannels;
    wav.bits = (int) reader->bitsPerSample;
    wav.rate = reader->sampleRate;
    wav.frames = reader->lengthInSamples;
    wav.floating = reader->usesFloatingPointData;
    wav.samples.setSize (wav.channels, (int) wav.frames);
    reader->read (&wav.samples, 0, (int) wav.frames, 0, true, true);
    return wav;
}

} // namespace korvane::test
