#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/AccountArea.h"
#include "app/ControllerDialog.h"
#include "app/EditHistory.h"
#include "app/EffectInspector.h"
#include "app/EffectMeterPanel.h"
#include "app/PresetPackJob.h"
#include "app/PresetRoad.h"
#include "app/WorkspaceUsage.h"
#include "app/RecordingQuitGuard.h"
#include "app/ToolWindows.h"
#include "app/WorkspaceRecorder.h"
#include "board/EffectFrequencyView.h"
#include "dsp/NamBackend.h"
#include "engine/Engine.h"
#include "model/PresetBank.h"
#include "model/SavedTone.h"
#include "model/SavedTonePreparation.h"
#include "panels/LevelMatchPanel.h"
#include "services/AccountHeaderButton.h"
#include "services/AppGuidance.h"
#include "services/WelcomeTour.h"
#include "ui/AssignableSlider.h"
#include "ui/IconButtons.h"

namespace ombrel
{

class OmbrelLookAndFeel;
class GearPortrait;
class SignalBoard;
class PresetBar;
class IOEditor;
struct LibraryItemKey;

/** What `resized` computes for `paint`: the board, the inspector, the preset bar and the header's controls. */
struct WorkspaceHeaderLayout
{
    juce::Rectangle<int> boardBounds;
    juce::Rectangle<int> inspectorBounds;
    juce::Rectangle<int> presetBarBounds;
    juce::Rectangle<int> controlArea;
};

/** The workspace of one edition: owns the engine, the audio device, the edition's settings file, the working preset
    bank and the undo history, and is the one sink of rig edits and preset changes. Created on the heap by the main
    window after it has set `selectedRigInstrument`; message thread only.

    `isolated` keeps it away from the edition's stored files and leaves audio off; `deviceFree` opens no audio
    device. The window passes false for both. */
class MainComponent final : public juce::Component,
                            private juce::MultiTimer,
                            private juce::ChangeListener
{
public:
    MainComponent (bool isolated, bool deviceFree);
    ~MainComponent() override;

    //==============================================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    /** Tab travels the detail panel's controls and the workspace's own by their place on screen, as if the
        inspector's controls were the workspace's. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** Places the status line: the layout's width, or, where its text needs more to show on two lines at its
        natural width in the font that draws it, that width as far as the header's free room allows. */
    void layoutStatusLine();
    void timerCallback (int timerId) override;
    /** The window tick: noise profile, tempo and beat, status expiry, autosave, meters, NAM line and tuner. */
    void timerCallback();

    //==============================================================================================
    // Recorder: takes of the dry input and the rig output.

    /** Starts a take of `seconds` (clamped to 1..120); while a take is held after a failed save, asks the tick to
        save it again instead. */
    void startRecording (int seconds);
    /** Saves the held take into its folder with the presets live at its start and at its first save, and shows
        the outcome on the record button and the status line. */
    juce::Result saveDiagnosticRecording();
    /** What the quit guard asks of the workspace: the recorder's tap state, its stop and its last save. */
    RecordingCloseHost& recordingCloseHost();
    /** "Ombrel Recordings" in the user's Documents folder: one folder per take. */
    static juce::File recordingsFolder();

    //==============================================================================================
    // Preset road: every change that rebuilds the rig.

    /** Checks the preset, merges the global input settings and requests it from the engine as a numbered
        transition; bank and slot -1 when it does not come from a slot. An isolated workspace waits here for it. */
    void applyPreset (State preset, int bank, int slot);
    void selectBankSlot (int bank, int slot);
    void selectFactory (int index);
    void closePresetTools (bool keepLibrary);
    void renameSlot (int slot, const juce::String& name);
    /** Books a landed transition: slot, bindings, history. */
    void syncPresetDestination (const Engine::PresetTransitionStatus& status);
    /** Ends the pending request with its success message or its failure report. */
    void finishPresetTransition();
    State audibleState();
    State bankState();
    void storeAudiblePreset();

    //==============================================================================================
    // Edits that keep the rig's structure, and the undo history.

    void commitEdit (const State& edited, bool mergeable);
    void commitEffectEdit (const State& edited, bool mergeable);
    void navigateHistory (bool redo);

    //==============================================================================================
    // User model files and My Effects. Every placement travels the preset road and then selects its node.

    /** File chooser for the selected node: a NAM capture when `nam`, else an impulse response. */
    void chooseModel (bool nam);
    /** File chooser, then the chosen file placed as a new block or into the block of its type. */
    void chooseLibraryModel (const LibraryItemKey& key, int lane, int before, bool makeParallel);
    /** File chooser, then `node` replaced by the chosen file. */
    void chooseReplacementModel (const LibraryItemKey& key, int node);
    /** Opens the board's library in replace mode for the selected node. */
    void showModelLibrary();
    /** Places a My Effects entry: `node` >= 0 replaces that node, -1 places it at lane and before. */
    void loadSavedTone (const LibraryItemKey& key, int lane, int before, bool makeParallel, int node);
    /** Asks for a name, then copies the model into My Effects on the preparation's thread. */
    void saveToneToLibrary (const juce::File& model, int effectType, const juce::String& name,
                            const juce::String& originalFileName);
    /** The My Effects manager; brought to the front when open. */
    void showLocalLibrary();
    /** Ends a tone audition and restores the rig that played before it. */
    void restoreTonePreview();

    /** "Clean downloads": deletes the interrupted downloads of the edition's tone cache that are at least a day
        old, never a symbolic link, a model or a sidecar. Returns the text the manager shows. */
    juce::String cleanToneDownloads();

    /** What a workspace file chooser asks for. `flags` are `juce::FileBrowserComponent` flags. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        int flags = 0;
    };

    /** Receives the chosen files; empty when the chooser was cancelled. */
    using ChooserCompletion = std::function<void (const juce::Array<juce::File>&)>;

    /** Replaces `fileChooser` by a new chooser for the request and launches it asynchronously. */
    void launchFileChooser (const ChooserRequest& request, ChooserCompletion completion);

    /** Tests: when set, a chooser the workspace launches is handed here (with its completion) instead of being
        shown; the workspace still replaces its one `fileChooser`. */
    static std::function<void (const ChooserRequest&, ChooserCompletion)>& chooserLauncherForTesting();

    //==============================================================================================
    // Preset files, slot actions, the preset dialogs and portable preset packs.

    /** A slot menu action (a `PresetBar::SlotAction` value) for slot 0..2 of the selected bank. */
    void slotAction (int slot, int action);
    /** Exports the preset of a slot to a file, or imports a file to play in that slot until it is saved. */
    void chooseSlotFile (bool exportFile, int bank, int slot);
    /** Opens a preset file from the edition's "Presets" folder, or saves the rig there as ".ombrel". */
    void choosePreset (bool save);
    /** "Presets" in the edition's data folder, created when missing. */
    juce::File presetFolder() const;
    /** The save dialog, proposing the slot that plays; refused while a change, an audition or broken storage
        would make the save wrong. */
    void showSavePreset();
    void showPresetDetails (int bank, int slot);
    /** The preset library; brought to the front when open. */
    void showPresetLibrary();
    /** Writes the rig with the edition's effect guide, as one line of JSON, to a file the user chooses. */
    void exportPresetGuide();
    /** Exports (with a scope menu and, for model files, a permission question) or imports a portable preset
        pack on a worker; `scope` below 0 asks for it first. */
    void choosePresetPack (bool exportPack, bool assetsConfirmed, int scope);

    //==============================================================================================
    // The TONE3000 browser and its audition.

    /** Opens the browser for the amplifier, the cabinet (5) or the NAM Zodod (33); -1 in effectType, lane and
        replaceNode means not given; instanceId names a voice of a routed rig (0 none). */
    void showToneBrowser (int effectType, int lane, int before, bool makeParallel, int replaceNode, int instanceId);
    void showToneLibraryMenu();
    /** The client ID the browser is given: none while isolated, the stored "tone3000Client" when it carries the
        publishable prefix, else the built-in publishable key. */
    juce::String toneBrowserClientId();
    /** Deletes the TONE3000 dialog and its panel, when open. */
    void closeToneBrowser();

    //==============================================================================================
    // Tone and input tools: Tone Assist, the input setup, the acoustic live tools and the frequency view.
    // Tone Assist and the input setup edit the live preset, so while a preset prepares they only remember to
    // open when it is ready, and only one of the two is open at a time.

    /** Tone Assist for the instrument input EQ (`inputEq`) or for the selected effect's EQ. */
    void showToneAssist (bool inputEq);
    /** The input setup of the edition: guitar setup, or the bass and acoustic instrument setup. */
    void showGuitarSetup();
    /** The acoustic live tools; brought to the front when open. */
    void showAcousticLive();
    /** "Frequency details": opens the frequency view of the selected effect, or closes it when open. Does
        nothing unless the detail area shows an effect. */
    void showEffectFrequency();
    /** Closes the frequency view and stops the engine's measuring for it. */
    void closeEffectFrequency();
    /** The rig changes under Tone Assist and the input setup: the preview goes back out and both windows close. */
    void closeInputTools();

    //==============================================================================================
    // Practice, live and device tools. Each opens once; asking again brings the open window to the front.

    /** Opens the tuner muted, keeping the engine's tuner flags to restore when it closes. */
    void showTuner();
    /** 0 mute, 1 dry input, 2 full rig; the output is muted for the moment between the two flags. */
    void setTunerMode (int mode);
    /** Destroys the tuner and puts back exactly the tuner flags it found. */
    void closeTuner();
    /** "Practice & Record": backing track, looper, takes through the recorder and the tempo as an edit. */
    void showPractice();
    void showMetronome();
    /** The set list kept in "live-setlist.json" beside the banks; a file that does not load opens nothing. */
    void showLiveSet();
    /** Output levels matched across the banks; refused while a preset prepares. */
    void showLevelMatch();
    void showAudioSettings();

    /** Tests: when set, the audio window lists these MIDI inputs instead of the system's. */
    static std::function<juce::Array<juce::MidiDeviceInfo>()>& midiInputsForTesting();

    //==============================================================================================
    // MIDI: what the input threads leave in the router reaches the rig on the message thread.

    /** Carries out one foot-switch action: an open live set with its foot toggle on takes it first, then the
        looper while the looper foot mode is on, else presets, bank steps, tap tempo or the tuner. */
    void handleFootAction (FootController::Action action);
    /** One tap of the tempo at `timeMs` on the workspace clock (0 or less: now); also the beat's origin. */
    void tapTempo (double timeMs);

    //==============================================================================================
    // MIDI controllers: the controller settings dialog, MIDI learn and the preset's assignment list.

    /** Opens the controller settings, or brings the open dialog to the front. */
    void showControllerSettings();
    /** Releases held test switches, hides the dialog and deletes it once the message loop runs again. */
    void closeControllerSettings();
    /** Writes an applied configuration under `key` into the edition's settings at once; false when the file
        could not be written. An isolated workspace writes nothing. */
    bool storeControllerSetting (const char* key, const juce::var& config);
    /** The "Assign MIDI" dialog for a parameter of the audible preset; instance 0 in a routed rig means the voice
        selected on the board. Closes any other learn first. */
    void showMidiAssignment (const juce::String& parameterKey, int instanceId);
    /** The audible preset's assignments in a menu at the settings button; a choice reopens its dialog. */
    void showMappingList();
    /** Stores or removes a learnt binding in the audible preset as one undo step; refused when another preset was
        asked for since the dialog opened (`requestsAtOpen`). */
    juce::Result saveMidiBinding (const MidiBinding& binding, bool remove, std::uint64_t requestsAtOpen);

    //==============================================================================================
    // Global input and output settings.

    State withGlobalInput (State state) const;
    void updateGlobalSettings (const State& state);
    /** group 0 instrument EQ, 1 input trim, any other the outputs. */
    void setSettingsScope (int group, bool global);

    //==============================================================================================
    // Views.

    void refresh (bool rebuild);
    void updateDeviceInfo();
    bool splitOutputUnavailable();
    int selectedNodeSlot();
    State effectEditorState();

    //==============================================================================================
    // The effect inspector.

    /** Builds the inspector's title, texts, knobs and selectors for `selectedType` from `effectEditorState()`,
        then lays the window out. */
    void rebuildEditor();
    /** The level metadata of the selected node's capture, read again only when its path or stamp changed. */
    NamBackend::Calibration selectedNamCalibration (const State& edited);
    /** Moves the selected effect one place left (-1) or right (+1) in its lane. */
    void moveSelectedEffect (int direction);
    /** Moves the chain entry at `from` to `to` (both 0..35) and reports it. */
    void moveEffect (int from, int to);
    /** The type's name as the running edition shows it. */
    static juce::String effectTypeTitle (int type);

    /** The status line: an error stays until replaced, a normal message expires 4500 ms after the first tick
        that follows it. */
    void setMessage (const juce::String& text, bool isError);
    /** Feeds the board's meters and spectra, the pedal level panel, the frequency view and the runtime summary. */
    void updateMeters (const Engine::MeterReadings& readings, double dtSeconds);

    //==============================================================================================
    // Persistence and device selection. Nothing is written while isolated.

    /** Saves the working bank to "preset-session.json"; refuses while the stored banks are unavailable. */
    juce::Result persistBank();
    /** Stores the noise profile and, when it changed, the device manager's state under "audioDevice". */
    void persistDevices();
    /** Stores the noise reduction and its profile for the current input under "inputNoiseReduction". */
    void persistNoiseReduction();
    /** Recomputes the input context; on a change drops the profile and restores a stored one that matches. */
    void updateNoiseReductionContext();
    /** The current input as one line of JSON; empty without a usable instrument input. */
    juce::String noiseInputContext();
    void selectPort (int port);
    void selectAudioDevice (bool isInput, const juce::String& name);

    //==============================================================================================
    // The account, app updates, privacy and the welcome tour. The window owns the online services and pushes
    // their state in here; the workspace reaches back only through its window callbacks.
    // The account area holds this state: the functions that forward to it are documented there.

    /** Forwards to `AccountArea::setUser`. */
    void setAccountUser (const QuillbeckAccountUser& user, bool offline, const juce::String& expiresIso,
                         const juce::String& message);
    /** Forwards to `AccountArea::setIdentity`. */
    void setAccountIdentity (const juce::String& displayName, const juce::String& username, bool offline,
                             const juce::String& expiresIso, const juce::String& message);
    /** Forwards to `AccountArea::setProfile`. */
    void setAccountProfile (const QuillbeckAccountProfile& profile, bool append);
    /** Forwards to `AccountArea::beginProfileRefresh`. */
    void beginAccountProfileRefresh();
    /** Forwards to `AccountArea::setSoundLibraryUpdateAvailable`. */
    void setSoundLibraryUpdateAvailable (bool available);
    /** Agrees to give the workspace up for a sign-out: refused while a take or a preset change runs, or when
        the working bank cannot be saved; on agreement audio goes off. */
    bool prepareForAccountSignOut();
    /** Forwards to `AccountArea::setSignOutPending`; Mute keeps audio paused meanwhile. */
    void setSignOutPending (bool pending);
    /** Forwards to `AccountArea::showMenu`. */
    void showAccountMenu();
    /** Forwards to `AccountArea::showProfile`. */
    void showAccountProfile();
    /** Forwards to `AccountArea::setUpdateState`. */
    void setAppUpdateState (const AppUpdateState& state);
    /** Forwards to `AccountArea::showUpdates`. */
    void showAppUpdates();
    /** Forwards to `AccountArea::showPrivacy`. */
    void showUsagePrivacy();

    /** Forwards to `AccountArea::showTour`. The tour's steps show the workspace's own features: the Input
        inspector, the board, the selected effect's controls and the TONE3000 browser. */
    void showWelcomeTour();

    /** Forwards to `AccountArea::browserLauncherForTesting`. */
    static std::function<void (const juce::URL&)>& browserLauncherForTesting();

    //==============================================================================================
    // The settings menu of the header's Settings button.

    /** Records the opening, then shows `buildSettingsMenu()` below the Settings button; the choice reaches
        `settingsMenuChosen` while the workspace still exists. */
    void showSettingsMenu();
    /** The menu as the workspace stands now: its ticks, enabled states and texts are read at each call. */
    juce::PopupMenu buildSettingsMenu();
    /** Acts on an item id of the menu; 0 (dismissed) and ids without an action do nothing. */
    void settingsMenuChosen (int result);

    //==============================================================================================
    // Self-check snapshots.

    /** Writes the whole workspace at scale 1.5 into `png` (replacing an older file), its folder made when missing.
        A `presetFixture` (isolated workspaces only, of the running edition) is first stored in the selected slot
        and played, with the inspector shown on its first Delay voice when `openInspector`. An isolated
        workspace first waits (at most 15 s) until every gear picture is loaded. Message thread. */
    juce::Result saveSnapshot (const juce::File& png, const juce::File& presetFixture, bool openInspector);
    /** The main interface self-check run: drives this workspace as a user would, writes its snapshots and
        "ui-smoke-report.txt" into `folder` (made when missing) and fails with the report when a check failed. A
        folder that cannot be made ends the run with that failure and no report. `groupCounts` (when given) gets
        one line "<group>: <checks>" for each check group, in the run's order. Message thread; never returns to
        the message loop before it is over. */
    juce::Result runUISmoke (const juce::File& folder, juce::StringArray* groupCounts = nullptr);
    /** The product self-check run: what differs between the editions, checked on this isolated, device-free
        workspace; snapshots, fixture files, "product-smoke.txt" and "theme-evidence.txt" go into `folder` (made
        when missing). Refuses any other workspace before writing anything. `groupCounts` (when given) gets one
        line "<group>: <checks>" for each check group it performed, in its order. Message thread. */
    juce::Result runProductUISmoke (const juce::File& folder, juce::StringArray* groupCounts = nullptr);

    //==============================================================================================
    // Self-check: the input controls run.

    /** Checks the input side of an isolated, device-free workspace: the neutral input reset, global input
        calibration against preset recall, per-preset input and output scopes, and the noise section of a port
        editor of its own, with its pictures, two workspace snapshots and "result.txt" written into `folder`. Stops
        at the first check that fails, with its text; `evaluatedChecks` (when given) counts the checks evaluated,
        the failed one included. Message thread; it restores nothing. */
    juce::Result runInputUISmoke (const juce::File& folder, int* evaluatedChecks = nullptr);

    // Self-check: the account header run.

    /** Checks, on an isolated workspace without any account service, that a sign-out never drops unsaved bank
        edits that cannot be stored, that Mute keeps audio paused while a sign-out waits, and that the header's
        account button fits beside the other header buttons with a short and a long display name at 1120 x 800
        and 1280 x 850 (pictures "rig-account-W.png" and "rig-account-long-name-W.png" in `folder`); then runs
        the TONE3000 discovery run into the same folder. Every check runs; any failure gives one text.
        `evaluatedChecks` (when given) counts the checks evaluated. Message thread. */
    juce::Result runAccountUISmoke (const juce::File& folder, int* evaluatedChecks = nullptr);

    //==============================================================================================
    /** Tests: called with the device manager before the audio device is opened, to register a device type. */
    static std::function<void (juce::AudioDeviceManager&)>& deviceTypesHookForTesting();
    /** Tests: the clock of the timers and the status line, in milliseconds; empty means the high-resolution
        millisecond counter. */
    static std::function<double()>& clockForTesting();
    /** The time every timer and status decision of the workspace reads. */
    static double now();

    /** The engine the workspace plays through; the window switches its audio off while a sign-out waits. */
    Engine& getEngine() noexcept { return engine; }

    /** What the workspace asks of its window: set by the window right after construction, each one optional. */
    struct WindowCallbacks
    {
        std::function<void()> onChooseInstrument;
        std::function<void()> onSignOut;
        std::function<void()> onShowSoundLibrary;
        std::function<void (const juce::String&)> onRefreshAccountProfile;
        std::function<void (const juce::String&)> onTutorialStep;
        std::function<void()> onCheckForUpdates;
    };

    /** Installs all six window callbacks at once, replacing any set before. */
    void setWindowCallbacks (WindowCallbacks callbacks);

    using Tool = ToolWindows::Tool;

    static constexpr int tickTimer = 1;
    static constexpr int midiPollTimer = 2;
    static constexpr int tickIntervalMs = 41;
    static constexpr int midiPollIntervalMs = 8;
    static constexpr int isolatedWaitMs = 15000;
    /** The length of a take started by the port editor's record button. */
    static constexpr int recordButtonSeconds = 20;
    static constexpr std::uint32_t errorColour = 0xfff4a2aa;

    /** The per-edition settings file: <config folder>/<storage name>/<storage name>.settings. */
    static juce::File settingsFileFor (int edition);

private:
    //==============================================================================================
    // Members, in construction order.

    /** The six window callbacks, in the order the window installs them. */
    WindowCallbacks windowCallbacks;

    int selectedInstanceId = 0;

    juce::String noiseContext;
    std::uint64_t storedNoiseGeneration = 0;
    bool noiseContextKnown = false;
    bool noiseRestorePending = false;
    std::uint64_t noiseRestoreBaseGeneration = 0;

    Engine engine;
    juce::AudioDeviceManager deviceManager;
    juce::PropertiesFile settings;
    std::unique_ptr<OmbrelLookAndFeel> lookAndFeel;
    std::unique_ptr<SignalBoard> board;
    juce::Component boardContent;
    juce::Viewport boardViewport;
    std::unique_ptr<SavedToneLibrary> savedTones;
    std::unique_ptr<SavedTonePreparation> tonePreparation;
    bool savedTonesUnavailable = false;
    std::unique_ptr<GearPortrait> portrait;
    juce::Image studioLogo;
    std::unique_ptr<PresetBar> presetBar;
    std::unique_ptr<IOEditor> ioEditor;
    EffectMeterPanel meterPanel;
    juce::TextButton frequencyButton;
    std::unique_ptr<EffectFrequencyView> frequencyView;
    std::uint64_t spectrumRequest = 0;
    int spectrumNode = -1;
    juce::Viewport ioViewport;
    std::optional<State> copiedPreset;

private:
    /** Preset requests and landings, the working bank and the undo history. */
    PresetRoad road;
    /** Shows what landed: the global settings an undo or redo brought, the tone browser's restore, the node to
        select, the slot left behind and the board's details. */
    void applyLanding (const PresetRoad::Landing& landing);

    bool keepPresetTools = false;
    bool detailOpen = false;

    CloseIconButton closeButton;

    juce::File bankFile;
    std::unique_ptr<PresetBank> storedBank;
    State globalInput;

private:
    /** The selected effect's detail panel: its knobs, selectors and switches. */
    EffectInspector inspector;

    std::vector<State> factoryPresets;
    std::vector<State> importedPresets;

    juce::Label brandLabel, presetTitleLabel, rigCountLabel, deviceSummaryLabel, statusLabel, inputTrimCaption,
        outputCaption, tempoCaption, tunerNoteLabel, tunerDetailLabel, sourceCaption;

    juce::TextEditor presetNameEditor;

    std::array<juce::TextButton, 4> factoryButtons;
    juce::TextButton saveButton, openButton, settingsButton, muteButton, tourButton, tapButton, tunerButton,
        headerToneButton, presetsButton, practiceButton, setupButton;

    AccountHeaderButton accountButton;

    juce::ComboBox inputChannelBox;
    juce::Slider inputTrimSlider, outputSlider, tempoSlider;

    std::unique_ptr<juce::FileChooser> fileChooser;

    bool looperFootMode = false;

    using HeaderLayout = WorkspaceHeaderLayout;

    HeaderLayout headerLayout;

    juce::String deviceError;
    juce::String lastDeviceXml;
    juce::String lastNamError;
    juce::String lastInputDevice;

    int selectedType = 4;
    int selectedFactory = 0;
    int selectedPort = -1;
    int lastScrolledTarget = -1;

    bool keepLibraryOnSlotChange = false;
    bool isolated; ///< constant but for the account header run, which needs saving attempted
    bool bankDirty = false;
    bool storageUnavailable = false;
    bool packJobRunning = false;
    /** The worker of portable preset packs; the workspace waits for it when it goes. */
    std::unique_ptr<PresetPackJob> packJob = std::make_unique<PresetPackJob>();

    int waitingTool = 0;

    double lastBankSave = 0.0;
    double beatOrigin = 0.0;
    /** When a normal message expires; 0 for an error or no message. Counted from when it was set until the first
        tick after it starts the lifetime again (messageLifetimeRunning). */
    double messageExpiry = 0.0;
    bool messageLifetimeRunning = false;
    double lastMeterTime = 0.0;
    RuntimeSummaryWindow summaryWindow;

    bool updatingControls = false;
    bool tunerOpen = false;
    bool inputDeviceKnown = false;
    bool tunerSavedMute = false;
    bool tunerSavedBypass = false;

    double lastTapMs = 0.0;
    std::vector<double> tapIntervals;

    /** The second constructor flag: no audio device was opened. */
    const bool deviceFree;

private:
    /** The device manager's changes: the device lists, the summary line and the stored device state. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** The end of every placement: the preset road, then the placed type's node is selected (at once when the
        change already finished, else when it lands). */
    void finishModelPlacement (const State& placed, int type, bool selectPort);
    /** Writes a file of the effect type into a routed rig's voice (instanceId, else the first of the type) and
        applies the rig; a rig without such a voice gets a status message. */
    void importIntoVoice (const juce::File& model, int type, int instanceId);
    juce::Result auditionTone (const juce::File& model, bool isIR, bool ampWithCabinet, const juce::String& toneTitle,
                               int type, int lane, int before, bool makeParallel, int replaceNode, int openedType,
                               int instanceId);
    void keepAudition (int type);
    /** Launches a workspace dialog around `content` (owned by the dialog). */
    juce::DialogWindow* launchWorkspaceDialog (juce::Component* content, const juce::String& title);
    /** The same with its own background, and without the edition's window theme unless `nativeTheme`;
        `resizable` lets the player resize it. */
    juce::DialogWindow* launchWorkspaceDialog (juce::Component* content, const juce::String& title,
                                               juce::Colour background, bool nativeTheme, bool resizable = false);
    /** Launches a tone or input tool around `content`, kept inside the display's user area. */
    juce::DialogWindow* launchToolDialog (juce::Component* content, const juce::String& title);
    /** While a preset prepares, or ending a tone audition started a change, remembers `tool` (a `waitingTool`
        code) to open when the change is done and says true; `message` is shown only in the first case. */
    bool deferTool (int tool, const juce::String& message);
    /** The tool a finished preset change was waiting for opens, once the change's own work is done. */
    void openWaitingTool();
    /** A guitar reference saved by the guitar setup: into the preset, and into the settings when global. */
    void saveGuitarReference (const juce::var& reference);
    /** The engine's pickup and microphone values into the edition's settings, saved at once. */
    void storeAcousticSettings();
    /** Runs `write` for `target`, a chosen file whose extension was replaced: when that is another file that
        exists already, only after the user agreed to replace it. */
    void writeReplacing (const juce::File& chosen, const juce::File& target, std::function<void()> write);
    /** Writes matched (or, for undo, the measured) output levels into the working and the stored banks, all or
        nothing, after a backup of the bank file; refused while a preset prepares or the banks are unavailable. */
    juce::Result applyMatchedLevels (const std::vector<LevelMatchPanel::Row>& rows, bool undo);
    /** After the pack worker: the report, and for an import the new presets in the library. */
    void finishPresetPack (PresetPackOutcome outcome);
    void readStartupDocuments (juce::String& startupMessage);
    void convertToBinary (const juce::File& file, PresetBank& bank, const juce::String& backupPrefix,
                          juce::String* failureMessage);
    void openAudioDevice();
    void applyDeviceSetup (juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void styleControls();
    void wireControls();
    /** The inspector's edits and actions reach the rig, the board and the tools. */
    void wireInspector();
    void renameLivePreset();
    void applyBoardEdit (const State& edited);
    void selectNode (int node);
    void instrumentClicked();
    void applyPortEdit (const State& edited);
    void learnNoise();
    void resetNoiseProfile();
    void toggleAudio();
    void clearModelFile();
    void inputChannelChosen();

    /** Places the inspector inside `inspectorBounds`, the side column beside it, and stores `controlArea`. */
    void layoutInspector (bool shown);
    /** Height the inspector's contents ask for below the board. */
    int inspectorHeightNeed();
    /** Foot events and due holds, pedal and preset bindings, Program Change and the CC 64 drive switch. */
    void pollMidi();
    /** The foot controller's queued events and the holds due by `timeMs` (the workspace clock), as actions. */
    void drainFootEvents (double timeMs);
    void updateTunerReadout();
    void pushPortReadings();
    /** The pedal level panel shows the selected node's meters. */
    void showPedalLevels();
    void updateNamLine (const State& rig);
    /** Shows the selected effect in the portrait and asks the artwork cache for the rig's pictures. */
    void showGearArtwork (const State& rig, const State& edited);
    /** Renders one silent block through the engine as the device would, while no device is open. */
    void driveWithoutDevice();

    /** What the recorder asks of the workspace: readiness, the rate, the live preset, the button, the status. */
    WorkspaceRecorder::Workspace recorderWorkspace();
    /** What the account area asks of the workspace: whether it is busy, the status line, its dialogs, the tour's
        steps and the window's callbacks. */
    AccountArea::Workspace accountWorkspace();
    /** The tour's steps that show the workspace's own features. */
    WelcomeTourOperations tourOperations();

    /** The message shown by the status line, kept as given (the label may shorten what it draws). */
    juce::String messageText;

    /** Takes of the dry input and the rig output, in the engine's recording tap. */
    WorkspaceRecorder recorder;
    /** The account, its dialogs, app updates and the welcome tour, on the header's buttons. */
    AccountArea account;

    /** The tool windows and dialogs. Declared last so that they go before anything they hold. */
    ToolWindows tools;

    friend struct SelfCheckAccess;
    friend struct WorkspaceTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace ombrel
