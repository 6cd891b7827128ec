/*
 * Exercises the live setlist panel through its controls, key presses and foot-switch actions; the
 * panel edits a set of songs made of scenes and recalls the rig of a scene. Each test builds a set
 * with `show`, which names every scene's rig song/scene so that a recall shows which scene was
 * asked for. The fixture puts the panel on screen with a capture function that returns a rig the
 * test controls. Saves go to a callback whose answer the test sets, so a refused edit can be
 * checked to leave the set, the selection and the shown names as they were. Scene-box changes and
 * editor Returns arrive as posted messages, so helpers call `settle` after them before reading the
 * panel.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "panels/LiveSetPanel.h"

namespace liveSetPanelTest
{
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using ombrel::FootController;
using ombrel::LiveSet;
using ombrel::LiveSetPanel;
using ombrel::State;

namespace
{
// The status shown after any accepted save.
const juce::String saved ("Setlist saved. Select a scene, then Recall.");
// The status shown when the panel rejects a set itself and never asks the owner.
const juce::String shortName ("Use a non-empty, short name.");

// Scene names by position. `show` reads the first `scenes` of them, so no song built here may have
// more than eight scenes.
const char* const sceneNames[] { "Intro", "Verse", "Lead", "Bridge", "Outro", "Tag", "Break", "End" };

// Returns the edition's first modern factory preset under a new name. Only the name tells rigs
// apart in these tests; the edition matters only in the bass capture case.
State rig (const juce::String& name, ombrel::ProductFlavor edition = ombrel::guitar)
{
    auto state = ombrel::Preset::modernFactoryPresets (edition).front();
    state.name = name;
    return state;
}

/** A guitar set of the named songs with the given numbers of scenes, named from `sceneNames`; each scene's
    rig is named "<song>/<scene>" so that a recall shows which scene it was. */
LiveSet show (std::initializer_list<std::pair<const char*, int>> songs)
{
    // The set's name is fixed, so tests expect "Friday show" as the first shown name.
    LiveSet set;
    set.name = "Friday show";
    for (const auto& [name, scenes] : songs)
    {
        ombrel::LiveSong song { name, {} };
        for (int k = 0; k < scenes; ++k)
            song.scenes.push_back ({ sceneNames[k], rig (juce::String (name) + "/" + sceneNames[k]) });
        set.songs.push_back (std::move (song));
    }
    return set;
}

// Sets are compared through their encoded JSON text, so two sets count as equal here exactly when
// they encode to the same text.
juce::String textOf (const LiveSet& set)
{
    return ombrel::Json::toText (set.encode());
}

/** Runs the message loop until everything posted so far (the scene box's change notification, an
    editor's Return) has been delivered. */
void settle()
{
    // The flag is shared because the posted lambda outlives this call if the pump times out. The
    // message queue delivers in posting order, so once this message runs, everything posted before
    // it has run too.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    EXPECT_TRUE (pumpMessagesUntil ([done] { return *done; }, 2000)) << "posted messages were not delivered";
}

/** The panel on screen with a capture function and callbacks of the test's own. */
struct LiveRig
{
    // Declared first so the GUI is initialised before the panel and shut down after it.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<LiveSetPanel> panel;
    std::unique_ptr<OnScreen> screen;
    std::vector<LiveSet> saves;
    std::vector<juce::String> recalls; // names of the recalled rigs
    // What each save returns; set it to a failure to make the owner refuse.
    juce::Result answer = juce::Result::ok();
    // The rig the capture function hands back. Tests rename it before a capture or replace to see
    // which call took it.
    State audible = rig ("Audible");
    // Counts capture calls. Adding a song captures too, as the new-songs test shows with its count
    // of two.
    int captures = 0;

    explicit LiveRig (LiveSet set)
    {
        // The capture function is given at construction; save and recall are callbacks set
        // afterwards.
        panel = std::make_unique<LiveSetPanel> (std::move (set), [this] {
            ++captures;
            return audible;
        });
        panel->onSave = [this] (const LiveSet& s) {
            saves.push_back (s);
            return answer;
        };
        panel->onRecall = [this] (const State& s) { recalls.push_back (s.name); };
        screen = std::make_unique<OnScreen> (*panel);
        // Brought to the front with focus so that the tests' key presses reach the panel.
        panel->toFront (true);
    }

