/*
 * Builds the signal board and its effect library, and wires each child's callback into the board's
 * own methods. Four lane viewports each own a surface painted by paintLaneSurface for that lane.
 * One node and one gap control per effect type are created on lane 0's surface, and each lane gets
 * an end control that opens the library aimed at it. The library's viewports, close button, search
 * field and dismiss area are added hidden. Edits go through flatView and commit, and the library's
 * aim is kept in libraryTargetLane, libraryTargetBefore and replaceTarget.
 */
#include "board/SignalBoard.h"
#include "board/BoardEdition.h"

#include "model/ThemeColour.h"
#include "platform/MotionPreference.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr std::uint32_t scrollThumb = 0xff3c4c65;

// Shows only the vertical bar when vertical is true and only the horizontal one otherwise. Both
// bars get the thumb colour over a transparent track and background.
void styleScroller (juce::Viewport& viewport, bool vertical, int thickness)
{
    viewport.setScrollBarsShown (vertical, ! vertical);
    viewport.setScrollBarThickness (thickness);
    for (auto* bar : { &viewport.getVerticalScrollBar(), &viewport.getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::thumbColourId, productColour (scrollThumb));
        bar->setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    }
}
} // namespace

SignalBoard::SignalBoard()
    : libraryCategory (boardEdition() == ProductFlavor::guitar ? EffectCategory::dynamics : EffectCategory::amps)
{
    setWantsKeyboardFocus (true);

    for (int lane = 0; lane < 4; ++lane)
    {
        auto& viewport = laneViewports[(size_t) lane];
        viewport = std::make_unique<LaneViewport>();
        viewport->onVisibleAreaChanged = [this] { repaint(); };

        auto surface = std::make_unique<LaneSurface>();
        // The lane is captured by value, so each surface paints its own lane. The viewport takes
        // ownership of the released surface and deletes it.
        surface->painter = [this, lane] (juce::Graphics& g) { paintLaneSurface (lane, g); };
        viewport->setViewedComponent (surface.release(), true);
        styleScroller (*viewport, false, 5);
        addAndMakeVisible (*viewport);
    }

    cardViewport.setViewedComponent (new juce::Component(), true);
    categoryViewport.setViewedComponent (new juce::Component(), true);
    styleScroller (cardViewport, true, 5);
    styleScroller (categoryViewport, true, 4);
    addChildComponent (cardViewport);
    addChildComponent (categoryViewport);

    for (int c = 0; c < (int) categoryButtons.size(); ++c)
    {
        // The index is cast to the category, so the button array follows the enum's order. The
        // allEffects button is created but kept hidden.
        const auto category = (EffectCategory) c;
        auto& button = categoryButtons[(size_t) c];
        button = std::make_unique<LibraryCategoryButton> (category);
        button->onClick = [this, category] { setLibraryCategory (category); };
        button->onBrowse = [this, category] (int delta) {
            if (visibleCategories.empty())
                return;

            // A category that is not listed browses from the list's end, so Up lands on the last one shown.
            const auto found = std::find (visibleCategories.begin(), visibleCategories.end(), category);
            const int position = (int) (found - visibleCategories.begin());
            // Clamping stops browsing at either end of the list instead of wrapping. For example,
            // with five categories shown, Down from the last one stays on the last.
            const auto next = visibleCategories[(size_t) juce::jlimit (0, (int) visibleCategories.size() - 1, position + delta)];
            setLibraryCategory (next);
            focusLibraryCategory (next, true);
        };
        categoryViewport.getViewedComponent()->addChildComponent (*button);
        button->setVisible (category != EffectCategory::allEffects);
    }

    auto* lane0 = laneViewports[0]->getViewedComponent();

    for (int t = 0; t < effectTypeCount; ++t)
    {
        auto& node = nodes[(size_t) t];
        node = std::make_unique<SignalNode>();
        node->type = t;
        node->slot = t;
        node->setTitle (effectTypeLabel (t, boardEdition()));
        node->setWantsKeyboardFocus (true);
        node->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        node->onSelect = [this, t] { selectNode (t); };
        node->onToggleBypass = [this, t] {
            // Bypass changes only this type's enabled flag in flatView; its presence and lane stay
            // as they are.
            flatView.enabled[(size_t) t] = ! flatView.enabled[(size_t) t];
            commit();
        };
        node->onRemove = [this, t] { removeEffect (t); };
        node->onMenu = [this, t] { openNodeMenu (t); };
        lane0->addAndMakeVisible (*node);

        auto& gap = gapControls[(size_t) t];
        gap = std::make_unique<InlineControl> (false);
        gap->onClick = [this, t] { openGapMenu (t); };
        lane0->addChildComponent (*gap);
    }

    for (auto& heading : groupHeadings)
    {
        heading.setFont (interfaceFont (10.0f, true));
        heading.setColour (juce::Label::textColourId, productColour (0xff8b96ac));
        // The headings ignore the mouse, so clicks over them reach the components beneath.
        heading.setInterceptsMouseClicks (false, false);
        cardViewport.getViewedComponent()->addChildComponent (heading);
    }

    rebuildLibraryCards();

    for (int lane = 0; lane < 4; ++lane)
    {
        auto& control = laneEndControls[(size_t) lane];
        control = std::make_unique<InlineControl> (true);
        control->onClick = [this, lane] {
            int target = 0;

            // In a serial rig every end control aims the library at lane 0. In a parallel rig each
            // control aims at its own lane, except that lane 3's control does nothing while
            // splitOutputs is set.
            if (flatView.parallel)
            {
                if (lane == 3 && flatView.splitOutputs)
                    return;

                target = lane;
            }

            // Resetting the before-index and the replace target to -1 clears any gap or replace
            // aim left from an earlier opening.
            libraryTargetBefore = -1;
            libraryTargetLane = target;
            replaceTarget = -1;
            cardViewport.setViewPosition (0, 0);
            showLibrary (true);
        };
        laneViewports[(size_t) lane]->getViewedComponent()->addAndMakeVisible (*control);
    }

    for (int p = 0; p < 3; ++p)
    {
        auto& port = ports[(size_t) p];
        port = std::make_unique<PortNode> (p);
        port->onClick = [this, p] {
            // p is already 0..2 from the loop, and the clamp keeps selectedPort within -1..2. The
            // nodes refresh and repaint before the owner is told.
            selectedPort = juce::jlimit (-1, 2, p);
            updateNodes();
            repaint();

            if (onPortSelected)
                onPortSelected (p);
        };
        addAndMakeVisible (*port);
    }

    guitarNode = std::make_unique<GuitarNode>();
    guitarNode->onClick = [this] {
        if (onInstrumentClicked)
            onInstrumentClicked();
    };
    addAndMakeVisible (*guitarNode);

    splitButton = std::make_unique<InlineControl> (false);
    splitButton->showDots();
    splitButton->setTitle ("Parallel options");
    splitButton->setTooltip ("Parallel options");
    splitButton->onClick = [this] { openSplitMenu(); };
    addChildComponent (*splitButton);

    libraryCloseButton.setTitle ("Close effect library");
    libraryCloseButton.setTooltip ("Close the effect library (Escape)");
    libraryCloseButton.setColour (juce::TextButton::buttonColourId, productColour (0xff3d567b));
    libraryCloseButton.setColour (juce::TextButton::textColourOffId, productColour (0xfff0f2f9));
    libraryCloseButton.onClick = [this] { showLibrary (false); };
    addChildComponent (libraryCloseButton);

    searchField.setTitle ("Search effects");
    searchField.setTextToShowWhenEmpty ("Search " + juce::String (effectCategoryLabel (libraryCategory, boardEdition())) + "...",
                                        productColour (0xff8b96ac));
    searchField.setFont (interfaceFont (12.0f, false));
    searchField.setColour (juce::TextEditor::backgroundColourId, productColour (0xff111b2a));
    searchField.setColour (juce::TextEditor::outlineColourId, productColour (0xff3b4b62));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, productColour (0xff65a9ff));
    searchField.setColour (juce::TextEditor::textColourId, productColour (0xfff0f2f9));
    searchField.setMultiLine (false, true);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setBorder (juce::BorderSize<int> (1));
    searchField.setIndents (10, 0);
    // Any edit scrolls the cards back to the top before they are refiltered and laid out again, so
    // the first matches are in view.
    searchField.onTextChange = [this] {
        cardViewport.setViewPosition (0, 0);
        refreshLibraryFilter();
        layoutLibrary();
        repaint();
    };
    searchField.onEscapeKey = [this] { showLibrary (false); };
    addChildComponent (searchField);

    dismissArea = std::make_unique<LibraryDismissArea>();
    dismissArea->isRetargetPoint = [this] (juce::Point<int> point) { return isLibraryRetargetPoint (point); };
    dismissArea->onAreaClick = [this] (juce::Point<int> point) {
        int found = -1;

        // The search stops at the first present type whose point lies inside both its lane's
        // viewport and its card. A 30 px square at either top corner of the card selects nothing.
        // For example, on a 120 px wide card, a click at local (95, 10) falls in the right corner
        // and only closes the library.
        for (int t = 0; t < effectTypeCount && found < 0; ++t)
        {
            if (! flatView.present[(size_t) t])
                continue;

            // In a serial rig every card is in lane 0. In a parallel rig the lane is clamped to
            // 0..3 before it indexes the viewports.
            const int lane = flatView.parallel ? juce::jlimit (0, 3, flatView.lane[(size_t) t]) : 0;
            const auto& viewport = *laneViewports[(size_t) lane];
            const auto bounds = nodeBounds (t);

            if (! viewport.getBounds().contains (point) || ! bounds.contains (point))
                continue;

            const auto local = point - bounds.getPosition();
            const bool inCorner = local.y < 30 && (local.x < 30 || local.x > bounds.getWidth() - 30);

            if (! inCorner)
                found = t;
        }

        showLibrary (false);

        if (found >= 0)
            selectNode (found);
    };
    addChildComponent (*dismissArea);

    // Runs the filter and the node update once, so the board starts in line with flatView and the
    // default category.
    refreshLibraryFilter();
    updateNodes();
}

SignalBoard::~SignalBoard()
{
    // The timer stops first so no tick runs during teardown. Pending animations are cancelled
    // without moving components to their end positions.
    stopTimer();
    animator.cancelAllAnimations (false);
}

bool SignalBoard::motionAllowed() const
{
    // A test override of 0 forces motion on, and any positive value forces it off. A negative
    // value falls back to the platform's reduced-motion preference.
    const int override = reducedMotionTestOverride();

    if (override >= 0)
        return override == 0;

    return ! platformPrefersReducedMotion();
}

} // namespace ombrel
