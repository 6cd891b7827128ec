/*
 * Drives the workspace's input side without an audio device and compares each result with what the
 * run set. It checks a neutral input reset; the recall of saved presets against unsaved edits,
 * with global calibration kept; per-preset input and output scopes; the noise-reduction controls
 * of a separate port editor; and that the inspector's controls fit at two widths. Every check goes
 * through holds, and the first failure returns its message. Each step builds on the bank, slot and
 * scope state the previous one left. Screenshots go into the given folder, and a full pass writes
 * result.txt there.
 */
#include "app/MainComponent.h"

#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "selfcheck/SelfCheckImages.h"
#include "ui/OmbrelLookAndFeel.h"

#include <memory>

namespace ombrel
{
namespace
{
// The rate and block size the engine is prepared with, since no device supplies them.
constexpr double runRate = 48000.0;
constexpr int runBlockSize = 128;

// Written to result.txt only after every check has passed.
const juce::String passLine ("PASS neutral reset; unsaved recall discarded; saved recall retained; global trim/EQ "
                             "retained; custom scopes recall independently; output isolation; noise "
                             "Learn/Cancel/Reset/enable/reduction/listen callbacks; idle/learning/active screenshots; "
                             "no device or preset mutation; independent scrolling and fixed header; controls fit at "
                             "1120 and 1920.");

// Exact float comparison; every value checked is one the run set itself.
bool hasCalibration (const State& state, float inputDb, float eq250)
{
    return state.inputDb == inputDb && state.inputEq250 == eq250;
}

// Reduction is fixed at 12 dB; only enabled varies between calls.
NoiseReductionSettings noiseSettings (bool enabled)
{
    NoiseReductionSettings settings;
    settings.enabled = enabled;
    settings.reductionDb = 12.0f;
    return settings;
}

NoiseReductionStatus idleNoise()
{
    return {};
}

// Half-way progress; the run expects the status line to read "1.5 s" for it.
NoiseReductionStatus learningNoise()
{
    auto status = idleNoise();
    status.learning = true;
    status.progress = 0.5f;
    return status;
}

// A ready profile with 256 samples of latency. The run expects "5.3 ms" in the status, which
// matches 256 samples at 48 kHz.
NoiseReductionStatus learnedNoise()
{
    auto status = idleNoise();
    status.profileReady = true;
    status.progress = 1.0f;
    status.noiseRmsDb = -68.0f;
    status.latencySamples = 256;
    return status;
}

// The child's bounds are in the parent's coordinates, so they are compared with the parent's local
// bounds.
bool insideOf (const juce::Component& parent, const juce::Component& child)
{
    return parent.getLocalBounds().contains (child.getBounds());
}

/** What the stand-alone port editor asked of its owner while the run drove it. */
struct NoiseRequests
{
    int learns = 0, cancels = 0, resets = 0, settingsChanges = 0, stateEdits = 0;
    bool listen = false;

    // Replaces the editor's callbacks with counters, so the run sees each request the editor makes
    // and the workspace never acts on it.
    void record (IOEditor& editor)
    {
        editor.onLearnNoise = [this] { ++learns; };
        editor.onCancelNoiseLearning = [this] { ++cancels; };
        editor.onResetNoiseProfile = [this] { ++resets; };
        editor.onNoiseReductionChanged = [this] (const NoiseReductionSettings&) { ++settingsChanges; };
        editor.onListenRemoved = [this] (bool on) { listen = on; };
        editor.onStateEdited = [this] (const State&) { ++stateEdits; };
    }
};

/** The run's own port editor in the workspace's look, which it must not outlive. */
struct StandAloneEditor
{
    IOEditor editor;

