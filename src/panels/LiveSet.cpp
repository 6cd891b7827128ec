#include "panels/LiveSet.h"

#include "model/BinaryDocument.h"
#include "model/Json.h"
#include "model/JsonKinds.h"
#include "model/PresetCodec.h"
#include "platform/Folders.h"

#include <cmath>

namespace ombrel
{
namespace
{
const juce::String formatName ("ombrel-live-set");
constexpr int documentVersion = 1;

const juce::String missingOrTooLarge ("Setlist missing or too large.");
const juce::String invalidSetlist ("Invalid setlist or different instrument.");

/** A name that is not blank and holds at most `limit` characters, white space included. */
bool validName (const juce::String& name, int limit)
{
    return name.trim().isNotEmpty() && name.length() <= limit;
}

/** "version" taken as a whole number, as a lenient writer may have written it. The value is truncated
    in double precision, so no integer, however large, wraps round onto the accepted version. */
bool isDocumentVersion (const juce::var& value)
{
    const auto number = static_cast<double> (value);
    return std::isfinite (number) && std::trunc (number) == static_cast<double> (documentVersion);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* document = new juce::DynamicObject();

    for (const auto& [key, value] : members)
        document->setProperty (key, value);

    return juce::var (document);
}

/** The scenes of one song object; false at the first scene that is not a named rig of the edition. */
bool decodeScenes (const juce::var& song, ProductFlavor edition, std::vector<LiveScene>& scenes)
{
    const auto* list = song["scenes"].getArray();

    if (list == nullptr || list->size() > LiveSet::maximumScenes)
        return false;

    for (const auto& entry : *list)
    {
        const auto& name = entry["name"];
        LiveScene scene;

        if (! jsonKind::isString (name) || Preset::decodeForProduct (entry["preset"], scene.preset, edition).failed())
            return false;

        scene.name = name.toString();
        scenes.push_back (std::move (scene));
    }

    return true;
}
} // namespace

juce::Result LiveSet::load (const juce::File& file, ProductFlavor edition, LiveSet& target)
{
    // The size is checked before anything is read, so an oversized file costs nothing.
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
        return juce::Result::fail (missingOrTooLarge);

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail (missingOrTooLarge);

    // Bounded again while reading, in case the file grew after its size was taken.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maximumFileSize + 1));

    if (bytes.getSize() > static_cast<std::size_t> (maximumFileSize))
        return juce::Result::fail (missingOrTooLarge);

    juce::var document;

    if (auto parsed = Json::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), document); parsed.failed())
        return parsed;

    return decode (document, edition, target);
}

juce::Result LiveSet::decode (const juce::var& document, ProductFlavor edition, LiveSet& target)
{
    const auto invalid = juce::Result::fail (invalidSetlist);

    if (! jsonKind::isObject (document) || document["format"].toString() != formatName
        || ! isDocumentVersion (document["version"]))
        return invalid;

    // The edition must be a plain integer: 1.0 or "1" is a different document, not a lenient spelling.
    const auto& product = document["product"];

    if (! jsonKind::isInt (product) || jsonKind::toInt (product) != static_cast<int> (edition))
        return invalid;

    const auto& name = document["name"];
    const auto* songList = document["songs"].getArray();

    if (! jsonKind::isString (name) || songList == nullptr || songList->size() > maximumSongs)
        return invalid;

    LiveSet decoded;
    decoded.name = name.toString();
    decoded.product = edition;

    for (const auto& entry : *songList)
    {
        const auto& songName = entry["name"];
        LiveSong song;

        if (! jsonKind::isString (songName) || ! decodeScenes (entry, edition, song.scenes))
            return invalid;

        song.name = songName.toString();
        decoded.songs.push_back (std::move (song));
    }

    // Empty songs, blank or over-long names and rigs the preset check refuses are caught here.
    if (! decoded.valid())
        return invalid;

    target = std::move (decoded);
    return juce::Result::ok();
}

bool LiveSet::valid() const
{
    if (product < ProductFlavor::guitar || product > ProductFlavor::acoustic)
        return false;

    if (! validName (name, maximumSongNameLength) || songs.size() > static_cast<std::size_t> (maximumSongs))
        return false;

    for (const auto& song : songs)
    {
        if (! validName (song.name, maximumSongNameLength) || song.scenes.empty()
            || song.scenes.size() > static_cast<std::size_t> (maximumScenes))
            return false;

        for (const auto& scene : song.scenes)
            if (! validName (scene.name, maximumSceneNameLength) || scene.preset.product != product
                || ! Preset::valid (scene.preset))
                return false;
    }

    return true;
}

juce::var LiveSet::encode() const
{
    juce::Array<juce::var> songList;

    for (const auto& song : songs)
    {
        juce::Array<juce::var> sceneList;

        for (const auto& scene : song.scenes)
            sceneList.add (object ({ { "name", scene.name }, { "preset", Preset::encode (scene.preset) } }));

        songList.add (object ({ { "name", song.name }, { "scenes", sceneList } }));
    }

    return object ({ { "format", formatName },
                     { "version", documentVersion },
                     { "name", name },
                     { "product", static_cast<int> (product) },
                     { "songs", songList } });
}

juce::Result LiveSet::save (const juce::File& file) const
{
    if (! valid())
        return juce::Result::fail ("Cannot save invalid setlist.");

    if (platform::createFolder (file.getParentDirectory()).failed())
        return juce::Result::fail ("Cannot create setlist directory.");

    // The text already ends its lines with CR LF, so the size checked is the size written and every set
    // that saves can be read again.
    const auto text = Json::toMultiLineText (encode());
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > static_cast<std::size_t> (maximumFileSize))
        return juce::Result::fail ("Setlist exceeds 64 MB. Split it into smaller shows.");

    if (! BinaryDocument::replaceContent (file, text.toRawUTF8(), numBytes))
        return juce::Result::fail ("Cannot save setlist.");

    return juce::Result::ok();
}

} // namespace ombrel
