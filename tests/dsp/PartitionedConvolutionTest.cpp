#include "dsp/PartitionedConvolution.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace partitionedConvolutionTest
{
namespace
{
using ombrel::PartitionedConvolution;

/** Decaying noise, different in each channel, that starts and ends well above zero. */
juce::AudioBuffer<float> decayingResponse (int length, int seed)
{
    juce::AudioBuffer<float> response (2, length);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            response.setSample (c, n, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) n / (float) length));
    return response;
}

/** Runs `input` through the engine in calls of the given lengths, taken in turn; allocation-free. */
void runInCalls (PartitionedConvolution& engine, juce::AudioBuffer<float>& buffer, const std::vector<int>& calls)
{
    korvane::test::RealtimeGuard guard;
    size_t turn = 0;
    for (int start = 0; start < buffer.getNumSamples(); ++turn)
    {
        const auto count = std::min (calls[turn % calls.size()], buffer.getNumSamples() - start);
        float* channels[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        engine.process (channels, 2, count);
        start += count;
    }
    EXPECT_TRUE (guard.violations().clean());
}

enum class Length
{
    shorterThanABlock,
    onePartition,
    severalPartitions,
    overOneSecond
};

struct Case
{
    Length length;
    int maxBlockSize;
    std::vector<int> calls;
};

int responseLengthFor (Length length, int maxBlockSize)
{
    // The partition of the shortest transform, which a response of one partition is given.
    juce::AudioBuffer<float> click (1, 1);
    click.setSample (0, 0, 1.0f);
    const PartitionedConvolution probe (click, maxBlockSize);
    const auto partition = probe.partitionLength();
    switch (length)
    {
        case Length::shorterThanABlock: return probe.hopSize() / 2 + 3;
        case Length::onePartition: return partition;
        case Length::severalPartitions: return 3 * partition + partition / 2 + 1;
        case Length::overOneSecond: return 48000 + 77;
    }
    return 1;
}

std::string describe (const Case& c, int responseLength)
{
    std::string calls;
    for (auto n : c.calls)
        calls += std::to_string (n) + " ";
    return "response " + std::to_string (responseLength) + ", blocks of up to " + std::to_string (c.maxBlockSize)
           + ", calls of " + calls;
}

// The engine against the direct form of the convolution (in double precision), for responses of
// every shape and calls of every length: the output may differ from it by float rounding only, and
// an impulse brings the response itself from the very sample it arrives on.
TEST (PartitionedConvolution, equalsTheDirectConvolutionWithoutLatency)
{
    std::vector<Case> cases;
    for (const auto length : { Length::shorterThanABlock, Length::onePartition, Length::severalPartitions, Length::overOneSecond })
    {
        cases.push_back ({ length, 1, { 1 } });
        cases.push_back ({ length, 37, { 37 } });
        cases.push_back ({ length, 32, { 32 } });
        cases.push_back ({ length, 128, { 128 } });
        cases.push_back ({ length, 512, { 512 } });
        // Calls longer than a partition, and calls that end anywhere in a hop.
        cases.push_back ({ length, 128, { 1000 } });
        cases.push_back ({ length, 128, { 1, 127, 64, 128, 5, 90 } });
    }

    int seed = 1;
    for (const auto& c : cases)
    {
        const auto responseLength = responseLengthFor (c.length, c.maxBlockSize);
        const auto response = decayingResponse (responseLength, seed++);
        PartitionedConvolution engine (response, c.maxBlockSize);
        const auto label = describe (c, responseLength);
        if (c.length == Length::onePartition)
        {
            ASSERT_EQ (engine.partitionCount(), 1) << label;
        }
        if (c.length == Length::severalPartitions)
        {
            ASSERT_GT (engine.partitionCount(), 2) << label;
        }

        // An impulse, after silence: the response, from sample 0 on.
        const auto total = responseLength + 200;
        juce::AudioBuffer<float> buffer (2, total);
        buffer.clear();
        runInCalls (engine, buffer, c.calls);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        runInCalls (engine, buffer, c.calls);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < total; ++n)
                ASSERT_NEAR (buffer.getSample (ch, n), n < responseLength ? response.getSample (ch, n) : 0.0f, 1.0e-6f)
                    << label << ", channel " << ch << ", sample " << n;

        // A noise burst followed by silence, so that every partition is heard, from a cleared engine.
        constexpr int burst = 1500;
        const auto length = burst + responseLength + 200;
        juce::AudioBuffer<float> input (2, length);
        input.clear();
        juce::Random random (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < burst; ++n)
                input.setSample (ch, n, random.nextFloat() * 2.0f - 1.0f);
        buffer.makeCopyOf (input);
        engine.reset();
        runInCalls (engine, buffer, c.calls);

        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<double> expected ((size_t) length, 0.0);
            const auto* h = response.getReadPointer (ch);
            for (int m = 0; m < burst; ++m)
            {
                const auto x = (double) input.getSample (ch, m);
                for (int k = 0; k < responseLength; ++k)
                    expected[(size_t) (m + k)] += x * (double) h[k];
            }
            double peak = 0.0, worst = 0.0;
            for (int n = 0; n < length; ++n)
            {
                peak = std::max (peak, std::abs (expected[(size_t) n]));
                worst = std::max (worst, std::abs (buffer.getSample (ch, n) - expected[(size_t) n]));
            }
            // Float rounding of transforms and of the sum over partitions: well below 1e-6 of the peak.
            EXPECT_LT (worst, 1.0e-6 * peak) << label << ", channel " << ch << ": worst " << worst << " of peak " << peak;
        }
    }
}

} // namespace
} // namespace partitionedConvolutionTest