    ~LiveRig()
    {
        // The screen wrapper is dropped before the panel it shows.
        screen.reset();
        panel.reset();
    }

    /** The selected song and scene as "song:scene". */
    juce::String selection() const
    {
        // Both indexes are -1 when the set has no songs, which gives "-1:-1".
        return juce::String (panel->selectedSongIndex()) + ":" + juce::String (panel->selectedSceneIndex());
    }

    /** The texts of the three name editors. */
    juce::StringArray shownNames() const
    {
        return { panel->setNameEditor.getText(), panel->songNameEditor.getText(), panel->sceneNameEditor.getText() };
    }

    void selectSong (int row)
    {
        OnScreen::clickRow (panel->songList, row);
    }

    /** Steps the focused scene box to scene `index` with the arrow keys. */
    void selectScene (int index)
    {
        // Scene-box ids are one more than the scene index, so id - 1 is compared with `index`.
        // Each pass sends one arrow key toward the target; for example, going from id 1 to index 2
        // takes two downs. The loop stops after maximumScenes presses, so an unreachable index
        // ends it rather than looping forever.
        panel->sceneBox.grabKeyboardFocus();
        for (int i = 0; i < ombrel::LiveSet::maximumScenes && panel->sceneBox.getSelectedId() - 1 != index; ++i)
        {
            const bool down = panel->sceneBox.getSelectedId() - 1 < index;
            OnScreen::key (panel->sceneBox, juce::KeyPress (down ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        }
        // The box posts its change, so the panel sees the new scene only once the posted messages
        // are delivered.
        settle();
    }

    void click (juce::Button& button)
    {
        OnScreen::click (button);
        // Waits for any change or recall posted by the click.
        settle();
    }

    /** The controls whose enabled state follows the selection, by name, those enabled. */
    juce::String enabledControls() const
    {
        // Listed in a fixed order, so the joined names can be compared with a case's expected
        // string. The foot-switch toggle and the set name are left out and checked separately.
        const std::pair<const char*, const juce::Component*> controls[] {
            { "songName", &panel->songNameEditor }, { "sceneBox", &panel->sceneBox },
            { "sceneName", &panel->sceneNameEditor }, { "add", &panel->addSong },
            { "capture", &panel->captureScene }, { "replace", &panel->replaceScene },
            { "remove", &panel->removeButton }, { "up", &panel->moveUp }, { "down", &panel->moveDown },
            { "recall", &panel->recallScene }, { "previous", &panel->previous }, { "next", &panel->next },
        };
        juce::StringArray names;
        for (const auto& [name, control] : controls)
            if (control->isEnabled())
                names.add (name);
        return names.joinIntoString (" ");
    }
};
} // namespace

TEST (LiveSetPanel, OpensOnTheFirstSceneOfTheFirstSong)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 }, { "Closer", 1 } }));
    auto& panel = *live.panel;

    EXPECT_EQ (panel.getWidth(), 900);
    EXPECT_EQ (panel.getHeight(), 540);
    EXPECT_EQ (live.selection(), "0:0");
    EXPECT_EQ (live.shownNames(), juce::StringArray ("Friday show", "Opener", "Intro"));
    // The scene box lists only the selected song's scenes, which is two for Opener.
    EXPECT_EQ (panel.sceneBox.getNumItems(), 2);
    EXPECT_EQ (panel.sceneBox.getItemText (1), "Verse");
    EXPECT_EQ (panel.songList.getSelectedRow(), 0);
    EXPECT_EQ (panel.songList.getRowHeight(), 48);
    EXPECT_FALSE (panel.footswitchToggle.getToggleState());
    EXPECT_EQ (panel.status.getText(), "");
    EXPECT_EQ (panel.removeButton.getButtonText(), "Remove selected scene");

    // Row names number songs from 1; a row out of range gives an empty string.
    EXPECT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.getNameForRow (1), "2. Chorus");
    EXPECT_EQ (panel.getNameForRow (3), "");
    EXPECT_EQ (panel.getNameForRow (-1), "");

    EXPECT_EQ (panel.setNameEditor.getTitle(), "Setlist name");
    EXPECT_EQ (panel.setNameEditor.getTextToShowWhenEmpty(), "Setlist name");
    EXPECT_EQ (panel.songNameEditor.getTitle(), "Song name");
    EXPECT_EQ (panel.songNameEditor.getTextToShowWhenEmpty(), "Song name");
    EXPECT_EQ (panel.sceneNameEditor.getTitle(), "Scene name");
    EXPECT_EQ (panel.sceneNameEditor.getTextToShowWhenEmpty(), "Scene name (Intro, Verse, Lead...)");
    EXPECT_EQ (panel.songList.getTitle(), "Songs in this setlist");
    EXPECT_EQ (panel.sceneBox.getTitle(), "Selected scene");

    // Recall asks the owner for the selected scene's rig; nothing is stored.
    live.selectScene (1);
    EXPECT_EQ (panel.sceneNameEditor.getText(), "Verse");
    live.click (panel.recallScene);
    EXPECT_EQ (live.recalls, std::vector<juce::String> { "Opener/Verse" });
    EXPECT_EQ (panel.status.getText(), "Requested: Verse. Preparing audio before recall.");
    EXPECT_TRUE (live.saves.empty());
}

