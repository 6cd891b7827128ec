/*
 * Tests AppGuidance's update check and tutorial reports. The static parsers parseRelease and
 * parseOnboarding run against answers changed one field at a time. The running instance runs
 * against a FakeGuidance that records each call and can hold it until released or throw instead of
 * answering. The fixture's state callback collects every published AppUpdateState, so a check
 * shows up as a checking state followed by its outcome. TearDown destroys the guidance, releases
 * any held call and waits until only the fixture still owns the fake. A final test drives the same
 * code through the account's request function, the real transport and the loopback HTTPS peer.
 */
#include "AccountTestSupport.h"
#include "model/Json.h"
#include "model/ProductBranding.h"
#include "services/AppGuidance.h"

#include <gtest/gtest.h>

namespace appGuidanceTest
{
using ombrel::AppGuidance;
using ombrel::AppReleaseNotes;
using ombrel::AppUpdateState;
using ombrel::account_detail::RequestControl;
using ombrel::account_detail::Response;
using korvane::test::pumpMessagesUntil;

namespace
{
// The version every instance and parse is given; ReleaseAnswer's installedVersion and
// currentRelease both match it.
const juce::String installed ("0.10.24");
// The message every failed check is expected to publish, whatever made it fail.
const char* const unavailable = "Update check unavailable. You can keep playing and try again later.";

// A parse failure fails the current test but still returns the var, which is then void.
juce::var parse (const juce::String& json)
{
    juce::var value;
    EXPECT_TRUE (ombrel::Json::parse (json, value).wasOk()) << json;
    return value;
}

// Builds a notes object with items "Change 1" to "Change n". A count of zero gives an empty items
// array, which the parser refuses.
juce::String notesJson (const juce::String& version, int items = 2, const juce::String& title = "Beta notes")
{
    juce::StringArray bullets;
    for (int i = 0; i < items; ++i)
        bullets.add ("\"Change " + juce::String (i + 1) + "\"");
    return R"({"version":")" + version + R"(","title":")" + title + R"(","items":[)" + bullets.joinIntoString (",") + "]}";
}

// The only accepted download URL: the service origin plus the release path. Another host or
// another path under the origin is refused.
const juce::String goodUrl = ombrel::serviceOrigin() + "/releases/quillbeck-korvane-linux-beta.tar.gz";
const juce::String& goodSha = korvane::test::service_values::digest64;

// Bytes is raw JSON text, so a quoted number can test the type rule.
juce::String downloadJson (const juce::String& url = goodUrl, const juce::String& sha = goodSha, const juce::String& bytes = "52428800")
{
    return R"({"url":")" + url + R"(","sha256":")" + sha + R"(","bytes":)" + bytes + "}";
}

/** A release answer for 0.10.24 that every rule accepts; the parts are the text of each JSON value. */
struct ReleaseAnswer
{
    // Each field holds raw JSON text, so a test can give a value the wrong type, for example
    // schemaVersion as the string "1".
    juce::String schemaVersion = "1";
    juce::String platform = "\"" + AppGuidance::platform() + "\"";
    juce::String installedVersion = "\"0.10.24\"";
    juce::String latestVersion = "\"0.11.2\"";
    juce::String channel = "\"beta\"";
    juce::String minimumSystem = "\"13.0\"";
    juce::String published = "true";
    juce::String required = "false";
    juce::String download = downloadJson(); // empty: the key is left out
    juce::String newerVersionExists = "true";
    juce::String updateAvailable = "true";
    // Newest first, and each entry is newer than the installed 0.10.24 and not newer than the
    // latest 0.11.2, which is what the parser requires.
    juce::String changes = "[" + notesJson ("0.11.2") + "," + notesJson ("0.11.0") + "]";
    juce::String currentRelease = notesJson ("0.10.24"); // empty: the key is left out

    /** The newer beta is announced but not yet published. */
    ReleaseAnswer& unpublished()
    {
        // A newer version still exists, but nothing can be downloaded yet, so updateAvailable
        // turns false and the download key goes.
        published = "false";
        updateAvailable = "false";
        download = {};
        return *this;
    }

