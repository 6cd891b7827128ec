/*
 * Tests GearArtworkCache, the process-wide store that maps an effect kind, model and edition to a
 * picture name and a shared slot. It decodes pictures on a loader thread and hands out either a
 * preview reduced to 384 px on its longer side or a full image of up to 1024 px. Each test
 * installs its own pictures through freshCache, which empties every slot and resets the counters.
 * It then polls request or stats through waitForCache until the loader has done its work. The
 * cases cover slot sharing, deferred full loads, duplicate requests, eviction, failed and damaged
 * pictures, the edition check, reduction and repaint of registered components.
 */
#include "ArtworkTestSupport.h"
#include "support/AllocationGuard.h"
#include "support/Snapshot.h"
#include "ui/UiTestSupport.h"

#include "ui/GearArtworkCache.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace gearArtworkCacheTest
{
using ombrel::GearArtworkCache;
using ombrel::gearResourceName;

namespace
{
using namespace korvane::test;

/** A PNG chunk: length, type, data and the CRC over type and data. */
void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    // A chunk is its data length, the four type bytes, the data, then a CRC over type and data
    // together, which is why type and data are joined before being written and hashed.
    out.writeIntBigEndian ((int) data.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    // zlib's crc32 seeded with 0 gives the standard CRC-32 that PNG chunks carry.
    const auto crc = crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize());
    out.writeIntBigEndian ((int) crc);
}

/** A well-formed PNG header declaring `width` x `height` px of 8-bit RGBA, followed by a few bytes of pixels. */
juce::MemoryBlock pngDeclaring (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    const unsigned char rest[] { 8, 6, 0, 0, 0 }; // depth, RGBA, deflate, adaptive filter, no interlace
    header.write (rest, sizeof (rest));
    appendChunk (out, "IHDR", header.getMemoryBlock());

    // The pixel data is one filter byte and the four bytes of one RGBA pixel, far less than the
    // header declares. A decoder that sized its buffer from the header alone would allocate width
    // x height x 4 bytes, 40 000 000 000 for the largest case.
    const unsigned char row[] { 0, 1, 2, 3, 4 };
    // compress reads packedSize as the room in packed and writes back the compressed length used
    // for the IDAT chunk; 64 bytes is ample for five input bytes.
    uLongf packedSize = 64;
    unsigned char packed[64];
    compress (packed, &packedSize, row, sizeof (row));
    appendChunk (out, "IDAT", juce::MemoryBlock (packed, packedSize));
    appendChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

juce::Colour centreOf (const juce::Image& image)
{
    // Reads the middle pixel, away from any edge blending when an image is reduced.
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

TEST (GearArtworkCacheTest, PictureNamesFollowKindModelAndEdition)
{
    struct Case
    {
        int edition, kind, model;
        const char* name; // null: no picture
    };
    // Negative models still map to a picture (forge_png, echo_png), while kind 36 and kind -1 have
    // none.
    const Case cases[] {
        { 0, 0, 0, "hush_png" },           { 0, 3, 1, "highgain_png" },
        { 0, 3, -4, "forge_png" },         { 0, 4, 1, "edge_png" },
        { 0, 4, 9, "clean_png" },          { 1, 4, 1, "bass_amp_warm_png" },
        { 1, 4, 3, "nam_amp_png" },        { 1, 4, 7, "bass_amp_png" },
        { 2, 4, 2, "acoustic_preamp_clear_png" },
        { 0, 5, 2, "ir_loader_png" },      { 1, 5, 2, "ir_loader_png" },
        { 1, 5, 3, "bass_cab_tight_png" }, { 2, 5, 1, "acoustic_body_warm_png" },
        { 2, 5, 0, "acoustic_body_png" },  { 0, 6, 1, "echo_tape_png" },
        { 0, 6, -1, "echo_png" },          { 0, 7, 3, "bloom_shimmer_png" },
        { 0, 8, 2, "eq_tilt_png" },        { 0, 28, 2, "neon_png" },
        { 0, 28, 11, "synth_consolebass_png" },
        { 0, 32, 3, "power_modern_png" },  { 0, 33, 5, "nam_zodod_png" },
        { 0, 35, 3, "acoustic_sim_parlor_pick_png" },
        { 0, 27, 0, "compass_png" },       { 0, 36, 0, nullptr },
        { 0, -1, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.edition) + " " + juce::String (c.kind) + "/" + juce::String (c.model));
        // The edition is process-wide; the scope sets it for this case only and restores the
        // previous one at the end of each iteration.
        ScopedEdition edition (c.edition);
        EXPECT_STREQ (gearResourceName (c.kind, c.model), c.name);
    }
}

TEST (GearArtworkCacheTest, SlotsAreSharedByModelsThatShareAPicture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int edition, kind, model, slot;
    };
    // Models 0, 1, 2 and 20 of kind 28 key to slot 336 while model 3 gets 339; -1 marks a kind or
    // model with no slot.
    const Case cases[] {
        { 0, 28, 0, 336 }, { 0, 28, 1, 336 }, { 0, 28, 2, 336 }, { 0, 28, 20, 336 }, { 0, 28, 3, 339 },
        { 0, 6, 1, 73 },   { 0, 6, 12, 72 },  { 1, 4, 5, 48 },   { 1, 4, 1, 49 },    { 2, 5, 7, 60 },
        { 0, 40, 0, -1 },  { 0, -1, 0, -1 },  { 0, 36, 3, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.edition) + " " + juce::String (c.kind) + "/" + juce::String (c.model));
        ScopedEdition edition (c.edition);
        EXPECT_EQ (GearArtworkCache::keyFor (c.kind, c.model), c.slot);
    }

    auto& cache = freshCache ({ { "neon_png", pngPicture (60, 40, juce::Colours::red) } });
    for (int kind : { 40, -1 })
    {
        // Neither a preview nor a full request on a kind without a slot returns an image.
        EXPECT_FALSE (cache.request (kind, 0, false).isValid());
        EXPECT_FALSE (cache.request (kind, 0, true).isValid());
    }
    EXPECT_EQ (cache.stats().pending, 0) << "a kind without a slot queues nothing";

    // Three models, one picture: one load serves all three.
    EXPECT_FALSE (cache.request (28, 1, false).isValid());
    // The load was started through model 1; polling with model 20 shows the same slot serves it,
    // and decodes stays at 1 for all three models.
    ASSERT_TRUE (waitForCache ([&] { return cache.request (28, 20, false).isValid(); }));
    EXPECT_TRUE (cache.request (28, 0, false).isValid());
    EXPECT_TRUE (cache.request (28, 2, false).isValid());
    EXPECT_EQ (cache.stats().decodes, 1);
}

