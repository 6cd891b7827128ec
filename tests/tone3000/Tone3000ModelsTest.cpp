/*
 * Tests, without any network, how the client builds model listing URLs, picks compatible models,
 * validates download URLs, names files and looks up its on-disk cache. All of these are static
 * calls on Tone3000Client and Tone3000Panel. model() builds a JSON record for tone 9 whose members
 * can be overridden. The cache tests write model files and sidecars with cacheModel() into
 * temporary folders, then ask cachedModel() for a match. The selection diagnostic is checked for
 * its key order, counts and per-sample fields, including how it describes a rejected URL. Many
 * cases feed damaged or unusual input, such as symlinks, oversized or deeply nested JSON and
 * encoded path separators, and expect a miss rather than a result.
 */
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000Panel.h"

#include "model/Json.h"
#include "platform/Sha256.h"
#include "support/TempHome.h"

#include "Tone3000TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tone3000ModelsTest
{
using ombrel::Tone3000Client;
using ombrel::Tone3000Panel;

namespace
{
using korvane::test::withFields;
// Shorthand for the test helper that turns JSON text into the var the client reads.
const auto json = korvane::test::tone3000Json;

/** A NAM model record of tone 9 with `fields` (JSON members) added or replacing the defaults. */
juce::var model (const juce::String& id, const juce::String& fields = {})
{
    // The default record has a numeric id, architecture "2" and a model_url whose path ends in
    // this id's /download. Each field sent to the client is thereby well formed for tone 9.
    auto record = json (R"({"id": )" + id + R"(, "tone_id": 9, "architecture_version": "2", "name": "Amp",
                           "updated_at": "2026-01-02T03:04:05Z", "model_url": "ORIGIN/api/v1/models/)" + id + R"(/download"})");
    // withFields overlays the extra members, given as JSON text, onto the record.
    return withFields (record, fields);
}

// Collects the id of each model in order, so results can be compared as a comma list.
juce::StringArray ids (const juce::Array<juce::var>& models)
{
    juce::StringArray out;
    for (const auto& m : models)
        out.add (m["id"].toString());
    return out;
}
} // namespace

TEST (Tone3000Models, ListingURLsFollowTheCategoryAndCollection)
{
    // tone_id and page_size=300 are always in the query, and the architecture filter comes after
    // them.
    const auto base = ombrel::tone3000Origin() + "/api/v1/models?tone_id=9&page_size=300";
    // Architecture 2 lists version 2 first, then version 1 as a second listing.
    const auto two = Tone3000Client::modelListingURLs ("9", false, 2);
    ASSERT_EQ (two.size(), 2);
    EXPECT_EQ (two[0].toString (true), base + "&architecture=2");
    EXPECT_EQ (two[1].toString (true), base + "&architecture=1");

    // Architecture 1 still yields two URLs, with version 1 first. An unknown value such as 7
    // starts with version 2.
    const auto one = Tone3000Client::modelListingURLs ("9", false, 1);
    ASSERT_EQ (one.size(), 2);
    EXPECT_EQ (one[0].toString (true), base + "&architecture=1");
    EXPECT_EQ (Tone3000Client::modelListingURLs ("9", false, 7)[0].toString (true), base + "&architecture=2");

    // An IR listing is a single URL with no architecture filter.
    const auto ir = Tone3000Client::modelListingURLs ("9", true, 1);
    ASSERT_EQ (ir.size(), 1);
    EXPECT_EQ (ir[0].toString (true), base);

    // The tone id must be 1 to 20 digits and not all zeros. Leading zeros pass, as "007" shows.
    for (auto* bad : { "", "0", "x9", "-9", "000", "123456789012345678901" })
        EXPECT_TRUE (Tone3000Client::modelListingURLs (bad, false, 2).isEmpty()) << bad;
    EXPECT_EQ (Tone3000Client::modelListingURLs ("007", true, 2).size(), 1);
}

