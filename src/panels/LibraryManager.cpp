/*
 * Dialog for browsing and editing the saved tone library. A search field and a favourites toggle
 * filter the library copy into `visibleIds`, and the list draws its rows from those ids. Picking a
 * row loads that entry into the editable fields and the details label. Save, locate and remove
 * each act on the selected entry and report to the owner's callback first. Only when the owner
 * reports success does `refresh` rebuild the list from the changed copy; on failure the details
 * label shows the error message.
 */
#include "panels/LibraryManager.h"

#include "model/ModelFiles.h"
#include "model/ThemeColour.h"
#include "panels/LibraryDialogParts.h"
#include "platform/FileManager.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using namespace libraryDialog;

namespace
{
constexpr int margin = 24;
constexpr int topRowHeight = 32;
constexpr int listWidth = 360;
constexpr int columnGap = 20;
constexpr int captionHeight = 18;
constexpr int fieldHeight = 30;
constexpr int fieldGap = 8;
constexpr int buttonHeight = 34;
constexpr int rowHeight = 54;

// Shown in the details label whenever no row is selected, which also covers an empty library or a
// filter that matches nothing.
const juce::String noMatches ("No saved tones match. Save a NAM capture or IR to My Effects first.");


/** True when the entry's model file is where the entry says. */
bool modelFilePresent (const SavedTone& tone)
{
    // The absolute-path test comes first, so an empty or relative path counts as missing. Such a
    // path is never resolved against the working directory.
    return juce::File::isAbsolutePath (tone.filePath) && juce::File (tone.filePath).existsAsFile();
}
} // namespace

LibraryManager::LibraryManager (const SavedToneLibrary& source) : library (source)
{
    // Default file chooser. The tests can replace it.
    chooseFile = [this] (const juce::String& title, const juce::String& pattern,
                         std::function<void (const juce::File&)> completion) {
        // The chooser is kept as a member so it lives through the asynchronous dialog. Assigning a
        // new one destroys any chooser that is still open.
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern, true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [completion] (const juce::FileChooser& fc) { completion (fc.getResult()); });
    };
    // Default reveal action. The tests can replace it too.
    revealFile = [] (const juce::File& file) { showInFileManager (file); };

    setUpSearchField (search, "Search name, filename, creator or tags");

    setUpLabel (nameCaption, "Effect name", 12.0f, true, mutedText);
    setUpLabel (tagsCaption, "Genres / tags", 12.0f, true, mutedText);
    setUpLabel (creatorCaption, "Creator", 12.0f, true, mutedText);
    setUpLabel (licenseCaption, "License", 12.0f, true, mutedText);
    setUpField (nameField, "Effect name", "Effect name");
    setUpField (tagsField, "Tags / genres, separated by commas", "Tags / genres, separated by commas");
    setUpField (creatorField, "Creator", "Creator");
    setUpField (licenseField, "License (leave blank if unknown)", "License (leave blank if unknown)");

    setUpLabel (details, {}, 13.0f, false, mutedText);
    details.setJustificationType (juce::Justification::topLeft);
    removeEntry.setTooltip ("Remove only this library entry. Its model file and saved presets are kept.");

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, productColour (0xff192332));
    list.setTitle ("My Effects");

    search.onTextChange = [this] { refresh(); };
    favouritesOnly.onClick = [this] { refresh(); };
    // The label shows whatever text `onCleanDownloads` returns. With no callback set, the click
    // does nothing.
    cleanDownloads.onClick = [this] {
        if (onCleanDownloads)
            details.setText (onCleanDownloads(), juce::dontSendNotification);
    };
    saveDetails.onClick = [this] { saveSelected(); };
    locateFile.onClick = [this] { locateSelected(); };
    removeEntry.onClick = [this] { removeSelected(); };
    showFile.onClick = [this] {
        // The file is revealed only for an absolute path. An empty or relative path is ignored.
        if (const auto* tone = selectedTone(); tone != nullptr && juce::File::isAbsolutePath (tone->filePath))
            revealFile (juce::File (tone->filePath));
    };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &search, &favouritesOnly, &cleanDownloads, &list, &nameCaption, &nameField, &tagsCaption, &tagsField,
             &creatorCaption, &creatorField, &licenseCaption, &licenseField, &favourite, &removeEntry, &details,
             &showFile, &locateFile, &saveDetails })
        addAndMakeVisible (child);

    // The first entry is loaded before `setSize`, and `setSize` triggers the first layout.
    refresh();
    setSize (900, 570);
}

