#pragma once

#include "board/MeterDisplay.h"

#include "model/EffectCatalog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{

/** The Input (0), Out 1 (1) or Out 2 (2) node of the signal board. The board sets the scope and highlight
    flags and installs `onClick`. */
class PortNode : public juce::Button
{
public:
    explicit PortNode (int port);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Where the meter bar and the compact spectrum sit, in the node's own coordinates. */
    static juce::Rectangle<int> meterArea (int width) { return { 10, 26, width - 20, 9 }; }
    static juce::Rectangle<int> spectrumArea (int width) { return { 10, 39, width - 20, 14 }; }

    const int port;
    bool globalScope = false;   // the port follows the global settings
    bool highlight = false;     // the port is the selected one
    MeterDisplayState meter;    // written by the board with every reading
    SpectrumDisplayState spectrum;

    JUCE_DECLARE_NON_COPYABLE (PortNode)
};

/** The instrument node at the start of the signal path, titled with the running edition's instrument. It
    holds the edition's instrument picture when one is built in; the board installs `onClick`. */
class GuitarNode : public juce::Button
{
public:
    GuitarNode();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The instrument word of the running edition: "Guitar", "Bass" or "Acoustic". */
    static juce::String instrumentWord();

    juce::Image artwork;

    JUCE_DECLARE_NON_COPYABLE (GuitarNode)
};

/** A small round "+" control of the board: the gap control in front of a node, the lane-end control, and
    (showing three dots) the split button. */
class InlineControl : public juce::Button
{
public:
    explicit InlineControl (bool laneEnd);

    /** Draws three dots instead of the "+". */
    void showDots();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const bool laneEnd;
    bool dots = false;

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
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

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

} // namespace ombrel
