// nam-render MODEL.nam IN.f32 OUT.f32 [--block N] [--prewarm]
//
// Runs a capture over raw little-endian float32 mono audio: the model is reset at its own rate (48000 Hz when it
// has none) with the block size, prewarmed when asked, then run in consecutive blocks of N (64 by default).

#include "nam/dsp.h"

#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Returns 2 for bad arguments, which sets it apart from the 1 that main returns when loading,
// reading or writing fails.
int usage()
{
    std::cerr << "usage: nam-render MODEL.nam IN.f32 OUT.f32 [--block N] [--prewarm]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> files;
    int block = 64;
    bool prewarm = false;
    // Any argument that is not a recognised flag counts as a file, so a trailing --block with no
    // value becomes a fourth file and fails the count check.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--prewarm")
            prewarm = true;
        else if (arg == "--block" && i + 1 < argc)
            block = std::atoi (argv[++i]);
        else
            files.push_back (arg);
    }
    // atoi yields 0 for a non-numeric value such as --block x, and block < 1 rejects it.
    if (files.size() != 3 || block < 1)
        return usage();

    try
    {
        auto model = nam::get_dsp (std::filesystem::path (files[0]), nam::DspLoadOptions { prewarm });
        // Only one input pointer is ever passed and only output channel 0 is kept, so any extra
        // output channels are rendered and then discarded.
        if (model->NumInputChannels() != 1 || model->NumOutputChannels() < 1)
        {
            std::cerr << "nam-render: only captures with one input are supported\n";
            return 1;
        }

        std::ifstream in (files[1], std::ios::binary);
        if (! in)
        {
            std::cerr << "nam-render: cannot read " << files[1] << "\n";
            return 1;
        }
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // Trailing bytes that do not fill a whole float are dropped: a 10-byte file gives 2
        // samples. The bytes are copied as they are, so they are read in the machine's own byte
        // order.
        std::vector<float> samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));

        const auto rate = model->GetExpectedSampleRate() > 0.0 ? model->GetExpectedSampleRate() : 48000.0;
        model->Reset (rate, block);

        std::vector<std::vector<float>> outputs ((size_t) model->NumOutputChannels(), std::vector<float> ((size_t) block));
        std::vector<float*> outPtrs;
        for (auto& channel : outputs)
            outPtrs.push_back (channel.data());
        std::vector<float> result (samples.size());
        for (size_t start = 0; start < samples.size(); start += (size_t) block)
        {
            // The last block may be short: 150 samples with block 64 run as 64, 64 and 22.
            const int n = (int) std::min ((size_t) block, samples.size() - start);
            float* inPtr = samples.data() + start;
            model->process (&inPtr, outPtrs.data(), n);
            std::copy (outputs[0].begin(), outputs[0].begin() + n, result.begin() + (std::ptrdiff_t) start);
        }

        std::ofstream out (files[2], std::ios::binary);
        out.write (reinterpret_cast<const char*> (result.data()), (std::streamsize) (result.size() * sizeof (float)));
        // This check comes after write, so a failure to open the file and a failure to write it
        // both end up here.
        if (! out)
        {
            std::cerr << "nam-render: cannot write " << files[2] << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "nam-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
