/*
 * Draws the backing track as a rounded card: a placeholder message unless playerState is 2 with a
 * positive duration, otherwise a column waveform with the A-B band, its markers and a playhead.
 * Every drawn value comes from public fields the owner fills before repainting. Mouse down and
 * drag convert x into seconds through onSeek, using the same margins as plotArea so a click lands
 * where the plot shows that time.
 */
#include "panels/PracticeWaveform.h"

#include <algorithm>

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr double minimumLoop = 0.05;
constexpr std::uint32_t accent = 0xff65a9ff;
constexpr std::uint32_t markerColour = 0xffac86ff;
} // namespace

PracticeWaveform::PracticeWaveform()
{
    setTitle ("Backing track waveform");
    setTooltip ("Click or drag to move through the track. A and B mark the repeat section.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> PracticeWaveform::plotArea() const
{
    // 14 px side margins and 20 px top and bottom margins, never negative on a tiny component.
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + 14.0f, b.getY() + 20.0f, std::max (b.getWidth() - 28.0f, 0.0f),
             std::max (b.getHeight() - 40.0f, 0.0f) };
}

void PracticeWaveform::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (productColour (0xff0f1521));
    g.fillRoundedRectangle (bounds, 10.0f);

    if (playerState != 2 || duration <= 0.0)
    {
        g.setColour (productColour (0xff9eacc2));
        g.setFont (interfaceFont (16.0f, false));
        const auto text = playerState == 1   ? "Preparing your track..."
                          : playerState == 3 ? "Choose another audio file to continue"
                                             : "Your backing track, ready when you are";
        g.drawFittedText (text, getLocalBounds().reduced (16), juce::Justification::centred, 2);
        return;
    }

    const auto plot = plotArea();
    const auto xAt = [&] (double seconds) {
        // A time maps linearly across the plot and clamps to its ends: 30 s of 120 s in a 200 px
        // plot lands 50 px in.
        return plot.getX() + (float) std::clamp (seconds / duration, 0.0, 1.0) * plot.getWidth();
    };
    const auto playhead = xAt (position);
    const auto hasLoop = loopEnd > loopStart + minimumLoop;

    if (hasLoop)
    {
        // The band is drawn stronger when the repeat is switched on.
        g.setColour (productColour (accent).withAlpha (loopEnabled ? 0.16f : 0.07f));
        const auto a = xAt (loopStart), b = xAt (loopEnd);
        g.fillRect (juce::Rectangle<float> (a, plot.getY(), b - a, plot.getHeight()));
    }

    // The 0.01 floor keeps a silent track from dividing by zero.
    const auto peak = std::max (*std::max_element (std::begin (overview), std::end (overview)), 0.01f);
    const auto columnWidth = plot.getWidth() / (float) columns;
    // The loudest column reaches 46% of the height each side of the centre, 92% in all.
    const auto scale = plot.getHeight() * 0.46f / peak;
    const auto thickness = std::min (std::max (columnWidth * 0.6f, 0.8f), 2.0f);
    const auto played = productColour (accent).withAlpha (0.95f);
    const auto ahead = productColour (0xff8b96ac).withAlpha (0.45f);
    const auto centre = plot.getCentreY();
    for (int i = 0; i < columns; ++i)
    {
        const auto x = plot.getX() + ((float) i + 0.5f) * columnWidth;
        // Silent columns still show as a short 0.7 px stroke.
        const auto half = std::max (scale * overview[i], 0.7f);
        // Columns at or left of the playhead take the played colour.
        g.setColour (x <= playhead ? played : ahead);
        g.drawLine (x, centre - half, x, centre + half, thickness);
    }

    if (hasLoop)
    {
        const auto marker = productColour (markerColour).withAlpha (0.8f);
        g.setFont (interfaceFont (11.0f, true));
        for (auto [seconds, letter] : { std::pair { loopStart, "A" }, std::pair { loopEnd, "B" } })
        {
            const auto x = xAt (seconds);
            g.setColour (marker);
            g.drawLine (x, plot.getY() - 5.0f, x, plot.getBottom() + 4.0f, 1.0f);
            // The A and B letters sit in the top margin, above the plot's 20 px offset.
            g.drawText (letter, juce::Rectangle<float> (x - 10.0f, 2.0f, 20.0f, 16.0f), juce::Justification::centred);
        }
    }

    g.setColour (productColour (0xfff0f2f9));
    // The playhead is drawn last so it stays above the band and markers.
    g.drawLine (playhead, plot.getY() - 3.0f, playhead, plot.getBottom() + 3.0f, 1.5f);
}

void PracticeWaveform::seekTo (float x)
{
    if (playerState != 2 || duration <= 0.0 || ! onSeek)
        return;
    // The 1 px floor avoids division by zero; in a 228 px component, x = 114 gives (114 - 14) /
    // 200 = 0.5, half the duration.
    const auto width = std::max (std::max ((float) getWidth() - 28.0f, 0.0f), 1.0f);
    const auto fraction = std::clamp ((x - 14.0f) / width, 0.0f, 1.0f);
    onSeek (duration * fraction);
}

void PracticeWaveform::mouseDown (const juce::MouseEvent& e)
{
    seekTo (e.position.x);
}

void PracticeWaveform::mouseDrag (const juce::MouseEvent& e)
{
    seekTo (e.position.x);
}

} // namespace ombrel