TEST (Tone3000Models, CompatibilityAndRejectionReasons)
{
    // Each entry triggers one result in turn, and the expected array below matches by index.
    const juce::Array<juce::var> nam {
        model ("1"),
        model ("2", R"("architecture_version": "1")"),
        model ("1", R"("architecture_version": "1")"),                // the same id from the other collection
        model ("3", R"("architecture_version": 2)"),
        model ("4", R"("architecture_version": "3")"),
        model ("5", R"("architecture_version": "custom")"),
        model ("6", R"("tone_id": 10)"),
        model ("7", R"("id": "x")"),
        json ("[]"),
        model ("7", R"("model_url": "ORIGIN/api/v1/models/8/download")"),
    };
    // Only ids 1 and 2 survive. The second "1" is a duplicate, so the first occurrence wins. A
    // non-numeric tone id accepts nothing.
    EXPECT_EQ (ids (Tone3000Client::compatibleModels (nam, "9", false)).joinIntoString (","), "1,2");
    EXPECT_TRUE (Tone3000Client::compatibleModels (nam, "nine", false).isEmpty());

    const auto diagnostic = Tone3000Client::modelSelectionDiagnostic (nam, "9", false);
    const auto& samples = *diagnostic["samples"].getArray();
    const char* const expected[] = { "accepted", "accepted", "duplicate_id", "architecture_type", "unsupported_architecture",
                                     "unsupported_architecture", "wrong_tone", "invalid_id", "not_object", "download_url" };
    ASSERT_EQ (samples.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (samples[i]["result"].toString(), juce::String (expected[i])) << i;
    // The diagnostic echoes "custom" as its architecture value but reports "3" as
    // other_or_missing.
    EXPECT_EQ (samples[5]["architecture_value"].toString(), "custom");
    EXPECT_EQ (samples[4]["architecture_value"].toString(), "other_or_missing");

    // For IR, architecture_version must be null or absent; "1" is rejected as not_ir.
    const juce::Array<juce::var> ir { model ("1", R"("architecture_version": "1")"), model ("2", R"("architecture_version": null)"),
                                      model ("3", R"("name": "x")") };
    // Removing the member covers the absent case, distinct from model 2's explicit null.
    ir[2].getDynamicObject()->removeProperty ("architecture_version");
    EXPECT_EQ (ids (Tone3000Client::compatibleModels (ir, "9", true)).joinIntoString (","), "2,3");
    EXPECT_EQ (Tone3000Client::modelSelectionDiagnostic (ir, "9", true)["samples"][0]["result"].toString(), "not_ir");
}

TEST (Tone3000Models, DownloadURLsArePinnedToTheWebHostAndPathShapes)
{
    // The second member says whether the URL should be accepted for model id 5.
    const std::pair<const char*, bool> cases[] = {
        { "ORIGIN/api/v1/models/5", true },
        { "ORIGIN/api/v1/models/5/download", true },
        { "ORIGIN/api/v1/models/5/download/My%20Amp.nam", true },
        { "ORIGIN/api/v1/models/5/download/My+Amp.nam?sig=abc&x=1", true },
        { "https://HOST:443/api/v1/models/5/download", true },
        { "https://BARE/api/v1/models/5/download", false },
        { "http://HOST/api/v1/models/5/download", false },
        { "https://user@HOST/api/v1/models/5/download", false },
        { "https://HOST:8443/api/v1/models/5/download", false },
        { "ORIGIN/api/v1/models/6/download", false },
        { "ORIGIN/api/v1/models/5/download/a.nam/extra", false },
        { "ORIGIN/api/v1/models/5/download/..", false },
        { "ORIGIN/api/v1/models/5/download/.", false },
        { "ORIGIN/api/v1/models/5/download/%2E%2E", false },
        { "ORIGIN/api/v1/models/5/download/a%2Fb.nam", false },
        { "ORIGIN/api/v1/models/5/download/a%5Cb.nam", false },
        { "ORIGIN/api/v1/models/5/download/a%00.nam", false },
        { "ORIGIN/api/v1/models/5/download/a%7F.nam", false },
        { "ORIGIN/api/v1/models/5/download/a%2.nam", false },
        { "ORIGIN/api/v1/models/5/download/a%25.nam", false },
        { "ORIGIN/api/v1/models/5/download/%20%20", false },
        { "ORIGIN/api/v1/models/5/get", false },
        { "ORIGIN/api/v1/models/5/", false },
        { "ORIGIN/api/v2/models/5/download", false },
        { "ORIGIN/api/v1/models/5/download#frag", false },
        { "ORIGIN/api/v1/models", false },
    };
    for (const auto& [text, ok] : cases)
    {
        // Each case's text goes through withTone3000Hosts before it is parsed as a URL.
        const juce::URL url (korvane::test::withTone3000Hosts (text));
        // Accepted: https on the web host with the default port, path /api/v1/models/5, then
        // optionally /download and one file-name segment, with a query allowed. Rejected: another
        // host, http, credentials, another port, another id, extra segments, dot segments even
        // when percent-encoded, an encoded slash, backslash, NUL or DEL, a broken escape or %25, a
        // name of only spaces, another verb or API version, an empty last segment and a fragment.
        EXPECT_EQ (Tone3000Panel::validModelURL (url, "5"), ok) << text;
    }
    // An empty expected id lets any model id through.
    EXPECT_TRUE (Tone3000Panel::validModelURL (juce::URL (ombrel::tone3000Origin() + "/api/v1/models/6/download"), {}));
    // A file-name segment of 2049 characters is rejected.
    const juce::URL longName (ombrel::tone3000Origin() + "/api/v1/models/5/download/" + juce::String::repeatedString ("a", 2049));
    EXPECT_FALSE (Tone3000Panel::validModelURL (longName, "5"));
}

TEST (Tone3000Models, FileNamesDropFolderPartsAndGetOneExtension)
{
    // Each tuple holds the raw name, whether it is an IR, and the expected file name.
    const std::tuple<juce::String, bool, juce::String> cases[] = {
        { "  folder\\sub/My Amp.NAM ", false, "My Amp.NAM" },
        { "", false, "Model.nam" },
        { "  /  ", false, "Model.nam" },
        { "Room 1", true, "Room 1.wav" },
        { "Room.WAV", true, "Room.WAV" },
        { "Room.wav", false, "Room.wav.nam" },
        { "a:b?c", false, "abc.nam" },
    };
    // Folder parts split on either slash or backslash are dropped and whitespace is trimmed. An
    // empty result becomes Model. The extension is .wav for IRs and .nam otherwise; it is kept
    // when already present in any case and appended after a different one. ':' and '?' are
    // removed.
    for (const auto& [name, ir, expected] : cases)
        EXPECT_EQ (Tone3000Client::modelFileName (name, ir), expected) << name;

    // Long names come out no longer than the cut allows (the framework's legal-name rule is stricter).
    const auto longName = Tone3000Client::modelFileName (juce::String::repeatedString ("x", 300), false);
    EXPECT_TRUE (longName.endsWith (".nam"));
    EXPECT_LE (longName.length(), 244);
    EXPECT_GE (longName.length(), 100);
}

TEST (Tone3000Models, DiagnosticCountsAllAndSamplesTwelve)
{
    juce::Array<juce::var> many;
    for (int i = 1; i <= 15; ++i)
        many.add (model (juce::String (i), i % 2 == 0 ? R"("tone_id": 8)" : ""));
    const auto d = Tone3000Client::modelSelectionDiagnostic (many, "9", false);

    juce::StringArray keys;
    for (const auto& p : d.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // The keys come in a fixed order, checked as a whole string.
    EXPECT_EQ (keys.joinIntoString (","), "version,tone_id,format,candidate_count,accepted_count,result_counts,samples");
    EXPECT_EQ (static_cast<int> (d["version"]), 1);
    EXPECT_EQ (d["tone_id"].toString(), "9");
    EXPECT_EQ (d["format"].toString(), "nam");
    EXPECT_EQ (static_cast<int> (d["candidate_count"]), 15);
    EXPECT_EQ (static_cast<int> (d["accepted_count"]), 8);
    EXPECT_EQ (static_cast<int> (d["result_counts"]["accepted"]), 8);
    EXPECT_EQ (static_cast<int> (d["result_counts"]["wrong_tone"]), 7);
    // The counts cover all 15 candidates, while the samples stop at 12.
    EXPECT_EQ (d["samples"].size(), 12);

    const auto sample = Tone3000Client::modelSelectionDiagnostic (
        { model ("5", R"("model_url": "https://u@BARE:443/api/v1/models/5/download/x.nam/y/z/w?q=1")") }, "9", false)["samples"][0];
    juce::StringArray sampleKeys;
    for (const auto& p : sample.getDynamicObject()->getProperties())
        sampleKeys.add (p.name.toString());
    EXPECT_EQ (sampleKeys.joinIntoString (","),
               "result,id_type,tone_id_type,architecture_version_type,model_url_type,id,tone_matches,architecture_value,"
               "url_https,url_has_credentials,url_authority,url_path_shape,url_path_segments,url_has_query,url_valid");
    EXPECT_EQ (sample["result"].toString(), "download_url");
    EXPECT_EQ (sample["id_type"].toString(), "integer");
    EXPECT_EQ (sample["architecture_version_type"].toString(), "string");
    EXPECT_EQ (sample["id"].toString(), "5");
    EXPECT_TRUE (static_cast<bool> (sample["tone_matches"]));
    EXPECT_EQ (sample["architecture_value"].toString(), "2");
    EXPECT_TRUE (static_cast<bool> (sample["url_https"]));
    EXPECT_TRUE (static_cast<bool> (sample["url_has_credentials"]));
    // With credentials present, the authority is reported as other_or_missing rather than named.
    EXPECT_EQ (sample["url_authority"].toString(), "other_or_missing");
    // The id shows as <id> and each segment after the file name as <other>. The nine segments are
    // api, v1, models, 5, download, x.nam, y, z and w.
    EXPECT_EQ (sample["url_path_shape"].toString(), "api/v1/models/<id>/download/<other>/<other>/<other>");
    EXPECT_EQ (static_cast<int> (sample["url_path_segments"]), 9);
    EXPECT_TRUE (static_cast<bool> (sample["url_has_query"]));
    EXPECT_FALSE (static_cast<bool> (sample["url_valid"]));

    const auto bare = Tone3000Client::modelSelectionDiagnostic ({ model ("5", R"("model_url": "https://BARE:443/api/v1/models/5")") }, "9", false);
    // Without credentials, the bare domain and its port are reported as they appear.
    EXPECT_EQ (bare["samples"][0]["url_authority"].toString(), ombrel::tone3000BareDomain() + ":443");

    // An invalid tone id marks every candidate as invalid_tone_id, including the non-object 3, and
    // accepts none.
    const auto invalidTone = Tone3000Client::modelSelectionDiagnostic ({ model ("1"), juce::var (3) }, "9x", true);
    EXPECT_EQ (invalidTone["tone_id"].toString(), "invalid");
    EXPECT_EQ (invalidTone["format"].toString(), "ir");
    EXPECT_EQ (static_cast<int> (invalidTone["result_counts"]["invalid_tone_id"]), 2);
    EXPECT_EQ (static_cast<int> (invalidTone["accepted_count"]), 0);
    // The non-object sample reports its id as invalid and its model_url as null_or_missing.
    EXPECT_EQ (invalidTone["samples"][1]["id"].toString(), "invalid");
    EXPECT_EQ (invalidTone["samples"][1]["model_url_type"].toString(), "null_or_missing");
}

namespace
{
/** A cached model with its sidecar in `folder`, written as the download step writes them. */
juce::File cacheModel (const juce::File& folder, const juce::String& id, const juce::String& content, const juce::String& extension,
                       std::function<void (juce::DynamicObject&)> edit = {})
{
    // The file is named by model id, a dash and the SHA-256 of its content, and the same hash goes
    // into the sidecar.
    const auto hash = ombrel::platform::Sha256::ofText (content);
    const auto file = folder.getChildFile (id + "-" + hash + extension);
    EXPECT_TRUE (file.replaceWithText (content, false, false, nullptr));
    auto* sidecar = new juce::DynamicObject();
    sidecar->setProperty ("provider", "TONE3000");
    sidecar->setProperty ("tone", json (R"({"id": 9})"));
    sidecar->setProperty ("format", extension == ".wav" ? "ir" : "nam");
    sidecar->setProperty ("model_id", id);
    sidecar->setProperty ("model_name", "Amp");
    sidecar->setProperty ("original_file_name", "Amp.nam");
    sidecar->setProperty ("model_updated_at", "2026-01-02T03:04:05Z");
    sidecar->setProperty ("cached_at", juce::Time::getCurrentTime().toISO8601 (true));
    sidecar->setProperty ("sha256", hash);
    // edit runs after the defaults are set, so a case can overwrite any field before the sidecar
    // is written.
    if (edit)
        edit (*sidecar);
    // withFileExtension swaps .nam or .wav for .source.json, so the sidecar sits beside the file
    // with the same stem.
    EXPECT_TRUE (file.withFileExtension ("source.json").replaceWithText (ombrel::Json::toText (juce::var (sidecar)), false, false, nullptr));
    return file;
}
} // namespace

TEST (Tone3000Cache, FindsAnIntactModelOfTheSameVersion)
{
    korvane::test::TempFolder cache;
    const auto nam = cacheModel (cache.path(), "5", "nam content", ".nam");
    const auto wav = cacheModel (cache.path(), "5", "wav content", ".wav");
    // The IR flag picks the .wav or the .nam entry for the same id.
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5"), false), nam);
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5"), true), wav);
    // An updated_at that differs from the sidecar's, or is empty, is a miss.
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5", R"("updated_at": "2026-02-01")"), false), juce::File());
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5", R"("updated_at": "")"), false), juce::File());
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("55"), false), juce::File());
    // A cache folder that does not exist yields an empty File.
    EXPECT_EQ (Tone3000Client::cachedModel (cache / "missing", model ("5"), false), juce::File());
}

TEST (Tone3000Cache, PassesOverDamagedForeignAndLinkedEntries)
{
    // Each case damages one part of an otherwise valid entry, and every one must give a miss.
    const std::pair<const char*, std::function<void (const juce::File& folder)>> cases[] = {
        { "empty file", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam").replaceWithText ({});
          } },
        { "sidecar over 4 MiB", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam", [] (juce::DynamicObject& s) {
                  // Pads the sidecar past 4 MiB with a 4 MiB string.
                  s.setProperty ("tone", juce::String::repeatedString ("t", 4 * 1024 * 1024));
              });
          } },
        { "other provider", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam", [] (juce::DynamicObject& s) { s.setProperty ("provider", "Other"); });
          } },
        { "other format", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam", [] (juce::DynamicObject& s) { s.setProperty ("format", "ir"); });
          } },
        { "other version", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam", [] (juce::DynamicObject& s) { s.setProperty ("model_updated_at", "2025"); });
          } },
        { "other model id", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam", [] (juce::DynamicObject& s) { s.setProperty ("model_id", "6"); });
          } },
        { "wrong sha256", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam").replaceWithText ("changed");
          } },
        { "sidecar missing", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam").withFileExtension ("source.json").deleteFile();
          } },
        { "sidecar not JSON", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam").withFileExtension ("source.json").replaceWithText ("{");
          } },
        { "sidecar nested 100000 deep", [] (const juce::File& f) {
              // The sidecar becomes 100000 open brackets in a row.
              cacheModel (f, "5", "x", ".nam").withFileExtension ("source.json").replaceWithText (juce::String::repeatedString ("[", 100000));
          } },
        { "sidecar an integer beyond 64 bits", [] (const juce::File& f) {
              cacheModel (f, "5", "x", ".nam").withFileExtension ("source.json").replaceWithText ("[99999999999999999999]");
          } },
        { "model id beyond 64 bits, which wraps to the id asked for", [] (const juce::File& f) {
              const auto sidecar = cacheModel (f, "5", "x", ".nam").withFileExtension ("source.json");
              const auto text = sidecar.loadFileAsString();
              ASSERT_TRUE (text.contains ("\"model_id\": \"5\""));
              // 18446744073709551621 is 2^64 + 5, so a reader that wrapped at 64 bits would see id
              // 5.
              ASSERT_TRUE (sidecar.replaceWithText (text.replace ("\"model_id\": \"5\"", "\"model_id\": 18446744073709551621")));
          } },
        { "file over 64 MiB", [] (const juce::File& f) {
              const auto file = cacheModel (f, "5", "x", ".nam");
              juce::FileOutputStream out (file);
              ASSERT_TRUE (out.openedOk());
              // Seeking to 64 MiB and writing one byte makes the file 64 MiB + 1 long.
              ASSERT_TRUE (out.setPosition (64 * 1024 * 1024));
              out.writeByte ('y');
          } },
    };
    for (const auto& [name, prepare] : cases)
    {
        // A fresh folder for each case keeps one damage from affecting the next.
        korvane::test::TempFolder cache;
        prepare (cache.path());
        EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5"), false), juce::File()) << name;
    }
}

