#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** A keyboard focus traverser that orders the controls of some components among their parent's own children,
    as if they were that parent's children at their place on screen. A component that only groups controls for
    its code's sake (the effect inspector) then keeps the tab order the player would have with the controls laid
    out directly in its parent, instead of making them one run before or after their neighbours.

    Everything else is `juce::KeyboardFocusTraverser`'s order: explicit focus order first, then always-on-top
    components, then top to bottom and left to right; hidden or disabled components and what they hold are
    skipped, and a keyboard focus container's insides are its own traverser's. Message thread only. */
class FlatFocusTraverser final : public juce::ComponentTraverser
{
public:
    /** `flattened`: the components whose children take their place; they must outlive the traverser. */
    explicit FlatFocusTraverser (std::vector<const juce::Component*> flattened);

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    /** The components that want the keyboard focus inside `parentComponent`, in tab order. */
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

private:
    /** Every visible, enabled component inside `parent`, in tab order, whether it wants the focus or not. */
    void collect (juce::Component& parent, std::vector<juce::Component*>& components) const;
    juce::Component* step (juce::Component* current, int direction) const;

    std::vector<const juce::Component*> flattened;
};

} // namespace ombrel
