#pragma once

// Small captures written here, each exercising one feature of the format alone, for the kernel tests and the
// benchmarks. Their weights are random but scaled so that the signal neither dies out nor saturates.

#include "nam/conv.h"
#include "nam/lstm.h"
#include "nam/wavenet.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace namtest
{
/** One layer array and what it turns on. */
struct WaveNetShape
{
    int channels = 8;
    int bottleneck = 8;
    std::string gating = "none";
    nlohmann::json activation = "Tanh";
    nlohmann::json secondary = "Sigmoid";
    int kernelSize = 3;
    std::vector<int> dilations { 1, 2, 4, 8, 16, 32, 64, 128 };
    int groupsInput = 1, groupsMixin = 1;
    bool layer1x1 = true;
    int layer1x1Groups = 1;
    int head1x1Out = 0; // 0: no head 1x1
    int head1x1Groups = 1;
    std::array<bool, nam::wavenet::numFiLMSlots> films {};
    bool filmShift = true;
    int filmGroups = 1;
    int conditionSize = 1;
    int headOut = 1;
    float headScale = 0.5f;
};

inline std::vector<float> randomWeights (size_t count, unsigned seed, float scale)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back (uniform (random) * scale);
    return values;
}

/** The config of one array of that shape. */
inline nlohmann::json layerArrayConfig (const WaveNetShape& s, int inputSize)
{
    nlohmann::json a { { "input_size", inputSize },
                       { "condition_size", s.conditionSize },
                       { "channels", s.channels },
                       { "bottleneck", s.bottleneck },
                       { "kernel_size", s.kernelSize },
                       { "dilations", s.dilations },
                       { "activation", s.activation },
                       { "gating_mode", s.gating },
                       { "secondary_activation", s.secondary },
                       { "groups_input", s.groupsInput },
                       { "groups_input_mixin", s.groupsMixin },
                       { "layer1x1", { { "active", s.layer1x1 }, { "groups", s.layer1x1Groups } } },
                       { "head1x1", { { "active", s.head1x1Out > 0 }, { "out_channels", s.head1x1Out }, { "groups", s.head1x1Groups } } },
                       { "head", { { "out_channels", s.headOut }, { "kernel_size", 1 }, { "bias", true } } } };
    for (size_t slot = 0; slot < s.films.size(); ++slot)
        a[nam::wavenet::filmKeys[slot]] = nlohmann::json { { "active", s.films[slot] }, { "shift", s.filmShift }, { "groups", s.filmGroups } };
    return a;
}

/** The weights a one-array WaveNet of that shape reads, head_scale included. */
inline size_t waveNetWeightCount (const WaveNetShape& s, int inputSize)
{
    const auto config = nam::wavenet::parse_config_json ({ { "layers", { layerArrayConfig (s, inputSize) } }, { "head_scale", 1.0 } }, 48000.0);
    const auto& p = config.layers.front();
    size_t count = nam::Conv1x1::weightCount (inputSize, p.channels, false, 1);
    for (size_t l = 0; l < p.dilations.size(); ++l)
    {
        count += nam::Conv1D::weightCount (p.channels, p.convWidth (l), p.kernel_sizes[l], true, p.groups_input);
        count += nam::Conv1x1::weightCount (p.condition_size, p.convWidth (l), false, p.groups_input_mixin);
        if (p.layer1x1.active)
            count += nam::Conv1x1::weightCount (p.bottleneck, p.channels, true, p.layer1x1.groups);
        if (p.head1x1.active)
            count += nam::Conv1x1::weightCount (p.bottleneck, p.head1x1.out_channels, true, p.head1x1.groups);
        for (int slot = 0; slot < nam::wavenet::numFiLMSlots; ++slot)
            if (p.films[(size_t) slot].active)
                count += nam::FiLM::weightCount (p.condition_size, p.filmChannels ((nam::wavenet::FiLMSlot) slot, l),
                                                 p.films[(size_t) slot].shift, p.films[(size_t) slot].groups);
    }
    return count + nam::Conv1D::weightCount (p.headInputSize(), p.head.out_channels, 1, true, 1) + 1;
}