TEST (LiveSetPanel, ControlsAreEnabledAsTheSelectionAllows)
{
    LiveSet hundred;
    // A hundred one-scene songs; the expected list for this case leaves out add.
    for (int i = 0; i < 100; ++i)
        hundred.songs.push_back ({ "Song " + juce::String (i + 1), { { "Main", rig ("Main") } } });

    struct Case
    {
        const char* what;
        LiveSet set;
        int song, scene;
        const char* enabled;
        const char* removeCaption;
    };
    // In these cases, up and down follow the song's position in the list, while previous and next
    // follow whether any scene lies before or after the selection anywhere in the set. The remove
    // caption becomes "Remove song" when the song has one scene, and a song of eight scenes leaves
    // out capture.
    const Case cases[] {
        { "first scene of the first song", show ({ { "Opener", 2 }, { "Chorus", 3 } }), 0, 0,
          "songName sceneBox sceneName add capture replace remove down recall next", "Remove selected scene" },
        { "middle scene of the last song", show ({ { "Opener", 2 }, { "Chorus", 3 } }), 1, 1,
          "songName sceneBox sceneName add capture replace remove up recall previous next", "Remove selected scene" },
        { "last scene of the last song", show ({ { "Opener", 2 }, { "Chorus", 1 } }), 1, 0,
          "songName sceneBox sceneName add capture replace remove up recall previous", "Remove song" },
        { "the only scene of the only song", show ({ { "Opener", 1 } }), 0, 0,
          "songName sceneBox sceneName add capture replace remove recall", "Remove song" },
        { "a song of eight scenes", show ({ { "Opener", 8 } }), 0, 7,
          "songName sceneBox sceneName add replace remove recall previous", "Remove selected scene" },
        { "a hundred songs", hundred, 0, 0, "songName sceneBox sceneName capture replace remove down recall next",
          "Remove song" },
        { "no songs", show ({}), -1, -1, "add", "Remove song" },
    };

    for (const auto& c : cases)
    {
        LiveRig live (c.set);
        // The panel opens on song 0, scene 0, so only other indexes are clicked or keyed.
        if (c.song > 0)
            live.selectSong (c.song);
        if (c.scene > 0)
            live.selectScene (c.scene);
        EXPECT_EQ (live.selection(), juce::String (c.song) + ":" + juce::String (c.scene)) << c.what;
        EXPECT_EQ (live.enabledControls(), c.enabled) << c.what;
        EXPECT_EQ (live.panel->removeButton.getButtonText(), c.removeCaption) << c.what;
        // The foot-switch toggle and the set name editor stay enabled in every case, even with no
        // songs.
        EXPECT_TRUE (live.panel->footswitchToggle.isEnabled() && live.panel->setNameEditor.isEnabled()) << c.what;
    }
}

