/*
 * Tests CabinetBackend, which plays built-in cabinet responses in modes 0, 1 and 3 to 8 and a
 * loaded WAV response in mode 2, the user slot. writeWav writes the test files by hand, and
 * cutShort and withChunkBeforeData then damage or pad them, so that each of load's checks can be
 * driven case by case. Responses are measured with impulseResponseOf and the single-frequency
 * transform magnitudeAt, or compared with direct convolution in double precision. The tests call
 * prepare, setMode and load, or build on another thread and then install, before process. They
 * check that a failed load keeps the previous response, that loaded responses are trimmed and
 * normalised, and that process neither allocates nor locks.
 */
#include "dsp/CabinetBackend.h"
#include "dsp/CabinetResponses.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace cabinetBackendTest
{
namespace
{
using ombrel::CabinetBackend;

/** Writes a WAV file by hand (32-bit float, `channels` interleaved), so any rate or channel count can be made. */
juce::File writeWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels)
{
    // The frame count comes from the first channel, so every channel must have the same length. An
    // empty list gives zero frames.
    const auto numChannels = (juce::uint16) channels.size();
    const auto frames = channels.empty() ? 0u : (juce::uint32) channels[0].size();
    // Each sample is a 4-byte float, so 100 mono frames take 400 bytes.
    const auto dataBytes = frames * numChannels * 4u;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts everything after these 8 bytes. "WAVE" (4 bytes), the 24-byte fmt chunk
    // and the 8-byte data header make 36, and the samples follow.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // The fmt chunk body is 16 bytes: format, channels, rate, byte rate, block align and bits per
    // sample.
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) numChannels);
    out.writeInt ((int) rate);
    // The byte rate is rate × channels × 4, e.g. 48000 × 2 × 4 = 384000.
    out.writeInt ((int) rate * numChannels * 4);
    out.writeShort ((short) (numChannels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // Samples are written interleaved, one frame at a time.
    for (juce::uint32 n = 0; n < frames; ++n)
        for (const auto& channel : channels)
            out.writeFloat (channel[n]);

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** Cuts the last `bytes` bytes off a file, as an interrupted copy would. */
juce::File cutShort (const juce::File& file, int bytes)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // bytes must not exceed the file's size; the tail is dropped from the end of the data.
    data.setSize (data.getSize() - (size_t) bytes);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

/** Puts an odd-sized "LIST" chunk (with its pad byte) between the format and the data chunk of a
    file writeWav made. */
juce::File withChunkBeforeData (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const char*> (data.getData());
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The inserted chunk adds 12 bytes: 8 of header and 4 of body, which is 3 bytes plus a pad
    // byte to reach an even length.
    out.writeInt ((int) data.getSize() - 8 + 12);
    // Offset 8 skips "RIFF" and its size. The 28 bytes copied are "WAVE" plus the 24-byte fmt
    // chunk, which ends at offset 36, where writeWav's data chunk starts.
    out.write (bytes + 8, 28); // "WAVE" and the format chunk
    out.write ("LIST", 4);
    out.writeInt (3);
    out.write ("abc\0", 4);
    // Everything from offset 36, the whole data chunk, follows the inserted chunk unchanged.
    out.write (bytes + 36, data.getSize() - 36);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

std::vector<float> impulseAt (int length, int position, float value = 1.0f)
{
    std::vector<float> out ((size_t) length, 0.0f);
    // position must lie inside length.
    out[(size_t) position] = value;
    return out;
}

/** Runs a unit impulse through the back-end and returns `length` samples of both channels. */
std::vector<std::vector<float>> impulseResponseOf (CabinetBackend& backend, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    // A unit impulse on both channels at sample 0, processed in one call, makes the output each
    // channel's impulse response.
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    backend.process (buffer);
    return { { buffer.getReadPointer (0), buffer.getReadPointer (0) + length },
             { buffer.getReadPointer (1), buffer.getReadPointer (1) + length } };
}

double magnitudeAt (const std::vector<float>& y, double frequency, double rate)
{
    std::complex<double> sum;
    // Correlating the sequence with a complex exponential at one frequency gives its gain at that
    // frequency.
    for (size_t n = 0; n < y.size(); ++n)
        sum += (double) y[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (double) n / rate);
    return std::abs (sum);
}

class CabinetBackendTest : public testing::Test
{
protected:
    // Gives each test its own folder for the files it writes.
    korvane::test::TempFolder folder;
};

TEST_F (CabinetBackendTest, builtInSlotsPlayTheirLevelsAt48kHz)
{
    CabinetBackend backend;
    backend.prepare (48000.0, 512);
    // Built-in responses play with no latency.
    EXPECT_EQ (backend.latencySamples(), 0);

    for (int mode : { 0, 1 })
    {
        backend.setMode (mode);
        backend.reset();
        const auto response = impulseResponseOf (backend, 8192);
        // Modes 0 and 1 must have a gain of 0.82 at 440 Hz, within 0.5 %.
        for (const auto& channel : response)
            EXPECT_NEAR (magnitudeAt (channel, 440.0, 48000.0), 0.82, 0.82 * 0.005) << mode;
    }

    for (int mode = 3; mode <= 8; ++mode)
    {
        backend.setMode (mode);
        backend.reset();
        const auto response = impulseResponseOf (backend, 8192);
        for (const auto& channel : response)
        {
            double power = 0.0;
            // Modes 3 to 8 are checked on their average power over seven octave-spaced
            // frequencies. 0.6724 is 0.82², the same level spread across the band.
            for (auto f : { 82.0, 165.0, 330.0, 660.0, 1320.0, 2640.0, 5280.0 })
                power += std::pow (magnitudeAt (channel, f, 48000.0), 2.0);
            EXPECT_NEAR (power / 7.0, 0.6724, 0.6724 * 0.01) << mode;
        }
    }
}

TEST_F (CabinetBackendTest, modesClampAndNameTheirCabinets)
{
    CabinetBackend backend;
    const std::pair<int, const char*> cases[] {
        { 0, "Quillbeck Open 2x12" },     { 1, "Quillbeck Closed 4x12" }, { 2, "" },
        { 3, "Quillbeck Compact 1x10" },  { 4, "Quillbeck Vintage 1x12" }, { 5, "Quillbeck Blue 2x12" },
        { 6, "Quillbeck Modern 2x12" },   { 7, "Quillbeck Vintage 4x12" }, { 8, "Quillbeck Modern 4x12" },
        { 12, "Quillbeck Modern 4x12" }, { -3, "Quillbeck Open 2x12" },
    };
    for (const auto& [mode, name] : cases)
    {
        backend.setMode (mode);
        // Modes clamp to 0..8, so 12 becomes 8 and -3 becomes 0, and each takes that mode's name.
        // Mode 2 has no name until a response is loaded.
        EXPECT_EQ (backend.mode(), juce::jlimit (0, 8, mode));
        EXPECT_EQ (backend.name(), juce::String (name)) << mode;
    }
}

TEST_F (CabinetBackendTest, loadChecksTheFileAndAFailureChangesNothing)
{
    const auto silentFrames = std::vector<float> (100, 0.0f);
    const auto click = impulseAt (100, 0, 0.5f);
    auto withNaN = click;
    withNaN[50] = std::numeric_limits<float>::quiet_NaN();
    auto withInf = click;
    withInf[7] = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* label;
        juce::File file;
        const char* message; // empty: loads
    };
    const auto wav = [&] (const char* name, double rate, std::vector<std::vector<float>> channels) { return writeWav (folder / name, rate, channels); };
    const auto garbage = folder / "garbage.wav";
    // Text under a .wav name tests decoding, while the .txt file tests the file-name check.
    garbage.replaceWithText ("this is not a RIFF file at all");
    const auto text = folder / "response.txt";
    text.replaceWithText ("x");

    // An empty message means the load must succeed. A response may last at most 500 ms (24000
    // samples at 48 kHz, 22050 at 44.1 kHz) and the rate must be 8000 to 384000 Hz inclusive. It
    // needs one or two channels, at least one sample, some non-zero sample and only finite values.
    // The extension check ignores case, another chunk before the data is skipped, and data cut
    // short is rejected.
    const Case cases[] {
        { "500 ms at 48 kHz", wav ("long48.wav", 48000, { impulseAt (24000, 0) }), "" },
        { "one sample over 500 ms at 48 kHz", wav ("over48.wav", 48000, { impulseAt (24001, 0) }), "Cabinet IRs must be 500 ms or shorter. This file is too long." },
        { "500 ms at 44.1 kHz", wav ("long44.wav", 44100, { impulseAt (22050, 0) }), "" },
        { "one sample over 500 ms at 44.1 kHz", wav ("over44.wav", 44100, { impulseAt (22051, 0) }), "Cabinet IRs must be 500 ms or shorter. This file is too long." },
        { "three channels", wav ("three.wav", 48000, { click, click, click }), "Use a mono/stereo WAV IR at 8-384 kHz." },
        { "7999 Hz", wav ("slow.wav", 7999, { click }), "Use a mono/stereo WAV IR at 8-384 kHz." },
        { "384001 Hz", wav ("fast.wav", 384001, { click }), "Use a mono/stereo WAV IR at 8-384 kHz." },
        { "no samples", wav ("empty.wav", 48000, { {} }), "Use a mono/stereo WAV IR at 8-384 kHz." },
        { "8000 Hz", wav ("lowest.wav", 8000, { click }), "" },
        { "all zeros", wav ("zeros.wav", 48000, { silentFrames, silentFrames }), "This impulse response is silent." },
        { "a NaN", wav ("nan.wav", 48000, { withNaN }), "The IR contains invalid audio samples." },
        { "an infinity", wav ("inf.wav", 48000, { click, withInf }), "The IR contains invalid audio samples." },
        { "missing", folder / "absent.wav", "IR file was not found." },
        { "not a WAV name", text, "Choose a mono or stereo WAV cabinet impulse response." },
        { "not WAV data", garbage, "This WAV impulse response could not be decoded." },
        { "upper-case extension", wav ("LOUD.WAV", 48000, { click }), "" },
        { "a chunk before the data", withChunkBeforeData (wav ("listed.wav", 48000, { click })), "" },
        { "cut in its data", cutShort (wav ("cut.wav", 48000, { click }), 40), "The WAV impulse response is incomplete or unreadable." },
        { "one byte short", cutShort (wav ("short.wav", 48000, { click, click }), 1), "The WAV impulse response is incomplete or unreadable." },
    };

    for (const auto& c : cases)
    {
        CabinetBackend backend;
        backend.prepare (48000.0, 256);
        backend.setMode (2);
        // Every case starts from a loaded "kept" response, so a failure can be seen to leave it in
        // place.
        ASSERT_TRUE (backend.load (wav ("kept.wav", 48000, { click })).wasOk());

        const auto result = backend.load (c.file);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.message)) << c.label;
        EXPECT_EQ (result.wasOk(), juce::String (c.message).isEmpty()) << c.label;
        // After success or failure a response is loaded: the new one on success, otherwise the
        // kept one.
        EXPECT_TRUE (backend.isLoaded()) << c.label;
        // The name is the file name without its extension, e.g. "long48" for long48.wav.
        EXPECT_EQ (backend.name(), result.wasOk() ? c.file.getFileNameWithoutExtension() : juce::String ("kept")) << c.label;
        if (result.failed())
        {
            // The kept response still plays: its click, normalised, and nothing after it.
            backend.reset();
            const auto response = impulseResponseOf (backend, 64);
            // The kept 0.5 click plays as a single normalised impulse: large at sample 0 and zero
            // after it.
            EXPECT_GT (std::abs (response[0][0]), 0.1f) << c.label;
            for (int n = 1; n < 64; ++n)
                ASSERT_NEAR (response[0][(size_t) n], 0.0f, 1.0e-6f) << c.label << ", sample " << n;
        }
    }
}

