/*
 * Brings the workspace's controls into line with the audible rig and the audio device. refresh
 * reads road.audibleStatus, writes bankState back into the selected slot, compares it with the
 * stored bank to enable Save, and pushes the rig to the preset bar, board, IO editor, inspector
 * and artwork cache. updateDeviceInfo does the same for device and channel lists. Both set
 * updatingControls while they write controls, and both mute the engine when the rig asks for
 * separate A/B outputs the device cannot give. selectedNodeSlot maps the selected instance id to a
 * voice index for refresh and effectEditorState.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/RigLimits.h"
#include "board/SignalBoard.h"
#include "engine/DevicePolicy.h"
#include "model/PresetCodec.h"
#include "model/ProductBranding.h"
#include "model/SimpleRigView.h"
#include "model/ThemeColour.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"

#include <algorithm>

namespace ombrel
{
using workspace::brandingColour;
using workspace::multiLineJson;

namespace
{
const juce::String arrow = juce::String::fromUTF8 ("  \xe2\x86\x92  ");
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String splitOutputMessage { "Audio muted. Separate A / B needs two active output channels." };

// With instance routing, split outputs are asked for when the last routing step is terminal; an
// empty routing never asks. Otherwise both the parallel and splitOutputs flags must be set.
bool asksForSplitOutputs (const State& rig)
{
    if (rig.instanceRouting)
        return ! rig.routing.empty() && rig.routing.back().terminal;
    return rig.parallel && rig.splitOutputs;
}

/** Effects and NAM models of the rig: voices with instance routing, else present types. */
std::pair<int, int> rigCounts (const State& rig)
{
    // With instance routing every voice counts, repeats included; otherwise only the true entries
    // of present count, so four present types give 4.
    int effects = (int) rig.voices.size();
    if (! rig.instanceRouting)
        effects = (int) std::count (rig.present.begin(), rig.present.end(), true);
    return { effects, rigLimits::namModelCount (rig) };
}
} // namespace

