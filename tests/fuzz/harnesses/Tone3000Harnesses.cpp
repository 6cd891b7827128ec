#include "Harness.h"

#include "model/SavedTonePreparation.h"
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000Panel.h"

namespace korvane::fuzz
{
namespace
{
/** The tone a listing's models must belong to: the first model's, so that seeds and their mutations reach the rules. */
juce::String listedTone (const juce::Array<juce::var>& models)
{
    const auto tone = models.isEmpty() ? juce::var() : models.getReference (0)["tone_id"];
    return tone.isString() ? tone.toString() : juce::String ("1");
}
} // namespace

void tone3000Records (const std::uint8_t* data, std::size_t size)
{
    // Every answer is read by the strict reader before any record rule sees it.
    const auto reply = parsed (data, size);
    if (reply.isVoid())
        return;

    juce::String reason;
    if (const auto viewer = ombrel::Tone3000Viewer::parse (reply, &reason))
    {
        require (reason.isEmpty(), "an accepted user gives no reason");
        require (viewer->profileURL == ombrel::tone3000Origin() + "/" + viewer->username, "a user's profile is on the service");
        require (viewer->avatarURL.isEmpty() || ombrel::Tone3000Viewer::safeAvatarURL (juce::URL (viewer->avatarURL)),
                 "a user's avatar is fetched only from a safe address");
        require (viewer->publicProfile().isObject(), "a user has a public profile");
    }
    else
    {
        require (reason.isNotEmpty(), "a refused user gives its reason");
    }

    ombrel::Tone3000Session session;
    if (session.accept (reply, 1000.0))
        require (session.accessToken.isNotEmpty() && session.refreshToken.isNotEmpty() && session.expiry > 1000.0,
                 "an accepted token reply gives tokens that expire later");

    const auto* listing = reply["data"].getArray();
    if (listing == nullptr)
        return;

    const auto tone = listedTone (*listing);
    for (const bool ir : { false, true })
    {
        const auto usable = ombrel::Tone3000Client::compatibleModels (*listing, tone, ir);
        juce::StringArray ids;
        for (const auto& model : usable)
        {
            const auto id = model["id"].toString();
            require (! ids.contains (id), "a usable model is listed once");
            ids.add (id);
            require (ombrel::Tone3000Panel::validModelURL (juce::URL (model["model_url"].toString()), id),
                     "a usable model downloads from its own address on the service");
        }

        const auto diagnostic = ombrel::Tone3000Client::modelSelectionDiagnostic (*listing, tone, ir);
        require ((int) diagnostic["accepted_count"] == usable.size() && (int) diagnostic["candidate_count"] == listing->size(),
                 "the selection diagnostic counts what the rules accept");
    }
}

void toneCacheSidecar (const std::uint8_t* data, std::size_t size)
{
    // A cached model with the input as its sidecar, as a download leaves them in the tone cache.
    const auto cache = freshScratchFolder ("ToneCache");
    const auto model = cache.getChildFile (juce::String (cachedModelId) + "-Model.nam");
    require (model.replaceWithText (cachedModelText, false, false, nullptr), "the cached model is written");
    const auto sidecar = model.withFileExtension ("source.json");
    require (sidecar.replaceWithData (data, size), "the sidecar is written");

    // The audition asks the cache for the version the listing names.
    const auto sidecarValue = parsed (data, size);
    const auto& updated = sidecarValue["model_updated_at"];
    auto* listed = new juce::DynamicObject();
    const juce::var listedModel (listed);
    listed->setProperty ("id", cachedModelId);
    listed->setProperty ("updated_at", updated.isString() ? updated : juce::var ("2026-01-01T00:00:00Z"));
    const auto reused = ombrel::Tone3000Client::cachedModel (cache, listedModel, false);
    require (reused == juce::File() || reused == model, "the cache offers only the model of the listing");

    // Saving the model to My Effects carries the sidecar's provenance into the tone and writes it again.
    const auto models = freshScratchFolder ("Models");
    ombrel::SavedTonePreparation::Request request;
    request.model = model;
    request.modelsFolder = models;
    request.effectType = 4;
    request.name = "Fuzzed tone";
    request.originalFileName = "Model.nam";
    const auto saved = ombrel::SavedTonePreparation::prepare (request, {});
    if (saved.result.failed())
    {
        require (models.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0, "a failed save leaves My Effects as it was");
        return;
    }

    // The saved copy, with the sidecar written beside it, saves again to the same folder and provenance.
    auto again = request;
    again.model = juce::File (saved.tone.filePath);
    const auto resaved = ombrel::SavedTonePreparation::prepare (again, {});
    require (resaved.result.wasOk(), "a saved model with its written sidecar saves again");
    const auto& a = saved.tone;
    const auto& b = resaved.tone;
    require (a.source == b.source && a.toneId == b.toneId && a.creator == b.creator && a.license == b.license
                 && a.sourceUrl == b.sourceUrl && a.includesCabinet == b.includesCabinet,
             "a sidecar written by My Effects reads back the provenance it was written from");
}
} // namespace korvane::fuzz
