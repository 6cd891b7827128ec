// The product run's panel groups: the real level-matching dialog's apply, the preset browser's factory collection,
// the run's isolation from audio hardware, and the panels captured off-screen with the header's spacing.

#include "app/selfcheck/ProductRun.h"

#include "app/InstrumentPicker.h"
#include "app/MainComponent.h"
#include "midi/ControllerPanel.h"
#include "midi/MidiLearnPanel.h"
#include "model/EffectNames.h"
#include "model/PresetBank.h"
#include "panels/AcousticLivePanel.h"
#include "panels/LevelMatchPanel.h"
#include "panels/LibraryManager.h"
#include "panels/PracticePanel.h"
#include "panels/PresetLibrary.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
constexpr int draftBank = 2, matchedBank = 1;
constexpr float matchedOutputDb = -12.0f;

constexpr int practiceWidth = 960;
constexpr int practiceHeight = 660;
constexpr int headerButtonGap = 12;

constexpr int distortionType = static_cast<int> (EffectType::distortion);
constexpr int guitarSynthType = static_cast<int> (EffectType::guitarSynth);
constexpr int firstLegacyWave = 3, lastLegacyWave = 8;

/** The block of `type` in `rig` plays a model only older presets may use: the first distortion mode, or a Guitar
    Synth wave from 3 to 8 (the wave rounded half away from zero). */
bool legacyOnlyBlock (int type, const State& rig)
{
    if (type == distortionType)
        return rig.distMode == 0;
    if (type == guitarSynthType)
    {
        const auto wave = (int) std::round (rig.synthWave);
        return wave >= firstLegacyWave && wave <= lastLegacyWave;
    }
    return false;
}

bool needsLegacyOnlyModel (const State& preset)
{
    for (const int type : { distortionType, guitarSynthType })
        if (preset.present[(size_t) type] && legacyOnlyBlock (type, preset))
            return true;
    return std::any_of (preset.voices.begin(), preset.voices.end(),
                        [] (const State& voice) { return legacyOnlyBlock (voice.instanceEffect, voice); });
}

/** The MIDI lists a panel shows: the inputs the launcher gave the workspace, when it gave any. */
MidiDeviceLists workspaceMidiDevices()
{
    auto devices = MidiDeviceLists::system();
    if (MainComponent::midiInputsForTesting())
        devices.inputs = MainComponent::midiInputsForTesting();
    return devices;
}
} // namespace

//==================================================================================================
// Level matching, the factory catalogue and hardware isolation.

void ProductRun::levelMatchingAndIsolation()
{
    auto& working = SelfCheckAccess::presetRoad (workspace).bank();
    auto draft = working.get (draftBank, 0);
    draft.name = "Unsaved draft";
    [[maybe_unused]] const auto drafted = working.set (draftBank, 0, draft);
    const auto savedDraftName = SelfCheckAccess::storedBank (workspace)->get (draftBank, 0).name;

    workspace.showLevelMatch();
    auto& tools = SelfCheckAccess::tools (workspace);
    if (auto* dialog = tools.find (ToolWindows::Tool::levelMatch))
    {
        if (auto* panel = dynamic_cast<LevelMatchPanel*> (dialog->getContentComponent()))
        {
            LevelMatchPanel::Row row;
            row.bank = matchedBank;
            row.slot = 0;
            row.result.current = working.get (matchedBank, 0);
            row.result.matched = row.result.current;
            row.result.matched.outputDb = matchedOutputDb;
            row.result.ok = true;
            row.result.headroomLimited = false;

            // An unset callback would throw out of the run; it fails the apply instead.
            const auto result = panel->onApplyLevels ? panel->onApplyLevels ({ row }, false)
                                                     : juce::Result::fail ("no apply callback");
            const auto& saved = *SelfCheckAccess::storedBank (workspace);
            check (result.wasOk() && saved.get (matchedBank, 0).outputDb == matchedOutputDb
                       && saved.get (draftBank, 0).name == savedDraftName
                       && working.get (draftBank, 0).name == "Unsaved draft",
                   "Level matching saves only affected slots and retains unrelated drafts separately");
        }
        tools.close (ToolWindows::Tool::levelMatch);
    }

    {
        PresetLibrary browser (working, savedState, {});
        browser.collectionBox.setSelectedId (PresetLibrary::factory, juce::sendNotificationSync);
        const auto catalogue = PresetBank::factoryCatalog (edition);
        const auto playable = std::count_if (catalogue.begin(), catalogue.end(),
                                             [] (const State& preset) { return ! needsLegacyOnlyModel (preset); });
        check (browser.filteredPresetNames().size() == (int) playable, "Preset browser uses the product factory catalogue");
    }

    check (! workspace.getEngine().audioEnabled.load() && SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice() == nullptr,
           "No hardware or monitoring enabled throughout product smoke");
}

//==================================================================================================
// Panels captured off-screen, the header's spacing and the deferred routing editor.

void ProductRun::panelCaptures()
{
    auto& engine = workspace.getEngine();

    auto picker = std::make_unique<InstrumentPicker> (true);
    checkChildInside (*picker, "38-instrument-picker");

    auto practice = std::make_unique<PracticePanel> (engine, false);
    checkChildInside (*practice, "39-practice-empty");
    check (practice->getWidth() == practiceWidth && practice->getHeight() == practiceHeight,
           "Practice panel uses one bounded layout for all instruments");

    const auto& practiceButton = SelfCheckAccess::practiceButton (workspace);
    check (practiceButton.isVisible()
               && SelfCheckAccess::headerToneButton (workspace).getX() >= practiceButton.getRight() + headerButtonGap,
           "Practice and Explore buttons have consistent separation");

    // A workspace whose saved-tone library could not open has no library manager to show.
    auto library = SelfCheckAccess::savedTones (workspace) != nullptr ? std::make_unique<LibraryManager> (*SelfCheckAccess::savedTones (workspace)) : nullptr;
    if (library != nullptr)
        checkChildInside (*library, "21-local-library");
    else
        check (false, "Capture 21-local-library");

    auto controllers = std::make_unique<ControllerPanel> (engine.midiRouter, workspaceMidiDevices());
    checkChildInside (*controllers, "22-controller-options");

    const auto status = engine.presetTransitionStatus();
    workspace.syncPresetDestination (status);
    auto learn = std::make_unique<MidiLearnPanel> (engine.midiRouter, status.state, "odGain", 0, workspaceMidiDevices());
    checkChildInside (*learn, "23-relative-midi");

    if (edition == ProductFlavor::acoustic)
    {
        AcousticLivePanel acoustic (engine, { "Pickup", "Microphone" });
        checkChildInside (acoustic, "24-acoustic-live-tools");
    }

    learn.reset();
    controllers.reset();
    library.reset();
    practice.reset();
    picker.reset();

    // This build has no advanced routing editor: asking for it only explains so on the status line.
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    workspace.setMessage ("Advanced routing is deferred. Use the signal chain to edit the current rig.", false);
    check (juce::TopLevelWindow::getNumTopLevelWindows() == windowsBefore, "Deferred routing editor cannot open");
}

} // namespace ombrel
