/*
 * Turns a WaveNet "config" object into parameter structs, then builds and runs the model from
 * them. parse_config_json fills each LayerArrayParams with one entry per layer, taking either a
 * single value for every layer or a list. The WaveNet constructor cross-checks the shapes, builds
 * the arrays of layers, and reads the flat weight list in a fixed order, ending with the head
 * scale. ResetState sizes every block buffer, so it must run before processPiece. processPiece
 * then copies the input, optionally runs the condition DSP, chains the arrays (or the fused stack)
 * and finishes with the optional post-stack head.
 */
#include "wavenet.h"

#include "fused_wavenet.h"
#include "isa.h"
#include "numbers.h"
#include "slimmable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{
// The order of these keys is the FiLMSlot order. filmFrom reads each slot's key from it, and
// Layer::readWeights reads the FiLM weights in slot order, so reordering this list would pair keys
// with the wrong slots.
const std::array<const char*, numFiLMSlots> filmKeys { "conv_pre_film",         "conv_post_film",       "input_mixin_pre_film",
                                                       "input_mixin_post_film", "activation_pre_film",  "activation_post_film",
                                                       "layer1x1_post_film",    "head1x1_post_film" };

namespace
{
using nlohmann::json;
using activations::Activation;
using activations::ActivationConfig;

// Being [[noreturn]], fail lets functions such as gatingFrom end on a call to it without a return
// statement.
[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error ("WaveNet: " + message);
}

// An explicit null counts as absent here, so "bottleneck": null falls back to the default. Checks
// that use contains() instead treat a null value as present.
bool present (const json& object, const char* key)
{
    const auto it = object.find (key);
    return it != object.end() && ! it->is_null();
}

/** An integer, or a list of exactly n integers. */
std::vector<int> perLayerInts (const json& value, size_t n, const char* key)
{
    // For n = 4, a plain 3 becomes {3, 3, 3, 3}. A list such as [1, 2] is refused because it has
    // two entries, not four.
    if (value.is_array())
    {
        if (value.size() != n)
            fail (std::string ("\"") + key + "\" must have one entry per layer.");
        return checkedInts (value);
    }
    return std::vector<int> (n, checkedInt (value));
}

// get<std::string> throws from the json library when the value is not a string, before any name is
// compared.
GatingMode gatingFrom (const json& value)
{
    const auto name = value.get<std::string>();
    if (name == "none")
        return GatingMode::NONE;
    if (name == "gated")
        return GatingMode::GATED;
    if (name == "blended")
        return GatingMode::BLENDED;
    fail ("unknown gating mode \"" + name + "\".");
}

// A missing key or false leaves the FiLM inactive. Only an object is accepted otherwise, so true
// or null is refused. Inside the object, "active" and "shift" default to true and "groups"
// defaults to 1.
FiLMParams filmFrom (const json& array, const char* key)
{
    FiLMParams film;
    const auto it = array.find (key);
    if (it == array.end() || (it->is_boolean() && ! it->get<bool>()))
        return film;
    if (! it->is_object())
        fail (std::string ("\"") + key + "\" must be false or an object.");
    film.active = it->value ("active", true);
    film.shift = it->value ("shift", true);
    film.groups = checkedIntOr (*it, "groups", 1);
    return film;
}

LayerArrayParams layerArrayFrom (const json& a)
{
    if (! a.is_object())
        fail ("each layer array must be an object.");
    LayerArrayParams p;
    p.input_size = checkedInt (a.at ("input_size"));
    p.condition_size = checkedInt (a.at ("condition_size"));
    p.channels = checkedInt (a.at ("channels"));
    // Without a bottleneck the layers are as wide as the channels. Layer's constructor requires
    // exactly this whenever layer1x1 is inactive.
    p.bottleneck = present (a, "bottleneck") ? checkedInt (a["bottleneck"]) : p.channels;
    p.dilations = checkedInts (a.at ("dilations"));
    const auto n = p.dilations.size();
    if (n == 0)
        fail ("a layer array needs at least one dilation.");

    // contains() is used here, so a key that is present but null still counts toward the "exactly
    // one" rule.
    const bool hasKernel = a.contains ("kernel_size"), hasKernels = a.contains ("kernel_sizes");
    if (hasKernel == hasKernels)
        fail ("a layer array needs exactly one of \"kernel_size\" and \"kernel_sizes\".");
    p.kernel_sizes = perLayerInts (hasKernel ? a["kernel_size"] : a["kernel_sizes"], n, hasKernel ? "kernel_size" : "kernel_sizes");

    // A single activation is copied to every layer. A list must match the number of dilations,
    // which defines the layer count.
    const auto& activation = a.at ("activation");
    if (activation.is_array())
    {
        if (activation.size() != n)
            fail ("\"activation\" must have one entry per layer.");
        for (const auto& each : activation)
            p.activations.push_back (ActivationConfig::fromJson (each));
    }
    else
    {
        p.activations.assign (n, ActivationConfig::fromJson (activation));
    }

    // modeList records whether the modes came as a list. A per-layer list of secondary activations
    // is only accepted in that case.
    bool modeList = false;
    // "gating_mode" takes precedence over the boolean "gated", which only chooses between GATED
    // and NONE for all layers. Without either key, no layer gates.
    if (a.contains ("gating_mode"))
    {
        const auto& modes = a["gating_mode"];
        if (modes.is_array())
        {
            if (modes.size() != n)
                fail ("\"gating_mode\" must have one entry per layer.");
            for (const auto& mode : modes)
                p.gating_modes.push_back (gatingFrom (mode));
            modeList = true;
        }
        else
        {
            p.gating_modes.assign (n, gatingFrom (modes));
        }
    }
    else if (a.contains ("gated"))
    {
        p.gating_modes.assign (n, a["gated"].get<bool>() ? GatingMode::GATED : GatingMode::NONE);
    }
    else
    {
        p.gating_modes.assign (n, GatingMode::NONE);
    }

    // Every layer starts with a Sigmoid secondary activation. Only gating layers are overwritten
    // below, and only when "gating_mode" was given, so a config using "gated" always gates through
    // Sigmoid.
    p.secondary_activations.assign (n, ActivationConfig { "Sigmoid", nullptr });
    const bool anyGate = std::any_of (p.gating_modes.begin(), p.gating_modes.end(), [] (auto m) { return m != GatingMode::NONE; });
    if (anyGate && a.contains ("gating_mode") && a.contains ("secondary_activation"))
    {
        const auto& secondary = a["secondary_activation"];
        if (secondary.is_array())
        {
            if (! modeList || secondary.size() != n)
                fail ("\"secondary_activation\" must be one activation, or one per layer with a list of gating modes.");
            for (size_t i = 0; i < n; ++i)
                if (p.gating_modes[i] != GatingMode::NONE)
                    p.secondary_activations[i] = ActivationConfig::fromJson (secondary[i]);
        }
        else
        {
            const auto one = ActivationConfig::fromJson (secondary);
            for (size_t i = 0; i < n; ++i)
                if (p.gating_modes[i] != GatingMode::NONE)
                    p.secondary_activations[i] = one;
        }
    }

    p.groups_input = present (a, "groups_input") ? checkedInt (a["groups_input"]) : 1;
    p.groups_input_mixin = present (a, "groups_input_mixin") ? checkedInt (a["groups_input_mixin"]) : 1;
    // When layer1x1 is given, both "active" and "groups" are required, because at() throws if
    // either is missing. Otherwise the struct defaults apply: active, one group.
    if (present (a, "layer1x1"))
    {
        p.layer1x1.active = a["layer1x1"].at ("active").get<bool>();
        p.layer1x1.groups = checkedInt (a["layer1x1"].at ("groups"));
    }
    if (present (a, "head1x1"))
    {
        p.head1x1.active = a["head1x1"].at ("active").get<bool>();
        p.head1x1.out_channels = checkedInt (a["head1x1"].at ("out_channels"));
        p.head1x1.groups = checkedInt (a["head1x1"].at ("groups"));
    }
    // Under the older "head_size"/"head_bias" form, kernel_size and head_dilation keep their
    // default of 1.
    if (present (a, "head"))
    {
        const auto& head = a["head"];
        p.head.out_channels = checkedInt (head.at ("out_channels"));
        p.head.kernel_size = checkedInt (head.at ("kernel_size"));
        p.head.bias = head.at ("bias").get<bool>();
        p.head.head_dilation = present (head, "head_dilation") ? checkedInt (head["head_dilation"]) : 1;
    }
    else
    {
        p.head.out_channels = checkedInt (a.at ("head_size"));
        p.head.bias = a.at ("head_bias").get<bool>();
    }

    // After all slots are read, FiLMs that sit after a 1x1 convolution are refused if that
    // convolution is inactive.
    for (int slot = 0; slot < numFiLMSlots; ++slot)
        p.films[(size_t) slot] = filmFrom (a, filmKeys[(size_t) slot]);
    if (p.films[layer1x1_post_film].active && ! p.layer1x1.active)
        fail ("\"layer1x1_post_film\" needs an active layer1x1.");
    if (p.films[head1x1_post_film].active && ! p.head1x1.active)
        fail ("\"head1x1_post_film\" needs an active head1x1.");
    return p;
}

/** Reads "slimmable" for every array; returns whether the document is slimmable. */
bool readSlimmable (const json& arrays, std::vector<LayerArrayParams>& params)
{
    // The first pass only learns whether any array uses the supported method. That result decides
    // below whether an array whose slimmable object has no method is an error or is skipped.
    constexpr const char* method = "slice_channels_uniform";
    bool any = false;
    for (const auto& a : arrays)
    {
        const auto it = a.find ("slimmable");
        if (it != a.end() && it->is_object() && it->value ("method", std::string()) == method)
            any = true;
    }
    for (size_t i = 0; i < params.size(); ++i)
    {
        // arrays and params have equal length, because parse_config_json pushes one
        // LayerArrayParams per array before calling this.
        const auto it = arrays[i].find ("slimmable");
        if (it == arrays[i].end() || ! it->is_object())
            continue;
        const auto name = it->value ("method", std::string());
        // A differently named method always fails. An empty or missing name fails only when
        // another array is slimmable. For example, arrays with {"method":
        // "slice_channels_uniform"} and {} are refused, while {} alone is ignored.
        if (name != method && (any || ! name.empty()))
            fail ("unsupported slimmable method \"" + name + "\".");
        if (name != method)
            continue;
        auto& p = params[i];
        const auto kwargs = it->find ("kwargs");
        if (kwargs != it->end() && kwargs->is_object() && kwargs->contains ("allowed_channels"))
        {
            p.allowed_channels = checkedInts ((*kwargs)["allowed_channels"]);
        }
        else
        {
            // Without explicit kwargs, every width from 1 up to the array's channels is allowed.
            // For channels = 4 that gives {1, 2, 3, 4}.
            for (int c = 1; c <= p.channels; ++c)
                p.allowed_channels.push_back (c);
        }
        // std::is_sorted checks for a non-decreasing order. The last entry must equal channels, so
        // the full-width model is always one of the allowed widths.
        if (p.allowed_channels.empty() || p.allowed_channels.back() != p.channels || p.allowed_channels.front() < 1
            || ! std::is_sorted (p.allowed_channels.begin(), p.allowed_channels.end()))
            fail ("\"allowed_channels\" must ascend and end at the array's channels.");
    }
    return any;
}

// requiredChannels() of 0 means the activation has no per-channel parameters. Otherwise its count
// must equal the rows it is applied to. Calling resolve with channels = 0 therefore refuses any
// activation that has per-channel parameters.
Activation::Ptr resolve (const ActivationConfig& config, int channels)
{
    auto activation = Activation::get_activation (config);
    if (activation == nullptr)
        fail ("unknown activation \"" + config.type + "\".");
    if (activation->requiredChannels() != 0 && activation->requiredChannels() != channels)
        fail ("activation \"" + config.type + "\" has a different number of per-channel parameters than channels.");
    return activation;
}

} // namespace

