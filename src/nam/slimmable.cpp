/*
 * Two models whose size can be switched while running. SlimmableContainer owns fully built
 * submodels, ordered by strictly increasing max_value, and forwards each piece to the active one.
 * SlimmableWaveNet keeps the full WaveNet configuration and weights, and builds narrower WaveNets
 * by keeping the leading channels of every weight tensor. The container resets the chosen submodel
 * at once. The WaveNet instead stages its new model, which replaces the running one at the next
 * ResetState or, once a reset has happened, at the next processed piece. everReset records whether
 * a real sample rate and buffer size are known, which decides how a newly chosen model is reset.
 */
#include "slimmable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nam
{
SlimmableContainer::SlimmableContainer (const nlohmann::json& document, double expectedSampleRate, const DspLoadOptions& options)
    : DSP (1, 1, expectedSampleRate)
{
    const auto& list = document.at ("config").at ("submodels");
    if (! list.is_array() || list.empty())
        throw std::runtime_error ("A container needs a non-empty list of submodels.");
    for (const auto& entry : list)
    {
        // The first entry has nothing to compare with; every later max_value must be strictly
        // greater than the one before it.
        const auto maxValue = entry.at ("max_value").get<double>();
        if (! submodels.empty() && maxValue <= submodels.back().maxValue)
            throw std::runtime_error ("A container's max_value entries must increase strictly.");
        const auto& model = entry.at ("model");
        auto built = get_dsp (model, options);
        if (built->NumInputChannels() != 1 || built->NumOutputChannels() != 1)
            throw std::runtime_error ("A container's submodels must be 1 in, 1 out.");
        const auto rate = built->GetExpectedSampleRate();
        // A rate of zero or less on either side skips this check.
        if (rate > 0.0 && expectedSampleRate > 0.0 && rate != expectedSampleRate)
            throw std::runtime_error ("A container's submodels must share its sample rate.");
        submodels.push_back ({ maxValue, std::move (built) });
    }
    // With the last max_value at least 1, every v below 1 finds a submodel whose max_value exceeds
    // it.
    if (submodels.back().maxValue < 1.0)
        throw std::runtime_error ("A container's last max_value must be at least 1.");
    // Starts on the largest submodel.
    activeIndex = submodels.size() - 1;
}

void SlimmableContainer::ResetState (double sampleRate, int maxBufferSize)
{
    DSP::ResetState (sampleRate, maxBufferSize);
    // Only the active submodel is reset here; the others are reset when SetSlimmableSize activates
    // them.
    active().ResetState (sampleRate, GetMaxBufferSize());
    everReset = true;
}

std::size_t SlimmableContainer::StateBytes (int maxBufferSize) const
{
    std::size_t bytes = 0;
    // Sums every submodel, since any of them may become active later.
    for (const auto& submodel : submodels)
        bytes += submodel.model->StateBytes (maxBufferSize);
    return bytes;
}

void SlimmableContainer::SetPrewarmOnReset (bool shouldPrewarm)
{
    DSP::SetPrewarmOnReset (shouldPrewarm);
    for (auto& submodel : submodels)
        submodel.model->SetPrewarmOnReset (shouldPrewarm);
}

void SlimmableContainer::SetSlimmableSize (double v)
{
    // With max_values 0.3, 0.6 and 1.0, v = 0.5 picks index 1, v = 0.6 picks index 2, and v = 1.5
    // matches nothing, so it falls back to index 2.
    size_t chosen = submodels.size() - 1;
    for (size_t i = 0; i < submodels.size(); ++i)
        if (submodels[i].maxValue > v)
        {
            chosen = i;
            break;
        }
    if (chosen == activeIndex)
        return;
    auto& model = *submodels[chosen].model;
    // Before any ResetState, no real rate or buffer size is known, so the expected rate and a
    // buffer size of 0 are used.
    if (everReset)
        model.Reset (GetSampleRate(), GetMaxBufferSize());
    else
        model.Reset (GetExpectedSampleRate(), 0);
    activeIndex = chosen;
}

std::vector<double> SlimmableContainer::GetSlimmableSizeBreakpoints() const
{
    std::vector<double> points;
    // The last max_value is left out because no submodel follows it.
    for (size_t i = 0; i + 1 < submodels.size(); ++i)
        points.push_back (submodels[i].maxValue);
    return points;
}

void SlimmableContainer::processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
{
    forwardPiece (active(), input, output, numFrames, offset);
}

//==============================================================================
namespace
{
using namespace wavenet;

/** Copies a row-major (rows × cols × taps) tensor, then optionally rows biases, keeping the leading
    keptRows × keptCols entries (all taps) and the leading biases. */
void copyLeading (const std::vector<float>& from, size_t& pos, std::vector<float>& to, int rows, int cols, int taps, bool bias,
                  int keptRows, int keptCols)
{
    // Checks that the whole tensor and its biases fit before reading anything, so pos never passes
    // the end of the weights.
    if (pos + (size_t) rows * (size_t) cols * (size_t) taps + (bias ? (size_t) rows : 0) > from.size())
        throw std::runtime_error ("The capture has fewer weights than its architecture needs.");
    // pos advances over every entry, kept or not, so the next call starts at the following tensor.
    // Kept entries come out in the same order, forming a row-major keptRows × keptCols × taps
    // tensor. For example, with 4 × 3 × 2 kept to 2 × 3, 12 of 24 values are copied.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < taps; ++k, ++pos)
                if (r < keptRows && c < keptCols)
                    to.push_back (from[pos]);
    if (bias)
        for (int r = 0; r < rows; ++r, ++pos)
            if (r < keptRows)
                to.push_back (from[pos]);
}

std::vector<int> fullChannels (const WaveNetConfig& config)
{
    std::vector<int> channels;
    for (const auto& array : config.layers)
        channels.push_back (array.channels);
    return channels;
}
} // namespace

SlimmableWaveNet::SlimmableWaveNet (WaveNetConfig config, std::vector<float> weights, double expectedSampleRate,
                                    const DspLoadOptions& options)
    : DSP (config.in_channels, config.layers.back().head.out_channels, expectedSampleRate),
      fullConfig (std::move (config)),
      fullWeights (std::move (weights)),
      currentChannels (fullChannels (fullConfig))
{
    if (fullConfig.has_condition_dsp)
        throw std::runtime_error ("A slimmable WaveNet cannot have a condition DSP.");
    // The first model uses the full configuration and weights, with no condition DSP.
    current = std::make_unique<wavenet::WaveNet> (fullConfig, fullWeights, nullptr, expectedSampleRate);
    SetPrewarmOnReset (options.prewarm);
}

void SlimmableWaveNet::ResetState (double sampleRate, int maxBufferSize)
{
    DSP::ResetState (sampleRate, maxBufferSize);
    // The replaced model moves to retired rather than being freed; it is released by the next
    // SetSlimmableSize.
    if (staged)
    {
        retired = std::move (current);
        current = std::move (staged);
    }
    // This wrapper has nothing to prewarm itself; the inner model prewarms with its own count.
    current->SetPrewarmOnReset (GetPrewarmOnReset());
    current->Reset (sampleRate, GetMaxBufferSize());
    everReset = true;
}

void SlimmableWaveNet::SetSlimmableSize (double v)
{
    // Frees the model retired by the last swap here rather than in processPiece.
    retired.reset();
    auto channels = currentChannels;
    for (size_t a = 0; a < fullConfig.layers.size(); ++a)
    {
        const auto& allowed = fullConfig.layers[a].allowed_channels;
        if (allowed.empty())
            continue;
        const auto n = (long) allowed.size();
        // v is clamped to [0, 1] first. With 4 allowed widths, v = 0.6 gives floor(2.4) = 2, and v
        // = 1.0 gives 4, which is clamped to index 3.
        const auto index = std::clamp ((long) std::floor (std::clamp (v, 0.0, 1.0) * (double) n), 0L, n - 1);
        channels[a] = allowed[(size_t) index];
    }
    // Returns early only when nothing is staged; when a model is staged, the same channels still
    // rebuild it.
    if (channels == currentChannels && ! staged)
        return;

    const auto small = slicedConfig (fullConfig, channels);
    auto model = std::make_unique<wavenet::WaveNet> (small, slicedWeights (fullConfig, fullWeights, small), nullptr,
                                                     GetExpectedSampleRate());
    model->SetPrewarmOnReset (GetPrewarmOnReset());
    // Without a known rate the model stays un-reset; ResetState resets it when it swaps it in.
    if (everReset)
        model->Reset (GetSampleRate(), GetMaxBufferSize());
    staged = std::move (model);
    // Records the staged widths, which may differ from those of the running model.
    currentChannels = channels;
}

std::vector<double> SlimmableWaveNet::GetSlimmableSizeBreakpoints() const
{
    std::vector<double> points;
    for (const auto& array : fullConfig.layers)
    {
        const auto n = array.allowed_channels.size();
        for (size_t i = 1; i < n; ++i)
            points.push_back ((double) i / (double) n);
    }
    std::sort (points.begin(), points.end());
    points.erase (std::unique (points.begin(), points.end()), points.end());
    return points;
}

void SlimmableWaveNet::processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
{
    // A model staged before any reset has not been reset, so it waits for ResetState to swap it
    // in.
    if (staged && everReset)
    {
        // The old model is kept (not freed) so that nothing is released on the audio thread.
        retired = std::move (current);
        current = std::move (staged);
    }
    forwardPiece (*current, input, output, numFrames, offset);
}

WaveNetConfig SlimmableWaveNet::slicedConfig (const WaveNetConfig& full, const std::vector<int>& channels)
{
    WaveNetConfig small = full;
    const auto count = full.layers.size();
    for (size_t a = 0; a < count; ++a)
    {
        const auto& f = full.layers[a];
        auto& s = small.layers[a];
        // The groups check applies only to arrays that are actually being narrowed.
        const bool narrower = channels[a] != f.channels;
        if (narrower)
        {
            bool grouped = f.groups_input != 1 || f.groups_input_mixin != 1 || f.layer1x1.groups != 1 || f.head1x1.groups != 1;
            for (const auto& film : f.films)
                grouped = grouped || (film.active && film.groups != 1);
            if (grouped)
                throw std::runtime_error ("A slimmable WaveNet can only be narrowed when it has no groups.");
        }
        // A head kernel other than 1 in any array blocks narrowing of this array.
        for (const auto& array : full.layers)
            if (narrower && array.head.kernel_size != 1)
                throw std::runtime_error ("A slimmable WaveNet can only be narrowed when its head kernels are 1.");
        s.channels = channels[a];
        // The bottleneck scales with the channels: bottleneck 8 with 16 channels narrowed to 4
        // gives 8·4/16 = 2, and never less than 1.
        s.bottleneck = f.layer1x1.active ? std::max (1, (int) ((long) f.bottleneck * channels[a] / f.channels)) : channels[a];
        // Each array reads the previous array's channels, and its head feeds the next array; the
        // last array keeps its own output count.
        s.input_size = a == 0 ? f.input_size : channels[a - 1];
        if (a + 1 < count)
            s.head.out_channels = channels[a + 1];
    }
    return small;
}

std::vector<float> SlimmableWaveNet::slicedWeights (const WaveNetConfig& full, const std::vector<float>& weights,
                                                    const WaveNetConfig& small)
{
    std::vector<float> out;
    size_t pos = 0;
    for (size_t a = 0; a < full.layers.size(); ++a)
    {
        const auto& f = full.layers[a];
        const auto& s = small.layers[a];
        // The array's input 1x1 comes first, then each layer's tensors in the order the loop below
        // reads them.
        copyLeading (weights, pos, out, f.channels, f.input_size, 1, false, s.channels, s.input_size);
        for (size_t l = 0; l < f.dilations.size(); ++l)
        {
            const auto k = f.kernel_sizes[l];
            copyLeading (weights, pos, out, f.convWidth (l), f.channels, k, true, s.convWidth (l), s.channels);
            copyLeading (weights, pos, out, f.convWidth (l), f.condition_size, 1, false, s.convWidth (l), s.condition_size);
            if (f.layer1x1.active)
                copyLeading (weights, pos, out, f.channels, f.bottleneck, 1, true, s.channels, s.bottleneck);
            if (f.head1x1.active)
                copyLeading (weights, pos, out, f.head1x1.out_channels, f.bottleneck, 1, true, s.head1x1.out_channels, s.bottleneck);
            for (int slot = 0; slot < numFiLMSlots; ++slot)
            {
                const auto& film = f.films[(size_t) slot];
                if (! film.active)
                    continue;
                const int mult = film.shift ? 2 : 1;
                copyLeading (weights, pos, out, mult * f.filmChannels ((FiLMSlot) slot, l), f.condition_size, 1, true,
                             mult * s.filmChannels ((FiLMSlot) slot, l), s.condition_size);
            }
        }
        copyLeading (weights, pos, out, f.head.out_channels, f.headInputSize(), f.head.kernel_size, f.head.bias,
                     s.head.out_channels, s.headInputSize());
    }
    // Exactly one weight must remain after all arrays; it is copied unchanged.
    if (pos + 1 != weights.size())
        throw std::runtime_error ("The capture's weight count does not match its configuration.");
    out.push_back (weights.back());
    return out;
}

} // namespace nam
