/*
 * Holds the JSON helpers shared by the harnesses, plus the harnesses for the model's documents:
 * plain JSON, the binary container, presets, banks, chains, the saved-tone registry and preset
 * packs. Each either parses the bytes with parsed or writes them to a scratch file for the reader.
 * A refusal must leave the value, bank or destination folder untouched. Anything accepted is
 * encoded and read back, and equality is checked on the text from written rather than on the
 * decoded objects.
 */
#include "Harness.h"

#include "model/BinaryDocument.h"
#include "model/InstanceGraph.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "model/PresetCodec.h"
#include "model/PresetPack.h"
#include "model/SavedTone.h"

namespace korvane::fuzz
{
// Whatever parse reports, the value is returned. Callers take a void value as bytes that are not a
// document.
juce::var parsed (const std::uint8_t* data, std::size_t size)
{
    juce::var value;
    ombrel::Json::parse (reinterpret_cast<const char*> (data), size, value);
    return value;
}

namespace
{
/** The text a value is written as; what was read and written once reads back to the same text. */
juce::String written (const juce::var& value) { return ombrel::Json::toText (value); }
} // namespace

void json (const std::uint8_t* data, std::size_t size)
{
    const auto value = parsed (data, size);
    if (value.isVoid())
        return;

    require (value.isObject() || value.isArray(), "a document is an object or an array");
    juce::var again;
    require (ombrel::Json::parse (written (value), again).wasOk(), "written JSON parses again");
    juce::var third;
    // The second and third writings are compared, not the input. The first writing may differ from
    // the input bytes, so stability is required only from the second writing on.
    require (ombrel::Json::parse (written (again), third).wasOk() && written (third) == written (again),
             "JSON read back writes the same text");
}

void container (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeScratchFile ("document.bin", data, size);
    juce::var value;
    // The same 1 << 20 argument goes to every read and write here, so the written copy is read
    // under the same terms as the input.
    if (ombrel::BinaryDocument::read (file, value, 1 << 20).failed())
    {
        require (value.isVoid(), "a refused container gives no value");
        return;
    }

    require (value.isObject() || value.isArray(), "a container holds an object or an array");
    require (ombrel::BinaryDocument::write (file, value, 1 << 20), "what was read is written again");
    juce::var again;
    require (ombrel::BinaryDocument::read (file, again, 1 << 20).wasOk() && written (again) == written (value),
             "a container written again reads back the same");
}

void preset (const std::uint8_t* data, std::size_t size)
{
    const auto value = parsed (data, size);
    ombrel::State state;
    // A preset that decodes but fails Preset::valid is skipped too. The round trip is required
    // only of valid presets.
    if (value.isVoid() || ombrel::Preset::decode (value, state).failed() || ! ombrel::Preset::valid (state))
        return;

    const auto encoded = ombrel::Preset::encode (state);
    ombrel::State again;
    require (ombrel::Preset::decode (encoded, again).wasOk(), "a valid decoded preset decodes after encoding");
    // The comparison starts from the first encoding, so anything the first encode drops from the
    // input is not counted as a difference.
    require (written (ombrel::Preset::encode (again)) == written (encoded), "a valid preset survives encode and decode");
}

void bank (const std::uint8_t* data, std::size_t size)
{
    // Through the file, as banks are read: a container (zlib under a checked header) or plain JSON.
    const auto file = writeScratchFile ("bank.ombrelbank", data, size);

    for (auto edition : { ombrel::ProductFlavor::guitar, ombrel::ProductFlavor::bass, ombrel::ProductFlavor::acoustic })
    {
        ombrel::PresetBank bank (edition);
        // The fresh bank's encoding before loading, against which a failed load must change
        // nothing.
        const auto before = written (bank.encode());
        if (ombrel::PresetBank::load (file, bank).failed())
        {
            require (written (bank.encode()) == before, "a refused bank leaves the bank as it was");
            continue;
        }

        // Taken after the load, since saving and reloading must reproduce the loaded bank, not the
        // input bytes.
        const auto encoded = written (bank.encode());
        const auto copy = scratchFolder().getChildFile ("saved.ombrelbank");
        require (bank.save (copy).wasOk(), "a bank that was read is saved");
        ombrel::PresetBank again (edition);
        require (ombrel::PresetBank::load (copy, again).wasOk() && written (again.encode()) == encoded,
                 "a bank survives saving and loading");
    }
}

void graph (const std::uint8_t* data, std::size_t size)
{
    const auto value = parsed (data, size);
    std::vector<ombrel::RouteStep> chain;
    if (value.isVoid() || ! ombrel::InstanceGraph::decode (value, chain, 0))
        return;

    const auto encoded = ombrel::InstanceGraph::encode (chain);
    std::vector<ombrel::RouteStep> again;
    require (ombrel::InstanceGraph::decode (encoded, again, 0), "a decoded chain decodes after encoding");
    require (written (ombrel::InstanceGraph::encode (again)) == written (encoded), "a chain survives encode and decode");
}

void myEffects (const std::uint8_t* data, std::size_t size)
{
    const auto value = parsed (data, size);
    ombrel::SavedToneLibrary library;
    // decode fills library.tones directly, and each entry it accepted must then pass validate on
    // its own.
    if (value.isVoid() || ombrel::SavedToneLibrary::decode (value, library.tones).failed())
        return;

    for (const auto& tone : library.tones)
        require (ombrel::SavedToneLibrary::validate (tone).wasOk(), "every entry read passes the entry rules");

    const auto encoded = library.encode();
    ombrel::SavedToneLibrary again;
    require (ombrel::SavedToneLibrary::decode (encoded, again.tones).wasOk(), "a registry decodes after encoding");
    require (written (again.encode()) == written (encoded), "a registry survives encode and decode");
}

void pack (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeScratchFile ("pack.zip", data, size);
    const auto destination = scratchFolder().getChildFile ("imported");
    // Emptied before each input, so the check after a refused pack sees only what this input left.
    destination.deleteRecursively();
    require (destination.createDirectory(), "the destination folder is made");

    std::vector<ombrel::State> presets;
    juce::File folder;
    // folder receives the extraction folder, and it is looked at only when the read succeeds.
    if (ombrel::PresetPack::read (file, destination, ombrel::ProductFlavor::guitar, presets, &folder).failed())
    {
        require (presets.empty(), "a refused pack gives no presets");
        require (destination.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
                 "a refused pack leaves nothing on disk");
        return;
    }

    require (! presets.empty() && presets.size() <= 150, "a pack holds 1 to 150 presets");
    for (const auto& state : presets)
        require (ombrel::Preset::valid (state), "every preset of a pack is valid");
    require (folder.isDirectory() && folder.getParentDirectory() == destination, "the pack is extracted into its own folder");
}
} // namespace korvane::fuzz
