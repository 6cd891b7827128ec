/*
 * Tests the sound content service end to end against a local service stub. SoundPeer serves a
 * signed listing and pack downloads, makeContent builds a SoundContent that stores into
 * peer.libraryFolder(), and ContentLog records every State the service publishes. Most steps go
 * through run, which notes the log size, starts one operation and waits until the states settle,
 * then reads the last State. A listing from checkForUpdates must come before install can download,
 * while restoreInstalled works from the folder's current.json record and pack file alone. The
 * tests check status, message text, progress, folder contents and permissions, and that failures,
 * cancels and destruction leave both the loaded library and the folder unchanged.
 */
#include "SoundContentTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace soundContentTest
{
using namespace korvane::test::sound_service;
using Status = ombrel::SoundContent::Status;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
namespace detail = ombrel::sound_content_detail;

namespace
{
// The exact user-facing texts the service publishes. Tests compare State::message with them
// verbatim, so any change of wording must be made here too.
const juce::String checkingText ("Checking for new sounds...");
const juce::String availableText ("Your sounds are ready to download.");
const juce::String newSoundsText ("New sounds are ready to download.");
const juce::String upToDateText ("Your sound library is up to date.");
const juce::String downloadingText ("Downloading your sounds...");
const juce::String preparingText ("Preparing your sound library...");
const juce::String readyText ("Your sounds are ready.");
const juce::String openingText ("Opening your sound library...");
const juce::String nothingStoredText ("Download the sound library to get started.");
const juce::String cancelledText ("Download cancelled. Your installed sounds are unchanged.");
const juce::String signInText ("Sign in again to download your sound library.");
const juce::String busyServiceText ("Downloads are busy. Wait a moment and try again.");
const juce::String unreachableText ("Could not reach the sound library. Check your connection and retry.");
const juce::String notListedText ("Refresh the sound library before downloading.");
const juce::String mismatchText ("The sound download did not match its signature. Retry the download.");
const juce::String unsafePathText ("Unsafe sound library cache path.");
const juce::String recordInvalidText ("The saved sound library is invalid. Download it again.");
const juce::String recordMismatchText ("The saved sound library does not match its manifest.");
const juce::String packDamagedText ("The saved sound library is damaged. Download it again.");

// One day in milliseconds, used to backdate a listing past its expiry.
constexpr juce::int64 dayMs = 86400000;

// Adds delta to one byte, wrapping modulo 256, so the pack keeps its length but its content
// changes.
juce::MemoryBlock withByte (juce::MemoryBlock bytes, size_t at, int delta)
{
    static_cast<unsigned char*> (bytes.getData())[at] = (unsigned char) (static_cast<unsigned char*> (bytes.getData())[at] + delta);
    return bytes;
}

// One byte more than the listed pack: same prefix, different length.
juce::MemoryBlock withExtraByte (juce::MemoryBlock bytes)
{
    bytes.append ("!", 1);
    return bytes;
}

// A pack route whose body is held back until the client closes the connection, so a download stays
// under way for as long as a test needs. headSent and hungUp watch the stub's events for it.
ServiceStub::Route held (const juce::MemoryBlock& bytes)
{
    auto route = SoundPeer::packRoute (bytes);
    route.holdBodyUntilClose = true;
    return route;
}

// Shared fixture: each test needs a ready peer and two different valid packs.
class SoundContentTest : public ::testing::Test
{
protected:
    // States are delivered through the message loop, which must exist before the first one is posted.
    juce::ScopedJuceInitialiser_GUI gui;
    SoundPeer peer;
    // Two different packs, so a listing of pack2 is a real update over pack1.
    const juce::MemoryBlock pack1 = goodPack();
    const juce::MemoryBlock pack2 = goodPack (8);

    // A peer that failed to start stops the test here rather than through timeouts later.
    void SetUp() override { ASSERT_TRUE (peer.ready()); }

    // The listing most tests use: pack1 as core 1.0.0, signed by the peer.
    juce::var listing1() const { return peer.envelope ({ listedPack ("core", "1.0.0", pack1) }); }

    /** Runs one operation and waits for its last state. */
    static SoundContent::State run (ContentLog& log, const std::function<void()>& operation)
    {
        // Only states after from count, so earlier operations in the same log cannot satisfy the
        // wait.
        const auto from = log.size();
        operation();
        EXPECT_TRUE (log.waitSettled (from));
        return log.last();
    }

    /** Lists pack1 as "core" 1.0.0 and installs it through the peer. */
    void installFirst (SoundContent& content, ContentLog& log)
    {
        // Serves both the listing and the download route. A failed ASSERT only returns from this
        // helper, so the calling test carries on.
        peer.serve (listing1(), { { downloadPath ("core", "1.0.0"), SoundPeer::packRoute (pack1) } });
        ASSERT_EQ (run (log, [&] { content.checkForUpdates(); }).status, Status::available);
        ASSERT_EQ (run (log, [&] { content.install ("core"); }).status, Status::ready);
    }

    /** Waits for an event of this kind after the first `from` events. */
    bool logged (const juce::String& kind, size_t from = 0) const
    {
        // Polls the stub's events for up to 10 seconds. Starting at from ignores events from
        // earlier downloads in the same test.
        return peer.stub.waitFor ([from, kind] (const std::vector<juce::var>& events) {
            for (size_t i = from; i < events.size(); ++i)
                if (events[i]["event"].toString() == kind)
                    return true;
            return false;
        }, 10000);
    }

    /** Waits until the held answer's head went out: the download is under way on both sides. */
    bool headSent (size_t from = 0) const { return logged ("head_sent", from); }

    /** Waits until the client hung up on a held body. */
    bool hungUp (size_t from = 0) const { return logged ("closed_before_body", from); }
};
} // namespace

TEST_F (SoundContentTest, ChecksInstallsStoresAndRestoresALibrary)
{
    auto content = peer.makeContent();
    ContentLog log (*content);
    // A new instance has nothing loaded: empty status, not installed, no message, no banks.
    EXPECT_EQ (content->getState().status, Status::empty);
    EXPECT_FALSE (content->getState().installed);
    EXPECT_TRUE (content->getState().message.isEmpty());
    EXPECT_TRUE (content->presetBanks (ombrel::ProductFlavor::guitar).isVoid());

    const auto listing = listing1();
    peer.serve (listing, { { downloadPath ("core", "1.0.0"), SoundPeer::packRoute (pack1) } });

    const auto& checked = run (log, [&] { content->checkForUpdates(); });
    // A check publishes exactly two states: busy while checking, then its result.
    ASSERT_EQ (log.states->size(), 2u);
    EXPECT_EQ ((*log.states)[0].status, Status::busy);
    EXPECT_EQ ((*log.states)[0].message, checkingText);
    EXPECT_EQ (checked.status, Status::available);
    EXPECT_EQ (checked.message, availableText);
    ASSERT_EQ (checked.packs.size(), 1u);
    EXPECT_EQ (checked.packs[0].id, "core");

    const auto installFrom = log.size();
    const auto& installed = run (log, [&] { content->install ("core"); });
    // The first install state is downloading at progress 0. Preparing comes later at progress 1,
    // once all bytes have arrived.
    const auto& first = (*log.states)[installFrom];
    EXPECT_EQ (first.status, Status::downloading);
    EXPECT_EQ (first.message, downloadingText);
    EXPECT_EQ (first.progress, 0.0);
    const auto preparing = std::find_if (log.states->begin() + (long) installFrom, log.states->end(),
                                         [] (const auto& s) { return s.status == Status::preparing; });
    ASSERT_NE (preparing, log.states->end());
    EXPECT_EQ (preparing->message, preparingText);
    EXPECT_EQ (preparing->progress, 1.0);
    EXPECT_EQ (installed.status, Status::ready);
    EXPECT_EQ (installed.message, readyText);
    EXPECT_EQ (installed.progress, 1.0);
    EXPECT_TRUE (installed.installed);
    EXPECT_EQ (installed.installedPackId, "core");
    EXPECT_EQ (installed.installedVersion, "1.0.0");

    // The request went through the account's lent function: it carried the session.
    juce::var download;
    for (const auto& r : peer.stub.requests())
        if (r["target"].toString() == downloadPath ("core", "1.0.0"))
            download = r;
    EXPECT_EQ (ServiceStub::headerOf (download, "Authorization"), "Bearer " + korvane::test::service_values::token43);

    // The folder: private, the pack file as received, the record on one line, nothing else left behind.
    const auto folder = peer.libraryFolder();
    const auto sha = ombrel::content_crypto::sha256 (pack1);
    EXPECT_EQ (modeOf (folder), 0700);
    const auto packFile = folder.getChildFile (sha + ".qbpack");
    EXPECT_EQ (modeOf (packFile), 0600);
    juce::MemoryBlock stored;
    ASSERT_TRUE (packFile.loadFileAsData (stored));
    EXPECT_EQ (stored, pack1);
    const auto recordText = folder.getChildFile ("current.json").loadFileAsString();
    // The record is written on a single line, with no carriage return or newline.
    EXPECT_FALSE (recordText.containsAnyOf ("\r\n"));
    juce::var record;
    ASSERT_TRUE (ombrel::Json::parse (recordText, record).wasOk());
    const auto& properties = record.getDynamicObject()->getProperties();
    // Exactly three properties, in the order packId, sha256 and envelope, where the envelope is
    // the signed listing as served.
    ASSERT_EQ (properties.size(), 3);
    EXPECT_EQ (properties.getName (0).toString(), "packId");
    EXPECT_EQ (properties.getName (1).toString(), "sha256");
    EXPECT_EQ (properties.getName (2).toString(), "envelope");
    EXPECT_EQ (record["packId"].toString(), "core");
    EXPECT_EQ (record["sha256"].toString(), sha);
    EXPECT_EQ (ombrel::Json::toText (record["envelope"]), ombrel::Json::toText (listing));
    // Only the pack file and current.json remain in the folder.
    EXPECT_EQ (folderSnapshot (folder).size(), 2u);

    // The decoded banks and pictures.
    const auto banks = content->presetBanks();
    for (int edition = 0; edition < 3; ++edition)
    {
        EXPECT_EQ (ombrel::Json::toText (banks[(size_t) edition]), juce::String (bankText ((ombrel::ProductFlavor) edition))) << edition;
        EXPECT_FALSE (content->presetBanks ((ombrel::ProductFlavor) edition).isVoid()) << edition;
    }
    // An edition index past the three editions gives void rather than a bank.
    EXPECT_TRUE (content->presetBanks ((ombrel::ProductFlavor) 3).isVoid());
    EXPECT_EQ (content->artwork ("amp_png"), png (4, 3));
    // Artwork keys must match exactly: amp finds nothing, only amp_png does.
    EXPECT_EQ (content->artwork ("amp").getSize(), 0u);

    // The same version again: up to date.
    const auto& same = run (log, [&] { content->checkForUpdates(); });
    // The same version listed again keeps ready, with upToDateText and no update.
    EXPECT_EQ (same.status, Status::ready);
    EXPECT_EQ (same.message, upToDateText);
    EXPECT_FALSE (same.hasUpdate());

    // A later start restores it from the folder alone.
    auto later = peer.makeContent();
    ContentLog laterLog (*later);
    // A new instance that has fetched no listing restores from the folder alone: busy with
    // openingText, then ready with the stored id, version and listing.
    const auto& restored = run (laterLog, [&] { later->restoreInstalled(); });
    EXPECT_EQ ((*laterLog.states)[0].status, Status::busy);
    EXPECT_EQ ((*laterLog.states)[0].message, openingText);
    EXPECT_EQ (restored.status, Status::ready);
    EXPECT_EQ (restored.message, readyText);
    EXPECT_TRUE (restored.installed);
    EXPECT_EQ (restored.installedPackId, "core");
    EXPECT_EQ (restored.installedVersion, "1.0.0");
    EXPECT_EQ (restored.packs.size(), 1u);
    EXPECT_EQ (ombrel::Json::toText (later->presetBanks (ombrel::ProductFlavor::bass)), juce::String (bankText (ombrel::ProductFlavor::bass)));
    EXPECT_EQ (later->artwork ("amp_png"), png (4, 3));

    // The same pack in a new version is an update.
    peer.serve (peer.envelope ({ listedPack ("core", "1.1.0", pack2) }));
    const auto& update = run (laterLog, [&] { later->checkForUpdates(); });
    EXPECT_EQ (update.status, Status::ready);
    EXPECT_EQ (update.message, newSoundsText);
    EXPECT_TRUE (update.hasUpdate());
}

TEST_F (SoundContentTest, RefusedDownloadsChangeNothing)
{
    auto content = peer.makeContent();
    ContentLog log (*content);
    installFirst (*content, log);

    // Only the guitar and bass banks. It is listed with its own bytes, so it matches the listing
    // and fails only the archive checks.
    const auto fewerBanks = [] {
        auto entries = bankEntries();
        entries.pop_back();
        return zip (entries);
    }();

    // Each case lists core 2.0.0 for the listed bytes and answers the download with answer.
    const struct
    {
        const char* name;
        juce::MemoryBlock listed;
        ServiceStub::Route answer;
        juce::String text;
    } cases[] = {
        { "one byte changed", pack2, SoundPeer::packRoute (withByte (pack2, 100, 1)), mismatchText },
        { "one byte more", pack2, SoundPeer::packRoute (withExtraByte (pack2)), unreachableText },
        { "a JSON answer", pack2, ServiceStub::Route::json (200, "{}"), unreachableText },
        { "401", pack2, ServiceStub::Route::json (401, korvane::test::account::errorAnswer ("unauthorized")), signInText },
        { "403", pack2, ServiceStub::Route::json (403, korvane::test::account::errorAnswer ("forbidden")), signInText },
        { "429", pack2, ServiceStub::Route::json (429, korvane::test::account::errorAnswer ("rate_limited")), busyServiceText },
        { "500", pack2, ServiceStub::Route::json (500, korvane::test::account::errorAnswer ("server")), unreachableText },
        { "an archive the checks refuse", fewerBanks, SoundPeer::packRoute (fewerBanks), detail::archiveInvalidMessage },
    };

    // A changed byte reads as a signature mismatch. One byte more, a JSON answer or a 500 read as
    // unreachable; 401 and 403 ask the user to sign in, and 429 asks them to wait.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        peer.serve (peer.envelope ({ listedPack ("core", "2.0.0", c.listed) }), { { downloadPath ("core", "2.0.0"), c.answer } });
        ASSERT_EQ (run (log, [&] { content->checkForUpdates(); }).message, newSoundsText);

        // The folder after the failure must equal this snapshot.
        const auto before = folderSnapshot (peer.libraryFolder());
        const auto& refused = run (log, [&] { content->install ("core"); });
        EXPECT_EQ (refused.status, Status::failed);
        EXPECT_EQ (refused.message, c.text);
        // Progress goes back to 0 when an install fails.
        EXPECT_EQ (refused.progress, 0.0);
        EXPECT_TRUE (folderSnapshot (peer.libraryFolder()) == before);

        // A failure never unloads the installed library.
        EXPECT_TRUE (refused.installed);
        EXPECT_EQ (refused.installedVersion, "1.0.0");
        EXPECT_EQ (content->artwork ("amp_png"), png (4, 3));
        EXPECT_FALSE (content->presetBanks (ombrel::ProductFlavor::acoustic).isVoid());
    }
}