// Responses built on many threads at once, while the audio thread plays the back-end, each end up
// playing themselves once installed: none is built from a default impulse instead.
TEST_F (CabinetBackendTest, responsesBuiltAtOnceEachPlayTheirOwnResponse)
{
    // 65 builds run at once. Each echo response is count + 1 = 66 samples long, so the farthest
    // echo, at sample 65, fits.
    constexpr int count = 65;
    CabinetBackend backend;
    backend.prepare (48000.0, 128);
    backend.setMode (2);
    ASSERT_TRUE (backend.load (writeWav (folder / "playing.wav", 48000, { impulseAt (8, 0) })).wasOk());

    // Response k: a click and an echo of half its level k + 1 samples later.
    std::vector<juce::File> files;
    for (int k = 0; k < count; ++k)
    {
        auto response = impulseAt (count + 1, 0);
        response[(size_t) (k + 1)] = 0.5f;
        files.push_back (writeWav (folder / ("echo" + juce::String (k) + ".wav"), 48000, { response }));
    }

    std::atomic<bool> playing { true };
    // The audio thread keeps calling process with a click, so every build overlaps with playback.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        while (playing.load())
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            backend.process (buffer);
        }
    });
    std::vector<CabinetBackend::PendingResponse> built (count);
    std::vector<juce::Result> results (count, juce::Result::ok());
    {
        std::vector<std::thread> builders;
        for (int k = 0; k < count; ++k)
            builders.emplace_back ([&, k] { results[(size_t) k] = backend.build (files[(size_t) k], built[(size_t) k]); });
        for (auto& builder : builders)
            builder.join();
    }
    // All builders are joined before playback stops, so every build ran while process was being
    // called.
    playing = false;
    audio.join();

    for (int k = 0; k < count; ++k)
    {
        ASSERT_TRUE (results[(size_t) k].wasOk()) << k << ": " << results[(size_t) k].getErrorMessage();
        ASSERT_NE (built[(size_t) k], nullptr) << k;
        // Installing makes the built response the current one, with its file's name.
        backend.install (std::move (built[(size_t) k]));
        EXPECT_EQ (backend.name(), "echo" + juce::String (k));
        backend.reset();
        const auto response = impulseResponseOf (backend, count + 8)[0];
        ASSERT_GT (std::abs (response[0]), 0.1f) << k;
        // Each response must play as itself: the echo at k + 1 is half the click and nothing else
        // sounds, so no build picked up another build's data.
        for (int n = 1; n < count + 8; ++n)
            ASSERT_NEAR (response[(size_t) n], n == k + 1 ? 0.5f * response[0] : 0.0f, 1.0e-5f) << k << ", sample " << n;
    }
}

