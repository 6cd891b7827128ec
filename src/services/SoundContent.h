#pragma once

#include "model/Product.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ombrel
{
/** The two documents of the downloadable sound library and their strict checks.

    The signed listing names the packs; a pack is a ZIP archive holding the three factory bank
    collections and the gear pictures. Both checks are pure: no disk, no clock (the caller passes the
    time), no shared state, so the service's worker threads may run them at once. Nearly every refusal
    reports one generic sentence, so the user learns only that the listing or the pack is unusable. */
namespace sound_content_detail
{
/** One pack named by a verified listing. */
struct Pack
{
    juce::String id;            ///< safe identifier of 1..80 characters, no dots
    juce::String version;       ///< safe identifier of 1..48 characters, dots allowed
    juce::String title;         ///< 1..120 characters, no CR, LF or tab
    juce::String sha256;        ///< SHA-256 of the pack file, 64 lower-case hexadecimal characters
    juce::String downloadPath;  ///< "/api/v1/native/content/packs/<id>/download?version=<version>"
    juce::String minAppVersion; ///< x.y.z, not newer than the application
    juce::int64 bytes = 0;      ///< exact size of the pack file, at most 128 MiB
};

/** A verified listing. */
struct Manifest
{
    juce::var envelope;         ///< the envelope exactly as received, so it can be verified again later
    juce::String catalogVersion;
    std::vector<Pack> packs;    ///< in listing order
};

/** A decoded pack. */
struct DecodedPack
{
    /** Parsed bank-collection JSON of the guitar, bass and acoustic editions (index = ProductFlavor). */
    std::array<juce::var, 3> banks;

    /** PNG bytes of each gear picture under its name followed by "_png". */
    std::map<juce::String, juce::MemoryBlock> artwork;
};

/** Limits of the two documents. */
inline constexpr juce::int64 longestListingValidityMs = 691200000; ///< 8 days from issue to expiry
inline constexpr juce::int64 allowedClockAheadMs = 300000;         ///< an issue time up to 5 minutes ahead
inline constexpr size_t longestPayload = 131072;
inline constexpr juce::int64 largestPack = 134217728;              ///< 128 MiB
inline constexpr juce::int64 smallestPack = 22;                    ///< an empty ZIP archive's own size
inline constexpr int largestPackCount = 64;
inline constexpr int fewestArchiveEntries = 3;
inline constexpr int mostArchiveEntries = 512;
inline constexpr juce::int64 largestEntry = 8388608;               ///< 8 MiB
inline constexpr juce::int64 largestArchiveContent = 268435456;    ///< 256 MiB over all entries
inline constexpr int longestEntryName = 120;
inline constexpr int largestPictureSide = 4096;
inline constexpr int readChunkBytes = 65536;

/** Failure texts. */
inline const juce::String manifestInvalidMessage ("The sound library manifest could not be verified.");
inline const juce::String manifestExpiredMessage ("The sound library listing has expired. Refresh it and try again.");
inline const juce::String updateRequiredMessage ("Update Korvane to install this sound library.");
inline const juce::String archiveInvalidMessage ("The sound library contains invalid files. Download it again.");
inline const juce::String cancelledMessage ("Cancelled");

/** Verifies a signed listing envelope against an Ed25519 public key (64 hexadecimal characters) and
    the key id it must name, for an application of version appVersion (x.y.z) at time nowMs. With
    checkTime false the listing's issue and expiry times are still checked against each other but not
    against nowMs: an installed listing read back from disk stays valid. `out` changes only on success. */
juce::Result verifyManifest (const juce::var& envelope, const juce::String& publicKeyHex, const juce::String& keyId,
                             const juce::String& appVersion, juce::int64 nowMs, bool checkTime, Manifest& out);

/** Decodes a pack archive in memory, entry by entry, into its three bank collections and its gear
    pictures, or refuses it whole. `cancelled` (may be empty) is asked before each entry and before
    each chunk read; true fails with "Cancelled". Every entry's buffer is wiped after use. Nothing is
    written to disk. `out` changes only on success. */
juce::Result decodeArchive (const juce::MemoryBlock& archive, DecodedPack& out, const std::function<bool()>& cancelled);

/** True when the bytes are UTF-8 that decodes and encodes back to the same bytes: well-formed, no
    overlong forms, no surrogates, nothing above U+10FFFF and no NUL. */
bool survivesUtf8RoundTrip (const void* data, size_t size);

/** The sound library folder: "quillbeck/Korvane/Sound Library" in the user's application-data folder
    (the XDG config folder, beside the application's settings). */
juce::File defaultCacheDirectory();
} // namespace sound_content_detail

class QuillbeckAccount;

/** The downloadable sound library: the factory banks of the three editions and the gear pictures.

    It fetches and verifies the signed listing, downloads a listed pack, checks its size and SHA-256,
    decodes it in memory and only then stores it, restores the stored library at every start, and hands
    the decoded banks and pictures out. Every request goes through the account's lent content function.
    Each operation runs on a detached worker of its own and reports a State on the message thread; a
    newer operation, a cancel or the destruction of the object makes every older result stale, and stale
    results are dropped. A failure never unloads an installed library. */
class SoundContent
{
public:
    enum class Status : int
    {
        empty = 0,       ///< nothing installed
        busy = 1,        ///< checking the listing, or opening the installed library
        available = 2,   ///< the listing is verified and nothing is installed
        downloading = 3, ///< a pack download runs
        preparing = 4,   ///< the download is verified and being decoded and stored
        ready = 5,       ///< a library is installed and loaded
        failed = 6       ///< the last operation failed; the message says why
    };

    /** The published state: a copyable value. */
    struct State
    {
        Status status = Status::empty;
        juce::String message;          ///< one sentence for the user
        juce::String installedPackId;  ///< empty when nothing is installed
        juce::String installedVersion;
        std::vector<sound_content_detail::Pack> packs; ///< the packs of the last verified listing
        double progress = 0.0;         ///< download progress, 0..1
        bool installed = false;        ///< a library is installed and loaded

        /** A listed pack has the installed id and another version. */
        bool hasUpdate() const;
    };

    /** Construction options; only code sets them (tests), none is a user setting. Empty texts take
        the built-in key, key id and application version. */
    struct Options
    {
        juce::File cacheDirectory;
        juce::String publicKeyHex;
        juce::String keyId;
        juce::String appVersion;
    };

    /** Uses the default folder and the built-in key. Nothing is loaded or fetched here. */
    explicit SoundContent (QuillbeckAccount& account);
    SoundContent (QuillbeckAccount& account, Options options);

    /** Running workers fall silent and write no file afterwards. */
    ~SoundContent();

    SoundContent (const SoundContent&) = delete;
    SoundContent& operator= (const SoundContent&) = delete;

    /** The built-in listing key (64 lower-case hexadecimal characters) and its id. */
    static juce::String signingPublicKeyHex();
    static juce::String signingKeyId();

    /** The listener, always called on the message thread. */
    void setStateCallback (std::function<void (const State&)> callback);

    /** A copy of the current state; any thread. */
    State getState() const;

    /** Fetches and verifies the listing. */
    void checkForUpdates();

    /** Downloads, verifies, decodes and stores the listed pack with this id. */
    void install (const juce::String& packId);

    /** Opens the stored library, if any, and loads it. */
    void restoreInstalled();

    /** Stops the running operation; the installed library stays as it is. */
    void cancel();

    /** Copies of the loaded bank collections of guitar, bass and acoustic; void when nothing is loaded. */
    std::array<juce::var, 3> presetBanks() const;

    /** One edition's bank collection; void for a value outside 0..2. */
    juce::var presetBanks (ProductFlavor edition) const;

    /** The PNG bytes stored under a picture's key (its name followed by "_png"), or an empty block. */
    juce::MemoryBlock artwork (const juce::String& key) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
};
} // namespace ombrel
