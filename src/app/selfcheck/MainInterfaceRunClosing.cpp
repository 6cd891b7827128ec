#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "engine/DevicePolicy.h"
#include "midi/MidiLearnPanel.h"
#include "midi/MidiRouter.h"
#include "model/EffectNames.h"
#include "model/PresetBank.h"
#include "selfcheck/SelfCheckAccess.h"

#include <array>
#include <cmath>

// The end of the main interface run: the muted start and the tool dialogs, expression pedal assignments and the
// positioned Volume block, then a dense chain in the narrow window and the pictures the run closes with.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr int wah = static_cast<int> (EffectType::wah);
constexpr int volume = static_cast<int> (EffectType::volume);
constexpr int firstExpandedType = static_cast<int> (EffectType::vibrato);
constexpr int toneAssistEq = static_cast<int> (EffectType::toneAssistEq);
constexpr int acousticSimulator = static_cast<int> (EffectType::acousticSimulator);

const juce::String unknownInterface ("An unknown external guitar interface");

/** The parameter the first control of each editor from Vibrato on hands to an expression pedal. */
constexpr std::array<const char*, effectTypeCount - firstExpandedType> firstControlKeys {
    "vibratoRate", "ringFrequency", "crushBits",       "swellAttack", "filterCutoff",    "widthAmount",
    "tapeDrive",   "limitCeiling",  "octaveDown",      "panRate",     "synthCutoff",     "chipDuty",
    "arpRate",     "stutterDivision", "powerDrive",    "namZododInputDb", "assistLevel", "acousticSimBody"
};

// The pedal on CC 11 of channel 1, and the two positions the run sends it to.
constexpr int pedalController = 11;
constexpr int pedalChannel = 1;
constexpr int heldPedalValue = 40;
constexpr int fastPedalValue = 100;
constexpr int pedalTop = 127;
constexpr double positionTolerance = 0.001;

/** The chain is full with 32 types: 31 leave room for exactly one more. */
constexpr int denseTypes = 31;
constexpr int narrowWidth = 1120, narrowHeight = 800;
constexpr int defaultWidth = 1280, defaultHeight = 850;
/** A guitar factory preset the closing pictures show: its entry in the catalogue (from 0, in bank and slot order),
    the node selected for the picture and the picture's name. */
struct FactoryPicture
{
    int entry;
    int node;
    const char* name;
};

constexpr FactoryPicture worshipPictures[] { { 2, delay, "65-worship-lead" }, { 8, reverb, "66-worship-shimmer" } };

/** The live settings with the pedal, over its whole range and straight, driving `target`. */
MidiRouter::Config pedalSettings (MidiRouter::Config settings, const char* target)
{
    auto& pedal = settings.expression;
    pedal.enabled = true;
    pedal.cc = pedalController;
    pedal.channel = pedalChannel;
    pedal.minimum = 0.0f;
    pedal.maximum = 1.0f;
    pedal.curve = 1.0f;
    pedal.inverted = false;
    pedal.target = target;
    return settings;
}

/** The pedal moved to `value`, as the MIDI input thread hands it over. */
void movePedal (MidiRouter& router, int value)
{
    router.accept (juce::MidiMessage::controllerEvent (pedalChannel, pedalController, value), 0);
}

/** The parameter the open MIDI assignment dialog stages; empty when none is open or it shows something else. */
juce::String stagedKey (const MainComponent& workspace)
{
    if (auto* dialog = SelfCheckAccess::tools (workspace).find (ToolWindows::Tool::midiAssignment))
        if (auto* panel = dynamic_cast<MidiLearnPanel*> (dialog->getContentComponent()))
            return panel->binding.target;
    return {};
}

/** The assign action of the editor's first control, as its menu would call it, while that control is enabled. */
void assignFirstControl (MainComponent& workspace)
{
    const auto& first = SelfCheckAccess::inspector (workspace).knob (0);
    if (SelfCheckAccess::inspector (workspace).knobCount() > 0 && first.isEnabled())
        if (const auto assign = first.onAssign)
            assign();
}

