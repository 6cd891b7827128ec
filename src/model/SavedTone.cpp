/*
 * Reads, checks, edits and writes the registry of saved models, kept as one JSON file inside the
 * library's folder. load reads the file and passes the parsed document to decode, which runs each
 * entry through decodeEntry and then validate, rejecting the whole document on the first bad entry
 * or repeated id. upsert and remove edit only the in-memory vector. save turns that vector back
 * into a document with encode and replaces the file through a temporary copy. validate is the one
 * rule set shared by decoding, upsert and outside callers.
 */
#include "model/SavedTone.h"

#include "model/Json.h"
#include "model/JsonKinds.h"
#include "model/ModelFiles.h"
#include "platform/Folders.h"

#include <algorithm>
#include <set>

namespace ombrel
{
namespace
{
juce::Result fail (const char* message) { return juce::Result::fail (message); }

bool containsAnyOf (const juce::String& text, const char* characters)
{
    return text.containsAnyOf (characters);
}

// Only ASCII letters, digits, hyphen and underscore are allowed. A juce::Uuid string of 32 hex
// digits passes, while spaces, dots or path separators fail.
bool validId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 128
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

bool hasExtension (const juce::String& path, const char* extension)
{
    return juce::File (path).getFileExtension().equalsIgnoreCase (extension);
}

juce::File registryFile (const juce::File& folder) { return folder.getChildFile (SavedToneLibrary::fileName); }

/** Reads an optional string key; absent gives "". */
bool optionalString (const juce::var& entry, const char* key, juce::String& out)
{
    // decodeEntry checks that the entry is an object before calling this, so the pointer is not
    // null here. An absent key leaves out untouched, so its value comes from the freshly made
    // SavedTone. A present key that is not a string fails.
    const auto* object = entry.getDynamicObject();
    if (! object->hasProperty (key))
        return true;

    const auto& value = object->getProperty (key);
    if (! jsonKind::isString (value))
        return false;

    out = value.toString();
    return true;
}

/** Reads an optional bool key; absent gives false. */
bool optionalBool (const juce::var& entry, const char* key, bool& out)
{
    const auto* object = entry.getDynamicObject();
    if (! object->hasProperty (key))
        return true;

    const auto& value = object->getProperty (key);
    // Only a real JSON boolean is accepted, so 1 or "true" fail the entry.
    if (! jsonKind::isBool (value))
        return false;

    out = static_cast<bool> (value);
    return true;
}

juce::Result decodeEntry (const juce::var& entry, SavedTone& tone)
{
    // The object check comes first, so a non-object entry fails before any key is read. A
    // non-integer effectId also fails here.
    if (! jsonKind::isObject (entry) || ! jsonKind::isInt (entry["effectId"]))
        return fail ("A saved tone record is invalid.");

    tone.effectId = jsonKind::toInt (entry["effectId"]);

    // These four keys are required strings. The pair list lets one loop fill each member through
    // its pointer and stop at the first missing or wrongly typed key.
    for (auto [key, field] : { std::pair { "id", &tone.id }, { "name", &tone.name },
                               { "filePath", &tone.filePath }, { "originalFileName", &tone.originalFileName } })
    {
        if (! jsonKind::isString (entry[key]))
            return fail ("A saved tone record is missing its name or file.");
        *field = entry[key].toString();
    }

    // Provenance keys may be absent, which leaves empty strings, but each one must be a string
    // when present.
    for (auto [key, field] : { std::pair { "source", &tone.source }, { "creator", &tone.creator },
                               { "toneId", &tone.toneId }, { "sourceUrl", &tone.sourceUrl } })
        if (! optionalString (entry, key, *field))
            return fail ("A saved tone metadata field is invalid.");

    if (! optionalBool (entry, "includesCabinet", tone.includesCabinet))
        return fail ("The saved cabinet-inclusion flag is invalid.");

    if (! optionalString (entry, "tags", tone.tags) || ! optionalString (entry, "license", tone.license)
        || ! optionalBool (entry, "favourite", tone.favourite))
        return fail ("Invalid library metadata.");

    // Decoding proves only the JSON kinds. Content rules such as lengths and file extensions are
    // then checked by the same validate that upsert uses.
    return SavedToneLibrary::validate (tone);
}
} // namespace

juce::Result SavedToneLibrary::validate (const SavedTone& tone)
{
    if (! validId (tone.id))
        return fail ("The saved effect needs a valid ID.");

    // Emptiness is judged on the trimmed name but length on the untrimmed one, so "   " fails.
    // upsert trims the name before calling this.
    if (tone.name.trim().isEmpty() || tone.name.length() > 120 || containsAnyOf (tone.name, "\r\n\t"))
        return fail ("Give this effect a name of 1 to 120 characters.");

    // Only effect types that take a model file get past here. The extension checks below then tell
    // type 5 apart from the rest.
    if (! takesModelFile (tone.effectId))
        return fail ("Only NAM amplifiers, NAM pedals and cabinet IRs can be saved here.");

    // The cabinet flag is allowed only on the amplifier type, so a cabinet IR or pedal with the
    // flag set is rejected.
    if (tone.includesCabinet && tone.effectId != typeNumber (EffectType::amplifier))
        return fail ("Only a NAM amplifier can include its cabinet.");

    if (tone.filePath.isEmpty() || tone.filePath.length() > 4096 || ! juce::File::isAbsolutePath (tone.filePath))
        return fail ("The saved effect needs an absolute model-file path.");

    // Type 5 needs a .wav file and every other accepted type a .nam file. The comparison ignores
    // case, so "Room.WAV" passes.
    if (tone.effectId == 5 && ! hasExtension (tone.filePath, ".wav"))
        return fail ("Choose a WAV cabinet IR.");

    if (tone.effectId != 5 && ! hasExtension (tone.filePath, ".nam"))
        return fail ("Choose a NAM model file.");

    // Only a bare file name is accepted, so any slash, backslash or line break makes it invalid.
    if (tone.originalFileName.trim().isEmpty() || tone.originalFileName.length() > 512
        || containsAnyOf (tone.originalFileName, "/\\\r\n"))
        return fail ("The original model filename is invalid.");

    if (tone.tags.length() > 1024 || tone.license.length() > 1024)
        return fail ("Tags and license must be under 1024 characters.");

    if (tone.source.length() > 120 || tone.creator.length() > 256 || tone.toneId.length() > 256
        || tone.sourceUrl.length() > 2048)
        return fail ("The saved effect metadata is too long.");

    return juce::Result::ok();
}

juce::Result SavedToneLibrary::decode (const juce::var& document, std::vector<SavedTone>& out)
{
    const auto& schema = document["schema"];

    // Only an integer schema of exactly 1 is accepted. A schema of 2, or "1" written as a string,
    // fails before any entry is read.
    if (! jsonKind::isObject (document) || ! jsonKind::isInt (schema) || jsonKind::toInt (schema) != 1
        || ! jsonKind::isArray (document["tones"]))
        return fail ("The saved tone library format is unsupported.");

    const auto& entries = *document["tones"].getArray();

    // The count is checked on the raw array, so an oversized document is rejected without decoding
    // any entry.
    if (entries.size() > maximumTones)
        return fail ("The saved tone library is too large.");

    std::vector<SavedTone> decoded;
    decoded.reserve (static_cast<size_t> (entries.size()));
    // Holds the ids seen so far. insert reports false on a second occurrence, which makes one
    // duplicate fatal for the whole document.
    std::set<juce::String> ids;

    for (const auto& entry : entries)
    {
        SavedTone tone;
        auto result = decodeEntry (entry, tone);

        if (result.failed())
            return result;

        if (! ids.insert (tone.id).second)
            return fail ("The saved tone library contains duplicate IDs.");

        decoded.push_back (std::move (tone));
    }

    // out is replaced only after every entry has passed, so on failure the caller's vector is
    // unchanged.
    out = std::move (decoded);
    return juce::Result::ok();
}

juce::var SavedToneLibrary::encode() const
{
    juce::Array<juce::var> entries;

    for (const auto& tone : tones)
    {
        // Every entry gets all thirteen keys, even empty ones, each with the kind that decodeEntry
        // expects for that key.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", tone.id);
        entry->setProperty ("name", tone.name);
        entry->setProperty ("effectId", tone.effectId);
        entry->setProperty ("filePath", tone.filePath);
        entry->setProperty ("originalFileName", tone.originalFileName);
        entry->setProperty ("source", tone.source);
        entry->setProperty ("creator", tone.creator);
        entry->setProperty ("toneId", tone.toneId);
        entry->setProperty ("sourceUrl", tone.sourceUrl);
        entry->setProperty ("includesCabinet", tone.includesCabinet);
        entry->setProperty ("tags", tone.tags);
        entry->setProperty ("license", tone.license);
        entry->setProperty ("favourite", tone.favourite);
        entries.add (juce::var (entry));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("schema", 1);
    document->setProperty ("tones", entries);
    return juce::var (document);
}

juce::Result SavedToneLibrary::upsert (SavedTone tone)
{
    // The name is trimmed before validation, so "  Lead " is both checked and stored as "Lead".
    tone.name = tone.name.trim();

    if (auto result = validate (tone); result.failed())
        return result;

    // Matching by id lets an edit keep the entry at its position in the vector.
    auto existing = std::find_if (tones.begin(), tones.end(), [&] (const SavedTone& t) { return t.id == tone.id; });

    if (existing != tones.end())
    {
        *existing = std::move (tone);
        return juce::Result::ok();
    }

    // The size limit applies only to additions. Replacing an entry in a full library still
    // succeeds.
    if (tones.size() >= static_cast<size_t> (maximumTones))
        return fail ("The local tone library is full.");

    tones.push_back (std::move (tone));
    return juce::Result::ok();
}

void SavedToneLibrary::remove (const juce::String& id)
{
    // Erase-remove drops every entry with this id. An unknown id leaves the vector as it was.
    tones.erase (std::remove_if (tones.begin(), tones.end(), [&] (const SavedTone& t) { return t.id == id; }),
                 tones.end());
}

juce::Result SavedToneLibrary::load()
{
    const auto file = registryFile (folder);

    // With no file there is nothing to read, so tones keep whatever they already held.
    if (! file.exists())
        return juce::Result::ok();

    // The size is checked before the file is read into memory. 16777216 bytes is 16 MiB.
    if (file.getSize() > maximumFileSize)
        return fail ("The saved tone library is too large.");

    juce::var document;

    if (auto result = Json::parse (file.loadFileAsString(), document); result.failed())
        return result;

    // decode writes tones only on success, so a corrupt file leaves the in-memory library as it
    // was before load.
    return decode (document, tones);
}

juce::Result SavedToneLibrary::save() const
{
    if (auto result = platform::createFolder (folder); result.failed())
        return result;

    const auto file = registryFile (folder);
    // The temporary file is created for the registry file, so a failed write leaves the old
    // registry in place.
    juce::TemporaryFile temporary (file);
    const auto text = Json::toText (encode());

    {
        juce::FileOutputStream out (temporary.getFile());

        // The arguments ask for UTF-8 text with no byte-order mark and no line-ending conversion.
        if (out.failedToOpen() || ! out.writeText (text, false, false, nullptr))
            return fail ("Could not write the saved tone library.");

        // Flushing before reading the status catches a write error that would otherwise surface
        // only when the stream closes.
        out.flush();

        if (out.getStatus().failed())
            return fail ("Could not write the saved tone library.");
    }

    // The swap runs only after the inner scope has closed the output stream.
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("Could not replace the saved tone library.");

    return juce::Result::ok();
}

} // namespace ombrel
