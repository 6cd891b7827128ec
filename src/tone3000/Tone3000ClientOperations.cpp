/*
 * Builds TONE3000 search, discovery and tone URLs and runs the worker-side catalog fetch, tone
 * load and model download, each handing its result to Listener callbacks through post. Every API
 * call goes through authenticatedRequest, so the session is refreshed before any of these steps
 * reach the server. loadTone gathers a tone record plus the pages of its model listings, then
 * picks compatible models and, when none fit, writes a diagnostic JSON into the cache folder.
 * runModelDownload uses a file from cachedModel when one is found; otherwise it downloads to a
 * pending file, names the result by model id and SHA-256 digest, and writes a source.json sidecar
 * beside it. Failures surface as thrown juce::String messages or HttpFailure.
 */
#include "Tone3000Client.h"
#include "Tone3000Http.h"

#include "model/Json.h"
#include "platform/Folders.h"
#include "platform/Sha256.h"

namespace ombrel
{
using tone3000_detail::cut;
using tone3000_detail::HttpFailure;

namespace
{
// Rows kept from one catalog page; runCatalog drops any entries the server returns beyond this
// count.
constexpr int rowsPerPage = 12;
// Upper bound on the total page count passed to listeners, so a huge or bogus total_pages cannot
// reach the UI unchecked.
constexpr int maximumTotalPages = 100000;
// Cap on pages fetched per model listing in loadTone; pages past it are not requested.
constexpr int maximumListingPages = 10;

// Page numbers below 2 become "1", so 0 or a negative page gives "1" while 3 gives "3".
juce::String pageText (int page) { return juce::String (page > 1 ? page : 1); }

/** The edition's tone cache folder, created; a linked folder would let whoever placed the link choose
    where files land, so it counts as failed. */
bool prepareCache (const juce::File& cache)
{
    // The link test runs both before and after creation, so a link placed at the path while the
    // folder is being created is still refused.
    return ! cache.isSymbolicLink() && platform::createFolder (cache).wasOk() && ! cache.isSymbolicLink();
}
} // namespace

//==============================================================================
juce::URL Tone3000Client::searchURL (const juce::String& query, int page, bool ir, bool zodod, int architecture, int sort,
                                     const juce::String& gear)
{
    // The sort argument is clamped to 0..2 before indexing here, so -1 picks "downloads-all-time"
    // and 7 picks "trending".
    static const char* const sorts[] = { "downloads-all-time", "newest", "trending" };
    // A non-empty gear overrides the default gears chosen from ir and zodod; with no gear, IR
    // searches ask for "cab" and the others for "zodod" or "amp_amp-cab".
    auto url = juce::URL (tone3000Origin() + "/api/v1/tones/search")
                   .withParameter ("query", cut (query, 160))
                   .withParameter ("page", pageText (page))
                   .withParameter ("page_size", juce::String (rowsPerPage))
                   .withParameter ("sort", sorts[juce::jlimit (0, 2, sort)])
                   .withParameter ("gears", gear.isNotEmpty() ? gear : juce::String (ir ? "cab" : zodod ? "zodod" : "amp_amp-cab"))
                   .withParameter ("format", ir ? "ir" : "nam");
    // Architecture applies to NAM searches only; any value other than 1 is sent as "2".
    if (! ir)
        url = url.withParameter ("architecture", architecture == 1 ? "1" : "2");
    return url;
}

juce::URL Tone3000Client::filteredSearchURL (const juce::String& query, int page, bool ir, bool zodod, int architecture,
                                             int sort, const juce::String& gear, const SearchFilters& f)
{
    // Reuses the plain search URL and layers each non-empty filter on top of it.
    auto url = searchURL (query, page, ir, zodod, architecture, sort, gear);
    if (f.creator.isNotEmpty())
        url = url.withParameter ("creators", cut (f.creator, 80));
    if (f.makeModel.isNotEmpty())
        url = url.withParameter ("makes", cut (f.makeModel, 160));
    if (f.tag.isNotEmpty())
        url = url.withParameter ("tags", cut (f.tag, 80));
    // The size goes out only when it matches one of the five entries of
    // tone3000_detail::modelSizes after the first; any other text is dropped without error.
    if (f.modelSize.isNotEmpty() && juce::StringArray (tone3000_detail::modelSizes + 1, 5).contains (f.modelSize))
        url = url.withParameter ("sizes", f.modelSize);
    // The calibrated filter is ignored for IR searches even when set.
    if (! ir && f.calibratedOnly)
        url = url.withParameter ("calibrated", "true");
    if (f.verifiedOnly)
        url = url.withParameter ("verified", "true");
    return url;
}

juce::URL Tone3000Client::discoveryURL (int list, const juce::String& query, int page, const juce::String& gear)
{
    // The list index chooses the endpoint; out-of-range values are clamped into 0..4 before
    // indexing.
    static const char* const paths[] = { "tones/search", "users", "tones/favorited", "tones/downloaded", "tones/created" };
    const int index = juce::jlimit (0, 4, list);
    auto url = juce::URL (tone3000Origin() + "/api/v1/" + paths[index])
                   .withParameter ("page", pageText (page))
                   .withParameter ("page_size", index == 1 ? "10" : "12")
                   .withParameter ("query", cut (query, 160));
    // The users list (index 1) uses 10 rows sorted by "tones"; gear filtering is added only for
    // the favorited, downloaded and created tone lists.
    if (index == 1)
        url = url.withParameter ("sort", "tones");
    else if (index >= 2 && gear.isNotEmpty())
        url = url.withParameter ("gear", gear);
    return url;
}

//==============================================================================
void Tone3000Client::runCatalog (const CatalogRequest& r)
{
    // The creator profile is looked up first so the listener can show it before the page of tones
    // arrives.
    if (r.fetchCreatorProfile)
    {
        const auto found = authenticatedRequest (discoveryURL (1, r.filters.creator, 1, {}));
        if (const auto* entries = found["data"].getArray())
        {
            for (const auto& entry : *entries)
            {
                // Only an exact username match counts; the first match wins and the loop stops
                // there.
                if (entry["username"].toString() != r.filters.creator)
                    continue;
                const auto avatar = downloadImage (juce::URL (entry["avatar_url"].toString()), tone3000_detail::avatarImageLimit);
                post ([entry, avatar] (Listener& l) { l.creatorProfileArrived (entry, avatar); });
                break;
            }
        }
        // Checked after the profile work so a cancelled request does not go on to fetch the
        // catalog page.
        if (threadShouldExit())
            throw juce::String ("Cancelled.");
    }

    // List 0 is the filtered tone search; every other list goes to its discovery endpoint.
    const auto url = r.list == 0 ? filteredSearchURL (r.query, r.page, r.ir, r.pedal, r.collection, r.sort, r.gear, r.filters)
                                 : discoveryURL (r.list, r.query, r.page, r.gear);
    const auto reply = authenticatedRequest (url);
    const auto* entries = reply["data"].getArray();
    if (entries == nullptr)
        throw juce::String ("The catalog returned an unsupported response.");

    juce::Array<juce::var> rows;
    // At most rowsPerPage entries are copied, whatever the server sent.
    for (int i = 0; i < entries->size() && i < rowsPerPage; ++i)
        rows.add (entries->getReference (i));
    // A missing or non-numeric total_pages converts to 0 and is clamped to 1; 250000 becomes
    // 100000.
    const auto reported = static_cast<juce::int64> (reply["total_pages"]);
    const int pages = static_cast<int> (juce::jlimit<juce::int64> (1, maximumTotalPages, reported));

    post ([rows, pages] (Listener& l) { l.catalogPageArrived (rows, pages); });
}

//==============================================================================
void Tone3000Client::loadTone (const ToneRequest& t, bool auditionWhenReady)
{
    const auto& toneId = t.toneId;
    const juce::String format (t.ir ? "ir" : "nam");
    // The tone record is fetched with the same architecture rule as searches: collection 1 asks
    // for "1", anything else "2".
    auto toneURL = juce::URL (tone3000Origin() + "/api/v1/tones/" + toneId);
    if (! t.ir)
        toneURL = toneURL.withParameter ("architecture", juce::String (t.collection == 1 ? 1 : 2));

    const auto record = authenticatedRequest (toneURL);
    // The record must be an object whose id and format match what was asked for, so a reply for
    // another tone or format is rejected.
    if (! record.isObject() || record["id"].toString() != toneId || record["format"].toString() != format)
        throw juce::String ("The selected tone has an unsupported format.");

    const juce::String invalidList ("TONE3000 returned an invalid model list. Please browse again.");
    juce::Array<juce::var> candidates;
    juce::Array<juce::var> requests;
    // Each listing's entries, across all its pages, are pooled into candidates; requests keeps one
    // summary per listing for diagnostics.
    for (const auto& listing : modelListingURLs (toneId, t.ir, t.collection))
    {
        const auto first = authenticatedRequest (listing);
        const auto* entries = first["data"].getArray();
        if (entries == nullptr)
            throw invalidList;
        const int before = candidates.size();
        candidates.addArray (*entries);

        const auto reported = static_cast<juce::int64> (first["total_pages"]);
        // Reported 14 pages leads to fetching pages 2 to 10 here; reported_pages keeps the raw 14
        // so the diagnostic shows what was skipped.
        const int pages = static_cast<int> (juce::jlimit<juce::int64> (1, maximumListingPages, reported));
        const auto names = listing.getParameterNames();
        const auto architectureAt = names.indexOf ("architecture");

        auto* requestRecord = new juce::DynamicObject();
        // The summary takes the listing's architecture parameter, or "ir" when the URL carries
        // none.
        requestRecord->setProperty ("architecture", architectureAt >= 0 ? listing.getParameterValues()[architectureAt]
                                                                         : juce::String ("ir"));
        requestRecord->setProperty ("reported_pages", reported);

        // Cancellation stops further page requests; the check after the loop then turns it into a
        // thrown "Cancelled.".
        for (int n = 2; n <= pages && ! threadShouldExit(); ++n)
        {
            const auto more = authenticatedRequest (listing.withParameter ("page", juce::String (n)));
            const auto* moreEntries = more["data"].getArray();
            if (moreEntries == nullptr)
                throw invalidList;
            candidates.addArray (*moreEntries);
        }
        // Counts every entry this listing added, its first page included.
        requestRecord->setProperty ("returned_count", candidates.size() - before);
        requests.add (juce::var (requestRecord));
        if (threadShouldExit())
            throw juce::String ("Cancelled.");
    }

    ToneDetail detail;
    detail.record = record;
    // When no candidate is compatible, a diagnostic is built and enriched with the request
    // summaries and the record's integer model counts.
    detail.compatible = compatibleModels (candidates, toneId, t.ir);
    if (detail.compatible.isEmpty())
    {
        auto diagnostic = modelSelectionDiagnostic (candidates, toneId, t.ir);
        if (auto* object = diagnostic.getDynamicObject())
        {
            object->setProperty ("requests", requests);
            for (const char* count : { "a1_models_count", "a2_models_count", "custom_models_count" })
            {
                const auto value = record[count];
                // Counts that are not plain integers are left out of the diagnostic.
                if (value.isInt() || value.isInt64())
                    object->setProperty (count, value);
            }
        }

        const auto cache = cacheDirectory (flavor);
        // The diagnostic is written only into a cache folder that passed the link check;
        // diagnosticWritten records whether the write succeeded.
        if (prepareCache (cache))
            detail.diagnosticWritten = cache.getChildFile ("last-selection-diagnostic.json")
                                           .replaceWithText (Json::toMultiLineText (diagnostic), false, false, "\r\n");
    }

    // Only the first image URL is used as artwork.
    if (const auto* images = record["images"].getArray(); images != nullptr && ! images->isEmpty())
        detail.artwork = downloadImage (juce::URL (images->getFirst().toString()), tone3000_detail::artworkImageLimit);
    detail.avatar = downloadImage (juce::URL (record["user"]["avatar_url"].toString()), tone3000_detail::avatarImageLimit);

    post ([detail, auditionWhenReady] (Listener& l) { l.toneArrived (detail, auditionWhenReady); });
}

//==============================================================================
void Tone3000Client::runModelDownload (const ModelRequest& r)
{
    // The index must fall inside the model array, otherwise the user is asked to select a model.
    const auto* list = r.models.getArray();
    if (list == nullptr || r.index < 0 || r.index >= list->size())
        throw juce::String ("Select a model first.");

    const auto model = list->getReference (r.index);
    const auto id = model["id"].toString();
    // Digits only, because the id becomes part of cache file names.
    if (id.isEmpty() || ! id.containsOnly ("0123456789"))
        throw juce::String ("Invalid model ID.");

    const auto cache = cacheDirectory (flavor);
    if (! prepareCache (cache))
        throw juce::String ("Cannot create the local tone cache.");

    // An empty File from cachedModel means nothing usable is cached yet, so the model is
    // downloaded.
    auto file = cachedModel (cache, model, r.ir);
    if (file == juce::File())
    {
        // A fresh pending name avoids clobbering another download of the same id still in
        // progress.
        const auto pending = cache.getNonexistentChildFile ("pending-" + id, ".download", false);
        int status = 0;
        const auto downloaded = download (juce::URL (model["model_url"].toString()), pending, r.ir, &status);
        if (downloaded.failed())
        {
            // The partial pending file is removed before any error leaves this function.
            pending.deleteFile();
            // An HTTP answer keeps its status, so a request limit blocks the starters and a 401 signs out.
            if (status > 0)
                throw HttpFailure { status, downloaded.getErrorMessage() };
            throw downloaded.getErrorMessage();
        }

        // The final name holds id and digest, so id 42 with digest d gives "42-d.nam", or
        // "42-d.wav" for an IR.
        const auto digest = platform::Sha256::ofFile (pending);
        file = cache.getChildFile (id + "-" + digest + (r.ir ? ".wav" : ".nam"));

        // A file already under this name is kept only when it really holds the same content.
        const bool sameContent = file.existsAsFile() && ! file.isSymbolicLink() && digest.isNotEmpty()
                              && platform::Sha256::ofFile (file) == digest;
        // The existing copy is kept and the new download dropped; otherwise the pending file is
        // moved onto the final name.
        if (sameContent)
        {
            pending.deleteFile();
        }
        else if (digest.isEmpty() || ! pending.moveFileTo (file))
        {
            pending.deleteFile();
            // Reached when hashing yielded no digest or the move failed; the pending file is gone
            // either way.
            throw juce::String ("Could not finalize the local tone cache.");
        }

        // The sidecar records provenance for the cached model and is rewritten after every fresh
        // download, even when the model file was already present.
        auto* sidecar = new juce::DynamicObject();
        sidecar->setProperty ("provider", "TONE3000");
        sidecar->setProperty ("tone", r.tone);
        sidecar->setProperty ("format", r.ir ? "ir" : "nam");
        sidecar->setProperty ("model_id", id);
        sidecar->setProperty ("model_name", model["name"]);
        sidecar->setProperty ("original_file_name", modelFileName (model["name"].toString(), r.ir));
        sidecar->setProperty ("model_updated_at", model["updated_at"]);
        sidecar->setProperty ("cached_at", juce::Time::getCurrentTime().toISO8601 (true));
        sidecar->setProperty ("sha256", digest);

        // Written to a temporary file and then swapped over the target, so "42-d.source.json" is
        // replaced as a whole rather than left half-written.
        const juce::TemporaryFile written (file.withFileExtension ("source.json"));
        if (! written.getFile().replaceWithText (Json::toText (juce::var (sidecar)), false, false, "\n")
            || ! written.overwriteTargetFileWithTemporary())
            throw juce::String ("Could not save this tone's creator and source information.");
    }

    // The listener receives the cached file plus a display file name derived from the model name.
    const auto name = modelFileName (model["name"].toString(), r.ir);
    post ([file, name] (Listener& l) { l.modelReady (file, name); });
}
} // namespace ombrel