    // The look is set on construction and cleared in the destructor, so the editor drops its
    // pointer before the look can go.
    explicit StandAloneEditor (juce::LookAndFeel& look) { editor.setLookAndFeel (&look); }
    ~StandAloneEditor() { editor.setLookAndFeel (nullptr); }
};
} // namespace

juce::Result MainComponent::runInputUISmoke (const juce::File& folder, int* evaluatedChecks)
{
    int evaluatedHere = 0;
    // Counts into the caller's counter when one is given, else into a local one; it starts at zero
    // either way.
    int& evaluated = evaluatedChecks != nullptr ? *evaluatedChecks : evaluatedHere;
    evaluated = 0;
    // Every check counts as evaluated; the first that fails ends the run with its text.
    const auto holds = [&evaluated] (bool condition) {
        ++evaluated;
        return condition;
    };

    // Both isolation and the absence of a device are required before anything is changed.
    if (! holds (isolated && deviceManager.getCurrentAudioDevice() == nullptr))
        return juce::Result::fail ("Input test requires a device-free harness");
    if (! holds (folder.createDirectory().wasOk()))
        return juce::Result::fail ("Cannot create test folder");

    // Neutral input reset: the input side returns to neutral, the rig and its output level stay.
    engine.prepare (runRate, runBlockSize);
    // The road is booked at the engine's live generation and any pending request is dropped, so
    // the steps below start from what the engine plays.
    road.book (engine.presetTransitionStatus().liveGeneration);
    road.abandonRequest();

    // Moves the input side away from neutral, with both cuts on, so the reset has something to
    // undo.
    auto edited = engine.state();
    edited.inputDb = 8.0f;
    edited.inputEq250 = -9.0f;
    edited.inputEqLowCutEnabled = true;
    edited.inputEqHighCutEnabled = true;
    engine.setState (edited);

    // Port 0 is selected so the workspace's port editor shows the input; its reset button is then
    // pressed.
    board->onPortSelected (0);
    ioEditor->setState (0, edited);
    ioEditor->resetInputButton.onClick();

    // Read from the road: calibration must be zero with both cuts off, while output level and
    // enabled flags still match the edited rig.
    const auto afterReset = road.audibleStatus();
    const auto neutral = afterReset.state;
    if (! holds (hasCalibration (neutral, 0.0f, 0.0f) && ! neutral.inputEqLowCutEnabled && ! neutral.inputEqHighCutEnabled
                 && neutral.outputDb == edited.outputDb && neutral.enabled == edited.enabled))
        return juce::Result::fail ("Input reset failed or altered the rig/output");

    // Unsaved edits are not recalled, while the global calibration survives recall.
    globalInput = neutral;
    // A known preset is stored in bank slot 0,0 and selected.
    auto saved = neutral;
    saved.name = "Saved original";
    (void) storedBank->set (0, 0, saved);
    road.bank().select (0, 0);

    // The draft changes name and calibration without saving. After moving to slot 0,1, no request
    // may be pending, and the global calibration must be -7 and 3.
    auto draft = saved;
    draft.name = "Unsaved draft";
    draft.inputDb = -7.0f;
    draft.inputEq250 = 3.0f;
    commitEdit (draft, false);
    selectBankSlot (0, 1);
    if (! holds (road.requested() == 0 && hasCalibration (audibleState(), -7.0f, 3.0f)))
        return juce::Result::fail ("Global calibration changed on preset recall");

    // Returning to 0,0 must recall the stored name, not the draft, keep the global calibration and
    // leave the stored slot unchanged.
    selectBankSlot (0, 0);
    {
        const auto audible = audibleState();
        if (! holds (road.requested() == 0 && audible.name == "Saved original" && hasCalibration (audible, -7.0f, 3.0f)
                     && storedBank->get (0, 0).name == "Saved original"))
            return juce::Result::fail ("Unsaved edit survived recall or saved preset was overwritten");
    }

    // Explicit saves are recalled.
    auto explicitlySaved = audibleState();
    // Stored straight into the bank; leaving the slot and coming back must recall this name.
    explicitlySaved.name = "Explicitly saved";
    (void) storedBank->set (0, 0, explicitlySaved);
    selectBankSlot (0, 1);
    selectBankSlot (0, 0);
    if (! holds (audibleState().name == "Explicitly saved"))
        return juce::Result::fail ("Saved edit was lost on recall");

    // Per-preset input calibration, recalled apart from the global one.
    setSettingsScope (0, false);
    // Scopes 0 and 1 are taken off global; this alone must not change what plays.
    setSettingsScope (1, false);
    if (! holds (hasCalibration (audibleState(), -7.0f, 3.0f)))
        return juce::Result::fail ("Detaching global settings changed the sound");

    // A custom calibration is committed and stored in slot 0,0. Slot 0,1 must then still play the
    // global -7 and 3, and slot 0,0 the custom -2 and -4.
    auto custom = audibleState();
    custom.inputDb = -2.0f;
    custom.inputEq250 = -4.0f;
    commitEdit (custom, false);
    (void) storedBank->set (0, 0, audibleState());
    selectBankSlot (0, 1);
    if (! holds (hasCalibration (audibleState(), -7.0f, 3.0f)))
        return juce::Result::fail ("Custom input edits leaked into the global profile");

    selectBankSlot (0, 0);
    if (! holds (hasCalibration (audibleState(), -2.0f, -4.0f)))
        return juce::Result::fail ("Custom calibration failed to recall");

    // Back on global, slot 0,0 must again play the global -7 and 3.
    setSettingsScope (0, true);
    setSettingsScope (1, true);
    if (! holds (hasCalibration (audibleState(), -7.0f, 3.0f)))
        return juce::Result::fail ("Returning to Global failed to restore local calibration");

    // The outputs' scope keeps global and per-preset levels apart and leaves the preset's own level alone.
    const auto presetLevel = audibleState().outputDb;
    // Sets both outputs to one linked level and commits it without saving.
    const auto setOutputs = [this] (float dB) {
        auto outputs = audibleState();
        outputs.output1Db = dB;
        outputs.output2Db = dB;
        outputs.outputsLinked = true;
        commitEdit (outputs, false);
    };
    // -8 dB is set while scope 2 is global, then -3 dB while it is per-preset. Back on global,
    // both outputs must read -8 and outputDb must be unchanged.
    setSettingsScope (2, true);
    setOutputs (-8.0f);
    setSettingsScope (2, false);
    setOutputs (-3.0f);
    setSettingsScope (2, true);
    {
        const auto audible = audibleState();
        if (! holds (audible.output1Db == -8.0f && audible.output2Db == -8.0f && audible.outputDb == presetLevel))
            return juce::Result::fail ("Output scope leaked or altered preset loudness");
    }

    {
        // The noise section of a port editor of the run's own, which the workspace never sees.
        StandAloneEditor standAlone (*lookAndFeel);
        auto& editor = standAlone.editor;
        editor.setState (0, audibleState());
        // Tall enough for the noise section's snapshots.
        editor.setSize (1120, 980);

        const auto snapshotEditor = [&editor, &folder] (const char* name) {
            return writeSnapshotPng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f),
                                     folder.getChildFile (name));
        };
        const auto statusShows = [&editor] (const char* text) { return editor.noiseStatusLabel.getText().contains (text); };

