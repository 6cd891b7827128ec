#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class AudioDeviceManager;
}

namespace ombrel
{
class AccountArea;
class AccountHeaderButton;
class AudioSetupPanel;
class CloseIconButton;
class EffectFrequencyView;
class EffectInspector;
class EffectMeterPanel;
class GearPortrait;
class IOEditor;
class InstrumentSetupPanel;
class MainComponent;
class MainInterfaceRun;
class OmbrelLookAndFeel;
class PracticePanel;
class PresetBank;
class PresetBar;
class PresetLibrary;
class PresetRoad;
class ProductRun;
class SavedToneLibrary;
class SignalBoard;
struct State;
class Tone3000Panel;
class ToneAssistPanel;
class ToolWindows;
struct WorkspaceHeaderLayout;
class WorkspaceRecorder;

/** The private members the self-check runs need, by the role they play there. A class names this struct as a
    friend only for a member a run cannot reach otherwise; nothing is made public for the runs. Message thread.

    Each accessor is defined beside the run that needs it: the workspace runs' half (the workspace, its tools and
    the panels the runs drive) in src/app/selfcheck/SelfCheckAccess*.cpp, and the feature panel audit's half, the
    last block below, in src/selfcheck/SelfCheckAccessAudit.cpp. */
struct SelfCheckAccess
{
    //==============================================================================================================
    // The workspace runs' half, defined in src/app/selfcheck.

    // The workspace's timers and audio callback: a run blocks the message loop, so it does their work itself.

    /** The 8 ms MIDI poll: foot events, pedal and bound values, Program Change. */
    static void pollMidi (MainComponent& workspace);
    /** The foot switches' part of that poll with a given time (ms): queued events, then the holds due by then. */
    static void drainFootQueue (MainComponent& workspace, double nowMs);
    /** One silent block through the engine, as the device would render it, while no device is open. */
    static void driveWithoutDevice (MainComponent& workspace);

    // The workspace's tool windows and dialogs, which a run opens, pictures and closes.

    static ToolWindows& tools (MainComponent& workspace);
    static const ToolWindows& tools (const MainComponent& workspace);

    // The workspace's preset road: its requests, the working bank and the undo history, which a run reads and
    // drives past the workspace's own controls.

    static PresetRoad& presetRoad (MainComponent& workspace);
    static const PresetRoad& presetRoad (const MainComponent& workspace);

    // The workspace's effect inspector, whose knobs, selectors and switches a run drives and measures.

    static EffectInspector& inspector (MainComponent& workspace);

    // The workspace's recorder and account area, whose kept state the runs read.

    static WorkspaceRecorder& recorder (MainComponent& workspace);
    static AccountArea& account (MainComponent& workspace);
    static const AccountArea& account (const MainComponent& workspace);

    // The workspace's own members, by the role they play in the runs; a run reaches the engine through
    // `MainComponent::getEngine`.

    // The device and the edition's stored documents.
    static juce::AudioDeviceManager& deviceManager (MainComponent& workspace);
    static juce::PropertiesFile& settings (MainComponent& workspace);
    static juce::File& bankFile (MainComponent& workspace);
    static PresetBank* storedBank (MainComponent& workspace);
    static std::vector<State>& factoryPresets (MainComponent& workspace);
    static SavedToneLibrary* savedTones (MainComponent& workspace);
    static bool& isolated (MainComponent& workspace);
    static bool& bankDirty (MainComponent& workspace);

    // The views: the board, the port editor, the preset bar, the portrait, the meters and the frequency view.
    static OmbrelLookAndFeel* lookAndFeel (MainComponent& workspace);
    static SignalBoard* board (MainComponent& workspace);
    static juce::Viewport& boardViewport (MainComponent& workspace);
    static GearPortrait* portrait (MainComponent& workspace);
    static juce::Image& studioLogo (MainComponent& workspace);
    static PresetBar* presetBar (MainComponent& workspace);
    static IOEditor* ioEditor (MainComponent& workspace);
    static juce::Viewport& ioViewport (MainComponent& workspace);
    static EffectMeterPanel& meterPanel (MainComponent& workspace);
    static EffectFrequencyView* frequencyView (MainComponent& workspace);
    static std::uint64_t& spectrumRequest (MainComponent& workspace);
    static int& spectrumNode (MainComponent& workspace);
    static WorkspaceHeaderLayout& headerLayout (MainComponent& workspace);