    juce::var json() const
    {
        // Assembled by concatenation rather than through a JSON object, so a field can carry any
        // text. An empty download or currentRelease leaves its key out entirely.
        juce::String text = "{\"schemaVersion\":" + schemaVersion + ",\"platform\":" + platform + ",\"installedVersion\":"
                          + installedVersion + ",\"latest\":{\"version\":" + latestVersion + ",\"channel\":" + channel
                          + ",\"minimumMacOS\":" + minimumSystem + ",\"published\":" + published + ",\"required\":" + required
                          + (download.isEmpty() ? juce::String() : ",\"download\":" + download) + "},\"newerVersionExists\":"
                          + newerVersionExists + ",\"updateAvailable\":" + updateAvailable + ",\"changes\":" + changes
                          + (currentRelease.isEmpty() ? juce::String() : ",\"currentRelease\":" + currentRelease) + "}";
        return parse (text);
    }
};

/** The versions 1.0.(from) down to 1.0.(from - count + 1), as a "changes" array. */
juce::String descendingChanges (int from, int count)
{
    juce::StringArray entries;
    for (int i = 0; i < count; ++i)
        entries.add (notesJson ("1.0." + juce::String (from - i)));
    return "[" + entries.joinIntoString (",") + "]";
}

/** The guidance endpoint as the test wants it to answer; a held call waits until the test releases it. */
struct FakeGuidance
{
    // The control is kept weak so a test can see whether the guidance still owns it and whether it
    // was cancelled. byteLimit is copied when the call arrives.
    struct Call
    {
        juce::String url, method, body;
        std::weak_ptr<RequestControl> control;
        size_t byteLimit = 0;
    };

    // Answers an empty Response unless a test replaces it; the URL lets one answer tell endpoints
    // apart.
    std::function<Response (const juce::String& url)> answer = [] (const juce::String&) { return Response {}; };
    bool hold = false;
    bool throws = false;

    // The call is recorded before any hold, so made() shows a held call while it waits. throws is
    // checked only after the hold ends.
    Response request (const juce::URL& url, const juce::String& method, const juce::String& body,
                      const std::shared_ptr<RequestControl>& control)
    {
        std::unique_lock lock (mutex);
        calls.push_back ({ url.toString (true), method, body, control, control->byteLimit });
        // wait_for gives up the mutex while waiting, so release() and made() can take it. The
        // ten-second limit keeps a missed release from hanging the run.
        if (hold)
            released.wait_for (lock, std::chrono::seconds (10), [this] { return ! hold; });
        if (throws)
            throw std::runtime_error ("request failed");
        return answer (url.toString (true));
    }

    void release()
    {
        const std::lock_guard lock (mutex);
        hold = false;
        released.notify_all();
    }

    // Returns a copy taken under the lock, because worker threads push calls concurrently.
    std::vector<Call> made() const
    {
        const std::lock_guard lock (mutex);
        return calls;
    }

    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<Call> calls;
};

Response answer (int status, const juce::var& json)
{
    Response r;
    r.status = status;
    r.json = json;
    return r;
}

class AppGuidanceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<FakeGuidance> service = std::make_shared<FakeGuidance>();
    // The lambda captures its own shared copy of the fake, so workers that outlive the guidance
    // can still reach it.
    std::unique_ptr<AppGuidance> guidance = std::make_unique<AppGuidance> (
        [s = service] (const juce::URL& url, const juce::String& method, const juce::String& body,
                       const std::shared_ptr<RequestControl>& control) { return s->request (url, method, body, control); },
        installed);
    std::vector<AppUpdateState> published;

    void SetUp() override
    {
        // Captures this, which is why TearDown must drain all work before the fixture goes away.
        guidance->setStateCallback ([this] (const AppUpdateState& s) { published.push_back (s); });
    }

