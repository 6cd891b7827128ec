// Every real capture of the test fixtures: it loads, reports what its notes say, plays without non-finite
// samples, gives the same output at any block size, and processes without touching the heap.

#include "NamTestSupport.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fixtureCapturesTest
{
namespace
{
struct Fixture
{
    const char* file;
    long prewarm;
    std::vector<double> breakpoints;
};

const Fixture fixtures[] {
    { "A2.nam", 6347, { 0.5 } },
    { "lstm.nam", 24000, {} },
    { "slimmable_container.nam", 4093, { 0.33, 0.66 } },
    { "slimmable_wavenet.nam", 0, { 1.0 / 3.0, 2.0 / 3.0 } }, // the wrapper prewarms its inner model itself
    { "wavenet.nam", 23, {} },
    { "wavenet_a1_standard.nam", 4093, {} },
    { "wavenet_a2_max.nam", 31, {} },
    { "wavenet_condition_dsp.nam", 45, {} },
};

class FixtureCapture : public testing::TestWithParam<Fixture>
{
protected:
    nlohmann::json doc() const { return namtest::readJson (namtest::fixture (GetParam().file)); }
    std::vector<float> input() const
    {
        auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
        in.resize (9600); // 0.2 s covers every receptive field several times over
        return in;
    }
};

TEST_P (FixtureCapture, reportsItsShape)
{
    const auto model = nam::get_dsp (doc());
    EXPECT_EQ (model->NumInputChannels(), 1);
    EXPECT_EQ (model->NumOutputChannels(), 1);
    EXPECT_EQ (model->PrewarmSamples(), GetParam().prewarm);
    const auto points = model->GetSlimmableSizeBreakpoints();
    ASSERT_EQ (points.size(), GetParam().breakpoints.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR (points[i], GetParam().breakpoints[i], 1e-12);
}

TEST_P (FixtureCapture, blockSizeDoesNotChangeTheOutput)
{
    // Prewarm settles every history to the same steady state whatever the block size, so the outputs agree to
    // float rounding (vectorised sums over blocks of different lengths): 1e-5 of the peak is generous.
    const auto in = input();
    const auto reference = namtest::renderDocument (doc(), in, 128);
    double peak = 0.0;
    for (auto v : reference)
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, (double) std::abs (v));
    }
    ASSERT_GT (peak, 0.0);
    for (int block : { 1, 37, 64 })
    {
        const auto out = namtest::renderDocument (doc(), in, block);
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max (worst, (double) std::abs (out[i] - reference[i]));
        EXPECT_LT (worst, 1e-5 * peak) << "block " << block;
    }
}

TEST_P (FixtureCapture, processAllocatesNothing)
{
    namtest::expectProcessAllocatesNothing (doc(), input());
}

INSTANTIATE_TEST_SUITE_P (Shared, FixtureCapture, testing::ValuesIn (fixtures),
                          [] (const auto& info)
                          {
                              std::string name = info.param.file;
                              return name.substr (0, name.find ('.'));
                          });

//==============================================================================
TEST (FixtureMetadata, levelsAreFloatAndLoudnessDouble)
{
    const auto model = nam::get_dsp (namtest::readJson (namtest::fixture ("lstm.nam")));
    ASSERT_TRUE (model->HasLoudness());
    EXPECT_DOUBLE_EQ (model->GetLoudness(), -37.8406867980957);
    EXPECT_TRUE (model->HasInputLevel());
    EXPECT_EQ (model->GetInputLevel(), 18.3f);
    EXPECT_EQ (model->GetOutputLevel(), 12.3f);
    EXPECT_EQ (model->GetExpectedSampleRate(), 48000.0);

    const auto a1 = nam::get_dsp (namtest::readJson (namtest::fixture ("wavenet_a1_standard.nam")));
    EXPECT_FALSE (a1->HasLoudness());
    EXPECT_THROW (a1->GetLoudness(), std::logic_error);
    EXPECT_FALSE (a1->HasInputLevel());
    EXPECT_EQ (a1->GetInputLevel(), 0.0f);
    EXPECT_EQ (a1->GetExpectedSampleRate(), -1.0);
}

/** Renders after selecting a slimmable size. */
std::vector<float> renderAtSize (const char* file, double size, const std::vector<float>& in)
{
    auto model = nam::get_dsp (namtest::readJson (namtest::fixture (file)));
    model->Reset (48000.0, 64);
    model->SetSlimmableSize (size);
    return namtest::render (*model, in, 64);
}

TEST (FixtureSlimmable, containerSizesRunTheirSubmodels)
{
    // slimmable_container holds the captures of lstm.nam (up to 0.33) and wavenet.nam (up to 0.66).
    auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    in.resize (4800);
    EXPECT_EQ (renderAtSize ("slimmable_container.nam", 0.1, in), namtest::renderDocument (namtest::readJson (namtest::fixture ("lstm.nam")), in, 64));
    EXPECT_EQ (renderAtSize ("slimmable_container.nam", 0.5, in), namtest::renderDocument (namtest::readJson (namtest::fixture ("wavenet.nam")), in, 64));
}

TEST (FixtureSlimmable, narrowerWaveNetRunsAndFullSizeIsThePlainModel)
{
    auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    in.resize (4800);
    auto plain = namtest::readJson (namtest::fixture ("slimmable_wavenet.nam"));
    for (auto& array : plain["config"]["layers"])
        array.erase ("slimmable");
    const auto full = namtest::renderDocument (plain, in, 64);
    EXPECT_EQ (renderAtSize ("slimmable_wavenet.nam", 1.0, in), full);
    for (double size : { 0.0, 0.5 })
    {
        const auto narrow = renderAtSize ("slimmable_wavenet.nam", size, in);
        bool differs = false;
        for (size_t i = 0; i < narrow.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (narrow[i]));
            differs = differs || narrow[i] != full[i];
        }
        EXPECT_TRUE (differs) << size;
    }
}

} // namespace

} // namespace fixtureCapturesTest
