#include "app/ToolWindows.h"

namespace ombrel
{

ToolWindows::~ToolWindows()
{
    closeAll();
}

juce::Component* ToolWindows::open (Tool tool, const std::function<juce::Component*()>& factory)
{
    if (bringToFront (tool))
        return slot (tool).getComponent();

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
    slot (tool).deleteAndZero();
}

void ToolWindows::closeAll()
{
    for (auto& window : windows)
        window.deleteAndZero();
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
