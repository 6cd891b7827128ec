#pragma once

#include "panels/PanelTestSupport.h"

#include <stdexcept>

/** Finding the parts of a panel under test, failing the test loudly when one is missing. */
namespace korvane::test::lookup
{
/** The button of `parent` (searched deeply) that reads `text`. */
inline juce::Button& button (juce::Component& parent, const juce::String& text)
{
    auto* found = findButton (parent, text);
    if (found == nullptr)
        throw std::runtime_error (("no button " + text).toStdString());
    return *found;
}

/** The first direct child of `parent` of type T. */
template <typename T>
T& child (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (c))
            return *typed;
    throw std::runtime_error ("no child of the asked type");
}
} // namespace korvane::test::lookup