        // Before any device is set, Learn and the enable toggle must be off.
        editor.setNoiseReduction (noiseSettings (false), idleNoise());
        if (! holds (! editor.learnButton.isEnabled() && ! editor.noiseEnableToggle.isEnabled()))
            return juce::Result::fail ("Noise learning enabled without an instrument input");

        // One offline input and one offline output, so the noise controls have an instrument
        // input.
        editor.setDevices ({ "Offline instrument interface" }, { "Offline output" }, "Offline instrument interface",
                           "Offline output", { "Input 2" }, 0, { "Left", "Right" });
        // Counting starts here, so setDevices adds nothing to the counts.
        NoiseRequests requests;
        requests.record (editor);
        editor.setNoiseReduction (noiseSettings (false), idleNoise());

        // One Learn request; with no learned profile, enable stays off.
        editor.learnNoiseForTest();
        if (! holds (requests.learns == 1 && ! editor.noiseEnableToggle.isEnabled()))
            return juce::Result::fail ("Noise Learn action or unlearned enable state is incorrect");
        if (! holds (snapshotEditor ("noise-idle.png")))
            return juce::Result::fail ("Noise idle screenshot failed");

        // While learning, Learn and listen are off and the status shows the progress.
        editor.setNoiseReduction (noiseSettings (false), learningNoise());
        if (! holds (! editor.learnButton.isEnabled() && ! editor.listenRemovedToggle.isEnabled() && statusShows ("1.5 s")))
            return juce::Result::fail ("Noise learning state or progress is incorrect");
        if (! holds (snapshotEditor ("noise-learning.png")))
            return juce::Result::fail ("Noise learning screenshot failed");