TEST (GearArtworkCacheTest, FullRequestOnAPreviewOnlySlotGivesThePreviewNowAndTheFullImageLater)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& cache = freshCache ({ { "echo_tape_png", pngPicture (1536, 1024, juce::Colours::orange) } });

    EXPECT_FALSE (cache.request (6, 1, false).isValid()) << "nothing is decoded yet";
    ASSERT_TRUE (waitForCache ([&] { return cache.request (6, 1, false).isValid(); }));
    ASSERT_TRUE (waitUntilSettled());

    const auto preview = cache.request (6, 1, false);
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (384, 256)) << "1536 x 1024 reduced to 384 on its longer side";
    EXPECT_EQ (centreOf (preview), juce::Colours::orange);

    // A full request on a slot holding only a preview returns that preview at once and queues the
    // full load.
    const auto first = cache.request (6, 1, true);
    EXPECT_EQ (first.getWidth(), 384) << "the preview at once";
    ASSERT_TRUE (waitForCache ([&] { return cache.stats().fullImages == 1; }));
    ASSERT_TRUE (waitUntilSettled());

    const auto full = cache.request (6, 1, true);
    // 1536 x 1024 scaled to 1024 on its longer side: 1024 x 1024 / 1536 = 682.67, rounded to 683.
    EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (1024, 683));
    EXPECT_EQ (cache.request (6, 1, false).getWidth(), 384) << "a small request still gets the preview";

    // 384 x 256 and 1024 x 683 pixels of four bytes; two load attempts on the loader thread.
    const auto stats = cache.stats();
    EXPECT_EQ (stats.previewImages, 1);
    EXPECT_EQ (stats.fullImages, 1);
    EXPECT_EQ (stats.pending, 0);
    EXPECT_EQ (stats.failed, 0);
    EXPECT_EQ (stats.decodes, 2);
    // Both decodes ran on the loader, none on the message thread.
    EXPECT_EQ (stats.messageThreadDecodes, 0);
    // (98 304 + 699 392) x 4 = 3 190 784 bytes.
    EXPECT_EQ (stats.decodedBytes, (384 * 256 + 1024 * 683) * 4);
    EXPECT_GE (stats.decodeMilliseconds, 0.0);
}

TEST (GearArtworkCacheTest, RequestsWhileASlotIsPendingQueueNothingMore)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& cache = freshCache ({ { "bloom_png", pngPicture (800, 600, juce::Colours::green) } });

    // Whether each later request finds the slot queued, loading or done, it never starts a second load.
    for (int i = 0; i < 50; ++i)
        cache.request (7, 0, true);

    ASSERT_TRUE (waitForCache ([&] { return cache.stats().fullImages == 1; }));
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (cache.stats().decodes, 1);
    EXPECT_EQ (cache.stats().previewImages, 1) << "the one load stored the preview and the full image";
}