//==============================================================================
int LayerArrayParams::filmChannels (FiLMSlot slot, size_t layer) const
{
    // Each slot modulates the signal at its point in Layer::process. For a gated layer with
    // bottleneck 8, conv_post_film covers 16 rows and activation_post_film covers 8.
    switch (slot)
    {
        case conv_pre_film:
        case layer1x1_post_film: return channels;
        case conv_post_film:
        case input_mixin_post_film:
        case activation_pre_film: return convWidth (layer);
        case input_mixin_pre_film: return condition_size;
        case activation_post_film: return bottleneck;
        case head1x1_post_film: return headInputSize();
        case numFiLMSlots: break;
    }
    return 0;
}

// Only the shape of each array is filled in here. The cross-array size checks happen in the
// WaveNet constructor.
WaveNetConfig parse_config_json (const nlohmann::json& config, double sampleRate)
{
    if (! config.is_object())
        fail ("\"config\" must be an object.");
    WaveNetConfig result;
    result.sample_rate = sampleRate;
    const auto& arrays = config.at ("layers");
    if (! arrays.is_array() || arrays.empty())
        fail ("\"layers\" must be a non-empty list.");
    // head_scale is only type-checked here. The scale actually applied is the final value of the
    // weight list, read in the WaveNet constructor.
    if (! config.at ("head_scale").is_number())
        fail ("\"head_scale\" must be a number.");
    for (const auto& a : arrays)
        result.layers.push_back (layerArrayFrom (a));
    // This must run after every array is parsed, because it writes allowed_channels into the
    // params already collected.
    result.slimmable = readSlimmable (arrays, result.layers);
    result.in_channels = present (config, "in_channels") ? checkedInt (config["in_channels"]) : 1;
    result.has_condition_dsp = present (config, "condition_dsp");

    if (present (config, "head"))
    {
        const auto& head = config["head"];
        PostStackHeadParams post;
        post.channels = checkedInt (head.at ("channels"));
        post.out_channels = checkedInt (head.at ("out_channels"));
        post.kernel_sizes = checkedInts (head.at ("kernel_sizes"));
        post.activation = ActivationConfig::fromJson (head.at ("activation"));
        // The post-stack head reads the last array's head output, so its in_channels defaults to
        // that width and must equal it.
        const auto lastHead = result.layers.back().head.out_channels;
        post.in_channels = present (head, "in_channels") ? checkedInt (head["in_channels"]) : lastHead;
        if (post.kernel_sizes.empty())
            fail ("the output head needs at least one kernel size.");
        if (post.in_channels != lastHead)
            fail ("the output head's \"in_channels\" must equal the last layer array's head size.");
        if (result.slimmable)
            fail ("a slimmable WaveNet cannot have an output head.");
        result.head = post;
    }
    return result;
}

