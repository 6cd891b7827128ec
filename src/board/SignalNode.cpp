/*
 * Turns mouse and key input on one board node or library card into its callbacks, and computes
 * where its inner parts sit. A press records whether it was the left button alone. mouseDrag marks
 * the press as moved once it passes dragThreshold, and may then start the container's drag
 * carrying dragDescription(). mouseUp fires the zone's callback only for an unmoved click that is
 * released in the zone where it began. lastClickTime links a single body click to the next
 * release, so two quick clicks on a board node toggle bypass. The zone tests and the layout both
 * read the component's current size.
 */
#include "board/SignalNode.h"

namespace ombrel
{
namespace
{
// Side of the square power and close zones in the top corners of a board node.
constexpr int cornerSize = 30;
// The card's info zone spans this width from the right edge and infoCornerHeight from the top,
// which covers the painted help circle.
constexpr int infoCornerWidth = 34;
constexpr int infoCornerHeight = 36;
// Nodes taller than this get the larger text rows and, when they have a model file, the file line.
constexpr int tallNodeHeight = 92;

// A Control-click opens the menu, so leaving Control out here keeps it from ever counting as a
// click or a drag.
bool leftButtonAlone (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! e.mods.isMiddleButtonDown()
           && ! e.mods.isCtrlDown();
}

// Each handler may be left empty; an empty one is skipped.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

SignalNode::SignalNode()
{
    // Focus lets keyPressed receive Return, Space, Delete and the menu keys.
    setWantsKeyboardFocus (true);
}

// Rows stack upward from v, the line above the meters: the caption sits t above v, the title r
// above the caption, and the artwork fills from u down to 2 px above the title, never less than 12
// px. For an 80 by 100 node with a model file: tall, v = 69, artwork {7, 21, 66, 18}, title {5,
// 41, 70, 16}, caption {5, 57, 70, 12}, file line {5, 71, 70, 10}, meters at y 84 and 88.
NodeContentLayout SignalNode::contentLayout() const
{
    const int w = getWidth();
    const int h = getHeight();
    const bool tall = h > tallNodeHeight;
    const bool showsFile = tall && modelFileName.isNotEmpty();

    const int u = tall ? 21 : 18;
    const int t = tall ? 12 : 11;
    const int r = tall ? 16 : 14;
    const int v = showsFile ? h - 31 : h - 19;

    // The outline grows 2 px around an edited board node, 1.5 px around a selected node or card,
    // and 1 px otherwise; an edited card keeps the narrower width.
    const float ring = ! isCard && isEditing ? 2.0f : (isSelected ? 1.5f : 1.0f);

    NodeContentLayout layout;
    layout.card = { 2.0f, 2.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 4, 0) };
    layout.outline = layout.card.expanded (ring);
    layout.outline.setSize (juce::jmax (layout.outline.getWidth(), 0.0f), juce::jmax (layout.outline.getHeight(), 0.0f));
    layout.artwork = { 7, u, w - 14, juce::jmax (v - t - r - u - 2, 12) };
    layout.title = { 5, v - t - r, w - 10, r };
    layout.caption = { 5, v - t, w - 10, t };
    // An empty rectangle means no file line, and the painter then skips it.
    layout.fileLine = showsFile ? juce::Rectangle<int> { 5, h - 29, w - 10, 10 } : juce::Rectangle<int>();
    layout.inputMeter = { 8.0f, (float) (h - 16), (float) (w - 16), 2.0f };
    layout.outputMeter = { 8.0f, (float) (h - 12), (float) (w - 16), 2.0f };
    return layout;
}

SignalNode::Zone SignalNode::zoneAt (juce::Point<int> p) const
{
    // A card has only the info corner; its top corners carry no power or close zone.
    if (isCard)
        return p.x > getWidth() - infoCornerWidth && p.y < infoCornerHeight ? Zone::infoCorner : Zone::body;

    if (p.y < cornerSize && p.x < cornerSize)
        return Zone::powerCorner;

    if (p.y < cornerSize && p.x > getWidth() - cornerSize)
        return Zone::closeCorner;

    return Zone::body;
}

juce::String SignalNode::dragDescription() const
{
    if (isCard)
    {
        // For example, type 2 and model 5 with no saved tone give "ombrel-library:2:5"; a saved
        // tone adds a fourth field.
        juce::String description = "ombrel-library:" + juce::String (libraryKey.type) + ":" + juce::String (libraryKey.model);

        if (libraryKey.savedToneId.isNotEmpty())
            description << ":" << libraryKey.savedToneId;

        return description;
    }

    // A board node carries its slot when it has one and its type otherwise, e.g. slot 3 gives
    // "ombrel-effect:3".
    return "ombrel-effect:" + juce::String (slot >= 0 ? slot : type);
}

void SignalNode::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();

