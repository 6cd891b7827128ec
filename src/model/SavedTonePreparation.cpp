/*
 * Turns a user's model file into a saved-tone entry. It checks the request, reads an optional
 * provenance sidecar, copies the model into a pending folder and hashes it, then writes a new
 * sidecar and moves the folder to a name made of both hashes. prepare does the whole job on the
 * calling thread. run calls prepare on the worker thread, using threadShouldExit as the cancel
 * check, and posts the Outcome to the message thread. A PendingFolder removes the pending folder
 * on each exit path; after a successful move the folder is no longer at that path.
 */
#include "model/SavedTonePreparation.h"

#include "model/Json.h"
#include "model/JsonKinds.h"
#include "platform/Folders.h"
#include "platform/Sha256.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace ombrel
{
namespace
{
using Outcome = SavedTonePreparation::Outcome;

constexpr const char* cancelledMessage = "Saving was cancelled.";

juce::String newId() { return juce::Uuid().toString(); }

/** A provenance value as text: strings as they are, integer ids written as numbers by their digits. */
juce::String text (const juce::var& value)
{
    // A numeric id becomes its digits, so 12345 gives "12345". Floats, objects and missing keys
    // give an empty string.
    if (jsonKind::isString (value) || value.isInt() || value.isInt64())
        return value.toString();

    return {};
}

/** Removes the temporary folder, with whatever is in it, however the job ends. */
struct PendingFolder
{
    juce::File folder;
    // The folder member is cleared to an empty File when the folder was not created by this job,
    // so the destructor leaves that folder alone.
    ~PendingFolder() { folder.deleteRecursively(); }
};

/** Reads the sidecar beside the model, when there is one, into `sidecar` (an object, or void when
    there is no sidecar) and carries its provenance into the tone. */
juce::Result readSidecar (const SavedTonePreparation::Request& request, SavedTone& tone, juce::var& sidecar)
{
    // The sidecar path is the model's path with its extension replaced, so "Lead.nam" looks for
    // "Lead.source.json".
    const auto file = request.model.withFileExtension ("source.json");

    if (! file.exists())
        return juce::Result::ok();

    const auto unreadable = juce::Result::fail ("The model's source information could not be read. Nothing was saved.");
    const auto size = file.getSize();

    // A directory with that name, an empty file, or a file over 4 MiB counts as unreadable rather
    // than absent, and the save stops.
    if (! file.existsAsFile() || size <= 0 || size > SavedTonePreparation::maximumSidecarSize)
        return unreadable;

    juce::MemoryBlock bytes;
    juce::var parsed;

    if (! file.loadFileAsData (bytes)
        || Json::parseStored (static_cast<const char*> (bytes.getData()), bytes.getSize(), parsed).failed()
        || ! jsonKind::isObject (parsed))
        return unreadable;

    // Any readable object is kept as the sidecar, whatever its provider, and is later cloned into
    // the saved sidecar.
    sidecar = parsed;

    // Only a sidecar from the provider named here is checked further and fills in provenance. Any
    // other keeps the tone's "Local model" source.
    if (! jsonKind::isString (parsed["provider"]) || parsed["provider"].toString() != "TONE3000")
        return juce::Result::ok();

    const auto& toneInfo = parsed["tone"];
    const auto& sha = parsed["sha256"];
    // The declared format must match the effect type: "ir" for type 5 and "nam" for the others.
    // The 64-character sha256 is compared with the copy's hash later, in prepare.
    const auto expectedFormat = request.effectType == 5 ? "ir" : "nam";

    if (! jsonKind::isObject (toneInfo) || ! jsonKind::isString (sha) || sha.toString().length() != 64
        || ! jsonKind::isString (parsed["format"]) || parsed["format"].toString() != expectedFormat)
        return juce::Result::fail ("The model's TONE3000 source information is incomplete.");

    tone.source = "TONE3000";
    tone.toneId = text (toneInfo["id"]);
    tone.creator = text (toneInfo["user"]["username"]);

    if (jsonKind::isString (toneInfo["license"]))
        tone.license = toneInfo["license"].toString();

    tone.sourceUrl = text (toneInfo["url"]);

    // The cabinet flag is set only for the amplifier type, and only when the gear value is
    // "amp-cab". validate rejects the flag on any other type.
    if (request.effectType == 4)
        tone.includesCabinet = jsonKind::isString (toneInfo["gear"]) && toneInfo["gear"].toString() == "amp-cab";

    return juce::Result::ok();
}

/** Copies the model into `target` in 64 KiB chunks, consulting the cancel check before each. */
juce::Result copyModel (const juce::File& model, const juce::File& target, juce::int64 expectedSize,
                        const std::function<bool()>& isCancelled)
{
    juce::FileInputStream in (model);
    // The output stream is held by pointer so that it can be closed before the final checks,
    // before the copy is hashed and moved.
    auto out = std::make_unique<juce::FileOutputStream> (target, 32768);

    if (in.failedToOpen() || out->failedToOpen())
        return juce::Result::fail ("The model could not be copied into My Effects.");

    const auto incomplete = juce::Result::fail ("The model could not be completely copied into My Effects.");
    std::vector<char> buffer (65536);
    juce::int64 total = 0;

    for (;;)
    {
        // The cancel check runs before each chunk, so a 64 MiB model gives 1024 chances to stop.
        if (isCancelled())
            return juce::Result::fail (cancelledMessage);

        const auto count = in.read (buffer.data(), static_cast<int> (buffer.size()));

        if (count <= 0)
            break;

        total += count;

        // Counting bytes as they arrive caps the copy at the size limit, even if the source grows
        // while it is being read.
        if (total > SavedTonePreparation::maximumModelSize || ! out->write (buffer.data(), static_cast<size_t> (count)))
            return incomplete;
    }

    out->flush();
    const auto outputFailed = out->getStatus().failed();
    out.reset();

    // The total must equal the size measured before copying. A file that shrank or grew in the
    // meantime fails instead of saving a mismatched model.
    if (total != expectedSize || in.getStatus().failed() || outputFailed)
        return juce::Result::fail ("The model changed or could not be completely copied. Try saving it again.");

    return juce::Result::ok();
}

/** The reused folder must hold exactly what this save would have put there. */
bool sameSavedModel (const juce::File& existingFolder, const juce::String& modelName, juce::int64 size,
                     const juce::String& modelHash, const juce::String& sidecarText)
{
    // The folder name already encodes both hashes. The byte sizes are compared first, so a copy of
    // the wrong length fails without hashing the model.
    const auto model = existingFolder.getChildFile (modelName);
    const auto sidecar = existingFolder.getChildFile ("model.source.json");

    if (! existingFolder.isDirectory() || ! model.existsAsFile() || model.getSize() != size
        || ! sidecar.existsAsFile() || sidecar.getSize() != static_cast<juce::int64> (sidecarText.getNumBytesAsUTF8()))
        return false;

    return platform::Sha256::ofFile (model) == modelHash && sidecar.loadFileAsString() == sidecarText;
}
} // namespace

SavedTonePreparation::SavedTonePreparation (Request r, Completion c)
    : juce::Thread ("Prepare saved tone"), request (std::move (r)), completion (std::move (c))
{
}

SavedTonePreparation::~SavedTonePreparation()
{
    // The exit request comes before the wait, so the worker stops at its next cancel check instead
    // of finishing a long copy. A timeout of -1 waits until the thread has ended.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    // The flag is cleared only after the thread has ended, so any completion that is still queued
    // reads false and is skipped.
    alive->store (false);
}

void SavedTonePreparation::run()
{
    Outcome outcome;

    try
    {
        // threadShouldExit is the cancel check, so the destructor's signal reaches every check
        // inside prepare.
        outcome = prepare (request, [this] { return threadShouldExit(); });
    }
    catch (...)
    {
        // Any exception becomes a generic failure, so the completion still receives an outcome.
        outcome = { juce::Result::fail ("The model could not be saved. Please try again."), {} };
    }

    // After an exit request nothing is posted, even if prepare had already finished.
    if (threadShouldExit())
        return;

    // The callback runs on the message thread, possibly after this object is gone: the token says
    // whether the owner still wants the outcome.
    juce::MessageManager::callAsync ([callback = completion, token = alive, outcome = std::move (outcome)]
    {
        // The token is a copy of the shared pointer, so reading it stays valid after this object
        // is destroyed.
        if (token->load() && callback)
            callback (outcome);
    });
}

SavedTonePreparation::Outcome SavedTonePreparation::prepare (const Request& request, const std::function<bool()>& cancelled)
{
    // An empty cancel function counts as never cancelled.
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    const auto failure = [] (Outcome& o, juce::Result r) { o.result = std::move (r); return o; };
    const auto failWith = [] (Outcome& o, const char* message) { o.result = juce::Result::fail (message); return o; };

    Outcome outcome;

    if (isCancelled())
        return failWith (outcome, cancelledMessage);

    // A missing path or a directory gives size 0 and fails the range check below.
    const auto modelSize = request.model.existsAsFile() ? request.model.getSize() : 0;

    if (modelSize < 1 || modelSize > maximumModelSize)
        return failWith (outcome, "The model file is missing, empty or larger than 64 MB.");

    auto& tone = outcome.tone;
    // Each call makes a new id, so saving the same model twice gives two entries that may share
    // one folder.
    tone.id = newId();
    tone.name = request.name.trim();
    tone.effectId = request.effectType;
    tone.filePath = request.model.getFullPathName();
    tone.originalFileName = request.originalFileName;
    // This is the default provenance; readSidecar overwrites it for the provider it recognises.
    tone.source = "Local model";

    // The first check tests the request alone, so a bad name or extension fails before the sidecar
    // is read. The second check re-tests the tone after the sidecar has filled length-limited
    // fields and possibly the cabinet flag.
    if (auto result = SavedToneLibrary::validate (tone); result.failed())
        return failure (outcome, result);

    juce::var sidecar;

    if (auto result = readSidecar (request, tone, sidecar); result.failed())
        return failure (outcome, result);

    if (auto result = SavedToneLibrary::validate (tone); result.failed())
        return failure (outcome, result);

    if (platform::createFolder (request.modelsFolder).failed())
        return failWith (outcome, "My Effects could not create its model folder.");

    // The random name makes a clash unlikely. The exists test below treats a clash as a folder
    // that belongs to someone else and refuses to use it.
    PendingFolder pending { request.modelsFolder.getChildFile (".pending-" + newId()) };

    if (pending.folder.exists() || platform::createFolder (pending.folder).failed())
    {
        pending.folder = juce::File(); // not ours: leave it alone
        return failWith (outcome, "The model's temporary folder could not be created.");
    }

    // The copy always takes a fixed name, so the folder's content does not depend on the user's
    // file name; that name is kept in the sidecar instead.
    const juce::String modelName (request.effectType == 5 ? "model.wav" : "model.nam");
    const auto copy = pending.folder.getChildFile (modelName);

    if (auto result = copyModel (request.model, copy, modelSize, isCancelled); result.failed())
        return failure (outcome, result);

    if (isCancelled())
        return failWith (outcome, cancelledMessage);

    // The hash comes from the copy rather than the source, so it describes exactly the bytes that
    // are kept.
    const auto modelHash = platform::Sha256::ofFile (copy);

    if (isCancelled())
        return failWith (outcome, cancelledMessage);

    // An empty hash is treated as a copy that could not be read.
    if (modelHash.isEmpty())
        return failWith (outcome, "The model changed or could not be completely copied. Try saving it again.");

    auto* incoming = sidecar.getDynamicObject();

    // A sidecar that carries a sha256 must carry this one. A sidecar without that key is accepted
    // and gets the copy's hash.
    if (incoming != nullptr && incoming->hasProperty ("sha256")
        && (! jsonKind::isString (sidecar["sha256"]) || sidecar["sha256"].toString() != modelHash))
        return failWith (outcome, "The model no longer matches its source information. Try the original model again.");

    // The clone keeps every key of the incoming sidecar, and the two keys set next overwrite their
    // earlier values.
    juce::DynamicObject::Ptr outgoing = incoming != nullptr ? incoming->clone() : juce::DynamicObject::Ptr (new juce::DynamicObject());

    if (incoming == nullptr)
        outgoing->setProperty ("provider", "Local model");

    outgoing->setProperty ("sha256", modelHash);
    outgoing->setProperty ("original_file_name", request.originalFileName);

    const auto sidecarText = Json::toText (juce::var (outgoing.get()));
    const auto sidecarHash = platform::Sha256::ofText (sidecarText);
    const auto sidecarFile = pending.folder.getChildFile ("model.source.json");

    // Reading the file back confirms that it holds the same text whose hash names the folder.
    if (! sidecarFile.replaceWithText (sidecarText, false, false, "\r\n") || sidecarFile.loadFileAsString() != sidecarText)
        return failWith (outcome, "The model's source information could not be saved. Nothing was added.");

    // The folder name joins the two hashes. The same model with the same provenance and original
    // file name maps to the same folder, while a different original name changes the sidecar text
    // and so the folder.
    const auto finalFolder = request.modelsFolder.getChildFile (modelHash + "-" + sidecarHash);

    if (isCancelled())
        return failWith (outcome, cancelledMessage);

    // An existing folder is reused only when it holds identical content. Otherwise it is left as
    // it is, the save fails, and PendingFolder removes the new copy.
    if (finalFolder.exists())
    {
        if (! sameSavedModel (finalFolder, modelName, modelSize, modelHash, sidecarText))
            return failWith (outcome, "An existing saved model is damaged. It has been left untouched.");
    }
    else if (! pending.folder.moveFileTo (finalFolder))
    {
        return failWith (outcome, "The model and its source information could not be finalized. Nothing was added.");
    }

    // The tone points at the kept copy, not at the user's original file.
    tone.filePath = finalFolder.getChildFile (modelName).getFullPathName();
    outcome.result = juce::Result::ok();
    return outcome;
}

} // namespace ombrel