//==============================================================================
Layer::Layer (const LayerArrayParams& p, size_t index)
    : channels (p.channels),
      bottleneck (p.bottleneck),
      convWidth (p.convWidth (index)),
      conditionSize (p.condition_size),
      headWidth (p.headInputSize()),
      mode (p.gating_modes[index]),
      conv (p.channels, p.convWidth (index), p.kernel_sizes[index], p.dilations[index], true, p.groups_input),
      mixin (p.condition_size, p.convWidth (index), false, p.groups_input_mixin)
{
    // layer1x1 projects the bottleneck back to the channels for the residual add. Without it
    // nothing is added to the residual stream, and this check keeps the widths equal.
    if (p.layer1x1.active)
        layer1x1.emplace (bottleneck, channels, true, p.layer1x1.groups);
    else if (bottleneck != channels)
        fail ("without layer1x1 the bottleneck must equal the channels.");
    if (p.head1x1.active)
        head1x1.emplace (bottleneck, headWidth, true, p.head1x1.groups);
    // Each active FiLM is driven by the conditioning signal (conditionSize rows) and modulates
    // filmChannels rows of its slot.
    for (int slot = 0; slot < numFiLMSlots; ++slot)
    {
        const auto& film = p.films[(size_t) slot];
        if (film.active)
            films[(size_t) slot].emplace (conditionSize, p.filmChannels ((FiLMSlot) slot, index), film.shift, film.groups);
    }
    // An ungated activation covers the whole convolution output (convWidth, which then equals
    // bottleneck). When gating, the primary and secondary activations each cover one half of
    // bottleneck rows.
    activation = resolve (p.activations[index], mode == GatingMode::NONE ? convWidth : bottleneck);
    if (mode != GatingMode::NONE)
        secondary = resolve (p.secondary_activations[index], bottleneck);
}

