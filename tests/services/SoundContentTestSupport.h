#pragma once

#include "AccountTestSupport.h"
#include "SoundContentFixtures.h"
#include "model/Json.h"
#include "services/SoundContent.h"

#include <sys/stat.h>

/** The sound library behind a real signed-in account and the loopback peer: packs made on the spot,
    listings signed per run with a test key, and every published state logged. */
namespace korvane::test::sound_service
{
using ombrel::SoundContent;
using Status = SoundContent::Status;
using ServiceStubRoute = ServiceStub::Route;
using namespace sound_fixtures;

inline const juce::String testKeyId ("test-listing-key-00000001");
inline const juce::String manifestPath ("/api/v1/native/content/manifest");

inline juce::String downloadPath (const juce::String& id, const juce::String& version)
{
    return "/api/v1/native/content/packs/" + id + "/download?version=" + version;
}

/** A pack the archive checks accept: the three banks and one picture ("amp_png"), padded with a larger
    picture of noise when extraPictureSide is given, so a download takes many chunks. */
inline juce::MemoryBlock goodPack (int extraPictureSide = 0)
{
    auto entries = bankEntries();
    entries.push_back ({ "gear/amp.png", png (4, 3), regularFile });
    if (extraPictureSide > 0)
    {
        juce::Image noise (juce::Image::ARGB, extraPictureSide, extraPictureSide, false);
        juce::Random random (42);
        for (int y = 0; y < extraPictureSide; ++y)
            for (int x = 0; x < extraPictureSide; ++x)
                noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (noise, out);
        entries.push_back ({ "gear/noise.png", out.getMemoryBlock(), regularFile });
    }
    return zip (entries);
}

/** A listed pack describing the given bytes. */
inline juce::var listedPack (const juce::String& id, const juce::String& version, const juce::MemoryBlock& bytes,
                             const juce::String& title = "Core sounds")
{
    auto pack = packObject (id, version);
    pack.getDynamicObject()->setProperty ("sha256", ombrel::content_crypto::sha256 (bytes));
    pack.getDynamicObject()->setProperty ("bytes", (juce::int64) bytes.getSize());
    pack.getDynamicObject()->setProperty ("title", title);
    return pack;
}

/** Every published state, in order. Its waits end as soon as their state arrives; their bound is a minute
    because under AddressSanitizer on a loaded machine a check, download and unpack once took over 15 s. */
struct ContentLog
{
    explicit ContentLog (SoundContent& content)
    {
        content.setStateCallback ([log = states] (const SoundContent::State& s) { log->push_back (s); });
    }

    bool waitFor (const std::function<bool (const SoundContent::State&)>& match, int ms = 60000) const
    {
        return pumpMessagesUntil ([this, &match] { return ! states->empty() && match (states->back()); }, ms);
    }

    /** Waits for a state of this status after index `from`. */
    bool waitForStatus (Status status, size_t from = 0, int ms = 60000) const
    {
        return pumpMessagesUntil ([this, status, from] {
            for (size_t i = from; i < states->size(); ++i)
                if ((*states)[i].status == status)
                    return true;
            return false;
        }, ms);
    }

    /** Waits until an operation's last state arrived: anything but busy, downloading or preparing. */
    bool waitSettled (size_t from = 0, int ms = 60000) const
    {
        return pumpMessagesUntil ([this, from] {
            return states->size() > from && ! working (states->back().status);
        }, ms);
    }

    static bool working (Status s) { return s == Status::busy || s == Status::downloading || s == Status::preparing; }

    size_t size() const { return states->size(); }
    const SoundContent::State& last() const { return states->back(); }

    std::shared_ptr<std::vector<SoundContent::State>> states = std::make_shared<std::vector<SoundContent::State>>();
};

/** Name, mode and bytes of every entry of a folder, links included (unfollowed): two equal snapshots
    mean no file was added, removed, replaced or changed. */
inline std::map<juce::String, std::pair<int, juce::MemoryBlock>> folderSnapshot (const juce::File& folder)
{
    std::map<juce::String, std::pair<int, juce::MemoryBlock>> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        struct stat info {};
        ::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info);
        juce::MemoryBlock bytes;
        if (S_ISREG (info.st_mode))
            entry.getFile().loadFileAsData (bytes);
        entries[entry.getFile().getFileName()] = { (int) info.st_mode, bytes };
    }
    return entries;
}

inline int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** A signed-in account on the peer, a signer, the library folder and the peer's routes. */
class SoundPeer
{
public:
    SoundPeer()
    {
        account.setStateCallback ([this] (const account::QuillbeckAccount::State& s) { accountStatus = s.status; });
        stub.setRoutes ({ { "/api/v1/native/auth/login", ServiceStubRoute::json (200, account::loginAnswer()) } });
        account.login ("riffs", "pass");
        pumpMessagesUntil ([this] { return accountStatus == account::Status::signedIn; }, 15000);
    }

    bool ready() const { return stub.running() && accountStatus == account::Status::signedIn; }

    SoundContent::Options options() const { return { folder.path().getChildFile ("Sound Library"), signer.publicKeyHex(), testKeyId, {} }; }

    std::unique_ptr<SoundContent> makeContent() const { return std::make_unique<SoundContent> (account, options()); }

    juce::File libraryFolder() const { return options().cacheDirectory; }

    /** A signed envelope listing these packs, issued issuedMs (now by default) and valid for a day. */
    juce::var envelope (juce::Array<juce::var> packs, juce::int64 issuedMs = juce::Time::currentTimeMillis()) const
    {
        return envelopeFor (payloadObject (issuedMs, std::move (packs)), signer, testKeyId);
    }

    /** Serves the listing and, per pack id and version, its download. */
    void serve (const juce::var& listing, std::map<juce::String, ServiceStubRoute> downloads = {})
    {
        downloads[manifestPath] = ServiceStubRoute::json (200, ombrel::Json::toText (listing));
        stub.setRoutes (downloads);
    }

    static ServiceStubRoute packRoute (const juce::MemoryBlock& bytes)
    {
        return ServiceStubRoute::bytes (200, "application/octet-stream", bytes);
    }

    /** The pack sent in chunks of chunkSize bytes, so the download reports progress many times. */
    static ServiceStubRoute chunkedPackRoute (const juce::MemoryBlock& bytes, int chunkSize)
    {
        auto route = packRoute (bytes);
        route.chunked = true;
        route.chunkSize = chunkSize;
        return route;
    }

    /** Requests so far whose target is `target`. */
    int requestsTo (const juce::String& target) const
    {
        int n = 0;
        for (const auto& r : stub.requests())
            n += r["target"].toString() == target ? 1 : 0;
        return n;
    }

    /** Writes a stored library as the service would have left it. */
    void store (const juce::var& listing, const juce::String& packId, const juce::MemoryBlock& pack,
                juce::String sha256 = {}) const
    {
        const auto folderPath = libraryFolder();
        folderPath.createDirectory();
        if (sha256.isEmpty())
            sha256 = ombrel::content_crypto::sha256 (pack);
        folderPath.getChildFile (ombrel::content_crypto::sha256 (pack) + ".qbpack").replaceWithData (pack.getData(), pack.getSize());
        folderPath.getChildFile ("current.json").replaceWithText (
            ombrel::Json::toText (object ({ { "packId", packId }, { "sha256", sha256 }, { "envelope", listing } })));
    }

    ServiceStub stub;
    TestSigner signer;
    TempFolder folder;
    mutable account::QuillbeckAccount account { std::make_shared<account::MemoryStore>(), account::peerRequests (stub) };
    int accountStatus = account::Status::signedOut;
};
} // namespace korvane::test::sound_service