TEST (LiveSetPanel, NewSongsAndScenesAreNumberedFromOneAndSelected)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 } }));
    auto& panel = *live.panel;

    // Adding a song saves once, names it from the new song count and gives it one scene named
    // Main, holding the captured rig.
    live.click (panel.addSong);
    ASSERT_EQ (live.saves.size(), 1u);
    ASSERT_EQ (panel.liveSet().songs.size(), 3u);
    const auto& added = panel.liveSet().songs[2];
    EXPECT_EQ (added.name, "Song 3");
    ASSERT_EQ (added.scenes.size(), 1u);
    EXPECT_EQ (added.scenes[0].name, "Main");
    EXPECT_EQ (added.scenes[0].preset.name, "Audible");
    // The saved set encodes the same as the panel's own set.
    EXPECT_EQ (textOf (live.saves.back()), textOf (panel.liveSet()));
    EXPECT_EQ (live.selection(), "2:0");
    EXPECT_EQ (live.shownNames(), juce::StringArray ("Friday show", "Song 3", "Main"));
    EXPECT_EQ (panel.status.getText(), saved);

    live.audible.name = "Louder";
    // The new scene is named after its position, Scene 2, and becomes the selection. `captures`
    // reaches 2 because adding the song also captured.
    live.click (panel.captureScene);
    ASSERT_EQ (panel.liveSet().songs[2].scenes.size(), 2u);
    EXPECT_EQ (panel.liveSet().songs[2].scenes[1].name, "Scene 2");
    EXPECT_EQ (panel.liveSet().songs[2].scenes[1].preset.name, "Louder");
    EXPECT_EQ (live.selection(), "2:1");
    EXPECT_EQ (panel.sceneNameEditor.getText(), "Scene 2");
    EXPECT_EQ (live.captures, 2);

    // Replacing takes the sounding rig into the selected scene and keeps the selection.
    live.audible.name = "Quieter";
    live.selectSong (1);
    live.selectScene (2);
    live.click (panel.replaceScene);
    EXPECT_EQ (panel.liveSet().songs[1].scenes[2].preset.name, "Quieter");
    EXPECT_EQ (panel.liveSet().songs[1].scenes[2].name, "Lead");
    EXPECT_EQ (panel.status.getText(), "Scene updated from the audible rig.");
    EXPECT_EQ (live.selection(), "1:2");
    // Add, capture and replace each saved once.
    EXPECT_EQ (live.saves.size(), 3u);

    // An empty set takes a first song, which becomes the selection.
    LiveRig empty (show ({}));
    EXPECT_EQ (empty.selection(), "-1:-1");
    empty.click (empty.panel->addSong);
    ASSERT_EQ (empty.panel->liveSet().songs.size(), 1u);
    EXPECT_EQ (empty.panel->liveSet().songs[0].name, "Song 1");
    EXPECT_EQ (empty.selection(), "0:0");
    EXPECT_EQ (empty.shownNames(), juce::StringArray ("Friday show", "Song 1", "Main"));
}

TEST (LiveSetPanel, NamesAreStoredTrimmedOnEnterOnlyAndKeepTheSelection)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 } }));
    auto& panel = *live.panel;
    live.selectSong (1);
    live.selectScene (2);

    // The helper's typing stores the name trimmed of spaces and renames the scene box item,
    // without changing the selection.
    OnScreen::typeInto (panel.sceneNameEditor, "  Solo ");
    EXPECT_EQ (panel.liveSet().songs[1].scenes[2].name, "Solo");
    EXPECT_EQ (panel.sceneBox.getText(), "Solo");
    EXPECT_EQ (live.selection(), "1:2");

    OnScreen::typeInto (panel.songNameEditor, "Hook ");
    EXPECT_EQ (panel.liveSet().songs[1].name, "Hook");
    EXPECT_EQ (panel.getNameForRow (1), "2. Hook");
    EXPECT_EQ (live.selection(), "1:2");

    OnScreen::typeInto (panel.setNameEditor, " Tour closer ");
    EXPECT_EQ (panel.liveSet().name, "Tour closer");
    EXPECT_EQ (live.shownNames(), juce::StringArray ("Tour closer", "Hook", "Solo"));
    // Each of the three renames saved once.
    EXPECT_EQ (live.saves.size(), 3u);
    EXPECT_EQ (panel.status.getText(), saved);

    // Typed without Enter, then left for another control: nothing is stored.
    OnScreen::click (panel.songNameEditor);
    // The characters go to the panel as key presses after the song name editor was clicked, so
    // they land in that editor without the Return that would store them.
    for (auto c : juce::String ("Unsaved"))
        OnScreen::key (panel, juce::KeyPress ((int) c, {}, c));
    EXPECT_EQ (panel.songNameEditor.getText(), "HookUnsaved");
    // Moving to another song leaves the typed text unstored: the song keeps its name and the save
    // count does not change.
    live.selectSong (0);
    settle();
    EXPECT_EQ (panel.liveSet().songs[1].name, "Hook");
    EXPECT_EQ (live.saves.size(), 3u);
}

