#pragma once

#include "dsp.h"
#include "wavenet.h"

#include <memory>
#include <vector>

namespace nam
{
/** Several complete captures of one device at growing sizes; one of them runs at a time. */
class SlimmableContainer final : public DSP
{
public:
    SlimmableContainer (const nlohmann::json& document, double expectedSampleRate, const DspLoadOptions& options);

    void ResetState (double sampleRate, int maxBufferSize) override;
    long PrewarmSamples() const override { return active().PrewarmSamples(); }
    std::size_t StateBytes (int maxBufferSize) const override;
    void SetPrewarmOnReset (bool shouldPrewarm) override;

    /** Activates the first submodel whose max_value exceeds v (the last when none does), reset and ready. */
    void SetSlimmableSize (double v) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    DSP& active() const { return *submodels[activeIndex].model; }

    struct Submodel
    {
        double maxValue;
        std::unique_ptr<DSP> model;
    };
    std::vector<Submodel> submodels;
    size_t activeIndex = 0;
    bool everReset = false;
};

/** A WaveNet whose layer arrays may run with fewer channels, cut from the full model's weights. */
class SlimmableWaveNet final : public DSP
{
public:
    SlimmableWaveNet (wavenet::WaveNetConfig config, std::vector<float> weights, double expectedSampleRate,
                      const DspLoadOptions& options);

    void ResetState (double sampleRate, int maxBufferSize) override;
    std::size_t StateBytes (int maxBufferSize) const override { return current->StateBytes (maxBufferSize); }

    /** Builds the narrower model now; it takes over at the start of the next processed block. Must not run
        while process() runs. */
    void SetSlimmableSize (double v) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

    /** The layer-array parameters of a model cut to these channel counts, and its weights. */
    static wavenet::WaveNetConfig slicedConfig (const wavenet::WaveNetConfig& full, const std::vector<int>& channels);
    static std::vector<float> slicedWeights (const wavenet::WaveNetConfig& full, const std::vector<float>& weights,
                                             const wavenet::WaveNetConfig& small);

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    wavenet::WaveNetConfig fullConfig;
    std::vector<float> fullWeights;
    std::vector<int> currentChannels;
    std::unique_ptr<wavenet::WaveNet> current, staged, retired;
    bool everReset = false;
};

} // namespace nam