/** A mono WaveNet of one array of that shape; condition, when given, is its condition DSP's document. */
inline nlohmann::json syntheticWaveNet (const WaveNetShape& s, unsigned seed, const nlohmann::json& condition = nullptr)
{
    const int inputSize = 1;
    auto weights = randomWeights (waveNetWeightCount (s, inputSize) - 1, seed, 0.8f / std::sqrt ((float) s.channels));
    weights.push_back (s.headScale);
    nlohmann::json config { { "layers", { layerArrayConfig (s, inputSize) } }, { "head_scale", s.headScale } };
    if (! condition.is_null())
        config["condition_dsp"] = condition;
    return { { "version", "0.7.0" }, { "architecture", "WaveNet" }, { "config", config }, { "weights", weights }, { "sample_rate", 48000 } };
}

/** An LSTM of `layers` layers of `hidden` cells. */
inline nlohmann::json syntheticLstm (int layers, int hidden, unsigned seed)
{
    const auto count = nam::lstm::LSTM::weightCount (layers, 1, hidden, 1);
    return { { "version", "0.5.4" },
             { "architecture", "LSTM" },
             { "config", { { "num_layers", layers }, { "input_size", 1 }, { "hidden_size", hidden } } },
             { "weights", randomWeights (count, seed, 0.9f / std::sqrt ((float) hidden)) },
             { "sample_rate", 48000 } };
}

/** A Linear capture of `taps` taps with a bias: a decaying random response. */
inline nlohmann::json syntheticLinear (int taps, unsigned seed)
{
    auto weights = randomWeights ((size_t) taps, seed, 0.3f);
    for (int i = 0; i < taps; ++i)
        weights[(size_t) i] *= std::exp (-3.0f * (float) i / (float) taps);
    weights.push_back (0.01f);
    return { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", taps }, { "bias", true } } },
             { "weights", weights }, { "sample_rate", 48000 } };
}

/** The feature captures by name: each turns on one feature of a small 8-channel WaveNet. */
struct FeatureCapture
{
    const char* name;
    nlohmann::json document;
};

inline std::vector<FeatureCapture> featureCaptures()
{
    using namespace nam::wavenet;
    std::vector<FeatureCapture> captures;
    const auto add = [&captures] (const char* name, const WaveNetShape& shape, const nlohmann::json& condition = nullptr)
    { captures.push_back ({ name, syntheticWaveNet (shape, (unsigned) captures.size() + 7u, condition) }); };

    WaveNetShape gated;
    gated.gating = "gated";
    add ("gated", gated);

    WaveNetShape blended;
    blended.gating = "blended";
    blended.secondary = { { "type", "LeakyHardtanh" }, { "min_val", 0.0 }, { "max_val", 0.9 }, { "min_slope", 0.0 }, { "max_slope", 0.02 } };
    add ("blended", blended);

    WaveNetShape film;
    film.films.fill (true);
    film.gating = "blended"; // the residual's post-FiLM acts in blended layers only
    film.head1x1Out = 8;
    add ("film", film);

    // One FiLM position at a time, without shift.
    for (int slot = 0; slot < numFiLMSlots; ++slot)
    {
        WaveNetShape one;
        one.films[(size_t) slot] = true;
        one.filmShift = false;
        one.gating = slot == layer1x1_post_film ? "blended" : "none";
        if (slot == head1x1_post_film)
            one.head1x1Out = 4;
        captures.push_back ({ filmKeys[(size_t) slot], syntheticWaveNet (one, 100u + (unsigned) slot) });
    }

    WaveNetShape grouped;
    grouped.groupsInput = 2;
    grouped.layer1x1Groups = 4;
    add ("grouped", grouped);

    WaveNetShape head;
    head.bottleneck = 4;
    head.head1x1Out = 4;
    head.head1x1Groups = 2;
    head.headScale = 0.02f;
    add ("head1x1", head);

    // A plain 3-channel WaveNet whose 2 outputs condition the main one.
    WaveNetShape inner;
    inner.channels = inner.bottleneck = 3;
    inner.dilations = { 1, 2, 4 };
    inner.headOut = 2;
    WaveNetShape outer;
    outer.conditionSize = 2;
    outer.groupsMixin = 2;
    add ("condition_dsp", outer, syntheticWaveNet (inner, 3u));
    return captures;
}

} // namespace namtest
