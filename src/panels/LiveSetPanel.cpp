/*
 * Editor for a live setlist, working on its own `LiveSet` copy. A song list sits on the left, the
 * song and scene editors on the right, and scene-stepping buttons along the bottom. The selected
 * song is held as an index in `selectedSong`. The selected scene is held as its 1-based item id in
 * `sceneBox`. `refresh` rebuilds the list and scene box with `refreshing` set, so the list's own
 * selection callback does not undo the selection it is restoring. `refreshScene` then sets the
 * editor texts, button states and remove label from that selection.
 */
#include "panels/LiveSetPanel.h"

#include "model/ThemeColour.h"
#include "panels/LibraryDialogParts.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using namespace libraryDialog;

namespace
{
constexpr int panelWidth = 900;
constexpr int panelHeight = 540;
constexpr int margin = 20;
constexpr int fieldHeight = 34;
constexpr int sectionGap = 14;
constexpr int listWidth = 440;
constexpr int columnGap = 24;
constexpr int headingHeight = 16;
constexpr int headingGap = 4;
constexpr int buttonHeight = 34;
constexpr int buttonGap = 8;
constexpr int statusHeight = 24;
constexpr int rowHeight = 48;
constexpr int rowInset = 12;
constexpr int stepButtonWidth = 120;
constexpr int recallButtonWidth = 160;

constexpr std::uint32_t listBackground = 0xff192332;
constexpr std::uint32_t selectedRow = 0xff273b58;
} // namespace

LiveSetPanel::LiveSetPanel (LiveSet s, std::function<State()> capture)
    : set (std::move (s)), captureAudibleRig (std::move (capture))
{
    setUpField (setNameEditor, "Setlist name", "Setlist name");
    // Passing false sets the text without sending a change message.
    setNameEditor.setText (set.name, false);
    setUpLabel (songHeading, "SONG NAME / Enter to rename", 11.0f, true, mutedText);
    setUpField (songNameEditor, "Song name", "Song name");
    setUpLabel (sceneHeading, "SELECT SCENE", 11.0f, true, mutedText);
    sceneBox.setTitle ("Selected scene");
    setUpLabel (sceneNameHeading, "SCENE NAME / Enter to rename", 11.0f, true, mutedText);
    setUpField (sceneNameEditor, "Scene name", "Scene name (Intro, Verse, Lead...)");
    setUpLabel (status, {}, 13.0f, false, mutedText);

    songList.setModel (this);
    songList.setRowHeight (rowHeight);
    songList.setTitle ("Songs in this setlist");
    songList.setColour (juce::ListBox::backgroundColourId, productColour (listBackground));

    setNameEditor.onReturnKey = [this] { renameSet(); };
    songNameEditor.onReturnKey = [this] { renameSong(); };
    sceneNameEditor.onReturnKey = [this] { renameScene(); };
    // The scene box is filled with notifications turned off, so only a choice made by the user
    // runs this.
    sceneBox.onChange = [this] { refreshScene(); };
    addSong.onClick = [this] { addSongWithCurrentRig(); };
    captureScene.onClick = [this] { captureNewScene(); };
    replaceScene.onClick = [this] { replaceSelectedScene(); };
    removeButton.onClick = [this] { removeSelected(); };
    moveUp.onClick = [this] { move (-1); };
    moveDown.onClick = [this] { move (1); };
    recallScene.onClick = [this] { recall(); };
    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &setNameEditor, &songList, &addSong, &moveUp, &moveDown, &songHeading, &songNameEditor, &sceneHeading,
             &sceneBox, &sceneNameHeading, &sceneNameEditor, &captureScene, &replaceScene, &removeButton, &status,
             &previous, &recallScene, &next, &footswitchToggle })
        addAndMakeVisible (child);

    setSize (panelWidth, panelHeight);
    // A negative index keeps the current scene choice. At construction the box is still empty, so
    // this resolves to scene 0.
    refresh (-1);
}

LiveSetPanel::~LiveSetPanel()
{
    songList.setModel (nullptr);
}

// Returns null when no song is selected or the stored index is past the end of the list.
LiveSong* LiveSetPanel::song()
{
    if (selectedSong < 0 || selectedSong >= static_cast<int> (set.songs.size()))
        return nullptr;

    return &set.songs[static_cast<std::size_t> (selectedSong)];
}

