/*
 * Builds the save dialog over copies of the preset and the bank. The constructor fills the bank
 * box with "01" and up and the slot box with letters, then preselects the bank's current
 * selection. Each change of bank or slot calls updateDestination, which names the preset it would
 * replace and relabels the save button. saveEdited checks an edited copy and hands it to onSave;
 * any refusal, local or from the owner, is written into the destination label.
 */
#include "panels/SavePresetPanel.h"

#include "model/Preset.h"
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
constexpr int titleHeight = 44;
constexpr int rowHeight = 34;
constexpr int rowGap = 14;
constexpr int captionWidth = 110;
constexpr int destinationHeight = 65;
constexpr int buttonHeight = 36;

// Shown in the destination label when the edited preset fails the checks.
const juce::String invalidInput ("Enter a name and up to 16 labels (40 characters each).");


juce::String slotLetter (int slotIndex)
{
    // A zero-based slot becomes a letter: 0 gives "A" and 2 gives "C".
    return juce::String::charToString ((juce::juce_wchar) ('A' + slotIndex));
}
} // namespace

SavePresetPanel::SavePresetPanel (const State& p, const PresetBank& b) : preset (p), bank (b)
{
    setUpLabel (title, "Save preset", 26.0f, true, textColour);
    setUpLabel (bankCaption, "BANK / SLOT", 12.0f, true, mutedText);
    setUpLabel (nameCaption, "NAME", 12.0f, true, mutedText);
    setUpLabel (genreCaption, "GENRE", 12.0f, true, mutedText);
    setUpLabel (labelsCaption, "LABELS", 12.0f, true, mutedText);
    setUpLabel (destination, {}, 14.0f, false, textColour);
    destination.setJustificationType (juce::Justification::topLeft);

    // Combo box ids are one-based, so every later reader subtracts 1 to get the bank or slot
    // index.
    for (int i = 1; i <= PresetBank::bankCount; ++i)
        bankBox.addItem (juce::String (i).paddedLeft ('0', 2), i);
    for (int i = 1; i <= PresetBank::slotCount; ++i)
        slotBox.addItem (slotLetter (i - 1), i);
    bankBox.setSelectedId (bank.selectedBank + 1, juce::dontSendNotification);
    slotBox.setSelectedId (bank.selectedSlot + 1, juce::dontSendNotification);
    bankBox.setTitle ("Bank");
    slotBox.setTitle ("Slot");

    setUpField (nameField, "Name");
    nameField.setInputRestrictions (PresetBank::maximumNameLength);
    nameField.setText (preset.name, false);
    setUpGenreBox (genreBox,
                   { "Worship", "Praise", "Pop", "Rock", "Metal", "Blues", "Jazz", "Funk", "Ambient", "Experimental" },
                   preset.genre);
    setUpField (labelsField, "Labels", "lead, clean, ambient");
    labelsField.setText (Preset::tagText (preset.tags), false);

    bankBox.onChange = [this] { updateDestination(); };
    slotBox.onChange = [this] { updateDestination(); };
    save.onClick = [this] { saveEdited(); };
    cancel.onClick = [this] { callIfSet (onCancel); };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &title, &bankCaption, &bankBox, &slotBox, &nameCaption, &nameField, &genreCaption, &genreBox,
             &labelsCaption, &labelsField, &destination, &save, &cancel })
        addAndMakeVisible (child);

    setSize (620, 415);
    updateDestination();
}

void SavePresetPanel::updateDestination()
{
    // b keeps the one-based id for the label text, while s is already zero-based. Bank id 7 with
    // slot id 2 gives "7B", without the leading zero the bank box shows, and reads bank.get (6,
    // 1).
    const int b = bankBox.getSelectedId();
    const int s = slotBox.getSelectedId() - 1;
    const auto target = juce::String (b) + slotLetter (s);
    destination.setText ("Replace " + target + " \u2014 " + bank.get (b - 1, s).name
                             + "\nIncludes effects, routing, parameter values and MIDI mappings.",
                         juce::dontSendNotification);
    save.setButtonText ("Save to " + target);
}

void SavePresetPanel::saveEdited()
{
    // The edits go into a copy, so the panel's preset stays as given and a refused save can be
    // tried again.
    auto edited = preset;
    edited.name = nameField.getText().trim();
    edited.genre = genreBox.getText().trim();
    edited.tags = Preset::parseTags (labelsField.getText());

    // Preset::valid checks the edited copy, and the name length is checked against the bank's
    // limit here as well; failing either shows the fixed message and calls nothing.
    if (! Preset::valid (edited) || edited.name.length() > PresetBank::maximumNameLength)
    {
        destination.setText (invalidInput, juce::dontSendNotification);
        return;
    }

    if (! onSave)
        return;

    // Only a failed result changes anything here, by showing the owner's error; after a success
    // the panel does nothing more.
    if (const auto result = onSave (bankBox.getSelectedId() - 1, slotBox.getSelectedId() - 1, edited); result.failed())
        destination.setText (result.getErrorMessage(), juce::dontSendNotification);
}

void SavePresetPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

void SavePresetPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (titleHeight));

    // Each row takes its height plus the gap from the top, gives the caption its width and returns
    // the rest for the controls.
    const auto row = [&] (juce::Label& caption) {
        auto line = area.removeFromTop (rowHeight);
        area.removeFromTop (rowGap);
        caption.setBounds (line.removeFromLeft (captionWidth));
        return line;
    };

    auto slotRow = row (bankCaption);
    bankBox.setBounds (slotRow.removeFromLeft (120));
    slotRow.removeFromLeft (12);
    slotBox.setBounds (slotRow.removeFromLeft (100));
    nameField.setBounds (row (nameCaption));
    genreBox.setBounds (row (genreCaption));
    labelsField.setBounds (row (labelsCaption));

    auto buttons = area.removeFromBottom (buttonHeight);
    save.setBounds (buttons.removeFromRight (185));
    buttons.removeFromRight (10);
    cancel.setBounds (buttons.removeFromRight (100));
    area.removeFromBottom (8);
    // The destination text sits above the buttons, 8 px clear of them, and is never taller than
    // destinationHeight.
    destination.setBounds (area.withHeight (juce::jmin (area.getHeight(), destinationHeight)));
}

} // namespace ombrel