TEST (LiveSetPanel, RefusedEditsRestoreTheSetTheSelectionAndTheNamesShown)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 }, { "Closer", 1 } }));
    auto& panel = *live.panel;
    live.selectSong (1);
    live.selectScene (1);

    const juce::String cannotSave ("Cannot save setlist.");
    // The scene case below takes substring (40) of this, which leaves 81 characters.
    const auto longName = juce::String::repeatedString ("n", 121);
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        juce::String failure;  // "Use a non-empty, short name." when the owner is never asked
    };
    // Every case starts from song 1, scene 1 with the owner set to refuse. Cases that fail with
    // `shortName` are rejected by the panel and never reach the owner.
    const Case cases[] {
        { "set rename", [&] { OnScreen::typeInto (panel.setNameEditor, "Tour"); }, cannotSave },
        { "song rename", [&] { OnScreen::typeInto (panel.songNameEditor, "Hook"); }, cannotSave },
        { "scene rename", [&] { OnScreen::typeInto (panel.sceneNameEditor, "Solo"); }, cannotSave },
        { "add song", [&] { live.click (panel.addSong); }, cannotSave },
        { "scene capture", [&] { live.click (panel.captureScene); }, cannotSave },
        { "scene replace", [&] { live.click (panel.replaceScene); }, cannotSave },
        { "scene removal", [&] { live.click (panel.removeButton); }, cannotSave },
        { "move up", [&] { live.click (panel.moveUp); }, cannotSave },
        { "move down", [&] { live.click (panel.moveDown); }, cannotSave },
        { "blank set name", [&] { OnScreen::typeInto (panel.setNameEditor, "   "); }, shortName },
        { "song name of 121 characters", [&] { OnScreen::typeInto (panel.songNameEditor, longName); }, shortName },
        { "scene name of 81 characters", [&] { OnScreen::typeInto (panel.sceneNameEditor, longName.substring (40)); },
          shortName },
        // The text blames the name for any invalid set, a captured rig of another edition included.
        { "capture of a bass rig", [&] { live.audible = rig ("Bass", ombrel::bass); live.click (panel.captureScene); },
          shortName },
    };

    const auto before = textOf (panel.liveSet());
    const auto names = live.shownNames();
    for (const auto& c : cases)
    {
        // Set before each case, so any call to the owner refuses.
        live.answer = juce::Result::fail (cannotSave);
        const auto asked = live.saves.size();
        c.edit();
        EXPECT_EQ (panel.status.getText(), c.failure) << c.what;
        // The owner is asked exactly once when the failure is its own text, and not at all when
        // the panel rejects the set first.
        EXPECT_EQ (live.saves.size(), asked + (c.failure == cannotSave ? 1 : 0)) << c.what;
        // Whatever failed, the set text, the selection, the three shown names and the song's row
        // name must be what they were before the case.
        EXPECT_EQ (textOf (panel.liveSet()), before) << c.what;
        EXPECT_EQ (live.selection(), "1:1") << c.what;
        EXPECT_EQ (live.shownNames(), names) << c.what;
        EXPECT_EQ (panel.getNameForRow (1), "2. Chorus") << c.what;
    }

    // Removing the whole song, refused, leaves it too.
    live.selectSong (2);
    live.click (panel.removeButton);
    EXPECT_EQ (panel.status.getText(), cannotSave);
    EXPECT_EQ (textOf (panel.liveSet()), before);
    EXPECT_EQ (live.selection(), "2:0");
}