    // The order matters. Destroying the guidance first cancels its work, and releasing then frees
    // any worker held in the fake. Pumping lets posted results run and drop their copies. A use
    // count of 1 means only the fixture still holds the fake.
    void TearDown() override
    {
        guidance.reset();
        service->release();
        // Workers and posted results hold the shared state, which holds the request function.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return service.use_count() == 1; }, 10000));
    }

    void answerReleases (int status, const juce::var& json)
    {
        // Each release check from now on gets this status and JSON, whatever the URL.
        service->answer = [status, json] (const juce::String&) { return answer (status, json); };
    }

    /** Starts a check and waits for its outcome. */
    const AppUpdateState& check()
    {
        // A check publishes two states, checking and then its outcome, so the wait is for two more
        // than before; the outcome is the last one.
        const auto before = published.size();
        guidance->checkForUpdates();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return published.size() >= before + 2; }, 10000));
        return published.back();
    }

    int reportsSent() const
    {
        // Counts onboarding calls from the record. A held call counts too, because it is recorded
        // on entry.
        int n = 0;
        for (const auto& call : service->made())
            n += call.url == AppGuidance::serviceBase() + "onboarding" ? 1 : 0;
        return n;
    }
};
} // namespace

// Each case changes one field of an otherwise accepted answer. For a refused answer, the prefilled
// message and single kept note must survive, showing that parseRelease writes nothing unless it
// accepts.
TEST (AppGuidanceRelease, RefusesAnyBrokenRuleAndLeavesTheStateAlone)
{
    // The table pins these limits: download bytes from 1024 to 1073741824 inclusive, a lower-case
    // 64-character sha256, at most 32 changes, 1 to 12 items each, and titles up to 120 characters
    // without '<' or a tab. Changes must strictly descend, each above installed and at most
    // latest. Non-ASCII letters and '&' in a title are accepted.
    const struct
    {
        const char* label;
        std::function<void (ReleaseAnswer&)> change;
        bool accepted;
    } cases[] = {
        { "the whole answer", [] (ReleaseAnswer&) {}, true },
        { "unpublished newer beta", [] (ReleaseAnswer& a) { a.unpublished(); }, true },
        { "unpublished with a null download", [] (ReleaseAnswer& a) { a.unpublished().download = "null"; }, true },
        { "no notes of the installed release", [] (ReleaseAnswer& a) { a.currentRelease = {}; }, true },
        { "null notes of the installed release", [] (ReleaseAnswer& a) { a.currentRelease = "null"; }, true },
        { "empty changes", [] (ReleaseAnswer& a) { a.changes = "[]"; }, true },
        { "newer exists with equal versions",
          [] (ReleaseAnswer& a) { a.unpublished().latestVersion = "\"0.10.24\""; a.changes = "[]"; }, false },
        { "update available while unpublished", [] (ReleaseAnswer& a) { a.unpublished().updateAvailable = "true"; }, false },
        { "no newer version claimed", [] (ReleaseAnswer& a) { a.newerVersionExists = "false"; }, false },
        { "upper-case sha256", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha.toUpperCase()); }, false },
        { "short sha256", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha.dropLastCharacters (1)); }, false },
        { "1023 bytes", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha, "1023"); }, false },
        { "1024 bytes", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha, "1024"); }, true },
        { "1 GiB", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha, "1073741824"); }, true },
        { "1 GiB and a byte", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha, "1073741825"); }, false },
        { "bytes as text", [] (ReleaseAnswer& a) { a.download = downloadJson (goodUrl, goodSha, "\"4096\""); }, false },
        { "unpublished with a download", [] (ReleaseAnswer& a) { a.unpublished().download = downloadJson(); }, false },
        { "published without a download", [] (ReleaseAnswer& a) { a.download = {}; }, false },
        { "download on another host",
          [] (ReleaseAnswer& a) { a.download = downloadJson ("https://downloads.example.org" + AppGuidance::releaseDownloadPath()); }, false },
        { "download on another path",
          [] (ReleaseAnswer& a) { a.download = downloadJson (ombrel::serviceOrigin() + "/releases/quillbeck-korvane-macOS-beta.dmg"); }, false },
        { "ascending changes", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.0") + "," + notesJson ("0.11.2") + "]"; }, false },
        { "repeated change", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2") + "," + notesJson ("0.11.2") + "]"; }, false },
        { "change equal to the installed version", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.10.24") + "]"; }, false },
        { "change newer than the latest", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.3") + "]"; }, false },
        { "32 changes", [] (ReleaseAnswer& a) { a.latestVersion = "\"1.0.40\""; a.changes = descendingChanges (40, 32); }, true },
        { "33 changes", [] (ReleaseAnswer& a) { a.latestVersion = "\"1.0.40\""; a.changes = descendingChanges (40, 33); }, false },
        { "12 items", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 12) + "]"; }, true },
        { "13 items", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 13) + "]"; }, false },
        { "no items", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 0) + "]"; }, false },
        { "120-character title", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 1, juce::String::repeatedString ("t", 120)) + "]"; }, true },
        { "121-character title", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 1, juce::String::repeatedString ("t", 121)) + "]"; }, false },
        { "title with '<'", [] (ReleaseAnswer& a) { a.changes = "[" + notesJson ("0.11.2", 1, "New <b>amp</b>") + "]"; }, false },
        { "title with a tab", [] (ReleaseAnswer& a) { a.currentRelease = notesJson ("0.10.24", 1, "New\\tamp"); }, false },
        { "title of other letters", [] (ReleaseAnswer& a) { a.currentRelease = notesJson ("0.10.24", 1, "Gr\\u00fcn & \\u00e9t\\u00e9"); }, true },
        { "notes of another installed release", [] (ReleaseAnswer& a) { a.currentRelease = notesJson ("0.10.23"); }, false },
        { "the macOS platform", [] (ReleaseAnswer& a) { a.platform = "\"macos-arm64\""; }, false },
        { "schema version 2", [] (ReleaseAnswer& a) { a.schemaVersion = "2"; }, false },
        { "schema version as text", [] (ReleaseAnswer& a) { a.schemaVersion = "\"1\""; }, false },
        { "another installed version", [] (ReleaseAnswer& a) { a.installedVersion = "\"0.10.23\""; }, false },
        { "another channel", [] (ReleaseAnswer& a) { a.channel = "\"stable\""; }, false },
        { "13-character system version", [] (ReleaseAnswer& a) { a.minimumSystem = "\"13.0.0.0.0.00\""; }, false },
        { "required as text", [] (ReleaseAnswer& a) { a.required = "\"no\""; }, false },
        { "changes missing", [] (ReleaseAnswer& a) { a.changes = "null"; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ReleaseAnswer answer;
        c.change (answer);

        // Prefilled so a refused parse can be seen leaving the state untouched.
        AppUpdateState out;
        out.message = "before";
        out.notes.push_back ({ "0.1.0", "kept", { "kept" } });
        ASSERT_EQ (AppGuidance::parseRelease (answer.json(), installed, out), c.accepted);
        if (! c.accepted)
        {
            EXPECT_EQ (out.message, "before");
            ASSERT_EQ (out.notes.size(), 1u);
            EXPECT_EQ (out.notes[0].title, "kept");
        }
    }

    AppUpdateState out;
    // Even a good answer is refused when the installed version passed in is not valid, and an
    // array is refused as the whole answer.
    EXPECT_FALSE (AppGuidance::parseRelease (ReleaseAnswer().json(), "0.10", out)) << "an invalid installed version";
    EXPECT_FALSE (AppGuidance::parseRelease (parse ("[1]"), installed, out));
}

