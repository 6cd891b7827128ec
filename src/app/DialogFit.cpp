/*
 * Fits a dialog's content to a screen area. It takes the given area, or the user area of the
 * display under the anchor, subtracts fixed margins, and wraps content that is too large in a
 * scrolling viewport.
 */
#include "app/DialogFit.h"

namespace ombrel
{
namespace
{
constexpr int sideRoom = 48;
constexpr int titleRoom = 96;
constexpr int smallestWidth = 320;
constexpr int smallestHeight = 300;
constexpr int scrollBarThickness = 7;
} // namespace

juce::Component* fitDialogContent (juce::Component* content, juce::Component* anchor, juce::Rectangle<int> area)
{
    auto width = area.getWidth();
    auto height = area.getHeight();

    // An empty area falls back to the anchor's display. With no anchor or no display, the size
    // stays empty and the content comes back unwrapped.
    if ((width <= 0 || height <= 0) && anchor != nullptr)
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (anchor->getScreenBounds()))
        {
            width = display->userArea.getWidth();
            height = display->userArea.getHeight();
        }
    }

    if (content == nullptr || width <= 0 || height <= 0)
        return content;

    // Each limit has a floor, so a tiny area still allows 320 by 300. A 1280 by 800 area gives
    // limits of 1232 by 704.
    const auto limitWidth = std::max (width - sideRoom, smallestWidth);
    const auto limitHeight = std::max (height - titleRoom, smallestHeight);
    if (content->getWidth() <= limitWidth && content->getHeight() <= limitHeight)
        return content;

    auto* viewport = new juce::Viewport();
    // The viewport takes ownership of the content and deletes it with itself.
    viewport->setViewedComponent (content, true);
    viewport->setScrollBarsShown (true, true);
    viewport->setScrollBarThickness (scrollBarThickness);
    // The 7 added to each side is room for a scroll bar. Content of 1000 by 900 in the area above
    // gives a viewport of 1007 by 704.
    viewport->setSize (std::min (content->getWidth() + scrollBarThickness, limitWidth),
                       std::min (content->getHeight() + scrollBarThickness, limitHeight));
    return viewport;
}

} // namespace ombrel