TEST (LiveSetPanel, RemovalSelectsTheNeighbouringSceneOrSong)
{
    // Opener holds Intro, Verse and Lead, Chorus one scene and Closer two, which sets up each
    // removal case below in turn.
    LiveRig live (show ({ { "Opener", 3 }, { "Chorus", 1 }, { "Closer", 2 } }));
    auto& panel = *live.panel;

    live.selectScene (2);
    live.click (panel.removeButton); // the last scene: the one before it
    EXPECT_EQ (live.selection(), "0:1");
    EXPECT_EQ (panel.sceneNameEditor.getText(), "Verse");

    live.selectScene (0);
    live.click (panel.removeButton); // the first scene: the next one, now first
    EXPECT_EQ (live.selection(), "0:0");
    EXPECT_EQ (panel.sceneNameEditor.getText(), "Verse");
    EXPECT_EQ (panel.removeButton.getButtonText(), "Remove song");

    live.click (panel.removeButton); // a song of one scene goes whole; the next song takes its place
    EXPECT_EQ (live.selection(), "0:0");
    EXPECT_EQ (live.shownNames()[1], "Chorus");

    live.selectSong (1);
    live.selectScene (1);
    EXPECT_EQ (panel.removeButton.getButtonText(), "Remove selected scene");
    live.click (panel.removeButton);
    live.click (panel.removeButton); // the last song, down to one scene, goes: the one before it
    EXPECT_EQ (live.selection(), "0:0");
    EXPECT_EQ (live.shownNames()[1], "Chorus");

    live.click (panel.removeButton); // the only song
    EXPECT_TRUE (panel.liveSet().songs.empty());
    EXPECT_EQ (live.selection(), "-1:-1");
    EXPECT_EQ (live.shownNames(), juce::StringArray ("Friday show", "", ""));
    EXPECT_EQ (panel.sceneBox.getNumItems(), 0);
    EXPECT_EQ (live.enabledControls(), "add");
    // One save per removal: two scenes of Opener, Opener itself, a scene of Closer, Closer itself
    // and Chorus.
    EXPECT_EQ (live.saves.size(), 6u);
    EXPECT_TRUE (live.saves.back().songs.empty());
}

TEST (LiveSetPanel, MovedSongKeepsItsSelectedScene)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 }, { "Closer", 1 } }));
    auto& panel = *live.panel;
    live.selectScene (1);

    // Moving down swaps Opener with Chorus. The selection follows Opener to row 1 and keeps its
    // scene, Verse.
    live.click (panel.moveDown);
    EXPECT_EQ (panel.getNameForRow (0), "1. Chorus");
    EXPECT_EQ (panel.getNameForRow (1), "2. Opener");
    EXPECT_EQ (live.selection(), "1:1");
    EXPECT_EQ (panel.songList.getSelectedRow(), 1);
    EXPECT_EQ (live.shownNames()[2], "Verse");

    live.click (panel.moveDown);
    EXPECT_EQ (live.selection(), "2:1");
    EXPECT_FALSE (panel.moveDown.isEnabled());
    live.click (panel.moveDown); // disabled: nothing happens
    // Only the two enabled moves saved.
    EXPECT_EQ (live.saves.size(), 2u);

    live.click (panel.moveUp);
    live.click (panel.moveUp);
    EXPECT_EQ (live.selection(), "0:1");
    EXPECT_EQ (panel.getNameForRow (0), "1. Opener");
    EXPECT_FALSE (panel.moveUp.isEnabled());
    // Two moves up restore the original order, so the last saved set encodes the same as a freshly
    // built show.
    EXPECT_EQ (textOf (live.saves.back()), textOf (show ({ { "Opener", 2 }, { "Chorus", 3 }, { "Closer", 1 } })));
}

TEST (LiveSetPanel, NextAndPreviousCrossSongsAndStopAtTheEnds)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 } }));
    auto& panel = *live.panel;
    EXPECT_FALSE (panel.previous.isEnabled());

    live.click (panel.next);
    live.click (panel.next); // from the last scene of a song to the first of the next
    EXPECT_EQ (live.selection(), "1:0");
    EXPECT_EQ (live.shownNames()[1], "Chorus");
    EXPECT_EQ (live.shownNames()[2], "Intro");
    live.click (panel.previous); // and back to the last scene of the previous song
    EXPECT_EQ (live.selection(), "0:1");
    // Stepping also recalls the new scene, so the status names the scene that was requested.
    EXPECT_EQ (panel.status.getText(), "Requested: Verse. Preparing audio before recall.");

    for (int i = 0; i < 5; ++i)
        live.click (panel.next); // the last two are pressed while disabled
    EXPECT_EQ (live.selection(), "1:2");
    EXPECT_FALSE (panel.next.isEnabled());
    EXPECT_TRUE (panel.previous.isEnabled());

    // Each step that moved recalled its scene: two nexts, one previous, then three of the five
    // later nexts. The disabled presses add nothing, and stepping never saves.
    EXPECT_EQ (live.recalls, (std::vector<juce::String> { "Opener/Verse", "Chorus/Intro", "Opener/Verse",
                                                            "Chorus/Intro", "Chorus/Verse", "Chorus/Lead" }));
    EXPECT_TRUE (live.saves.empty());
}

