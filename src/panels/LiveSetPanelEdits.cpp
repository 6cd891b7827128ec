/*
 * The editing and recall half of the live set panel. Each edit goes through edit(), which copies
 * the set, applies the change and asks persist() to check it and hand it to onSave; when that
 * fails, the copy is put back. After an edit, refresh() redraws the panel, with the scene index
 * chosen by the caller or -1 to keep the scene box's present one. step() and footswitch() move the
 * selection through the scene box and then call recall(), which passes the selected scene's preset
 * to onRecall.
 */
#include "panels/LiveSetPanel.h"

#include "model/ThemeColour.h"
#include "panels/LibraryDialogParts.h"

namespace ombrel
{
using namespace libraryDialog;

namespace
{
// Text colour of status messages that report a failure; other messages use mutedText.
constexpr std::uint32_t errorColour = 0xffef9b9f;
} // namespace

void LiveSetPanel::showStatus (const juce::String& text, bool failed)
{
    status.setText (text, juce::dontSendNotification);
    // One label reports every outcome, so each message replaces the previous one, including its
    // colour.
    status.setColour (juce::Label::textColourId, productColour (failed ? errorColour : mutedText));
}

bool LiveSetPanel::persist()
{
    // An invalid set never reaches onSave and counts as a failed store, so edit() rolls the change
    // back.
    if (! set.valid())
    {
        showStatus ("Use a non-empty, short name.", true);
        return false;
    }

    // With no onSave installed, every valid set counts as stored.
    const auto result = onSave ? onSave (set) : juce::Result::ok();

    if (result.failed())
        showStatus (result.getErrorMessage(), true);
    else
        showStatus ("Setlist saved. Select a scene, then Recall.", false);

    return result.wasOk();
}

bool LiveSetPanel::edit (const std::function<void()>& change)
{
    // The copy goes into before and set stays where it is, so pointers that callers took into set
    // before calling edit() still reach the live songs and scenes when change() runs.
    auto before = set;
    change();

    if (persist())
        return true;

    // Only the set is restored; selectedSong and the scene box are left to the caller to correct.
    set = std::move (before);
    return false;
}

void LiveSetPanel::renameSet()
{
    edit ([this] { set.name = setNameEditor.getText().trim(); });
    // Rewriting the editor shows the trimmed name after a successful store and the earlier name
    // after a rejected one.
    setNameEditor.setText (set.name, false);
}

void LiveSetPanel::renameSong()
{
    if (auto* selected = song())
    {
        edit ([this, selected] { selected->name = songNameEditor.getText().trim(); });
        // Passing -1 keeps the scene box's present scene while the lists show the stored names
        // again, so a rejected rename shows the old name.
        refresh (-1);
    }
}

void LiveSetPanel::renameScene()
{
    if (auto* selected = scene())
    {
        edit ([this, selected] { selected->name = sceneNameEditor.getText().trim(); });
        refresh (-1);
    }
}

void LiveSetPanel::addSongWithCurrentRig()
{
    // At the song limit nothing is captured, stored or reported.
    if (set.songs.size() >= static_cast<std::size_t> (LiveSet::maximumSongs))
        return;

    const bool added = edit ([this] {
        // Numbered from the count after adding: with 3 songs the new one is "Song 4". After a
        // removal the number can repeat an existing name; for example, removing song 2 of 3 and
        // then adding gives a second "Song 3".
        LiveSong fresh { "Song " + juce::String (set.songs.size() + 1), {} };
        // Every new song starts with a single scene, "Main", that holds the rig sounding at that
        // moment.
        fresh.scenes.push_back ({ "Main", captureAudibleRig() });
        set.songs.push_back (std::move (fresh));
    });

    // The selection moves to the new last song only when it was stored; otherwise the previous
    // song stays selected and refresh(-1) keeps its scene.
    if (added)
        selectedSong = static_cast<int> (set.songs.size()) - 1;

    refresh (added ? 0 : -1);
}

void LiveSetPanel::captureNewScene()
{
    auto* selected = song();

    if (selected == nullptr || selected->scenes.size() >= static_cast<std::size_t> (LiveSet::maximumScenes))
        return;

    // The index is taken before the push: with 2 scenes, the new one lands at index 2 and is named
    // "Scene 3".
    const auto newIndex = static_cast<int> (selected->scenes.size());
    const bool captured = edit ([this, selected] {
        selected->scenes.push_back ({ "Scene " + juce::String (selected->scenes.size() + 1), captureAudibleRig() });
    });

    refresh (captured ? newIndex : -1);
}

void LiveSetPanel::replaceSelectedScene()
{
    // Only the preset is replaced and the name is kept; on success, this message overwrites the
    // one persist() showed.
    if (auto* selected = scene())
        if (edit ([this, selected] { selected->preset = captureAudibleRig(); }))
            showStatus ("Scene updated from the audible rig.", false);
}

void LiveSetPanel::removeSelected()
{
    auto* selected = song();

    if (selected == nullptr)
        return;

    const auto sceneIndex = selectedSceneIndex();
    // A song with fewer than two scenes, or with no scene selected, is removed as a whole song,
    // even if it still has scenes.
    const bool removesScene = selected->scenes.size() >= 2 && sceneIndex >= 0;
    // The index is copied so that the lambda erases the song that was selected when the edit
    // began.
    const auto songIndex = selectedSong;

    const bool removed = edit ([this, selected, removesScene, sceneIndex, songIndex] {
        if (removesScene)
            selected->scenes.erase (selected->scenes.begin() + sceneIndex);
        else
            set.songs.erase (set.songs.begin() + songIndex);
    });

    if (! removed)
    {
        refresh (-1);
        return;
    }

    // The scene that moved into the removed one's place, or the new last one; after a song, its first.
    selectedSong = juce::jmin (selectedSong, static_cast<int> (set.songs.size()) - 1);
    // For example, removing index 1 of three scenes shows the former third scene at index 1, and
    // removing index 2 shows index 1 after clamping. Removing the only song leaves selectedSong at
    // -1.
    refresh (removesScene ? sceneIndex : 0);
}

void LiveSetPanel::move (int delta)
{
    const auto target = selectedSong + delta;

    // A missing selection, or a move past either end of the list, changes nothing.
    if (song() == nullptr || target < 0 || target >= static_cast<int> (set.songs.size()))
        return;

    const auto from = static_cast<std::size_t> (selectedSong);

    // The neighbours swap places, and the selection follows the moved song only when the new order
    // was stored.
    if (edit ([this, from, target] { std::swap (set.songs[from], set.songs[static_cast<std::size_t> (target)]); }))
        selectedSong = target;

    refresh (-1);
}

void LiveSetPanel::recall()
{
    const auto* selected = scene();

    // With no scene selected or no onRecall installed, nothing is requested and the status line
    // stays as it was.
    if (selected == nullptr || ! onRecall)
        return;

    onRecall (selected->preset);
    // The status line only reports the request; the actual recall happens wherever onRecall leads.
    showStatus ("Requested: " + selected->name + ". Preparing audio before recall.", false);
}

void LiveSetPanel::selectScene (int index)
{
    // Combo box ids are 1-based, so scene index 0 is id 1. The id changes now, but the box's
    // listeners hear of it only later.
    sceneBox.setSelectedId (index + 1, juce::sendNotificationAsync);
}

void LiveSetPanel::step (int delta)
{
    if (song() == nullptr)
        return;

    // The id is 0 when nothing is selected, so target becomes delta - 1: stepping forward then
    // lands on scene 0, and stepping back moves into the previous song.
    auto target = sceneBox.getSelectedId() - 1 + delta;

    if (target < 0)
    {
        // Stepping back from the first song, or forward past the last, changes nothing and recalls
        // nothing.
        if (selectedSong == 0)
            return;

        --selectedSong;
        // refresh() refills the scene box with the new song's scenes, so the target below is
        // measured against that song.
        refresh (-1);
        // For example, stepping back from scene 0 of the second song into a song with 4 scenes
        // lands on index 3.
        target = static_cast<int> (song()->scenes.size()) - 1;
    }
    else if (target >= static_cast<int> (song()->scenes.size()))
    {
        if (selectedSong == static_cast<int> (set.songs.size()) - 1)
            return;

        ++selectedSong;
        refresh (-1);
        target = 0;
    }

    // The scene box's id changes at once, so recall() runs on the scene just chosen, while the
    // box's listeners still hear of it later.
    selectScene (target);
    recall();
}

bool LiveSetPanel::footswitch (FootController::Action action)
{
    // While the toggle is off, every action passes back to the caller untouched.
    if (! footswitchToggle.getToggleState())
        return false;

    switch (action)
    {
        case FootController::BankDown:
            step (-1);
            return true;

        case FootController::BankUp:
            step (1);
            return true;

        case FootController::PresetA:
        case FootController::PresetB:
        case FootController::PresetC:
            // The action's enumerator value serves as the 1-based scene number: the song needs at
            // least that many scenes, and the scene at action - 1 is selected.
            if (const auto* selected = song(); selected != nullptr && static_cast<int> (selected->scenes.size()) >= action)
            {
                selectScene (action - 1);
                recall();
            }
            // The switch counts as taken even when the song lacks that scene.
            return true;

        case FootController::None:
        case FootController::TapTempo:
        case FootController::Tuner:
        default:
            // These actions stay with the caller even while the toggle is on.
            return false;
    }
}

} // namespace ombrel