TEST (AppGuidanceRelease, TheParsedStateAndItsMessage)
{
    AppUpdateState state;
    ReleaseAnswer full;
    // required is turned on only to show that it passes through into the state.
    full.required = "true";
    ASSERT_TRUE (AppGuidance::parseRelease (full.json(), installed, state));
    EXPECT_EQ (state.installedVersion, installed);
    EXPECT_EQ (state.latestVersion, "0.11.2");
    EXPECT_EQ (state.downloadUrl, goodUrl);
    ASSERT_EQ (state.notes.size(), 2u);
    EXPECT_EQ (state.notes[0].version, "0.11.2");
    EXPECT_EQ (state.notes[1].version, "0.11.0");
    EXPECT_EQ (state.notes[1].items, juce::StringArray ({ "Change 1", "Change 2" }));
    ASSERT_TRUE (state.currentRelease.has_value());
    EXPECT_EQ (state.currentRelease->version, installed);
    // A successful parse marks the state checked and not checking by itself.
    EXPECT_TRUE (state.checked && ! state.checking && state.updateAvailable && state.required);

    // The message depends on whether a newer version exists and whether it is published. Whether
    // there is a download URL follows only from published.
    const struct
    {
        const char* label;
        std::function<void (ReleaseAnswer&)> change;
        const char* message;
        bool updateAvailable;
        bool hasDownload;
    } messages[] = {
        { "newer and published", [] (ReleaseAnswer&) {}, "A new beta is ready. Your presets stay with you.", true, true },
        { "newer, not published", [] (ReleaseAnswer& a) { a.unpublished(); },
          "The next beta is being prepared. Your current app is ready to use.", false, false },
        { "older and published",
          [] (ReleaseAnswer& a) {
              a.latestVersion = "\"0.9.0\"";
              // Both flags are set false together, since a latest older than installed cannot be
              // newer.
              a.newerVersionExists = a.updateAvailable = "false";
              a.changes = "[]";
          },
          "You're up to date.", false, true },
        { "the same, not published",
          [] (ReleaseAnswer& a) {
              a.unpublished().latestVersion = "\"0.10.24\"";
              a.newerVersionExists = "false";
              a.changes = "[]";
          },
          "You're up to date.", false, false },
    };
    for (const auto& m : messages)
    {
        SCOPED_TRACE (m.label);
        ReleaseAnswer answer;
        m.change (answer);
        AppUpdateState parsed;
        ASSERT_TRUE (AppGuidance::parseRelease (answer.json(), installed, parsed));
        EXPECT_EQ (parsed.message, m.message);
        EXPECT_EQ (parsed.updateAvailable, m.updateAvailable);
        EXPECT_EQ (parsed.downloadUrl.isNotEmpty(), m.hasDownload);
    }
}

