/*
 * Collects meter readings on the audio thread and publishes them through atomics for another
 * thread to read. MeterAccumulator merges each block's three peaks and clip flags into packed
 * words that take() swaps back to zero. SignalAnalyser runs a band-pass filter bank and a smoothed
 * mean square per channel, vectorised two or four bands at a time, and publishes band RMS and band
 * peaks. NodeSignalAnalyser records each node's input and output levels per block, buffering
 * per-sample mean squares so four runs can be smoothed together. It feeds the spectra of the node
 * chosen by request(); each block runs beginBlock, then measure or measureAgain, then publish, and
 * consume reads the result.
 */
#include "engine/Meters.h"

#include <cstring>
#include <limits>

namespace ombrel
{
namespace
{
using meter_detail::mergeMaximum;
using meter_detail::peakBits;
using meter_detail::peakOf;

constexpr auto relaxed = std::memory_order_relaxed;

/** 1 - e^(-1 / (0.15 · rate)): a 150 ms time constant. */
double smoothingFor (double rate) noexcept
{
    // Example: at 48 kHz, 0.15 × 48000 = 7200 and the coefficient is about 1.39e-4.
    return 1.0 - std::exp (-1.0 / (0.15 * rate));
}

float rootOf (double meanSquare) noexcept
{
    // A negative rounding residue is clamped so sqrt never sees it.
    return (float) std::sqrt (std::max (meanSquare, 0.0));
}

/** Feeds n samples (zeros when `samples` is null, non-finite ones as 0) to the first `bands` band
    filters and returns the updated mean square of the samples themselves. Sample by sample across
    the bands, as many bands per step as vector V holds: the band recursions are independent, so the
    groups overlap, and each lane does the arithmetic of one band alone. The memories live in a local
    copy for the run. */
template <typename V, typename Bits>
[[gnu::always_inline]] inline double feedBands (meter_detail::BandRows& rows, const meter_detail::BandFilters& f,
                                                int bands, double k, double meanSquare, const float* samples, int n) noexcept
{
    // Doubles2 gives 2 lanes and Doubles4 gives 4, and the assertion requires bandCount to divide
    // evenly into either.
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    constexpr int maxGroups = SignalAnalysis::bandCount / lanes;
    static_assert (maxGroups * lanes == SignalAnalysis::bandCount && sizeof (Bits) == sizeof (V));

    // Each row is exactly maxGroups vectors long.
    V b0[maxGroups], b2[maxGroups], a1[maxGroups], a2[maxGroups];
    V s1[maxGroups], s2[maxGroups], ms[maxGroups], peak[maxGroups];
    // Copying into local vectors lets the recursion run on them instead of through the row arrays.
    std::memcpy (b0, f.b0.data(), sizeof b0);
    std::memcpy (b2, f.b2.data(), sizeof b2);
    std::memcpy (a1, f.a1.data(), sizeof a1);
    std::memcpy (a2, f.a2.data(), sizeof a2);
    std::memcpy (s1, rows.s1.data(), sizeof s1);
    std::memcpy (s2, rows.s2.data(), sizeof s2);
    std::memcpy (ms, rows.meanSquare.data(), sizeof ms);
    std::memcpy (peak, rows.peak.data(), sizeof peak);

    // Example: 9 enabled bands in lanes of 4 make 3 groups; lanes past the enabled bands carry
    // zero coefficients and produce 0.
    const auto groups = (bands + lanes - 1) / lanes;
    // Every bit but the sign bit: masking a double's bits with this gives its magnitude.
    const Bits absMask = (Bits) {} + INT64_MAX;
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples != nullptr && std::isfinite (samples[i]) ? (double) samples[i] : 0.0;
        // One-pole smoothing: each sample moves the mean square a fraction k of the way toward x².
        meanSquare += k * (x * x - meanSquare);
        for (int g = 0; g < groups; ++g)
        {
            // Transposed direct form II with no b1 term, which the band-pass coefficients set in
            // prepare leave at zero.
            const auto y = b0[g] * x + s1[g];
            s1[g] = -a1[g] * y + s2[g];
            s2[g] = b2[g] * x - a2[g] * y;
            ms[g] += k * (y * y - ms[g]);
            const auto magnitude = (V) ((Bits) y & absMask);
            // Peaks only grow here; publish() resets them after handing them over.
            peak[g] = peak[g] < magnitude ? magnitude : peak[g];
        }
    }

