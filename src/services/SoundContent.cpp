/*
 * Fetches a signed sound-library listing from the service, downloads and checks a pack, saves it
 * in a private cache folder, and reloads the saved pack later. Each public call on SoundContent
 * goes through Impl::start, which bumps a generation counter and cancels the previous request
 * control. It then publishes a busy or downloading status and detaches a worker thread that runs
 * check, download or restore. Workers call isCurrent before steps that change shared state, so
 * superseded or cancelled work stops quietly. State, manifest and the decoded pack are shared
 * under one mutex, and every status reaches the callback on the message thread.
 */
#include "SoundContent.h"

#include "ContentCrypto.h"
#include "QuillbeckAccount.h"
#include "ServiceConfig.h"
#include "model/Json.h"
#include "model/ProductBranding.h"
#include "platform/Folders.h"

#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrel
{
using account_detail::RequestControl;
using account_detail::Response;
using Control = std::shared_ptr<RequestControl>;
using sound_content_detail::DecodedPack;
using sound_content_detail::Manifest;
using sound_content_detail::Pack;
using Status = SoundContent::Status;

namespace
{
// Ceiling for the manifest answer, handed to the request control's byteLimit in checkForUpdates.
constexpr size_t largestListingAnswer = 262144;
// A current.json larger than this is refused before it is read, and again after reading.
constexpr juce::int64 largestRecord = 262144;
// Throttles download progress. With callbacks at 1000, 1020 and 1060 ms, only 1000 and 1060
// publish, because 1020 falls within 50 ms of the last published one.
constexpr juce::uint32 progressIntervalMs = 50;

// Appended to serviceOrigin() in check.
const juce::String manifestPath ("/api/v1/native/content/manifest");
// The record in the cache folder that names the installed pack and keeps its signed envelope for
// restore.
const juce::String recordName ("current.json");
// Packs are saved as <sha256>.qbpack, so a pack with a new digest never overwrites the file that
// the current record names.
const juce::String packSuffix (".qbpack");

// User-facing messages; each one becomes State::message through publish or fail.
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
const juce::String cannotSaveText ("Could not save the sound library.");
const juce::String cannotFinishText ("Could not finish saving the sound library.");
const juce::String recordInvalidText ("The saved sound library is invalid. Download it again.");
const juce::String recordMismatchText ("The saved sound library does not match its manifest.");
const juce::String packDamagedText ("The saved sound library is damaged. Download it again.");

/** The path itself is a symbolic link (a link is never followed to answer this). */
bool isLink (const juce::File& file)
{
    // lstat examines the path itself rather than its target; a failed lstat, as for a missing
    // path, counts as no link.
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** Names the failure of an answer that is not a usable 200; empty when the answer is usable. */
juce::String failureOf (const Response& response)
{
    // A 401 or 403 maps to signing in and a 429 to a busy service. Any other non-200, or a 200
    // carrying a local failure or refusal flag, maps to unreachable.
    if (response.status == 401 || response.status == 403)
        return signInText;
    if (response.status == 429)
        return busyServiceText;
    if (response.status != 200 || response.networkFailed || response.rejected)
        return unreachableText;
    return {};
}

/** Writes the bytes to a temporary file beside the target and moves it over the target, so the target
    is always either the old file or the new one, never half of one. */
juce::Result writeAtomic (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (isLink (target))
        return juce::Result::fail (unsafePathText);

    // The temporary file sits in the same folder as the target, and the TemporaryFile removes it
    // when an early return leaves it behind.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // Scoped so the stream is closed before chmod and the move.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return juce::Result::fail (cannotSaveText);
        // Flushing before checking the status catches errors from buffered writes.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail (cannotSaveText);
    }

    // Owner-only permissions are set before the file takes the target's name.
    if (::chmod (temporary.getFile().getFullPathName().toRawUTF8(), 0600) != 0)
        return juce::Result::fail (cannotSaveText);

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (cannotFinishText);
    return juce::Result::ok();
}

/** The value as one line of JSON in UTF-8. */
juce::Result writeAtomicJSON (const juce::File& target, const juce::var& value)
{
    // The byte count is the UTF-8 length, not the character count; for example, "é" is one
    // character but two bytes.
    const auto text = Json::toText (value);
    return writeAtomic (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

/** Reads exactly `size` bytes of a regular file; false when it has another size or cannot be read whole. */
bool readExactly (const juce::File& file, juce::int64 size, juce::MemoryBlock& out)
{
    // The declared length must equal the expected size. The data is read into a local block, so
    // out is unchanged on any failure.
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() != size)
        return false;
    juce::MemoryBlock bytes ((size_t) size);
    if (in.read (bytes.getData(), (int) size) != (int) size)
        return false;
    out = std::move (bytes);
    return true;
}

// Linear search returning the first pack with that id, or nullptr when none matches.
const Pack* findPack (const std::vector<Pack>& packs, const juce::String& id)
{
    for (const auto& pack : packs)
        if (pack.id == id)
            return &pack;
    return nullptr;
}
} // namespace

namespace sound_content_detail
{
// Used when Options leaves the cache directory empty.
juce::File defaultCacheDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("quillbeck")
        .getChildFile ("Korvane")
        .getChildFile ("Sound Library");
}
} // namespace sound_content_detail

// True only when a listed pack has the installed id and a different version. That version need not
// be higher, and an id absent from the listing gives false.
bool SoundContent::State::hasUpdate() const
{
    for (const auto& pack : packs)
        if (pack.id == installedPackId && pack.version != installedVersion)
            return true;
    return false;
}

//==============================================================================
struct SoundContent::Impl : std::enable_shared_from_this<SoundContent::Impl>
{
    // Taken from the account; called only on worker threads.
    QuillbeckAccount::ContentRequestFunction request;
    Options options;
    // Guards state, manifest, decoded, control and stateCallback.
    mutable std::mutex mutex;
    // Bumped by start and cancel. Each operation captures its value, and a later bump makes
    // isCurrent false for it.
    std::atomic<std::uint64_t> generation { 0 };
    // Cleared by the destructor so that queued publishes and running workers stop.
    std::atomic<bool> active { true };
    Control control;
    State state;
    Manifest manifest;
    DecodedPack decoded;
    std::function<void (const State&)> stateCallback;

    bool isCurrent (std::uint64_t g) const { return active.load() && generation.load() == g; }

    /** Begins an operation: a new generation and control; the previous control is cancelled. */
    std::pair<std::uint64_t, Control> start()
    {
        // The previous control is cancelled outside the lock because cancel takes the control's
        // own mutex and runs its hook.
        Control previous;
        auto fresh = std::make_shared<RequestControl>();
        std::uint64_t g = 0;
        {
            const std::lock_guard lock (mutex);
            g = ++generation;
            previous = std::exchange (control, fresh);
        }
        if (previous != nullptr)
            previous->cancel();
        return { g, fresh };
    }

    /** Posts the status to the message thread, where it is applied only while still current. */
    void publish (std::uint64_t g, Status status, const juce::String& message, double progress)
    {
        // The lambda holds a shared_ptr, so Impl outlives SoundContent until the message thread
        // runs it. The callback runs outside the lock, so it may call getState without
        // deadlocking.
        juce::MessageManager::callAsync ([self = shared_from_this(), g, status, message, progress] {
            State copy;
            std::function<void (const State&)> callback;
            {
                const std::lock_guard lock (self->mutex);
                // A newer operation or a cancel since this was posted drops the status.
                if (! self->isCurrent (g))
                    return;
                self->state.status = status;
                self->state.message = message;
                self->state.progress = progress;
                copy = self->state;
                callback = self->stateCallback;
            }
            if (callback)
                callback (copy);
        });
    }

    // The failure text becomes the state's message, and progress resets to 0.
    void fail (std::uint64_t g, const juce::Result& result)
    {
        if (isCurrent (g))
            publish (g, Status::failed, result.getErrorMessage(), 0.0);
    }

    void fail (std::uint64_t g, const juce::String& text) { fail (g, juce::Result::fail (text)); }

    /** The folder exists, is no link and is private. */
    juce::Result cacheReady() const
    {
        // The folder is checked for links before and after it is created, then restricted to the
        // owner.
        const auto& folder = options.cacheDirectory;
        if (isLink (folder))
            return juce::Result::fail (unsafePathText);
        if (! folder.isDirectory())
        {
            const auto made = platform::createFolder (folder);
            if (made.failed())
                return made;
        }
        // Made between the two looks: refuse rather than write through someone's link.
        if (isLink (folder) || ! folder.isDirectory())
            return juce::Result::fail (unsafePathText);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return juce::Result::ok();
    }

    // Polled by decodeArchive, so a long decode stops once a cancel or a newer operation bumps the
    // generation.
    std::function<bool()> cancelTest (std::uint64_t g)
    {
        return [self = shared_from_this(), g] { return ! self->isCurrent (g); };
    }

    // check and install pass true for checkTime; restore passes false when it re-verifies the
    // saved envelope.
    juce::Result verify (const juce::var& envelope, bool checkTime, Manifest& out) const
    {
        return sound_content_detail::verifyManifest (envelope, options.publicKeyHex, options.keyId, options.appVersion,
                                                     juce::Time::currentTimeMillis(), checkTime, out);
    }

    void check (std::uint64_t g, const Control& requestControl);
    void download (std::uint64_t g, const Control& requestControl, const Pack& pack, const juce::var& envelope);
    void restore (std::uint64_t g);
};

void SoundContent::Impl::check (std::uint64_t g, const Control& requestControl)
{
    // Blocks this worker thread until the answer arrives, is refused, or is cancelled.
    const auto response = request (juce::URL (serviceOrigin() + manifestPath), requestControl);
    if (! isCurrent (g))
        return;
    if (const auto failure = failureOf (response); failure.isNotEmpty())
        return fail (g, failure);

    Manifest verified;
    if (const auto result = verify (response.json, true, verified); result.failed())
        return fail (g, result);

    bool installed = false;
    juce::String message;
    {
        // Checked again under the lock, since a cancel may land between verification and storing.
        const std::lock_guard lock (mutex);
        if (! isCurrent (g))
            return;
        manifest = verified;
        state.packs = verified.packs;
        installed = state.installed;
        // Installed with a changed version gives "new sounds", installed without one gives "up to
        // date", and not installed publishes "available" below.
        message = state.hasUpdate() ? newSoundsText : upToDateText;
    }
    if (installed)
        publish (g, Status::ready, message, 0.0);
    else
        publish (g, Status::available, availableText, 0.0);
}

void SoundContent::Impl::download (std::uint64_t g, const Control& requestControl, const Pack& pack,
                                   const juce::var& envelope)
{
    // The folder is made ready before downloading so a bad cache path fails without network
    // traffic.
    if (const auto ready = cacheReady(); ready.failed())
        return fail (g, ready);

    const auto response = request (juce::URL (serviceOrigin() + pack.downloadPath), requestControl);
    if (! isCurrent (g))
        return;
    if (const auto failure = failureOf (response); failure.isNotEmpty())
        return fail (g, failure);

    // Both the length and the digest must match the listed pack. Right length with different bytes
    // still fails.
    if ((juce::int64) response.body.getSize() != pack.bytes || content_crypto::sha256 (response.body) != pack.sha256)
        return fail (g, mismatchText);

    // The transfer is over, so no more downloading statuses come from this control.
    requestControl->progress = nullptr;
    if (isCurrent (g))
        publish (g, Status::preparing, preparingText, 1.0);

    DecodedPack fresh;
    // Decoding comes before writing, so an archive that will not decode never replaces anything on
    // disk.
    if (const auto result = sound_content_detail::decodeArchive (response.body, fresh, cancelTest (g)); result.failed())
        return fail (g, result);

    if (! isCurrent (g))
        return;
    const auto folder = options.cacheDirectory;
    // The pack is written before the record. If writing the record then fails, the old record
    // still names the old pack file under its own digest.
    if (const auto written = writeAtomic (folder.getChildFile (pack.sha256 + packSuffix), response.body); written.failed())
        return fail (g, written);

    juce::Result recorded = juce::Result::ok();
    {
        // Writing the record and installing the decoded pack happen under the lock, so a cancel
        // cannot fall between them.
        const std::lock_guard lock (mutex);
        if (! isCurrent (g))
            return;
        recorded = writeAtomicJSON (folder.getChildFile (recordName),
                                    account_detail::object ({ { "packId", pack.id },
                                                              { "sha256", pack.sha256 },
                                                              { "envelope", envelope } }));
        if (recorded.wasOk())
        {
            decoded = std::move (fresh);
            state.installed = true;
            state.installedPackId = pack.id;
            state.installedVersion = pack.version;
        }
    }
    if (recorded.failed())
        return fail (g, recorded);
    publish (g, Status::ready, readyText, 1.0);
}

void SoundContent::Impl::restore (std::uint64_t g)
{
    if (const auto ready = cacheReady(); ready.failed())
        return fail (g, ready);

    const auto folder = options.cacheDirectory;
    const auto record = folder.getChildFile (recordName);
    // A missing record is an empty library, not a failure. A dangling link fails at the next
    // check.
    if (! isLink (record) && ! record.exists())
    {
        if (isCurrent (g))
            publish (g, Status::empty, nothingStoredText, 0.0);
        return;
    }
    if (isLink (record) || ! record.existsAsFile() || record.getSize() > largestRecord)
        return fail (g, recordInvalidText);

    juce::MemoryBlock recordBytes;
    if (! readExactly (record, record.getSize(), recordBytes) || (juce::int64) recordBytes.getSize() > largestRecord)
        return fail (g, recordInvalidText);

    juce::var stored;
    // Unparseable JSON becomes void, so the missing envelope fails verification instead.
    if (Json::parse (static_cast<const char*> (recordBytes.getData()), recordBytes.getSize(), stored).failed())
        stored = juce::var();

    Manifest listing;
    if (const auto result = verify (stored["envelope"], false, listing); result.failed())
        return fail (g, result);

    const auto packId = stored["packId"].toString();
    const auto sha256 = stored["sha256"].toString();
    const Pack* found = nullptr;
    // Id and digest must both match a pack in the verified listing; if several match, the last one
    // wins.
    for (const auto& pack : listing.packs)
        if (pack.id == packId && pack.sha256 == sha256)
            found = &pack;
    if (found == nullptr)
        return fail (g, recordMismatchText);
    const auto pack = *found;

    // The digest comes from the verified listing (64 hexadecimal characters), never from the record alone.
    const auto packFile = folder.getChildFile (pack.sha256 + packSuffix);
    juce::MemoryBlock bytes;
    // The file is read at the listed size and then hashed, so truncation, growth and altered bytes
    // all fail.
    if (isLink (packFile) || ! packFile.existsAsFile() || ! readExactly (packFile, pack.bytes, bytes)
        || content_crypto::sha256 (bytes) != pack.sha256)
        return fail (g, packDamagedText);

    DecodedPack fresh;
    if (const auto result = sound_content_detail::decodeArchive (bytes, fresh, cancelTest (g)); result.failed())
        return fail (g, result);

    {
        // Shared state changes only if this restore is still current.
        const std::lock_guard lock (mutex);
        if (! isCurrent (g))
            return;
        manifest = listing;
        state.packs = listing.packs;
        decoded = std::move (fresh);
        state.installed = true;
        state.installedPackId = pack.id;
        state.installedVersion = pack.version;
    }
    publish (g, Status::ready, readyText, 1.0);
}

//==============================================================================
SoundContent::SoundContent (QuillbeckAccount& account)
    : SoundContent (account, Options { sound_content_detail::defaultCacheDirectory(), {}, {}, {} })
{
}

// Empty options are filled with defaults: the cache folder, the built-in signing key and id, and
// the application version.
SoundContent::SoundContent (QuillbeckAccount& account, Options options) : impl (std::make_shared<Impl>())
{
    if (options.cacheDirectory == juce::File())
        options.cacheDirectory = sound_content_detail::defaultCacheDirectory();
    if (options.publicKeyHex.isEmpty())
        options.publicKeyHex = signingPublicKeyHex();
    if (options.keyId.isEmpty())
        options.keyId = signingKeyId();
    if (options.appVersion.isEmpty())
        options.appVersion = juce::String (appVersion.data(), appVersion.size());
    impl->request = account.contentRequester();
    impl->options = std::move (options);
}

SoundContent::~SoundContent()
{
    {
        // active and the callback are cleared first, so the status from cancel below and any
        // queued publishes are dropped. Workers hold Impl and stop at their next isCurrent.
        const std::lock_guard lock (impl->mutex);
        impl->active.store (false);
        impl->stateCallback = nullptr;
    }
    cancel();
}

juce::String SoundContent::signingPublicKeyHex()
{
    return soundLibrarySigningKeyHex();
}

juce::String SoundContent::signingKeyId()
{
    return soundLibrarySigningKeyId();
}

void SoundContent::setStateCallback (std::function<void (const State&)> callback)
{
    const std::lock_guard lock (impl->mutex);
    impl->stateCallback = std::move (callback);
}

SoundContent::State SoundContent::getState() const
{
    const std::lock_guard lock (impl->mutex);
    return impl->state;
}

void SoundContent::checkForUpdates()
{
    // Named variables rather than a structured binding: clang before 16 cannot capture a binding.
    auto started = impl->start();
    const auto g = started.first;
    auto control = std::move (started.second);
    // Set before the thread starts, as RequestControl requires.
    control->byteLimit = largestListingAnswer;
    impl->publish (g, Status::busy, checkingText, 0.0);
    // Detached; the thread keeps Impl alive through its shared_ptr.
    std::thread ([self = impl, g, control] { self->check (g, control); }).detach();
}

void SoundContent::install (const juce::String& packId)
{
    // The listing and pack are copied under the lock, so the worker uses a snapshot that a later
    // check cannot change.
    Manifest listing;
    std::optional<Pack> pack;
    {
        const std::lock_guard lock (impl->mutex);
        listing = impl->manifest;
        if (const auto* found = findPack (listing.packs, packId))
            pack = *found;
    }

    // start runs even when the pack is missing, so the failure replaces and cancels the previous
    // operation.
    auto started = impl->start();
    const auto g = started.first;
    auto control = std::move (started.second);
    if (! pack.has_value())
        return impl->fail (g, notListedText);

    Manifest again;
    // The stored listing is verified again with time checking before any download.
    if (const auto result = impl->verify (listing.envelope, true, again); result.failed())
        return impl->fail (g, result);

    // The exact pack size, so the transport refuses a longer answer.
    control->byteLimit = (size_t) pack->bytes;
    control->binary = true;
    // Holds a weak_ptr so the callback does not keep Impl alive. The shared atomic keeps one
    // throttle across copies. For example, 5 MB received of 20 MB publishes 0.25.
    control->progress = [weak = std::weak_ptr<Impl> (impl), g, size = (double) pack->bytes,
                         last = std::make_shared<std::atomic<juce::uint32>> (0)] (size_t received) {
        const auto self = weak.lock();
        if (self == nullptr || ! self->isCurrent (g))
            return;
        const auto now = juce::Time::getMillisecondCounter();
        if (now - last->load() < progressIntervalMs)
            return;
        last->store (now);
        self->publish (g, Status::downloading, downloadingText, size > 0.0 ? (double) received / size : 0.0);
    };

    impl->publish (g, Status::downloading, downloadingText, 0.0);
    std::thread ([self = impl, g, control, pack = *pack, envelope = listing.envelope] {
        self->download (g, control, pack, envelope);
    }).detach();
}

void SoundContent::restoreInstalled()
{
    // The restore runs with a fresh generation, so it supersedes and cancels whatever ran before.
    const auto g = impl->start().first;
    impl->publish (g, Status::busy, openingText, 0.0);
    std::thread ([self = impl, g] { self->restore (g); }).detach();
}

void SoundContent::cancel()
{
    Control current;
    std::uint64_t g = 0;
    {
        const std::lock_guard lock (impl->mutex);
        // Bumps the generation without installing a new control, so the running worker sees itself
        // superseded.
        g = ++impl->generation;
        current = impl->control;
    }
    if (current != nullptr)
        current->cancel();

    // getState takes the lock again. The published status is ready when a pack is installed and
    // empty otherwise.
    const bool installed = getState().installed;
    impl->publish (g, installed ? Status::ready : Status::empty, cancelledText, 0.0);
}

// Three banks, whose indexes match the values of ProductFlavor used in the overload below.
std::array<juce::var, 3> SoundContent::presetBanks() const
{
    std::array<juce::var, 3> banks;
    const std::lock_guard lock (impl->mutex);
    // Deep copies: the loaded collections stay as decoded whatever the caller does with its own.
    for (size_t i = 0; i < banks.size(); ++i)
        banks[i] = impl->decoded.banks[i].clone();
    return banks;
}

juce::var SoundContent::presetBanks (ProductFlavor edition) const
{
    const auto index = static_cast<int> (edition);
    // An edition outside 0..2 gives a void var.
    if (index < 0 || index > 2)
        return {};
    const std::lock_guard lock (impl->mutex);
    return impl->decoded.banks[(size_t) index].clone();
}

juce::MemoryBlock SoundContent::artwork (const juce::String& key) const
{
    const std::lock_guard lock (impl->mutex);
    const auto found = impl->decoded.artwork.find (key);
    // A missing key gives an empty block; a found block is copied out while the lock is held.
    return found == impl->decoded.artwork.end() ? juce::MemoryBlock() : found->second;
}
} // namespace ombrel
