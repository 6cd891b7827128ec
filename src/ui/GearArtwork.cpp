/*
 * Draws effect artwork for the inspector. drawGearArtwork asks the shared GearArtworkCache for an
 * image sized by the target area, and while none is ready it falls back to drawVectorGearArtwork.
 * The vector path does four things in order: it takes a casing size from gearCasing, scales that
 * casing into the area, fills it in a face colour derived from the catalog colour, and hands off
 * to a treadle, boost, rotary or generic pedal painter. The generic painter adds a per-kind
 * symbol. The Delay model 0 picture goes through drawEchoArtwork, which crops the picture and
 * overlays the delay time, and gearArtworkModel turns a State's mode field into the model number
 * these functions take.
 */
#include "ui/GearArtwork.h"

#include "model/EffectCatalog.h"
#include "model/State.h"
#include "ui/GearArtworkCache.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Effect kinds the drawing treats apart.
constexpr int distortion = 3, amplifier = 4, cabinet = 5, delay = 6, reverb = 7, equalizer = 8, chorus = 9,
              flanger = 10, phaser = 11, tremolo = 12, rotary = 13, wah = 14, volume = 15, boost = 16, fuzz = 17,
              vibrato = 18, ringMod = 19, bitcrusher = 20, autoSwell = 21, resonantFilter = 22, stereoWidth = 23,
              tapeSaturation = 24, limiter = 25, octaver = 26, autoPan = 27, guitarSynth = 28, arpeggiator = 30,
              stutter = 31, powerAmp = 32, namZodod = 33, acousticSimulator = 35;

// Largest area that still draws the preview; anything larger asks for the full image.
constexpr float previewWidth = 180.0f;
// An area counts as large when either side exceeds these limits. For example, 180 x 190 still
// draws the preview, while 181 x 100 asks for the full image.
constexpr float previewHeight = 190.0f;

// The echo picture is a 1536 x 1024 design whose useful part is this rectangle.
constexpr float echoDesignWidth = 1536.0f, echoDesignHeight = 1024.0f;
// The rectangle is in design units, and drawEchoArtwork scales it by the decoded image's real
// size. A picture decoded at 768 x 512 (half size) therefore crops 26, 57, 716 x 396.
const juce::Rectangle<float> echoUsefulPart { 52.0f, 114.0f, 1432.0f, 792.0f };
// These are drawn widths in pixels. At or below smallestEchoDisplay no delay display is painted,
// and only above echoUnitsWidth does the number get its " ms" suffix.
constexpr float smallestEchoDisplay = 45.0f;
constexpr float echoUnitsWidth = 180.0f;

const juce::Colour labelColour { 0xffeef1ef };
const juce::Colour symbolColour = juce::Colour (0xff14202b).withAlpha (0.65f);

ProductFlavor edition()
{
    // The read uses relaxed ordering, and values outside 0..2 fall back to the guitar flavor, so
    // effectInfo only ever receives 0, 1 or 2.
    const int flavor = selectedRigInstrument.load (std::memory_order_relaxed);
    return flavor >= 0 && flavor <= 2 ? (ProductFlavor) flavor : ProductFlavor::guitar;
}

/** Bold text of `size` units fitted on one line into `area` rounded to whole units, never squeezed. */
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float size, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (juce::Font (interfaceTypefaceName, size, juce::Font::bold));
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}

void disc (juce::Graphics& g, float x, float y, float w, float h)
{
    g.fillEllipse (x, y, w, h);
}

void knob (juce::Graphics& g, float cx, float cy, float r)
{
    // Layers go back to front: a shadow 2 units lower, the gradient body lit from the top-left, a
    // thin rim, a dark cap inset 3 units, and a pointer line at the top. Callers pass radii from
    // 10 to 23.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    disc (g, cx - r, cy - r + 2.0f, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff778188), cx - r, cy - r,
                                             juce::Colour (0xff0e151b), cx + r, cy + r, false));
    disc (g, cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xff9eaaad));
    g.drawEllipse (cx - r + 1.0f, cy - r + 1.0f, 2.0f * r - 2.0f, 2.0f * r - 2.0f, 0.8f);
    g.setColour (juce::Colour (0xff17232d));
    disc (g, cx - r + 3.0f, cy - r + 3.0f, 2.0f * r - 6.0f, 2.0f * r - 6.0f);
    g.setColour (juce::Colour (0xffedf0e4));
    g.drawLine (cx, cy - r + 4.0f, cx, cy - r + 8.0f, 1.7f);
}

