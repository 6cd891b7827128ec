#pragma once

#include "support/AllocationGuard.h"
#include "support/TempHome.h"
#include "nam/dsp.h"
#include "nam/isa.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace namtest
{
inline std::filesystem::path fixture (const std::string& name)
{
    return korvane::test::testFixture ("nam/" + juce::String (name)).getFullPathName().toStdString();
}

inline std::vector<float> readF32 (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + file.string());
    in.seekg (0, std::ios::end);
    const auto bytes = (size_t) in.tellg();
    in.seekg (0);
    std::vector<float> samples (bytes / sizeof (float));
    in.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return samples;
}

inline nlohmann::json readJson (const std::filesystem::path& file)
{
    std::ifstream in (file);
    return nlohmann::json::parse (in);
}

/** Runs a mono signal through a model in consecutive blocks of blockSize. */
inline std::vector<float> render (nam::DSP& model, const std::vector<float>& input, int blockSize)
{
    std::vector<float> in (input), out (input.size(), 0.0f);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        float* i = in.data() + start;
        float* o = out.data() + start;
        model.process (&i, &o, (int) std::min ((size_t) blockSize, input.size() - start));
    }
    return out;
}

/** Loads a document, resets it at its own rate (48000 when unknown) with this block size, prewarming, and renders. */
inline std::vector<float> renderDocument (const nlohmann::json& document, const std::vector<float>& input, int blockSize)
{
    auto model = nam::get_dsp (document);
    const auto rate = model->GetExpectedSampleRate() > 0 ? model->GetExpectedSampleRate() : 48000.0;
    model->Reset (rate, blockSize);
    return render (*model, input, blockSize);
}

/** Captures built while this lives run their layers on the given path. */
class KernelPathScope
{
public:
    explicit KernelPathScope (nam::KernelPath path) : saved (nam::kernelPath()) { nam::setKernelPath (path); }
    ~KernelPathScope() { nam::setKernelPath (saved); }
    KernelPathScope (const KernelPathScope&) = delete;
    KernelPathScope& operator= (const KernelPathScope&) = delete;

private:
    nam::KernelPath saved;
};

/** The paths this processor runs: the matrix code, the baseline kernels and, where it has AVX2 and FMA, the wide
    ones, and where it has AVX-512 too, the widest. */
inline std::vector<nam::KernelPath> pathsHere()
{
    std::vector<nam::KernelPath> paths { nam::KernelPath::general, nam::KernelPath::baseline };
    if (nam::wideKernelsRunHere())
        paths.push_back (nam::KernelPath::wide);
    if (nam::widestKernelsRunHere())
        paths.push_back (nam::KernelPath::widest);
    return paths;
}

/** Whether a path's kernels have fused layers of 12 and 16 channels (the baseline's stop at 8). */
inline bool fusesWideArrays (nam::KernelPath path)
{
    return path == nam::KernelPath::wide || path == nam::KernelPath::widest;
}

inline const char* pathName (nam::KernelPath path)
{
    switch (path)
    {
        case nam::KernelPath::general: return "general";
        case nam::KernelPath::baseline: return "baseline";
        case nam::KernelPath::wide: return "wide";
        case nam::KernelPath::widest: return "widest";
    }
    return "?";
}

/** Runs a document on every path here, in full and partial blocks of up to 128 frames, and expects no heap
    allocation, free or lock while it processes. */
inline void expectProcessAllocatesNothing (const nlohmann::json& doc, std::vector<float> in)
{
    for (const auto path : pathsHere())
    {
        const KernelPathScope scope (path);
        auto model = nam::get_dsp (doc);
        model->Reset (48000.0, 128);
        std::vector<float> out (in.size());
        korvane::test::RealtimeGuard guard;
        for (size_t start = 0; start + 128 <= in.size(); start += 128)
        {
            float* i = in.data() + start;
            float* o = out.data() + start;
            model->process (&i, &o, start % 256 == 0 ? 128 : 100); // full and partial blocks
        }
        EXPECT_TRUE (guard.violations().clean()) << pathName (path) << ": " << guard.violations().allocations << " allocations, "
                                                 << guard.violations().frees << " frees, " << guard.violations().locks << " locks";
    }
}

} // namespace namtest