// This order has to match the layout of the weight list. Swapping any two reads shifts every
// weight that follows, without any error.
void Layer::readWeights (WeightReader& reader)
{
    conv.readWeights (reader);
    mixin.readWeights (reader);
    if (layer1x1)
        layer1x1->readWeights (reader);
    if (head1x1)
        head1x1->readWeights (reader);
    for (auto& film : films)
        if (film)
            film->readWeights (reader);
}

// The indices match the buffer order in LayerArray::setMaxBlock: preFiLM, z, mix, condition, top,
// residual, skip, film. Each index keeps the largest need of any layer, because one LayerScratch
// serves all layers in turn.
void Layer::scratchRows (std::array<int, 8>& rows) const
{
    const auto grow = [&rows] (size_t i, int n) { rows[i] = std::max (rows[i], n); };
    if (films[conv_pre_film])
        grow (0, channels);
    // mix (index 2), residual (index 5) and skip (index 6) are sized for every layer, even when
    // process never uses them.
    grow (1, convWidth);
    grow (2, convWidth);
    if (films[input_mixin_pre_film])
        grow (3, conditionSize);
    if (mode == GatingMode::BLENDED)
        grow (4, bottleneck);
    grow (5, channels);
    grow (6, headWidth);
    for (const auto& film : films)
        if (film)
            grow (7, film->scratchRows());
}