void footswitch (juce::Graphics& g, float cx, float cy)
{
    // The footswitch has a fixed 18-unit ring and a 10-unit gradient cap centred on (cx, cy),
    // whatever the casing size.
    g.setColour (juce::Colour (0xffc3cbcd));
    disc (g, cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour (juce::Colour (0xff444e54));
    g.drawEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffafcf8), cx - 5.0f, cy - 5.0f,
                                             juce::Colour (0xff5f6b71), cx + 5.0f, cy + 5.0f, false));
    disc (g, cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

void casing (juce::Graphics& g, float W, float H, juce::Colour face)
{
    // Everything is painted in casing units. The layers are a shadow offset by (2, 4), a metal
    // shell, a face inset 2.5 units that shades from a lighter to a darker tint of face, faint
    // horizontal lines every 3 units, and an inner edge line.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (2.0f, 4.0f, W, H, 9.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaeb5b8), 0.0f, 0.0f, juce::Colour (0xff303637), W, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 8.0f);

    g.setGradientFill (juce::ColourGradient (face.brighter (0.24f), 0.0f, 0.0f, face.darker (0.6f), W, H, false));
    g.fillRoundedRectangle (2.5f, 2.5f, W - 5.0f, H - 5.0f, 6.0f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    for (float y = 4.0f; y < H - 4.0f; y += 3.0f)
        g.drawLine (5.0f, y, W - 5.0f, y, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawRoundedRectangle (3.0f, 3.0f, W - 6.0f, H - 6.0f, 6.0f, 1.0f);

    // The screws are 4-unit discs inset 5 units from each corner, so x = W - 9 puts the right
    // screw's far edge at W - 5. Each slot is a short horizontal line.
    for (const auto& [x, y] : { std::pair { 5.0f, 5.0f }, std::pair { W - 9.0f, 5.0f }, std::pair { 5.0f, H - 9.0f },
                                std::pair { W - 9.0f, H - 9.0f } })
    {
        g.setColour (juce::Colour (0xff22282c));
        disc (g, x, y, 4.0f, 4.0f);
        g.setColour (juce::Colour (0xffa7adb0));
        g.drawLine (x + 1.0f, y + 2.0f, x + 3.0f, y + 2.0f, 0.7f);
    }
}

void treadle (juce::Graphics& g, int kind, float W, float H, const char* name)
{
    // The pad is a fixed 145-unit block starting 11 units down, so its height does not follow H.
    g.setColour (juce::Colour (0xff171c20));
    g.fillRoundedRectangle (10.0f, 11.0f, W - 20.0f, 145.0f, 10.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff454d52), 12.0f, 14.0f,
                                             juce::Colour (0xff11191e), W - 12.0f, 150.0f, false));
    g.fillRoundedRectangle (13.0f, 14.0f, W - 26.0f, 138.0f, 7.0f);

    const float step = kind == wah ? 7.0f : 10.0f;
    // Grooves run from y = 24 while y < H - 36. With H = 174 from gearCasing that limit is 138,
    // which gives 17 grooves for wah at 7-unit spacing and 12 for volume at 10-unit spacing.
    for (float y = 24.0f; y < H - 36.0f; y += step)
    {
        g.setColour (juce::Colour (0xff080e12));
        g.fillRoundedRectangle (18.0f, y, W - 36.0f, 3.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawLine (18.0f, y + 3.0f, W - 18.0f, y + 3.0f, 1.0f);
    }

    // The name sits in a 13-unit strip 19 units above the bottom edge.
    label (g, name, { 8.0f, H - 19.0f, W - 16.0f, 13.0f }, 10.0f, labelColour);
}

void boostPedal (juce::Graphics& g, float W)
{
    // Positions are absolute and laid out for the 84 x 142 boost casing. The title, large knob,
    // light and footswitch all share the centre line W / 2.
    label (g, "LIFT", { 9.0f, 12.0f, W - 18.0f, 18.0f }, 16.0f, juce::Colour (0xff302d26));
    knob (g, W / 2.0f, 56.0f, 23.0f);
    g.setColour (juce::Colour (0xff272a2a));
    disc (g, W / 2.0f - 2.0f, 94.0f, 4.0f, 4.0f);
    footswitch (g, W / 2.0f, 116.0f);
}

void rotaryCabinet (juce::Graphics& g, float W)
{
    // Only the title follows W. The grille, its nine slats at y = 37, 43, ..., 85, and the knob
    // and footswitch stacked at x = 135 all use fixed coordinates laid out for the 174-unit
    // landscape casing.
    label (g, "ROTOR", { 12.0f, 10.0f, W - 24.0f, 16.0f }, 15.0f, labelColour);
    g.setColour (juce::Colour (0xff352f2a));
    g.fillRoundedRectangle (12.0f, 33.0f, 92.0f, 59.0f, 4.0f);
    g.setColour (juce::Colour (0xffa18b71));
    for (float y = 37.0f; y <= 85.0f; y += 6.0f)
        g.drawLine (15.0f, y, 100.0f, y, 1.0f);
    knob (g, 135.0f, 48.0f, 15.0f);
    footswitch (g, 135.0f, 85.0f);
}

void stroke (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness));
}