    std::memcpy (rows.s1.data(), s1, sizeof s1);
    std::memcpy (rows.s2.data(), s2, sizeof s2);
    std::memcpy (rows.meanSquare.data(), ms, sizeof ms);
    std::memcpy (rows.peak.data(), peak, sizeof peak);
    return meanSquare;
}

using Doubles2 = double __attribute__ ((vector_size (16)));
using Doubles4 = double __attribute__ ((vector_size (32)));
using Floats4 = float __attribute__ ((vector_size (16)));
using Ints4 = std::int32_t __attribute__ ((vector_size (16)));
using Bits2 = std::int64_t __attribute__ ((vector_size (16)));
using Bits4 = std::int64_t __attribute__ ((vector_size (32)));

/** Two bands per step: any x86-64. */
double feedBandsBaseline (meter_detail::BandRows& rows, const meter_detail::BandFilters& f, int bands, double k,
                          double meanSquare, const float* samples, int n) noexcept
{
    return feedBands<Doubles2, Bits2> (rows, f, bands, k, meanSquare, samples, n);
}

/** Four bands per step on processors with AVX2. Without FMA, so every result is the baseline's bit
    for bit. */
[[gnu::target ("avx2")]] double feedBandsWide (meter_detail::BandRows& rows, const meter_detail::BandFilters& f,
                                                int bands, double k, double meanSquare, const float* samples,
                                                int n) noexcept
{
    return feedBands<Doubles4, Bits4> (rows, f, bands, k, meanSquare, samples, n);
}
/** The per-sample mean squares over one or two channels of samples [start, start + count), count
    a multiple of 4, four samples a step: the same sums as one sample at a time (squares in double,
    channel 0 then 1, a non-finite sample adding exactly nothing), the peak of the finite magnitudes
    merged into `peak` (a maximum, so the order does not matter) and `nonFinite` raised when one is
    seen. */
void meanSquaresOfFours (const float* const* data, int channels, int start, int count, double perChannel,
                         double* values, float& peak, bool& nonFinite) noexcept
{
    Floats4 peaks {};
    Ints4 seen {};
    for (int i = 0; i < count; i += 4)
    {
        Doubles2 low {}, high {};
        for (int c = 0; c < channels; ++c)
        {
            Floats4 x;
            std::memcpy (&x, data[c] + start + i, sizeof x);
            // Clearing the sign bit gives the magnitude, and the comparison yields all-ones lanes
            // only for finite values.
            const auto magnitude = (Floats4) ((Ints4) x & 0x7fffffff);
            const auto finite = magnitude <= std::numeric_limits<float>::max(); // false for NaN too
            // Non-finite lanes leave nonzero bits in seen, reported once after the loop.
            seen |= ~finite;
            const auto kept = (Floats4) ((Ints4) magnitude & finite);
            peaks = peaks < kept ? kept : peaks;
            // Masking with finite turns a NaN or infinity into 0.0, so it adds nothing to the
            // sums.
            const auto y = (Floats4) ((Ints4) x & finite);
            const Doubles2 yLow { y[0], y[1] }, yHigh { y[2], y[3] };
            low += yLow * yLow;
            high += yHigh * yHigh;
        }
        // Example: two channels both at 0.5 sum to 0.5 and are scaled by perChannel 0.5 to a mean
        // square of 0.25.
        low *= perChannel;
        high *= perChannel;
        std::memcpy (values + i, &low, sizeof low);
        std::memcpy (values + i + 2, &high, sizeof high);
    }
    // The lanes are folded into the scalar peak and flag only once, after all the fours.
    for (int k = 0; k < 4; ++k)
    {
        peak = std::max (peak, peaks[k]);
        nonFinite = nonFinite || seen[k] != 0;
    }
}
} // namespace

//==================================================================================================
void MeterAccumulator::publish (const MeterReadings& block) noexcept
{
    const float blockPeaks[3] = { block.inputPeak, block.output1Peak, block.output2Peak };
    const bool clips[3] = { block.inputClip, block.output1Clip, block.output2Clip };
    for (size_t k = 0; k < peaks.size(); ++k)
    {
        const auto a = peakBits (blockPeaks[k]);
        auto old = peaks[k].load (relaxed);
        for (;;)
        {
            // Keeps the larger encoded peak and any clip bit already set, and adds this block's
            // clip flag, so a clip stays latched until take().
            const auto merged = std::max (old & ~clipBit, a) | (old & clipBit) | (clips[k] ? clipBit : 0u);
            // Retries when another publisher changed the word in the meantime; a failed exchange
            // refreshes old.
            if (peaks[k].compare_exchange_weak (old, merged, std::memory_order_acq_rel, relaxed))
                break;
        }
    }
}

