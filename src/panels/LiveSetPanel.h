#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/FootController.h"
#include "panels/LiveSet.h"

#include <functional>

namespace ombrel
{

/** The content of the "Live setlist & scenes" dialog: the set's name, its songs in running order and the
    scenes of the selected song, with editors to rename them, buttons that capture the sounding rig into a
    new song or scene or over the selected scene, remove and reorder, and buttons (or, while the toggle
    is on, the foot switches) that recall scenes on stage.

    It works on its own copy of the set. Every change is handed to `onSave` at once; when the set would
    be invalid or storing fails, the copy, the selection and the names shown return to what they were
    before the change. Message thread only. */
class LiveSetPanel : public juce::Component, public juce::ListBoxModel
{
public:
    /** Shows the set and selects its first song and that song's first scene. `captureAudibleRig` answers
        the rig that is sounding now; every capture calls it. */
    LiveSetPanel (LiveSet set, std::function<State()> captureAudibleRig);
    ~LiveSetPanel() override;

    /** Stores the whole set; without it every change counts as stored. */
    std::function<juce::Result (const LiveSet&)> onSave;
    /** Requests a scene's rig as the live preset; without it nothing is recalled. */
    std::function<void (const State&)> onRecall;

    /** Offers a foot-switch action. While "Footswitches control scenes" is on, Bank up and Bank down step
        to the next and previous scene (across songs) and recall it, and Preset A to C recall scene 1 to 3
        of the selected song when it has that scene; those answer true, taken, even when nothing could be
        recalled. Every other action, and every action while the toggle is off, answers false. */
    bool footswitch (FootController::Action action);

    /** The panel's copy of the set, as last stored. */
    const LiveSet& liveSet() const noexcept { return set; }
    /** The selected song's index, -1 for none. */
    int selectedSongIndex() const noexcept { return selectedSong; }
    /** The selected scene's index in the selected song, -1 for none. */
    int selectedSceneIndex() const;

    int getNumRows() override;
    juce::String getNameForRow (int row) override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    LiveSet set;
    std::function<State()> captureAudibleRig;
    int selectedSong = -1;
    /** Set while the panel itself rebuilds the song list, whose selection callbacks are then its own. */
    bool refreshing = false;

public:
    juce::ToggleButton footswitchToggle { "Footswitches control scenes" };
    juce::TextEditor setNameEditor;
    juce::Label songHeading, sceneHeading, sceneNameHeading;
    juce::TextEditor songNameEditor;
    juce::ListBox songList;
    juce::ComboBox sceneBox;
    juce::TextEditor sceneNameEditor;
    juce::TextButton addSong { "Add song with current rig" }, captureScene { "Capture new scene" },
        replaceScene { "Replace scene with current rig" }, removeButton { "Remove selected scene / empty song" },
        moveUp { "Up" }, moveDown { "Down" }, recallScene { "Recall scene" }, previous { "Previous" }, next { "Next" };
    juce::Label status;

private:
    /** Shows the set again and selects the scene at `sceneIndex` (clamped) of the selected song, or keeps
        the scene box's present index when it is negative. */
    void refresh (int sceneIndex);
    /** Shows the selected scene's name and sets every control's enabled state and the remove caption. */
    void refreshScene();
    /** Checks and stores the set, reporting the outcome in the status line. */
    bool persist();
    /** Applies `change` to the set and stores it; puts the previous set back when storing fails. */
    bool edit (const std::function<void()>& change);
    void recall();
    void step (int delta);
    void move (int delta);

    void renameSet();
    void renameSong();
    void renameScene();
    void addSongWithCurrentRig();
    void captureNewScene();
    void replaceSelectedScene();
    void removeSelected();

    void showStatus (const juce::String& text, bool failed);
    /** Selects a scene (0-based) in the scene box; the box tells its listeners later. */
    void selectScene (int index);
    /** Fills the scene box with the selected song's scenes and selects the one at `index` (clamped). */
    void showScenes (int index);
    LiveSong* song();
    LiveScene* scene();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveSetPanel)
};

} // namespace ombrel