LibraryManager::~LibraryManager()
{
    // The chooser is destroyed first, so an open dialog ends while this object is still whole.
    // Clearing the model stops the list from calling back into a model that is being destroyed.
    chooser.reset();
    list.setModel (nullptr);
}

void LibraryManager::refresh()
{
    // The query is trimmed, so a search made only of spaces counts as empty and matches every
    // entry.
    const auto query = search.getText().trim();
    const bool favouritesOnlyOn = favouritesOnly.getToggleState();

    visibleIds.clear();
    for (const auto& tone : library.tones)
    {
        if (favouritesOnlyOn && ! tone.favourite)
            continue;

        // The fields are joined with spaces. A query can therefore match across a field boundary;
        // for example, "amp lead" matches a name ending in "Amp" followed by a file name starting
        // with "lead".
        const auto text = tone.name + " " + tone.originalFileName + " " + tone.creator + " " + tone.tags;
        if (query.isEmpty() || text.containsIgnoreCase (query))
            visibleIds.push_back (tone.id);
    }

    // The row count is updated before selecting, so `selectRow(0)` sees the new content.
    list.updateContent();
    list.repaint();
    if (visibleIds.empty())
        list.deselectAllRows();
    else
        list.selectRow (0);
    // Called directly because `selectRow` does not notify when the same row stays selected. After
    // a new filter, row 0 may hold a different entry, and without this call the fields would keep
    // showing the old one.
    selectedRowsChanged (list.getSelectedRow());
}

// Rows store ids, not indexes or pointers, and each lookup scans the copy. An out-of-range row, or
// an id no longer in the copy, returns null.
const SavedTone* LibraryManager::toneAt (int row) const
{
    if (row < 0 || row >= (int) visibleIds.size())
        return nullptr;

    for (const auto& tone : library.tones)
        if (tone.id == visibleIds[(size_t) row])
            return &tone;

    return nullptr;
}

const SavedTone* LibraryManager::selectedTone() const
{
    return toneAt (list.getSelectedRow());
}

juce::String LibraryManager::fileLine (const SavedTone& tone)
{
    // For example, "amp.nam" when the file exists at its path, or "MISSING / amp.nam" when it does
    // not.
    return (modelFilePresent (tone) ? juce::String() : juce::String ("MISSING / ")) + tone.originalFileName;
}

int LibraryManager::getNumRows()
{
    return (int) visibleIds.size();
}

void LibraryManager::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* tone = toneAt (row);
    if (tone == nullptr)
        return;

    g.fillAll (productColour (selected ? 0xff2b4058 : 0xff192332));

    // The text is inset 10 pixels on each side. The width is clamped to 0 so a very narrow row
    // never gets a negative width.
    const auto lineWidth = (float) juce::jmax (0, width - 20);
    // Favourites get a symbol in front of the name. The name line is 22 pixels tall, starting at y
    // 4.
    text (g, (tone->favourite ? juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 ")) : juce::String()) + tone->name,
          { 10.0f, 4.0f, lineWidth, 22.0f }, 15.0f, productColour (textColour), juce::Justification::centredLeft,
          false);
    // The file line runs from y 27 to 2 pixels above the row's bottom edge, which is 25 pixels for
    // the 54-pixel rows.
    text (g, fileLine (*tone),
          { 10.0f, 27.0f, lineWidth, (float) juce::jmax (0, height - 2 - 27) }, 11.0f, productColour (mutedText),
          juce::Justification::centredLeft, false);
}

// The argument is ignored; the selection is read from the list again. All editing controls are
// enabled only when an entry is selected.
void LibraryManager::selectedRowsChanged (int)
{
    const auto* tone = selectedTone();
    const bool any = tone != nullptr;

    for (juce::Component* c : std::initializer_list<juce::Component*> { &nameField, &tagsField, &creatorField,
                                                                        &licenseField, &favourite, &saveDetails,
                                                                        &locateFile, &showFile, &removeEntry })
        c->setEnabled (any);

    nameField.setText (any ? tone->name : juce::String(), false);
    tagsField.setText (any ? tone->tags : juce::String(), false);
    creatorField.setText (any ? tone->creator : juce::String(), false);
    licenseField.setText (any ? tone->license : juce::String(), false);
    favourite.setToggleState (any && tone->favourite, juce::dontSendNotification);

    details.setText (any ? tone->source + "\n" + tone->sourceUrl + "\n\n" + tone->filePath
                               + "\n\nLocate file repairs this library entry. Existing presets retain their own file "
                                 "references."
                         : noMatches,
                     juce::dontSendNotification);
}

