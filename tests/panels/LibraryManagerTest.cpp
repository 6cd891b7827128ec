/*
 * Drives the saved-tone library manager panel through its on-screen controls, over a library of
 * three real model files in a temporary folder. The tests check selection, search and favourites
 * filtering, detail editing, relocating a moved file, removal and download cleanup. The panel
 * never changes the library itself. Each save or removal goes through an owner callback that the
 * rig records and answers, so a test can make the owner refuse and then check that the panel's
 * copy of the tones is unchanged. File choosing and revealing are callbacks too, and the chooser's
 * completion is held so a test can deliver a choice later, even after the panel is gone.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "panels/LibraryManager.h"
#include "support/TempHome.h"

namespace libraryManagerTest
{
using korvane::test::OnScreen;
using ombrel::LibraryManager;
using ombrel::SavedTone;
using ombrel::SavedToneLibrary;

namespace
{
// The details text expected when the search and the favourites toggle leave no rows. The filter
// loop checks it only for cases that list no names.
const juce::String noMatches ("No saved tones match. Save a NAM capture or IR to My Effects first.");

/** A library of three real model files in a temporary folder: an amplifier tagged Bridge, a favourite
    cabinet IR and a pedal. */
struct LibraryFiles
{
    // The model files are written under this folder, and the library's folder is set to its path.
    korvane::test::TempFolder folder;
    SavedToneLibrary library;

    LibraryFiles()
    {
        library.folder = folder.path();
        // Insertion order fixes the row order the tests rely on: row 0 is the amplifier, row 1 the
        // cabinet IR and row 2 the pedal.
        add ("amp-1", "Crunch Amp", 4, "crunch.nam", "Bridge, rock", false, "Ann");
        add ("ir-1", "Oxford 2x12", 5, "oxford.wav", "cabinet", true, "Ben");
        add ("pedal-1", "Green Screamer", 33, "green.nam", "", false, "");
        // Only the first entry has a source and a link, so row 0's details text shows them before
        // the file path, and the search cases can check that neither is matched.
        library.tones[0].source = "TONE3000";
        library.tones[0].sourceUrl = "https://example.invalid/tones/1";
    }

    // Writes a real file so the entry's path exists until a test moves or deletes it, then stores
    // the tone through the library's own upsert. Both steps use EXPECT, so a failing setup is
    // reported rather than hidden.
    void add (const char* id, const char* name, int effect, const char* file, const char* tags, bool favourite,
              const char* creator)
    {
        const auto model = folder / file;
        EXPECT_TRUE (model.replaceWithText ("model"));
        SavedTone tone;
        tone.id = id;
        tone.name = name;
        tone.effectId = effect;
        tone.filePath = model.getFullPathName();
        tone.originalFileName = file;
        tone.tags = tags;
        tone.favourite = favourite;
        tone.creator = creator;
        EXPECT_TRUE (library.upsert (tone).wasOk());
    }
};

/** The manager on screen over the files, with its callbacks and desktop seams recorded. */
struct ManagerRig
{
    // Declared first so the JUCE GUI is initialised before the panel is built and is shut down
    // only after every later member is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    LibraryFiles files;
    std::unique_ptr<LibraryManager> panel;
    std::unique_ptr<OnScreen> screen;

    // These record every call the panel makes to its owner. `saveAnswer` and `removeAnswer` are
    // what those calls return, so a test can make the owner refuse.
    std::vector<SavedTone> saved;
    std::vector<juce::String> removed;
    juce::Result saveAnswer = juce::Result::ok(), removeAnswer = juce::Result::ok();
    std::vector<juce::File> revealed;
    juce::String chooserTitle, chooserPattern;
    // The completion of the last locate request, kept so a test can later deliver a real file, an
    // empty file or a missing one.
    std::function<void (const juce::File&)> pendingChoice;