TEST_F (CabinetBackendTest, aResponseQuieterThanTheTrimThresholdStillPlays)
{
    CabinetBackend backend;
    // The response is loaded before prepare and still plays once the back-end is prepared.
    ASSERT_TRUE (backend.load (writeWav (folder / "faint.wav", 48000, { impulseAt (64, 3, 1.0e-7f) })).wasOk());
    backend.prepare (48000.0, 128);
    backend.setMode (2);

    // Trimmed to its one sample and normalised to an energy of 0.125²: a plain impulse of 0.125.
    const auto response = impulseResponseOf (backend, 16);
    for (const auto& channel : response)
    {
        // The three leading zeros are trimmed as well, so the impulse lands at sample 0.
        EXPECT_NEAR (channel[0], 0.125f, 1e-6f);
        for (size_t n = 1; n < channel.size(); ++n)
            EXPECT_NEAR (channel[n], 0.0f, 1e-6f) << n;
    }
}

TEST_F (CabinetBackendTest, stereoResponsesKeepTheirChannelsAndMonoOnesApplyToBoth)
{
    CabinetBackend backend;
    backend.prepare (48000.0, 64);
    backend.setMode (2);

    // Left: impulse at 0; right: impulse at 10, equal energy, so both play at 0.125 after normalisation.
    ASSERT_TRUE (backend.load (writeWav (folder / "stereo.wav", 48000, { impulseAt (32, 0), impulseAt (32, 10) })).wasOk());
    auto response = impulseResponseOf (backend, 32);
    EXPECT_NEAR (response[0][0], 0.125f, 1e-6f);
    EXPECT_NEAR (response[1][10], 0.125f, 1e-6f);
    // The channels stay separate: the left response does not leak into the right, or the right
    // into the left.
    EXPECT_NEAR (response[0][10], 0.0f, 1e-6f);
    EXPECT_NEAR (response[1][0], 0.0f, 1e-6f);

    // A mono response delays each channel alike: distinct inputs stay distinct.
    ASSERT_TRUE (backend.load (writeWav (folder / "mono.wav", 48000, { impulseAt (32, 0), })).wasOk());
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    buffer.setSample (0, 1, 1.0f);
    buffer.setSample (1, 4, -1.0f);
    backend.process (buffer);
    // Each input comes out at its own time and channel, scaled by 0.125, so the mono response is
    // applied to each channel on its own.
    EXPECT_NEAR (buffer.getSample (0, 1), 0.125f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 4), -0.125f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (0, 4), 0.0f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 1), 0.0f, 1e-6f);
}

