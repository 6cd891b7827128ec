/*
 * Checks the MIDI routing and foot-switch setups. Each decodes parsed bytes and, when decoding
 * succeeds, requires that the setup pass its own rules and survive encoding and decoding as an
 * equal config. midiMappings instead reads raw text through the workspace's stored-setting reader
 * and writer, so a setup must also survive being stored as text and read again.
 */
#include "Harness.h"

#include "midi/FootController.h"
#include "midi/MidiRouter.h"
#include "model/Json.h"

namespace korvane::fuzz
{
void midi (const std::uint8_t* data, std::size_t size)
{
    const auto value = parsed (data, size);
    ombrel::MidiRouter::Config config;
    // Bytes that are not JSON, or that decode to a refused setup, pass. Only what is accepted is
    // checked.
    if (value.isVoid() || ombrel::MidiRouter::decodeConfig (value, config).failed())
        return;

    require (ombrel::MidiRouter::validate (config).wasOk(), "a decoded MIDI setup obeys its rules");
    ombrel::MidiRouter::Config again;
    require (ombrel::MidiRouter::decodeConfig (ombrel::MidiRouter::encodeConfig (config), again).wasOk() && again == config,
             "a MIDI setup survives encode and decode");
}

void footController (const std::uint8_t* data, std::size_t size)
{
    using ombrel::FootController;
    const auto value = parsed (data, size);
    FootController::Config config;
    if (value.isVoid() || FootController::decodeConfig (value, config).failed())
        return;

    require (FootController::validConfig (config), "a decoded foot-switch setup obeys its rules");
    FootController::Config again;
    require (FootController::decodeConfig (FootController::encodeConfig (config), again).wasOk() && again == config,
             "a foot-switch setup survives encode and decode");
    // pack and packExtra together carry the setup to the audio thread, and unpack must rebuild a
    // config equal to the decoded one from the two.
    require (FootController::unpack (FootController::pack (config), FootController::packExtra (config)) == config,
             "a foot-switch setup survives packing for the audio thread");
}

void midiMappings (const std::uint8_t* data, std::size_t size)
{
    // The stored text of "midiRouter" (or of the older "footController"), read as the workspace reads it at start.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    ombrel::MidiRouter::Config config;
    // No parsed step here: storedSettingValue takes the text itself, as the workspace does at
    // start.
    if (ombrel::MidiRouter::decodeConfig (storedSettingValue (text), config).failed())
        return;

    // Applying the controller settings stores the configuration; the next start reads it back.
    ombrel::MidiRouter::Config again;
    require (ombrel::MidiRouter::decodeConfig (storedSettingValue (storedSettingText (ombrel::MidiRouter::encodeConfig (config))), again).wasOk(),
             "a MIDI setup read at start is read again once stored");
    require (again == config, "a MIDI setup survives being stored");
}
} // namespace korvane::fuzz