    // The header's and the detail area's own controls.
    static juce::Label& brandLabel (MainComponent& workspace);
    static juce::Label& presetTitleLabel (MainComponent& workspace);
    static juce::Label& rigCountLabel (MainComponent& workspace);
    static juce::Label& statusLabel (MainComponent& workspace);
    static std::array<juce::TextButton, 4>& factoryButtons (MainComponent& workspace);
    static juce::TextButton& saveButton (MainComponent& workspace);
    static juce::TextButton& settingsButton (MainComponent& workspace);
    static juce::TextButton& muteButton (MainComponent& workspace);
    static juce::TextButton& tunerButton (MainComponent& workspace);
    static juce::TextButton& headerToneButton (MainComponent& workspace);
    static juce::TextButton& practiceButton (MainComponent& workspace);
    static juce::TextButton& frequencyButton (MainComponent& workspace);
    static CloseIconButton& closeButton (MainComponent& workspace);
    static AccountHeaderButton& accountButton (MainComponent& workspace);
    static juce::Slider& inputTrimSlider (MainComponent& workspace);
    static juce::Slider& outputSlider (MainComponent& workspace);
    static juce::Slider& tempoSlider (MainComponent& workspace);

    // The selection, the detail area and the tools kept across a preset change.
    static int& selectedType (MainComponent& workspace);
    static int& selectedPort (MainComponent& workspace);
    static int& selectedInstanceId (MainComponent& workspace);
    static bool& detailOpen (MainComponent& workspace);
    static bool& keepPresetTools (MainComponent& workspace);

    // Tap tempo.
    static double& lastTapMs (MainComponent& workspace);
    static std::vector<double>& tapIntervals (MainComponent& workspace);
    /** Holds a take the run recorded into the tap itself as the recorder's own, to be saved into `folder` with
        `startPreset`, as if the recorder had started it; the end preset is taken at the first save. */
    static void holdRecordingTake (WorkspaceRecorder& recorder, const juce::File& folder, const State& startPreset);

    // The tone tools' measurement and preview, which their timer and buttons otherwise drive.

    /** Drops a measurement taken on another input channel or sample rate; false when it did. */
    static bool refreshMeasurementContext (ToneAssistPanel& panel);
    /** Takes a live preview back out of the engine, field by field. */
    static void restorePreview (ToneAssistPanel& panel);
    /** The audio setup's advice card and its list of MIDI inputs, from the last layout. */
    static juce::Rectangle<int> audioSetupAdvice (const AudioSetupPanel& panel);
    static juce::Rectangle<int> audioSetupMidiList (const AudioSetupPanel& panel);
    /** The two rectangles the acoustic setup draws around its notch controls. */
    static std::array<juce::Rectangle<int>, 2> notchGroups (const InstrumentSetupPanel& panel);

    // The TONE3000 panel's search destination and tone card, which only its own painting and requests read.

    /** The gear kind the panel's searches ask for ("amp", "zodod", "cab", ...). */
    static juce::String toneGearKind (const Tone3000Panel& panel);
    /** The service's logo in the panel's header, and where the header shows it. */
    static juce::Image toneHeaderLogo (const Tone3000Panel& panel);
    static juce::Rectangle<int> toneHeaderLogoBounds (const Tone3000Panel& panel);
    /** The tone card's creator line and its gear, format and licence line. */
    static juce::String toneCreatorText (const Tone3000Panel& panel);
    static juce::String toneFormatText (const Tone3000Panel& panel);
    /** Where the tone card draws the creator's avatar, from the last layout. */
    static juce::Rectangle<int> toneAvatarBounds (const Tone3000Panel& panel);

    // The preset browser's own copies of what it was opened with.

    static const PresetBank& libraryBank (const PresetLibrary& library);
    static const State& libraryCurrentState (const PresetLibrary& library);

    // The product run's check groups, one at a time, on a run that has started.