// The status text is case-sensitive, tutorialVersion must be 1, schemaVersion must be a number and
// status must be present. Extra keys are ignored. The out value changes only when the answer is
// accepted.
TEST (AppGuidanceRelease, OnboardingAnswers)
{
    const struct
    {
        const char* json;
        bool accepted;
    } cases[] = {
        { R"({"schemaVersion":1,"tutorialVersion":1,"status":"completed"})", true },
        { R"({"schemaVersion":1,"tutorialVersion":1,"status":"not_started","extra":true})", true },
        { R"({"schemaVersion":1,"tutorialVersion":1,"status":"Completed"})", false },
        { R"({"schemaVersion":1,"tutorialVersion":2,"status":"started"})", false },
        { R"({"schemaVersion":"1","tutorialVersion":1,"status":"started"})", false },
        { R"({"schemaVersion":1,"tutorialVersion":1})", false },
        { R"([1])", false },
    };
    for (const auto& c : cases)
    {
        juce::String status ("unchanged");
        EXPECT_EQ (AppGuidance::parseOnboarding (parse (c.json), status), c.accepted) << c.json;
        EXPECT_EQ (status == "unchanged", ! c.accepted);
    }
}

TEST_F (AppGuidanceTest, ASecondCheckWhileOneRunsIsIgnored)
{
    // Even before any check, state() already carries the installed version.
    answerReleases (200, ReleaseAnswer().json());
    EXPECT_EQ (guidance->state().installedVersion, installed);

    guidance->checkForUpdates();
    guidance->checkForUpdates();
    // The checking state is published synchronously inside checkForUpdates. The second call
    // published nothing and, as the call count shows, made no request.
    ASSERT_EQ (published.size(), 1u);
    EXPECT_TRUE (published[0].checking);
    EXPECT_EQ (published[0].message, "Checking the latest beta...");
    EXPECT_EQ (published[0].installedVersion, installed);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return published.size() == 2; }, 10000));
    // The pause shows that the ignored second call never produced an outcome of its own.
    korvane::test::account::settle (100); // nothing more arrives
    ASSERT_EQ (published.size(), 2u);
    EXPECT_FALSE (published[1].checking);
    EXPECT_TRUE (published[1].checked);
    EXPECT_EQ (published[1].latestVersion, "0.11.2");
    EXPECT_EQ (guidance->state().message, published[1].message);

    const auto calls = service->made();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].url, AppGuidance::serviceBase() + "releases?installed=0.10.24&platform=" + AppGuidance::platform());
    EXPECT_EQ (calls[0].method, "GET");
    EXPECT_TRUE (calls[0].body.isEmpty());
    // A release answer is read with a 64 KiB limit.
    EXPECT_EQ (calls[0].byteLimit, 65536u);

    // Once finished, a check may run again; meanwhile the earlier result stays on show.
    guidance->checkForUpdates();
    EXPECT_TRUE (published.back().checking);
    EXPECT_EQ (published.back().latestVersion, "0.11.2");
}

