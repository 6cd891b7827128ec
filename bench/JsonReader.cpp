#include <string>

#include "BenchSupport.h"
#include "model/Json.h"

namespace
{
/** One object of `count` distinct keys, each holding 0. */
std::string wideObject (int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    return text + "}";
}

/** An array of objects of the widest accepted kind, the same names in each, about `bytes` long. */
std::string manyWideObjects (std::size_t bytes)
{
    const auto one = wideObject (ombrel::Json::maximumPropertiesPerObject);
    std::string text = "[";
    while (text.size() < bytes)
        text += (text.size() > 1 ? "," : "") + one;
    return text + "]";
}

void parse (benchmark::State& state, const std::string& text, bool accepted)
{
    for (auto _ : state)
    {
        juce::var value;
        const auto result = ombrel::Json::parse (text.data(), text.size(), value);
        if (result.wasOk() != accepted)
            state.SkipWithError ("unexpected outcome");
        benchmark::DoNotOptimize (value);
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (text.size()));
}

// One object of 160000 keys (about 1.8 MB): refused at its 1025th key.
void hugeObject (benchmark::State& state)
{
    parse (state, wideObject (160000), false);
}
BENCHMARK (hugeObject)->Unit (benchmark::kMillisecond);

// The widest objects accepted, repeated to 2 MB and to 16 MB (the largest manifest or registry): the time
// grows with the text, not with its square.
void widestObjects (benchmark::State& state)
{
    parse (state, manyWideObjects (static_cast<std::size_t> (state.range (0)) << 20), true);
}
BENCHMARK (widestObjects)->Arg (2)->Arg (16)->Unit (benchmark::kMillisecond);
} // namespace
