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

/** One effect node of the signal board, or one card of its effect library. The board fills the display
    fields and installs the callbacks; the node turns clicks and keys into those callbacks and paints
    itself as a rounded card in the effect's catalog colour. */
class SignalNode : public juce::Component, public juce::SettableTooltipClient
{
public:
    SignalNode();

    /** Where the card, artwork, texts and meters sit for the node's current size and flags. */
    NodeContentLayout contentLayout() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Display fields, written by the board and the library.
    int type = 0;                       // effect type shown (catalog colour and texts)
    int model = 0;
    int slot = 0;                       // node number on the board: the type, or the voice in a graph rig
    LibraryItemKey libraryKey { -1, -1, {} };
    bool isCard = false;
    bool external = false;              // external-model badge
    bool isSelected = false;
    bool isEditing = false;             // EDIT badge
    bool isEnabled = true;
    juce::String title;                 // empty: the catalog name
    juce::String subtitle;              // empty: the type's name as the edition shows it
    juce::String modelFileName;         // the file line
    juce::String summary;
    double delayMs = 420.0;
    bool inRig = true;                  // cards: the type is already on the board
    bool isTarget = false;              // cards: the library has a target lane
    bool isUnavailable = false;         // cards: cannot replace the current replace target
    juce::String actionText;            // cards: the action caption
    EffectMeterDisplayState meter;      // the node's levels, written by the board with every reading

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

    /** Distance a press must travel before it stops being a click. */
    static constexpr int dragThreshold = 7;

private:
    bool movedTooFar = false;
    bool pressIsClick = false;   // the press was the left button alone
    juce::int64 lastClickTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalNode)
};

} // namespace ombrel