int LiveSetPanel::selectedSceneIndex() const
{
    if (selectedSong < 0 || selectedSong >= static_cast<int> (set.songs.size()))
        return -1;

    // Scene ids are index + 1. Id 0, meaning nothing is selected, gives index −1 and so no scene.
    const auto index = sceneBox.getSelectedId() - 1;
    const auto count = static_cast<int> (set.songs[static_cast<std::size_t> (selectedSong)].scenes.size());
    return index >= 0 && index < count ? index : -1;
}

LiveScene* LiveSetPanel::scene()
{
    const auto index = selectedSceneIndex();
    // `song()` is never null here, because a non-negative index already passed the same song range
    // check.
    return index < 0 ? nullptr : &song()->scenes[static_cast<std::size_t> (index)];
}

void LiveSetPanel::showScenes (int index)
{
    sceneBox.clear (juce::dontSendNotification);

    if (auto* selected = song())
    {
        songNameEditor.setText (selected->name, false);
        const auto count = static_cast<int> (selected->scenes.size());

        for (int i = 0; i < count; ++i)
            sceneBox.addItem (selected->scenes[static_cast<std::size_t> (i)].name, i + 1);

        // The id is clamped to the scene count. For example, index 5 with 3 scenes selects id 3,
        // the last scene; a song with no scenes gets id 0, so nothing is selected.
        sceneBox.setSelectedId (juce::jmin (count, index + 1), juce::dontSendNotification);
    }
    else
    {
        songNameEditor.clear();
    }
}

void LiveSetPanel::refresh (int sceneIndex)
{
    if (sceneIndex < 0)
        sceneIndex = juce::jmax (0, sceneBox.getSelectedId() - 1);

    // While this flag is set, the `selectedRowsChanged` calls caused by `updateContent` and
    // `selectRow` return at once.
    refreshing = true;
    songList.updateContent();

    if (set.songs.empty())
    {
        selectedSong = -1;
        songList.deselectAllRows();
    }
    else
    {
        // An index of −1 becomes the first song, and an index past the end becomes the last. For
        // example, index 4 in a list shrunk to 4 songs becomes 3.
        selectedSong = juce::jlimit (0, static_cast<int> (set.songs.size()) - 1, selectedSong);
        songList.selectRow (selectedSong);
    }

    songList.repaint();
    showScenes (sceneIndex);
    refreshing = false;
    // Runs after the flag is cleared, so the button states reflect the restored selection.
    refreshScene();
}

void LiveSetPanel::refreshScene()
{
    const auto* selectedSongValue = song();
    const auto* selectedSceneValue = scene();
    const auto songCount = static_cast<int> (set.songs.size());
    const auto sceneCount = selectedSongValue != nullptr ? static_cast<int> (selectedSongValue->scenes.size()) : 0;
    const auto sceneIndex = selectedSceneIndex();
    const bool hasSong = selectedSongValue != nullptr;
    const bool hasScene = selectedSceneValue != nullptr;

    if (hasScene)
        sceneNameEditor.setText (selectedSceneValue->name, false);
    else
        sceneNameEditor.clear();

    songNameEditor.setEnabled (hasSong);
    sceneBox.setEnabled (hasSong);
    sceneNameEditor.setEnabled (hasScene);
    // New songs and scenes are offered only while under the `LiveSet` limits of 100 songs and 8
    // scenes.
    addSong.setEnabled (songCount < LiveSet::maximumSongs);
    captureScene.setEnabled (hasSong && sceneCount < LiveSet::maximumScenes);
    replaceScene.setEnabled (hasScene);
    removeButton.setEnabled (hasSong);
    moveUp.setEnabled (hasSong && selectedSong > 0);
    moveDown.setEnabled (hasSong && selectedSong < songCount - 1);
    recallScene.setEnabled (hasScene);
    // Previous is disabled only at the first scene of the first song, and Next only at the last
    // scene of the last song. Stepping can therefore cross from one song into the next.
    previous.setEnabled (hasScene && ! (selectedSong == 0 && sceneIndex == 0));
    next.setEnabled (hasScene && ! (selectedSong == songCount - 1 && sceneIndex == sceneCount - 1));

    // Only the label changes here: with two or more scenes it reads as scene removal, and with
    // fewer it reads as song removal.
    removeButton.setButtonText (sceneCount >= 2 ? "Remove selected scene" : "Remove song");
}

