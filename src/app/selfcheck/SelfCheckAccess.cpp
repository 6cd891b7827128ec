/*
 * Gives the self-check code direct access to members of the workspace, its recorder, the
 * tone-assist and instrument-setup panels, and the main interface run. Each function either
 * forwards a call to one member function or returns a reference to one member. It keeps no state
 * of its own. Returned references point into the object passed in and last only as long as it
 * does. The mainRun functions let a caller run the interface run's check groups one at a time, in
 * whatever order it calls them.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRun.h"
#include "panels/InstrumentSetupPanel.h"
#include "panels/ToneAssistPanel.h"

namespace ombrel
{
void SelfCheckAccess::pollMidi (MainComponent& workspace)
{
    workspace.pollMidi();
}

// nowMs is passed through unchanged as the time the queued foot events are drained against.
void SelfCheckAccess::drainFootQueue (MainComponent& workspace, double nowMs)
{
    workspace.drainFootEvents (nowMs);
}

void SelfCheckAccess::driveWithoutDevice (MainComponent& workspace)
{
    workspace.driveWithoutDevice();
}

// Non-const and const overloads return the same member, so callers holding a const workspace can
// still read the tool windows, preset road and account area.
ToolWindows& SelfCheckAccess::tools (MainComponent& workspace)
{
    return workspace.tools;
}

const ToolWindows& SelfCheckAccess::tools (const MainComponent& workspace)
{
    return workspace.tools;
}

PresetRoad& SelfCheckAccess::presetRoad (MainComponent& workspace)
{
    return workspace.road;
}

const PresetRoad& SelfCheckAccess::presetRoad (const MainComponent& workspace)
{
    return workspace.road;
}

EffectInspector& SelfCheckAccess::inspector (MainComponent& workspace)
{
    return workspace.inspector;
}

WorkspaceRecorder& SelfCheckAccess::recorder (MainComponent& workspace)
{
    return workspace.recorder;
}

AccountArea& SelfCheckAccess::account (MainComponent& workspace)
{
    return workspace.account;
}

const AccountArea& SelfCheckAccess::account (const MainComponent& workspace)
{
    return workspace.account;
}

// Sets up a take with a folder and a start preset but no end state, the condition of a recording
// that has begun and not yet finished.
void SelfCheckAccess::holdRecordingTake (WorkspaceRecorder& recorder, const juce::File& folder, const State& startPreset)
{
    recorder.folder = folder;
    recorder.startState = startPreset;
    recorder.endState.reset();
}

// Returns whatever the panel's own refresh reports; the meaning of the result is the panel's.
bool SelfCheckAccess::refreshMeasurementContext (ToneAssistPanel& panel)
{
    return panel.refreshMeasurementContext();
}

void SelfCheckAccess::restorePreview (ToneAssistPanel& panel)
{
    panel.restorePreview();
}

// Returns the two notch-group rectangles by value, so later layout changes in the panel do not
// alter a copy already taken.
std::array<juce::Rectangle<int>, 2> SelfCheckAccess::notchGroups (const InstrumentSetupPanel& panel)
{
    return panel.notchGroups;
}

// From here on, each function runs exactly one check group of the main interface run, so a caller
// can run groups separately or skip them.
void SelfCheckAccess::mainRunOpeningChecks (MainInterfaceRun& run)
{
    run.openingChecks();
}

void SelfCheckAccess::mainRunCardClicks (MainInterfaceRun& run)
{
    run.cardClicks();
}

void SelfCheckAccess::mainRunEffectEditors (MainInterfaceRun& run)
{
    run.effectEditors();
}

void SelfCheckAccess::mainRunLibrarySidebar (MainInterfaceRun& run)
{
    run.librarySidebar();
}

void SelfCheckAccess::mainRunDragInsertion (MainInterfaceRun& run)
{
    run.dragInsertion();
}

void SelfCheckAccess::mainRunTempoAndTrims (MainInterfaceRun& run)
{
    run.tempoAndTrims();
}

void SelfCheckAccess::mainRunTunerDialog (MainInterfaceRun& run)
{
    run.tunerDialogChecks();
}

void SelfCheckAccess::mainRunMinimumWindowAndArtwork (MainInterfaceRun& run)
{
    run.minimumWindowAndArtwork();
}

void SelfCheckAccess::mainRunParallelToggleAndDrag (MainInterfaceRun& run)
{
    run.parallelToggleAndDrag();
}

void SelfCheckAccess::mainRunMoveEarlierAndCrowdedPath (MainInterfaceRun& run)
{
    run.moveEarlierAndCrowdedPath();
}

void SelfCheckAccess::mainRunParallelLayouts (MainInterfaceRun& run)
{
    run.parallelLayouts();
}

void SelfCheckAccess::mainRunPortEditor (MainInterfaceRun& run)
{
    run.portEditorChecks();
}

void SelfCheckAccess::mainRunScrolledChainDrags (MainInterfaceRun& run)
{
    run.scrolledChainDrags();
}

void SelfCheckAccess::mainRunSplitOutputLayouts (MainInterfaceRun& run)
{
    run.splitOutputLayouts();
}

void SelfCheckAccess::mainRunOutputWires (MainInterfaceRun& run)
{
    run.outputWires();
}

void SelfCheckAccess::mainRunLegacyConversion (MainInterfaceRun& run)
{
    run.legacyConversion();
}

void SelfCheckAccess::mainRunLinkedOutputs (MainInterfaceRun& run)
{
    run.linkedOutputs();
}

void SelfCheckAccess::mainRunSerialInsertionCues (MainInterfaceRun& run)
{
    run.serialInsertionCues();
}

void SelfCheckAccess::mainRunParallelLibraryTargets (MainInterfaceRun& run)
{
    run.parallelLibraryTargets();
}

void SelfCheckAccess::mainRunBankNavigation (MainInterfaceRun& run)
{
    run.bankNavigation();
}

void SelfCheckAccess::mainRunPresetBar (MainInterfaceRun& run)
{
    run.presetBarChecks();
}

void SelfCheckAccess::mainRunControllers (MainInterfaceRun& run)
{
    run.controllerChecks();
}

void SelfCheckAccess::mainRunPortMeters (MainInterfaceRun& run)
{
    run.portMeterReadings();
}

void SelfCheckAccess::mainRunFrequencyGraphs (MainInterfaceRun& run)
{
    run.frequencyGraphs();
}

void SelfCheckAccess::mainRunCuratedCollections (MainInterfaceRun& run)
{
    run.curatedCollections();
}

void SelfCheckAccess::mainRunToneDestinations (MainInterfaceRun& run)
{
    run.toneDestinations();
}

void SelfCheckAccess::mainRunPresetLibraryDialog (MainInterfaceRun& run)
{
    run.presetLibraryDialog();
}

void SelfCheckAccess::mainRunToneAssistSuggestion (MainInterfaceRun& run)
{
    run.toneAssistSuggestion();
}

void SelfCheckAccess::mainRunMeasurementContext (MainInterfaceRun& run)
{
    run.measurementContext();
}

void SelfCheckAccess::mainRunGuitarSetupInputEq (MainInterfaceRun& run)
{
    run.guitarSetupInputEq();
}

void SelfCheckAccess::mainRunLibraryIconAndGuitarNode (MainInterfaceRun& run)
{
    run.libraryIconAndGuitarNode();
}

void SelfCheckAccess::mainRunPreviewOwnership (MainInterfaceRun& run)
{
    run.previewOwnership();
}

// The only forwarder with an argument: commandFlags reaches the undo-key group unchanged.
void SelfCheckAccess::mainRunUndoKeys (MainInterfaceRun& run, int commandFlags)
{
    run.undoKeys (commandFlags);
}

void SelfCheckAccess::mainRunAuditionAndAdoption (MainInterfaceRun& run)
{
    run.auditionAndAdoption();
}

void SelfCheckAccess::mainRunReplaceMode (MainInterfaceRun& run)
{
    run.replaceMode();
}

void SelfCheckAccess::mainRunChangeAndCategories (MainInterfaceRun& run)
{
    run.changeAndCategories();
}

void SelfCheckAccess::mainRunPlacementBuilder (MainInterfaceRun& run)
{
    run.placementBuilder();
}

void SelfCheckAccess::mainRunSavedToneRecords (MainInterfaceRun& run)
{
    run.savedToneRecords();
}

void SelfCheckAccess::mainRunMyEffectsTiles (MainInterfaceRun& run)
{
    run.myEffectsTiles();
}

void SelfCheckAccess::mainRunStartupToolDialogs (MainInterfaceRun& run)
{
    run.startupToolDialogs();
}

void SelfCheckAccess::mainRunExpressionStaging (MainInterfaceRun& run)
{
    run.expressionStaging();
}

void SelfCheckAccess::mainRunDenseChainAndFinalSnapshots (MainInterfaceRun& run)
{
    run.denseChainAndFinalSnapshots();
}

void SelfCheckAccess::mainRunPedalFrequencyDetail (MainInterfaceRun& run)
{
    run.pedalFrequencyDetail();
}

void SelfCheckAccess::mainRunMeterTiming (MainInterfaceRun& run)
{
    run.meterTiming();
}

// Runs the last check group in this list; the order here sets no order for running them.
void SelfCheckAccess::mainRunStandAloneViews (MainInterfaceRun& run)
{
    run.standAloneViews();
}
} // namespace ombrel