TEST_F (CabinetBackendTest, longCallsGoThroughInChunksOfTheBlockSize)
{
    // A short decaying response, convolved directly for comparison.
    std::vector<float> h (40);
    // h[k] = (-0.8)^k, a decay that alternates in sign.
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = std::pow (-0.8f, (float) k);
    double energy = 0.0;
    for (auto x : h)
        energy += x * x;
    // Normalising to an energy of 0.125² means scaling by 0.125 / √energy.
    const auto scale = 0.125 / std::sqrt (energy);

    CabinetBackend backend;
    // A 1000-sample call against a 512-sample preparation has to be split inside process.
    backend.prepare (48000.0, 512);
    backend.setMode (2);
    ASSERT_TRUE (backend.load (writeWav (folder / "decay.wav", 48000, { h })).wasOk());

    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 1000; ++n)
            buffer.setSample (ch, n, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> input (buffer);

    {
        korvane::test::RealtimeGuard guard;
        backend.process (buffer);
        EXPECT_TRUE (guard.violations().clean());
    }

    // FFT convolution in float: agreement within 1e-5 of the unit-level input.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 1000; ++n)
        {
            double expected = 0.0;
            // The sum stops at the start of the buffer, because the back-end starts from empty
            // memory.
            for (int k = 0; k < (int) h.size() && k <= n; ++k)
                expected += h[(size_t) k] * input.getSample (ch, n - k);
            ASSERT_NEAR (buffer.getSample (ch, n), expected * scale, 1e-5) << ch << " " << n;
        }
}