    // Each press starts a fresh gesture, so flags from the previous press cannot affect this
    // release.
    dragStarted = false;
    movedTooFar = false;
    pressIsClick = leftButtonAlone (e);

    // Only a press the framework counts as the second of a pair keeps lastClickTime, so that
    // mouseUp can pair it with the earlier click.
    if (e.getNumberOfClicks() < 2)
        lastClickTime = 0;

    // The framework reports Control with the left button as a plain left press on Linux; the player expects it to
    // open the menu as the right button does.
    if (! isCard && (e.mods.isPopupMenu() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown())))
        call (onMenu);
}

void SignalNode::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < dragThreshold)
        return;

    // Past this distance the gesture is no click any more, whether or not it may become a drag.
    movedTooFar = true;

    // At most one drag starts per press, and none for an unavailable card or a press that was not
    // the left button alone.
    if (dragStarted || isUnavailable || ! pressIsClick || ! leftButtonAlone (e))
        return;

    // A press in the card's info corner never carries the card, so a help click may wobble freely.
    if (isCard && zoneAt (e.getMouseDownPosition()) == Zone::infoCorner)
        return;

    dragStarted = true;
    // Starting a drag also cancels any pending double click.
    lastClickTime = 0;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    constexpr float dragImageScale = 1.25f;
    // The picture is taken at 1.25 times scale and handed over with that same scale, so it shows
    // at the node's own size with finer pixels.
    const auto picture = createComponentSnapshot (getLocalBounds(), true, dragImageScale);
    container->startDragging (dragDescription(), this, juce::ScaledImage (picture, dragImageScale), true, nullptr,
                              &e.source);
}

void SignalNode::mouseUp (const juce::MouseEvent& e)
{
    // The stored time is read and cleared first, so every early return below still ends the
    // pending double click.
    const auto previousClick = lastClickTime;
    lastClickTime = 0;

    // The earlier body click must lie within the framework's double-click timeout, e.g. stored at
    // 1000 ms and released at 1300 ms with a 400 ms timeout.
    const bool isDoubleClick = previousClick > 0 && e.eventTime.toMilliseconds() >= previousClick
                               && e.eventTime.toMilliseconds() - previousClick <= juce::MouseEvent::getDoubleClickTimeout();

    // A press that travelled the drag distance is no click, even where no drag could start; a shorter wobble of
    // the hand still is one.
    if (dragStarted || movedTooFar || ! pressIsClick || ! leftButtonAlone (e) || ! getLocalBounds().contains (e.getPosition()))
        return;

    const auto zone = zoneAt (e.getPosition());

    // A press that begins in one zone and ends in another, such as from the power corner into the
    // body, fires nothing.
    if (zone != zoneAt (e.getMouseDownPosition()))
        return;

    // The first click of a pair has already selected the node; the second only toggles bypass, and
    // a third or later click does nothing.
    if (e.getNumberOfClicks() >= 2)
    {
        // A second press that moved or was held (the framework's drag or long press) is no double click.
        if (! isCard && zone == Zone::body && e.getNumberOfClicks() == 2 && isDoubleClick && ! e.mouseWasDraggedSinceMouseDown())
            call (onToggleBypass);

        return;
    }

    switch (zone)
    {
        case Zone::powerCorner: call (onToggleBypass); break;
        case Zone::closeCorner: call (onRemove); break;
        case Zone::infoCorner:  call (onInfo); break;
        case Zone::body:
            // Cards never arm a double click.
            if (! isCard)
                lastClickTime = e.eventTime.toMilliseconds();

            call (onSelect);
            break;
    }
}

bool SignalNode::keyPressed (const juce::KeyPress& key)
{
    // F1 or ? opens a card's info; on a board node these keys fall through to the checks below.
    if (isCard && (key.getKeyCode() == juce::KeyPress::F1Key || key.getTextCharacter() == '?'))
    {
        call (onInfo);
        return true;
    }

    if (! isCard && key.getKeyCode() == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
    {
        call (onMenu);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        call (onSelect);
        return true;
    }

    // Space and Delete are consumed on cards as well, doing nothing, so the parent does not
    // receive them.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        if (! isCard)
            call (onToggleBypass);

        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        if (! isCard)
            call (onRemove);

        return true;
    }

    return false;
}

} // namespace ombrel