TEST (GearArtworkCacheTest, AFifthFullImageEvictsTheLeastRecentlyUsed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int kinds[] { 0, 1, 2, 9, 10 };
    const char* names[] { "hush_png", "even_png", "ember_png", "tidal_png", "flux_png" };
    std::map<juce::String, juce::MemoryBlock> artwork;
    for (const auto* name : names)
        artwork[name] = pngPicture (1200, 800, juce::Colours::grey);
    auto& cache = freshCache (std::move (artwork));

    // Each poll calls request again, so the kind being loaded is also the most recently used when
    // its full image arrives.
    const auto loadFull = [&] (int kind) {
        cache.request (kind, 0, true);
        return waitForCache ([&] { return cache.request (kind, 0, true).getWidth() == 1024; });
    };

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (loadFull (kinds[i]));
    // Four full images are held, loaded in the order 0, 1, 2, 9.
    EXPECT_EQ (cache.stats().fullImages, 4);

    // Handing out kind 0's full image makes kind 1 the least recently used.
    EXPECT_EQ (cache.request (0, 0, true).getWidth(), 1024);
    // The fifth full image pushes the count past four, so the least recently used one, kind 1, is
    // dropped.
    ASSERT_TRUE (loadFull (kinds[4]));
    ASSERT_TRUE (waitUntilSettled());

    EXPECT_EQ (cache.stats().fullImages, 4);
    for (int kind : { 0, 2, 9, 10 })
        EXPECT_EQ (cache.request (kind, 0, true).getWidth(), 1024) << kind;
    EXPECT_EQ (cache.request (1, 0, true).getWidth(), 384) << "the evicted slot keeps its preview and loads again";
    // Previews are not evicted: five kinds keep five previews.
    EXPECT_EQ (cache.stats().previewImages, 5);
}

TEST (GearArtworkCacheTest, FailedSlotsStayFailedUntilTheNextContentInstall)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // No pictures are installed, so kind 12's load can only fail.
    auto& cache = freshCache();

    EXPECT_FALSE (cache.request (12, 0, false).isValid());
    ASSERT_TRUE (waitForCache ([&] { return cache.stats().failed == 1; }));
    ASSERT_TRUE (waitUntilSettled());

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (cache.request (12, 0, true).isValid());
    EXPECT_EQ (cache.stats().pending, 0) << "a failed slot is not queued again";
    // Only the first failed attempt counted as a decode.
    EXPECT_EQ (cache.stats().decodes, 1);

    // Installing content resets the counters and the failed slot, so kind 12 can load from the new
    // picture.
    cache.installContentArtwork ({ { "pulse_png", pngPicture (100, 50, juce::Colours::blue) } });
    const auto emptied = cache.stats();
    EXPECT_EQ (emptied.failed, 0);
    EXPECT_EQ (emptied.decodes, 0);
    EXPECT_EQ (emptied.previewImages, 0);

    ASSERT_TRUE (waitForCache ([&] { return cache.request (12, 0, false).isValid(); }));
    EXPECT_EQ (centreOf (cache.request (12, 0, false)), juce::Colours::blue);
    EXPECT_EQ (cache.request (12, 0, false).getBounds(), juce::Rectangle<int> (100, 50)) << "never enlarged";

    // A new install empties decoded slots too.
    cache.installContentArtwork ({});
    EXPECT_EQ (cache.stats().previewImages, 0);
    EXPECT_FALSE (cache.request (12, 0, false).isValid());
}