void MeterAccumulator::take (MeterReadings& readings) noexcept
{
    float* const targets[3] = { &readings.inputPeak, &readings.output1Peak, &readings.output2Peak };
    bool* const clips[3] = { &readings.inputClip, &readings.output1Clip, &readings.output2Clip };
    for (size_t k = 0; k < peaks.size(); ++k)
    {
        // Swapping in zero reads and clears in one step, so each peak and clip is reported once.
        const auto word = peaks[k].exchange (0, std::memory_order_acq_rel);
        *targets[k] = peakOf (word);
        *clips[k] = (word & clipBit) != 0;
    }
}

void MeterAccumulator::reset() noexcept
{
    for (auto& word : peaks)
        word.exchange (0, std::memory_order_acq_rel);
}

//==================================================================================================
void SignalAnalyser::prepare (double rate) noexcept
{
    // Zero, negative, NaN or infinite rates fall back to 48 kHz.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    sampleRate = rate;
    coefficient = smoothingFor (rate);
    // Example: at 48 kHz the limit is 21600 Hz, and bands centred at or above it keep zero
    // coefficients.
    const auto limit = 0.45 * rate;
    limitHz.store ((float) limit, relaxed);

    enabledBands = 0;
    filters = {};
    for (int b = 0; b < bandCount; ++b)
    {
        const auto centre = (double) SignalAnalysis::centres[(size_t) b];
        if (! (limit > centre))
            continue;
        const auto w = juce::MathConstants<double>::twoPi * centre / rate;
        // Coefficients of a band-pass biquad with b1 = 0 and b2 = -b0.
        const auto alpha = std::sin (w) / 5.742;
        const auto band = (size_t) b;
        filters.b0[band] = alpha / (1.0 + alpha);
        filters.b2[band] = -filters.b0[band];
        filters.a1[band] = -2.0 * std::cos (w) / (1.0 + alpha);
        filters.a2[band] = (1.0 - alpha) / (1.0 + alpha);
        // Ends one past the last band below the limit, the count of bands feedBands runs.
        enabledBands = b + 1;
    }
    // Chosen once here, so feed picks its path without probing the processor on each call.
    wideUnits = __builtin_cpu_supports ("avx2");

    clearState();
    resetPublished();
}

void SignalAnalyser::feed (int channel, const float* samples, int n) noexcept
{
    auto& c = channels[(size_t) channel];
    c.meanSquare = wideUnits ? feedBandsWide (c.bands, filters, enabledBands, coefficient, c.meanSquare, samples, n)
                             : feedBandsBaseline (c.bands, filters, enabledBands, coefficient, c.meanSquare, samples, n);
}

void SignalAnalyser::publish() noexcept
{
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        auto& out = published[c];
        out.rms.store (rootOf (channel.meanSquare), relaxed);
        for (size_t b = 0; b < (size_t) bandCount; ++b)
        {
            out.bandRms[b].store (rootOf (channel.bands.meanSquare[b]), relaxed);
            mergeMaximum (out.bandPeak[b], (float) channel.bands.peak[b]);
        }
        // Peaks restart at zero after each publish so the next one covers only new samples; the
        // published peak keeps its maximum until read() takes it.
        channel.bands.peak.fill (0.0);
    }
}

SignalAnalysis SignalAnalyser::read() const noexcept
{
    SignalAnalysis analysis;
    for (size_t c = 0; c < published.size(); ++c)
    {
        const auto& in = published[c];
        analysis.rms[c] = in.rms.load (relaxed);
        for (size_t b = 0; b < (size_t) bandCount; ++b)
        {
            analysis.bandRms[c][b] = in.bandRms[b].load (relaxed);
            // Reading a band peak swaps it to zero, so read() consumes peaks while the RMS values
            // stay.
            analysis.bandPeak[c][b] = peakOf (in.bandPeak[b].exchange (0, std::memory_order_acq_rel));
        }
    }
    analysis.limitHz = limitHz.load (relaxed);
    return analysis;
}