// After a good check, every kind of failure replaces only the message. checked, latestVersion, the
// download and the notes stay as they were, and updateAvailable stays true.
TEST_F (AppGuidanceTest, AFailedCheckKeepsTheEarlierResult)
{
    const struct
    {
        const char* label;
        std::function<void (FakeGuidance&)> fail;
    } failures[] = {
        { "503", [] (FakeGuidance& s) { s.answer = [] (const juce::String&) { return answer (503, parse ("{}")); }; } },
        { "no answer", [] (FakeGuidance& s) { s.answer = [] (const juce::String&) { return Response::failed(); }; } },
        { "refused by the client", [] (FakeGuidance& s) { s.answer = [] (const juce::String&) { return Response::refused(); }; } },
        { "a broken answer",
          [] (FakeGuidance& s) {
              ReleaseAnswer a;
              a.platform = "\"macos-arm64\"";
              s.answer = [json = a.json()] (const juce::String&) { return answer (200, json); };
          } },
        { "a throwing request", [] (FakeGuidance& s) { s.throws = true; } },
    };

    answerReleases (200, ReleaseAnswer().json());
    const auto good = check();
    ASSERT_TRUE (good.checked);

    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.label);
        f.fail (*service);
        const auto failed = check();
        EXPECT_FALSE (failed.checking);
        EXPECT_EQ (failed.message, unavailable);
        EXPECT_TRUE (failed.checked);
        EXPECT_EQ (failed.latestVersion, good.latestVersion);
        EXPECT_EQ (failed.downloadUrl, good.downloadUrl);
        EXPECT_EQ (failed.notes.size(), good.notes.size());
        EXPECT_TRUE (failed.updateAvailable);
        // Only the throwing case sets this; clearing it keeps the flag from leaking into later
        // checks.
        service->throws = false;
    }

    // Without a request function the check fails the same way, before anything was ever checked.
    guidance = std::make_unique<AppGuidance> (AppGuidance::RequestFunction(), installed);
    guidance->setStateCallback ([this] (const AppUpdateState& s) { published.push_back (s); });
    const auto none = check();
    EXPECT_EQ (none.message, unavailable);
    // Nothing had ever succeeded, so the failure leaves checked false and the other fields empty.
    EXPECT_FALSE (none.checked);
    EXPECT_TRUE (none.latestVersion.isEmpty());
}