// Every response the rig plays, at the rig's block size, against the direct form in double precision:
// the fast transform under the convolution may differ from it by float rounding only. The input is a
// noise burst followed by silence, so the whole response is heard (all of its partitions) while the
// direct form stays cheap.
TEST_F (CabinetBackendTest, everyResponseConvolvesAsTheDirectFormWithinFloatRounding)
{
    constexpr int burst = 1000;
    constexpr int userLength = 24000;

    // The longest user response, stereo: decaying noise whose ends stay above the trim threshold.
    std::vector<std::vector<float>> user (2, std::vector<float> ((size_t) userLength));
    juce::Random random (7);
    for (auto& channel : user)
    {
        for (int n = 0; n < userLength; ++n)
            channel[(size_t) n] = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) n / 4000.0f);
        // A strong first sample and a clearly non-zero last sample keep trimming from shortening
        // the response, so all 24000 samples are convolved.
        channel.front() = 0.5f;
        channel.back() = 0.01f;
    }
    // The framework normalises by the larger channel energy, summed in float as it sums it.
    float largestEnergy = 0.0f;
    for (const auto& channel : user)
    {
        float energy = 0.0f;
        for (auto x : channel)
            energy += x * x;
        largestEnergy = std::max (largestEnergy, energy);
    }

    CabinetBackend backend;
    backend.prepare (48000.0, 128);
    ASSERT_TRUE (backend.load (writeWav (folder / "long.wav", 48000, user)).wasOk());

    // Covers every slot, built-in and user.
    for (int mode = 0; mode < CabinetBackend::slotCount; ++mode)
    {
        // Built-in responses play as designed; a user response normalised to an energy of 0.125².
        std::vector<std::vector<float>> responses;
        double scale = 1.0;
        if (mode == CabinetBackend::userSlot)
        {
            responses = user;
            // The scale is worked out in float, as the back-end works it out, and only then
            // widened to double.
            scale = (double) (0.125f / std::sqrt (largestEnergy));
        }
        else
        {
            const auto& original = ombrel::originalCabinetResponse (mode);
            // The test expects both channels to play channel 0 of the built-in response.
            responses.assign (2, { original.getReadPointer (0), original.getReadPointer (0) + original.getNumSamples() });
        }
        // The buffer runs 256 samples past the burst plus the response, so the whole tail is
        // compared.
        const auto length = (int) responses[0].size() + burst + 256;

        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < burst; ++n)
                buffer.setSample (ch, n, random.nextFloat() * 2.0f - 1.0f);
        const juce::AudioBuffer<float> input (buffer);

        backend.setMode (mode);
        backend.reset();
        {
            korvane::test::RealtimeGuard guard;
            for (int start = 0; start < length; start += 128)
            {
                // Each block is a view onto the buffer, so the 128-sample blocks write their
                // results in place.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, std::min (128, length - start));
                backend.process (block);
            }
            EXPECT_TRUE (guard.violations().clean()) << mode;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& h = responses[(size_t) ch];
            std::vector<double> expected ((size_t) length, 0.0);
            for (int m = 0; m < burst; ++m)
            {
                const auto x = (double) input.getSample (ch, m) * scale;
                for (size_t k = 0; k < h.size() && m + (int) k < length; ++k)
                    expected[(size_t) m + k] += x * h[k];
            }

            double peak = 0.0, worst = 0.0;
            for (int n = 0; n < length; ++n)
            {
                peak = std::max (peak, std::abs (expected[(size_t) n]));
                worst = std::max (worst, std::abs (buffer.getSample (ch, n) - expected[(size_t) n]));
            }
            ASSERT_GT (peak, 0.01) << mode;
            // The error bound is relative to the peak, 2e-6 of it, so it scales with the
            // response's level.
            EXPECT_LT (worst, 2.0e-6 * peak) << "mode " << mode << ", channel " << ch << ": worst " << worst
                                             << " of peak " << peak;
        }
    }
}