    ManagerRig()
    {
        // The panel is built over the fixture's library, and every callback is set before the
        // panel goes on screen.
        panel = std::make_unique<LibraryManager> (files.library);
        panel->onSaveTone = [this] (const SavedTone& tone) {
            saved.push_back (tone);
            return saveAnswer;
        };
        panel->onRemoveTone = [this] (const juce::String& id) {
            removed.push_back (id);
            return removeAnswer;
        };
        // Returns a fixed summary, which the panel is expected to show word for word in its
        // details.
        panel->onCleanDownloads = [] { return juce::String ("2 interrupted downloads removed; 0 could not be removed."); };
        panel->revealFile = [this] (const juce::File& file) { revealed.push_back (file); };
        panel->chooseFile = [this] (const juce::String& title, const juce::String& pattern,
                                    std::function<void (const juce::File&)> completion) {
            chooserTitle = title;
            chooserPattern = pattern;
            pendingChoice = std::move (completion);
        };
        screen = std::make_unique<OnScreen> (*panel);
    }

    // The screen wrapper is dropped before the panel it shows. The panel then goes before `files`
    // and `gui`, which member order destroys afterwards.
    ~ManagerRig()
    {
        screen.reset();
        panel.reset();
    }

    // Selects a row by clicking it, as a user would, so the panel loads that entry into its
    // fields.
    void clickRow (int row) { OnScreen::clickRow (panel->list, row); }

    /** The name field of each visible row, read by selecting the rows one by one. */
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (int row = 0; row < panel->getNumRows(); ++row)
        {
            // Each click changes the panel's selection, so after the loop the last visible row is
            // the selected one.
            clickRow (row);
            names.add (panel->nameField.getText());
        }
        return names;
    }

    // Every control that acts on a single entry. The filter test expects all of them to be enabled
    // exactly when some row is visible; the clean-downloads button is not among them.
    std::vector<juce::Component*> perEntryControls() const
    {
        auto& p = *panel;
        return { &p.nameField, &p.tagsField, &p.creatorField, &p.licenseField, &p.favourite,
                 &p.saveDetails, &p.locateFile, &p.showFile, &p.removeEntry };
    }
};
} // namespace

TEST (LibraryManager, ShowsTheFirstEntryAndFilters)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    // A fresh panel lists all three tones and selects row 0, so its fields show the amplifier's
    // details.
    EXPECT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.list.getSelectedRow(), 0);
    EXPECT_EQ (panel.nameField.getText(), "Crunch Amp");
    EXPECT_EQ (panel.tagsField.getText(), "Bridge, rock");
    EXPECT_EQ (panel.creatorField.getText(), "Ann");
    // The details text is the source, the link, a blank line, the model's full path, another blank
    // line and a fixed note about locating files.
    EXPECT_EQ (panel.details.getText(),
               "TONE3000\nhttps://example.invalid/tones/1\n\n" + (rig.files.folder / "crunch.nam").getFullPathName()
                   + "\n\nLocate file repairs this library entry. Existing presets retain their own file references.");
    rig.clickRow (1);
    EXPECT_EQ (panel.nameField.getText(), "Oxford 2x12");
    EXPECT_TRUE (panel.favourite.getToggleState());

    struct Case
    {
        juce::String query;
        bool favouritesOnly;
        juce::StringArray names;
    };
    // Each case sets the favourites toggle and then types the query, and the visible names are
    // compared in row order, joined with '|'. The cases show that tags, file name and creator are
    // searched without regard to case or surrounding spaces.
    const Case cases[] {
        { "bridge", false, { "Crunch Amp" } },          // a tag, ignoring case
        { " GREEN.NAM ", false, { "Green Screamer" } }, // the file name, trimmed
        { "ben", false, { "Oxford 2x12" } },            // the creator
        { "TONE3000", false, {} },                      // the source is not searched
        { "example.invalid", false, {} },               // nor the link
        { rig.files.folder.path().getFileName(), false, {} }, // nor the path
        { "", true, { "Oxford 2x12" } },
        { "crunch", true, {} },
        { "", false, { "Crunch Amp", "Oxford 2x12", "Green Screamer" } },
    };
    for (const auto& c : cases)
    {
        // The toggle is clicked only when its state differs, because a click flips it. The two
        // favourites cases sit together, so it is turned on once and off once.
        if (panel.favouritesOnly.getToggleState() != c.favouritesOnly)
            OnScreen::click (panel.favouritesOnly);
        OnScreen::typeInto (panel.search, c.query);
        EXPECT_EQ (rig.listedNames().joinIntoString ("|"), c.names.joinIntoString ("|")) << c.query;

        const bool any = ! c.names.isEmpty();
        for (auto* control : rig.perEntryControls())
            EXPECT_EQ (control->isEnabled(), any) << c.query;
        // Cleaning downloads does not depend on any entry, so the button stays enabled even when
        // no rows are visible.
        EXPECT_TRUE (panel.cleanDownloads.isEnabled());
        if (! any)
        {
            EXPECT_EQ (panel.details.getText(), noMatches) << c.query;
        }
    }
}

