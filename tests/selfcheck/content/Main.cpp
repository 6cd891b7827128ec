// korvane-selfcheck-content BANKS_JSON FOLDER: writes one run's sound library into FOLDER as the application stores
// an installed one (the pack file and "current.json"), in the real pack format: the three editions' factory banks
// named from BANKS_JSON and a picture for every gear picture name, drawn here. The listing is signed with a key made
// for this run; its public key (hexadecimal) and key id are printed on two lines. Exit code 0, else 1 with the
// reason on standard error.

#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "model/Product.h"
#include "model/ProductBranding.h"
#include "panels/PresetLibrary.h"
#include "services/ContentArtwork.h"
#include "services/ContentCrypto.h"
#include "services/SoundContentFixtures.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace
{
namespace fx = korvane::test::sound_fixtures;

// The pack id and version appear in the signed listing and its download path; keyId is printed by
// main alongside the public key.
const juce::String packId ("selfcheck-sounds");
const juce::String packVersion ("1.0.0");
const juce::String keyId ("selfcheck-run");

// Pictures are drawn at 240 x 320, twice the 120 x 160 at which checkPictures compares them.
constexpr int pictureWidth = 240;
constexpr int pictureHeight = 320;

/** Makes `preset` a serial rig of exactly the named effect types, in the order given; the others stay absent and
    follow them in the chain. */
juce::Result chainOf (const juce::var& names, ombrel::State& preset)
{
    // A missing or non-array "effects" value fails before the preset is touched.
    const auto* list = names.getArray();
    if (list == nullptr)
        return juce::Result::fail ("\"effects\" is no array");

    // The rig is made serial, and every effect is cleared, so only the listed names end up
    // present.
    preset.parallel = false;
    preset.present.fill (false);
    std::vector<int> order;
    for (const auto& name : *list)
    {
        // Names are matched by exact string, and a type's number is its index in effectTypeNames.
        const auto found = std::find_if (ombrel::effectTypeNames.begin(), ombrel::effectTypeNames.end(),
                                         [&name] (const char* type) { return name.toString() == type; });
        if (found == ombrel::effectTypeNames.end())
            return juce::Result::fail ("unknown effect " + name.toString());
        const int type = (int) std::distance (ombrel::effectTypeNames.begin(), found);
        preset.present[(size_t) type] = true;
        order.push_back (type);
    }
    // The absent types follow in ascending type number. For example, names for types 3 and 1 give
    // the order 3, 1, then 0, 2, 4 and so on.
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        if (! preset.present[(size_t) type])
            order.push_back (type);
    std::copy (order.begin(), order.end(), preset.order.begin());
    return juce::Result::ok();
}

/** The edition a row names, or -1. */
int editionOf (const juce::var& row)
{
    // The first edition whose product id equals the row's "edition" string wins; each caller turns
    // -1 into a failure that quotes the row.
    for (int e = ombrel::guitar; e <= ombrel::acoustic; ++e)
        if (row["edition"].toString() == juce::String (std::string (ombrel::productIdentity (e).id)))
            return e;
    return -1;
}

/** The preset a row describes: its name, genre, tags, chain, the settings it names and, when asked, its rig as a
    graph of voices. */
juce::Result presetOf (const juce::var& row, int edition, const juce::String& name, ombrel::State& preset)
{
    // The edition comes from editionOf, so it lies within guitar to acoustic.
    preset.product = static_cast<ombrel::ProductFlavor> (edition);
    preset.name = name;
    preset.genre = row["genre"].toString();
    // Tags are optional; without them the preset has none.
    if (const auto* tags = row["tags"].getArray())
        for (const auto& tag : *tags)
            preset.tags.add (tag.toString());
    // Without "effects", the preset keeps the chain a default State has; a bad name fails with the
    // preset name in front.
    if (row.hasProperty ("effects"))
        if (const auto chain = chainOf (row["effects"], preset); chain.failed())
            return juce::Result::fail (name + ": " + chain.getErrorMessage());
    // Each setting is overwritten only when the row names it; otherwise the State's default stays.
    if (row.hasProperty ("distMode"))
        preset.distMode = (int) row["distMode"];
    if (row.hasProperty ("reverbMode"))
        preset.reverbMode = (int) row["reverbMode"];
    if (row.hasProperty ("synthWave"))
        preset.synthWave = (float) (double) row["synthWave"];
    // A missing "graph" converts to false, so no migration happens; migrating last lets the graph
    // reflect the chain and settings set above.
    if ((bool) row["graph"])
        preset = ombrel::InstanceGraph::migrate (preset);
    return juce::Result::ok();
}

/** The names of the edition's factory presets outside the retired rule, all of them or those tagged `tag` (a
    creative preset belongs to the creative selection only). */
juce::StringArray offeredNames (const ombrel::PresetBank& bank, const juce::String& tag)
{
    juce::StringArray names;
    for (const auto& preset : bank.banks)
    {
        // Empty slots and presets the factory rule excludes are never offered.
        if (preset.name == ombrel::PresetBank::emptyName || ombrel::PresetLibrary::excludedFromFactory (preset))
            continue;
        const bool creative = preset.tags.contains ("creative");
        // With no tag every preset counts. With "creative", only creative presets count. With any
        // other tag, only non-creative presets carrying that tag count, so a preset tagged both
        // "modern" and "creative" is offered only as creative.
        if (tag.isEmpty() || (tag == "creative" ? creative : ! creative && preset.tags.contains (tag)))
            names.add (preset.name);
    }
    return names;
}

/** Refuses banks whose factory collections break what the table's "collections" rows promise the runs. */
juce::Result checkCollections (const juce::var& document, const std::array<ombrel::PresetBank, 3>& banks)
{
    // "collections" is optional; without it nothing is checked.
    if (const auto* rows = document["collections"].getArray())
        for (const auto& row : *rows)
        {
            const int edition = editionOf (row);
            if (edition < 0)
                return juce::Result::fail ("unknown edition in " + ombrel::Json::toText (row));
            const auto& bank = banks[(size_t) edition];
            const auto what = row["edition"].toString() + " ";

            const auto offered = offeredNames (bank, {});
            // The factory count is compared only when the row gives one.
            if (row.hasProperty ("factory") && offered.size() != (int) row["factory"])
                return juce::Result::fail (what + "factory collection holds " + juce::String (offered.size()) + " presets");
            for (const auto* tag : { "modern", "creative" })
                if (const auto* expected = row[tag].getArray())
                {
                    juce::StringArray names;
                    for (const auto& name : *expected)
                        names.add (name.toString());
                    // The StringArray comparison is element by element, so the expected names must
                    // also follow the bank order in which offeredNames finds them.
                    if (offeredNames (bank, tag) != names)
                        return juce::Result::fail (what + tag + " presets are " + offeredNames (bank, tag).joinIntoString (", "));
                }

            int retired = 0;
            // Counts the non-empty presets the factory rule excludes.
            for (const auto& preset : bank.banks)
                retired += preset.name != ombrel::PresetBank::emptyName && ombrel::PresetLibrary::excludedFromFactory (preset) ? 1 : 0;
            // A row without "retiredAtLeast" converts to 0, so the check cannot fail for it.
            if (retired < (int) row["retiredAtLeast"])
                return juce::Result::fail (what + "factory banks hold no retired preset");
        }
    return juce::Result::ok();
}

/** Puts the "fill" row of an edition into each of its slots that no row filled, named with its place. */
juce::Result fillEmptySlots (const juce::var& document, std::array<ombrel::PresetBank, 3>& banks)
{
    // Runs after every "presets" row is placed, so it only touches slots those rows left empty.
    if (const auto* rows = document["fill"].getArray())
        for (const auto& row : *rows)
        {
            const int edition = editionOf (row);
            if (edition < 0)
                return juce::Result::fail ("unknown edition in " + ombrel::Json::toText (row));
            auto& bank = banks[(size_t) edition];
            for (int b = 0; b < ombrel::PresetBank::bankCount; ++b)
                for (int s = 0; s < ombrel::PresetBank::slotCount; ++s)
                {
                    if (bank.get (b, s).name != ombrel::PresetBank::emptyName)
                        continue;
                    ombrel::State preset;
                    // The slot name is the row name, the bank number from 1 padded to two digits,
                    // and a slot letter from 'A'. For example, "Fill" in bank index 2, slot 1
                    // becomes "Fill 03B".
                    const auto name = row["name"].toString() + " " + juce::String (b + 1).paddedLeft ('0', 2)
                                    + juce::String::charToString ((juce::juce_wchar) ('A' + s));
                    if (const auto made = presetOf (row, edition, name, preset); made.failed())
                        return made;
                    if (const auto set = bank.set (b, s, preset); set.failed())
                        return juce::Result::fail (name + ": " + set.getErrorMessage());
                }
        }
    return juce::Result::ok();
}

/** The three editions' bank collections with the rows of the table in their slots. */
juce::Result buildBanks (const juce::File& table, std::array<juce::var, 3>& out)
{
    // The whole table is parsed here and parsed again by checkPictures; each reads its own
    // sections.
    juce::var document;
    if (const auto parsed = ombrel::Json::parse (table.loadFileAsString(), document); parsed.failed())
        return parsed;

    // Banks are indexed by the edition value editionOf returns.
    std::array<ombrel::PresetBank, 3> banks { ombrel::PresetBank (ombrel::guitar), ombrel::PresetBank (ombrel::bass),
                                              ombrel::PresetBank (ombrel::acoustic) };
    const auto* rows = document["presets"].getArray();
    if (rows == nullptr)
        return juce::Result::fail ("no \"presets\" array");

    for (const auto& row : *rows)
    {
        const int edition = editionOf (row);
        if (edition < 0)
            return juce::Result::fail ("unknown edition in " + ombrel::Json::toText (row));

        ombrel::State preset;
        if (const auto made = presetOf (row, edition, row["name"].toString(), preset); made.failed())
            return made;
        // The bank and slot come from the row, and a refusal from set is reported with the
        // preset's name.
        if (const auto set = banks[(size_t) edition].set ((int) row["bank"], (int) row["slot"], preset); set.failed())
            return juce::Result::fail (preset.name + ": " + set.getErrorMessage());
    }

    // Filling comes before the collection check, so the check sees the banks as they will be
    // packed.
    if (const auto filled = fillEmptySlots (document, banks); filled.failed())
        return filled;
    if (const auto collections = checkCollections (document, banks); collections.failed())
        return collections;

    // `out` is only written after every step has passed, so it stays untouched on failure.
    for (size_t e = 0; e < banks.size(); ++e)
        out[e] = banks[e].encode();
    return juce::Result::ok();
}

/** Every picture name a window of any edition takes from the library. */
std::vector<juce::String> allPictureNames()
{
    std::vector<juce::String> names;
    std::set<juce::String> seen;
    for (int edition = ombrel::guitar; edition <= ombrel::acoustic; ++edition)
    {
        // contentPictureNames depends on the selected instrument, so each edition is selected in
        // turn to gather its names.
        ombrel::selectedRigInstrument.store (edition, std::memory_order_relaxed);
        for (const auto& name : ombrel::contentPictureNames())
            if (seen.insert (name).second)
                names.push_back (name);
    }
    // The selection is always reset to guitar afterwards, not to whatever it was before the call.
    ombrel::selectedRigInstrument.store (ombrel::guitar, std::memory_order_relaxed);
    return names;
}

/** A made-up pedal: a rounded body in a colour of its own (hues spread by the golden angle, so no two pictures of
    a library share one), a band, knobs and a foot switch, on a transparent ground. */
juce::MemoryBlock drawPicture (int index)
{
    // The final argument clears the image, leaving a transparent background outside the body.
    juce::Image image (juce::Image::ARGB, pictureWidth, pictureHeight, true);
    {
        juce::Graphics g (image);
        // Index 0 gives hue 0.1, index 1 gives 0.718, and index 2 gives 1.336 wrapped to 0.336.
        const float hue = std::fmod (0.1f + 0.618034f * (float) index, 1.0f);
        const auto body = juce::Colour::fromHSV (hue, 0.55f, 0.85f, 1.0f);
        // The 16 px inset leaves a 208 x 288 body.
        const juce::Rectangle<float> outline (16.0f, 16.0f, pictureWidth - 32.0f, pictureHeight - 32.0f);
        g.setColour (body);
        g.fillRoundedRectangle (outline, 22.0f);
        g.setColour (body.darker (0.6f));
        g.drawRoundedRectangle (outline, 22.0f, 4.0f);
        g.setColour (juce::Colour::fromHSV (std::fmod (hue + 0.5f, 1.0f), 0.7f, 0.6f, 1.0f));
        // The band starts at y 126 and is 26 to 50 px tall depending on index % 5; for example,
        // index 3 gives 44.
        g.fillRect (outline.withTrimmedTop (110.0f).withHeight (26.0f + (float) (index % 5) * 6.0f));

        // One to four knobs are spaced evenly across the body. With two, the spacing is 208 / 3 ≈
        // 69.3, putting the centres at x ≈ 85.3 and 154.7.
        const int knobs = 1 + index % 4;
        const float spacing = outline.getWidth() / (float) (knobs + 1);
        for (int k = 0; k < knobs; ++k)
        {
            const juce::Point<float> centre (outline.getX() + spacing * (float) (k + 1), 70.0f);
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            g.fillEllipse (juce::Rectangle<float> (34.0f, 34.0f).withCentre (centre));
            g.setColour (juce::Colours::white);
            g.drawLine (juce::Line<float> (centre, centre.translated (0.0f, -15.0f)), 3.0f);
        }

        g.setColour (juce::Colours::lightgrey);
        // The foot switch is centred at (120, 250).
        g.fillEllipse (juce::Rectangle<float> (52.0f, 52.0f).withCentre ({ pictureWidth / 2.0f, pictureHeight - 70.0f }));
    }

    // The Graphics context is closed by the scope above before the image is encoded.
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Refuses pictures a self-check could not tell apart: every named picture must be drawn, and no two drawn
    pictures may hold the same pixels at the 120 x 160 the run compares, nor any show 100 or fewer opaque pixels. */
juce::Result checkPictures (const juce::File& table)
{
    constexpr int width = 120;
    constexpr int height = 160;
    constexpr int fewestOpaque = 100;

    const auto names = allPictureNames();
    juce::var document;
    if (const auto parsed = ombrel::Json::parse (table.loadFileAsString(), document); parsed.failed())
        return parsed;
    // Every name the table's "pictures" rows list must be one that is drawn; drawn names the table
    // does not list are allowed.
    if (const auto* rows = document["pictures"].getArray())
        for (const auto& row : *rows)
            if (const auto* listed = row["names"].getArray())
                for (const auto& name : *listed)
                    if (std::find (names.begin(), names.end(), name.toString()) == names.end())
                        return juce::Result::fail ("no picture is drawn for " + name.toString());

    std::map<std::string, juce::String> drawn;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto png = drawPicture ((int) i);
        // The drawn PNG is decoded and scaled down just as a 120 x 160 comparison would see it.
        const auto picture = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        juce::Image scaled (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (scaled);
            g.drawImage (picture, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
        }

        // The raw ARGB bytes of every pixel form the key, so only pixel-identical pictures
        // collide.
        std::string pixels;
        int opaque = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto argb = scaled.getPixelAt (x, y).getARGB();
                pixels.append (reinterpret_cast<const char*> (&argb), sizeof (argb));
                // A pixel counts as opaque when its alpha byte is above 20.
                opaque += (argb >> 24) > 20 ? 1 : 0;
            }

        if (opaque <= fewestOpaque)
            return juce::Result::fail (names[i] + " shows too few opaque pixels at 120 x 160");
        // emplace does not insert a key that is already present, so a collision reports both the
        // new name and the earlier one; the first failure ends the check.
        if (const auto [at, added] = drawn.emplace (std::move (pixels), names[i]); ! added)
            return juce::Result::fail (names[i] + " looks exactly like " + at->second + " at 120 x 160");
    }
    return juce::Result::ok();
}

juce::MemoryBlock buildPack (const std::array<juce::var, 3>& banks)
{
    juce::ZipFile::Builder zip;
    const char* bankEntries[] = { "presets/guitar.json", "presets/bass.json", "presets/acoustic.json" };
    for (size_t e = 0; e < banks.size(); ++e)
        zip.addEntry (new juce::MemoryInputStream (fx::bytesOf (ombrel::Json::toText (banks[e])), true), 9,
                      bankEntries[e], juce::Time());

    const auto names = allPictureNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        // A picture is stored as "gear/<name>.png" and listed under "<name>_png".
        const auto stem = names[i].dropLastCharacters (4);
        // Index i yields the same picture checkPictures compared, and PNG data is stored
        // uncompressed (level 0).
        zip.addEntry (new juce::MemoryInputStream (drawPicture ((int) i), true), 0, "gear/" + stem + ".png", juce::Time());
    }

    juce::MemoryOutputStream out;
    // An empty block signals failure, which build checks for.
    if (! zip.writeToStream (out, nullptr))
        return {};
    return out.getMemoryBlock();
}