void SignalAnalyser::resetPublished() noexcept
{
    for (auto& out : published)
    {
        out.rms.store (0.0f, relaxed);
        for (auto& value : out.bandRms)
            value.store (0.0f, relaxed);
        for (auto& word : out.bandPeak)
            word.store (0, std::memory_order_release);
    }
    for (auto& channel : channels)
        channel.bands.peak.fill (0.0);
}

void SignalAnalyser::clearState() noexcept
{
    for (auto& channel : channels)
        channel = {};
}

//==================================================================================================
void NodeSignalAnalyser::prepare (double rate) noexcept
{
    // The same fallback to 48 kHz for an unusable rate.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    smoothing = smoothingFor (rate);
    pendingRunCount = 0;
    last.pending = false;
    pendingValueCount = 0;
    inputSpectrum.prepare (rate);
    outputSpectrum.prepare (rate);
}

void NodeSignalAnalyser::clearSpectra() noexcept
{
    for (auto* spectrum : { &inputSpectrum, &outputSpectrum })
    {
        spectrum->clearState();
        spectrum->resetPublished();
    }
    spectraInUse = false;
}

void NodeSignalAnalyser::reset() noexcept
{
    pendingRunCount = 0;
    pendingValueCount = 0;
    last.pending = false;
    for (auto& sides : meanSquare)
        sides.fill (0.0);
    active.fill (false);
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        auto& node = nodes[k];
        for (auto& word : node.peak)
            word.store (0, std::memory_order_release);
        for (auto& value : node.rms)
            value.store (0.0f, relaxed);
        node.active.store (false, relaxed);
        failed[k].store (false, std::memory_order_release);
    }
    measured.fill (false);
    measuredChannels.fill (0);
    for (auto& count : publishedChannels)
        count.store (0, relaxed);
    clearSpectra();
    lastRequest = 0;
    selected = -1;
    spectrumValid.store (false);
    publishedRequest.store (0);
}

void NodeSignalAnalyser::beginBlock() noexcept
{
    active.fill (false);
    measured.fill (false);

    const auto word = requestWord.load();
    // An unchanged request needs nothing more than the per-block flags cleared above.
    if (word == lastRequest)
        return;

    // A new selection starts from silence; the reader sees no spectrum until it is published.
    publishedRequest.store (0);
    spectrumValid.store (false);
    clearSpectra();
    lastRequest = word;
    // The low byte holds the effect type plus one, so a code of 0 selects no node (-1).
    selected = (int) (word & 0xffu) - 1;
}

void NodeSignalAnalyser::measure (int node, int side, const juce::AudioBuffer<float>& buffer) noexcept
{
    if (node < 0 || node >= nodeCount || side < 0 || side > 1)
        return;
    const auto channels = buffer.getNumChannels();
    // A buffer without channels still marks the node active but adds no values.
    if (channels <= 0)
    {
        active[(size_t) node] = true;
        return;
    }

    const auto n = buffer.getNumSamples();
    const auto* const* data = buffer.getArrayOfReadPointers();
    const auto perChannel = 1.0 / (double) channels;
    // Flushes first when this block would not fit in the pending values or the run table is full.
    if (n > pendingCapacity - pendingValueCount || pendingRunCount == pendingRunCapacity)
        smoothPending();
    // A block larger than the whole pending store cannot be deferred; it is measured 64 samples at
    // a time into direct and smoothed straight away.
    const bool deferred = n <= pendingCapacity;
    double direct[64];
    auto* values = deferred ? pendingValues.data() + pendingValueCount : direct;
    float peakValue = 0.0f;
    bool nonFinite = false;
    for (int start = 0; start < n; start += deferred ? n : 64)
    {
        const auto length = deferred ? n : std::min (64, n - start);
        // Four-sample steps only for one or two channels; e.g. 61 samples give 60 vectorised and 1
        // scalar, and more channels go all scalar.
        const auto vectorEnd = channels <= 2 ? length - length % 4 : 0;
        meanSquaresOfFours (data, channels, start, vectorEnd, perChannel, values, peakValue, nonFinite);
        for (int i = vectorEnd; i < length; ++i)
        {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c)
            {
                const auto x = data[c][start + i];
                if (! std::isfinite (x))
                {
                    nonFinite = true;
                    continue;
                }
                peakValue = std::max (peakValue, std::abs (x));
                sum += (double) x * (double) x;
            }
            values[i] = sum * perChannel;
        }
        if (! deferred)
            smooth (meanSquare[(size_t) node][(size_t) side], values, length);
    }
    // Remembered so that measureAgain can reuse these values for the same buffer.
    last = { deferred, pendingValueCount, n, channels, peakValue, nonFinite };
    if (deferred)
    {
        pendingRuns[(size_t) pendingRunCount++] = { node, side, pendingValueCount, n };
        pendingValueCount += n;
    }
    record (node, side, buffer, peakValue, nonFinite);
}

