#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "EngineInspector.h"

namespace tunerTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using korvane::test::DeviceBuffers;

namespace
{
constexpr int blockSize = 128;
constexpr float unset = -1.0f;

/** Waits, with a bound, until the tuner has published both values since they were set to `unset`. */
bool waitForReading (const Engine& engine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (engine.tunerFrequency.load() != unset && engine.tunerConfidence.load() != unset)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

/** How the signal reaches the engine: through the device callback, or rendered offline. */
enum class Path
{
    device,
    offline
};

/** Plays `signal` into the engine's instrument input for one second, then once more after marking
    the published values, and waits for the tuner's reading of it. */
void playAndWaitForReading (Engine& engine, double rate, const std::function<float (double)>& signal,
                            Path path = Path::device)
{
    DeviceBuffers device (1, 2, blockSize);
    juce::AudioBuffer<float> offline (2, blockSize);
    juce::int64 sample = 0;
    const auto playBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto x = signal ((double) sample / rate);
                device.in[0][(size_t) i] = x;
                offline.setSample (0, i, x);
                offline.setSample (1, i, x);
            }
            if (path == Path::device)
                device.run (engine, blockSize);
            else
                engine.process (offline);
        }
    };

    playBlocks ((int) (rate / blockSize));
    // Whatever the tuner publishes from here on includes the block below; the tone is steady, so
    // every reading of the last 1024 decimated samples is a reading of it.
    engine.tunerFrequency = unset;
    engine.tunerConfidence = unset;
    playBlocks (1);
    ASSERT_TRUE (waitForReading (engine));
}

std::function<float (double)> sine (double hz)
{
    return [hz] (double t) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t); };
}

void prepareEngine (Engine& engine, double rate, ombrel::ProductFlavor product)
{
    EngineInspector::currentState (engine).product = product;
    engine.prepare (rate, blockSize);
}
} // namespace

TEST (Tuner, ReadsTheFrequencyOfASteadyTone)
{
    struct Case
    {
        double rate;
        double hz;
        ombrel::ProductFlavor product;
        float expected;
        float tolerance;
        float minConfidence;
    };
    const Case cases[] = {
        { 48000.0, 110.0, ombrel::ProductFlavor::guitar, 110.0f, 0.1f, 0.99f },
        { 44100.0, 110.0, ombrel::ProductFlavor::guitar, 110.0f, 0.1f, 0.99f },
        { 96000.0, 110.0, ombrel::ProductFlavor::guitar, 110.0f, 0.1f, 0.99f },
        // A period of under 14 decimated samples: the lag grid is coarse, the reading less sure
        // but still far above what the display asks for (0.65).
        { 48000.0, 440.0, ombrel::ProductFlavor::guitar, 440.0f, 1.0f, 0.95f },
        // Below the guitar range of 45 Hz, but within the bass range down to 25 Hz.
        { 48000.0, 40.0, ombrel::ProductFlavor::bass, 40.0f, 0.1f, 0.99f },
        { 48000.0, 110.0, ombrel::ProductFlavor::bass, 110.0f, 0.1f, 0.99f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.rate << ", edition " << (int) c.product);
        Engine engine;
        prepareEngine (engine, c.rate, c.product);
        playAndWaitForReading (engine, c.rate, sine (c.hz));

        EXPECT_NEAR (engine.tunerFrequency.load(), c.expected, c.tolerance);
        EXPECT_GT (engine.tunerConfidence.load(), c.minConfidence);
    }
}

// Offline rendering feeds the tuner too, before the rig processes each slice.
TEST (Tuner, ReadsTheToneOfAnOfflineRender)
{
    Engine engine;
    prepareEngine (engine, 48000.0, ombrel::ProductFlavor::guitar);
    playAndWaitForReading (engine, 48000.0, sine (110.0), Path::offline);

    EXPECT_NEAR (engine.tunerFrequency.load(), 110.0f, 0.1f);
    EXPECT_GT (engine.tunerConfidence.load(), 0.99f);
}

TEST (Tuner, PublishesNoPitchWithoutOne)
{
    struct Case
    {
        const char* name;
        std::function<float (double)> signal;
        ombrel::ProductFlavor product;
    };
    const Case cases[] = {
        { "40 Hz on the guitar edition", sine (40.0), ombrel::ProductFlavor::guitar },
        { "silence", [] (double) { return 0.0f; }, ombrel::ProductFlavor::guitar },
        { "a faint hum below the silence threshold", [] (double t) { return 1.0e-4f * (float) std::sin (700.0 * t); },
          ombrel::ProductFlavor::guitar },
        { "samples that are not numbers", [] (double) { return std::numeric_limits<float>::quiet_NaN(); },
          ombrel::ProductFlavor::guitar },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine engine;
        prepareEngine (engine, 48000.0, c.product);
        playAndWaitForReading (engine, 48000.0, c.signal);

        EXPECT_EQ (engine.tunerFrequency.load(), 0.0f);
        EXPECT_EQ (engine.tunerConfidence.load(), 0.0f);
    }
}

TEST (Tuner, DeviceStopClearsTheReadingForGood)
{
    Engine engine;
    prepareEngine (engine, 48000.0, ombrel::ProductFlavor::guitar);
    playAndWaitForReading (engine, 48000.0, sine (110.0));
    ASSERT_NEAR (engine.tunerFrequency.load(), 110.0f, 0.1f);

    engine.audioDeviceStopped();

    EXPECT_EQ (engine.tunerFrequency.load(), 0.0f);
    EXPECT_EQ (engine.tunerConfidence.load(), 0.0f);
    // The analysis keeps running, with nothing of the stopped device's input left to analyse.
    EXPECT_TRUE (EngineInspector::host (engine).tuner.isRunning());
}

TEST (Tuner, PrepareRestartsTheAnalysisAndEveryStopWaitsForIt)
{
    Engine engine;
    auto& tuner = EngineInspector::host (engine).tuner;
    EXPECT_TRUE (tuner.isRunning());

    engine.tunerFrequency = 123.0f;
    engine.prepare (44100.0, blockSize);
    EXPECT_TRUE (tuner.isRunning());
    EXPECT_EQ (engine.tunerFrequency.load(), 0.0f);

    tuner.stop();
    EXPECT_FALSE (tuner.isRunning());
    tuner.stop();
    EXPECT_FALSE (tuner.isRunning());
}

TEST (Tuner, DetectorCoversTheBassRangeOnlyWhenAsked)
{
    // 30 Hz at the 6000 Hz decimated rate: a period of 200 lags, beyond the guitar's 133.
    std::array<float, ombrel::Tuner::ringSize> samples {};
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 30.0 * (double) i / 6000.0);
    std::array<float, ombrel::Tuner::largestLag + 1> scratch {};

    const auto bass = ombrel::Tuner::detect (samples, 6000.0, true, scratch);
    const auto guitar = ombrel::Tuner::detect (samples, 6000.0, false, scratch);

    EXPECT_NEAR (bass.frequency, 30.0f, 0.1f);
    EXPECT_GT (bass.confidence, 0.99f);
    EXPECT_EQ (guitar.frequency, 0.0f);
    EXPECT_EQ (guitar.confidence, 0.0f);
}

} // namespace tunerTest