void Layer::process (Block u, ConstBlock c, Block headSum, LayerScratch& s)
{
    const auto frames = u.cols();
    // z is a view of the top rows of the shared scratch. Every later step writes into these rows
    // in place.
    auto z = s.z.block (0, 0, convWidth, frames);

    // 1. Dilated convolution of the (optionally modulated) residual stream.
    if (films[conv_pre_film])
    {
        // The FiLM works on a copy so that u itself is not modulated, since the residual add later
        // in this method writes into u.
        auto a = s.preFiLM.block (0, 0, channels, frames);
        a = u;
        films[conv_pre_film]->process (a, c, s.film);
        conv.process (a, z);
    }
    else
    {
        conv.process (u, z);
    }
    if (films[conv_post_film])
        films[conv_post_film]->process (z, c, s.film);

    // 2. and 3. The input mixin of the condition, added to the convolution.
    if (films[input_mixin_pre_film] || films[input_mixin_post_film])
    {
        auto m = s.mix.block (0, 0, convWidth, frames);
        if (films[input_mixin_pre_film])
        {
            // c is read-only, so it is copied before the FiLM modulates it. The FiLM is still
            // conditioned on the unmodified c.
            auto cm = s.condition.block (0, 0, conditionSize, frames);
            cm = c;
            films[input_mixin_pre_film]->process (cm, c, s.film);
            mixin.process (cm, m);
        }
        else
        {
            mixin.process (c, m);
        }
        if (films[input_mixin_post_film])
            films[input_mixin_post_film]->process (m, c, s.film);
        z += m;
    }
    else
    {
        // With no mixin FiLM, the mixin adds straight into z and the mix buffer is not used.
        mixin.processAdd (c, z);
    }
    if (films[activation_pre_film])
        films[activation_pre_film]->process (z, c, s.film);

    // 4. The activation leaves q in the top rows of z.
    auto q = s.z.block (0, 0, bottleneck, frames);
    switch (mode)
    {
        case GatingMode::NONE:
            activation->apply (z);
            break;
        case GatingMode::GATED:
        {
            auto gate = s.z.block (bottleneck, 0, bottleneck, frames);
            activation->apply (q);
            secondary->apply (gate);
            q.array() *= gate.array();
            break;
        }
        case GatingMode::BLENDED:
        {
            auto gate = s.z.block (bottleneck, 0, bottleneck, frames);
            auto before = s.top.block (0, 0, bottleneck, frames);
            before = q;
            activation->apply (q);
            secondary->apply (gate);
            // This blends the activated value with the value before activation. For example, gate
            // 0.25, activated 2 and before 1 give 0.25·2 + 0.75·1 = 1.25.
            q.array() = gate.array() * q.array() + (1.0f - gate.array()) * before.array();
            break;
        }
    }
    if (films[activation_post_film])
        films[activation_post_film]->process (q, c, s.film);

    // 5. Residual. Its post-FiLM only acts in blended layers (its weights are still part of every layer).
    if (layer1x1)
    {
        // In non-blended layers an existing layer1x1_post_film is skipped and processAdd writes
        // straight into u, even though its weights were read.
        if (mode == GatingMode::BLENDED && films[layer1x1_post_film])
        {
            auto r = s.residual.block (0, 0, channels, frames);
            layer1x1->process (q, r);
            films[layer1x1_post_film]->process (r, c, s.film);
            u += r;
        }
        else
        {
            layer1x1->processAdd (q, u);
        }
    }

    // 6. Skip output.
    if (head1x1)
    {
        if (films[head1x1_post_film])
        {
            auto skip = s.skip.block (0, 0, headWidth, frames);
            head1x1->process (q, skip);
            films[head1x1_post_film]->process (skip, c, s.film);
            headSum += skip;
        }
        else
        {
            head1x1->processAdd (q, headSum);
        }
    }
    else
    {
        // Without head1x1, headWidth equals bottleneck, so q can be added to the skip sum
        // directly.
        headSum += q;
    }
}

//==============================================================================
LayerArray::LayerArray (const LayerArrayParams& p)
    : rechannel (p.input_size, p.channels, false, 1),
      head (p.headInputSize(), p.head.out_channels, p.head.kernel_size, p.head.head_dilation, p.head.bias, 1)
{
    for (size_t i = 0; i < p.dilations.size(); ++i)
        layers.emplace_back (p, i);
}

void LayerArray::readWeights (WeightReader& reader)
{
    rechannel.readWeights (reader);
    for (auto& layer : layers)
        layer.readWeights (reader);
    head.readWeights (reader);
}

// The scratch sizes come from every layer's scratchRows. The buffers list below must keep the same
// order as those indices.
void LayerArray::setMaxBlock (int maxFrames)
{
    for (auto& layer : layers)
        layer.setMaxBlock (maxFrames);
    head.setMaxBlock (maxFrames);
    stream.setZero (rechannel.outChannels(), maxFrames);
    headSum.setZero (head.inChannels(), maxFrames);
    projected.setZero (head.outChannels(), maxFrames);

    std::array<int, 8> rows {};
    for (const auto& layer : layers)
        layer.scratchRows (rows);
    Eigen::MatrixXf* buffers[] = { &scratch.preFiLM, &scratch.z,        &scratch.mix,  &scratch.condition,
                                   &scratch.top,     &scratch.residual, &scratch.skip, &scratch.film };
    for (size_t i = 0; i < rows.size(); ++i)
        buffers[i]->setZero (rows[i], maxFrames);
}

