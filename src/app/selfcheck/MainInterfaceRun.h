#pragma once

#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ombrel
{
class MainComponent;
class SignalBoard;
struct SavedToneBench;
struct MeterReadings;
struct ToneBench;

/** Counts checks into a run's counter and failure list; recording callbacks of fixture components hold a copy. */
struct CheckRecorder
{
    int* count = nullptr;
    juce::StringArray* failures = nullptr;

    /** One check: counted whether or not it holds, its text kept as a failure when it does not. */
    void operator() (bool passed, const juce::String& text) const;
};

/** How many checks each group of a run counted, in the run's order: a check that moves from one group to another
    shows here even when the run's total stays. */
struct GroupCounts
{
    struct Entry
    {
        juce::String group;
        int checks = 0;
    };
    std::vector<Entry> entries;

    /** Performs `group` and notes under `name` how much it added to `counter`, the run's check counter. */
    void count (const char* name, const int& counter, const std::function<void()>& group);
    /** One line "<group>: <checks>" per group, in the run's order. */
    juce::StringArray lines() const;
};

/** One main interface self-check run on the workspace a window shows: the check counter, the failure and notes
    lists, the helpers its check groups share and the report it ends with. It acts as a user would, synchronously,
    on the message thread, and never returns to the message loop until it is over. */
class MainInterfaceRun
{
public:
    /** `folder` exists already; every snapshot and the report go into it. */
    MainInterfaceRun (MainComponent& workspace, juce::File folder);
    ~MainInterfaceRun();

    /** Performs every check group in order; a failed check never stops the run. */
    void runGroups();

    /** The report of the checks so far, with "\n" line breaks. */
    juce::String reportText() const;
    /** Writes the report as "ui-smoke-report.txt" (UTF-8, "\r\n" line breaks; a failed write is ignored) and
        returns ok, or a failure holding the report text when any check failed. */
    juce::Result finish() const;

    void check (bool passed, const juce::String& text) { recorder (passed, text); }

    // Helpers of the check groups.

    /** One mouse-down and mouse-up (and a double-click for two or more clicks) on the click target, at `position`
        in its coordinates, 30 ms after the previous click on the event clock. 16 is the left button. */
    void sendClick (int clicks, juce::Point<float> position, bool wasDragged, int modifierFlags);
    /** Places a library item of the type and model as a user would (in place of the type when it plays) and
        selects its node. */
    void placeAndSelect (int type, int model);
    /** The whole workspace as "<name>.png" in the folder, as a check. */
    void takeSnapshot (const juce::String& name);
    /** A press and release of the left button at `position` (board coordinates) on whatever the board has there. */
    void clickBoardAt (juce::Point<int> position);
    /** A hash of the type's and model's picture drawn at 120 x 160 and the count of its pixels with alpha above 20. */
    static std::pair<std::uint64_t, int> artworkSignature (int type, int model);
    /** Checks that the lane's present effects stand in one straight row with readable gaps and node sizes. */
    void checkLaneLayout (int lane, const juce::String& label);
    /** Writes "<name>.png" of the component at scale 1.5 into the folder, replacing an older file; false when it
        could not be written. */
    bool writeComponentPng (juce::Component& component, const juce::String& name, int bufferBytes) const;
    /** "<name>.png" of the dialog at scale 1.5, replacing an older file, and a check per visible child that it
        lies inside the dialog. */
    void snapshotDialog (juce::Component& dialog, const juce::String& name);
    /** The rig as the codec writes it, multi-line: equal texts mean an unchanged rig, slot or bank. */
    static juce::String presetText (const State& state);

    MainComponent& workspace;
    const juce::File folder;

    int checks = 0;
    juce::StringArray failures;
    /** Not checks: nothing here fails the run. */
    juce::StringArray notes;

    /** Every group `runGroups` performed, in its order. */
    GroupCounts groupCounts;
    const CheckRecorder recorder { &checks, &failures };

    /** What `sendClick` clicks, and the clock its events carry (milliseconds). */
    juce::Component* clickTarget = nullptr;
    juce::int64 eventClock = 0;

    /** The first factory preset made a new parallel rig with a reverb on path B, as a user makes one; later groups
        install it again. */
    State separatePopulatedRig;

private:
    // The check groups, in the order the run performs them.

    /** Keyboard focus around text fields, artwork prepared off the message thread, audio off at start, the four
        factory preset buttons. */
    void openingChecks();
    /** Clicks, double clicks and stray gestures on the amplifier card: only a real double click toggles bypass. */
    void cardClicks();
    /** Every effect type through the effect editor: controls, ranges, readouts, bypass, voices, one snapshot each. */
    void effectEditors();
    /** The effect catalogue and descriptions, then the library's category sidebar, its dismissal and its search. */
    void librarySidebar();
    /** Drag previews that open a gap without touching the sound, the parallel split and the inline Add buttons. */
    void dragInsertion();
    /** Moving an effect and back, whole-BPM tempo and tap tempo, the input and output trims. */
    void tempoAndTrims();
    /** The tuner as its own dialog: output muted, dry and full-rig modes, Escape, the engine flags restored. */
    void tunerDialogChecks();
    /** Every control inside the minimum window with usable knobs, then a picture of its own for every type and model. */
    void minimumWindowAndArtwork();

    // Routing and ports.

    /** The header logo, the parallel toggle, a removal and a library drag into path A, routes and levels per path,
        and the parallel rig through the codec. */
    void parallelToggleAndDrag();
    /** The "<" button across absent effects and other lanes, knobs at the minimum window, every type offered to
        path A. */
    void moveEarlierAndCrowdedPath();
    /** The parallel fixture rigs laid out at several widths: straight rows, compact branches, split and merge apart. */
    void parallelLayouts();
    /** The three ports open their editor, which fits the minimum window; trims and mutes per port, "Reset input". */
    void portEditorChecks();
    /** A shared chain that overflows and scrolls, and drags between lanes while it is scrolled. */
    void scrolledChainDrags();
    /** A new parallel rig's separate outputs at the right edge, level with their paths; what they refuse. */
    void splitOutputLayouts();
    /** The output side of seven rigs at five widths: ports at the right edge, wires onto their centrelines, meters
        inside the ports, the rig unchanged by resizing. */
    void outputWires();
    /** "Separate A / B" refused while effects sit after the merge, converted otherwise; "Stereo mix" back. */
    void legacyConversion();
    /** Linked and independent output trims and mutes from both output inspectors, through the codec. */
    void linkedOutputs();
    /** The library's insertion cue on a serial rig: texts, the marker on the real "+", Escape, close and add. */
    void serialInsertionCues();
    /** The library's targets on parallel rigs: category list, path and output texts, marker through resize and
        scroll, an add into an empty path. */
    void parallelLibraryTargets();

    // Presets, controllers, meters and libraries.

    /** The working bank from the factory banks: A/B recall, renaming, bank steps, pending destinations, MIDI bank
        select and Program Change, the name limit and a preset whose model files are missing. */
    void bankNavigation();
    /** The preset bar's place and slot cards, in-place naming, the tempo field and the session file. */
    void presetBarChecks();
    /** The controller dialog's mapping checks and its test buttons acting as foot switches. */
    void controllerChecks();
    /** A private engine's readings on the three port meters and the inspector, their words and colours. */
    void portMeterReadings();
    /** Peak hold, clip hold per port and in the inspector, and the fall to the floor, with exact time steps. */
    void meterTiming();
    /** Input -18, Out 1 -8 and Out 2 -1.5 dBFS peaks, no clip, everything else silent. */
    static MeterReadings levelReadings();
    /** The default snapshots, the TONE3000 discovery run, the pedal frequency view, a selected node's border on
        private boards, the slot accents and the audio and MIDI setup panel at its content size. */
    void standAloneViews();
    /** The ports' small spectra and peak boxes, the port editor's two output analyses at two widths, scrolling as
        one column in the workspace, a board without a phantom scroll range, and a stand-alone editor's columns. */
    void frequencyGraphs();
    /** For each edition a private bank and preset browser: the modern collection, its genre and search, the
        factory collection without retired presets, browsing that changes nothing; then the effect library's
        retired and preview policy on a private board. */
    void curatedCollections();
    /** Private TONE3000 panels: gear kind and format per destination, the header logo, the tone card's creator and
        licence; the PKCE challenge, the model URL filter and the callback parameter reader. */
    void toneDestinations();
    /** The workspace's preset library dialog with its creative sounds, a Load into the current slot, and preset
        navigation closing the library, guitar setup and TONE3000 dialogs. */
    void presetLibraryDialog();
    /** The pedal meter below the picture, the inline frequency details and the pedal meter's words. */
    void pedalFrequencyDetail();

    // Tone panels and undo.

    /** Private Tone Assist panels on a private engine: capture durations, a gentle local suggestion, the draft,
        a preview that owns only its own fields, Before and Cancel, readable faders, a clipped measurement and
        the advanced row. */
    void toneAssistSuggestion();
    /** A measurement that expires with the input channel or the sample rate, the short display's viewport,
        Apply committing once, and a preview invalidated by a preset change. */
    void measurementContext();
    /** The guitar setup's input EQ beside the Equalizer block, Undo setup, the saved reference, matching and the
        order of input trim and master level. */
    void guitarSetupInputEq();
    /** A private preset bar's library icon and slot actions, then a private board's guitar node; the tone
        groups' engine goes afterwards. */
    void libraryIconAndGuitarNode();
    /** Field by field ownership of a preview on a second private engine: saving, Before, Cancel, invalidation,
        a baseline that adopts outside edits, Apply's before-state, and the input EQ. */
    void previewOwnership();
    /** A rig the workspace never accepted kept out of its slot, one edit as one undo step, and undo and redo by
        key code; `commandFlags` are the modifier flags of the table's Command rows. */
    void undoKeys (int commandFlags);

    // Audition, replacement and saved tones.

    /** A tone audition and its pending restore kept out of the bank slot, a same-slot preset ending it, and an
        external model's queued adoption from each port opening the amplifier's editor without touching the rig. */
    void auditionAndAdoption();
    /** A private board's replace mode: its texts and marker, what it refuses, what a replacement keeps, an
        external model only requested, the all-or-nothing builder and a drop onto the target. */
    void replaceMode();
    /** The guitar artwork, Change on every type, and the library's categories without an "All" row, each led
        by its TONE3000 tile; the replacement board goes afterwards. */
    void changeAndCategories();
    /** The static placement builder against a board's own placement: insertion, moves, branch levels, a new
        path below and the refusals that leave the output untouched. */
    void placementBuilder();
    /** My Effects records on a fixture folder: save and load field for field, the included-cabinet flag, and the
        documents and records the library refuses without changing what it holds. */
    void savedToneRecords();
    /** The saved records' tiles on a private board's library, add and replace only asking the owner, the saved
        NAM node, an idempotent removal; the fixture folder goes afterwards. */
    void myEffectsTiles();

    // The end of the run.

    /** Audio off at start with its Mute control kept in Settings, unknown inputs kept, and the metronome, level
        matching and preset details dialogs, each pictured and deleted. */
    void startupToolDialogs();
    /** Expression assignments only staged in the MIDI dialog, a pedal position recalled into a preset's Volume
        block, and one MIDI poll applying a knob expression; the live MIDI settings put back. */
    void expressionStaging();
    /** A dense chain in the narrow window: an end insertion in full view, a moved bypassed pedal, a revealed card
        and a refresh that keeps the scroll; then two factory presets and the default workspace pictured, which
        leaves bank 1 slot A playing with the amplifier selected at 1280 x 850. */
    void denseChainAndFinalSnapshots();

    /** The saved-tone groups' records and fixture folder, made when the first of them needs them. */
    SavedToneBench& savedToneBench();

    /** The private board the replacement groups share, 1068 x 650 with the workspace's look, built when the first
        of them needs it. */
    SignalBoard& replaceBoard();

    /** The private engine and fixture rig the tone groups share, built when the first of them needs it. */
    ToneBench& toneBench();

    /** A fixed spectrum on every port (Out 1 loud, Out 2 20 dB below Input, a spike in one Out 1 band) and an
        active, loud amplifier. */
    static MeterReadings spectrumReadings();

    /** Puts the rig in the engine with the amplifier selected, rebuilds the workspace and lets every card stand
        where its layout puts it. */
    void installRig (const State& rig);
    /** The centre of the board's rectangle for the lane, in board coordinates. */
    juce::Point<int> laneCentre (int lane) const;

    void focusChecks();
    void artworkPreparation();
    void factoryPresetButtons();
    void editEffect (int type);
    void checkControls (int type);
    /** Sets the editor's control to `fraction` of its range and checks that the rig follows, then restores it. */
    void probeControl (int control, double fraction, const juce::String& text);
    void checkModelVoices (int type);
    void checkDelaySync();
    void catalogueChecks();
    void categoryRows();
    void libraryDismissal();
    void librarySearch();
    void livePreview();
    void parallelDrops();
    void inlineAdd();
    void minimumWindow();
    void artworkOfAllTypes();
    void modelSnapshots();
    void delayAndReverbModes();
    void equalizerModels();
    /** Lets every card of the board stand where its layout puts it. */
    void finishAnimations();

    std::unique_ptr<ToneBench> bench;
    std::unique_ptr<SignalBoard> replaceBench;
    std::unique_ptr<SavedToneBench> savedBench;

    friend struct SelfCheckAccess;
};

} // namespace ombrel