TEST (LibraryManager, SavesEditedDetailsThroughTheOwner)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    // Row 2 is the pedal, which starts with no tags or creator, so each field is changed from its
    // starting value.
    rig.clickRow (2);
    OnScreen::typeInto (panel.nameField, "Green Machine");
    OnScreen::typeInto (panel.tagsField, "drive, green");
    OnScreen::typeInto (panel.creatorField, "Cleo");
    OnScreen::typeInto (panel.licenseField, "CC-BY 4.0");
    // The pedal starts as a non-favourite, so one click marks it.
    OnScreen::click (panel.favourite);
    OnScreen::click (panel.saveDetails);

    // The owner gets exactly one call carrying the whole edited tone, with its id and file
    // unchanged, and the panel's own copy matches what was sent.
    ASSERT_EQ (rig.saved.size(), 1u);
    auto expected = rig.files.library.tones[2];
    expected.name = "Green Machine";
    expected.tags = "drive, green";
    expected.creator = "Cleo";
    expected.license = "CC-BY 4.0";
    expected.favourite = true;
    EXPECT_EQ (rig.saved[0], expected);
    EXPECT_EQ (panel.tones()[2], expected);
    // After a save the first visible row is selected again.
    EXPECT_EQ (panel.list.getSelectedRow(), 0);
    EXPECT_EQ (panel.nameField.getText(), "Crunch Amp");
}

TEST (LibraryManager, RefusalsLeaveTheCopyAsItWas)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    // Copied so the end of the test can show that none of the refusals changed the panel's tones.
    const auto original = rig.files.library.tones;

    // The library's own check comes first and the owner is not asked.
    OnScreen::typeInto (panel.nameField, "   ");
    OnScreen::click (panel.saveDetails);
    // The message comes from the library's own name rule of 1 to 120 characters.
    EXPECT_EQ (panel.details.getText(), "Give this effect a name of 1 to 120 characters.");
    EXPECT_TRUE (rig.saved.empty());

    // The owner's failures are shown as they come.
    rig.saveAnswer = juce::Result::fail ("Library could not be read. Resolve the storage error first.");
    OnScreen::typeInto (panel.nameField, "Renamed");
    OnScreen::click (panel.saveDetails);
    // This time the owner is asked once and refuses, and its text replaces the details.
    EXPECT_EQ (rig.saved.size(), 1u);
    EXPECT_EQ (panel.details.getText(), "Library could not be read. Resolve the storage error first.");

    rig.removeAnswer = juce::Result::fail ("Library storage needs repair first.");
    // Row 0 is still selected, so the removal request carries the amplifier's id.
    OnScreen::click (panel.removeEntry);
    EXPECT_EQ (rig.removed, std::vector<juce::String> { "amp-1" });
    EXPECT_EQ (panel.details.getText(), "Library storage needs repair first.");

    EXPECT_EQ (panel.tones(), original);
    EXPECT_EQ (panel.getNumRows(), 3);
    // After the refused save, the stored tone keeps its old name while the field keeps the new
    // one.
    EXPECT_EQ (panel.nameField.getText(), "Renamed") << "the field keeps what was typed";
}

