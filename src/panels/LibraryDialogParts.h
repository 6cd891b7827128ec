#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace ombrel::libraryDialog
{

/** The guitar-palette text colours of the library dialogs (drawn through `productColour`). */
inline constexpr std::uint32_t textColour = 0xfff0f2f9;
inline constexpr std::uint32_t mutedText = 0xff8b96ac;

/** A label of the interface typeface in a palette colour, with no border. */
void setUpLabel (juce::Label&, const juce::String& text, float points, bool bold, std::uint32_t colour);

/** A one-line field with its text vertically centred, titled `title` and, when `placeholder` is not
    empty, showing it in the muted colour while empty. */
void setUpField (juce::TextEditor&, const juce::String& title, const juce::String& placeholder = {});

/** A search field: a one-line field with a border of 1 and a left indent of 10 whose placeholder is also
    its title. */
void setUpSearchField (juce::TextEditor&, const juce::String& placeholder);

/** An editable genre box holding `genres` (ids from 1), showing `genre` as its text. */
void setUpGenreBox (juce::ComboBox&, const juce::StringArray& genres, const juce::String& genre);

/** Calls `callback` when it is set: the dialogs' callbacks are each skipped when unset. */
template <typename Callback>
void callIfSet (const Callback& callback)
{
    if (callback)
        callback();
}

} // namespace ombrel::libraryDialog