    /** The amplifier's and the cabinet's models of the running edition. */
    static void productRunModelVoices (ProductRun& run);
    /** Long parallel paths that wrap outwards, and their wires, at three widths. */
    static void productRunOutwardBranches (ProductRun& run);
    /** Drag previews over the wrapped paths of the outward branch rig. */
    static void productRunWrappedDragPreviews (ProductRun& run);
    /** The Delay's detail, the save dialog and the MIDI assignment dialog. */
    static void productRunDetailSaveAndMidiLearn (ProductRun& run);
    /** The level-matching apply, the factory collection and the hardware isolation. */
    static void productRunLevelMatchingAndIsolation (ProductRun& run);
    /** The panels captured off-screen and the deferred routing editor. */
    static void productRunPanelCaptures (ProductRun& run);
    /** The merge shortcut on a stand-alone board, flat and as a graph. */
    static void productRunMergeShortcut (ProductRun& run);
    /** Fixed node sizes and compact lanes on a stand-alone board. */
    static void productRunFixedNodesAndCompactLanes (ProductRun& run);
    /** Two independent delay instances on a stand-alone board and in the workspace's inspector. */
    static void productRunIndependentInstances (ProductRun& run);
    /** The shared EQ dialog on one instance of the independent delay graph. */
    static void productRunSharedEqDialog (ProductRun& run);
    /** The set list capture, then the feature panel audit. */
    static void productRunLiveSetAndPanelAudit (ProductRun& run);
    /** A recording whose first save fails, kept and saved again by the tick. */
    static void productRunRecordingRetry (ProductRun& run);

    // The main interface run's check groups, one at a time: a test prepares the workspace (a planted fault
    // included) and reads what that group alone counted.

    /** Keyboard focus, artwork preparation, start-up monitoring and the factory preset buttons. */
    static void mainRunOpeningChecks (MainInterfaceRun& run);
    /** Card clicks and bypass gestures on the amplifier card. */
    static void mainRunCardClicks (MainInterfaceRun& run);
    /** Every effect type through the effect editor. */
    static void mainRunEffectEditors (MainInterfaceRun& run);

    /** The effect catalogue, the library sidebar and its search. */
    static void mainRunLibrarySidebar (MainInterfaceRun& run);
    /** Drag previews, parallel paths and inline add. */
    static void mainRunDragInsertion (MainInterfaceRun& run);
    /** Effect movement, whole-BPM tempo, tap tempo and trims. */
    static void mainRunTempoAndTrims (MainInterfaceRun& run);
    /** The tuner dialog and the engine's tuner flags. */
    static void mainRunTunerDialog (MainInterfaceRun& run);
    /** The minimum window and the distinctness of the gear artwork. */
    static void mainRunMinimumWindowAndArtwork (MainInterfaceRun& run);