void NodeSignalAnalyser::measureAgain (int node, int side, const juce::AudioBuffer<float>& buffer) noexcept
{
    // Reuse needs the last block still pending and of the same shape; its samples are not read
    // again, so the buffer must hold what measure last saw.
    const bool same = last.pending && last.count == buffer.getNumSamples() && last.channels == buffer.getNumChannels();
    if (! same || pendingRunCount == pendingRunCapacity)
    {
        measure (node, side, buffer);
        return;
    }
    if (node < 0 || node >= nodeCount || side < 0 || side > 1)
        return;
    // A second run points at the same stored values, so the block's squares are computed once for
    // two node-side pairs.
    pendingRuns[(size_t) pendingRunCount++] = { node, side, last.offset, last.count };
    record (node, side, buffer, last.peak, last.nonFinite);
}

void NodeSignalAnalyser::record (int node, int side, const juce::AudioBuffer<float>& buffer, float peakValue, bool nonFinite) noexcept
{
    active[(size_t) node] = true;
    // Only the selected node feeds the spectra, each side into its own analyser.
    if (node == selected)
    {
        const auto channels = std::min (buffer.getNumChannels(), 2);
        measured[(size_t) side] = true;
        measuredChannels[(size_t) side] = channels;
        auto& spectrum = spectrumOf (side);
        for (int c = 0; c < channels; ++c)
            spectrum.feed (c, buffer.getReadPointer (c), buffer.getNumSamples());
        spectraInUse = true;
    }

    // Peaks merge by maximum across blocks until consume() swaps them out; a non-finite sample
    // latches failed the same way.
    mergeMaximum (nodes[(size_t) node].peak[(size_t) side], peakValue);
    if (nonFinite)
        failed[(size_t) node].store (true, std::memory_order_release);
}

void NodeSignalAnalyser::smooth (double& value, const double* values, int n) const noexcept
{
    auto ms = value;
    for (int i = 0; i < n; ++i)
        ms += smoothing * (values[i] - ms);
    value = ms;
}

void NodeSignalAnalyser::smoothPending() noexcept
{
    const auto* runs = pendingRuns.data();
    for (int r = 0; r < pendingRunCount;)
    {
        // Four runs of one length for four different mean squares go together; anything else (a
        // block measured in parts, a shorter last part) runs alone, in order.
        const auto& first = runs[r];
        // Example: four runs of 256 samples for four distinct node-side pairs go together; a run
        // for a pair already in the group breaks it.
        bool together = r + 4 <= pendingRunCount;
        for (int k = 1; together && k < 4; ++k)
        {
            const auto& other = runs[r + k];
            together = other.count == first.count;
            // A repeated target would need its runs applied one after the other, so it cannot
            // share a group.
            for (int j = 0; together && j < k; ++j)
                together = other.node != runs[r + j].node || other.side != runs[r + j].side;
        }
        if (! together)
        {
            smooth (meanSquare[(size_t) first.node][(size_t) first.side], pendingValues.data() + first.offset, first.count);
            ++r;
            continue;
        }

        double* targets[4];
        const double* values[4];
        for (int k = 0; k < 4; ++k)
        {
            targets[k] = &meanSquare[(size_t) runs[r + k].node][(size_t) runs[r + k].side];
            values[k] = pendingValues.data() + runs[r + k].offset;
        }
        Doubles2 low { *targets[0], *targets[1] }, high { *targets[2], *targets[3] };
        for (int i = 0; i < first.count; ++i)
        {
            const Doubles2 vLow { values[0][i], values[1][i] }, vHigh { values[2][i], values[3][i] };
            // The same recursion as smooth(), one target per lane, so grouping changes only speed.
            low += smoothing * (vLow - low);
            high += smoothing * (vHigh - high);
        }
        *targets[0] = low[0];
        *targets[1] = low[1];
        *targets[2] = high[0];
        *targets[3] = high[1];
        r += 4;
    }
    pendingRunCount = 0;
    pendingValueCount = 0;
    // The stored values are released, so measureAgain must not point at them any more.
    last.pending = false;
}

