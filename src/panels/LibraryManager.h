#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/SavedTone.h"

#include <functional>
#include <memory>
#include <vector>

namespace ombrel
{

/** The manager of "My Effects": the saved NAM captures and cabinet IRs, searched and filtered to the
    favourites, with the selected entry's name, tags, creator, license and favourite mark edited, its
    moved model file located again, its file shown, and the entry removed; and a clean-up of interrupted
    downloads.

    It works on its own copy of the library. Every lasting change goes through the owner's callbacks, and
    the copy follows only after the owner reports success. Message thread only. */
class LibraryManager : public juce::Component, public juce::ListBoxModel
{
public:
    /** Copies the library, shows its first entry. */
    explicit LibraryManager (const SavedToneLibrary& library);
    /** Releases an open file chooser first; a completion that arrives later is ignored. */
    ~LibraryManager() override;

    /** Owner callbacks, each skipped when unset: without `onSaveTone` a valid edit changes only the copy;
        without the other two their buttons do nothing. */
    std::function<juce::Result (const SavedTone&)> onSaveTone;
    std::function<juce::Result (const juce::String& id)> onRemoveTone;
    std::function<juce::String()> onCleanDownloads;

    /** Desktop seams, so that tests need no desktop dialog. `chooseFile` asks for one existing file with
        the title and the wildcard pattern and hands the choice (or no file) to the completion;
        `revealFile` opens the file's folder in the file manager. */
    std::function<void (const juce::String& title, const juce::String& pattern,
                        std::function<void (const juce::File&)> completion)> chooseFile;
    std::function<void (const juce::File&)> revealFile;

    /** Re-filters, selects the first visible entry (or none) and shows it. */
    void refresh();

    /** Validates an edited entry and hands it to the owner; on success the copy takes it and the list
        refreshes, otherwise the message is shown and nothing changes. */
    void commit (const SavedTone& tone);

    /** The second line of an entry's row: its original file name, after "MISSING / " when no file is at
        its path. */
    static juce::String fileLine (const SavedTone& tone);

    /** The entries of the copy, in library order. */
    const std::vector<SavedTone>& tones() const noexcept { return library.tones; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor search;
    juce::ToggleButton favouritesOnly { "Favourites only" };
    juce::TextButton cleanDownloads { "Clean downloads" };
    juce::ListBox list;
    juce::Label nameCaption, tagsCaption, creatorCaption, licenseCaption;
    juce::TextEditor nameField, tagsField, creatorField, licenseField;
    juce::ToggleButton favourite { "Favourite" };
    juce::TextButton removeEntry { "Remove entry" };
    juce::Label details;
    juce::TextButton showFile { "Show file" }, locateFile { "Locate file..." }, saveDetails { "Save details" };

private:
    SavedToneLibrary library;
    std::vector<juce::String> visibleIds;
    std::unique_ptr<juce::FileChooser> chooser;

    /** The entry of a visible row, or null. */
    const SavedTone* toneAt (int row) const;
    const SavedTone* selectedTone() const;

    void saveSelected();
    void locateSelected();
    void removeSelected();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};

} // namespace ombrel
