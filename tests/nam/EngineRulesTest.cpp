// What the engine refuses to build, which versions it accepts, and what Reset keeps.

#include "NamTestSupport.h"

#include <gtest/gtest.h>

namespace engineRulesTest
{
namespace
{
using nlohmann::json;

// A width-1 layer array with kernel 1, one dilation, Tanh and no head bias. Keys in `extra`
// replace the defaults through update.
json array (json extra = json::object())
{
    json a { { "input_size", 1 }, { "condition_size", 1 }, { "channels", 1 }, { "kernel_size", 1 }, { "dilations", { 1 } },
             { "activation", "Tanh" }, { "head_size", 1 }, { "head_bias", false } };
    a.update (extra);
    return a;
}

// Every weight is 0.1, so only the count matters. extraConfig is merged over the layers and
// head_scale entries.
json waveNet (json arrays, size_t weights, json extraConfig = json::object())
{
    json config { { "layers", std::move (arrays) }, { "head_scale", 1.0 } };
    config.update (extraConfig);
    return { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", std::move (config) },
             { "weights", std::vector<float> (weights, 0.1f) }, { "sample_rate", 48000 } };
}

// Each submodel is the minimal 8-weight WaveNet with its own max_value; the container itself
// carries no weights.
json container (json maxValues)
{
    json submodels = json::array();
    for (const auto& v : maxValues)
        submodels.push_back ({ { "max_value", v }, { "model", waveNet (json::array ({ array() }), 8) } });
    return { { "version", "0.7.0" }, { "architecture", "SlimmableContainer" }, { "config", { { "submodels", submodels } } }, { "weights", json::array() } };
}

// The base document builds, as the accepted-range test shows, so only the version decides the
// outcome.
json withVersion (const char* version)
{
    auto doc = waveNet (json::array ({ array() }), 8);
    doc["version"] = version;
    return doc;
}

struct Refusal
{
    // Used both to name the test instance and to pick out the weight_count case.
    const char* name;
    json doc;
};

class EngineRefuses : public testing::TestWithParam<Refusal>
{
};

TEST_P (EngineRefuses, withAnError)
{
    try
    {
        // Any exception counts as a refusal; a model that builds fails the case.
        nam::get_dsp (GetParam().doc);
        ADD_FAILURE() << "built";
    }
    catch (const std::exception& e)
    {
        // Only the case about the count may be refused for its weights.
        const bool aboutWeights = std::string (e.what()).find ("weight") != std::string::npos;
        // The match goes both ways: the weight_count case must name weights, and any other case
        // fails if its error does.
        EXPECT_EQ (aboutWeights, std::string (GetParam().name) == "weight_count") << e.what();
    }
}

// A width-1 layer array with layer1x1 needs 7 weights (rechannel 1, conv 2, mixin 1, layer1x1 2, head 1), then head_scale:
// every case below has the count its shape needs, so that only the named fault can refuse it.
INSTANTIATE_TEST_SUITE_P (
    Shapes,
    EngineRefuses,
    testing::Values (
        Refusal { "input_size_not_the_model_inputs", waveNet (json::array ({ array ({ { "input_size", 2 } }) }), 9) },
        Refusal { "condition_size_not_the_condition", waveNet (json::array ({ array ({ { "condition_size", 2 } }) }), 9) },
        Refusal { "chained_input_size", waveNet (json::array ({ array(), array ({ { "input_size", 2 } }) }), 16) },
        Refusal { "chained_head_width", waveNet (json::array ({ array ({ { "head_size", 2 } }), array() }), 16) },
        Refusal { "prelu_slopes_not_channels", waveNet (json::array ({ array ({ { "activation", { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } } } }) }), 8) },
        Refusal { "unknown_activation", waveNet (json::array ({ array ({ { "activation", "Identity" } }) }), 8) },
        Refusal { "weight_count", waveNet (json::array ({ array() }), 9) },
        Refusal { "film_null", waveNet (json::array ({ array ({ { "conv_pre_film", nullptr } }) }), 12) },
        Refusal { "film_true", waveNet (json::array ({ array ({ { "conv_pre_film", true } }) }), 12) },
        Refusal { "layer1x1_post_film_without_layer1x1",
                  waveNet (json::array ({ array ({ { "layer1x1", { { "active", false }, { "groups", 1 } } }, { "layer1x1_post_film", { { "active", true } } } }) }), 10) },
        Refusal { "both_kernel_keys", waveNet (json::array ({ array ({ { "kernel_sizes", { 1 } } }) }), 8) },
        Refusal { "residual_without_layer1x1", waveNet (json::array ({ array ({ { "bottleneck", 2 }, { "layer1x1", { { "active", false }, { "groups", 1 } } } }) }), 10) },
        Refusal { "slimmable_method", waveNet (json::array ({ array ({ { "slimmable", { { "method", "prune" } } } }) }), 8) },
        Refusal { "slimmable_channels", waveNet (json::array ({ array ({ { "slimmable", { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", { 2 } } } } } } }) }), 8) },
        Refusal { "container_not_increasing", container ({ 0.5, 0.5, 1.0 }) },
        Refusal { "container_last_below_one", container ({ 0.5, 0.9 }) },
        Refusal { "convnet", json { { "version", "0.5.4" }, { "architecture", "ConvNet" }, { "config", json::object() }, { "weights", json::array() } } },
        Refusal { "version_two_parts", withVersion ("0.7") },
        Refusal { "version_too_old", withVersion ("0.4.9") },
        Refusal { "version_major", withVersion ("1.0.0") },
        Refusal { "version_minor", withVersion ("0.8.0") }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EngineVersions, acceptedRange)
{
    // Versions from 0.5.0 to 0.7.2 build. The refusal cases reject 0.4.9, 0.8.0, 1.0.0 and the
    // two-part "0.7".
    for (const char* version : { "0.5.0", "0.6.3", "0.7.0", "0.7.2" })
        EXPECT_NO_THROW (nam::get_dsp (withVersion (version))) << version;
}

TEST (EngineReset, waveNetStartsAfreshButLstmCarriesOn)
{
    auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    in.resize (2000);

    // WaveNet: Reset re-creates the histories, so a used model plays exactly like a fresh one.
    auto used = nam::get_dsp (namtest::readJson (namtest::fixture ("wavenet.nam")));
    used->Reset (48000.0, 64);
    // A first render leaves the histories changed, so the second Reset has real state to clear.
    namtest::render (*used, in, 64);
    used->Reset (48000.0, 64);
    // The match must be exact against a freshly loaded copy rendered at the same block size.
    EXPECT_EQ (namtest::render (*used, in, 64), namtest::renderDocument (namtest::readJson (namtest::fixture ("wavenet.nam")), in, 64));

    // LSTM without prewarm: Reset keeps the hidden and cell state, so the second run starts elsewhere.
    auto lstm = nam::get_dsp (namtest::readJson (namtest::fixture ("lstm.nam")), nam::DspLoadOptions { false });
    lstm->Reset (48000.0, 64);
    const auto first = namtest::render (*lstm, in, 64);
    lstm->Reset (48000.0, 64);
    // Only the first sample is compared: it is enough to show that the carried state changes the
    // output from the start.
    EXPECT_NE (namtest::render (*lstm, in, 64)[0], first[0]);
}

TEST (EngineReset, oversizedCallsRunInPieces)
{
    // A call longer than the prepared block is run in pieces instead of overrunning the buffers.
    auto in = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    in.resize (1000);
    const auto doc = namtest::readJson (namtest::fixture ("wavenet_a2_max.nam"));
    auto model = nam::get_dsp (doc);
    model->Reset (48000.0, 64);
    // One call of 1000 samples after preparing for 64. It is compared within a tolerance, because
    // running in pieces may round differently from the 64-sample reference.
    const auto whole = namtest::render (*model, in, 1000);
    const auto blocks = namtest::renderDocument (doc, in, 64);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR (whole[i], blocks[i], 1e-6f) << i;
}

} // namespace

namespace
{
TEST (EngineSlimmable, narrowModelKeepsTheLeadingRowsAndColumns)
{
    // Width 2, narrowed to 1: rechannel [2, 1], conv [[3, 1], [1, 1]] + [0.5, 0], mixin [0.2, 1], layer1x1 (unused by
    // the only layer's output), head [0.5, 1], head_scale 2. For x = 0.5:
    //   full:   u = (1, 0.5), z = (3 + 0.5 + 0.5 + 0.1, 1 + 0.5 + 0 + 0.5) = (4.1, 2), y = 2·(0.5·4.1 + 2) = 8.1
    //   narrow: u = 1, z = 3 + 0.5 + 0.1 = 3.6, y = 2·0.5·3.6 = 3.6
    const json doc { { "version", "0.7.0" },
                     { "architecture", "WaveNet" },
                     { "config",
                       { { "layers", json::array ({ array ({ { "channels", 2 }, { "activation", "ReLU" },
                                                             { "slimmable", { { "method", "slice_channels_uniform" },
                                                                              { "kwargs", { { "allowed_channels", { 1, 2 } } } } } } }) }) },
                         { "head_scale", 0.02 } } },
                     { "weights", { 2, 1, 3, 1, 1, 1, 0.5, 0, 0.2, 1, 1, 1, 1, 1, 0, 0, 0.5, 1, 2 } },
                     { "sample_rate", 48000 } };
    auto model = nam::get_dsp (doc);
    // With allowed widths 1 and 2, the single breakpoint reported is 0.5.
    EXPECT_EQ (model->GetSlimmableSizeBreakpoints(), std::vector<double> { 0.5 });
    model->Reset (48000.0, 4);
    const std::vector<float> in { 0.5f };
    EXPECT_NEAR (namtest::render (*model, in, 1)[0], 8.1f, 1e-5f);
    // Size 0.0 picks width 1. Size 0.99 below returns the full result, so sizes at or above the
    // breakpoint select width 2.
    model->SetSlimmableSize (0.0);
    EXPECT_NEAR (namtest::render (*model, in, 1)[0], 3.6f, 1e-5f);
    model->SetSlimmableSize (0.99);
    EXPECT_NEAR (namtest::render (*model, in, 1)[0], 8.1f, 1e-5f);
}
} // namespace

} // namespace engineRulesTest
