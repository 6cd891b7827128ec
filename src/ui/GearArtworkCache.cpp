/*
 * Decodes effect pictures on a background thread and serves them to paint code as preview and
 * full-size images. For the running edition, each kind and model maps to a resource name, and
 * keyFor folds models that share a name onto one slot. request returns what a slot holds under the
 * lock and queues missing work. run then takes queued slots, full requests first, and load decodes
 * each one from installed content artwork or built-in resources. load stores the results, keeps
 * the number of full images within a limit, and triggers a repaint of registered components. An
 * edition change or installContentArtwork bumps editionEpoch, so results from loads begun earlier
 * are discarded.
 */
#include "ui/GearArtworkCache.h"

#include "model/ModelFiles.h"
#include "model/Product.h"
#include "platform/PngImage.h"
#include "ui/OmbrelAssets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ombrel
{
namespace
{
// These are the amplifier and cabinet models named by modelFileRule. They skip the bass and
// acoustic substitutions below and use the guitar table in every edition.
constexpr int namCaptureModel = modelFileRule (EffectType::amplifier)->model;
constexpr int impulseResponseModel = modelFileRule (EffectType::cabinet)->model;

template <size_t n>
const char* fromTable (const char* const (&names)[n], int model)
{
    // Out-of-range models, negatives included, fall back to entry 0; delay model 7, for example,
    // gives the first delay picture.
    return names[model >= 0 && model < (int) n ? (size_t) model : 0];
}

int runningEdition()
{
    const int edition = selectedRigInstrument.load (std::memory_order_relaxed);
    // Values outside 0..2 become 0, and the result is compared against ProductFlavor values.
    return edition >= 0 && edition <= 2 ? edition : 0;
}

const char* amplifierName (int model, int edition)
{
    static const char* const guitarAmps[] { "clean_png", "edge_png",  "lead_png",  "nam_amp_png", "glass_png",
                                            "chime_png", "tweed_png", "crown_png", "obsidian_png" };

    if (edition == ProductFlavor::bass && model != namCaptureModel)
        return model == 1 ? "bass_amp_warm_png" : model == 2 ? "bass_amp_drive_png" : "bass_amp_png";

    if (edition == ProductFlavor::acoustic && model != namCaptureModel)
        return model == 1 ? "acoustic_preamp_warm_png" : model == 2 ? "acoustic_preamp_clear_png" : "acoustic_preamp_png";

    return fromTable (guitarAmps, model);
}

const char* cabinetName (int model, int edition)
{
    static const char* const guitarCabs[] { "open212_png",    "closed412_png", "ir_loader_png",
                                            "compact110_png", "vintage112_png", "blue212_png",
                                            "modern212_png",  "vintage412_png", "modern412_png" };

    if (edition == ProductFlavor::bass && model != impulseResponseModel)
        return model == 1 ? "bass_cab_punch_png" : model == 3 ? "bass_cab_tight_png" : "bass_cab_png";

    if (edition == ProductFlavor::acoustic && model != impulseResponseModel)
        return model == 1 ? "acoustic_body_warm_png" : model == 3 ? "acoustic_body_clear_png" : "acoustic_body_png";

    return fromTable (guitarCabs, model);
}

const char* nameIn (int kind, int model, int edition)
{
    static const char* const delays[] { "echo_png", "echo_tape_png", "echo_pingpong_png", "echo_analog_png" };
    static const char* const reverbs[] { "bloom_png", "bloom_hall_png", "bloom_room_png", "bloom_shimmer_png" };
    static const char* const equalizers[] { "eq_graphic_png", "eq_studio_png", "eq_tilt_png" };
    // Synth models 0 to 2 name the same picture, so keyFor sends all three to the slot for model
    // 0.
    static const char* const synths[] { "neon_png", "neon_png", "neon_png", "synth_strings_png", "synth_violin_png",
                                        "synth_organ_png", "synth_brass_png", "synth_trumpet_png",
                                        "synth_orchestra_png", "synth_pixelpulse_png", "synth_pixelbell_png",
                                        "synth_consolebass_png" };
    static const char* const powerAmps[] { "power_clean_png", "power_warm_png", "power_british_png", "power_modern_png" };
    static const char* const acousticSims[] { "acoustic_sim_dreadnought_png", "acoustic_sim_jumbo_png",
                                              "acoustic_sim_parlor_png", "acoustic_sim_parlor_pick_png" };
    // Kinds whose picture does not depend on the model, in kind order; null marks a kind with a table above.
    static const char* const single[GearArtworkCache::kindCount] {
        "hush_png",  "even_png",   "ember_png",   nullptr,           nullptr,          nullptr,      nullptr,
        nullptr,     nullptr,      "tidal_png",   "flux_png",        "orbit_png",      "pulse_png",  "rotor_png",
        "vowel_png", "swell_png",  "lift_png",    "velvet_png",      "drift_png",      "alloy_png",  "pixel_png",
        "rise_png",  "focus_png",  "spread_png",  "spool_png",       "guard_png",      "undertone_png",
        "compass_png", nullptr,    "bitstar_png", "lattice_png",     "glitch_png",     nullptr,      "nam_zodod_png",
        "tone_assist_png", nullptr
    };

    // Only kinds with per-model tables are resolved through EffectType. Other kinds, and kinds
    // that effectTypeFrom does not resolve, use the single-picture table.
    if (const auto type = effectTypeFrom (kind))
    {
        switch (*type)
        {
            case EffectType::distortion:        return model == 1 ? "highgain_png" : "forge_png";
            case EffectType::amplifier:         return amplifierName (model, edition);
            case EffectType::cabinet:           return cabinetName (model, edition);
            case EffectType::delay:             return fromTable (delays, model);
            case EffectType::reverb:            return fromTable (reverbs, model);
            case EffectType::equalizer:         return fromTable (equalizers, model);
            case EffectType::guitarSynth:       return fromTable (synths, model);
            case EffectType::powerAmp:          return fromTable (powerAmps, model);
            case EffectType::acousticSimulator: return fromTable (acousticSims, model);
            default:                            break;
        }
    }

    // A null result means no picture exists, and keyFor turns that into -1.
    return kind >= 0 && kind < GearArtworkCache::kindCount ? single[kind] : nullptr;
}

bool sameName (const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}
} // namespace

const char* gearResourceName (int kind, int model)
{
    // The edition is read at call time, so the same kind and model can name a different picture
    // after an edition change.
    return nameIn (kind, model, runningEdition());
}

//==================================================================================================
JUCE_IMPLEMENT_SINGLETON (GearArtworkCache)

GearArtworkCache::GearArtworkCache() : juce::Thread ("Ombrel artwork")
{
    // slotsEdition records which edition the slots were filled for, and followEdition compares it
    // on every request.
    slotsEdition = runningEdition();
    startLoader();
}

GearArtworkCache::~GearArtworkCache()
{
    // The thread is stopped first so no new async update can be triggered, then any pending update
    // is cancelled.
    stopLoader();
    cancelPendingUpdate();
    clearSingletonInstance();
}

void GearArtworkCache::startLoader()
{
    // The lowest priority the framework offers: on Linux the idle scheduling class, below every nice level.
    const bool started = startThread (juce::Thread::Priority::background);
    // The flag is written under the lock because request reads it under the same lock.
    const juce::ScopedLock sl (lock);
    threadStarted = started;
}

void GearArtworkCache::stopLoader()
{
    // notify wakes a loader blocked in wait(-1), so stopThread(-1) can wait without a timeout for
    // run to return.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

int GearArtworkCache::keyFor (int kind, int model)
{
    if (kind < 0 || kind >= kindCount)
        return -1;

    const int edition = runningEdition();
    const auto* name = nameIn (kind, model, edition);
    if (name == nullptr)
        return -1;

    // The slot is kind * modelsPerKind plus the lowest model with the same name. Synth models 0, 1
    // and 2 all land on kind * modelsPerKind, so one decode serves all three.
    for (int m = 0; m < modelsPerKind; ++m)
        if (sameName (nameIn (kind, m, edition), name))
            return kind * modelsPerKind + m;

    return kind * modelsPerKind;
}

void GearArtworkCache::followEdition()
{
    const int edition = runningEdition();
    if (edition == slotsEdition)
        return;

    slotsEdition = edition;
    // Loads already in flight captured the old epoch, so load discards their results.
    ++editionEpoch;
    clearSlots();
}

void GearArtworkCache::clearSlots()
{
    for (auto& slot : slots)
    {
        const bool loading = slot.loading;
        slot = Entry();
        // The loading flag is kept because a load may still be running for this slot. That load
        // clears the flag when it finishes, and its result is discarded by the epoch check.
        slot.loading = loading;
    }
}

juce::Image GearArtworkCache::request (int kind, int model, bool full)
{
    const int key = keyFor (kind, model);
    if (key < 0)
        return {};

    juce::Image result;
    {
        const juce::ScopedLock sl (lock);
        followEdition();
        auto& slot = slots[(size_t) key];

        if (full && slot.full.isValid())
        {
            // useSequence marks the most recent use; eviction in load removes the full image with
            // the smallest value.
            slot.useSequence = ++sequence;
            return slot.full;
        }

        result = slot.preview;
        // A preview request is satisfied by a preview, and a failed slot stops here until its slot
        // is cleared. A full request on a slot holding only a preview returns that preview and
        // goes on to queue.
        if ((! full && result.isValid()) || slot.failed)
            return result;

        if (! threadStarted)
        {
            // If the thread never started, the slot is marked failed so later calls return at
            // once.
            slot.failed = true;
            return result;
        }

        if (full)
            slot.wantsFull = true;

        if (slot.queued || slot.loading)
            return result;

        slot.queued = true;
        // requestSequence orders the queue that pickQueuedSlot reads.
        slot.requestSequence = ++sequence;
    }

    // The loader is woken after the lock is released.
    notify();
    return result;
}

bool GearArtworkCache::awaitSettled (double timeoutMs)
{
    constexpr int longestNapMs = 25;
    const double start = juce::Time::getMillisecondCounterHiRes();

    // The wait sleeps on activity for 1 to 25 ms, and never longer than the time left. With a 60
    // ms timeout, for example, it naps 25, 25 and then about 10 ms, and returns false if work is
    // still pending then.
    while (stats().pending > 0)
    {
        const double left = start + timeoutMs - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;

        activity.wait (juce::jlimit (1, longestNapMs, (int) std::lround (left)));
    }

    return true;
}

GearArtworkCache::Stats GearArtworkCache::stats() const
{
    const juce::ScopedLock sl (lock);
    // Stored counters are combined with per-slot tallies taken under the same lock. decodedBytes
    // counts 4 bytes per pixel, so a 256 x 256 image adds 262144.
    auto result = counters;
    for (const auto& slot : slots)
    {
        result.previewImages += slot.preview.isValid() ? 1 : 0;
        result.fullImages += slot.full.isValid() ? 1 : 0;
        result.pending += slot.queued || slot.loading ? 1 : 0;
        result.failed += slot.failed ? 1 : 0;
        for (const auto* image : { &slot.preview, &slot.full })
            if (image->isValid())
                result.decodedBytes += (std::int64_t) image->getWidth() * image->getHeight() * 4;
    }
    return result;
}

void GearArtworkCache::installContentArtwork (std::map<juce::String, juce::MemoryBlock> artwork)
{
    // The loader is stopped before the artwork and slots are replaced, so no load is running while
    // every slot, loading flags included, is reset.
    stopLoader();

    {
        const juce::ScopedLock sl (lock);
        contentArtwork = std::move (artwork);
        for (auto& slot : slots)
            slot = Entry();
        sequence = 0;
        counters = Stats();
        slotsEdition = runningEdition();
        ++editionEpoch;
    }

    startLoader();
    // The loader is restarted, and the async update repaints the targets so they request pictures
    // from the new artwork.
    triggerAsyncUpdate();
}

juce::Image GearArtworkCache::reducedImage (const juce::Image& image, int maxSide)
{
    if (! image.isValid() || maxSide < 1)
        return {};

    const int longer = std::max (image.getWidth(), image.getHeight());
    // The scale is capped at 1, so images are only ever shrunk. For example, 1536 x 1024 with
    // maxSide 512 becomes 512 x 341, and each side is at least 1.
    const double scale = std::min ((double) maxSide / (double) longer, 1.0);
    const int width = std::max (1, (int) std::lround (image.getWidth() * scale));
    const int height = std::max (1, (int) std::lround (image.getHeight() * scale));

    // The result is a cleared software ARGB image, resampled at high quality.
    juce::Image reduced (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (reduced);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, 0, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    return reduced;
}

int GearArtworkCache::pickQueuedSlot() const
{
    int newestLarge = -1;
    int oldestPreview = -1;

    // Full requests win, the most recent one first. Otherwise the oldest preview request is
    // picked, and -1 is returned when nothing is queued.
    for (int i = 0; i < slotCount; ++i)
    {
        const auto& slot = slots[(size_t) i];
        if (! slot.queued)
            continue;

        if (slot.wantsFull)
        {
            if (newestLarge < 0 || slot.requestSequence > slots[(size_t) newestLarge].requestSequence)
                newestLarge = i;
        }
        else if (oldestPreview < 0 || slot.requestSequence < slots[(size_t) oldestPreview].requestSequence)
        {
            oldestPreview = i;
        }
    }

    return newestLarge >= 0 ? newestLarge : oldestPreview;
}

void GearArtworkCache::run()
{
    while (! threadShouldExit())
    {
        int slot = -1;
        {
            const juce::ScopedLock sl (lock);
            slot = pickQueuedSlot();
            if (slot >= 0)
            {
                // The flags change under the lock, so request sees the slot as loading and does
                // not queue it again.
                slots[(size_t) slot].queued = false;
                slots[(size_t) slot].loading = true;
            }
        }

        if (slot < 0)
        {
            // The thread sleeps until request or stopLoader calls notify.
            wait (-1);
            continue;
        }

        load (slot);

        // No repaint is triggered once shutdown has begun.
        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    // The final signal wakes awaitSettled when the thread ends.
    activity.signal();
}

void GearArtworkCache::load (int slotIndex)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    // The index decodes back to kind and model; thanks to keyFor, the model is the lowest one
    // sharing the picture.
    const int kind = slotIndex / modelsPerKind;
    const int model = slotIndex % modelsPerKind;

    juce::MemoryBlock bytes;
    std::uint64_t epoch = 0;
    {
        const juce::ScopedLock sl (lock);
        // The epoch is captured together with the bytes, so a result from a superseded edition or
        // artwork set can be recognised at store time.
        epoch = editionEpoch;
        if (const auto* name = gearResourceName (kind, model))
            if (const auto found = contentArtwork.find (name); found != contentArtwork.end())
                bytes = found->second;
    }

    // The program's own pictures, when the sound library lacks the name.
    bool ownPicture = false;
    if (bytes.isEmpty())
    {
        int size = 0;
        // The same name is looked up in the program's resources, which JUCE's image formats
        // decode. Content artwork goes through the png decoder, capped at largestDecodedSide.
        if (const auto* data = OmbrelAssets::getNamedResource (gearResourceName (kind, model), size); data != nullptr && size > 0)
        {
            bytes.append (data, (size_t) size);
            ownPicture = true;
        }
    }

    juce::Image picture, preview, full;
    bool wantsFull = false;
    try
    {
        if (! bytes.isEmpty())
            picture = ownPicture ? juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize())
                                 : platform::png::decode (bytes.getData(), bytes.getSize(), largestDecodedSide);

        bool hasPreview = false;
        if (picture.isValid())
        {
            // These flags are read after decoding because a full request may have arrived while
            // the decode ran.
            const juce::ScopedLock sl (lock);
            hasPreview = slots[(size_t) slotIndex].preview.isValid();
            wantsFull = slots[(size_t) slotIndex].wantsFull;
        }

        // A slot's preview is built once and then reused; later loads only add the full image.
        if (picture.isValid() && ! hasPreview)
            preview = reducedImage (picture, previewSide);
        if (picture.isValid() && wantsFull)
            full = reducedImage (picture, fullSide);
    }
    catch (...)
    {
        // Any exception during decoding leaves all three images empty, so the slot ends up marked
        // failed.
        picture = {};
        preview = {};
        full = {};
    }

    const bool decoded = picture.isValid();
    juce::Image evicted;
    {
        const juce::ScopedLock sl (lock);
        auto& slot = slots[(size_t) slotIndex];
        slot.loading = false;

        // Results and counters are stored only when no edition change or artwork install happened
        // during the load.
        if (epoch == editionEpoch)
        {
            // Once a slot is failed, request stops queuing it.
            slot.failed = ! decoded;
            ++counters.decodes;
            counters.messageThreadDecodes += onMessageThread ? 1 : 0;
            counters.decodeMilliseconds += juce::Time::getMillisecondCounterHiRes() - started;

            if (preview.isValid())
                slot.preview = preview;

            if (full.isValid())
            {
                int held = 0;
                int leastRecent = -1;
                for (int i = 0; i < slotCount; ++i)
                {
                    const auto& other = slots[(size_t) i];
                    if (! other.full.isValid())
                        continue;
                    ++held;
                    if (leastRecent < 0 || other.useSequence < slots[(size_t) leastRecent].useSequence)
                        leastRecent = i;
                }

                // When the number of held full images has reached maximumFullImages, the least
                // recently used one is taken out before this slot's image is stored.
                if (held >= maximumFullImages && leastRecent >= 0)
                    evicted = std::exchange (slots[(size_t) leastRecent].full, juce::Image());

                slot.full = full;
                slot.useSequence = ++sequence;
                slot.wantsFull = false;
            }

            // A large request that came in while a preview was loading.
            if (decoded && slot.wantsFull)
            {
                slot.queued = true;
                slot.requestSequence = ++sequence;
            }
        }
    }

    // The evicted image is released here, outside the lock.
    evicted = {};
    // Each finished load wakes awaitSettled so it can re-check the pending count.
    activity.signal();
}

void GearArtworkCache::handleAsyncUpdate()
{
    // Targets whose component has been deleted are dropped first; every remaining live component
    // is then repainted on the message thread.
    repaintTargets.erase (std::remove_if (repaintTargets.begin(), repaintTargets.end(),
                                          [] (const auto& target) { return target == nullptr; }),
                          repaintTargets.end());

    for (auto& target : repaintTargets)
        if (auto* component = target.getComponent())
            component->repaint();
}

} // namespace ombrel