/** Pictures the content of the open dialog of `tool` as `name` (nothing when none is open) and deletes the dialog,
    so the groups after it start without open tool windows. */
void pictureAndClose (MainInterfaceRun& run, ToolWindows::Tool tool, const juce::String& name)
{
    auto& tools = SelfCheckAccess::tools (run.workspace);
    if (auto* window = tools.find (tool))
        if (auto* content = window->getContentComponent())
            run.snapshotDialog (*content, name);
    tools.close (tool);
}

/** The first 31 types in their own order in one serial lane, the Acoustic Simulator bypassed and absent. */
State denseChain (State rig)
{
    rig.parallel = false;
    for (int type = 0; type < effectTypeCount; ++type)
    {
        rig.present[(size_t) type] = type < denseTypes;
        rig.lane[(size_t) type] = 0;
        rig.order[(size_t) type] = type;
    }
    rig.enabled[(size_t) acousticSimulator] = false;
    return rig;
}
} // namespace

//==================================================================================================
// Start-up mute, unknown devices, the metronome, level matching and preset details.

void MainInterfaceRun::startupToolDialogs()
{
    check (! SelfCheckAccess::muteButton (workspace).isVisible() && ! workspace.getEngine().audioEnabled.load(),
           "Startup is muted with the Mute control housed in Settings");
    check (filterInputDevices ({ unknownInterface }).contains (unknownInterface), "Unknown external devices remain available");

    workspace.showMetronome();
    const auto& tools = SelfCheckAccess::tools (workspace);
    check (tools.find (ToolWindows::Tool::metronome) != nullptr && ! workspace.getEngine().metronomeEnabled.load(),
           "Metronome panel opens with the click disabled");
    pictureAndClose (*this, ToolWindows::Tool::metronome, "92-metronome");

    workspace.showLevelMatch();
    check (tools.find (ToolWindows::Tool::levelMatch) != nullptr,
           "Level matching opens without changing devices or enabling audio");
    pictureAndClose (*this, ToolWindows::Tool::levelMatch, "95-preset-level-match");

    const auto& bank = SelfCheckAccess::presetRoad (workspace).bank();
    workspace.showPresetDetails (bank.selectedBank, bank.selectedSlot);
    pictureAndClose (*this, ToolWindows::Tool::presetDetails, "93-preset-details");
}

//==================================================================================================
// Expression pedal assignments and the positioned Volume block.

void MainInterfaceRun::expressionStaging()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& router = workspace.getEngine().midiRouter;

    board.selectNode (wah);
    const auto live = router.config();
    assignFirstControl (workspace);
    check (stagedKey (workspace) == "wahPosition", "Knob expression assignment stages the exact parameter");
    check (router.config() == live, "Knob assignment leaves live mapping unchanged until Apply");
    pictureAndClose (*this, ToolWindows::Tool::midiAssignment, "63-midi-expression-and-feedback");

    board.selectNode (volume);
    const auto& button = SelfCheckAccess::inspector (workspace).assignExpression();
    check (button.isVisible()
               && liesInside (workspace.getLocalArea (&button, button.getLocalBounds()), SelfCheckAccess::headerLayout (workspace).inspectorBounds),
           "Volume editor exposes a reachable expression assignment button");
    if (button.onClick)
        button.onClick();
    check (stagedKey (workspace) == "volumePosition" && router.config() == live,
           "Volume assignment stages in-chain control without changing the live mapping");
    pictureAndClose (*this, ToolWindows::Tool::midiAssignment, "73-positioned-volume-mapping");

    // A pedal already down when a preset loads: its Volume block takes the pedal's place, the master stays whole.
    const auto before = workspace.audibleState();
    check (router.configure (pedalSettings (live, "volumePosition")).wasOk(), "Positioned Volume mapping is valid");
    movePedal (router, heldPedalValue);
    auto withVolume = before;
    withVolume.present[(size_t) volume] = true;
    withVolume.enabled[(size_t) volume] = true;
    withVolume.volumePosition = 1.0f;
    workspace.applyPreset (withVolume, -1, -1);
    const auto recalled = workspace.audibleState().volumePosition;
    check (std::abs (recalled - (double) heldPedalValue / pedalTop) <= positionTolerance && router.expressionGain() == 1.0f,
           "Preset load recalls the physical pedal at the Volume block without master attenuation");
    board.selectNode (volume);
    takeSnapshot ("72-positioned-volume-pedal");
    router.configure (live);
    workspace.applyPreset (before, -1, -1);

    for (int type = firstExpandedType; type < effectTypeCount; ++type)
    {
        board.selectNode (type);
        assignFirstControl (workspace);
        check (stagedKey (workspace) == firstControlKeys[(size_t) (type - firstExpandedType)],
               "Expanded effect stages its exact expression parameter: " + juce::String (effectTypeName (type)));
        check (router.config() == live, "Expression staging leaves live controller mapping unchanged");
        SelfCheckAccess::tools (workspace).close (ToolWindows::Tool::midiAssignment);
    }

    // The 8 ms MIDI poll alone applies a knob expression: no repaint or window tick runs while the run holds the
    // message thread.
    check (router.configure (pedalSettings (live, "wahPosition")).wasOk(), "Fast expression test mapping is valid");
    movePedal (router, fastPedalValue);
    SelfCheckAccess::pollMidi (workspace);
    check (std::abs (workspace.audibleState().wahPosition - (double) fastPedalValue / pedalTop) <= positionTolerance,
           "Independent MIDI timer applies knob expression without waiting for visual refresh");
    router.configure (live);
}