juce::Result write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? juce::Result::ok()
                                                                    : juce::Result::fail ("cannot write " + file.getFullPathName());
}

// The steps run in a fixed order: banks, pictures, pack, listing, then the two files.
// "current.json" is written last, so it only appears once the pack file it names is on disk.
juce::Result build (const juce::File& table, const juce::File& folder, const korvane::test::TestSigner& signer)
{
    std::array<juce::var, 3> banks;
    if (const auto made = buildBanks (table, banks); made.failed())
        return made;

    if (const auto pictures = checkPictures (table); pictures.failed())
        return pictures;

    const auto pack = buildPack (banks);
    if (pack.isEmpty())
        return juce::Result::fail ("cannot write the pack archive");
    // The digest names the pack file and appears in both the signed listing and the record, tying
    // the three together.
    const auto digest = ombrel::content_crypto::sha256 (pack);
    const auto now = juce::Time::currentTimeMillis();
    const auto listed = fx::object ({ { "id", packId },
                                      { "version", packVersion },
                                      { "format", "QBPACK1" },
                                      { "title", "Self-check sounds" },
                                      { "sha256", digest },
                                      { "minAppVersion", juce::String (std::string (ombrel::appVersion)) },
                                      { "bytes", (juce::int64) pack.getSize() },
                                      { "downloadPath", "/api/v1/native/content/packs/" + packId + "/download?version=" + packVersion } });
    // The listing, stamped with the current time, is signed by this run's signer under keyId.
    const auto envelope = fx::envelopeFor (fx::payloadObject (now, { listed }), signer, keyId);
    const auto record = fx::object ({ { "packId", packId }, { "sha256", digest }, { "envelope", envelope } });

    if (folder.createDirectory().failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());
    if (const auto written = write (folder.getChildFile (digest + ".qbpack"), pack); written.failed())
        return written;
    return write (folder.getChildFile ("current.json"), fx::bytesOf (ombrel::Json::toText (record)));
}
} // namespace

// Exactly two arguments are required: the table file and the output folder.
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: korvane-selfcheck-content BANKS_JSON FOLDER" << std::endl;
        return 1;
    }

    // A new signer is made for every run, so the printed public key changes each time.
    const korvane::test::TestSigner signer;
    if (const auto built = build (juce::File (argv[1]), juce::File (argv[2]), signer); built.failed())
    {
        std::cerr << "korvane-selfcheck-content: " << built.getErrorMessage() << std::endl;
        return 1;
    }

    // The public key and key id are printed only after every file has been written.
    std::cout << signer.publicKeyHex() << "\n" << keyId << std::endl;
    return 0;
}
