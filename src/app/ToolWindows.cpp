/*
 * Keeps one window per `Tool` in a fixed array of SafePointers, so a window that deletes itself
 * leaves a null slot instead of a dangling pointer. `open` reuses a live window or stores the
 * factory's. `close` clears the slot before deleting, and `closeLater` posts the same step to the
 * message loop. The destructor closes everything.
 */
#include "app/ToolWindows.h"

#include <memory>

namespace ombrel
{

ToolWindows::~ToolWindows()
{
    closeAll();
}

juce::Component* ToolWindows::open (Tool tool, const std::function<juce::Component*()>& factory)
{
    // The factory is not called while a window is open, so an open window is never replaced or
    // leaked.
    if (bringToFront (tool))
        return slot (tool).getComponent();

    // A null from the factory leaves the slot empty, and `open` returns null.
    slot (tool) = factory();
    return slot (tool).getComponent();
}

bool ToolWindows::bringToFront (Tool tool)
{
    auto* window = slot (tool).getComponent();
    if (window == nullptr)
        return false;
    window->toFront (true);
    return true;
}

void ToolWindows::close (Tool tool)
{
    // Ownership moves to the unique_ptr, the slot is cleared, and deletion happens at scope end,
    // so the dying window finds no slot.
    const std::unique_ptr<juce::Component> window (slot (tool).getComponent());
    slot (tool) = nullptr;
}

void ToolWindows::closeLater (Tool tool)
{
    // The table may be gone by then (its owner closed meanwhile); the window is then deleted on its own.
    juce::MessageManager::callAsync ([owner = juce::WeakReference<ToolWindows> (this), tool, window = slot (tool)]() mutable {
        // Goes through the owner only if the slot still holds the captured window; otherwise, for
        // example after a newer window took the slot, only the captured window is deleted.
        if (owner != nullptr && window != nullptr && owner->slot (tool).getComponent() == window.getComponent())
            owner->close (tool);
        else
            window.deleteAndZero();
    });
}

void ToolWindows::closeAll()
{
    // Each index from 0 to count − 1 is cast to a `Tool`, so every slot is visited in enum order.
    for (std::size_t i = 0; i < windows.size(); ++i)
        close (static_cast<Tool> (i));
}

juce::Component* ToolWindows::firstInside (juce::Component* root, const std::function<bool (juce::Component&)>& matches)
{
    if (root == nullptr)
        return nullptr;

    // Each child's subtree is searched before its next sibling, so the first match in depth-first
    // order wins.
    for (auto* child : root->getChildren())
    {
        if (matches (*child))
            return child;
        if (auto* found = firstInside (child, matches))
            return found;
    }
    return nullptr;
}

juce::Component::SafePointer<juce::Component>& ToolWindows::slot (Tool tool)
{
    return windows[static_cast<std::size_t> (tool)];
}

const juce::Component::SafePointer<juce::Component>& ToolWindows::slot (Tool tool) const
{
    return windows[static_cast<std::size_t> (tool)];
}

} // namespace ombrel