TEST (LiveSetPanel, FootswitchesStepAndRecallOnlyWhileTheToggleIsOn)
{
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 } }));
    auto& panel = *live.panel;

    // With the toggle off, every action from None to Tuner is refused, and nothing moves or is
    // recalled.
    for (int action = FootController::None; action <= FootController::Tuner; ++action)
        EXPECT_FALSE (panel.footswitch ((FootController::Action) action)) << FootController::actionName ((FootController::Action) action);
    settle();
    EXPECT_TRUE (live.recalls.empty());
    EXPECT_EQ (live.selection(), "0:0");

    live.click (panel.footswitchToggle);
    ASSERT_TRUE (panel.footswitchToggle.getToggleState());

    struct Case
    {
        FootController::Action action;
        bool taken;
        const char* selection;
        const char* recalled; // nullptr: nothing
    };
    // BankUp and BankDown step across songs like next and previous. PresetA to PresetC pick a
    // scene of the current song by position and recall it; PresetC finds no third scene here and
    // is taken without effect. TapTempo, Tuner and None are not taken.
    const Case cases[] {
        { FootController::BankUp, true, "0:1", "Opener/Verse" },
        { FootController::BankUp, true, "1:0", "Chorus/Intro" },
        { FootController::BankDown, true, "0:1", "Opener/Verse" },
        { FootController::PresetC, true, "0:1", nullptr }, // Opener has two scenes
        { FootController::PresetA, true, "0:0", "Opener/Intro" },
        { FootController::BankDown, true, "0:0", nullptr },   // at the very first scene
        { FootController::TapTempo, false, "0:0", nullptr },
        { FootController::Tuner, false, "0:0", nullptr },
        { FootController::None, false, "0:0", nullptr },
        { FootController::PresetB, true, "0:1", "Opener/Verse" },
    };

    for (const auto& c : cases)
    {
        const auto name = FootController::actionName (c.action);
        const auto recalled = live.recalls.size();
        EXPECT_EQ (panel.footswitch (c.action), c.taken) << name;
        settle();
        EXPECT_EQ (live.selection(), c.selection) << name;
        if (c.recalled == nullptr)
        {
            EXPECT_EQ (live.recalls.size(), recalled) << name;
        }
        else
        {
            ASSERT_EQ (live.recalls.size(), recalled + 1) << name;
            EXPECT_EQ (live.recalls.back(), c.recalled) << name;
        }
    }

    // The scene fields follow a foot-switch step.
    panel.footswitch (FootController::BankUp);
    settle();
    EXPECT_EQ (live.shownNames()[2], "Intro");
    EXPECT_TRUE (live.saves.empty());
}

TEST (LiveSetPanel, SnapshotOfThreeSongsWithTheSecondSelected)
{
    // The third title is long enough to run past the edge of the song list in the picture.
    LiveRig live (show ({ { "Opener", 2 }, { "Chorus", 3 }, { "A very long closing song title that runs past the edge of the list", 1 } }));
    auto& panel = *live.panel;
    live.selectSong (1);
    live.selectScene (1);
    live.click (panel.recallScene);

    EXPECT_EQ (live.selection(), "1:1");
    // Song 1 of three at scene 1 of three has a neighbour on every side, so every selection
    // control is enabled.
    EXPECT_EQ (live.enabledControls(), "songName sceneBox sceneName add capture replace remove up down recall previous next");
    EXPECT_TRUE (panel.footswitchToggle.isEnabled());
    EXPECT_EQ (panel.removeButton.getButtonText(), "Remove selected scene");

    const auto image = korvane::test::snapshot (panel, "live-set-panel");
    ASSERT_TRUE (image.isValid());
    // The selected row is filled with the selection colour, the others are not.
    const auto rowCentre = [&] (int row) {
        const auto inList = panel.songList.getRowPosition (row, true).getCentre();
        return panel.getLocalPoint (&panel.songList, juce::Point<int> (panel.songList.getWidth() - 20, inList.y));
    };
    // Alpha is forced to 1 so that only the colour is compared.
    EXPECT_EQ (image.getPixelAt (rowCentre (1).x, rowCentre (1).y).withAlpha (1.0f), juce::Colour (0xff273b58));
    EXPECT_NE (image.getPixelAt (rowCentre (0).x, rowCentre (0).y).withAlpha (1.0f), juce::Colour (0xff273b58));
}

} // namespace liveSetPanelTest
