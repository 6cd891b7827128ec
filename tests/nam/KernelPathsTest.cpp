// The vector kernels against the engine's matrix code: every fixture capture and a synthetic capture for every
// channel count that has a fused kernel, on each instruction set this processor runs, at block sizes that leave
// partial tiles and wrap the histories at odd places.

#include "NamTestSupport.h"
#include "SyntheticCaptures.h"
#include "nam/wavenet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace kernelPathsTest
{
namespace
{
using nam::KernelPath;
using nlohmann::json;

std::vector<float> input (size_t samples)
{
    auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    in.resize (samples);
    return in;
}

std::vector<KernelPath> vectorPaths()
{
    auto paths = namtest::pathsHere();
    paths.erase (paths.begin()); // the matrix code is what they are compared with
    return paths;
}

/** Builds a document on one path and renders it at its default size or at a slimmable size. */
std::vector<float> renderOn (KernelPath path, const json& doc, const std::vector<float>& in, int block, double size = -1.0)
{
    const namtest::KernelPathScope scope (path);
    auto model = nam::get_dsp (doc);
    model->Reset (48000.0, block);
    if (size >= 0.0)
        model->SetSlimmableSize (size);
    return namtest::render (*model, in, block);
}

/** Largest difference over the peak of want. */
double relativeDeviation (const std::vector<float>& got, const std::vector<float>& want)
{
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) got[i] - (double) want[i]));
        peak = std::max (peak, std::abs ((double) want[i]));
    }
    return peak > 0.0 ? worst / peak : worst;
}

/** Whether a plain WaveNet built on this path runs its layers on the vector kernels; nothing for other models. */
std::optional<bool> runsOnVectorKernels (KernelPath path, const json& doc)
{
    const namtest::KernelPathScope scope (path);
    const auto model = nam::get_dsp (doc);
    if (const auto* waveNet = dynamic_cast<const nam::wavenet::WaveNet*> (model.get()))
        return waveNet->layersOnVectorKernels();
    return std::nullopt;
}

//==============================================================================
struct FixtureCase
{
    const char* name;
    const char* file;
    int submodel;   // a container's submodel to run on its own, or -1
    double size;    // a slimmable size to select, or -1
    bool fused;     // whether the vector kernels cover it (checked where the model is a plain WaveNet)
    double tolerance; // of the peak
};

const FixtureCase fixtureCases[] {
    { "A2_full", "A2.nam", 1, -1.0, true, 2e-6 },
    { "A2_lite", "A2.nam", 0, -1.0, true, 2e-6 },
    { "A2_size_0_25", "A2.nam", -1, 0.25, true, 2e-6 },
    { "slimmable_wavenet_1_channel", "slimmable_wavenet.nam", -1, 0.0, true, 2e-6 },
    { "slimmable_wavenet_2_channels", "slimmable_wavenet.nam", -1, 0.5, true, 2e-6 },
    { "slimmable_wavenet_3_channels", "slimmable_wavenet.nam", -1, 1.0, true, 2e-6 },
    { "slimmable_container", "slimmable_container.nam", -1, -1.0, true, 1e-5 },
    { "wavenet", "wavenet.nam", -1, -1.0, true, 2e-6 },
    { "wavenet_a1_standard", "wavenet_a1_standard.nam", -1, -1.0, true, 5e-5 }, // 16 channels: wide kernels only
    { "wavenet_condition_dsp", "wavenet_condition_dsp.nam", -1, -1.0, true, 2e-6 },
    { "wavenet_a2_max", "wavenet_a2_max.nam", -1, -1.0, true, 2e-6 },
    { "lstm", "lstm.nam", -1, -1.0, false, 5e-6 },
};

class FixtureOnEveryPath : public testing::TestWithParam<FixtureCase>
{
protected:
    json doc() const
    {
        auto document = namtest::readJson (namtest::fixture (GetParam().file));
        if (GetParam().submodel >= 0)
            return document["config"]["submodels"][(size_t) GetParam().submodel]["model"];
        return document;
    }
};

