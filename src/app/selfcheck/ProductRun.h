#pragma once

#include "app/selfcheck/MainInterfaceRun.h"
#include "model/Product.h"
#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrel
{
class AssistEqEditor;
class MainComponent;
class SignalBoard;

/** One product self-check run on the workspace of the running edition: the check counter, the failure list, the
    helpers its check groups share and the two text files it ends with. It checks what differs between the
    editions, acts as a user would, synchronously, on the message thread, and never stops at a failed check. */
class ProductRun
{
public:
    /** `folder` exists already; every snapshot, fixture file and the two text files go into it. */
    ProductRun (MainComponent& workspace, juce::File folder);
    ~ProductRun();

    /** Takes the engine's rig as the saved one, prepares the engine at 48000 Hz with blocks of 128 and treats the
        rig it plays as already taken over by the workspace. */
    void start();
    /** Performs every check group in order, each on the editions it belongs to. */
    void runGroups();

    /** "<checks> checks, <failures> failures" then one "FAIL <text>" line per failure, "\n" line breaks. */
    juce::String reportText() const;
    /** "theme-evidence.txt": the application name, the header colour and the edition's background colour, then
        how the native colours were read. */
    juce::String themeEvidenceText() const;
    /** Clears the unsaved-bank flag, writes "product-smoke.txt" and "theme-evidence.txt" ("\r\n" line breaks; a
        failed write is ignored) and returns ok, or a failure holding the report when any check failed. */
    juce::Result finish();

    void check (bool passed, const juce::String& text) { recorder (passed, text); }

    // Helpers of the check groups; each counts its checks.

    /** The whole workspace as "<name>.png" in the folder; the check "Capture <name>". */
    void captureSnapshot (const juce::String& name);
    /** The check `text`: the wire path turns only at right angles (horizontal and vertical lines, quadratic
        corners). An empty path passes. */
    void checkOrthogonalPath (const juce::Path& path, const juce::String& text);
    /** A panel the run built, as "<name>.png" at scale 1.5 in the workspace's look, and a check per visible child
        that it lies inside the panel. */
    void checkChildInside (juce::Component& panel, const juce::String& name);

    MainComponent& workspace;
    const juce::File folder;

    int checks = 0;
    juce::StringArray failures;
    /** Also the report callback a sub-run counts its checks through. */
    const CheckRecorder recorder { &checks, &failures };
    /** Every group `runGroups` performed on this edition, in its order. */
    GroupCounts groupCounts;

    ProductFlavor edition = ProductFlavor::guitar;
    /** The rig the engine played when the run began; groups put it back after their fixtures. */
    State savedState;
    /** The rig the workspace took over at the start. */
    State startState;
    /** Branding colour 1 of the running edition, taken by the theme group. */
    juce::Colour headerColour;

    // Kept from the instance group until the live set group: the graph with two independent delays (built on first
    // use), its preset text, the stand-alone board it was edited on and the rig that board last reported.
    State delayGraph;
    juce::String delayGraphText;
    std::unique_ptr<SignalBoard> graphBoard;
    State graphEdits;

private:
    // The check groups, in the order the run performs them.

    /** The wah's and the synth's editor modes, the meter words and what marks the running edition. */
    void editorModesAndIdentity();
    /** The edition's palette in the header and the preset bar, the studio artwork and the native windows. */
    void themeAndArtwork();
    /** The acoustic simulator's editor, titles, library voices and artwork (guitar edition). */
    void acousticSimulator();
    /** The NAM calibration editor, the eight-control inspector at two sizes and the smooth distortion model. */
    void namCalibration();
    /** A rig with a parallel split of delay and reverb: artwork, a usable inspector, a scrolling board that keeps
        its place (guitar edition); every edition ends on the saved rig at 1280 x 850. */
    void parallelDelayBoard();
    /** The header, the routing header, the instrument node and the inspector's header at three widths, then the
        six-control editor on a tall window. */
    void headerAndInspectorLayout();
    /** The library's categories and items on the running edition, its keyboard moves and its extras. */
    void libraryCategoriesOfEdition();
    /** A bypassed older node: its editor, its replacement and the saved NAM pedal in My Effects (bass and
        acoustic); every edition ends on the saved rig at 1280 x 850. */
    void legacyReplacement();
    /** The amplifier's and cabinet's models: library, editor names and ranges, artwork, bass blend and crossover. */
    void modelVoices();
    /** A guitar preset refused on import, the input setup's controls and the manual EQ (bass and acoustic). */
    void importAndInputSetup();
    /** The Perform stack with the inspector closed: short rigs on one row, the 32-effect limit, wrapped rigs. */
    void performLayouts();
    /** The last output of a wrapped rig within scrolling reach, the split on the Input axis, fixed node sizes. */
    void wrappedOutputReach();
    /** Long paths that wrap away from the Input axis, with right-angled split, merge and output wires. */
    void outwardBranches();
    /** The two strands after the merge: right angles, apart, on rails 6 px apart when wrapped, the sound unchanged. */
    void stereoStrands();
    /** The routing viewport's insets and padding, and its scroll bar only on real overflow. */
    void routingViewportFit();
    /** Drag previews over the wrapped paths: nothing audible changes, a cancel restores, a drop lands where the
        preview showed, a row-boundary preview grows the canvas and a cancel shrinks it back. */
    void wrappedDragPreviews();
    /** The Delay's detail opened from the Perform view and its Close button; the real save and MIDI assignment
        dialogs, their pictures and their save callbacks. */
    void detailSaveAndMidiLearn();
    /** The level-matching dialog's apply writes only the matched slot, the browser's factory collection lists the
        edition's catalogue without its legacy-only presets, and no audio device was ever opened. */
    void levelMatchingAndIsolation();
    /** Panels built off-screen and captured, the practice panel's size, the header's spacing and the deferred
        routing editor. */
    void panelCaptures();
    /** "Merge & continue in series" on a stand-alone board with split outputs, flat and as a graph: the outputs
        merge, the paths stay, a reverb lands after the merge; again and cancelled, nothing audible changes. */
    void mergeShortcut();
    /** Nodes of one fixed size in both layouts and at any width, a centred short rig, every lane's "+" visible
        with scrolling only where a lane overflows, columns independent of the height. */
    void fixedNodesAndCompactLanes();
    /** Two independent delays, one per path, on a stand-alone board and in the workspace: the flat view loses
        nothing, moves, replacements, additions and removals keep the other delay and the routing's identities, and
        the inspector's knob, switch and portrait act on the selected instance only. */
    void independentInstances();
    /** The shared EQ dialog on one EQ instance of that graph: its preview and its apply reach that voice only, and a
        save during the preview keeps the committed curve. Ends on the saved rig with no instance selected. */
    void sharedEqDialog();
    /** A set list of one song in three scenes, captured, then the feature panel audit counted as this run's own. */
    void liveSetAndPanelAudit();
    /** A recording whose save fails stays held with both preset snapshots and is offered again; the retry publishes
        all four files together once the blocked destination is free. Ends on the saved rig. */
    void recordingRetry();

    /** Plays `rig` and shows `type` in the inspector (no port selected, the inspector shown when `shown`). */
    void showEditor (const State& rig, int type, bool shown);
    /** Sets the workspace's size and rebuilds the inspector for it. */
    void resizeWorkspace (int width, int height);
    /** Waits (bounded) for the artwork thread; true when nothing is pending and no slot failed. */
    bool artworkSettled();
    // The engine's rate and block size at the start, which groups that play a fixture prepare again.
    static constexpr double preparedRate = 48000.0;
    static constexpr int preparedBlock = 128;
    // The smallest window, and the size the groups leave the workspace at.
    static constexpr int minimumWidth = 1120;
    static constexpr int minimumHeight = 800;
    static constexpr int restingWidth = 1280;
    static constexpr int restingHeight = 850;

    /** The panel drawn as a player sees it (the workspace's look, clipped, scale 1.5) into `fileName` in the folder,
        replacing an older file; false when it was not written. */
    bool writePanelPng (juce::Component& panel, const juce::String& fileName);
    // The signal board's compact heights, with and without parallel paths.
    static constexpr int parallelBoardHeight = 280;
    static constexpr int seriesBoardHeight = 184;
    /** y + height / 2, the halving towards zero: the centre line the layout checks compare. */
    static int centreLine (juce::Rectangle<int> r) { return r.getY() + r.getHeight() / 2; }

    /** The saved rig split into two ten-effect paths (types 1 to 10 and 11 to 20), the Gate before the split and
        one effect after the merge. */
    State outwardBranchRig() const;
    /** A dialog's content as the player sees it, at scale 1.5, into `fileName`; counts no check. */
    void writeDialogPicture (juce::Component& content, const juce::String& fileName);
    /** Plays `rig` and lays the board out with every node at its final place. */
    void installRig (const State& rig);
    /** Presses the effect detail's close button. */
    void closeDetail();
    /** Plays the saved rig with the amplifier in the inspector and no port selected. */
    void showSavedAmplifier();
    /** Picks the band of an EQ editor and moves its gain slider, as a player does. */
    static void setBandGain (AssistEqEditor& editor, int band, double gain);
    /** The graph with two independent delays, built from the saved rig on first use and kept in `delayGraph`. */
    const State& independentDelayGraph();
    /** Plays `rig` on the engine prepared as at the start, taken over by the workspace with instance `instanceId`
        shown in the inspector (0: the root rig). */
    void playInstanceRig (const State& rig, int instanceId);

    friend struct SelfCheckAccess;
};

} // namespace ombrel