/** The screen with its waveform of the synth, game, sequencer and modelling pedals. */
void screen (juce::Graphics& g, int kind, float W, float cy, juce::Colour catalogColour)
{
    g.setColour (symbolColour);
    // The screen is a dark strip 27 units tall centred on cy, inset 14 units from each side.
    g.fillRoundedRectangle (14.0f, cy - 13.0f, W - 28.0f, 27.0f, 4.0f);

    // The strip is split into cells starting at x = 19 across W - 38 units. With W = 174 the
    // arpeggiator's 8 cells are 17 units each and the guitar synth's 5 are 27.2. On 112-unit
    // casings each cell is 14.8.
    const int steps = kind == arpeggiator ? 8 : 5;
    const float st = (W - 38.0f) / (float) steps;
    const float base = cy + 7.0f;

    juce::Path wave;
    wave.startNewSubPath (19.0f, base);
    for (int i = 0; i < steps; ++i)
    {
        const float x = 19.0f + st * (float) i;
        // Each cell rises from the baseline (cy + 7) to a height. The arpeggiator climbs in steps
        // of 4 units and restarts every fourth cell, stutter alternates between cy - 7 and the
        // baseline, and every other kind peaks at cy - 7.
        const float y = kind == arpeggiator ? base - 4.0f * (float) (i % 4)
                      : kind == stutter     ? cy - 7.0f + 7.0f * (float) (i % 2)
                                            : cy - 7.0f;
        wave.lineTo (x, y);
        // The guitar synth drops straight back to the baseline, which gives a sawtooth. The other
        // kinds hold their level for st - 3 units before falling, which gives pulses. Each cell
        // ends on the baseline where the next cell starts.
        if (kind == guitarSynth)
            wave.lineTo (x + st, base);
        else
            wave.lineTo (x + st - 3.0f, y);
        wave.lineTo (x + st, base);
    }

    g.setColour (catalogColour.brighter (0.5f));
    stroke (g, wave, 1.5f);
}

