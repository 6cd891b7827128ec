/*
 * Builds a tab order in which the children of chosen "flattened" components are sorted as if they
 * belonged to the enclosing parent. collect walks the tree, lifts those children into the parent's
 * coordinate space, and sorts each level by the orderOf key. Next and previous step through the
 * full collected list and skip entries that don't want focus. The default and "all" queries filter
 * that same list.
 */
#include "app/FlatFocusTraverser.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace ombrel
{
namespace
{
/** A component to order among its parent's children, with its place in the parent's coordinates. */
struct Placed
{
    juce::Component* component;
    juce::Point<int> position;
};

// Sort key, compared as a tuple. A positive explicit focus order comes first, in ascending order,
// and zero or a negative order sorts after all of them. Ties fall to always-on-top components
// before others, then to y, then to x.
auto orderOf (const Placed& placed)
{
    const auto explicitOrder = placed.component->getExplicitFocusOrder();
    return std::make_tuple (explicitOrder > 0 ? explicitOrder : std::numeric_limits<int>::max(),
                            placed.component->isAlwaysOnTop() ? 0 : 1, placed.position.y, placed.position.x);
}

// A hidden or disabled component is left out together with everything inside it, because collect
// never descends into it.
bool takesPart (const juce::Component& component)
{
    return component.isVisible() && component.isEnabled();
}
} // namespace

FlatFocusTraverser::FlatFocusTraverser (std::vector<const juce::Component*> flattenedComponents)
    : flattened (std::move (flattenedComponents))
{
}

// Appends the components to the list without clearing it. Each component is followed directly by
// its own sorted descendants.
void FlatFocusTraverser::collect (juce::Component& parent, std::vector<juce::Component*>& components) const
{
    std::vector<Placed> local;
    // The lambda receives itself as `self` so it can recurse. A flattened component that is not a
    // focus container is not listed itself. Its children join `local` with positions offset into
    // the parent's coordinates.
    const auto gather = [this, &local] (auto& self, juce::Component& holder, juce::Point<int> offset) -> void {
        for (auto* child : holder.getChildren())
        {
            if (! takesPart (*child))
                continue;
            // The offsets add up through nested flattened components, so a grandchild's position
            // is still measured in the parent's coordinates.
            const auto position = offset + child->getPosition();
            if (! child->isKeyboardFocusContainer()
                && std::find (flattened.begin(), flattened.end(), child) != flattened.end())
                self (self, *child, position);
            else
                local.push_back ({ child, position });
        }
    };
    gather (gather, parent, {});

    // A stable sort keeps the children's existing order among entries whose keys are equal.
    std::stable_sort (local.begin(), local.end(),
                      [] (const Placed& a, const Placed& b) { return orderOf (a) < orderOf (b); });

    for (const auto& placed : local)
    {
        components.push_back (placed.component);
        // A focus container's inside belongs to its own traverser, so only the container itself is
        // listed.
        if (! placed.component->isKeyboardFocusContainer())
            collect (*placed.component, components);
    }
}

// Returns null when current is null, has no focus container, or is missing from the collected
// list. It also returns null when the walk runs past either end, because the walk does not wrap.
juce::Component* FlatFocusTraverser::step (juce::Component* current, int direction) const
{
    auto* container = current != nullptr ? current->findKeyboardFocusContainer() : nullptr;
    if (container == nullptr)
        return nullptr;

    std::vector<juce::Component*> components;
    collect (*container, components);
    const auto at = std::find (components.begin(), components.end(), current);
    if (at == components.end())
        return nullptr;

    // The signed index lets a backward walk stop at -1 instead of wrapping the unsigned size.
    for (auto i = (at - components.begin()) + direction; i >= 0 && i < (std::ptrdiff_t) components.size();
         i += direction)
        if (components[(size_t) i]->getWantsKeyboardFocus())
            return components[(size_t) i];
    return nullptr;
}

juce::Component* FlatFocusTraverser::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* FlatFocusTraverser::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}

// The first entry in tab order, or null when nothing inside wants the focus.
juce::Component* FlatFocusTraverser::getDefaultComponent (juce::Component* parentComponent)
{
    const auto components = getAllComponents (parentComponent);
    return components.empty() ? nullptr : components.front();
}

std::vector<juce::Component*> FlatFocusTraverser::getAllComponents (juce::Component* parentComponent)
{
    std::vector<juce::Component*> components;
    if (parentComponent != nullptr)
        collect (*parentComponent, components);
    // Filtering happens after collect, because the full list is needed to keep nested components
    // in their places.
    components.erase (std::remove_if (components.begin(), components.end(),
                                      [] (const juce::Component* c) { return ! c->getWantsKeyboardFocus(); }),
                      components.end());
    return components;
}

} // namespace ombrel