void MainComponent::refresh (bool rebuild)
{
    // Any port other than 0, including -1 for no port, switches noise-listen removal back off.
    if (selectedPort != 0)
        engine.setNoiseListenRemoved (false);

    bool mutedHere = false;
    // exchange returns the previous value, so mutedHere is true only when audio was on and this
    // call turned it off. That keeps repeated refreshes from repeating the error message.
    if (splitOutputUnavailable())
        mutedHere = engine.audioEnabled.exchange (false, std::memory_order_acq_rel);

    updatingControls = true;

    auto status = road.audibleStatus();
    const auto& rig = status.state;

    presetNameEditor.setText (rig.name, juce::dontSendNotification);
    inputTrimSlider.setValue (rig.inputDb, juce::dontSendNotification);
    outputSlider.setValue (rig.outputDb, juce::dontSendNotification);
    tempoSlider.setValue (rig.bpm, juce::dontSendNotification);
    for (size_t i = 0; i < factoryButtons.size(); ++i)
        factoryButtons[i].setToggleState ((int) i == selectedFactory, juce::dontSendNotification);

    // Every refresh writes the slot's current state back to the bank and marks the bank dirty.
    const auto stored = bankState();
    road.storeSelected (stored);
    bankDirty = true;

    // The stored copy gets global input applied before comparing, so a difference in global input
    // alone does not count as a change. Without a stored bank, the preset never counts as
    // modified.
    const bool modified = storedBank != nullptr
                       && multiLineJson (stored)
                              != multiLineJson (withGlobalInput (storedBank->get (road.bank().selectedBank,
                                                                                  road.bank().selectedSlot)));
    saveButton.setButtonText ("Save");
    // Save stays disabled while a preset change is pending or an audition still holds the previous
    // rig.
    saveButton.setEnabled (modified && road.requested() == 0 && ! road.rigBeforeAudition().has_value());
    saveButton.setColour (juce::TextButton::buttonColourId, modified ? brandingColour (7).withAlpha (0.3f)
                                                                     : brandingColour (2));

    // Builds the title from the bank number and slot letter: bank index 4, slot 1 gives "05B  /  "
    // followed by the name.
    presetTitleLabel.setText (juce::String (road.bank().selectedBank + 1).paddedLeft ('0', 2)
                                  + juce::String::charToString ((juce::juce_wchar) ('A' + road.bank().selectedSlot))
                                  + "  /  " + rig.name,
                              juce::dontSendNotification);

    const auto [effects, nam] = rigCounts (rig);
    rigCountLabel.setText (juce::String (effects) + " / " + juce::String (rigLimits::maxPresentTypes) + " FX  " + middleDot + "  "
                               + juce::String (nam) + " / " + juce::String (rigLimits::maxNamModels) + " NAM",
                           juce::dontSendNotification);

    std::array<juce::String, 3> names;
    for (int slot = 0; slot < PresetBank::slotCount; ++slot)
        names[(size_t) slot] = road.bank().get (road.bank().selectedBank, slot).name;
    presetBar->canPaste = copiedPreset.has_value();
    presetBar->setState (road.bank().selectedBank, road.bank().selectedSlot, names);
    presetBar->setTempo (juce::roundToInt (rig.bpm), false);

    if (rig.instanceRouting)
    {
        // With no node selected and at least one voice, the first node becomes selected, and
        // selectedType follows the selected voice's effect.
        auto node = selectedNodeSlot();
        if (node < 0 && ! rig.voices.empty())
        {
            if (const auto* step = SimpleRigView::node (rig, 0))
                selectedInstanceId = step->id;
            node = 0;
        }
        if (node >= 0 && node < (int) rig.voices.size())
            selectedType = rig.voices[(size_t) node].instanceEffect;
    }
    else
    {
        selectedInstanceId = 0;
    }

    board->setState (rig, selectedPort < 0 ? selectedNodeSlot() : -1);
    board->setSelectedPort (selectedPort);

    // The IO editor reads the flat fields, so for instance routing they are copied from the
    // board's flat view.
    auto portState = rig;
    if (rig.instanceRouting)
    {
        const auto& view = board->flatView;
        portState.order = view.order;
        portState.present = view.present;
        portState.lane = view.lane;
        portState.parallel = view.parallel;
        portState.splitOutputs = view.splitOutputs;
        portState.routeA = view.routeA;
        portState.routeB = view.routeB;
        portState.branchALevel = view.branchALevel;
        portState.branchBLevel = view.branchBLevel;
    }
    // A negative selectedPort (no port) is shown as port 0.
    ioEditor->setState (std::max (selectedPort, 0), portState);
    pushPortReadings();
    showPedalLevels();

    const auto edited = effectEditorState();
    showGearArtwork (rig, edited);
    // Clamping keeps the present and enabled lookups below in range.
    const auto type = juce::jlimit (0, effectTypeCount - 1, selectedType);

    const bool audioOn = engine.audioEnabled.load (std::memory_order_acquire);
    muteButton.setToggleState (! audioOn, juce::dontSendNotification);
    muteButton.setButtonText ("Mute");
    muteButton.setTooltip (audioOn ? "Mute instrument output" : "Output is muted. Click to hear your instrument.");

    // The move buttons follow the node's place in its lane of the board's flat view.
    const auto& view = board->flatView;
    const auto node = selectedNodeSlot();
    std::vector<int> chain;
    // The chain holds the valid, present entries of the flat order; in a parallel rig it keeps
    // only the selected node's lane. Example: chain {3, 7, 9} with node 7 allows both moves, node
    // 3 allows only the later move, and a node outside the chain allows neither.
    for (auto entry : view.order)
        if (entry >= 0 && entry < effectTypeCount && view.present[(size_t) entry]
            && (! view.parallel || (node >= 0 && node < effectTypeCount && view.lane[(size_t) entry] == view.lane[(size_t) node])))
            chain.push_back (entry);
    const auto place = std::find (chain.begin(), chain.end(), node);
    inspector.showPlace (edited.present[(size_t) type], edited.enabled[(size_t) type],
                         place != chain.end() && place != chain.begin(), place != chain.end() && place + 1 != chain.end());

    // A rebuild recreates the editor; otherwise only its values are updated.
    if (rebuild)
        rebuildEditor();
    else
        inspector.showValues (edited);

    updatingControls = false;
    resized();
    repaint();

    // The message is set after the controls are written, so the rest of refresh does not overwrite
    // it.
    if (mutedHere)
        setMessage (splitOutputMessage, true);
}

// First requests a small preview of every effect in the rig (false), then the selected type in
// full (true). Instance voices whose effect is outside 0 to effectTypeCount - 1 are skipped.
void MainComponent::showGearArtwork (const State& rig, const State& edited)
{
    portrait->kind = selectedType;
    portrait->state = edited;

    // Previews of every effect of the rig, so the board's nodes find them decoded, then the selected one in full.
    auto& artwork = *GearArtworkCache::getInstance();
    if (rig.instanceRouting)
    {
        for (const auto& voice : rig.voices)
            if (voice.instanceEffect >= 0 && voice.instanceEffect < effectTypeCount)
                artwork.request (voice.instanceEffect, gearArtworkModel (voice, voice.instanceEffect), false);
    }
    else
    {
        for (int type = 0; type < effectTypeCount; ++type)
            if (rig.present[(size_t) type])
                artwork.request (type, gearArtworkModel (rig, type), false);
    }
    artwork.request (selectedType, gearArtworkModel (edited, selectedType), true);

    portrait->repaint();
}