void symbol (juce::Graphics& g, int kind, int model, float W, float H, bool wide, juce::Colour catalogColour)
{
    const float cx = W / 2.0f;
    // The symbol centre sits at y = 68 on landscape casings and y = 82 on portrait ones.
    const float cy = wide ? 68.0f : 82.0f;

    // Kinds from vibrato upward start in the translucent symbol colour. The lower kinds handled
    // here set their own colour, and lower kinds that reach the default case draw no symbol.
    if (kind >= vibrato)
        g.setColour (symbolColour);

    switch (kind)
    {
        case delay:
        case reverb:
        {
            // Only delay model 2 and reverb model 3 get their own caption; every other model of
            // these two kinds shows the default word.
            const char* text = kind == delay ? (model == 2 ? "PING / PONG" : "ANALOG")
                                             : (model == 3 ? "SHIMMER" : "ROOM");
            label (g, text, { 12.0f, wide ? 63.0f : 72.0f, W - 24.0f, 15.0f }, 9.0f, labelColour);
            break;
        }
        case chorus:
        case flanger:
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            for (float d : { 0.0f, 5.0f, 10.0f })
            {
                juce::Path wave;
                // Three parallel waves, 5 units apart, run between 11-unit side margins. Their
                // heights are fractions of H, so they follow the casing height.
                wave.startNewSubPath (11.0f, 0.57f * H + d);
                wave.cubicTo (0.3f * W, 0.42f * H + d, 0.65f * W, 0.78f * H + d, W - 11.0f, 0.58f * H + d);
                stroke (g, wave, 1.5f);
            }
            break;
        case phaser:
            g.setColour (juce::Colours::white.withAlpha (0.22f));
            // These are concentric rings of radius 26, 32 and 38 around the fixed point (56, 75),
            // which is the centre line of the 112-unit portrait casing.
            g.drawEllipse (30.0f, 49.0f, 52.0f, 52.0f, 1.1f);
            g.drawEllipse (24.0f, 43.0f, 64.0f, 64.0f, 1.1f);
            g.drawEllipse (18.0f, 37.0f, 76.0f, 76.0f, 1.1f);
            break;
        case tremolo:
        {
            juce::Path wave;
            // The square wave uses fixed coordinates for the 112-unit casing: a low start, two
            // high plateaus at y = 77, and a final rise at x = 81.
            wave.startNewSubPath (15.0f, 91.0f);
            for (const auto& [x, y] : { std::pair { 30.0f, 91.0f }, { 30.0f, 77.0f }, { 55.0f, 77.0f }, { 55.0f, 91.0f },
                                        { 81.0f, 91.0f }, { 81.0f, 77.0f }, { 97.0f, 77.0f } })
                wave.lineTo (x, y);
            g.setColour (juce::Colour (0xff593e1f));
            stroke (g, wave, 3.0f);
            break;
        }
        case vibrato:
        {
            juce::Path wave;
            wave.startNewSubPath (13.0f, cy);
            // Two S-shaped cubic segments meet at the centre. Their control points at x = 30/34
            // and 78/82 assume the 112-unit casing, where cx is 56.
            wave.cubicTo (30.0f, cy - 23.0f, 34.0f, cy + 23.0f, cx, cy);
            wave.cubicTo (78.0f, cy - 23.0f, 82.0f, cy + 23.0f, W - 13.0f, cy);
            stroke (g, wave, 2.5f);
            break;
        }
        case ringMod:
            // The two 38 x 26 ellipses span cx - 32 to cx + 6 and cx - 6 to cx + 32, so they
            // overlap by 12 units around cx.
            g.drawEllipse (cx - 32.0f, cy - 13.0f, 38.0f, 26.0f, 2.0f);
            g.drawEllipse (cx - 6.0f, cy - 13.0f, 38.0f, 26.0f, 2.0f);
            break;
        case bitcrusher:
        {
            // Columns of the fourteen squares on the four rows, 8 units apart; -1 ends a row.
            static constexpr float columns[4][4] { { 0, 24, 48, 56 }, { 8, 32, 40, -1 }, { 16, 24, 48, -1 },
                                                   { 0, 8, 32, 56 } };
            // The grid is 61 units wide (the largest column, 56, plus a 5-unit square) and 29
            // tall, so it covers cx - 30 to cx + 31 and cy - 14 to cy + 15.
            const float x0 = cx - 30.0f, y0 = cy - 14.0f;
            for (int row = 0; row < 4; ++row)
                for (float column : columns[row])
                    if (column >= 0.0f)
                        g.fillRect (x0 + column, y0 + 8.0f * (float) row, 5.0f, 5.0f);
            break;
        }
        case autoSwell:
        case resonantFilter:
        {
            juce::Path curve;
            // Both curves share the same hump peaking near cx + 13. The auto swell starts low at
            // cy + 13 and ends high at cy - 14, while the resonant filter starts at cy - 8 and
            // drops to cy + 15 after the hump.
            curve.startNewSubPath (15.0f, kind == autoSwell ? cy + 13.0f : cy - 8.0f);
            curve.cubicTo (cx - 10.0f, cy + 13.0f, cx - 8.0f, cy - 18.0f, cx + 13.0f, cy - 14.0f);
            curve.lineTo (W - 15.0f, kind == autoSwell ? cy - 14.0f : cy + 15.0f);
            stroke (g, curve, 2.8f);
            break;
        }
        case stereoWidth:
            // The arrows point outward, starting 8 units either side of the centre and ending 20
            // units from each side edge.
            g.drawArrow ({ cx - 8.0f, cy, 20.0f, cy }, 2.0f, 7.0f, 7.0f);
            g.drawArrow ({ cx + 8.0f, cy, W - 20.0f, cy }, 2.0f, 7.0f, 7.0f);
            break;
        case tapeSaturation:
            for (float reel : { cx - 31.0f, cx + 31.0f })
            {
                g.drawEllipse (reel - 14.0f, cy - 14.0f, 28.0f, 28.0f, 2.0f);
                disc (g, reel - 3.0f, cy - 3.0f, 6.0f, 6.0f);
                // Each reel has three 11-unit spokes 120 degrees apart: 11 * sin 60 is about 9.526
                // and 11 * cos 60 is 5.5.
                for (const auto& [dx, dy] : { std::pair { 0.0f, -11.0f }, { 9.526f, 5.5f }, { -9.526f, 5.5f } })
                    g.drawLine (reel, cy, reel + dx, cy + dy, 2.0f);
            }
            break;
        case limiter:
            for (int i = 0; i < 7; ++i)
            {
                // Seven 6-unit bars sit 9 units apart, from cx - 30 to cx + 30: the first four in
                // one colour, the next two in a second, and the last in a third.
                g.setColour (juce::Colour (i < 4 ? 0xff61baa0 : i < 6 ? 0xffd4bd72 : 0xffd37785));
                g.fillRoundedRectangle (cx - 30.0f + 9.0f * (float) i, cy - 9.0f, 6.0f, 18.0f, 1.0f);
            }
            break;
        case octaver:
            label (g, "- 8  /  + 8", { 18.0f, cy - 7.0f, W - 36.0f, 15.0f }, 12.0f, labelColour);
            break;
        case autoPan:
        {
            g.drawEllipse (cx - 18.0f, cy - 18.0f, 36.0f, 36.0f, 1.5f);
            juce::Path triangle;
            triangle.addTriangle (cx - 12.0f, cy + 12.0f, cx + 4.0f, cy + 4.0f, cx + 12.0f, cy - 12.0f);
            g.fillPath (triangle);
            break;
        }
        default:
            // Only kinds from guitarSynth upward get the screen. This covers arpeggiator, stutter,
            // powerAmp, namZodod and the acoustic simulator; lower kinds arriving here draw
            // nothing.
            if (kind >= guitarSynth)
                screen (g, kind, W, cy, catalogColour);
            break;
    }
}