TEST_F (SoundContentTest, InstallNeedsAFreshListingOfThePack)
{
    auto content = peer.makeContent();
    ContentLog log (*content);

    // Before any listing.
    const auto& unlisted = run (log, [&] { content->install ("core"); });
    EXPECT_EQ (unlisted.status, Status::failed);
    EXPECT_EQ (unlisted.message, notListedText);

    // An id the listing does not name.
    peer.serve (listing1());
    ASSERT_EQ (run (log, [&] { content->checkForUpdates(); }).status, Status::available);
    EXPECT_EQ (run (log, [&] { content->install ("other"); }).message, notListedText);

    // A stored listing that has expired still restores, but no longer downloads.
    const auto expired = peer.envelope ({ listedPack ("core", "1.0.0", pack1) }, juce::Time::currentTimeMillis() - 2 * dayMs);
    // Writes the record and pack file straight into the folder, as if they had been installed
    // earlier.
    peer.store (expired, "core", pack1);
    auto later = peer.makeContent();
    ContentLog laterLog (*later);
    const auto& restored = run (laterLog, [&] { later->restoreInstalled(); });
    EXPECT_EQ (restored.status, Status::ready);
    EXPECT_TRUE (restored.installed);

    const auto before = folderSnapshot (peer.libraryFolder());
    // Install refuses with manifestExpiredMessage before any request: the download path is never
    // asked for, and the folder stays the same.
    const auto& stale = run (laterLog, [&] { later->install ("core"); });
    EXPECT_EQ (stale.status, Status::failed);
    EXPECT_EQ (stale.message, detail::manifestExpiredMessage);
    EXPECT_TRUE (stale.installed);
    EXPECT_TRUE (folderSnapshot (peer.libraryFolder()) == before);
    EXPECT_EQ (peer.requestsTo (downloadPath ("core", "1.0.0")), 0);
}