TEST (LibraryManager, LocatingAMovedFileKeepsTheId)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    const auto& pedal = rig.files.library.tones[2];
    // While the file exists, the file line is just the original file name.
    EXPECT_EQ (LibraryManager::fileLine (pedal), "green.nam");

    // The model file moves away: the entry says so.
    const auto moved = (rig.files.folder / "moved").getChildFile ("green-v2.nam");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (juce::File (pedal.filePath).moveFileTo (moved));
    // The file line checks the disk each time it is built, so the same entry now reads as missing,
    // followed by its original name.
    EXPECT_EQ (LibraryManager::fileLine (panel.tones()[2]), "MISSING / green.nam");

    rig.clickRow (2);
    // The chooser title names the missing file, and for this entry the pattern is *.nam.
    OnScreen::click (panel.locateFile);
    EXPECT_EQ (rig.chooserTitle, "Locate green.nam");
    EXPECT_EQ (rig.chooserPattern, "*.nam");

    // A cancelled chooser (no file) or a file that does not exist is ignored without a message.
    const auto detailsBefore = panel.details.getText();
    rig.pendingChoice (juce::File());
    rig.pendingChoice (rig.files.folder / "nowhere.nam");
    EXPECT_TRUE (rig.saved.empty());
    EXPECT_EQ (panel.details.getText(), detailsBefore);

    // A real file is accepted: the tone keeps its id and takes the new path and file name. It is
    // saved through the owner once, and no entry is added.
    rig.pendingChoice (moved);
    ASSERT_EQ (rig.saved.size(), 1u);
    EXPECT_EQ (rig.saved[0].id, "pedal-1");
    EXPECT_EQ (panel.tones()[2].id, "pedal-1");
    EXPECT_EQ (panel.tones()[2].filePath, moved.getFullPathName());
    EXPECT_EQ (panel.tones()[2].originalFileName, "green-v2.nam");
    EXPECT_EQ (LibraryManager::fileLine (panel.tones()[2]), "green-v2.nam");
    EXPECT_EQ (panel.tones().size(), 3u);
}

TEST (LibraryManager, ACabinetIrTakesOnlyAWavFile)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    rig.clickRow (1);
    OnScreen::click (panel.locateFile);
    EXPECT_EQ (rig.chooserTitle, "Locate oxford.wav");
    EXPECT_EQ (rig.chooserPattern, "*.wav");

    const auto nam = rig.files.folder / "crunch.nam";
    // A model of another type is refused with a message before the owner is asked, and the IR
    // entry is left unchanged.
    rig.pendingChoice (nam);
    EXPECT_EQ (panel.details.getText(), "Choose a WAV cabinet IR.");
    EXPECT_TRUE (rig.saved.empty());
    EXPECT_EQ (panel.tones()[1], rig.files.library.tones[1]);
}

TEST (LibraryManager, AChoiceArrivingAfterThePanelIsGoneIsIgnored)
{
    ManagerRig rig;
    OnScreen::click (rig.panel->locateFile);
    // The completion is copied out of the rig before the screen and panel are destroyed, so the
    // choice arrives for a panel that no longer exists. No save may follow.
    auto choice = rig.pendingChoice;
    rig.screen.reset();
    rig.panel.reset();
    choice (rig.files.folder / "green.nam");
    EXPECT_TRUE (rig.saved.empty());
}

TEST (LibraryManager, RemovesShowsAndCleans)
{
    ManagerRig rig;
    auto& panel = *rig.panel;
    const auto model = juce::File (rig.files.library.tones[0].filePath);

    // Row 0 is selected, so Show file hands the amplifier's model file to the reveal callback.
    OnScreen::click (panel.showFile);
    EXPECT_EQ (rig.revealed, std::vector<juce::File> { model });

    OnScreen::click (panel.removeEntry);
    EXPECT_EQ (rig.removed, std::vector<juce::String> { "amp-1" });
    // After the removal two rows remain, and the next tone, the cabinet IR, becomes the one shown.
    EXPECT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.tones().size(), 2u);
    EXPECT_EQ (panel.nameField.getText(), "Oxford 2x12");
    EXPECT_TRUE (model.existsAsFile()) << "only the entry goes";

    OnScreen::click (panel.cleanDownloads);
    EXPECT_EQ (panel.details.getText(), "2 interrupted downloads removed; 0 could not be removed.");
}

TEST (LibraryManager, Snapshot)
{
    ManagerRig rig;
    // Deleting the pedal's file makes its row a missing entry in the picture.
    ASSERT_TRUE (juce::File (rig.files.library.tones[2].filePath).deleteFile());
    // Asks the list to redraw now that the pedal's file is gone.
    rig.panel->list.repaint();
    const auto image = korvane::test::snapshot (*rig.panel, "library-manager");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 570);
}

} // namespace libraryManagerTest