void MainComponent::updateDeviceInfo()
{
    updatingControls = true;
    auto setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();

    // When active inputs are not allowed for instrument input, the engine is told and the setup is
    // reapplied with no input device or channels. setup and device are then read again, so the
    // rest describes the device as it now stands.
    if (device != nullptr && ! device->getActiveInputChannels().isZero() && ! instrumentInputAllowed (deviceManager, device))
    {
        engine.inputAllowed.store (false, std::memory_order_release);
        setup.inputDeviceName = {};
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        deviceError = deviceManager.setAudioDeviceSetup (setup, true);
        setup = deviceManager.getAudioDeviceSetup();
        device = deviceManager.getCurrentAudioDevice();
    }

    juce::StringArray inputs, outputs;
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        inputs = filterInputDevices (type->getDeviceNames (true));
        outputs = type->getDeviceNames (false);
    }

    // On the first call inputDeviceKnown is false, so nothing counts as changed. Later, a
    // different input device name closes the input tools further down.
    const bool inputChanged = inputDeviceKnown && setup.inputDeviceName != lastInputDevice;
    lastInputDevice = setup.inputDeviceName;
    inputDeviceKnown = true;

    bool mutedHere = false;
    // Mutes only when audio is on, so mutedHere marks the call that muted. refresh(false) later
    // redraws the mute button and shows the message.
    if (splitOutputUnavailable() && engine.audioEnabled.load (std::memory_order_acquire))
    {
        engine.audioEnabled.store (false, std::memory_order_release);
        mutedHere = true;
    }

    inputChannelBox.clear (juce::dontSendNotification);
    juce::StringArray inputChannels, outputChannels;
    if (device != nullptr)
    {
        const auto names = device->getInputChannelNames();
        const auto active = device->getActiveInputChannels();
        // Item ids are 1-based positions among the active channels, not device channel numbers. If
        // channels 1 and 3 are active, they get ids 1 and 2, and engine.inputChannel indexes this
        // list. A stored 5 with two active channels is clamped to 1.
        for (int i = 0; i < names.size(); ++i)
            if (active[i])
            {
                inputChannels.add (names[i]);
                inputChannelBox.addItem (names[i], inputChannels.size());
            }

        const auto outputNames = device->getOutputChannelNames();
        const auto activeOutputs = device->getActiveOutputChannels();
        for (int i = 0; i < outputNames.size(); ++i)
            if (activeOutputs[i])
                outputChannels.add (outputNames[i]);

        if (! inputChannels.isEmpty())
        {
            const auto channel = juce::jlimit (0, inputChannels.size() - 1,
                                               engine.inputChannel.load (std::memory_order_acquire));
            engine.inputChannel.store (channel, std::memory_order_release);
            inputChannelBox.setSelectedId (channel + 1, juce::dontSendNotification);
        }
    }
    inputChannelBox.setTextWhenNothingSelected ("No input");

    if (device != nullptr)
    {
        juce::String summary;
        if (! engine.audioEnabled.load (std::memory_order_acquire))
            summary << "MUTED / ";
        summary << (setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : juce::String ("No input selected"))
                << arrow
                << (setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : device->getName())
                << "     " << middleDot << "     " << juce::String (device->getCurrentSampleRate() / 1000.0, 1) << " kHz  /  "
                << device->getCurrentBufferSizeSamples() << " samples";
        deviceSummaryLabel.setText (summary, juce::dontSendNotification);
    }
    else
    {
        // With no device, any error from opening one takes the place of the default text.
        deviceSummaryLabel.setText (deviceError.isNotEmpty() ? deviceError : juce::String ("No audio device selected"),
                                    juce::dontSendNotification);
    }

    ioEditor->setDevices (inputs, outputs, setup.inputDeviceName, setup.outputDeviceName, inputChannels,
                          engine.inputChannel.load (std::memory_order_acquire), outputChannels);
    updatingControls = false;

    if (inputChanged)
        closeInputTools();

    if (mutedHere)
    {
        refresh (false);
        setMessage (splitOutputMessage, true);
    }
}

// True when the audible rig asks for split outputs and either no device is open or fewer than two
// output channels are active.
bool MainComponent::splitOutputUnavailable()
{
    auto status = road.audibleStatus();
    if (! asksForSplitOutputs (status.state))
        return false;

    auto* device = deviceManager.getCurrentAudioDevice();
    return device == nullptr || device->getActiveOutputChannels().countNumberOfSetBits() < 2;
}

// Reads the engine's state. Without instance routing the selected type is itself the slot. With
// instance routing it returns the voice whose node id equals selectedInstanceId, or -1 when none
// matches.
int MainComponent::selectedNodeSlot()
{
    const auto rig = engine.state();
    if (! rig.instanceRouting)
        return selectedType;

    for (int voice = 0; voice < (int) rig.voices.size(); ++voice)
        if (const auto* step = SimpleRigView::node (rig, voice); step != nullptr && step->id == selectedInstanceId)
            return voice;

    return -1;
}

// For a selected instance voice, returns that voice's own State with the rig's bpm copied in.
// Otherwise, or when no voice is selected, returns the whole rig.
State MainComponent::effectEditorState()
{
    auto rig = engine.state();
    const auto voice = selectedNodeSlot();
    if (rig.instanceRouting && voice >= 0 && voice < (int) rig.voices.size())
    {
        auto shown = rig.voices[(size_t) voice];
        shown.bpm = rig.bpm;
        return shown;
    }
    return rig;
}

} // namespace ombrel