TEST_F (CabinetBackendTest, silenceWithoutAResponseOrPreparation)
{
    const auto loud = [] {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
        return buffer;
    };

    CabinetBackend unprepared;
    auto buffer = loud();
    // Unprepared, process outputs silence instead of passing the input through.
    unprepared.process (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "unprepared";

    CabinetBackend backend;
    backend.prepare (48000.0, 64);
    backend.setMode (2);
    buffer = loud();
    backend.process (buffer);
    // Prepared in the user slot with nothing loaded, the back-end is also silent and has no name.
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "nothing loaded";
    EXPECT_EQ (backend.name(), "");

    ASSERT_TRUE (backend.load (writeWav (folder / "cab.wav", 48000, { impulseAt (16, 0) })).wasOk());
    buffer = loud();
    backend.process (buffer);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f) << "loaded";

    // unload returns to the unloaded state: silent and without a name.
    backend.unload();
    EXPECT_FALSE (backend.isLoaded());
    EXPECT_EQ (backend.name(), "");
    buffer = loud();
    backend.process (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "unloaded";
}

TEST_F (CabinetBackendTest, aUserResponseSurvivesPreparationAtAnotherRateAndProcessingAllocatesNothing)
{
    CabinetBackend backend;
    backend.prepare (48000.0, 128);
    backend.setMode (2);
    ASSERT_TRUE (backend.load (writeWav (folder / "cab.wav", 48000, { impulseAt (16, 0) })).wasOk());
    // Preparing again at 96 kHz with a new block size keeps the loaded response and its name.
    backend.prepare (96000.0, 256);
    EXPECT_TRUE (backend.isLoaded());
    EXPECT_EQ (backend.name(), "cab");

    const auto response = impulseResponseOf (backend, 64);
    // The first two samples are summed so the check holds even if the impulse no longer falls on a
    // single sample at the new rate.
    EXPECT_GT (std::abs (response[0][0]) + std::abs (response[0][1]), 0.05f);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // Switching mode, processing, resetting and processing again must all happen without
    // allocation.
    backend.setMode (5);
    korvane::test::RealtimeGuard guard;
    backend.process (buffer);
    backend.reset();
    backend.process (buffer);
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

} // namespace cabinetBackendTest
