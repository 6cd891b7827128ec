#pragma once

#include "support/Snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Popup menus on the desktop as a test sees them: the open menu's window, its items and a choice made
    as assistive technology would make it. */
namespace korvane::test
{
/** The popup menu's window while one is open on the desktop. */
inline juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

inline bool waitForMenu (bool open)
{
    return pumpMessagesUntil ([open] { return (openMenuWindow() != nullptr) == open; }, 2000);
}

/** The items of the popup menu that is open on the desktop: each item's text and whether it can be chosen.
    The section header counts as an item that cannot be chosen. */
struct MenuItemView
{
    juce::String text;
    bool enabled;
    juce::AccessibilityHandler* handler;
};

inline std::vector<MenuItemView> openMenuItems()
{
    std::vector<MenuItemView> items;
    auto* menu = openMenuWindow();
    if (menu == nullptr)
        return items;

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                items.push_back ({ handler->getTitle(),
                                   handler->getActions().contains (juce::AccessibilityActionType::press), handler });
            walk (*child);
        }
    };
    walk (*menu);
    return items;
}

/** Chooses the menu item with this text as assistive technology would; the answer is posted. */
inline bool chooseMenuItem (const juce::String& text)
{
    for (auto& item : openMenuItems())
        if (item.text == text && item.enabled)
            return item.handler->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}

} // namespace korvane::test