void LayerArray::clearHistory()
{
    for (auto& layer : layers)
        layer.clearHistory();
    head.clearHistory();
}

// This mirrors setMaxBlock: it adds the convolution histories to the floats held by stream,
// headSum, projected and the scratch buffers. For example, 100 rows in total at 64 frames adds
// 100·64·4 = 25,600 bytes.
std::size_t LayerArray::stateBytes (int maxFrames) const
{
    std::size_t bytes = head.stateBytes (maxFrames);
    std::array<int, 8> rows {};
    for (const auto& layer : layers)
    {
        bytes += layer.historyBytes (maxFrames);
        layer.scratchRows (rows);
    }
    std::size_t scratchRows = (std::size_t) rechannel.outChannels() + (std::size_t) head.inChannels() + (std::size_t) head.outChannels();
    for (auto r : rows)
        scratchRows += (std::size_t) r;
    return bytes + sizeof (float) * scratchRows * (std::size_t) maxFrames;
}

// The spans add up because the convolutions run in series, each one delaying the next by its
// receptive span.
long LayerArray::prewarmSpan() const
{
    long span = head.receptiveSpan();
    for (const auto& layer : layers)
        span += layer.receptiveSpan();
    return span;
}

void LayerArray::process (ConstBlock input, ConstBlock c, const Eigen::MatrixXf* headIn, Eigen::Index frames)
{
    // The rechannel output becomes the residual stream, which every layer then updates in place.
    auto u = stream.leftCols (frames);
    rechannel.process (input, u);
    auto h = headSum.leftCols (frames);
    // headIn is copied into this array's own headSum. This works because the constructor checks
    // that headInputSize equals the previous array's head out_channels.
    if (headIn != nullptr)
        h = headIn->leftCols (frames);
    else
        h.setZero();
    for (auto& layer : layers)
        layer.process (u, c, h, scratch);
    auto out = projected.leftCols (frames);
    head.process (h, out);
}

//==============================================================================
WaveNet::WaveNet (const WaveNetConfig& config, const std::vector<float>& weights, std::unique_ptr<DSP> condition,
                  double expectedSampleRate)
    : DSP (config.in_channels,
           config.head ? config.head->out_channels : config.layers.back().head.out_channels,
           expectedSampleRate),
      conditionDsp (std::move (condition))
{
    const auto& arraysParams = config.layers;
    if (config.in_channels < 1)
        fail ("\"in_channels\" must be at least 1.");

    // Shapes the format leaves implied: checked here so that a malformed capture is refused instead of being
    // computed from the wrong rows.
    const auto conditionWidth = conditionDsp ? conditionDsp->NumOutputChannels() : config.in_channels;
    if (conditionDsp && conditionDsp->NumInputChannels() != config.in_channels)
        fail ("the condition DSP's inputs must match the model's input channels.");
    for (size_t i = 0; i < arraysParams.size(); ++i)
    {
        const auto& p = arraysParams[i];
        // The first array reads the model input. Each later array reads the previous array's
        // residual stream, which is that array's channels wide.
        const auto expectedInput = i == 0 ? config.in_channels : arraysParams[i - 1].channels;
        if (p.input_size != expectedInput)
            fail ("layer array " + std::to_string (i) + " has input size " + std::to_string (p.input_size) + " but receives "
                  + std::to_string (expectedInput) + " channels.");
        if (p.condition_size != conditionWidth)
            fail ("layer array " + std::to_string (i) + " has condition size " + std::to_string (p.condition_size)
                  + " but the conditioning signal has " + std::to_string (conditionWidth) + " channels.");
        if (i > 0 && p.headInputSize() != arraysParams[i - 1].head.out_channels)
            fail ("layer array " + std::to_string (i) + " sums a skip stream of " + std::to_string (p.headInputSize())
                  + " channels onto a previous head output of " + std::to_string (arraysParams[i - 1].head.out_channels) + ".");
        if (p.channels < 1 || p.bottleneck < 1 || p.condition_size < 1 || p.head.out_channels < 1)
            fail ("layer array sizes must be at least 1.");
    }

    // The arrays are only built after every shape check has passed.
    for (const auto& p : arraysParams)
        arrays.emplace_back (p);
    if (config.head)
    {
        const auto& head = *config.head;
        // Resolving with 0 channels refuses any post-head activation that has per-channel
        // parameters.
        postActivation = resolve (head.activation, 0);
        const auto stages = head.kernel_sizes.size();
        // The first stage takes in_channels, the last outputs out_channels, and every stage in
        // between is channels wide. For example, kernel sizes {3, 1} with in 4, channels 16 and
        // out 1 give 4→16 (kernel 3), then 16→1 (kernel 1).
        for (size_t j = 0; j < stages; ++j)
            postStages.emplace_back (j == 0 ? head.in_channels : head.channels, j + 1 == stages ? head.out_channels : head.channels,
                                     head.kernel_sizes[j], 1, true, 1);
    }

    WeightReader reader (weights);
    for (auto& array : arrays)
        array.readWeights (reader);
    for (auto& stage : postStages)
        stage.readWeights (reader);
    // Exactly one weight must remain after all arrays and stages, and it becomes headScale. Any
    // other count means the config and the weights disagree.
    if (reader.remaining() != 1)
        fail ("the weight count does not match the configuration.");
    headScale = reader.next();

    // When a fused stack exists, it replaces the arrays in ResetState, StateBytes and
    // processPiece. The arrays still hold the read weights.
    const auto path = kernelPath();
    if (path != KernelPath::general)
        fused = FusedStack::create (arraysParams, arrays, kernelsFor (path));
}