void pedal (juce::Graphics& g, int kind, int model, float W, float H, bool wide, const char* name, juce::Colour catalogColour)
{
    label (g, juce::String (name).toUpperCase(), { 10.0f, 9.0f, W - 20.0f, 18.0f }, wide ? 16.0f : 13.0f, labelColour);
    symbol (g, kind, model, W, H, wide, catalogColour);

    // The count is always 2, 3 or 4, so knobs - 1 is never zero. Knobs spread evenly between x =
    // 16 and W - 16; with W = 112 and three knobs they sit at 16, 56 and 96.
    const int knobs = kind == fuzz || kind == autoSwell || kind == octaver                         ? 4
                    : kind == ringMod || kind == stereoWidth || kind == limiter || kind == autoPan ? 2
                                                                                                   : 3;
    for (int i = 0; i < knobs; ++i)
        knob (g, 16.0f + (float) i * (W - 32.0f) / (float) (knobs - 1), 45.0f, wide ? 10.0f : 11.0f);

    // The footswitch is centred 24 units above the bottom and the light 42 units above it, both on
    // the centre line.
    footswitch (g, W / 2.0f, H - 24.0f);
    g.setColour (juce::Colour (0xffdbf6d2));
    disc (g, W / 2.0f - 2.0f, H - 44.0f, 4.0f, 4.0f);
}