// The owner is asked only after validation succeeds, and the owner's result replaces the
// validation result. After a successful save, `refresh` selects the first visible row again. A
// saved entry that no longer passes the filter, such as one that was unfavourited while
// "Favourites only" is on, therefore drops out of the list.
void LibraryManager::commit (const SavedTone& tone)
{
    auto result = SavedToneLibrary::validate (tone);

    if (result.wasOk() && onSaveTone)
        result = onSaveTone (tone);

    if (result.failed())
    {
        details.setText (result.getErrorMessage(), juce::dontSendNotification);
        return;
    }

    library.upsert (tone);
    refresh();
}

void LibraryManager::saveSelected()
{
    const auto* tone = selectedTone();
    if (tone == nullptr)
        return;

    // Fields the dialog does not edit, such as the id, path and source, keep the values they had
    // in the copy.
    auto edited = *tone;
    edited.name = nameField.getText();
    edited.tags = tagsField.getText();
    edited.license = licenseField.getText();
    edited.creator = creatorField.getText();
    edited.favourite = favourite.getToggleState();
    commit (edited);
}

void LibraryManager::locateSelected()
{
    const auto* tone = selectedTone();
    if (tone == nullptr)
        return;

    const auto* rule = modelFileRule (tone->effectId);
    // Effects without a file rule fall back to the "*.nam" pattern.
    const auto pattern = rule != nullptr ? rule->pattern : "*.nam";
    chooseFile ("Locate " + tone->originalFileName, pattern,
                [safe = juce::Component::SafePointer<LibraryManager> (this), copy = *tone] (const juce::File& chosen) mutable {
                    if (safe == nullptr || ! chosen.existsAsFile())
                        return;

                    copy.filePath = chosen.getFullPathName();
                    copy.originalFileName = chosen.getFileName();
                    safe->commit (copy);
                });
}

void LibraryManager::removeSelected()
{
    const auto* tone = selectedTone();
    if (tone == nullptr || ! onRemoveTone)
        return;

    // The id is copied before the callback runs, and the copy only loses the entry after the owner
    // reports success.
    const auto id = tone->id;
    if (const auto result = onRemoveTone (id); result.failed())
    {
        details.setText (result.getErrorMessage(), juce::dontSendNotification);
        return;
    }

    library.remove (id);
    refresh();
}

void LibraryManager::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

// With the 900 by 570 size, the content area is 852 by 522. The right column is 852 − 360 − 20 =
// 472 wide. After the top row and gap it is 474 tall. The four captioned fields take 4 × 56 = 224,
// and the favourite row plus gap takes 44. The bottom buttons plus gap take 44, which leaves 162
// pixels for `details`.
void LibraryManager::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (topRowHeight);
    cleanDownloads.setBounds (top.removeFromRight (165));
    top.removeFromRight (10);
    favouritesOnly.setBounds (top.removeFromRight (150));
    top.removeFromRight (10);
    search.setBounds (top);
    area.removeFromTop (16);

    list.setBounds (area.removeFromLeft (listWidth));
    area.removeFromLeft (columnGap);

    const auto captioned = [&] (juce::Label& caption, juce::TextEditor& field) {
        caption.setBounds (area.removeFromTop (captionHeight));
        field.setBounds (area.removeFromTop (fieldHeight));
        area.removeFromTop (fieldGap);
    };
    captioned (nameCaption, nameField);
    captioned (tagsCaption, tagsField);
    captioned (creatorCaption, creatorField);
    captioned (licenseCaption, licenseField);

    auto favouriteRow = area.removeFromTop (buttonHeight);
    removeEntry.setBounds (favouriteRow.removeFromRight (145));
    favourite.setBounds (favouriteRow.withWidth (juce::jmin (favouriteRow.getWidth(), 150)));
    area.removeFromTop (10);

    auto buttons = area.removeFromBottom (buttonHeight);
    showFile.setBounds (buttons.removeFromLeft (120));
    buttons.removeFromLeft (10);
    locateFile.setBounds (buttons.removeFromLeft (140));
    saveDetails.setBounds (buttons.removeFromRight (120));
    area.removeFromBottom (10);
    details.setBounds (area);
}

} // namespace ombrel
