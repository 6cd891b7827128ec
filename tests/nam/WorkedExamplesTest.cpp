// The small convolution, FiLM, LSTM and WaveNet numbers of the format notes, and hand-made captures whose
// outputs are worked out by hand, one option at a time.

#include "NamTestSupport.h"
#include "nam/activations.h"
#include "nam/conv.h"

#include <gtest/gtest.h>

namespace workedExamplesTest
{
namespace
{
using nlohmann::json;

json document (const std::string& architecture, json config, std::vector<float> weights)
{
    return json { { "version", "0.5.4" }, { "architecture", architecture }, { "config", std::move (config) },
                  { "weights", std::move (weights) }, { "sample_rate", 48000 } };
}

/** Runs the samples as one block after a Reset with or without prewarm. */
std::vector<float> run (const json& doc, std::vector<float> input, bool prewarm = true)
{
    auto model = nam::get_dsp (doc, nam::DspLoadOptions { prewarm });
    model->Reset (48000.0, (int) input.size());
    std::vector<float> output (input.size());
    float* in = input.data();
    float* out = output.data();
    model->process (&in, &out, (int) input.size());
    return output;
}

void expectNear (const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-6f)
{
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR (got[i], want[i], tolerance) << "sample " << i;
}

TEST (WorkedExamples, dilatedConvolutionTapsRunOldestFirst)
{
    // One channel, K = 2, d = 2, weights [0.5, -1.0], bias 0.1: y[t] = 0.1 + 0.5·x[t-2] - 1.0·x[t].
    nam::Conv1D conv (1, 1, 2, 2, true, 1);
    const std::vector<float> weights { 0.5f, -1.0f, 0.1f };
    nam::WeightReader reader (weights);
    conv.readWeights (reader);
    conv.setMaxBlock (4);
    Eigen::MatrixXf x (1, 4), y (1, 4);
    x << 1, 2, 3, 4;
    conv.process (x, y);
    EXPECT_NEAR (y (0, 0), -0.9f, 1e-6f);
    EXPECT_NEAR (y (0, 1), -1.9f, 1e-6f);
    EXPECT_NEAR (y (0, 2), -2.4f, 1e-6f);
    EXPECT_NEAR (y (0, 3), -2.9f, 1e-6f);
}

TEST (WorkedExamples, convolutionWeightsRunOutputThenInputThenTap)
{
    // in = 2, out = 2, K = 3, d = 1: w0..w11 then b0, b1; W_2 (the current frame) = [[w2, w5], [w8, w11]].
    nam::Conv1D conv (2, 2, 3, 1, true, 2 / 2);
    std::vector<float> weights;
    for (int i = 0; i < 12; ++i)
        weights.push_back ((float) (i + 1));
    weights.insert (weights.end(), { 100.0f, 200.0f });
    nam::WeightReader reader (weights);
    conv.readWeights (reader);
    conv.setMaxBlock (3);
    // An impulse on input 1 shows column 1 of W_2, then W_1, then W_0 on the following frames.
    Eigen::MatrixXf x = Eigen::MatrixXf::Zero (2, 3), y (2, 3);
    x (1, 0) = 1.0f;
    conv.process (x, y);
    EXPECT_FLOAT_EQ (y (0, 0), 100.0f + 6.0f); // w5
    EXPECT_FLOAT_EQ (y (1, 0), 200.0f + 12.0f); // w11
    EXPECT_FLOAT_EQ (y (0, 1), 100.0f + 5.0f); // w4
    EXPECT_FLOAT_EQ (y (1, 2), 200.0f + 10.0f); // w9
}

TEST (WorkedExamples, groupedWeightsFillOnlyTheirBlocks)
{
    // in = 4, out = 2, K = 2, groups 2: (o0,i0,k0) (o0,i0,k1) (o0,i1,k0) (o0,i1,k1) (o1,i2,k0) ... then 2 biases.
    nam::Conv1D conv (4, 2, 2, 1, true, 2);
    const std::vector<float> weights { 1, 2, 3, 4, 5, 6, 7, 8, 0.5f, -0.5f };
    nam::WeightReader reader (weights);
    conv.readWeights (reader);
    conv.setMaxBlock (2);
    Eigen::MatrixXf x (4, 2), y (2, 2);
    x << 1, 0,  //
        10, 0,  //
        100, 0, //
        1000, 0;
    conv.process (x, y);
    EXPECT_FLOAT_EQ (y (0, 0), 0.5f + 2 * 1 + 4 * 10);        // current taps of inputs 0 and 1
    EXPECT_FLOAT_EQ (y (1, 0), -0.5f + 6 * 100 + 8 * 1000);   // current taps of inputs 2 and 3
    EXPECT_FLOAT_EQ (y (0, 1), 0.5f + 1 * 1 + 3 * 10);        // one frame later: the oldest taps
    EXPECT_FLOAT_EQ (y (1, 1), -0.5f + 5 * 100 + 7 * 1000);
}

TEST (WorkedExamples, groupedPointwiseMatrixIsBlockDiagonal)
{
    nam::Conv1x1 conv (4, 4, false, 2);
    const std::vector<float> weights { 1, 2, 3, 4, 5, 6, 7, 8 };
    nam::WeightReader reader (weights);
    conv.readWeights (reader);
    Eigen::MatrixXf x (4, 1), y (4, 1);
    x << 1, 10, 100, 1000;
    conv.process (x, y);
    EXPECT_FLOAT_EQ (y (0, 0), 1 + 2 * 10);
    EXPECT_FLOAT_EQ (y (1, 0), 3 + 4 * 10);
    EXPECT_FLOAT_EQ (y (2, 0), 5 * 100 + 6 * 1000);
    EXPECT_FLOAT_EQ (y (3, 0), 7 * 100 + 8 * 1000);
}

TEST (WorkedExamples, filmScalesThenShifts)
{
    // D = 2, S = 1, shift: scale_i = a_i·c + b_i, shift_i = a_{i+2}·c + b_{i+2}.
    nam::FiLM film (1, 2, true, 1);
    const std::vector<float> weights { 1, 2, 3, 4, 0.5f, 0.25f, -1, -2 };
    nam::WeightReader reader (weights);
    film.readWeights (reader);
    Eigen::MatrixXf x (2, 1), c (1, 1), scratch (4, 1);
    x << 10, 20;
    c << 2;
    film.process (x, c, scratch);
    EXPECT_FLOAT_EQ (x (0, 0), 10 * (1 * 2 + 0.5f) + (3 * 2 - 1));
    EXPECT_FLOAT_EQ (x (1, 0), 20 * (2 * 2 + 0.25f) + (4 * 2 - 2));
}

TEST (WorkedExamples, lstmSingleStep)
{
    const auto doc = document ("LSTM", { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", 1 } },
                               { 0.5f, -0.25f, 1.0f, 0.5f, -1.0f, 2.0f, 0.25f, 0.75f, // rows i, f, g, o; columns x, h
                                 0, 1, 0, -0.5f,                                     // biases
                                 0.1f, -0.2f,                                        // initial h and c
                                 2.0f, 0.05f });                                     // head
    expectNear (run (doc, { 0.3f }, false), { -0.1225132f });
}

json tinyWaveNet()
{
    return document ("WaveNet",
                     { { "layers", json::array ({ { { "input_size", 1 }, { "condition_size", 1 }, { "channels", 1 },
                                                     { "kernel_size", 2 }, { "dilations", { 1, 2 } }, { "activation", "Tanh" },
                                                     { "head_size", 1 }, { "head_bias", false } } }) },
                       { "head_scale", 0.02 } },
                     { 2.0f, 0.5f, -1.0f, 0.1f, 0.3f, 0.8f, 0.05f, 0.25f, 0.75f, -0.2f, -0.4f, 1.2f, 0.0f, 1.5f, 0.25f });
}

TEST (WorkedExamples, tinyWaveNetAfterPrewarm)
{
    expectNear (run (tinyWaveNet(), { 1.0f, 0.5f, -0.5f }), { -0.19774705f, 0.28424495f, 0.39284635f });
}

TEST (WorkedExamples, tinyWaveNetWithoutPrewarmStartsFromZeros)
{
    EXPECT_NEAR (run (tinyWaveNet(), { 1.0f }, false)[0], -0.2081477f, 1e-6f);
}

TEST (WorkedExamples, prewarmCountsOfTheNotes)
{
    EXPECT_EQ (nam::get_dsp (tinyWaveNet())->PrewarmSamples(), 1 + 1 + 2);
    EXPECT_EQ (nam::get_dsp (namtest::readJson (namtest::fixture ("wavenet.nam")))->PrewarmSamples(), 23);
    EXPECT_EQ (nam::get_dsp (namtest::readJson (namtest::fixture ("wavenet_a1_standard.nam")))->PrewarmSamples(), 4093);
    EXPECT_EQ (nam::get_dsp (namtest::readJson (namtest::fixture ("A2.nam")))->PrewarmSamples(), 6347);
}

//==============================================================================
// Hand-made captures. "layer" builds one layer array of width 1 whose pieces the cases switch on.

json layerArray (json extra)
{
    json array { { "input_size", 1 }, { "condition_size", 1 }, { "channels", 1 }, { "kernel_size", 1 }, { "dilations", { 1 } },
                 { "activation", "Hardtanh" }, { "head_size", 1 }, { "head_bias", false } };
    array.update (extra);
    return array;
}

json waveNet (json array, std::vector<float> weights, json extraConfig = json::object())
{
    json config { { "layers", json::array ({ std::move (array) }) }, { "head_scale", 1.0 } };
    config.update (extraConfig);
    return document ("WaveNet", std::move (config), std::move (weights));
}

struct HandCase
{
    const char* name;
    json doc;
    std::vector<float> input;
    std::vector<float> expected;
};

class HandMadeCapture : public testing::TestWithParam<HandCase>
{
};

TEST_P (HandMadeCapture, computesTheWorkedNumbers)
{
    expectNear (run (GetParam().doc, GetParam().input), GetParam().expected, 1e-5f);
}

const json noLayer1x1 { { "layer1x1", { { "active", false }, { "groups", 1 } } } };

json with (json a, const json& b)
{
    a.update (b);
    return a;
}

INSTANTIATE_TEST_SUITE_P (
    Options,
    HandMadeCapture,
    testing::Values (
        // z = [0.5, -1.0] for x = 1: gated tanh(0.5)·σ(-1); blended σ(-1)·tanh(0.5) + (1 - σ(-1))·0.5.
        HandCase { "gated",
                   waveNet (layerArray (with (noLayer1x1, { { "activation", "Tanh" }, { "gating_mode", "gated" } })),
                            { 1, 0.5f, -1, 0, 0, 0, 0, 1, 1 }),
                   { 1 },
                   { 0.1242824f } },
        HandCase { "blended",
                   waveNet (layerArray (with (noLayer1x1, { { "activation", "Tanh" }, { "gating_mode", "blended" },
                                                            { "secondary_activation", "Sigmoid" } })),
                            { 1, 0.5f, -1, 0, 0, 0, 0, 1, 1 }),
                   { 1 },
                   { 0.4898117f } },
        // Pre-convolution FiLM, scale 2c + 0.5 and shift c + 0.25 with c = x = 0.1: a = 0.1·0.7 + 0.35 = 0.42.
        HandCase { "conv_pre_film",
                   waveNet (layerArray ({ { "conv_pre_film", { { "shift", true } } } }),
                            { 1, 1, 0, 0, 1, 0, 2, 1, 0.5f, 0.25f, 1, 1 }),
                   { 0.1f },
                   { 0.42f } },
        // Two groups of the dilated convolution: u = (x, 2x), z = (3·u0, 5·u1), y = z0 + 10·z1 = 103x.
        HandCase { "groups_input",
                   waveNet (layerArray (with (noLayer1x1, { { "channels", 2 }, { "groups_input", 2 }, { "activation", "ReLU" } })),
                            { 1, 2, 3, 5, 0, 0, 0, 0, 1, 10, 1 }),
                   { 1 },
                   { 103 } },
        // Head kernel 2 with dilation 3 and a bias: y = 0.5 + 10·x[t-3] + x[t].
        HandCase { "head_dilation",
                   waveNet (layerArray (with (noLayer1x1, { { "activation", "ReLU" },
                                                            { "head", { { "out_channels", 1 }, { "kernel_size", 2 },
                                                                        { "head_dilation", 3 }, { "bias", true } } } })),
                            { 1, 1, 0, 0, 10, 1, 0.5f, 1 }),
                   { 1, 2, 3, 4, 5 },
                   { 1.5f, 2.5f, 3.5f, 14.5f, 25.5f } },
        // Post-stack head after head_scale 2: ReLU, conv 3w - 1, ReLU, conv with taps [10 (previous), 1 (current)].
        HandCase { "post_stack_head",
                   waveNet (layerArray (noLayer1x1), { 1, 1, 0, 0, 1, 3, -1, 10, 1, 0, 2 },
                            { { "head", { { "channels", 1 }, { "out_channels", 1 }, { "kernel_sizes", { 1, 2 } }, { "activation", "ReLU" } } } }),
                   { 0.5f, -0.25f, 0.25f },
                   { 2, 20, 0.5f } },
        // head1x1 with 2 outputs projects q: skip = (2q + 1, -q); the head sums 1·s0 + 4·s1 = 1 - 2q.
        HandCase { "head1x1",
                   waveNet (layerArray (with (noLayer1x1, { { "head1x1", { { "active", true }, { "out_channels", 2 }, { "groups", 1 } } } })),
                            { 1, 1, 0, 0, 2, -1, 1, 0, 1, 4, 1 }),
                   { 0.25f },
                   { 0.5f } }),
    [] (const auto& info) { return std::string (info.param.name); });

json twoLayerResidualFiLM (const char* mode)
{
    // Two identical layers; the second only shows the residual stream that the first leaves. layer1x1 doubles q
    // and its post-FiLM would triple that again (scale 3c with c = x = 1).
    json array = layerArray ({ { "dilations", { 1, 1 } }, { "activation", "ReLU" }, { "gating_mode", mode },
                               { "secondary_activation", "Hardtanh" }, { "layer1x1_post_film", { { "shift", false } } } });
    std::vector<float> weights { 1 };
    const bool blended = std::string (mode) == "blended";
    for (int layer = 0; layer < 2; ++layer)
    {
        if (blended)
            weights.insert (weights.end(), { 1, 0, 0, 1, 0, 0 }); // conv rows (u, 0) with biases (0, 1): α = 1; mixin 0
        else
            weights.insert (weights.end(), { 1, 0, 0 });
        weights.insert (weights.end(), { 2, 0, 3, 0 }); // layer1x1 2q, FiLM scale 3c
    }
    weights.insert (weights.end(), { 1, 1 });
    return waveNet (array, weights);
}

TEST (HandMadeCaptureResidual, layer1x1PostFiLMActsOnlyInBlendedLayers)
{
    // none: u1 = 1 + 2 = 3, output 1 + 3 = 4. blended: u1 = 1 + 2·3 = 7, output 1 + 7 = 8.
    expectNear (run (twoLayerResidualFiLM ("none"), { 1 }), { 4 });
    expectNear (run (twoLayerResidualFiLM ("blended"), { 1 }), { 8 });
}

TEST (HandMadeCaptureCondition, conditionDspFeedsMixinButNotTheRechannel)
{
    // The condition DSP doubles the input; the layer adds the conv of the raw input and the mixin of the
    // condition: z = x + 2x.
    json condition = document ("Linear", { { "receptive_field", 1 }, { "bias", false } }, { 2 });
    auto doc = waveNet (layerArray (noLayer1x1), { 1, 1, 0, 1, 1, 1 }, { { "condition_dsp", condition } });
    expectNear (run (doc, { 0.1f, 0.2f }), { 0.3f, 0.6f });
}

TEST (HandMadeCaptureLinear, firFilterWithBiasKeepsHistoryAcrossReset)
{
    auto model = nam::get_dsp (document ("Linear", { { "receptive_field", 3 }, { "bias", true } }, { 1, 0.5f, 0.25f, 0.1f }));
    model->Reset (48000.0, 4);
    std::vector<float> in { 1, 0, 0, 2 }, out (4);
    float* i = in.data();
    float* o = out.data();
    model->process (&i, &o, 4);
    expectNear (out, { 1.1f, 0.6f, 0.35f, 2.1f });
    model->Reset (48000.0, 2);
    in = { 0, 0 };
    model->process (&i, &o, 2);
    EXPECT_NEAR (out[0], 0.1f + 1.0f, 1e-6f);
    EXPECT_NEAR (out[1], 0.1f + 0.5f, 1e-6f);
}

//==============================================================================
TEST (Activations, formulasAtWorkedPoints)
{
    struct Case
    {
        json spec;
        float x, expected;
    };
    const Case cases[] {
        { "Tanh", 0.5f, 0.4621172f },
        { "Fasttanh", 0.5f, 0.461735f },
        { "Fasttanh", 2.0f, 0.963717f },
        { "Hardtanh", -3.0f, -1.0f },
        { "ReLU", -2.0f, 0.0f },
        { "LeakyReLU", -2.0f, -0.02f },
        { { { "type", "LeakyReLU" }, { "negative_slope", 0.05 } }, -2.0f, -0.1f },
        { { { "type", "PReLU" }, { "negative_slope", 0.2 } }, -2.0f, -0.4f },
        { "Sigmoid", -1.0f, 0.2689414f },
        { "SiLU", 1.0f, 0.7310586f },
        { "Hardswish", 1.0f, 1.0f * 4.0f / 6.0f },
        { "Hardswish", -4.0f, 0.0f },
        { "LeakyHardtanh", 3.0f, 1.0f + 2.0f * 0.01f },
        { { { "type", "LeakyHardTanh" }, { "min_val", 0.0 }, { "max_val", 0.9 }, { "min_slope", 0.0 }, { "max_slope", 0.02 } }, -1.0f, 0.0f },
        { "Softsign", 3.0f, 0.75f },
    };
    for (const auto& c : cases)
    {
        const auto activation = nam::activations::Activation::get_activation (nam::activations::ActivationConfig::fromJson (c.spec));
        ASSERT_NE (activation, nullptr) << c.spec.dump();
        Eigen::MatrixXf m (1, 1);
        m (0, 0) = c.x;
        activation->apply (m);
        EXPECT_NEAR (m (0, 0), c.expected, 2e-6f) << c.spec.dump();
    }
}

TEST (Activations, preluListAppliesOneSlopePerChannel)
{
    const auto activation = nam::activations::Activation::get_activation (
        nam::activations::ActivationConfig::fromJson ({ { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.5 } } }));
    EXPECT_EQ (activation->requiredChannels(), 2);
    Eigen::MatrixXf m (2, 2);
    m << -1, 2, -1, -4;
    activation->apply (m);
    EXPECT_FLOAT_EQ (m (0, 0), -0.1f);
    EXPECT_FLOAT_EQ (m (0, 1), 2.0f);
    EXPECT_FLOAT_EQ (m (1, 0), -0.5f);
    EXPECT_FLOAT_EQ (m (1, 1), -2.0f);
}

TEST (Activations, unknownNamesAreNotKnown)
{
    for (const char* name : { "Identity", "tanh", "LeakyHardTanh", "" })
        EXPECT_EQ (nam::activations::Activation::get_activation (std::string (name)), nullptr) << name;
}

} // namespace

} // namespace workedExamplesTest