void NodeSignalAnalyser::publish() noexcept
{
    // Pending values are applied first so the published RMS includes this block.
    smoothPending();
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        auto& node = nodes[k];
        if (active[k])
        {
            node.rms[0].store (rootOf (meanSquare[k][0]), relaxed);
            node.rms[1].store (rootOf (meanSquare[k][1]), relaxed);
        }
        else
        {
            // A node not measured this block is zeroed so stale levels do not linger.
            meanSquare[k] = { 0.0, 0.0 };
            for (auto& word : node.peak)
                word.store (0, std::memory_order_release);
            failed[k].store (false, std::memory_order_release);
            node.rms[0].store (0.0f, relaxed);
            node.rms[1].store (0.0f, relaxed);
        }
        node.active.store (active[k], relaxed);
    }

    // A spectrum is published only when both sides of the selected node were measured this block.
    if (measured[0] && measured[1])
    {
        inputSpectrum.publish();
        outputSpectrum.publish();
        spectrumValid.store (true);
    }
    else
    {
        if (spectraInUse)
            clearSpectra();
        spectrumValid.store (false);
    }

    publishedChannels[0].store (measuredChannels[0], relaxed);
    publishedChannels[1].store (measuredChannels[1], relaxed);
    // Stored after the spectrum: a reader that sees this word sees that request's spectrum.
    publishedRequest.store (lastRequest);
}

NodeSignalReadings NodeSignalAnalyser::consume() noexcept
{
    NodeSignalReadings readings;
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        auto& node = nodes[k];
        auto& out = readings.nodes[k];
        out.active = node.active.load (relaxed);
        out.inputRms = node.rms[0].load (relaxed);
        out.outputRms = node.rms[1].load (relaxed);
        out.failed = failed[k].exchange (false, std::memory_order_acq_rel);
        out.inputPeak = peakOf (node.peak[0].exchange (0, std::memory_order_acq_rel));
        out.outputPeak = peakOf (node.peak[1].exchange (0, std::memory_order_acq_rel));
    }

    const auto current = requestWord.load();
    // No spectrum while the published request lags the current one, the spectrum is invalid or no
    // node is selected.
    if (publishedRequest.load() != current || ! spectrumValid.load() || (current & 0xffu) == 0)
        return readings;

    auto& analysis = readings.spectrum.analysis;
    for (int side = 0; side < 2; ++side)
    {
        const auto read = spectrumOf (side).read();
        const auto channels = publishedChannels[(size_t) side].load (relaxed);
        const auto combine = [channels] (float a, float b) {
            // Two channels combine as a power mean: 0.3 and 0.4 give sqrt(0.125) ≈ 0.354.
            return channels == 2 ? std::sqrt ((a * a + b * b) * 0.5f) : a;
        };
        analysis.rms[(size_t) side] = combine (read.rms[0], read.rms[1]);
        for (size_t b = 0; b < (size_t) SignalAnalysis::bandCount; ++b)
        {
            analysis.bandRms[(size_t) side][b] = combine (read.bandRms[0][b], read.bandRms[1][b]);
            analysis.bandPeak[(size_t) side][b] = channels == 2 ? std::max (read.bandPeak[0][b], read.bandPeak[1][b])
                                                                : std::max (read.bandPeak[0][b], 0.0f);
        }
        analysis.limitHz = read.limitHz;
    }

    // The audio thread may have moved on meanwhile: report only a spectrum of this request.
    if (requestWord.load() == current && publishedRequest.load() == current)
    {
        readings.spectrum.request = current;
        readings.spectrum.node = (int) (current & 0xffu) - 1;
        readings.spectrum.active = true;
    }
    else
    {
        readings.spectrum = {};
    }
    return readings;
}

std::uint64_t NodeSignalAnalyser::request (int effectType) noexcept
{
    // The counter makes each call's word unique, even for the same type. Example: the fifth
    // request, for type 3, gives 5 × 256 + 4 = 1284.
    const auto count = requestCounter.fetch_add (1) + 1;
    // An out-of-range type gives code 0, a request for no node.
    const auto code = effectType >= 0 && effectType < nodeCount ? (std::uint64_t) (effectType + 1) : 0u;
    const auto word = count * 256u + code;
    requestWord.store (word);
    return word;
}

} // namespace ombrel
