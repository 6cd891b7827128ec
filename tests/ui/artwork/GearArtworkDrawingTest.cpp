/*
 * Tests the gear painters. drawGearArtwork draws an effect's cached picture, asks for the full
 * image in large areas and writes the delay time on the echo picture. drawVectorGearArtwork draws
 * a scaled casing with model labels. GearPortrait is checked for the model and delay time it reads
 * from a State, and for fading and tagging a bypassed effect. Most tests render, let the cache's
 * loader settle, render again and measure painted bounds, the width of a text run or a centre
 * colour. A contact sheet of every kind per edition is also written to snapshot files.
 */
#include "ArtworkTestSupport.h"
#include "support/Snapshot.h"
#include "ui/UiTestSupport.h"

#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ThemeColour.h"
#include "ui/GearArtwork.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"

#include <gtest/gtest.h>

#include <set>

namespace gearArtworkDrawingTest
{
using ombrel::drawGearArtwork;
using ombrel::drawVectorGearArtwork;
using ombrel::GearPortrait;

namespace
{
using namespace korvane::test;

// Opaque black is render's default backdrop; echoGrey is the flat colour of the test echo
// pictures, so a pixel far from it was drawn over the picture.
const juce::Colour backdrop (0xff000000);
const juce::Colour echoGrey (0xff808080);

template <typename Paint>
juce::Image render (int width, int height, Paint&& paint, juce::Colour background = backdrop)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // A transparent background leaves the image cleared, so paintedBounds sees only what the
    // painter drew.
    if (! background.isTransparent())
        g.fillAll (background);
    paint (g);
    return image;
}

/** The smallest rectangle holding every pixel that is not fully transparent. */
juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    // Left and top start past the last pixel and right and bottom at -1, so the first painted
    // pixel sets all four; right still at -1 means nothing was painted and an empty rectangle is
    // returned.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

/** Width of the run of columns in `band` that hold a pixel accepted by `isText`. */
int textSpan (const juce::Image& image, juce::Rectangle<int> band, const std::function<bool (juce::Colour)>& isText)
{
    // Scans columns left to right and stops each column at its first accepted pixel; the span runs
    // from the first to the last such column, gaps between glyphs included, so hits in columns 10
    // and 25 give 16.
    int first = -1, last = -1;
    for (int x = band.getX(); x < band.getRight(); ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
            if (isText (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

float boldWidth (const juce::String& text, float height)
{
    // Width of the string in the bold interface typeface at that height, the reference that
    // measured spans are compared to.
    return juce::Font (ombrel::interfaceTypefaceName, height, juce::Font::bold).getStringWidthFloat (text);
}

/** Draws once, lets the loader finish what the paint asked for, and draws again. */
template <typename Paint>
juce::Image renderSettled (int width, int height, Paint&& paint)
{
    // The first paint only queues loads and draws whatever is already stored; its image is
    // discarded.
    render (width, height, paint);
    EXPECT_TRUE (waitUntilSettled());
    return render (width, height, paint);
}
} // namespace

TEST (GearArtworkDrawingTest, LargeAreasAskForTheFullImage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        float width, height;
        bool full;
    };
    // 180 x 190 is the largest area that keeps to the preview: one pixel wider (181) or taller
    // (191) asks for the full image.
    const Case cases[] { { 180, 190, false }, { 181, 100, true }, { 100, 191, true }, { 60, 40, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // A fresh cache for each case, so fullImages counts only this draw.
        auto& cache = freshCache ({ { "hush_png", pngPicture (1200, 800, juce::Colours::grey) } });
        render (400, 400, [&] (juce::Graphics& g) { drawGearArtwork (g, 0, 0, { 0, 0, c.width, c.height }, 0.0); });
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_EQ (cache.stats().fullImages, c.full ? 1 : 0);
        // The preview is loaded in every case, with or without a full image.
        EXPECT_EQ (cache.stats().previewImages, 1);
    }
}

TEST (GearArtworkDrawingTest, TheEchoPictureShowsTheDelayTimeOnItsDisplay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    freshCache ({ { "echo_png", pngPicture (1536, 1024, echoGrey) },
                  { "echo_tape_png", pngPicture (1536, 1024, echoGrey) },
                  { "echo_pingpong_png", pngPicture (1536, 1024, echoGrey) },
                  { "echo_analog_png", pngPicture (1536, 1024, echoGrey) } });

    struct Case
    {
        int model;
        float destinationWidth;
        double delayMs;
        const char* shown; // null: no display
    };
    // Model 0 shows 375 at 100 px and 375 ms at 200 px, but nothing at 45 px or with no delay
    // time; models 1 to 3 never show a display.
    const Case cases[] {
        { 0, 100, 375, "375" },   { 0, 200, 375, "375 ms" }, { 0, 45, 375, nullptr }, { 0, 100, 0, nullptr },
        { 1, 200, 375, nullptr }, { 2, 200, 375, nullptr },  { 3, 200, 375, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.model) + " at " + juce::String (c.destinationWidth) + " px, "
                      + juce::String (c.delayMs) + " ms");
        // A tall area: the useful part (1432 x 792) fills its width and is centred vertically.
        const float areaHeight = 220.0f;
        const juce::Rectangle<float> area (0.0f, 0.0f, c.destinationWidth, areaHeight);
        const auto image = renderSettled ((int) c.destinationWidth, (int) areaHeight, [&] (juce::Graphics& g) {
            drawGearArtwork (g, 6, c.model, area, c.delayMs);
        });

        // For 200 px: dh = 200 x 792 / 1432 = 110.6 and dy = (220 - 110.6) / 2 = 54.7, so the
        // display is at about (62, 69.4), sized 74.6 x 12.7 px.
        const float dh = c.destinationWidth * 792.0f / 1432.0f;
        const float dy = (areaHeight - dh) / 2.0f;
        const juce::Rectangle<float> display (0.31f * c.destinationWidth, dy + 0.133f * dh, 0.373f * c.destinationWidth,
                                              0.115f * dh);
        const auto centre = image.getPixelAt ((int) display.getCentreX(), (int) display.getCentreY());

        if (c.shown == nullptr)
        {
            // Without a display the centre keeps the picture's grey, within 2 per channel.
            EXPECT_LE (colourDistance (centre, echoGrey), 2) << "the picture without a display";
            continue;
        }

        // Just inside its left edge the display has its own fixed colour, not the picture's grey.
        EXPECT_EQ (image.getPixelAt ((int) display.getX() + 1, (int) display.getCentreY()), juce::Colour (0xff06121c));
        // Text pixels are the bright, bluish ones on the display.
        const auto span = textSpan (image, display.toNearestInt(), [] (juce::Colour p) {
            return p.getBlue() > 150 && p.getGreen() > 110 && p.getRed() > 60;
        });
        // At 200 px the font is 0.76 x 12.7 = 9.7 px tall.
        const auto fontHeight = 0.76f * display.getHeight();
        const auto expected = boldWidth (c.shown, fontHeight);
        const auto other = boldWidth (juce::String (c.shown) == "375" ? "375 ms" : "375", fontHeight);
        EXPECT_NEAR (span, expected, 3.0f);
        // The other text's width must differ by more than 4 px, so a match cannot come from the
        // wrong text.
        EXPECT_GT (std::abs (span - other), 4.0f);
    }
}

TEST (GearArtworkDrawingTest, VectorCasingsKeepTheirProportionsInAnyArea)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* family;
        int kind, model;
        float W, H;
        int areaWidth, areaHeight;
    };
    // The unknown kind 40 is expected to use the 112 x 142 casing. The narrow and flat areas check
    // that the casing scales to the tighter side, e.g. s = 40 / 120 = 0.33 for the gate at 40 x
    // 300.
    const Case cases[] {
        { "delay", 6, 0, 174, 108, 364, 364 },  { "delay model 3", 6, 3, 174, 108, 364, 364 },
        { "shimmer", 7, 3, 174, 108, 364, 364 }, { "room", 7, 0, 112, 142, 364, 364 },
        { "wah", 14, 0, 80, 174, 364, 364 },    { "volume", 15, 1, 80, 174, 364, 364 },
        { "boost", 16, 0, 84, 142, 364, 364 },  { "rotary", 13, 0, 174, 108, 364, 364 },
        { "gate", 0, 0, 112, 142, 364, 364 },   { "arpeggiator", 30, 0, 174, 108, 364, 364 },
        { "unknown", 40, 0, 112, 142, 364, 364 }, { "narrow", 0, 0, 112, 142, 40, 300 },
        { "flat", 6, 0, 174, 108, 600, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        const auto image = render (c.areaWidth, c.areaHeight, [&] (juce::Graphics& g) {
            drawVectorGearArtwork (g, c.kind, c.model, { 0.0f, 0.0f, (float) c.areaWidth, (float) c.areaHeight });
        }, juce::Colours::transparentBlack);

        // The casing box of (W + 8) x (H + 8) units fits the area; the frame starts at unit (4, 3) and the shadow
        // reaches 2 units right and 4 units down.
        const float s = std::min ((float) c.areaWidth / (c.W + 8.0f), (float) c.areaHeight / (c.H + 8.0f));
        // For the delay at 364 x 364: s = min (364 / 182, 364 / 116) = 2, fx = 0 and fy = (364 -
        // 232) / 2 = 66, so the bounds are expected at (8, 72) sized 352 x 224.
        const float fx = ((float) c.areaWidth - s * (c.W + 8.0f)) / 2.0f;
        const float fy = ((float) c.areaHeight - s * (c.H + 8.0f)) / 2.0f;
        const auto bounds = paintedBounds (image);
        EXPECT_NEAR (bounds.getX(), fx + 4.0f * s, 1.5f);
        EXPECT_NEAR (bounds.getY(), fy + 3.0f * s, 1.5f);
        EXPECT_NEAR (bounds.getWidth(), (c.W + 2.0f) * s, 2.0f);
        EXPECT_NEAR (bounds.getHeight(), (c.H + 4.0f) * s, 2.0f);
    }
}

TEST (GearArtworkDrawingTest, DelayAndReverbCasingsNameTheirModel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int kind, model;
        const char* text;
        const char* other;
    };
    const Case cases[] {
        { 7, 3, "SHIMMER", "ROOM" }, { 7, 0, "ROOM", "SHIMMER" },  { 7, 2, "ROOM", "SHIMMER" },
        { 6, 2, "PING / PONG", "ANALOG" }, { 6, 0, "ANALOG", "PING / PONG" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The casing gives its size in units and whether it is wide, which sets where the second
        // label sits.
        const auto casing = ombrel::gearCasing (c.kind, c.model);
        constexpr float scale = 2.0f;
        const int width = (int) ((casing.width + 8.0f) * scale);
        const int height = (int) ((casing.height + 8.0f) * scale);
        const auto image = render (width, height, [&] (juce::Graphics& g) {
            drawVectorGearArtwork (g, c.kind, c.model, { 0.0f, 0.0f, (float) width, (float) height });
        });

        // The second label's band, (12, 63 or 72, W - 24, 15) in units, in pixels.
        const float top = casing.wide ? 63.0f : 72.0f;
        // At scale 2 the band of a wide casing starts at (32, 132) px and is 30 px tall, shifted
        // by the frame's (4, 3) units.
        const juce::Rectangle<float> band ((4.0f + 12.0f) * scale, (3.0f + top) * scale, (casing.width - 24.0f) * scale,
                                           15.0f * scale);
        const auto span = textSpan (image, band.toNearestInt(), [] (juce::Colour p) {
            // Labels are near white, so only pixels above 200 on every channel count as text.
            return p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200;
        });
        EXPECT_NEAR (span, boldWidth (c.text, 9.0f) * scale, 5.0f);
        // Differing from the other model's label by more than 8 px shows which name was drawn.
        EXPECT_GT (std::abs ((float) span - boldWidth (c.other, 9.0f) * scale), 8.0f);
    }
}

TEST (GearArtworkDrawingTest, PortraitReadsModelAndDelayTimeFromItsState)
{
    struct DelayCase
    {
        bool sync;
        float bpm;
        int division;
        float time;
        double expected;
    };
    // At 120 BPM a beat is 500 ms: division 0 gives 500, 1 gives 250 and 2 gives 375, and at 60
    // BPM division 3 gives 2000. Without sync, delayTime (420) is used; the 999 in synced cases is
    // ignored.
    const DelayCase delays[] {
        { true, 120, 2, 999, 375 }, { true, 120, 0, 999, 500 }, { true, 120, 1, 999, 250 },
        { true, 60, 3, 999, 2000 }, { false, 120, 2, 420, 420 },
    };
    for (const auto& c : delays)
    {
        ombrel::State state;
        state.delaySync = c.sync;
        state.bpm = c.bpm;
        state.delayDivision = c.division;
        state.delayTime = c.time;
        EXPECT_DOUBLE_EQ (GearPortrait::delayTimeOf (state), c.expected) << c.bpm << " BPM, division " << c.division;
    }

    struct ModelCase
    {
        const char* name;
        int kind;
        std::function<void (ombrel::State&)> set;
        int expected;
    };
    // synthWave rounds to the nearest model (2.5 to 3, 2.4 to 2) and a negative amp mode gives 0,
    // while kinds 15 and 33 ignore the fields set here.
    const ModelCase models[] {
        { "synth wave 2.5", 28, [] (auto& s) { s.synthWave = 2.5f; }, 3 },
        { "synth wave 2.4", 28, [] (auto& s) { s.synthWave = 2.4f; }, 2 },
        { "delay mode", 6, [] (auto& s) { s.delayMode = 2; }, 2 },
        { "negative amp mode", 4, [] (auto& s) { s.ampMode = -3; }, 0 },
        { "volume has no model field", 15, [] (auto& s) { s.volumeCurve = 2; }, 0 },
        { "NAM pedal", 33, [] (auto& s) { s.ampMode = 2; }, 0 },
        { "acoustic simulator", 35, [] (auto& s) { s.acousticSimMode = 3; }, 3 },
        { "power amp", 32, [] (auto& s) { s.powerAmpMode = 1; }, 1 },
    };
    for (const auto& c : models)
    {
        ombrel::State state;
        c.set (state);
        EXPECT_EQ (ombrel::gearArtworkModel (state, c.kind), c.expected) << c.name;
    }
}

TEST (GearArtworkDrawingTest, PortraitFadesAndTagsOnlyABypassedEffectOfTheRig)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // No pictures are installed, so both the portrait and the direct draw show the vector casing
    // and can be compared pixel for pixel.
    freshCache();

    struct Case
    {
        const char* name;
        bool present, enabled, tagged;
    };
    // Only an effect that is present but disabled is tagged; an absent one is drawn as if playing,
    // whatever its enabled flag.
    const Case cases[] {
        { "bypassed", true, false, true },
        { "playing", true, true, false },
        { "absent and off", false, false, false },
        { "absent and on", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GearPortrait portrait;
        portrait.setBounds (0, 0, 300, 250);
        portrait.kind = 6;
        portrait.state.present[6] = c.present;
        portrait.state.enabled[6] = c.enabled;

        const auto shown = paintToImage (portrait);
        const auto direct = render (300, 250, [&] (juce::Graphics& g) {
            // The portrait is expected to draw the artwork inset 12 px at the sides and 8 px at
            // top and bottom: 300 - 24 = 276 and 250 - 16 = 234.
            drawGearArtwork (g, 6, 0, { 12.0f, 8.0f, 276.0f, 234.0f }, GearPortrait::delayTimeOf (portrait.state));
        }, juce::Colour (0xff0f1521));

        // A pixel near the top-left corner, where the tag is expected.
        const auto tagPixel = shown.getPixelAt (18, 24);
        if (c.tagged)
        {
            EXPECT_LE (colourDistance (tagPixel, ombrel::productColour (0xff333b48)), 1);
            EXPECT_FALSE (sameImages (shown, direct));
            const auto centre = direct.getPixelAt (150, 125);
            // A difference above 10 at the centre shows the bypassed picture is drawn faded.
            EXPECT_GT (colourDistance (shown.getPixelAt (150, 125), centre), 10) << "the picture is faded";
        }
        else
        {
            EXPECT_TRUE (sameImages (shown, direct)) << "full opacity, no tag";
        }
    }
}

TEST (GearArtworkDrawingTest, PortraitShowsThePictureOfTheRoundedSynthModel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    freshCache ({ { "neon_png", pngPicture (300, 200, juce::Colours::blue) },
                  { "synth_strings_png", pngPicture (300, 200, juce::Colours::red) } });

    GearPortrait portrait;
    portrait.setBounds (0, 0, 200, 200);
    portrait.kind = 28;
    // 2.5 rounds to model 3, whose picture is expected to be the red synth_strings_png rather than
    // the blue neon_png shared by models 0 to 2.
    portrait.state.synthWave = 2.5f;

    // The first paint queues the load; the second shows the stored picture.
    paintToImage (portrait);
    ASSERT_TRUE (waitUntilSettled());
    const auto image = paintToImage (portrait);
    EXPECT_EQ (image.getPixelAt (100, 100), juce::Colours::red);
}

namespace
{
/** Every effect kind of the edition, nine to a row, as the painters draw it. */
struct ContactSheet : juce::Component
{
    // Nine columns of 132 x 150 px cells over four rows.
    static constexpr int cellWidth = 132, cellHeight = 150, columns = 9;

    ContactSheet() { setSize (columns * cellWidth, 4 * cellHeight); }

    static juce::Rectangle<float> artworkArea (int kind)
    {
        // Kind 10 falls in column 1 and row 1, so its area is (138, 156) sized 120 x 124 px,
        // leaving 20 px below for its label.
        return { (float) ((kind % columns) * cellWidth + 6), (float) ((kind / columns) * cellHeight + 6),
                 (float) cellWidth - 12.0f, (float) cellHeight - 26.0f };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0f1521));
        for (int kind = 0; kind < ombrel::effectTypeCount; ++kind)
        {
            // Every cell draws model 0 with a 375 ms delay time.
            drawGearArtwork (g, kind, 0, artworkArea (kind), 375.0);
            const auto area = artworkArea (kind);
            ombrel::text (g, juce::String (kind) + " " + ombrel::effectTypeNames[(size_t) kind],
                          { area.getX(), area.getBottom() + 2.0f, area.getWidth(), 14.0f }, 9.0f,
                          juce::Colour (0xffc8cfdb), juce::Justification::centred, false);
        }
    }
};

// The sheets have one thread of their own: the cache's loader. ThreadSanitizer checks it as well on
// one edition as on three, at a third of its cost there; every other build draws all three.
#if defined(__SANITIZE_THREAD__)
constexpr int editionsDrawn = 1;
#else
constexpr int editionsDrawn = 3;
#endif

/** A picture for every name the cache can ask for in the editions drawn: one hue per kind, its name
    written in a corner. */
std::map<juce::String, juce::MemoryBlock> picturesOfEveryKind()
{
    // Names repeat across kinds, models and editions; each is encoded only once.
    std::map<juce::String, juce::MemoryBlock> pictures;
    for (int edition = 0; edition < editionsDrawn; ++edition)
    {
        ScopedEdition scope (edition);
        for (int kind = 0; kind < ombrel::effectTypeCount; ++kind)
            for (int model = 0; model < 12; ++model)
            {
                const juce::String name (ombrel::gearResourceName (kind, model));
                if (pictures.count (name) != 0)
                    continue;
                juce::Image image (juce::Image::ARGB, 300, 200, false);
                juce::Graphics g (image);
                // The hue is kind / 36, giving each kind its own colour; the contact sheet test
                // checks each cell centre against the same value.
                g.fillAll (juce::Colour::fromHSV ((float) kind / 36.0f, 0.6f, 0.8f, 1.0f));
                g.setColour (juce::Colours::white);
                g.setFont (16.0f);
                // The name sits in a 20 px strip at the top, away from the centre pixel the test
                // reads.
                g.drawText (name, 6, 4, 288, 20, juce::Justification::left);
                juce::MemoryOutputStream out;
                juce::PNGImageFormat().writeImageToStream (image, out);
                pictures[name] = out.getMemoryBlock();
            }
    }
    return pictures;
}
} // namespace