WaveNet::~WaveNet() = default;

void WaveNet::ResetState (double sampleRate, int maxBufferSize)
{
    DSP::ResetState (sampleRate, maxBufferSize);
    // The frame count is read back from DSP after its ResetState has run.
    const auto frames = GetMaxBufferSize();
    if (fused)
        fused->setMaxBlock (frames);
    else
        for (auto& array : arrays)
            array.setMaxBlock (frames);
    // stageA and stageB must hold the last head output and every stage's input and output, because
    // processPiece alternates between them.
    int stageRows = (int) arrays.back().headOut().rows();
    if (fused)
        stageRows = (int) fused->output().rows();
    for (auto& stage : postStages)
    {
        stage.setMaxBlock (frames);
        stageRows = std::max ({ stageRows, stage.inChannels(), stage.outChannels() });
    }
    stageA.setZero (stageRows, frames);
    stageB.setZero (stageRows, frames);
    inputFrames.setZero (NumInputChannels(), frames);
    if (conditionDsp)
    {
        conditionDsp->ResetState (sampleRate, frames);
        conditionFrames.setZero (conditionDsp->NumOutputChannels(), frames);
        conditionIn.assign ((size_t) NumInputChannels(), std::vector<NAM_SAMPLE> ((size_t) frames, 0.0f));
        conditionOut.assign ((size_t) conditionDsp->NumOutputChannels(), std::vector<NAM_SAMPLE> ((size_t) frames, 0.0f));
        // assign() replaced the inner vectors, so the pointer lists are rebuilt from the new
        // data() addresses each time.
        conditionInPtrs.clear();
        conditionOutPtrs.clear();
        for (auto& channel : conditionIn)
            conditionInPtrs.push_back (channel.data());
        for (auto& channel : conditionOut)
            conditionOutPtrs.push_back (channel.data());
    }
}

long WaveNet::PrewarmSamples() const
{
    // The count starts at the condition DSP's prewarm, or at 1 without one, and then adds the
    // receptive span of every array and post stage.
    long samples = conditionDsp ? conditionDsp->PrewarmSamples() : 1;
    for (const auto& array : arrays)
        samples += array.prewarmSpan();
    for (const auto& stage : postStages)
        samples += stage.receptiveSpan();
    return samples;
}

std::size_t WaveNet::StateBytes (int maxBufferSize) const
{
    // At least one frame is counted, so a size of 0 still reports the buffers. The rows cover
    // inputFrames and the two stage buffers, sized at the output width here.
    const auto frames = (std::size_t) std::max (maxBufferSize, 1);
    std::size_t bytes = 0;
    std::size_t rows = (std::size_t) NumInputChannels() + 2 * (std::size_t) NumOutputChannels();
    if (fused)
        bytes += fused->stateBytes (maxBufferSize);
    else
        for (const auto& array : arrays)
            bytes += array.stateBytes (maxBufferSize);
    for (const auto& stage : postStages)
    {
        bytes += stage.stateBytes (maxBufferSize);
        rows += 2 * (std::size_t) std::max (stage.inChannels(), stage.outChannels());
    }
    if (conditionDsp)
    {
        bytes += conditionDsp->StateBytes (maxBufferSize);
        // The condition terms cover conditionFrames and conditionOut (each output-wide) plus
        // conditionIn (input-wide).
        rows += 2 * (std::size_t) conditionDsp->NumOutputChannels() + (std::size_t) NumInputChannels();
    }
    return bytes + sizeof (float) * rows * frames;
}