        // Cancel, then a learned and enabled profile. The slider and listen toggle notify
        // synchronously, so their callbacks have run before the check.
        editor.cancelNoiseForTest();
        editor.setNoiseReduction (noiseSettings (true), learnedNoise());
        editor.reductionSlider.setValue (15.0, juce::sendNotificationSync);
        editor.listenRemovedToggle.setToggleState (true, juce::sendNotificationSync);
        if (! holds (editor.noiseEnableToggle.isEnabled() && editor.listenRemovedToggle.isEnabled() && requests.listen
                     && statusShows ("5.3 ms")))
            return juce::Result::fail ("Learned noise enable/listen/latency state is incorrect");
        if (! holds (snapshotEditor ("noise-active.png")))
            return juce::Result::fail ("Noise active screenshot failed");

        // Turning reduction off must also end listening and disable the listen toggle.
        editor.noiseEnableToggle.setToggleState (false, juce::sendNotificationSync);
        if (! holds (! requests.listen && ! editor.listenRemovedToggle.isEnabled()))
            return juce::Result::fail ("Disabling noise reduction failed to stop removed-noise monitoring");

        editor.resetNoiseForTest();
        // Totals over the whole noise run: one cancel, one reset, exactly two settings changes,
        // and no preset edit at all.
        if (! holds (requests.cancels == 1 && requests.resets == 1 && requests.settingsChanges == 2
                     && requests.stateEdits == 0))
            return juce::Result::fail ("Noise controls changed preset state or missed a callback");

        // The settings column scrolls on its own, under a fixed header and beside a still graph column.
        const auto width = editor.getWidth();
        // Width and header height are kept to show that scrolling changes neither.
        const auto header = editor.headerHeight;
        // At 360 high the left content is taller than its view. Scrolling to 500 must move that
        // view, while the right view stays at the top.
        editor.setSize (1120, 360);
        editor.leftViewport.setViewPosition (0, 500);
        if (! holds (editor.leftContent.getHeight() > editor.leftViewport.getViewHeight()
                     && editor.leftViewport.getViewPositionY() >= 1 && editor.getWidth() == width
                     && editor.headerHeight == header && editor.rightViewport.getViewPositionY() == 0))
            return juce::Result::fail ("Noise input panel scrolling moved its header or the graph column");
    }

    // The workspace's own port editor fits its inspector at a narrow and a wide window.
    board->onPortSelected (0);
    // Each width runs at 850 high. Every visible child must lie inside the port editor; hidden
    // children are skipped.
    for (const int width : { 1120, 1920 })
    {
        setSize (width, 850);

        bool fits = true;
        for (auto* child : ioEditor->getChildren())
            fits = fits && (! child->isVisible() || insideOf (*ioEditor, *child));
        if (! holds (fits))
            return juce::Result::fail ("Input control outside inspector");

        // A failed snapshot is returned with its own message.
        const auto snapshot = saveSnapshot (folder.getChildFile ("input-" + juce::String (width) + ".png"), {}, false);
        if (! holds (snapshot.wasOk()))
            return snapshot;
    }

    (void) folder.getChildFile ("result.txt").replaceWithText (passLine + "\n", false, false, "\r\n");
    return juce::Result::ok();
}
} // namespace ombrel