//==================================================================================================
// The dense chain, the worship presets and the default workspace.

void MainInterfaceRun::denseChainAndFinalSnapshots()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& engine = workspace.getEngine();

    workspace.setSize (narrowWidth, narrowHeight);
    installRig (denseChain (workspace.audibleState()));

    auto& lane = *board.laneViewports.front();
    if (const auto* shown = lane.getViewedComponent())
        lane.setViewPosition (shown->getWidth(), 0);
    board.repaint();

    board.beginAddAt (0, -1);
    board.addFromLibrary (acousticSimulator);
    finishAnimations();
    check (liesInside (board.nodeBounds (acousticSimulator), board.laneViewportBounds (0)),
           "Inserting at the end of a dense chain reveals the complete new pedal");
    check (workspace.audibleState().enabled[(size_t) acousticSimulator],
           "Adding an absent pedal activates it so it is immediately audible");
    takeSnapshot ("64-dense-insertion-visible");

    auto bypassed = workspace.audibleState();
    bypassed.enabled[(size_t) acousticSimulator] = false;
    engine.setState (bypassed);
    workspace.refresh (false);
    board.placeEffect (acousticSimulator, 0, toneAssistEq);
    finishAnimations();
    check (! workspace.audibleState().enabled[(size_t) acousticSimulator],
           "Moving a present bypassed pedal preserves its bypass state");

    board.selectNode (0);
    finishAnimations();
    check (liesInside (board.nodeBounds (0), board.laneViewportBounds (0)),
           "Explicit effect selection reveals its card in a scrolled chain");

    const int scrolled = board.laneScrollPosition (0);
    workspace.refresh (false);
    check (board.laneScrollPosition (0) == scrolled, "Routine state refresh preserves the chosen viewport position");

    // Nothing past the installed catalogue is read: a missing entry is a picture that could not be taken.
    workspace.setSize (defaultWidth, defaultHeight);
    const auto catalogue = PresetBank::factoryCatalog (ProductFlavor::guitar);
    for (const auto& picture : worshipPictures)
    {
        const juce::String name (picture.name);
        if (picture.entry >= (int) catalogue.size())
        {
            check (false, "Snapshot " + name + ": the guitar factory catalogue has no preset " + juce::String (picture.entry + 1));
            continue;
        }
        workspace.applyPreset (catalogue[(size_t) picture.entry], -1, -1);
        board.selectNode (picture.node);
        takeSnapshot (name);
    }

    workspace.selectBankSlot (0, 0);
    board.selectNode (amplifier);
    workspace.setSize (defaultWidth, defaultHeight);
    takeSnapshot ("00-ombrel-default");
}

} // namespace ombrel
