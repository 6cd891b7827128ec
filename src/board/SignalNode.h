#pragma once

#include "board/MeterDisplay.h"
#include "model/EffectCatalog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{

/** The inner rectangles of a node or library card, in its own coordinates. */
struct NodeContentLayout
{
    juce::Rectangle<float> card;
    juce::Rectangle<float> outline;
    juce::Rectangle<int> artwork;
    juce::Rectangle<int> title;
    juce::Rectangle<int> caption;
    juce::Rectangle<int> fileLine;
    juce::Rectangle<float> inputMeter;
    juce::Rectangle<float> outputMeter;
};

/** One effect node of the signal board, or one card of its effect library: one class with two looks, chosen by
    `isCard`. The board fills the display fields, feeds the meters and installs the callbacks; the node turns
    presses, releases, double-clicks and keys into those callbacks, starts the board's drag and drop after a
    7 px movement, and paints itself. Message thread only. */
class SignalNode : public juce::Component, public juce::SettableTooltipClient
{
public:
    SignalNode();

    /** Where the card, artwork, texts and meters sit for the node's current size and flags. */
    NodeContentLayout contentLayout() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Display fields, written by the board and the library.
    int type = 0;                       // effect type shown (artwork, catalog texts, accent colour)
    int model = 0;                      // model shown in the artwork
    int slot = -1;                      // node number a board drag carries; -1: the type
    LibraryItemKey libraryKey { -1, -1, {} };
    bool isCard = false;
    bool external = false;              // the "NAM" / "IR" badge
    bool isSelected = false;
    bool isEditing = false;             // EDIT badge
    bool isEnabled = true;              // false: the bypassed look (board nodes)
    juce::String title;                 // empty: the catalog name
    juce::String subtitle;              // cards; empty: the type's name as the edition shows it
    juce::String modelFileName;         // the file line of a tall node
    juce::String summary;               // cards; empty: the catalog summary
    double delayMs = 420.0;             // the delay artwork shows it
    bool inRig = true;                  // cards: the type is already on the board
    bool isTarget = false;              // cards: the library has a target lane
    bool isUnavailable = false;         // cards: cannot replace the current replace target
    juce::String actionText;            // cards: the action caption
    EffectMeterDisplayState meter;      // the node's levels and fault hold, written by the board with every reading

    // Callbacks, in this order; an empty one is skipped.
    std::function<void()> onSelect;
    std::function<void()> onToggleBypass;
    std::function<void()> onRemove;
    std::function<void()> onInfo;
    std::function<void()> onMenu;

    /** Zones of a press or release in the node's coordinates. */
    enum class Zone
    {
        body,
        powerCorner,
        closeCorner,
        infoCorner
    };

    Zone zoneAt (juce::Point<int> position) const;

    /** What a drag of this node or card carries: "ombrel-effect:" and the node number, or "ombrel-library:" and
        the card's type, model and saved-tone id. */
    juce::String dragDescription() const;

    /** Distance a press must travel before it stops being a click and starts a drag. */
    static constexpr int dragThreshold = 7;

    // Gesture state: a drag began in the current press; the time (ms) of the last single click on a board
    // node's body, 0 when none.
    bool dragStarted = false;
    juce::int64 lastClickTime = 0;

    /** The faded, desaturated artwork of a bypassed node, rendered once per change of its inputs so that the
        meters' repaints only copy it. */
    juce::Image bypassArtwork;

private:
    void paintCard (juce::Graphics&, const NodeContentLayout&, juce::Colour accent);
    void paintBoardNode (juce::Graphics&, const NodeContentLayout&, juce::Colour accent);
    void refreshBypassArtwork (juce::Rectangle<int> area);

    bool movedTooFar = false;    // the press travelled the drag distance, drag or not
    bool pressIsClick = false;   // the press was the left button alone

    struct BypassArtworkKey
    {
        juce::Image preview;
        int type = -1;
        int model = -1;
        double delayMs = -1.0;
        juce::Point<int> size;
    } bypassArtworkKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalNode)
};

} // namespace ombrel