void WaveNet::processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
{
    const Eigen::Index frames = numFrames;
    auto x = inputFrames.leftCols (frames);
    // The input pointers are read from offset onward, while the matrix starts at column 0.
    // numFrames must not exceed the frames set in ResetState.
    for (int ch = 0; ch < NumInputChannels(); ++ch)
        for (int t = 0; t < numFrames; ++t)
            x (ch, t) = input[ch][offset + t];

    if (conditionDsp)
    {
        // The condition DSP is given the owned buffers through the pointer lists, starting at
        // frame 0, rather than the caller's offset pointers.
        for (int ch = 0; ch < NumInputChannels(); ++ch)
            std::copy (input[ch] + offset, input[ch] + offset + numFrames, conditionIn[(size_t) ch].begin());
        conditionDsp->process (conditionInPtrs.data(), conditionOutPtrs.data(), numFrames);
        for (Eigen::Index ch = 0; ch < conditionFrames.rows(); ++ch)
            for (int t = 0; t < numFrames; ++t)
                conditionFrames (ch, t) = conditionOut[(size_t) ch][(size_t) t];
    }
    // c is either the condition DSP's output or the raw input, and every array receives the same
    // c.
    const ConstBlock c = conditionDsp ? ConstBlock (conditionFrames.leftCols (frames)) : ConstBlock (x);

    if (fused)
    {
        fused->process (x, c, frames);
    }
    else
    {
        // Array i reads the residual stream and head output of array i−1, so the arrays must run
        // in order.
        arrays.front().process (x, c, nullptr, frames);
        for (size_t i = 1; i < arrays.size(); ++i)
            arrays[i].process (arrays[i - 1].residualOut().leftCols (frames), c, &arrays[i - 1].headOut(), frames);
    }

    const auto& last = fused ? fused->output() : arrays.back().headOut();
    if (postStages.empty())
    {
        // With no post head, the output channels are the last head's out_channels (see the DSP
        // base initialiser), each scaled by headScale.
        for (int o = 0; o < NumOutputChannels(); ++o)
            for (int t = 0; t < numFrames; ++t)
                output[o][offset + t] = headScale * last (o, t);
        return;
    }

    // Post-stack head: scale, then activation and convolution per stage.
    Eigen::MatrixXf* from = &stageA;
    // from and to alternate after each stage, so from always holds the latest result, including
    // after the loop.
    Eigen::MatrixXf* to = &stageB;
    auto w = from->block (0, 0, last.rows(), frames);
    w = headScale * last.leftCols (frames);
    for (auto& stage : postStages)
    {
        auto in = from->block (0, 0, stage.inChannels(), frames);
        auto out = to->block (0, 0, stage.outChannels(), frames);
        // The activation runs in place on each stage's input, including the first stage, which
        // sees the scaled head output.
        postActivation->apply (in);
        stage.process (in, out);
        std::swap (from, to);
    }
    for (int o = 0; o < NumOutputChannels(); ++o)
        for (int t = 0; t < numFrames; ++t)
            output[o][offset + t] = (*from) (o, t);
}

//==============================================================================
std::unique_ptr<DSP> build (const nlohmann::json& document, double expectedSampleRate, const DspLoadOptions& options)
{
    // Parsing fails before any weight is read when the config is malformed.
    const auto& config = document.at ("config");
    const auto params = parse_config_json (config, expectedSampleRate);

    std::vector<float> weights;
    weights.reserve (document.at ("weights").size());
    for (const auto& w : document["weights"])
        weights.push_back (checkedFloat (w));

    // The slimmable model takes the weights by move. No condition DSP is built on this path.
    if (params.slimmable)
        return std::make_unique<SlimmableWaveNet> (params, std::move (weights), expectedSampleRate, options);

    std::unique_ptr<DSP> condition;
    if (params.has_condition_dsp)
    {
        const auto& nested = config["condition_dsp"];
        condition = get_dsp (nested, options);
        // The rate check is skipped only when neither the nested document nor the outer one states
        // a sample rate.
        const bool bothUnknown = ! nested.contains ("sample_rate") && ! document.contains ("sample_rate");
        if (! bothUnknown && expected_sample_rate (nested) != expectedSampleRate)
            fail ("the condition DSP's sample rate must equal the model's.");
    }
    return std::make_unique<WaveNet> (params, weights, std::move (condition), expectedSampleRate);
}

} // namespace nam::wavenet