// A tone whose title holds a control character: the sidecar the download step writes now, and the one the
// framework's writer wrote before (U+0007 as "\a"), both find their model.
TEST (Tone3000Cache, FindsModelsWhoseToneTitleHoldsAControlCharacter)
{
    // The same sidecar value is rewritten with each writer, and the lookup must succeed either
    // way.
    const std::pair<const char*, std::function<juce::String (const juce::var&)>> writers[] = {
        { "written now", [] (const juce::var& v) { return ombrel::Json::toText (v); } },
        { "written by the framework before", [] (const juce::var& v) { return juce::JSON::toString (v, true); } },
    };
    for (const auto& [name, write] : writers)
    {
        korvane::test::TempFolder cache;
        const auto nam = cacheModel (cache.path(), "5", "nam content", ".nam", [] (juce::DynamicObject& s) {
            // The tone title holds U+0007 between two words.
            s.setProperty ("tone", json ("{\"id\": 77, \"title\": \"Bell\\u0007tone\"}"));
        });
        const auto sidecar = nam.withFileExtension ("source.json");
        juce::var value;
        // Parses what cacheModel wrote, so each writer re-serialises the same value.
        ASSERT_TRUE (ombrel::Json::parse (sidecar.loadFileAsString(), value).wasOk());
        ASSERT_TRUE (sidecar.replaceWithText (write (value), false, false, nullptr));
        EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5"), false), nam) << name;
    }
}

