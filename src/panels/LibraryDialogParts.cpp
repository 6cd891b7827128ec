/*
 * Small helpers that give the library dialogs a shared look. Each one sets up a single JUCE
 * control: a label's font, colour and border; a text field's title and placeholder; a search
 * field's border and indent; or an editable genre box.
 */
#include "panels/LibraryDialogParts.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel::libraryDialog
{

void setUpLabel (juce::Label& label, const juce::String& text, float points, bool bold, std::uint32_t colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (interfaceFont (points, bold));
    label.setColour (juce::Label::textColourId, productColour (colour));
    label.setBorderSize ({});
}

void setUpField (juce::TextEditor& field, const juce::String& title, const juce::String& placeholder)
{
    field.setJustification (juce::Justification::centredLeft);
    field.setTitle (title);
    if (placeholder.isNotEmpty())
        field.setTextToShowWhenEmpty (placeholder, productColour (mutedText));
}

void setUpSearchField (juce::TextEditor& field, const juce::String& placeholder)
{
    setUpField (field, placeholder, placeholder);
    field.setBorder (juce::BorderSize<int> (1));
    // Only the left indent changes to 10. The top indent keeps whatever value the field already
    // had.
    field.setIndents (10, field.getTopIndent());
}

void setUpGenreBox (juce::ComboBox& box, const juce::StringArray& genres, const juce::String& genre)
{
    box.setEditableText (true);
    // Item ids start at 1 because a JUCE ComboBox keeps id 0 to mean nothing is selected.
    box.addItemList (genres, 1);
    // The box is editable, so a genre that is not in `genres` still shows as its text.
    box.setText (genre, juce::dontSendNotification);
    box.setTitle ("Genre");
}

} // namespace ombrel::libraryDialog
