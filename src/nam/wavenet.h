#pragma once

#include "activations.h"
#include "conv.h"
#include "dsp.h"

#include <array>
#include <optional>
#include <vector>

namespace nam::wavenet
{
enum class GatingMode
{
    NONE,
    GATED,
    BLENDED
};

struct Layer1x1Params
{
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 0;
    int groups = 1;
};

struct FiLMParams
{
    bool active = false;
    bool shift = true;
    int groups = 1;
};

/** The convolution that projects a layer array's summed skip stream. */
struct HeadParams
{
    int out_channels = 1;
    int kernel_size = 1;
    int head_dilation = 1;
    bool bias = false;
};

/** The eight places a FiLM can sit in a layer, in weight order. */
enum FiLMSlot
{
    conv_pre_film,
    conv_post_film,
    input_mixin_pre_film,
    input_mixin_post_film,
    activation_pre_film,
    activation_post_film,
    layer1x1_post_film,
    head1x1_post_film,
    numFiLMSlots
};

/** The config key of each FiLM slot. */
extern const std::array<const char*, numFiLMSlots> filmKeys;

struct LayerArrayParams
{
    int input_size = 1;
    int condition_size = 1;
    int channels = 1;
    int bottleneck = 1;
    std::vector<int> kernel_sizes; // one per layer
    std::vector<int> dilations;    // one per layer
    std::vector<activations::ActivationConfig> activations;           // one per layer
    std::vector<GatingMode> gating_modes;                             // one per layer
    std::vector<activations::ActivationConfig> secondary_activations; // one per layer; unused for "none" layers
    int groups_input = 1;
    int groups_input_mixin = 1;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    HeadParams head;
    std::array<FiLMParams, numFiLMSlots> films;
    /** Channel counts this array may be narrowed to, when it is slimmable. */
    std::vector<int> allowed_channels;

    /** Width of the summed skip stream: head1x1's outputs when active, else the bottleneck. */
    int headInputSize() const { return head1x1.active ? head1x1.out_channels : bottleneck; }
    /** Rows of a layer's convolution: twice the bottleneck when it gates or blends. */
    int convWidth (size_t layer) const { return gating_modes[layer] == GatingMode::NONE ? bottleneck : 2 * bottleneck; }
    int numLayers() const { return (int) dilations.size(); }
    /** Channels the FiLM in this slot of a layer modulates. */
    int filmChannels (FiLMSlot slot, size_t layer) const;
};

/** The optional stack of convolutions after the last layer array. */
struct PostStackHeadParams
{
    int in_channels = 1;
    int channels = 1;
    int out_channels = 1;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation;
};

struct WaveNetConfig
{
    std::vector<LayerArrayParams> layers;
    std::optional<PostStackHeadParams> head;
    int in_channels = 1;
    bool has_condition_dsp = false;
    bool slimmable = false;
    double sample_rate = -1.0;
};

/** Reads a WaveNet "config" object, filling in every default. Activations stay unresolved (see
    Activation::get_activation) and sizes are not cross-checked here: building the model does that. */
WaveNetConfig parse_config_json (const nlohmann::json& config, double sampleRate);

/** Builds a WaveNet document (plain or slimmable), including its condition DSP. */
std::unique_ptr<DSP> build (const nlohmann::json& document, double expectedSampleRate, const DspLoadOptions& options);

//==============================================================================
/** Block buffers the layers of one array share; only one layer runs at a time. */
struct LayerScratch
{
    Eigen::MatrixXf preFiLM, z, mix, condition, top, residual, skip, film;
};

/** One gated or plain dilated-convolution layer with its residual and skip outputs. */
class Layer
{
public:
    Layer (const LayerArrayParams& params, size_t index);

    void readWeights (WeightReader& reader);
    void setMaxBlock (int maxFrames) { conv.setMaxBlock (maxFrames); }
    void clearHistory() { conv.clearHistory(); }
    std::size_t historyBytes (int maxFrames) const { return conv.stateBytes (maxFrames); }
    long receptiveSpan() const { return conv.receptiveSpan(); }
    /** Rows each scratch buffer needs for this layer. */
    void scratchRows (std::array<int, 8>& rows) const;

    /** Advances the residual stream u in place and adds the layer's skip output to headSum. */
    void process (Block u, ConstBlock c, Block headSum, LayerScratch& scratch);

private:
    int channels, bottleneck, convWidth, conditionSize, headWidth;
    GatingMode mode;
    Conv1D conv;
    Conv1x1 mixin;
    std::optional<Conv1x1> layer1x1;
    std::optional<Conv1x1> head1x1;
    std::array<std::optional<FiLM>, numFiLMSlots> films;
    activations::Activation::Ptr activation;
    activations::Activation::Ptr secondary;
    friend class FusedStack;
};

/** A re-channelling, a stack of layers and a head convolution over their summed skip outputs. */
class LayerArray
{
public:
    explicit LayerArray (const LayerArrayParams& params);

    void readWeights (WeightReader& reader);
    void setMaxBlock (int maxFrames);
    void clearHistory();
    std::size_t stateBytes (int maxFrames) const;
    long prewarmSpan() const;

    /** Runs one block. headIn is the previous array's head output, or nullptr for the first array. */
    void process (ConstBlock input, ConstBlock c, const Eigen::MatrixXf* headIn, Eigen::Index frames);

    const Eigen::MatrixXf& residualOut() const { return stream; }
    const Eigen::MatrixXf& headOut() const { return projected; }

private:
    Conv1x1 rechannel;
    std::vector<Layer> layers;
    Conv1D head;
    Eigen::MatrixXf stream, headSum, projected;
    LayerScratch scratch;
    friend class FusedStack;
};

class FusedStack;

/** A complete WaveNet capture. */
class WaveNet final : public DSP
{
public:
    /** Builds from parsed parameters and the document's weight list. condition may be null. */
    WaveNet (const WaveNetConfig& config, const std::vector<float>& weights, std::unique_ptr<DSP> condition,
             double expectedSampleRate);
    ~WaveNet() override;

    void ResetState (double sampleRate, int maxBufferSize) override;
    long PrewarmSamples() const override;
    std::size_t StateBytes (int maxBufferSize) const override;

    /** Whether the layer arrays run through the fused vector kernels (else the matrix code). */
    bool layersOnVectorKernels() const { return fused != nullptr; }

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    std::vector<LayerArray> arrays;
    std::unique_ptr<FusedStack> fused; // runs the arrays instead, when the vector kernels cover them
    float headScale = 1.0f;
    std::vector<Conv1D> postStages;
    activations::Activation::Ptr postActivation;
    std::unique_ptr<DSP> conditionDsp;

    Eigen::MatrixXf inputFrames, conditionFrames, stageA, stageB;
    std::vector<std::vector<NAM_SAMPLE>> conditionIn, conditionOut;
    std::vector<NAM_SAMPLE*> conditionInPtrs, conditionOutPtrs;
};

} // namespace nam::wavenet