int LiveSetPanel::getNumRows()
{
    return static_cast<int> (set.songs.size());
}

juce::String LiveSetPanel::getNameForRow (int row)
{
    if (row < 0 || row >= getNumRows())
        return {};

    // Row numbers start at 1; for example, row 0 named "Intro" gives "1. Intro".
    return juce::String (row + 1) + ". " + set.songs[static_cast<std::size_t> (row)].name;
}

void LiveSetPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;

    if (selected)
        g.fillAll (productColour (selectedRow));

    g.setColour (productColour (textColour));
    g.setFont (interfaceFont (16.0f, false));
    // Rows show the number, three spaces, then the name, inset 12 pixels from each side.
    g.drawText (juce::String (row + 1) + "   " + set.songs[static_cast<std::size_t> (row)].name,
                juce::Rectangle<int> (rowInset, 0, juce::jmax (0, width - 2 * rowInset), height),
                juce::Justification::centredLeft, true);
}

void LiveSetPanel::selectedRowsChanged (int row)
{
    if (refreshing)
        return;

    // Clicking the song that is already selected keeps the current scene choice, unless the scene
    // box is empty.
    if (row == selectedSong && sceneBox.getNumItems() > 0)
        return;

    selectedSong = row >= 0 && row < getNumRows() ? row : -1;
    // A click that leaves no song selected also empties the scene box, so no scene of a song that is no
    // longer selected stays on show.
    showScenes (0);
    refreshScene();
}

void LiveSetPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

// At 900 by 540 the area is 860 by 500. After the name field, the bottom row, the status line and
// the gaps, 372 pixels of height remain. The left column is 440 wide; each move button is (440 −
// 16) / 5 = 84 wide and Add song gets 256. The right column is 396 wide. Its three headed fields
// take 68 pixels each, and each action button takes 42 pixels including its gap.
void LiveSetPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    setNameEditor.setBounds (area.removeFromTop (fieldHeight));
    area.removeFromTop (sectionGap);

    auto bottomRow = area.removeFromBottom (buttonHeight);
    area.removeFromBottom (buttonGap);
    status.setBounds (area.removeFromBottom (statusHeight));
    area.removeFromBottom (sectionGap);

    previous.setBounds (bottomRow.removeFromLeft (stepButtonWidth));
    bottomRow.removeFromLeft (buttonGap);
    recallScene.setBounds (bottomRow.removeFromLeft (recallButtonWidth));
    bottomRow.removeFromLeft (buttonGap);
    next.setBounds (bottomRow.removeFromLeft (stepButtonWidth));
    bottomRow.removeFromLeft (columnGap);
    // The footswitch toggle gets what is left of the bottom row after 440 pixels of buttons and
    // gaps, which is 420 at the default width.
    footswitchToggle.setBounds (bottomRow);

    auto left = area.removeFromLeft (listWidth);
    area.removeFromLeft (columnGap);

    auto songButtons = left.removeFromBottom (buttonHeight);
    left.removeFromBottom (buttonGap + 2);
    songList.setBounds (left);
    const auto smallWidth = (songButtons.getWidth() - 2 * buttonGap) / 5;
    moveDown.setBounds (songButtons.removeFromRight (smallWidth));
    songButtons.removeFromRight (buttonGap);
    moveUp.setBounds (songButtons.removeFromRight (smallWidth));
    songButtons.removeFromRight (buttonGap);
    addSong.setBounds (songButtons);

    const auto headedField = [&area] (juce::Label& heading, juce::Component& field) {
        heading.setBounds (area.removeFromTop (headingHeight));
        area.removeFromTop (headingGap);
        field.setBounds (area.removeFromTop (fieldHeight));
        area.removeFromTop (sectionGap);
    };
    headedField (songHeading, songNameEditor);
    headedField (sceneHeading, sceneBox);
    headedField (sceneNameHeading, sceneNameEditor);

    for (auto* button : { &captureScene, &replaceScene, &removeButton })
    {
        button->setBounds (area.removeFromTop (buttonHeight));
        area.removeFromTop (buttonGap);
    }
}

} // namespace ombrel
