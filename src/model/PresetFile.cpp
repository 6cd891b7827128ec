#include "model/PresetCodec.h"

#include "model/BinaryDocument.h"
#include "model/ModelFiles.h"
#include "model/ModelPaths.h"
#include "model/PresetEdition.h"
#include "platform/Folders.h"

namespace ombrel
{
namespace modelPaths
{
void storeRelative (State& state, const juce::File& folder)
{
    forEachModelPath (state, [&folder] (juce::String& path) {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return;

        const juce::File model (path);

        if (model.isAChildOf (folder))
            path = model.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    });
}

/** Relative model paths are taken from the document's own folder. Windows-style separators are
    accepted where documents written elsewhere carry them. */
void resolve (State& state, const juce::File& documentFile, bool normaliseSeparators)
{
    forEachModelPath (state, [&documentFile, normaliseSeparators] (juce::String& path) {
        if (path.isEmpty() || juce::File::isAbsolutePath (path))
            return;

        auto relative = normaliseSeparators ? path.replaceCharacter ('\\', '/') : path;
        path = documentFile.getSiblingFile (relative).getFullPathName();
    });
}
} // namespace modelPaths

juce::Result Preset::load (const juce::File& file, State& state)
{
    if (! file.existsAsFile() || file.getSize() > fileSizeLimit)
        return juce::Result::fail ("Preset is missing or too large (maximum 2 MB).");

    juce::var document;
    auto result = BinaryDocument::read (file, document, fileSizeLimit);

    if (result.failed())
        return result;

    State loaded;
    result = decode (document, loaded);

    if (result.failed())
        return result;

    modelPaths::resolve (loaded, file, true);

    for (auto& voice : loaded.voices)
        modelPaths::resolve (voice, file, false);

    state = std::move (loaded);
    return juce::Result::ok();
}

juce::Result Preset::loadForProduct (const juce::File& file, State& state, ProductFlavor flavor)
{
    State loaded;
    auto result = load (file, loaded);

    if (result.failed())
        return result;

    return presetEdition::adopt (loaded, state, flavor);
}

juce::Result Preset::save (const juce::File& file, const State& state)
{
    if (! valid (state))
        return juce::Result::fail ("Cannot save an invalid preset.");

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && platform::createFolder (folder).failed())
        return juce::Result::fail ("Cannot create preset folder.");

    // Model files kept beside the preset travel with it: store them relative to its folder.
    auto stored = state;

    modelPaths::storeRelative (stored, folder);

    // The container is written to a temporary file beside the target, which replaces the target
    // only once complete; a failed save leaves the old preset in place.
    if (! BinaryDocument::write (file, encode (stored), fileSizeLimit))
        return juce::Result::fail ("Could not write the preset file.");

    return juce::Result::ok();
}

} // namespace ombrel
