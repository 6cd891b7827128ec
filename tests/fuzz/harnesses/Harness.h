#pragma once

// One harness per reader of data from outside the program. Each takes arbitrary bytes, hands them to the
// reader the way the program does, and checks what it can beyond "no crash": what a reader accepts must
// survive its own writer unchanged, a refusal must leave nothing behind. The same harnesses run as libFuzzer
// targets and, over a small seed corpus, as the replay test.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::fuzz
{
using Harness = void (*) (const std::uint8_t* data, std::size_t size);

struct Target
{
    const char* name;
    Harness run;
};

/** Every harness, by name. */
const std::vector<Target>& targets();

/** The harness of that name, or null. */
const Target* findTarget (const char* name);

/** Ends the process with a message when a check fails: a crash to the fuzzer and to the replay test alike. */
void require (bool condition, const char* what);

/** A folder of this process's own for readers that take files; created on first use. */
juce::File scratchFolder();

/** The bytes as a JSON document, as every reader of ours parses them; void when they are not one. */
juce::var parsed (const std::uint8_t* data, std::size_t size);

/** The bytes as a file in the scratch folder. */
juce::File writeScratchFile (const char* name, const std::uint8_t* data, std::size_t size);

/** The model file the tone-cache harness puts beside its input, and its model id: seeds name its SHA-256. */
inline constexpr const char* cachedModelText = "{\"version\":\"0.5.4\",\"architecture\":\"Linear\"}";
inline constexpr const char* cachedModelId = "1001";

/** An empty folder of that name in the scratch folder (whatever it held before is gone). */
juce::File freshScratchFolder (const char* name);

/** A JSON value of the edition's settings file as the workspace reads it (void for an empty text), and the
    text the workspace stores for a value. */
juce::var storedSettingValue (const juce::String& text);
juce::String storedSettingText (const juce::var& value);

void json (const std::uint8_t*, std::size_t);
void container (const std::uint8_t*, std::size_t);
void preset (const std::uint8_t*, std::size_t);
void bank (const std::uint8_t*, std::size_t);
void graph (const std::uint8_t*, std::size_t);
void myEffects (const std::uint8_t*, std::size_t);
void pack (const std::uint8_t*, std::size_t);
void nam (const std::uint8_t*, std::size_t);
void impulseResponse (const std::uint8_t*, std::size_t);
void listing (const std::uint8_t*, std::size_t);
void archive (const std::uint8_t*, std::size_t);
void encodings (const std::uint8_t*, std::size_t);
void png (const std::uint8_t*, std::size_t);
void webp (const std::uint8_t*, std::size_t);
void midi (const std::uint8_t*, std::size_t);
void footController (const std::uint8_t*, std::size_t);
void serviceAnswers (const std::uint8_t*, std::size_t);
void settings (const std::uint8_t*, std::size_t);
void editionSettings (const std::uint8_t*, std::size_t);
void midiMappings (const std::uint8_t*, std::size_t);
void liveSet (const std::uint8_t*, std::size_t);
void tone3000Records (const std::uint8_t*, std::size_t);
void toneCacheSidecar (const std::uint8_t*, std::size_t);
void guidanceAnswers (const std::uint8_t*, std::size_t);
void backingTrack (const std::uint8_t*, std::size_t);
} // namespace korvane::fuzz