TEST (Tone3000Cache, NeverFollowsSymbolicLinks)
{
    korvane::test::TempFolder outside, cache;
    const auto elsewhere = cacheModel (outside.path(), "5", "outside content", ".nam");
    // The entry is valid where it actually lives.
    ASSERT_EQ (Tone3000Client::cachedModel (outside.path(), model ("5"), false), elsewhere);

    // A linked candidate beside a copy of its own (valid) sidecar.
    const auto link = cache / elsewhere.getFileName();
    // POSIX symlink; a return of 0 means the link was made.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // The sidecar is copied as a plain file, so only the model file is a link.
    ASSERT_TRUE (elsewhere.withFileExtension ("source.json").copyFileTo (link.withFileExtension ("source.json")));
    EXPECT_EQ (Tone3000Client::cachedModel (cache.path(), model ("5"), false), juce::File());

    // A cache folder that is itself a link.
    const auto linkedFolder = cache / "linked";
    ASSERT_EQ (::symlink (outside.path().getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);
    // A lookup through a linked cache folder misses as well.
    EXPECT_EQ (Tone3000Client::cachedModel (linkedFolder, model ("5"), false), juce::File());
}

TEST (Tone3000Cache, FolderIsPerEditionUnderTheUserDataFolder)
{
    const auto data = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // Guitar and an unknown flavour value share one folder; bass and acoustic each get their own.
    EXPECT_EQ (Tone3000Panel::cacheDirectory (ombrel::ProductFlavor::guitar), data.getChildFile ("Ombrel/ToneCache"));
    EXPECT_EQ (Tone3000Panel::cacheDirectory (ombrel::ProductFlavor::bass), data.getChildFile ("OmbrelBassSorvel/ToneCache"));
    EXPECT_EQ (Tone3000Panel::cacheDirectory (ombrel::ProductFlavor::acoustic), data.getChildFile ("OmbrelAcousticSorvel/ToneCache"));
    EXPECT_EQ (Tone3000Panel::cacheDirectory (static_cast<ombrel::ProductFlavor> (7)), data.getChildFile ("Ombrel/ToneCache"));
    // Asking for the path does not create the folder.
    EXPECT_FALSE (Tone3000Panel::cacheDirectory (ombrel::ProductFlavor::bass).exists());
}

} // namespace tone3000ModelsTest
