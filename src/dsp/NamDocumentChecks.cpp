/*
 * Checks a parsed NAM document before any model is built from it. validateNam() checks the
 * top-level shape, every weight and the sample rate, then derives from the architecture's
 * configuration how many weights it needs and refuses the document unless the weight list has
 * exactly that many. Containers and WaveNet conditioning models are checked recursively one level
 * deeper each time, up to a fixed depth. Refusals go through invalidModel(), which throws
 * std::runtime_error with a user-facing text. nestingDepth() and usesConvNet() walk the whole tree
 * with an explicit stack instead of recursion, and calibrationFrom() reads the optional level
 * metadata.
 */
#include "dsp/NamDocumentChecks.h"

#include "nam/activations.h"
#include "nam/numbers.h"
#include "nam/wavenet.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ombrel::namchecks
{
namespace
{
using nlohmann::json;

constexpr const char* structureMessage = "NAM has an incomplete or excessively nested model structure.";
constexpr const char* limitsMessage = "NAM dimensions exceed this release's supported limits.";
constexpr const char* integersMessage = "NAM model dimensions must be integers.";
constexpr const char* convolutionMessage = "NAM contains invalid convolution dimensions or groups.";

// The top document is depth 0, so nested containers and conditioning models may go eight levels
// below it.
constexpr int maxDocumentDepth = 8;
constexpr std::size_t maxWeights = 10'000'000;
// At most this many layer arrays per WaveNet, dilations per array, and this largest single
// dilation.
constexpr std::int64_t maxWaveNetArrays = 16;
constexpr std::size_t maxDilations = 128;
constexpr std::int64_t maxDilation = 65536;
// Cap on the sum of (kernel − 1) × dilation over the layers of one layer array.
constexpr std::uint64_t maxReceptiveSum = 524'288;

// Every width, kernel and channel count must lie in 1 to 1024; at that bound a product of three
// fits easily in 64 bits.
bool inRange (std::int64_t value) { return value >= 1 && value <= 1024; }

void requireConvolution (bool condition)
{
    if (! condition)
        invalidModel (convolutionMessage);
}

std::uint64_t expectedLstmWeights (const json& config)
{
    // dimension() never returns below 1, so layers − 1 cannot wrap.
    const auto layers = (std::uint64_t) dimension (config, "num_layers", false, 8);
    const auto inputSize = (std::uint64_t) dimension (config, "input_size", false, 512);
    const auto hidden = (std::uint64_t) dimension (config, "hidden_size", false, 256);
    const auto inChannels = (std::uint64_t) dimension (config, "in_channels", true, 512);
    const auto outChannels = (std::uint64_t) dimension (config, "out_channels", true, 512);
    if (inChannels != inputSize)
        invalidModel ("LSTM input size does not match its input channels.");
    // One layer, input size 1, hidden 16 and one output channel: 16 × (4 × 17 + 6) + 0 + 1 × 17 =
    // 1201 weights.
    return hidden * (4 * (inputSize + hidden) + 6) + (layers - 1) * hidden * (8 * hidden + 6) + outChannels * (hidden + 1);
}

std::uint64_t expectedLinearWeights (const json& config)
{
    const auto receptiveField = (std::uint64_t) dimension (config, "receptive_field", false, 192000);
    const auto in = (std::uint64_t) dimension (config, "in_channels", true, 512);
    const auto out = (std::uint64_t) dimension (config, "out_channels", true, 512);
    if (! (in == 1 || out == 1 || in == out))
        invalidModel ("Unsupported Linear channel configuration.");
    // A square map counts as one channel; a 1-to-n or n-to-1 map counts the wider side.
    const auto channels = in == out ? 1 : std::max (in, out);
    auto expected = receptiveField * channels;
    const auto bias = config.find ("bias");
    if (bias != config.end() && bias->is_boolean() && bias->get<bool>())
        expected += in == out ? 1 : out;
    return expected;
}

std::uint64_t filmTerm (const nam::wavenet::FiLMParams& film, std::int64_t d, std::int64_t s)
{
    // A shifting FiLM needs scale and shift, so twice the width. With shift, width 8, condition
    // size 4 and one group: 4 × 16 + 16 = 80.
    const auto width = film.shift ? 2 * d : d;
    requireConvolution (film.groups >= 1);
    requireConvolution (inRange (width) && inRange (s));
    requireConvolution (width % film.groups == 0 && s % film.groups == 0);
    return (std::uint64_t) (s * width / film.groups + width);
}

bool knownActivation (const nam::activations::ActivationConfig& config)
{
    // The activation factory returns null for a configuration it does not know.
    return nam::activations::Activation::get_activation (config) != nullptr;
}

std::uint64_t expectedLayerArrayWeights (const nam::wavenet::LayerArrayParams& p)
{
    using nam::wavenet::GatingMode;
    const std::int64_t i = p.input_size, s = p.condition_size, c = p.channels, b = p.bottleneck;
    const std::int64_t h = p.head.out_channels, hk = p.head.kernel_size, hin = p.headInputSize();
    requireConvolution (inRange (i) && inRange (c));
    requireConvolution (inRange (hin) && inRange (h));
    requireConvolution (inRange (hk));
    if (p.head.head_dilation < 1 || p.head.head_dilation > maxDilation)
        invalidModel ("Invalid WaveNet head dilation.");

    // Rewiring from input to channels, then the head convolution with its optional bias.
    std::uint64_t expected = (std::uint64_t) (i * c + hin * h * hk + (p.head.bias ? h : 0));
    std::uint64_t receptive = 0;
    for (std::size_t n = 0; n < p.dilations.size(); ++n)
    {
        const std::int64_t k = p.kernel_sizes[n], d = p.dilations[n];
        // A gated layer produces twice the bottleneck width.
        const std::int64_t z = p.gating_modes[n] != GatingMode::NONE ? 2 * b : b;
        const std::int64_t gi = p.groups_input, gm = p.groups_input_mixin;

        requireConvolution (gi >= 1);
        requireConvolution (inRange (c) && inRange (z) && inRange (k));
        requireConvolution (c % gi == 0 && z % gi == 0);
        requireConvolution (gm >= 1);
        requireConvolution (inRange (s) && inRange (z));
        requireConvolution (s % gm == 0 && z % gm == 0);
        // Per layer: the grouped dilated convolution with its biases, plus the grouped
        // conditioning mix-in.
        expected += (std::uint64_t) (c * z * k / gi + z) + (std::uint64_t) (s * z / gm);

        if (p.layer1x1.active)
        {
            const std::int64_t g = p.layer1x1.groups;
            requireConvolution (inRange (b) && inRange (c));
            requireConvolution (g >= 1 && b % g == 0 && c % g == 0);
            expected += (std::uint64_t) (c + c * b / g);
        }
        else if (b != c)
        {
            invalidModel ("WaveNet residual dimensions do not match.");
        }

        const std::int64_t o = p.head1x1.out_channels;
        if (p.head1x1.active)
        {
            const std::int64_t g = p.head1x1.groups;
            requireConvolution (g >= 1);
            requireConvolution (inRange (b) && inRange (o));
            requireConvolution (b % g == 0 && o % g == 0);
            expected += (std::uint64_t) (o + o * b / g);
        }

        // Each FiLM slot scales the signal whose width sits at the same index here.
        const std::int64_t widths[] = { c, z, s, z, z, b, c, o };
        for (std::size_t slot = 0; slot < p.films.size(); ++slot)
            if (p.films[slot].active)
                expected += filmTerm (p.films[slot], widths[slot], s);

        if (! knownActivation (p.activations[n]))
            invalidModel ("Unsupported WaveNet activation.");
        if (p.gating_modes[n] != GatingMode::NONE && ! knownActivation (p.secondary_activations[n]))
            invalidModel ("Unsupported WaveNet gate activation.");
        // Kernel 3 with dilations 1, 2 and 4 adds 2 + 4 + 8 = 14.
        receptive += (std::uint64_t) ((k - 1) * d);
    }
    if (receptive > maxReceptiveSum)
        invalidModel ("WaveNet receptive field exceeds this release's limit.");
    return expected;
}

/** The engine's reading of a WaveNet configuration. The engine checks each number before converting it; a
    number it cannot hold refuses the document with the same texts as the dimensions checked here. */
nam::wavenet::WaveNetConfig parsedWaveNetConfig (const json& config, double rate)
{
    try
    {
        // Only the engine's NumberError is translated; any other exception passes to the caller
        // unchanged.
        return nam::wavenet::parse_config_json (config, rate);
    }
    catch (const nam::NumberError& e)
    {
        invalidModel (e.outOfRange ? limitsMessage : integersMessage);
    }
}

std::uint64_t expectedWaveNetWeights (const json& document, int depth)
{
    const auto& config = document["config"];
    const auto layers = config.find ("layers");
    // Checked on the raw JSON before the engine parses anything, so oversized lists are refused
    // first.
    if (layers == config.end() || ! layers->is_array() || layers->empty() || (std::int64_t) layers->size() > maxWaveNetArrays)
        invalidModel ("WaveNet requires a non-empty supported layer list.");

    for (const auto& array : *layers)
    {
        // Results are discarded; each call only refuses a missing, non-integer or out-of-range
        // value.
        dimension (array, "channels", false, 512);
        dimension (array, "input_size", false, 512);
        dimension (array, "condition_size", false, 512);
        const auto dilations = array.find ("dilations");
        if (dilations == array.end() || ! dilations->is_array() || dilations->empty() || dilations->size() > maxDilations)
            invalidModel ("WaveNet has an invalid dilation list.");
        for (const auto& d : *dilations)
        {
            // A dilation may be stored as an unsigned or a signed integer; a float fails both
            // branches.
            const bool ok = (d.is_number_unsigned() && d.get<std::uint64_t>() >= 1 && d.get<std::uint64_t>() <= (std::uint64_t) maxDilation)
                            || (d.is_number_integer() && ! d.is_number_unsigned() && d.get<std::int64_t>() >= 1
                                && d.get<std::int64_t>() <= maxDilation);
            if (! ok)
                invalidModel ("WaveNet dilation is outside the supported range.");
        }
    }

    // The conditioning model is a document of its own; its weights are not part of this one's count.
    json counted = json::object();
    for (auto it = config.begin(); it != config.end(); ++it)
        counted[it.key()] = it.key() == "condition_dsp" ? json() : it.value();
    const auto condition = config.find ("condition_dsp");
    // The conditioning model is validated as a whole document one level deeper, with its own
    // weight count.
    if (condition != config.end() && ! condition->is_null())
        validateNam (*condition, depth + 1);

    // validateNam() has already checked any sample_rate before reaching this, so it is a number
    // here.
    const auto rate = document.contains ("sample_rate") ? document["sample_rate"].get<double>() : 48000.0;
    const auto parsed = parsedWaveNetConfig (counted, rate);

    std::uint64_t expected = 1; // head_scale, the last weight
    for (const auto& array : parsed.layers)
        expected += expectedLayerArrayWeights (array);

    if (parsed.head)
    {
        const auto& head = *parsed.head;
        // The output head needs 1 to 32 convolutions.
        if (head.kernel_sizes.empty() || head.kernel_sizes.size() > 32)
            invalidModel ("Invalid WaveNet output head.");
        std::int64_t v = head.in_channels;
        for (std::size_t j = 0; j < head.kernel_sizes.size(); ++j)
        {
            const std::int64_t k = head.kernel_sizes[j];
            // Each convolution reads the previous width; only the last writes out_channels. In 8,
            // channels 16, out 1, kernels 3 and 1: 8 × 16 × 3 + 16 + 16 × 1 × 1 + 1 = 417.
            const std::int64_t w = j + 1 == head.kernel_sizes.size() ? head.out_channels : head.channels;
            requireConvolution (inRange (v) && inRange (w) && inRange (k));
            expected += (std::uint64_t) (v * w * k + w);
            v = w;
        }
    }
    return expected;
}

void validateContainer (const json& document, int depth)
{
    const auto& config = document["config"];
    const auto submodels = config.find ("submodels");
    // A container holds 1 to 16 submodels, each validated one level deeper; a missing "model" key
    // makes at() throw.
    if (submodels == config.end() || ! submodels->is_array() || submodels->empty() || submodels->size() > 16)
        invalidModel ("NAM container has an invalid submodel list.");
    for (const auto& entry : *submodels)
        validateNam (entry.at ("model"), depth + 1);
    // Its weights live in the submodels, so the top-level list must be empty.
    if (! document["weights"].empty())
        invalidModel ("NAM container must not have top-level weights.");
}
} // namespace

//==============================================================================
void invalidModel (const char* message)
{
    throw std::runtime_error (message);
}

std::int64_t dimension (const nlohmann::json& object, const char* key, bool optional, std::int64_t maximum)
{
    // An optional key missing, or a non-object holder, reads as 1; a required key missing throws.
    const auto member = object.is_object() ? object.find (key) : object.end();
    if (! object.is_object() || member == object.end())
    {
        if (optional)
            return 1;
        invalidModel ("NAM is missing a required model dimension.");
    }
    if (! member->is_number_integer())
        invalidModel (integersMessage);
    // Unsigned values are compared as unsigned, so a value above the signed range is refused, not
    // wrapped.
    if (member->is_number_unsigned())
    {
        const auto value = member->get<std::uint64_t>();
        if (value < 1 || value > (std::uint64_t) maximum)
            invalidModel (limitsMessage);
        return (std::int64_t) value;
    }
    const auto value = member->get<std::int64_t>();
    if (value < 1 || value > maximum)
        invalidModel (limitsMessage);
    return value;
}

void validateNam (const nlohmann::json& document, int depth)
{
    // 1. Shape.
    if (depth > maxDocumentDepth || ! document.is_object())
        invalidModel (structureMessage);
    // All four members must be present with these types before anything else is read.
    const auto config = document.find ("config"), weights = document.find ("weights");
    const auto architecture = document.find ("architecture"), version = document.find ("version");
    if (config == document.end() || ! config->is_object() || weights == document.end() || ! weights->is_array()
        || architecture == document.end() || ! architecture->is_string() || version == document.end() || ! version->is_string())
        invalidModel (structureMessage);

    // 2. Weight list.
    if (weights->size() > maxWeights)
        invalidModel ("NAM contains too many model weights.");
    for (const auto& w : *weights)
    {
        // A float weight must also stay finite once narrowed to float, not only as a double.
        const bool ok = w.is_number_integer() || (w.is_number_float() && nam::finiteAsFloat (w.get<double>()));
        if (! ok)
            invalidModel ("NAM contains a non-finite or invalid model weight.");
    }

    // 3. Sample rate.
    if (const auto rate = document.find ("sample_rate"); rate != document.end())
    {
        if (! rate->is_number())
            invalidModel ("NAM has an invalid sample rate.");
        const auto value = rate->get<double>();
        // −1 is accepted as the legacy unspecified rate; anything else must lie in 8 to 384 kHz.
        if (! std::isfinite (value) || ! (value == -1.0 || (value >= 8000.0 && value <= 384000.0)))
            invalidModel ("NAM sample rate must be 8-384 kHz, or the legacy unspecified value.");
    }

    // 4. and 5. Architecture and weight count.
    const auto& name = architecture->get_ref<const std::string&>();
    // A container returns from validateContainer() without the count check below; every other path
    // sets expected or throws.
    std::uint64_t expected = 0;
    if (name == "LSTM")
        expected = expectedLstmWeights (*config);
    else if (name == "Linear")
        expected = expectedLinearWeights (*config);
    else if (name == "WaveNet")
        expected = expectedWaveNetWeights (document, depth);
    else if (name == "SlimmableContainer")
        return validateContainer (document, depth);
    else
        invalidModel ("This NAM architecture is not supported by Quillbeck's live model loader yet.");

    // An exact match is required; a truncated or padded weight list fails here.
    if ((std::uint64_t) weights->size() != expected)
        invalidModel ("NAM weight count does not match its architecture. The file may be incomplete or corrupt.");
}

bool usesConvNet (const nlohmann::json& document)
{
    // The whole tree is searched, so a ConvNet anywhere, including inside a conditioning model or
    // a submodel, counts.
    std::vector<const json*> pending { &document };
    while (! pending.empty())
    {
        const json* node = pending.back();
        pending.pop_back();
        if (node->is_object())
        {
            const auto architecture = node->find ("architecture");
            if (architecture != node->end() && architecture->is_string() && architecture->get_ref<const std::string&>() == "ConvNet")
                return true;
            for (const auto& member : *node)
                if (member.is_structured())
                    pending.push_back (&member);
        }
        else if (node->is_array())
        {
            for (const auto& element : *node)
                if (element.is_structured())
                    pending.push_back (&element);
        }
    }
    return false;
}

int nestingDepth (const nlohmann::json& document)
{
    // A scalar document gives 0; {"a": {"b": 1}} gives 2.
    int deepest = 0;
    std::vector<std::pair<const json*, int>> pending { { &document, 0 } };
    while (! pending.empty())
    {
        const auto [node, above] = pending.back();
        pending.pop_back();
        if (! node->is_structured())
            continue;
        const int depth = above + 1;
        deepest = std::max (deepest, depth);
        for (const auto& child : *node)
            if (child.is_structured())
                pending.emplace_back (&child, depth);
    }
    return deepest;
}

NamBackend::Calibration calibrationFrom (const nlohmann::json& document)
{
    NamBackend::Calibration calibration;
    if (! document.is_object())
        return calibration;
    const auto metadata = document.find ("metadata");
    if (metadata == document.end() || ! metadata->is_object())
        return calibration;
    const auto level = [&metadata] (const char* key) -> std::optional<float>
    {
        const auto member = metadata->find (key);
        // A missing key or a non-number leaves that level absent.
        if (member == metadata->end() || ! member->is_number())
            return std::nullopt;
        const auto value = member->get<double>();
        // Levels beyond ±60 dBu are treated as absent, so calibrated modes that need them become
        // unusable.
        if (! std::isfinite (value) || std::abs (value) > 60.0)
            return std::nullopt;
        return (float) value;
    };
    calibration.inputLevelDbu = level ("input_level_dbu");
    calibration.outputLevelDbu = level ("output_level_dbu");
    return calibration;
}

} // namespace ombrel::namchecks