TEST (GearArtworkCacheTest, DamagedOrOversizedPicturesFailWithoutALargeAllocation)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto good = pngPicture (64, 64, juce::Colours::white);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Cut after its header keeps 33 bytes: 8 signature bytes plus the 25-byte header chunk (4
    // length, 4 type, 13 data, 4 CRC). Cut in its pixels drops the last 20 bytes, which include
    // the 12-byte end chunk. 9000 x 10 declares only 360 000 bytes of pixels yet is also expected
    // to fail.
    const Case cases[] {
        { "declares 100000 x 100000 px", pngDeclaring (100000, 100000) },
        { "declares 9000 x 10 px", pngDeclaring (9000, 10) },
        { "cut after its header", juce::MemoryBlock (good.getData(), 33) },
        { "cut in its pixels", juce::MemoryBlock (good.getData(), good.getSize() - 20) },
        { "not a picture", juce::MemoryBlock ("hello", 5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a fresh cache, so failed and decodes count this case only.
        auto& cache = freshCache ({ { "ember_png", c.bytes } });
        {
            // The watch records the largest allocation made while it is in scope; the size checks
            // run only where it can see malloc, and require the failed load to stay under 16 MiB.
            LargestAllocationWatch watch;
            cache.request (2, 0, true);
            ASSERT_TRUE (waitForCache ([&] { return cache.stats().failed == 1; }));
            ASSERT_TRUE (waitUntilSettled());
            if (largestAllocationWatchSeesMalloc())
            {
                EXPECT_GT (watch.largest(), 0u) << "the watch saw the load's own allocations";
                EXPECT_LT (watch.largest(), (size_t) 16 << 20) << "no buffer for the declared pixels";
            }
        }
        // The failed slot gives no preview either, and no second load was made.
        EXPECT_FALSE (cache.request (2, 0, false).isValid());
        EXPECT_EQ (cache.stats().decodes, 1);
    }
}

TEST (GearArtworkCacheTest, PicturesDecodedForAnotherEditionAreNotShown)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Edition 0 maps kind 4 model 1 to edge_png; edition 1 maps it to bass_amp_warm_png.
    ScopedEdition guitar (0);
    auto& cache = freshCache ({ { "edge_png", pngPicture (90, 60, juce::Colours::red) },
                                { "bass_amp_warm_png", pngPicture (90, 60, juce::Colours::blue) } });

    ASSERT_TRUE (waitForCache ([&] { return cache.request (4, 1, false).isValid(); }));
    EXPECT_EQ (centreOf (cache.request (4, 1, false)), juce::Colours::red);

    // With the red picture still stored, the request in edition 1 must not return it and must load
    // the blue one instead.
    ScopedEdition bass (1);
    ASSERT_TRUE (waitForCache ([&] { return cache.request (4, 1, false).isValid(); }));
    EXPECT_EQ (centreOf (cache.request (4, 1, false)), juce::Colours::blue);
}

TEST (GearArtworkCacheTest, ReductionKeepsProportionsAndNeverEnlarges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int width, height, maxSide, expectedWidth, expectedHeight;
    };
    const Case cases[] {
        { 1536, 1024, 384, 384, 256 }, { 1000, 3000, 1024, 341, 1024 }, { 200, 100, 384, 200, 100 },
        { 5000, 2, 384, 384, 1 },
    };
    for (const auto& c : cases)
    {
        juce::Image source (juce::Image::RGB, c.width, c.height, false);
        source.clear (source.getBounds(), juce::Colours::purple);
        const auto reduced = GearArtworkCache::reducedImage (source, c.maxSide);
        EXPECT_EQ (reduced.getBounds(), juce::Rectangle<int> (c.expectedWidth, c.expectedHeight));
        // Even an RGB source comes back as ARGB.
        EXPECT_EQ (reduced.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (centreOf (reduced), juce::Colours::purple);
    }
    EXPECT_FALSE (GearArtworkCache::reducedImage ({}, 384).isValid());
}

namespace
{
// Counts paint calls so the test can tell whether the cache's repaint reached the component.
struct PaintCounter : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }
    int paints = 0;
};
} // namespace

TEST (GearArtworkCacheTest, ALoadRepaintsTheRegisteredComponentsAndForgetsDeletedOnes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& cache = freshCache ({ { "orbit_png", pngPicture (50, 50, juce::Colours::yellow) } });
    pumpMessagesUntil ([] { return false; }, 20); // the install's own repaint request

    PaintCounter shown;
    shown.setBounds (0, 0, 60, 40);
    // On the desktop the component gets real paint calls from the message loop.
    shown.addToDesktop (0);
    shown.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown.paints > 0; }, 5000));

    // This component is registered and then deleted, so its entry must be dropped rather than
    // repainted.
    auto gone = std::make_unique<juce::Component>();
    cache.repaintTargets.emplace_back (&shown);
    cache.repaintTargets.emplace_back (gone.get());
    gone.reset();

    shown.paints = 0;
    // Kind 11 loads the only installed picture.
    cache.request (11, 0, false);
    ASSERT_TRUE (waitForCache ([&] { return cache.request (11, 0, false).isValid(); }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shown.paints > 0; }, 5000)) << "the stored picture repaints";
    ASSERT_EQ (cache.repaintTargets.size(), 1u);
    EXPECT_EQ (cache.repaintTargets.front().getComponent(), &shown);
    // The cache outlives the test, so its list is emptied before the registered component is
    // destroyed.
    cache.repaintTargets.clear();
}

} // namespace gearArtworkCacheTest
