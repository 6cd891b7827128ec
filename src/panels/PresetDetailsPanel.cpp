/*
 * Builds the preset-details form and turns its three fields into clean values for the owner. The
 * constructor fills the name, genre and labels from the given preset and wires the two buttons.
 * saveDetails trims the name, parses the labels, cuts them to the tag count and length limits,
 * clips the genre and calls onSave. resized lays out the title, three caption-and-control rows,
 * the hint and the right-aligned buttons inside the margin.
 */
#include "panels/PresetDetailsPanel.h"

#include "model/PresetBank.h"
#include "model/PresetTags.h"
#include "model/ThemeColour.h"
#include "panels/LibraryDialogParts.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using namespace libraryDialog;

namespace
{
constexpr int margin = 28;
constexpr int titleHeight = 40;
constexpr int rowHeight = 32;
constexpr int rowGap = 14;
constexpr int captionWidth = 85;
constexpr int hintHeight = 46;
constexpr int buttonHeight = 36;

} // namespace

PresetDetailsPanel::PresetDetailsPanel (const State& preset)
{
    setUpLabel (title, "Preset details", 25.0f, true, textColour);
    setUpLabel (nameCaption, "NAME", 12.0f, true, mutedText);
    setUpLabel (genreCaption, "GENRE", 12.0f, true, mutedText);
    setUpLabel (labelsCaption, "LABELS", 12.0f, true, mutedText);
    setUpLabel (hint, "Separate labels with commas. Genre and labels travel with your exported preset.", 13.0f,
                false, mutedText);
    hint.setJustificationType (juce::Justification::topLeft);

    setUpField (nameField, "Name");
    // Typing past the bank's name limit is refused here, so saveDetails only has to trim the name.
    nameField.setInputRestrictions (PresetBank::maximumNameLength);
    nameField.setText (preset.name, false);
    setUpGenreBox (genreBox,
                   { "Worship", "Praise", "Pop", "Metal", "Rock", "Rock & Roll", "Blues", "Jazz", "Funk", "Ambient",
                     "Experimental" },
                   preset.genre);
    setUpField (labelsField, "Labels", "lead, clean, stereo, Sunday");
    // The tags become one editable line through Preset::tagText; saveDetails reads it back with
    // Preset::parseTags.
    labelsField.setText (Preset::tagText (preset.tags), false);

    save.onClick = [this] { saveDetails(); };
    cancel.onClick = [this] { callIfSet (onCancel); };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &title, &nameCaption, &nameField, &genreCaption, &genreBox, &labelsCaption, &labelsField, &hint, &save,
             &cancel })
        addAndMakeVisible (child);

    setSize (580, 360);
}

void PresetDetailsPanel::saveDetails()
{
    const auto name = nameField.getText().trim();
    // A blank or whitespace-only name ends the save with no callback; the focus moves to the field
    // that needs fixing.
    if (name.isEmpty())
    {
        nameField.grabKeyboardFocus();
        return;
    }

    auto labels = Preset::parseTags (labelsField.getText());
    // Keeps the first maximumTags labels and drops the rest; with fewer labels the range starts
    // past the end and nothing is removed.
    labels.removeRange (Preset::maximumTags, labels.size());
    for (auto& label : labels)
        label = label.substring (0, Preset::maximumTagLength);

    // The genre is whatever text the box shows, so it is trimmed and clipped to maximumGenreLength
    // characters.
    const auto genre = genreBox.getText().trim().substring (0, maximumGenreLength);

    if (onSave)
        onSave (name, genre, labels);
}

void PresetDetailsPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

void PresetDetailsPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (8);

    const auto row = [&] (juce::Label& caption, juce::Component& control) {
        auto line = area.removeFromTop (rowHeight);
        area.removeFromTop (rowGap);
        caption.setBounds (line.removeFromLeft (captionWidth));
        control.setBounds (line);
    };
    row (nameCaption, nameField);
    row (genreCaption, genreBox);
    row (labelsCaption, labelsField);

    auto buttons = area.removeFromBottom (buttonHeight);
    save.setBounds (buttons.removeFromRight (130));
    buttons.removeFromRight (10);
    cancel.setBounds (buttons.removeFromRight (100));
    // The hint fills the space left between the rows and the buttons, but is never taller than
    // hintHeight.
    hint.setBounds (area.withHeight (juce::jmin (area.getHeight(), hintHeight)));
}

} // namespace ombrel