TEST_F (SoundContentTest, RestoreRefusesADamagedOrUnsafeLibraryAndKeepsTheLoadedOne)
{
    const auto folder = peer.libraryFolder();
    const auto sha = ombrel::content_crypto::sha256 (pack1);
    const auto packFile = folder.getChildFile (sha + ".qbpack");
    const auto record = folder.getChildFile ("current.json");
    const korvane::test::TempFolder elsewhere;

    // No record at all: nothing to open.
    {
        // With no record, restore gives empty with nothingStoredText, and the folder exists with
        // mode 0700 afterwards.
        auto fresh = peer.makeContent();
        ContentLog freshLog (*fresh);
        const auto& none = run (freshLog, [&] { fresh->restoreInstalled(); });
        EXPECT_EQ (none.status, Status::empty);
        EXPECT_EQ (none.message, nothingStoredText);
        EXPECT_EQ (modeOf (folder), 0700);
    }

    auto content = peer.makeContent();
    ContentLog log (*content);
    // Stores pack1 directly and restores it, so a loaded library exists that every case below must
    // keep.
    peer.store (listing1(), "core", pack1);
    ASSERT_EQ (run (log, [&] { content->restoreInstalled(); }).status, Status::ready);

    // Replaces link with a symbolic link to target. A failed ASSERT only leaves the lambda.
    const auto linkTo = [] (const juce::File& link, const juce::File& target) {
        link.deleteRecursively();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    };

    // Each case damages the record, the pack file or the folder in one way, and names the message
    // restore must publish.
    const struct
    {
        const char* name;
        std::function<void()> damage;
        juce::String text;
    } cases[] = {
        { "an edited digest", [&] { peer.store (listing1(), "core", pack1, korvane::test::service_values::digest64); }, recordMismatchText },
        { "another pack id", [&] { peer.store (listing1(), "other", pack1); }, recordMismatchText },
        { "one pack byte changed", [&] { packFile.replaceWithData (withByte (pack1, 40, 1).getData(), pack1.getSize()); }, packDamagedText },
        { "a short pack file", [&] { packFile.replaceWithData (pack1.getData(), pack1.getSize() - 1); }, packDamagedText },
        { "no pack file", [&] { packFile.deleteFile(); }, packDamagedText },
        { "the pack file a link",
          [&] {
              const auto copy = elsewhere / "copy.qbpack";
              copy.replaceWithData (pack1.getData(), pack1.getSize());
              linkTo (packFile, copy);
          },
          packDamagedText },
        { "a record over 262144 bytes",
          [&] { record.replaceWithText (record.loadFileAsString() + juce::String::repeatedString (" ", 262144)); },
          recordInvalidText },
        { "the record a link",
          [&] {
              const auto copy = elsewhere / "current.json";
              record.copyFileTo (copy);
              linkTo (record, copy);
          },
          recordInvalidText },
        { "a record that is no JSON", [&] { record.replaceWithText ("{\"packId\":"); }, detail::manifestInvalidMessage },
        { "a listing signed by another key",
          [&] {
              const TestSigner other;
              peer.store (envelopeFor (payloadObject (juce::Time::currentTimeMillis(), { listedPack ("core", "1.0.0", pack1) }),
                                       other, testKeyId),
                          "core", pack1);
          },
          detail::manifestInvalidMessage },
        { "the folder a link",
          [&] {
              const auto moved = elsewhere / "moved";
              ASSERT_TRUE (folder.moveFileTo (moved));
              linkTo (folder, moved);
          },
          unsafePathText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from a freshly stored good library, so its damage is the only
        // difference.
        folder.deleteRecursively();
        peer.store (listing1(), "core", pack1);
        c.damage();

        const auto before = folderSnapshot (folder);
        const auto& refused = run (log, [&] { content->restoreInstalled(); });
        EXPECT_EQ (refused.status, Status::failed);
        EXPECT_EQ (refused.message, c.text);
        // Restore refuses without touching the folder, and the earlier pack, pictures and banks
        // stay loaded.
        EXPECT_TRUE (folderSnapshot (folder) == before);
        EXPECT_TRUE (refused.installed);
        EXPECT_EQ (refused.installedPackId, "core");
        EXPECT_EQ (content->artwork ("amp_png"), png (4, 3));
        EXPECT_FALSE (content->presetBanks (ombrel::ProductFlavor::guitar).isVoid());
    }
    folder.deleteFile(); // the last case left a link
}

TEST_F (SoundContentTest, InstallRefusesALinkedFolderBeforeDownloading)
{
    auto content = peer.makeContent();
    ContentLog log (*content);
    peer.serve (listing1(), { { downloadPath ("core", "1.0.0"), SoundPeer::packRoute (pack1) } });
    ASSERT_EQ (run (log, [&] { content->checkForUpdates(); }).status, Status::available);

    // The library folder path becomes a symbolic link to an empty temporary folder.
    const korvane::test::TempFolder target;
    const auto folder = peer.libraryFolder();
    // symlink needs the parent directory to exist.
    folder.getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (target.path().getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);

    const auto& refused = run (log, [&] { content->install ("core"); });
    EXPECT_EQ (refused.status, Status::failed);
    EXPECT_EQ (refused.message, unsafePathText);
    // No download request is made, and nothing is written through the link.
    EXPECT_EQ (peer.requestsTo (downloadPath ("core", "1.0.0")), 0);
    EXPECT_TRUE (folderSnapshot (target.path()).empty());
    folder.deleteFile();
}

TEST_F (SoundContentTest, CancelAndRestoreStopADownload)
{
    // Three ways a held download ends: cancel with or without a library installed, or
    // restoreInstalled started while it runs.
    const struct
    {
        const char* name;
        bool installedFirst;
        bool restoreInstead;
    } cases[] = {
        { "cancel with a library installed", true, false },
        { "cancel with nothing installed", false, false },
        { "restore during the download", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts without the folder; when nothing is installed, an empty one is created.
        peer.libraryFolder().deleteRecursively();
        auto content = peer.makeContent();
        ContentLog log (*content);
        if (c.installedFirst)
            installFirst (*content, log);
        else
            peer.libraryFolder().createDirectory();

        const auto target = downloadPath ("core", "2.0.0");
        // The held route keeps the 2.0.0 download open until the client hangs up.
        peer.serve (peer.envelope ({ listedPack ("core", "2.0.0", pack2) }), { { target, held (pack2) } });
        run (log, [&] { content->checkForUpdates(); });

        const auto before = folderSnapshot (peer.libraryFolder());
        const auto eventsBefore = peer.stub.events().size();
        const auto installFrom = log.size();
        content->install ("core");
        // Waits until the stub has sent the head and the client has published downloading, so the
        // download is under way on both sides before it is stopped.
        ASSERT_TRUE (headSent (eventsBefore));
        ASSERT_TRUE (log.waitForStatus (Status::downloading, installFrom));

        const auto from = log.size();
        if (c.restoreInstead)
            content->restoreInstalled();
        else
            content->cancel();
        ASSERT_TRUE (log.waitSettled (from));
        // The stub saw the client close the held connection, so the transfer was really abandoned.
        ASSERT_TRUE (hungUp (eventsBefore));

        // Another operation's round trip: nothing of the stopped download arrives in between.
        if (! c.restoreInstead)
            run (log, [&] { content->restoreInstalled(); });

        std::vector<Status> after;
        std::vector<juce::String> messages;
        for (size_t i = from; i < log.size(); ++i)
        {
            after.push_back ((*log.states)[i].status);
            messages.push_back ((*log.states)[i].message);
        }
        // A restore started during the download takes its place: only the restore's busy and ready
        // states follow.
        if (c.restoreInstead)
        {
            EXPECT_EQ (after, (std::vector<Status> { Status::busy, Status::ready }));
            EXPECT_EQ (messages.back(), readyText);
        }
        else
        {
            // Cancel publishes ready or empty, depending on whether a library was installed, with
            // cancelledText; the restore then gives busy and the same status.
            const auto cancelled = c.installedFirst ? Status::ready : Status::empty;
            const auto restored = c.installedFirst ? Status::ready : Status::empty;
            EXPECT_EQ (after, (std::vector<Status> { cancelled, Status::busy, restored }));
            EXPECT_EQ (messages.front(), cancelledText);
        }
        EXPECT_EQ (log.last().installed, c.installedFirst);
        EXPECT_EQ (log.last().installedVersion, c.installedFirst ? "1.0.0" : "");
        EXPECT_TRUE (folderSnapshot (peer.libraryFolder()) == before);
        EXPECT_EQ (content->artwork ("amp_png").getSize(), c.installedFirst ? png (4, 3).getSize() : 0u);
    }
}

TEST_F (SoundContentTest, DestroyedDuringADownloadItFallsSilent)
{
    const auto target = downloadPath ("core", "1.0.0");
    peer.serve (listing1(), { { target, held (pack1) } });
    auto content = peer.makeContent();
    ContentLog log (*content);
    ASSERT_EQ (run (log, [&] { content->checkForUpdates(); }).status, Status::available);

    content->install ("core");
    ASSERT_TRUE (headSent());
    ASSERT_TRUE (log.waitForStatus (Status::downloading));
    const auto before = folderSnapshot (peer.libraryFolder());
    const auto published = log.size();

    // Destroying the instance mid-download must close the connection and publish nothing more.
    content.reset();
    ASSERT_TRUE (hungUp());
    // A posted callback that sets drained. Once it has run, states posted before it have been
    // delivered too.
    auto drained = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    ASSERT_TRUE (pumpMessagesUntil ([drained] { return *drained; }, 5000));

    // No state arrived after destruction, and the folder is unchanged.
    EXPECT_EQ (log.size(), published);
    EXPECT_TRUE (folderSnapshot (peer.libraryFolder()) == before);
}

TEST_F (SoundContentTest, TwoQuickChecksPublishOnlyTheSecond)
{
    // The listing answer is delayed 300 ms, so the second check starts while the first is still
    // waiting.
    auto slow = ServiceStub::Route::json (200, ombrel::Json::toText (listing1()));
    slow.delayMs = 300;
    peer.stub.setRoutes ({ { manifestPath, slow } });

    auto content = peer.makeContent();
    ContentLog log (*content);
    content->checkForUpdates();
    content->checkForUpdates();
    ASSERT_TRUE (log.waitSettled());
    // A round trip through the message loop: a late state of the first check would have arrived by now.
    auto drained = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    ASSERT_TRUE (pumpMessagesUntil ([drained] { return *drained; }, 5000));

    std::vector<Status> statuses;
    for (const auto& s : *log.states)
        statuses.push_back (s.status);
    // One busy and one available state in all: the first check, superseded by the second,
    // published no result.
    EXPECT_EQ (statuses, (std::vector<Status> { Status::busy, Status::available }));
}

TEST_F (SoundContentTest, DownloadProgressIsPublishedAtMostEvery50Ms)
{
    // A larger pack sent in 4096-byte chunks, so the download takes many reads and could report
    // progress many times.
    const auto big = goodPack (250);
    const auto chunked = SoundPeer::chunkedPackRoute (big, 4096);
    peer.serve (peer.envelope ({ listedPack ("core", "1.0.0", big) }), { { downloadPath ("core", "1.0.0"), chunked } });

    auto content = peer.makeContent();
    ContentLog log (*content);
    ASSERT_EQ (run (log, [&] { content->checkForUpdates(); }).status, Status::available);

    const auto from = log.size();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    content->install ("core");
    // Sanitized builds move bytes slowly: the bound is generous, the test ends as soon as the state arrives.
    ASSERT_TRUE (log.waitForStatus (Status::preparing, from, 60000))
        << log.size() - from << " states, the last " << (int) log.last().status << " " << log.last().progress << " "
        << log.last().message;
    // The time from install to preparing bounds how many 50 ms intervals the download spanned.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    ASSERT_TRUE (log.waitSettled (from, 60000));
    EXPECT_EQ (log.last().status, Status::ready);

    int updates = 0;
    double previous = 0.0;
    // Counts the downloading states after the first one (progress 0) up to the first other status.
    // Each must lie in (0, 1] and never decrease.
    for (size_t i = from + 1; i < log.size() && (*log.states)[i].status == Status::downloading; ++i)
    {
        const auto progress = (*log.states)[i].progress;
        EXPECT_GT (progress, 0.0);
        EXPECT_LE (progress, 1.0);
        EXPECT_GE (progress, previous);
        previous = progress;
        ++updates;
    }
    EXPECT_GE (updates, 1);
    // At most one update per 50 ms elapsed, plus one. For 230 ms elapsed that is 4 + 1 = 5.
    EXPECT_LE (updates, (int) (elapsed / 50.0) + 1) << big.getSize() / 2048 << " chunks in " << elapsed << " ms";
}

} // namespace soundContentTest