// The same sums in another order (a tap's channels summed into the running total instead of on their own, fused
// multiply-adds on the wide path) round differently, and a deep model carries that on: within 1.3e-6 of the peak for
// A2 and the small captures, more where many layers or a recurrence amplify it (20 Tanh layers of 16 and 8 channels,
// 23 layers of 4 and 2, an LSTM prewarmed over 24000 steps), still well inside the agreement with the reference
// outputs.
TEST_P (FixtureOnEveryPath, matchesTheMatrixCode)
{
    const auto in = input (9600);
    const auto document = doc();
    const auto want = renderOn (KernelPath::general, document, in, 128, GetParam().size);
    for (const auto path : vectorPaths())
    {
        if (const auto fused = runsOnVectorKernels (path, document))
        {
            const bool wideOnly = std::string (GetParam().name) == "wavenet_a1_standard";
            EXPECT_EQ (*fused, GetParam().fused && (namtest::fusesWideArrays (path) || ! wideOnly)) << namtest::pathName (path);
        }
        for (int block : { 37, 128 })
            EXPECT_LE (relativeDeviation (renderOn (path, document, in, block, GetParam().size), want), GetParam().tolerance)
                << namtest::pathName (path) << ", block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, FixtureOnEveryPath, testing::ValuesIn (fixtureCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
json activationNumbered (int index, int channels)
{
    switch (index % 11)
    {
        case 0: return "Tanh";
        case 1: return "Fasttanh";
        case 2: return "Hardtanh";
        case 3: return "ReLU";
        case 4: return { { "type", "LeakyReLU" }, { "negative_slope", 0.05 } };
        case 5:
        {
            std::vector<double> slopes;
            for (int c = 0; c < channels; ++c)
                slopes.push_back (0.02 * (c + 1));
            return { { "type", "PReLU" }, { "negative_slopes", slopes } };
        }
        case 6: return "Sigmoid";
        case 7: return "SiLU";
        case 8: return "Hardswish";
        case 9: return { { "type", "LeakyHardtanh" }, { "min_val", -0.6 }, { "max_val", 0.8 }, { "min_slope", 0.05 }, { "max_slope", 0.1 } };
        default: return "Softsign";
    }
}

/** Two layer arrays: the first with `channels` channels, five layers of every gating mode, kernel sizes 1 to 4 and
    activations that differ with the channel count; a dilated head of 2 channels; then a 2-channel array without
    a residual 1x1. Random weights, scaled to keep the signals in range. */
json syntheticWaveNet (int channels)
{
    const std::vector<int> kernels { 3, 1, 2, 4, 3 }, dilations { 1, 1, 3, 2, 13 };
    const std::vector<std::string> gates { "none", "none", "gated", "blended", "none" };
    json activations = json::array(), secondaries = json::array();
    size_t weights = (size_t) channels; // rechannel
    for (size_t l = 0; l < kernels.size(); ++l)
    {
        activations.push_back (activationNumbered (channels + (int) l, channels));
        secondaries.push_back (l == 3 ? activationNumbered (9, channels) : json ("Sigmoid"));
        const size_t rows = (size_t) channels * (gates[l] == "none" ? 1 : 2);
        weights += rows * (size_t) channels * (size_t) kernels[l] + rows + rows + (size_t) (channels * channels + channels);
    }
    weights += 2 * (size_t) channels * 3 + 2;           // head: 2 out, kernel 3, bias
    weights += 2 * (size_t) channels + 2 * 2 * 3 + 2 + 2; // second array: rechannel, conv with bias, mixin
    weights += 1 * 2 + 1 + 1;                           // its head with bias; head_scale

    const json first { { "input_size", 1 },        { "condition_size", 1 },         { "channels", channels },
                       { "bottleneck", channels }, { "kernel_sizes", kernels },     { "dilations", dilations },
                       { "activation", activations }, { "gating_mode", gates },     { "secondary_activation", secondaries },
                       { "head", { { "out_channels", 2 }, { "kernel_size", 3 }, { "bias", true }, { "head_dilation", 2 } } } };
    const json second { { "input_size", channels }, { "condition_size", 1 }, { "channels", 2 },     { "kernel_size", 3 },
                        { "dilations", { 2 } },     { "activation", "Tanh" }, { "head_size", 1 },   { "head_bias", true },
                        { "layer1x1", { { "active", false }, { "groups", 1 } } } };

    std::mt19937 random ((unsigned) channels);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const float scale = 1.0f / std::sqrt ((float) channels * 2.0f);
    std::vector<float> values;
    for (size_t i = 0; i + 1 < weights; ++i)
        values.push_back (uniform (random) * scale);
    values.push_back (0.5f);
    return { { "version", "0.7.0" }, { "architecture", "WaveNet" }, { "config", { { "layers", { first, second } }, { "head_scale", 0.5 } } },
             { "weights", values }, { "sample_rate", 48000 } };
}

class SyntheticOnEveryPath : public testing::TestWithParam<int>
{
};

TEST_P (SyntheticOnEveryPath, matchesTheMatrixCode)
{
    const auto doc = syntheticWaveNet (GetParam());
    const auto in = input (4800);
    const auto want = renderOn (KernelPath::general, doc, in, 64);
    ASSERT_GT (relativeDeviation (want, std::vector<float> (want.size(), 0.0f)), 0.0);
    for (const auto path : vectorPaths())
    {
        // The baseline kernels stop at 8 channels; wider arrays keep the matrix code there.
        const bool fused = GetParam() <= 8 || namtest::fusesWideArrays (path);
        EXPECT_EQ (runsOnVectorKernels (path, doc), fused) << namtest::pathName (path);
        for (int block : { 1, 37, 128 })
            EXPECT_LT (relativeDeviation (renderOn (path, doc, in, block), want), 1e-6) << namtest::pathName (path) << ", block " << block;
    }
}

// Every channel count with a fused kernel.
INSTANTIATE_TEST_SUITE_P (Channels, SyntheticOnEveryPath, testing::Values (1, 2, 3, 4, 5, 6, 7, 8, 12, 16));

TEST (SyntheticOnEveryPath, otherChannelCountsKeepTheMatrixCode)
{
    for (const auto path : vectorPaths())
        EXPECT_EQ (runsOnVectorKernels (path, syntheticWaveNet (10)), false) << namtest::pathName (path);
}

//==============================================================================
class FeatureOnEveryPath : public testing::TestWithParam<namtest::FeatureCapture>
{
};

// Each feature alone (FiLM at every position, gating, groups, a head 1x1 with head_scale, a condition DSP) runs on
// every vector path. Eight layers of eight channels carry the rounding of a reordered sum further than the five
// layers above: within 4e-6 of the peak, so 1e-5 bounds it as it does the deeper fixtures.
TEST_P (FeatureOnEveryPath, matchesTheMatrixCode)
{
    const auto& doc = GetParam().document;
    const auto in = input (4800);
    const auto want = renderOn (KernelPath::general, doc, in, 64);
    ASSERT_GT (relativeDeviation (want, std::vector<float> (want.size(), 0.0f)), 1e-3);
    for (const auto path : vectorPaths())
    {
        EXPECT_EQ (runsOnVectorKernels (path, doc), true) << namtest::pathName (path);
        for (int block : { 1, 37, 128 })
            EXPECT_LT (relativeDeviation (renderOn (path, doc, in, block), want), 1e-5) << namtest::pathName (path) << ", block " << block;
    }
}

TEST_P (FeatureOnEveryPath, processAllocatesNothing)
{
    namtest::expectProcessAllocatesNothing (GetParam().document, input (4800));
}

INSTANTIATE_TEST_SUITE_P (Features, FeatureOnEveryPath, testing::ValuesIn (namtest::featureCaptures()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct LstmShape
{
    int layers, hidden;
};

class LstmOnEveryPath : public testing::TestWithParam<LstmShape>
{
};

// Small hidden sizes, whole and partial vectors, one layer and several: the recurrence carries the rounding of the
// reordered sums over the 24000 prewarm steps as it does for the fixture LSTM.
TEST_P (LstmOnEveryPath, matchesTheMatrixCode)
{
    const auto doc = namtest::syntheticLstm (GetParam().layers, GetParam().hidden, 11u + (unsigned) GetParam().hidden);
    const auto in = input (4800);
    const auto want = renderOn (KernelPath::general, doc, in, 128);
    ASSERT_GT (relativeDeviation (want, std::vector<float> (want.size(), 0.0f)), 1e-3);
    for (const auto path : vectorPaths())
        for (int block : { 1, 37, 128 })
            EXPECT_LT (relativeDeviation (renderOn (path, doc, in, block), want), 5e-6) << namtest::pathName (path) << ", block " << block;
}

INSTANTIATE_TEST_SUITE_P (LstmShapes, LstmOnEveryPath,
                          testing::Values (LstmShape { 1, 1 }, LstmShape { 1, 3 }, LstmShape { 2, 8 }, LstmShape { 3, 5 },
                                           LstmShape { 1, 16 }, LstmShape { 2, 32 }),
                          [] (const auto& info) { return std::to_string (info.param.layers) + "x" + std::to_string (info.param.hidden); });

//==============================================================================
/** A Linear capture with a bias: a decaying random response, like a cabinet's. */
json linearCapture (int taps)
{
    std::mt19937 random ((unsigned) taps);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    std::vector<float> weights;
    for (int i = 0; i < taps; ++i)
        weights.push_back (0.1f * normal (random) * std::exp (-6.0f * (float) i / (float) taps));
    weights.push_back (0.01f);
    return { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", taps }, { "bias", true } } },
             { "weights", weights }, { "sample_rate", 48000 } };
}

class LinearOnEveryPath : public testing::TestWithParam<int>
{
};

TEST_P (LinearOnEveryPath, matchesTheMatrixCode)
{
    const auto doc = linearCapture (GetParam());
    const auto in = input (9600);
    const auto want = renderOn (KernelPath::general, doc, in, 128);
    for (const auto path : vectorPaths())
        for (int block : { 1, 37, 128, 300 })
            EXPECT_LT (relativeDeviation (renderOn (path, doc, in, block), want), 1e-6) << namtest::pathName (path) << ", block " << block;
}

// One tap, a few, short responses whose taps share each load of the signal (32, and 64 where that form stops), and
// the long response of a cabinet (longer than the input, so the history's start is silence).
INSTANTIATE_TEST_SUITE_P (Taps, LinearOnEveryPath, testing::Values (1, 5, 32, 64, 8192, 12000));

//==============================================================================
// Run with KORVANE_NAM_ISA=baseline too (a CTest entry of its own does): the setting picks the path at start.
TEST (KernelPathChoice, followsTheEnvironment)
{
    const char* setting = std::getenv ("KORVANE_NAM_ISA");
    if (setting != nullptr && std::strcmp (setting, "baseline") == 0)
        EXPECT_EQ (nam::kernelPath(), KernelPath::baseline);
    else
        EXPECT_EQ (nam::kernelPath(), namtest::pathsHere().back());
}

// A path asked for where it cannot run gives the widest narrower one that can.
TEST (KernelPathChoice, fallsBackToWhatRunsHere)
{
    const auto here = namtest::pathsHere();
    const auto runs = [&here] (KernelPath path) { return std::find (here.begin(), here.end(), path) != here.end(); };
    const namtest::KernelPathScope widest (KernelPath::widest);
    EXPECT_EQ (nam::kernelPath(), here.back());
    const namtest::KernelPathScope wide (KernelPath::wide);
    EXPECT_EQ (nam::kernelPath(), runs (KernelPath::wide) ? KernelPath::wide : KernelPath::baseline);
}

} // namespace
} // namespace kernelPathsTest