/** The echo picture cut to its useful part, with the delay time on its display. */
void drawEchoArtwork (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, double delayMs)
{
    // The crop is given in design units. Scaling it by the ratio of the actual image size to the
    // design size keeps it correct for both the preview and the full-size decode.
    const float iw = (float) image.getWidth() / echoDesignWidth;
    const float ih = (float) image.getHeight() / echoDesignHeight;
    const juce::Rectangle<float> source (echoUsefulPart.getX() * iw, echoUsefulPart.getY() * ih,
                                         echoUsefulPart.getWidth() * iw, echoUsefulPart.getHeight() * ih);
    // The crop is fitted centred into area with its 1432:792 proportions kept; a 300 x 300 area,
    // for example, gives d of about 300 x 166.
    const auto d = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                       .appliedTo (source.withPosition (0.0f, 0.0f), area);

    // The saved state limits the rounded clip to this picture, so later painting in the same paint
    // call is not clipped.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    // The corner radius is 7.1 % of the drawn height, so it scales with the picture.
    clip.addRoundedRectangle (d, 0.071f * d.getHeight());
    g.reduceClipRegion (clip);

    // Both rectangles are rounded edge by edge to whole pixels because this drawImage overload
    // takes integer coordinates.
    const auto to = d.toNearestIntEdges();
    const auto from = source.toNearestIntEdges();
    g.drawImage (image, to.getX(), to.getY(), to.getWidth(), to.getHeight(), from.getX(), from.getY(),
                 from.getWidth(), from.getHeight(), false);

    // A drawn width of 120 px shows "350"; 300 px shows "350 ms". At 45 px or less, or for a delay
    // of 0, nothing is overlaid.
    if (delayMs > 0.0 && d.getWidth() > smallestEchoDisplay)
    {
        // The display's position and size are fixed fractions of the drawn picture, so the display
        // follows the picture at any scale.
        const juce::Rectangle<float> display (d.getX() + 0.31f * d.getWidth(), d.getY() + 0.133f * d.getHeight(),
                                              0.373f * d.getWidth(), 0.115f * d.getHeight());
        g.setColour (juce::Colour (0xff06121c));
        g.fillRoundedRectangle (display, 2.0f);

        g.setColour (juce::Colour (0xffb7eeff));
        g.setFont (juce::Font (interfaceTypefaceName, 0.76f * display.getHeight(), juce::Font::bold));
        auto shown = juce::String (delayMs, 0);
        if (d.getWidth() > echoUnitsWidth)
            shown << " ms";
        g.drawText (shown, display.toNearestInt(), juce::Justification::centred, true);
    }
}
} // namespace

GearCasing gearCasing (int kind, int model)
{
    // Landscape casings are 174 x 108, treadles 80 x 174, boost 84 x 142, and everything else 112
    // x 142. Reverb moves to the landscape casing only for model 3.
    switch (kind)
    {
        case delay: case flanger: case rotary: case fuzz: case ringMod: case stereoWidth: case tapeSaturation:
        case octaver: case guitarSynth: case arpeggiator:
            return { 174.0f, 108.0f, true };
        case reverb:
            return model == 3 ? GearCasing { 174.0f, 108.0f, true } : GearCasing { 112.0f, 142.0f, false };
        case wah: case volume:
            return { 80.0f, 174.0f, false };
        case boost:
            return { 84.0f, 142.0f, false };
        default:
            return { 112.0f, 142.0f, false };
    }
}

