// The cost of every fixture capture and of small synthetic captures that each turn on one feature of the format: one
// block of 128 samples at 48 kHz, as a share of its real-time budget. Each runs on the kernels the processor chooses
// and again on the baseline kernels ("_baseline"), for comparing; a WaveNet's label says which code its layers took.

#include "BenchSupport.h"
#include "nam/SyntheticCaptures.h"
#include "nam/dsp.h"
#include "nam/isa.h"
#include "nam/wavenet.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr int blockSize = 128;
constexpr double sampleRate = 48000.0;

/** Runs a model that load() builds. size: the slimmable size to select after loading, or a negative value for the
    capture's default. */
template <typename Load>
void run (benchmark::State& state, Load load, double size, std::optional<nam::KernelPath> forced)
{
    const auto previous = nam::kernelPath();
    if (forced)
        nam::setKernelPath (*forced);
    std::unique_ptr<nam::DSP> model;
    try
    {
        model = load();
        model->Reset (sampleRate, blockSize);
        if (size >= 0.0)
            model->SetSlimmableSize (size);
    }
    catch (const std::exception& e)
    {
        nam::setKernelPath (previous);
        state.SkipWithError (e.what());
        return;
    }
    if (const auto* waveNet = dynamic_cast<const nam::wavenet::WaveNet*> (model.get()))
        state.SetLabel (waveNet->layersOnVectorKernels() ? (forced ? "baseline kernels" : "chosen kernels") : "matrix code");
    nam::setKernelPath (previous);

    // A guitar-like input: a decaying 110 Hz saw with a little noise, cycled block by block.
    constexpr int blocks = 64;
    std::vector<float> input ((size_t) (blocks * blockSize)), output ((size_t) blockSize);
    unsigned seed = 12345u;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        seed = seed * 1664525u + 1013904223u;
        input[i] = (float) (0.4 * (2.0 * std::fmod (110.0 * t, 1.0) - 1.0) * std::exp (-t / 0.5) + 0.01 * ((double) seed / 4294967296.0 - 0.5));
    }

    int block = 0;
    for (auto _ : state)
    {
        float* in = input.data() + (size_t) (block * blockSize);
        float* out = output.data();
        model->process (&in, &out, blockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
        block = (block + 1) % blocks;
    }
    korvane::bench::reportRealtimeFraction (state, sampleRate, blockSize);
}

void runCapture (benchmark::State& state, const char* file, double size, std::optional<nam::KernelPath> forced)
{
    const auto path = korvane::bench::fixture (std::string ("nam/") + file);
    run (state, [&path] { return nam::get_dsp (path); }, size, forced);
}

/** A long Linear capture, as players load for a cabinet: 8192 taps of a decaying random response. */
void runLongLinear (benchmark::State& state, std::optional<nam::KernelPath> forced)
{
    constexpr int taps = 8192;
    std::vector<float> weights;
    unsigned seed = 99u;
    for (int i = 0; i < taps; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        weights.push_back ((float) (0.1 * ((double) seed / 4294967296.0 - 0.5) * std::exp (-6.0 * i / taps)));
    }
    const nlohmann::json doc { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", taps }, { "bias", false } } },
                               { "weights", weights }, { "sample_rate", 48000 } };
    run (state, [&doc] { return nam::get_dsp (doc); }, -1.0, forced);
}

/** A synthetic feature capture by name (see SyntheticCaptures.h). */
void runFeature (benchmark::State& state, const char* name, std::optional<nam::KernelPath> forced)
{
    for (const auto& capture : namtest::featureCaptures())
        if (std::string (capture.name) == name)
            return run (state, [&capture] { return nam::get_dsp (capture.document); }, -1.0, forced);
    state.SkipWithError ("no such capture");
}

void runDocument (benchmark::State& state, const nlohmann::json& doc, std::optional<nam::KernelPath> forced)
{
    run (state, [&doc] { return nam::get_dsp (doc); }, -1.0, forced);
}

const nlohmann::json lstm2x8 = namtest::syntheticLstm (2, 8, 5u), lstm1x16 = namtest::syntheticLstm (1, 16, 6u),
                     linear32 = namtest::syntheticLinear (32, 7u);

constexpr std::optional<nam::KernelPath> chosen, baseline = nam::KernelPath::baseline;

#define CAPTURE(name, file, size)                                     \
    BENCHMARK_CAPTURE (runCapture, name, file, size, chosen);         \
    BENCHMARK_CAPTURE (runCapture, name##_baseline, file, size, baseline)

CAPTURE (A2, "A2.nam", -1.0);
CAPTURE (A2_size_0_25, "A2.nam", 0.25); // its 3-channel submodel
CAPTURE (lstm, "lstm.nam", -1.0);
CAPTURE (slimmable_container, "slimmable_container.nam", -1.0);
CAPTURE (slimmable_wavenet, "slimmable_wavenet.nam", -1.0);
CAPTURE (wavenet, "wavenet.nam", -1.0);
CAPTURE (wavenet_a1_standard, "wavenet_a1_standard.nam", -1.0);
CAPTURE (wavenet_a2_max, "wavenet_a2_max.nam", -1.0);
CAPTURE (wavenet_condition_dsp, "wavenet_condition_dsp.nam", -1.0);
BENCHMARK_CAPTURE (runLongLinear, linear_8192, chosen);
BENCHMARK_CAPTURE (runLongLinear, linear_8192_baseline, baseline);
// The same filter in the engine's matrix code: one dot product per sample.
BENCHMARK_CAPTURE (runLongLinear, linear_8192_matrix, nam::KernelPath::general);

#define FEATURE(name)                                                 \
    BENCHMARK_CAPTURE (runFeature, name, #name, chosen);              \
    BENCHMARK_CAPTURE (runFeature, name##_baseline, #name, baseline)

FEATURE (gated);
FEATURE (blended);
FEATURE (film);
FEATURE (grouped);
FEATURE (head1x1);
FEATURE (condition_dsp);

#define DOCUMENT(name, doc)                                           \
    BENCHMARK_CAPTURE (runDocument, name, doc, chosen);               \
    BENCHMARK_CAPTURE (runDocument, name##_baseline, doc, baseline)

DOCUMENT (lstm_2x8, lstm2x8);
DOCUMENT (lstm_1x16, lstm1x16);
DOCUMENT (linear_32, linear32);
} // namespace