TEST_F (AppGuidanceTest, DestroyingTheInstanceDropsAPendingResult)
{
    answerReleases (200, ReleaseAnswer().json());
    // The held call lets the test destroy the guidance while the request is still in flight.
    service->hold = true;
    guidance->checkForUpdates();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! service->made().empty(); }, 10000));
    const auto control = service->made()[0].control;

    guidance.reset();
    // The worker still owns the control, so it outlives the guidance and can be inspected.
    ASSERT_FALSE (control.expired());
    // Destruction raises the cancel flag at once, before the held request returns.
    EXPECT_TRUE (control.lock()->cancelled.load());
    service->release();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return service.use_count() == 1; }, 10000)) << "worker and result are done";
    // The worker's result after release is dropped, so the outcome never reaches the callback.
    EXPECT_EQ (published.size(), 1u) << "only the checking state was published";
}

TEST_F (AppGuidanceTest, TourReportsGoOutOnlyWhileSignedIn)
{
    service->answer = [] (const juce::String&) {
        return answer (200, parse (R"({"schemaVersion":1,"tutorialVersion":1,"status":"skipped"})"));
    };

    // Sent while signed out, so nothing goes out.
    guidance->tutorialAction ("skip");
    guidance->setAuthenticated (true);
    // Unknown actions are ignored even when signed in; "Skip" shows that the action name is
    // case-sensitive.
    for (const auto* ignored : { "finish", "Skip", "" })
        guidance->tutorialAction (ignored);

    guidance->tutorialAction ("skip");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return reportsSent() == 1; }, 10000));
    const auto call = service->made().back();
    EXPECT_EQ (call.method, "POST");
    // A report answer is read with a 4096-byte limit. The body is a single line holding exactly
    // two properties, version as the integer 1 and then action, in that order.
    EXPECT_EQ (call.byteLimit, 4096u);
    EXPECT_FALSE (call.body.containsAnyOf ("\r\n"));
    const auto body = parse (call.body);
    ASSERT_NE (body.getDynamicObject(), nullptr);
    const auto& properties = body.getDynamicObject()->getProperties();
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "version");
    EXPECT_TRUE (properties.getValueAt (0).isInt() && static_cast<int> (properties.getValueAt (0)) == 1);
    EXPECT_EQ (properties.getName (1).toString(), "action");
    EXPECT_EQ (properties.getValueAt (1).toString(), "skip");

    korvane::test::account::settle (100);
    EXPECT_EQ (service->made().size(), 1u) << "signed out and unknown actions sent nothing";
    // Tour reports never go through the state callback.
    EXPECT_TRUE (published.empty()) << "a tour report publishes no state";
}

TEST_F (AppGuidanceTest, ANewerStepOrSigningOutCancelsAnUnfinishedReport)
{
    const auto release = ReleaseAnswer().json();
    // Routes by URL: release checks succeed, and everything else, that is reports, fails.
    service->answer = [release] (const juce::String& url) {
        return url.contains ("/releases?") ? answer (200, release) : Response::failed();
    };
    guidance->setAuthenticated (true);
    // Held, so each report stays in flight long enough to be cancelled.
    service->hold = true;
    guidance->tutorialAction ("start");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return reportsSent() == 1; }, 10000));
    const auto first = service->made()[0].control;

    // A newer step cancels the unfinished report by the time tutorialAction returns, then sends
    // its own report.
    guidance->tutorialAction ("complete");
    ASSERT_FALSE (first.expired());
    EXPECT_TRUE (first.lock()->cancelled.load());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return reportsSent() == 2; }, 10000));
    const auto second = service->made()[1].control;
    ASSERT_FALSE (second.expired());
    EXPECT_FALSE (second.lock()->cancelled.load());

    // Signing out cancels the report still in flight.
    guidance->setAuthenticated (false);
    EXPECT_TRUE (second.lock()->cancelled.load());
    // Release clears hold, so the check below answers without waiting.
    service->release();

    // A release check is no business of the sign-in: its result still arrives.
    guidance->checkForUpdates();
    // Signing out right after the check starts must not cancel it.
    guidance->setAuthenticated (false);
    // Two published states, checking and the outcome, also show that the cancelled reports
    // published nothing.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return published.size() == 2; }, 10000));
    EXPECT_TRUE (published.back().checked);
}