TEST (GearArtworkDrawingTest, ContactSheetOfEveryKindInEachEdition)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto pictures = picturesOfEveryKind();

    for (int edition = 0; edition < editionsDrawn; ++edition)
    {
        SCOPED_TRACE (edition);
        ScopedEdition scope (edition);
        ContactSheet sheet;

        // Without a sound library every painter draws the vector image.
        freshCache();
        // The first snapshot's paint queues loads for every kind. After the loader settles, the
        // second snapshot overwrites the same file and is the one kept.
        snapshotToPng (sheet, snapshotFolder().getChildFile ("gear-artwork-" + juce::String (edition) + "-vector.png"));
        ASSERT_TRUE (waitUntilSettled());
        const auto vector = snapshotToPng (sheet, snapshotFolder().getChildFile ("gear-artwork-" + juce::String (edition)
                                                                                  + "-vector.png"));
        ASSERT_TRUE (vector.isValid());
        // Reference drawn straight by the vector painter into the same cells, without labels.
        const auto direct = render (sheet.getWidth(), sheet.getHeight(), [&] (juce::Graphics& g) {
            g.fillAll (juce::Colour (0xff0f1521));
            for (int kind = 0; kind < ombrel::effectTypeCount; ++kind)
                drawVectorGearArtwork (g, kind, 0, ContactSheet::artworkArea (kind));
        });

        // With pictures each cell shows its kind's picture.
        freshCache (pictures);
        // The new pictures need a new paint; the first snapshot queues their loads and the second
        // shows them.
        sheet.repaint();
        snapshotToPng (sheet, snapshotFolder().getChildFile ("gear-artwork-" + juce::String (edition) + "-pictures.png"));
        ASSERT_TRUE (waitUntilSettled());
        const auto withPictures = snapshotToPng (sheet, snapshotFolder().getChildFile (
                                                            "gear-artwork-" + juce::String (edition) + "-pictures.png"));
        ASSERT_TRUE (withPictures.isValid());

        for (int kind = 0; kind < ombrel::effectTypeCount; ++kind)
        {
            const auto centre = ContactSheet::artworkArea (kind).getCentre().toInt();
            // Without pictures the centre pixel must match the direct vector drawing exactly.
            EXPECT_EQ (vector.getPixelAt (centre.x, centre.y), direct.getPixelAt (centre.x, centre.y)) << kind;
            // With pictures it must be the kind's hue within 2 per channel.
            EXPECT_LE (colourDistance (withPictures.getPixelAt (centre.x, centre.y),
                                       juce::Colour::fromHSV ((float) kind / 36.0f, 0.6f, 0.8f, 1.0f)), 2)
                << kind;
        }
    }
}

} // namespace gearArtworkDrawingTest