    /** The header logo, the parallel toggle, a library drag into path A and the codec round trip. */
    static void mainRunParallelToggleAndDrag (MainInterfaceRun& run);
    /** The move-earlier arrow, knobs at the minimum window and every type offered to path A. */
    static void mainRunMoveEarlierAndCrowdedPath (MainInterfaceRun& run);
    /** The parallel fixture rigs laid out at several widths. */
    static void mainRunParallelLayouts (MainInterfaceRun& run);
    /** The ports and the port editor at the minimum window. */
    static void mainRunPortEditor (MainInterfaceRun& run);
    /** A scrolled shared chain and drags between lanes. */
    static void mainRunScrolledChainDrags (MainInterfaceRun& run);
    /** A new parallel rig's separate outputs. */
    static void mainRunSplitOutputLayouts (MainInterfaceRun& run);
    /** The output wires and ports of seven rigs at five widths. */
    static void mainRunOutputWires (MainInterfaceRun& run);
    /** The port editor's routing choice on shared-output rigs. */
    static void mainRunLegacyConversion (MainInterfaceRun& run);
    /** Linked and independent outputs. */
    static void mainRunLinkedOutputs (MainInterfaceRun& run);
    /** The library's insertion cue on a serial rig. */
    static void mainRunSerialInsertionCues (MainInterfaceRun& run);
    /** The library's targets on parallel rigs. */
    static void mainRunParallelLibraryTargets (MainInterfaceRun& run);
    /** The working bank, bank steps, pending destinations, Program Change and the name limit. */
    static void mainRunBankNavigation (MainInterfaceRun& run);
    /** The preset bar's layout, in-place naming, tempo field and session file. */
    static void mainRunPresetBar (MainInterfaceRun& run);
    /** The controller dialog and its test buttons as foot switches. */
    static void mainRunControllers (MainInterfaceRun& run);
    /** A private engine's readings on the port meters, their words and colours. */
    static void mainRunPortMeters (MainInterfaceRun& run);
    /** The ports' small spectra and the port editor's output analyses. */
    static void mainRunFrequencyGraphs (MainInterfaceRun& run);
    /** The pedal meter and the inline frequency details. */
    static void mainRunPedalFrequencyDetail (MainInterfaceRun& run);
    /** Peak hold, clip hold and the fall to the floor of the port meters. */
    static void mainRunMeterTiming (MainInterfaceRun& run);
    /** The default snapshots, the discovery run and the views the run builds itself. */
    static void mainRunStandAloneViews (MainInterfaceRun& run);
    /** Private preset browsers of every edition and the effect library's retired and preview policy. */
    static void mainRunCuratedCollections (MainInterfaceRun& run);
    /** Private TONE3000 panels' destinations and tone card, and the sign-in and download helpers. */
    static void mainRunToneDestinations (MainInterfaceRun& run);
    /** The workspace's preset library dialog, its creative sounds, and preset navigation closing dialogs. */
    static void mainRunPresetLibraryDialog (MainInterfaceRun& run);
    /** Private Tone Assist panels: suggestion, draft, field-wise preview, Before, Cancel and the advanced row. */
    static void mainRunToneAssistSuggestion (MainInterfaceRun& run);
    /** Measurements expiring with their context, the short display's viewport, Apply and invalidation. */
    static void mainRunMeasurementContext (MainInterfaceRun& run);
    /** The guitar setup's input EQ, Undo setup, the saved reference and the input trim before the master. */
    static void mainRunGuitarSetupInputEq (MainInterfaceRun& run);
    /** A private preset bar's library icon and slot actions, then a private board's guitar node. */
    static void mainRunLibraryIconAndGuitarNode (MainInterfaceRun& run);
    /** Field by field ownership of a Tone Assist preview on a private engine. */
    static void mainRunPreviewOwnership (MainInterfaceRun& run);
    /** The unaccepted start-up rig, one undo step per edit and the undo and redo keys, the Command rows of the
        key table carrying `commandFlags` (the platform's command key unless a test says otherwise). */
    static void mainRunUndoKeys (MainInterfaceRun& run, int commandFlags);
    /** A tone audition kept out of the bank, and an external model's adoption from each port. */
    static void mainRunAuditionAndAdoption (MainInterfaceRun& run);
    /** Replace mode on the run's private board. */
    static void mainRunReplaceMode (MainInterfaceRun& run);
    /** Change on every type and the library's categories on the run's private board. */
    static void mainRunChangeAndCategories (MainInterfaceRun& run);
    /** The static placement builder against a private board. */
    static void mainRunPlacementBuilder (MainInterfaceRun& run);
    /** My Effects records on the run's fixture folder. */
    static void mainRunSavedToneRecords (MainInterfaceRun& run);
    /** My Effects tiles on a private board; the fixture folder goes afterwards. */
    static void mainRunMyEffectsTiles (MainInterfaceRun& run);
    /** The muted start, unknown input devices and the metronome, level matching and preset details dialogs. */
    static void mainRunStartupToolDialogs (MainInterfaceRun& run);
    /** Expression assignments staged in the MIDI dialog, the positioned Volume block and the MIDI poll. */
    static void mainRunExpressionStaging (MainInterfaceRun& run);
    /** The dense chain, the two worship presets and the closing default picture. */
    static void mainRunDenseChainAndFinalSnapshots (MainInterfaceRun& run);

    // The account header run.

    /** Shows the short fixture identity with `displayName` and the new-sounds badge, and tells whether the
        header passes: the account button visible, inside the workspace, 12 px clear of Settings and labelled
        "Demo Player", with the badge, and the other header buttons 12 px apart. */
    static bool accountHeaderFitsShortName (MainComponent& workspace, const juce::String& displayName);

    //==============================================================================================================
    // The feature panel audit's half, defined in src/selfcheck.

    // The practice panel's refresh and layout, which the feature panel audit checks.

    /** When a speed change the user made is due to be applied (a millisecond counter), 0 for none. */
    static std::uint32_t pendingSpeedChangeAt (const PracticePanel& panel);
    /** The card behind the shown page's controls, from the last layout. */
    static juce::Rectangle<int> practiceContentCard (const PracticePanel& panel);
    /** The metronome strip below the page card, from the last layout. */
    static juce::Rectangle<int> practiceMetronomeStrip (const PracticePanel& panel);
};

} // namespace ombrel