/** Once through the account's guidance function, the real transport and the loopback HTTPS peer. */
TEST (AppGuidanceService, ChecksWithoutATokenAndReportsWithIt)
{
    using namespace korvane::test::account;
    using korvane::test::ServiceStub;
    using Route = ServiceStub::Route;
    juce::ScopedJuceInitialiser_GUI gui;

    // A loopback HTTPS peer that answers login, releases and onboarding with fixed JSON and logs
    // each request it gets.
    ServiceStub stub;
    ASSERT_TRUE (stub.running());
    stub.setRoutes ({ { "/api/v1/native/auth/login", Route::json (200, loginAnswer()) },
                      { "/api/v1/native/releases", Route::json (200, juce::JSON::toString (ReleaseAnswer().json(), true)) },
                      { "/api/v1/native/onboarding", Route::json (200, R"({"schemaVersion":1,"tutorialVersion":1,"status":"started"})") } });
    // The account lends its request function to the guidance, and the account's state log shows
    // when login has finished.
    QuillbeckAccount account (std::make_shared<MemoryStore>(), peerRequests (stub), 5000);
    StateLog log { account };

    // The guidance holds the lent function; the marker shows when its last worker has let go of it.
    auto marker = std::make_shared<int>();
    // The lambda captures marker, so the marker's use count goes up with each live copy of the
    // request function.
    auto guidance = std::make_unique<AppGuidance> (
        [inner = account.guidanceRequester(), marker] (const juce::URL& url, const juce::String& method, const juce::String& body,
                                                       const std::shared_ptr<RequestControl>& control) {
            return inner (url, method, body, control);
        },
        juce::String (std::string (ombrel::appVersion)));
    std::vector<AppUpdateState> published;
    guidance->setStateCallback ([&] (const AppUpdateState& s) { published.push_back (s); });

    // Run while signed out, so the request must carry no Authorization header.
    guidance->checkForUpdates(); // signed out
    ASSERT_TRUE (pumpMessagesUntil ([&] { return published.size() == 2; }, 10000));
    EXPECT_EQ (published.back().message, "A new beta is ready. Your presets stay with you.");
    EXPECT_EQ (published.back().notes.size(), 2u);

    // Returns the logged requests themselves rather than a count, shadowing the counting helper
    // from the account support namespace.
    auto requestsTo = [&stub] (const juce::String& path) {
        std::vector<juce::var> found;
        for (const auto& r : stub.requests())
            if (r["path"].toString() == path)
                found.push_back (r);
        return found;
    };
    const auto checks = requestsTo ("/api/v1/native/releases");
    ASSERT_EQ (checks.size(), 1u);
    EXPECT_EQ (checks[0]["target"].toString(), "/api/v1/native/releases?installed=0.10.24&platform=" + AppGuidance::platform());
    EXPECT_EQ (checks[0]["method"].toString(), "GET");
    // Starts as true, so a false afterwards shows that headerOf found no such header.
    bool present = true;
    ServiceStub::headerOf (checks[0], "Authorization", &present);
    EXPECT_FALSE (present);

    account.login ("riffs", "pass");
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
    // The guidance only sends reports after being told the user is signed in; login alone does not
    // tell it.
    guidance->setAuthenticated (true);
    guidance->tutorialAction ("start");
    ASSERT_TRUE (stub.waitFor ([&] (const auto&) { return requestsTo ("/api/v1/native/onboarding").size() == 1; }, 10000));
    const auto report = requestsTo ("/api/v1/native/onboarding")[0];
    EXPECT_EQ (report["method"].toString(), "POST");
    // The report carries the token from the login answer as a bearer token.
    EXPECT_EQ (ServiceStub::headerOf (report, "Authorization"), "Bearer " + korvane::test::service_values::token43);
    EXPECT_EQ (juce::JSON::parse (ServiceStub::bodyOf (report).toString())["action"].toString(), "start");

    // Destroying the guidance must end its workers; a use count of 1 means only the test's marker
    // remains, so every copy of the lent function is gone.
    guidance.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return marker.use_count() == 1; }, 10000));
}

} // namespace appGuidanceTest