int gearArtworkModel (const State& state, int kind)
{
    int model = 0;
    switch (kind)
    {
        case distortion:        model = state.distMode; break;
        case amplifier:         model = state.ampMode; break;
        case cabinet:           model = state.cabMode; break;
        case delay:             model = state.delayMode; break;
        case reverb:            model = state.reverbMode; break;
        case equalizer:         model = state.eqMode; break;
        case wah:               model = state.wahMode; break;
        case guitarSynth:       model = (int) std::lround (state.synthWave); break;
        case powerAmp:          model = state.powerAmpMode; break;
        case acousticSimulator: model = state.acousticSimMode; break;
        case namZodod:
        default:                model = 0; break;
    }
    // Values above a kind's table range pass through unchanged. The cache's name tables map them
    // to their first entry.
    return std::max (model, 0);
}

void drawVectorGearArtwork (juce::Graphics& g, int kind, int model, juce::Rectangle<float> area)
{
    // Fitting a box of W + 8 by H + 8 leaves room for casing's shadow. The origin sits 4 units in
    // and 3 units down, so a shadow offset by (2, 4) ends at W + 6 and H + 7, inside the box.
    const auto [W, H, wide] = gearCasing (kind, model);
    const auto box = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .appliedTo (juce::Rectangle<float> (W + 8.0f, H + 8.0f), area);
    const float s = box.getWidth() / (W + 8.0f);
    // An empty area gives s = 0, and a degenerate one can give NaN or infinity. Either way drawing
    // stops before any state or transform is touched.
    if (! (s > 0.0f) || ! std::isfinite (s))
        return;

    // The transform is undone when this function returns, so the caller's coordinates are
    // untouched.
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (s).translated (box.getX() + 4.0f * s, box.getY() + 3.0f * s));

    const auto& info = effectInfo (kind, edition());
    const juce::Colour catalogColour (info.colour);
    // The default face is the catalog colour, desaturated and darkened. Wah, volume, delay model 3
    // and reverb model 2 use fixed faces instead.
    juce::Colour face = catalogColour.withMultipliedSaturation (0.65f).darker (0.3f);
    if (kind == wah)
        face = juce::Colour (0xff44494b);
    else if (kind == volume)
        face = juce::Colour (0xff718091);
    else if (kind == delay && model == 3)
        face = juce::Colour (0xff928553);
    else if (kind == reverb && model == 2)
        face = juce::Colour (0xff6b8b7e);

    casing (g, W, H, face);

    // Wah and volume get the treadle, boost and rotary get their fixed layouts, and every other
    // kind gets the generic pedal.
    switch (kind)
    {
        case wah:
        case volume: treadle (g, kind, W, H, info.name); break;
        case boost:  boostPedal (g, W); break;
        case rotary: rotaryCabinet (g, W); break;
        default:     pedal (g, kind, model, W, H, wide, info.name, catalogColour); break;
    }
}

void drawGearArtwork (juce::Graphics& g, int kind, int model, juce::Rectangle<float> area, double delayMs)
{
    const bool full = area.getWidth() > previewWidth || area.getHeight() > previewHeight;
    // The request never blocks. While the full image is still queued it can return the preview, or
    // an invalid image when the slot holds nothing yet.
    const auto image = GearArtworkCache::getInstance()->request (kind, model, full);

    if (! image.isValid())
    {
        drawVectorGearArtwork (g, kind, model, area);
        return;
    }

    // Only Delay model 0 uses the echo crop and display; other delay models draw their whole
    // image.
    if (kind == delay && model == 0)
    {
        drawEchoArtwork (g, image, area, delayMs);
        return;
    }

    // The image is drawn centred with its aspect ratio kept, inside area rounded edge by edge.
    const auto to = area.toNearestIntEdges();
    g.drawImageWithin (image, to.getX(), to.getY(), to.getWidth(), to.getHeight(), juce::RectanglePlacement::centred,
                       false);
}

} // namespace ombrel
