#pragma once

#include "board/MeterDisplay.h"

#include "model/EffectCatalog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{

/** The Input (0), Out 1 (1) or Out 2 (2) node of the signal board: its name, a status chip, the level meter,
    the compact spectrum, the level in dBFS and the badge of where its settings come from. The board sets the
    scope and highlight flags, feeds the two display states and installs `onClick`. */
class PortNode : public juce::Button
{
public:
    explicit PortNode (int port);

    void paintButton (juce::Graphics&, bool hovered, bool down) override;

    /** The word of the status chip for the current readings: "CLIP" (input) or "LIMIT" (outputs) while the hold
        runs, else "HIGH", "CAUTION" or "SAFE" by the displayed level. */
    juce::String statusText() const;
    /** The level line under the spectrum: "< -60 dBFS" at the floor, else the level with one decimal. */
    juce::String levelText() const;

    /** Where the meter bar and the compact spectrum sit, in the node's own coordinates. */
    static juce::Rectangle<int> meterArea (int width) { return { 10, 26, width - 20, 9 }; }
    static juce::Rectangle<int> spectrumArea (int width) { return { 10, 39, width - 20, 14 }; }

    const int port;
    bool globalScope = true;    // the port follows the global settings (blue); false: this preset's (purple)
    bool highlight = false;     // the port is the selected one
    MeterDisplayState meter;    // written by the board with every reading
    SpectrumDisplayState spectrum;

    JUCE_DECLARE_NON_COPYABLE (PortNode)
};

/** The instrument node at the start of the signal path, titled with the running edition's instrument and
    showing the edition's built-in instrument picture; the board installs `onClick`. */
class GuitarNode : public juce::Button
{
public:
    GuitarNode();

    void paintButton (juce::Graphics&, bool hovered, bool down) override;

    /** The instrument word of the running edition: "Guitar", "Bass" or "Acoustic". */
    static juce::String instrumentWord();

    juce::Image artwork;    // the picture cut to the instrument's body; invalid when it did not decode

    JUCE_DECLARE_NON_COPYABLE (GuitarNode)
};

/** A small control of the board's lanes: the coral "+" at the end of a lane, and the three-dot control that
    stands in front of every node (shown only while pointed at, pressed or focused) and serves as the split
    button (always shown). */
class InlineControl : public juce::Button
{
public:
    explicit InlineControl (bool laneEnd);

    /** Shows the three dots at all times, as the split button does. */
    void showDots();

    void paintButton (juce::Graphics&, bool hovered, bool down) override;

    const bool laneEnd;
    bool alwaysVisible = false;

    JUCE_DECLARE_NON_COPYABLE (InlineControl)
};

/** One category row of the effect library. Up and Down browse the categories through `onBrowse`. */
class LibraryCategoryButton : public juce::Button
{
public:
    explicit LibraryCategoryButton (EffectCategory category);

    /** Stores the number of effects the category shows and describes it for assistive technology. */
    void setItemCount (int count);

    bool keyPressed (const juce::KeyPress&) override;
    void paintButton (juce::Graphics&, bool hovered, bool down) override;

    const EffectCategory category;
    int itemCount = 0;
    std::function<void (int delta)> onBrowse;

    JUCE_DECLARE_NON_COPYABLE (LibraryCategoryButton)
};

/** The content component of a lane viewport; its painter draws the lane's wire. */
class LaneSurface : public juce::Component
{
public:
    LaneSurface();

    void paint (juce::Graphics&) override;

    std::function<void (juce::Graphics&)> painter;

    JUCE_DECLARE_NON_COPYABLE (LaneSurface)
};

/** The scroller of one lane; it reports every change of its visible area. */
class LaneViewport : public juce::Viewport
{
public:
    LaneViewport();

    void visibleAreaChanged (const juce::Rectangle<int>&) override;

    std::function<void()> onVisibleAreaChanged;

    JUCE_DECLARE_NON_COPYABLE (LaneViewport)
};

/** A transparent catcher laid over the board while the library is open. Points that may retarget the
    library let the click through to the controls below; a plain click elsewhere reports its point. Both
    points are in the parent's (the board's) coordinates. */
class LibraryDismissArea : public juce::Component
{
public:
    LibraryDismissArea();

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<bool (juce::Point<int>)> isRetargetPoint;
    std::function<void (juce::Point<int>)> onAreaClick;

    JUCE_DECLARE_NON_COPYABLE (LibraryDismissArea)
};

/** The badge of a port's settings scope in the bottom-right corner of `area`: the symbol and "Global" in blue,
    or "Preset" in purple. */
void drawScopeBadge (juce::Graphics&, juce::Rectangle<int> area, bool global);

/** The scope symbol in `box`: a globe for global settings, a card for this preset's. */
void drawScopeIcon (juce::Graphics&, juce::Rectangle<float> box, bool global);

} // namespace ombrel
