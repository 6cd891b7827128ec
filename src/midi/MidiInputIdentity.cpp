/*
 * Works out a MIDI input's identity as a hash of its ALSA client name and port name, and passes it
 * from the message thread to MIDI threads through a fixed table of 64 atomic words. `of` asks the
 * ALSA sequencer for the client name behind a "client-port" identifier, hashes it with the port
 * name and stores the pair keyed by the identifier's hash. `ofInput` scans that table without
 * locking or allocating, and falls back to a hash of the port name alone. So `of` must have run
 * for a device before `ofInput` returns the same identity for it.
 */
#include "midi/MidiInputIdentity.h"

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>

namespace ombrel::MidiInputIdentity
{
namespace
{
// Remembered identities: the String hash of the ALSA identifier in the high half, the stable hash in
// the low half. Written on the message thread, read by MIDI threads.
std::array<std::atomic<std::uint64_t>, 64> remembered {};

// Keeps 0 free to mean "no input": a hash that comes out as 0 becomes 1.
std::uint32_t nonZero (std::uint32_t hash) noexcept { return hash != 0 ? hash : 1u; }

std::uint32_t identifierHash (const juce::String& identifier) noexcept
{
    return static_cast<std::uint32_t> (identifier.hashCode());
}

juce::String alsaClientName (const juce::String& identifier)
{
    // JUCE's ALSA identifier is "client-port".
    if (! identifier.containsOnly ("0123456789-") || ! identifier.contains ("-"))
        return {};
    // The client number is the part before the dash, so "20-0" gives 20.
    const int client = identifier.upToFirstOccurrenceOf ("-", false, false).getIntValue();

    snd_seq_t* seq = nullptr;
    // Opens a sequencer handle for this one lookup and closes it before returning. Any failure
    // yields an empty name, and the hash then equals the port-name-only fallback of ofInput.
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) != 0 || seq == nullptr)
        return {};
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    juce::String name;
    if (snd_seq_get_any_client_info (seq, client, info) == 0)
        name = juce::String::fromUTF8 (snd_seq_client_info_get_name (info));
    snd_seq_close (seq);
    return name;
}

void remember (std::uint32_t key, std::uint32_t hash) noexcept
{
    const auto word = (static_cast<std::uint64_t> (key) << 32) | hash;
    for (auto& slot : remembered)
    {
        auto current = slot.load (std::memory_order_acquire);
        if (current == word)
            return;
        // Reuses the slot that already holds this key, or else the first empty one, so slots fill
        // from the front.
        if ((current >> 32) == key || current == 0)
        {
            slot.store (word, std::memory_order_release);
            return;
        }
    }
    // When all 64 slots hold other keys, the slot at key modulo 64 is overwritten; for example,
    // key 130 lands in slot 2.
    remembered[key % remembered.size()].store (word, std::memory_order_release);
}
} // namespace

std::uint32_t hashOf (const juce::String& clientName, const juce::String& portName) noexcept
{
    // Hash the two names as one sequence with a separator, without building a new String.
    std::uint32_t h = 0;
    auto add = [&h] (const juce::String& s)
    {
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            h = 31u * h + static_cast<std::uint32_t> (p.getAndAdvance());
    };
    add (clientName);
    h = 31u * h + static_cast<std::uint32_t> (':');
    add (portName);
    return nonZero (h);
}

std::uint32_t of (const juce::MidiDeviceInfo& device)
{
    const auto hash = hashOf (alsaClientName (device.identifier), device.name);
    remember (identifierHash (device.identifier), hash);
    return hash;
}

std::uint32_t ofInput (const juce::MidiInput* input) noexcept
{
    if (input == nullptr)
        return 0;
    const auto identifier = input->getIdentifier();
    const auto key = identifierHash (identifier);
    for (const auto& slot : remembered)
    {
        const auto word = slot.load (std::memory_order_acquire);
        // Slots are filled in order and never cleared, so the first empty word ends the stored
        // entries.
        if (word == 0)
            break;
        if ((word >> 32) == key)
            return static_cast<std::uint32_t> (word);
    }
    return hashOf ({}, input->getName());
}

} // namespace ombrel::MidiInputIdentity
