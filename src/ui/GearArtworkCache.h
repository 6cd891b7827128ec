#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ombrel
{

/** The picture name of an effect kind (0..35) and model in the running edition, such as "echo_tape_png"; null for a
    kind without a picture. A model outside a kind's table, negative ones included, reads as model 0. */
const char* gearResourceName (int kind, int model);

/** The decoded pictures of the effect pedals, amplifiers and cabinets, shared by every painter of the process.

    Painters never wait: `request` hands back whatever is decoded (a preview, a larger image or nothing) and queues
    what is missing for the low-priority loader thread "Ombrel artwork", which decodes outside the lock, stores the
    result and then repaints the registered components on the message thread.

    The pictures come from the installed sound library (`installContentArtwork`). Those bytes come from a download,
    so they are decoded with the project's own checked PNG reader, never with the framework's codecs. */
class GearArtworkCache final : public juce::Thread, public juce::AsyncUpdater, public juce::DeletedAtShutdown
{
public:
    ~GearArtworkCache() override;

    static constexpr int kindCount = 36;
    static constexpr int modelsPerKind = 12;
    static constexpr int slotCount = kindCount * modelsPerKind;
    static constexpr int previewSide = 384;
    static constexpr int fullSide = 1024;
    static constexpr int maximumFullImages = 4;
    /** A picture declaring a longer side than this is refused before its pixels are allocated. */
    static constexpr int largestDecodedSide = 8192;

    struct Entry
    {
        juce::Image preview;
        juce::Image full;
        std::uint64_t requestSequence = 0;
        std::uint64_t useSequence = 0;
        bool queued = false;
        bool loading = false;
        bool wantsFull = false;
        bool failed = false;
    };

    struct Stats
    {
        int previewImages = 0;
        int fullImages = 0;
        int pending = 0;
        int failed = 0;
        int decodes = 0;
        int messageThreadDecodes = 0;
        std::int64_t decodedBytes = 0;
        double decodeMilliseconds = 0.0;
    };

    /** The slot of a kind and model, or -1 for a kind outside 0..35 or without a picture. Models that share a
        picture share a slot. */
    static int keyFor (int kind, int model);

    /** The full image when `full` is set and decoded, otherwise the preview (invalid while none is decoded). What
        is missing is queued for the loader; this never waits for a decode. Any thread. */
    juce::Image request (int kind, int model, bool full);

    /** The counters, with the slot counts and decoded bytes filled in now. */
    Stats stats() const;

    /** Blocks the calling thread until nothing is queued or decoding, woken by each finished load and at least
        every 25 ms; false when `timeoutMs` ran out first. Failed slots count as done: read `stats().failed`. */
    bool awaitSettled (double timeoutMs);

    /** Takes over the sound library's pictures (PNG bytes by picture name), empties every slot, failed ones
        included, and restarts the loader. Message thread. */
    void installContentArtwork (std::map<juce::String, juce::MemoryBlock> artwork);

    /** A new ARGB copy of `image` whose longer side is at most `maxSide`, proportions kept; invalid for an invalid
        image. */
    static juce::Image reducedImage (const juce::Image& image, int maxSide);

    /** Components repainted after each load; message thread only. The workspace adds itself once. */
    std::vector<juce::Component::SafePointer<juce::Component>> repaintTargets;

    /** Signalled after every load attempt and when the loader ends; waiters give a timeout in milliseconds. */
    juce::WaitableEvent activity;

    JUCE_DECLARE_SINGLETON (GearArtworkCache, false)

private:
    GearArtworkCache();

    void run() override;
    void handleAsyncUpdate() override;

    /** Starts the loader at the lowest priority and records whether it runs. */
    void startLoader();
    void stopLoader();
    /** The queued slot the loader takes next, or -1: the newest large request, else the oldest preview request. */
    int pickQueuedSlot() const;
    void load (int slot);
    /** Empties every slot's pictures and flags, keeping `loading` for a load in flight. */
    void clearSlots();
    /** Under the lock: slots decoded for another edition are emptied on the first request in a new edition. */
    void followEdition();

    juce::CriticalSection lock;
    std::array<Entry, slotCount> slots;
    Stats counters;
    std::map<juce::String, juce::MemoryBlock> contentArtwork;
    std::uint64_t sequence = 0;
    bool threadStarted = false;

    // Amplifier and cabinet pictures depend on the edition; a load that began before an edition change is dropped.
    int slotsEdition = 0;
    std::uint64_t editionEpoch = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearArtworkCache)
};

} // namespace ombrel
