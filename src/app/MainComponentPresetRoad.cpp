#include "app/MainComponent.h"

#include "board/SignalBoard.h"
#include "model/InstanceGraph.h"
#include "panels/ToneAssistPanel.h"
#include "tone3000/Tone3000Panel.h"

namespace ombrel
{
namespace
{
bool isSplit (const RouteStep& step) noexcept { return step.voice < 0; }

/** Routing deeper than one split, which the engine does not build yet, or a graph that does not hold together. */
bool usesNestedRouting (const State& preset)
{
    if (! preset.instanceRouting)
        return false;

    int splits = 0;
    for (const auto& step : preset.routing)
    {
        if (! isSplit (step))
            continue;

        if (++splits > 1)
            return true;

        for (const auto* branch : { &step.a, &step.b })
            for (const auto& inner : *branch)
                if (isSplit (inner))
                    return true;
    }

    return ! InstanceGraph::valid (preset);
}

constexpr int maximumNameLength = 80;
constexpr int driveBlockSize = 128;
} // namespace

void MainComponent::applyPreset (State preset, int bank, int slot)
{
    if (usesNestedRouting (preset))
    {
        setMessage ("This preset uses deferred nested routing. The current preset has been kept unchanged.", true);
        return;
    }

    if ((int) preset.product != selectedRigInstrument.load (std::memory_order_relaxed))
    {
        setMessage ("This preset belongs to a different instrument.", true);
        return;
    }

    closeEffectFrequency();

    // Any preset change but the audition's own requests ends the audition and the browser that offered it, and
    // the EQ tools that edit the preset being replaced.
    if (! keepPresetTools)
    {
        if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->invalidatePreview();
        closeToneBrowser();
        auditionTransition = 0;
        closeInputTools();
    }

    if (historyDirection == 0)
        preset = withGlobalInput (std::move (preset));

    preset.name = preset.name.substring (0, maximumNameLength);

    // A pedal-down message received before this change must not reach the new preset.
    engine.midiRouter.driveSwitch.store (-1, std::memory_order_release);
    // The Volume block of the incoming preset starts where the expression pedal stands.
    engine.midiRouter.applyHeldVolumePosition (preset);

    ++presetRequestCount;
    auto before = bankState();

    const auto requested = engine.requestPreset (preset);
    if (requested.failed())
    {
        setMessage (requested.getErrorMessage(), true);
        refresh (true);
        return;
    }

    const auto transition = engine.presetTransitionStatus().requestedGeneration;
    requestedTransition = transition;

    if (historyDirection != 0)
        historyMoves[transition] = { historyDirection, history.getGeneration() };
    else if (! keepPresetTools)
        transitionOrigins[transition] = std::move (before);

    pendingBank = bank;
    pendingSlot = slot;
    transitionDestinations[transition] = { bank < 0 ? workingBank.selectedBank : bank,
                                           slot < 0 ? workingBank.selectedSlot : slot };

    setMessage ("Preparing " + preset.name + "...", false);

    if (! isolated)
        return;

    // Nothing else finishes the transition of an isolated workspace: wait for it here, and play the device's
    // part while no device runs.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < (double) isolatedWaitMs)
    {
        const auto status = engine.presetTransitionStatus();
        if (status.liveGeneration == requestedTransition || (! status.pending && status.error.isNotEmpty()))
            break;

        driveWithoutDevice();
        juce::Thread::sleep (2);
    }

    finishPresetTransition();
}

void MainComponent::driveWithoutDevice()
{
    // Only while no device is open: then no device thread can be inside the engine's callback.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;

    std::array<std::array<float, driveBlockSize>, 2> silence {};
    float* outputs[] = { silence[0].data(), silence[1].data() };
    engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, driveBlockSize, {});
}

void MainComponent::syncPresetDestination (const Engine::PresetTransitionStatus& status)
{
    const auto landed = status.liveGeneration;
    if (landed == 0 || landed == bookedTransition)
        return;

    const auto destinationEntry = transitionDestinations.find (landed);
    if (destinationEntry == transitionDestinations.end())
        return;

    const auto destination = destinationEntry->second;
    const bool staysInSlot = destination.bank == workingBank.selectedBank && destination.slot == workingBank.selectedSlot;
    const auto origin = transitionOrigins.find (landed);
    const auto move = historyMoves.find (landed);

    if (staysInSlot && bookedTransition != 0)
    {
        if (move != historyMoves.end())
        {
            updateGlobalSettings (status.state);
            if (move->second.direction < 1)
                history.commitUndo (status.state, move->second.generation);
            else
                history.commitRedo (status.state, move->second.generation);
        }
        else if (origin != transitionOrigins.end())
        {
            history.record (origin->second, status.state, false);
        }
    }
    else
    {
        history.clear();
    }

    const bool tracked = origin != transitionOrigins.end() || move != historyMoves.end();

    // The first preset of the workspace is no change of routing, and neither is an undo or redo.
    if (bookedTransition != 0 && origin != transitionOrigins.end())
        usageRouteChange (origin->second, status.state);

    transitionOrigins.erase (transitionOrigins.begin(), transitionOrigins.upper_bound (landed));
    historyMoves.erase (historyMoves.begin(), historyMoves.upper_bound (landed));

    if (landed == restoreTransition)
        if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->completeRestore (juce::Result::ok());

    if (landed == pendingSelectionTransition)
    {
        selectedType = pendingSelectionType;
        selectedPort = -1;
        board->showLibrary (false);
        pendingSelectionTransition = 0;
        pendingSelectionType = -1;
    }

    if (! staysInSlot || landed == restoreTransition || tracked)
    {
        preAuditionState.reset();
        restoreTransition = 0;
    }

    if (staysInSlot)
    {
        engine.midiRouter.setPresetBindings (status.state.midiBindings, true);
        workingBank.select (destination.bank, destination.slot);
    }
    else
    {
        // The slot that is left drops its unsaved edits: only the selected slot keeps them.
        if (bookedTransition != 0)
            workingBank.set (workingBank.selectedBank, workingBank.selectedSlot,
                             storedBank->get (workingBank.selectedBank, workingBank.selectedSlot));

        engine.midiRouter.setPresetBindings (status.state.midiBindings, true);
        workingBank.select (destination.bank, destination.slot);
        detailOpen = false;
        selectedPort = -1;
        board->showLibrary (false);
    }

    bookedTransition = landed;
    transitionDestinations.erase (transitionDestinations.begin(), transitionDestinations.upper_bound (landed));
}

void MainComponent::finishPresetTransition()
{
    if (requestedTransition == 0)
        return;

    const auto status = engine.presetTransitionStatus();
    syncPresetDestination (status);

    if (status.liveGeneration == requestedTransition)
    {
        if (requestedTransition == auditionTransition)
        {
            if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
                panel->completeAudition (juce::Result::ok());
            auditionTransition = 0;
        }

        requestedTransition = 0;
        pendingBank = pendingSlot = -1;
        refresh (true);
        setMessage (status.state.name + " ready.", false);
        openWaitingTool();
        return;
    }

    if (status.pending || status.error.isEmpty())
        return;

    const auto failed = requestedTransition;
    if (failed == pendingSelectionTransition)
    {
        pendingSelectionTransition = 0;
        pendingSelectionType = -1;
    }

    transitionDestinations.erase (failed);
    transitionOrigins.erase (failed);
    historyMoves.erase (failed);

    // The audition or restore failed: the panel says so; the rig before the audition is still kept.
    const auto reason = juce::Result::fail (status.error);
    if (failed == auditionTransition)
    {
        if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->completeAudition (reason);
        auditionTransition = 0;
    }
    if (failed == restoreTransition)
    {
        if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->completeRestore (reason);
        restoreTransition = 0;
    }

    requestedTransition = 0;
    pendingBank = pendingSlot = -1;
    refresh (true);
    waitingTool = 0;
    setMessage ("Preset unchanged. " + status.error, true);
}

//==================================================================================================
void MainComponent::selectBankSlot (int bank, int slot)
{
    syncPresetDestination (engine.presetTransitionStatus());

    bank = juce::jlimit (0, PresetBank::bankCount - 1, bank);
    slot = juce::jlimit (0, PresetBank::slotCount - 1, slot);

    if (bank == workingBank.selectedBank && slot == workingBank.selectedSlot && requestedTransition == 0)
        return;

    closePresetTools (keepLibraryOnSlotChange);
    workingBank.set (workingBank.selectedBank, workingBank.selectedSlot, bankState());
    selectedFactory = -1;
    applyPreset (storedBank->get (bank, slot), bank, slot);
    bankDirty = true;
}

void MainComponent::selectFactory (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return;

    closePresetTools (false);
    selectedFactory = index;
    selectedPort = -1;
    applyPreset (factoryPresets[(size_t) index], -1, -1);
}

void MainComponent::closePresetTools (bool keepLibrary)
{
    closeEffectFrequency();
    closeToneBrowser();
    restoreTonePreview();
    closeInputTools();
    tools.close (Tool::acousticLive);
    if (! keepLibrary)
        tools.close (Tool::presetLibrary);
}

void MainComponent::closeInputTools()
{
    if (auto* panel = tools.findContent<ToneAssistPanel> (Tool::toneAssist))
        panel->invalidatePreview();
    tools.close (Tool::toneAssist);
    tools.close (Tool::inputSetup);
}

void MainComponent::openWaitingTool()
{
    const auto tool = std::exchange (waitingTool, 0);
    if (tool == 0)
        return;

    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<MainComponent> (this), tool] {
        if (self == nullptr)
            return;
        if (tool == 1)
            self->showGuitarSetup();
        else
            self->showToneAssist (tool == 2);
    });
}

void MainComponent::closeToneBrowser()
{
    // Forgotten as it closes: the panel's own farewell (a restore while it auditions) must not call back into it.
    tools.close (Tool::toneBrowser);
}

void MainComponent::renameSlot (int slot, const juce::String& name)
{
    if (requestedTransition != 0 || preAuditionState.has_value())
    {
        setMessage ("Finish the preset change or tone audition before renaming.", false);
        return;
    }

    const auto newName = name.trim().substring (0, maximumNameLength);
    if (slot < 0 || slot >= PresetBank::slotCount || newName.isEmpty())
        return;

    const bool selected = slot == workingBank.selectedSlot;
    auto renamed = selected ? bankState() : workingBank.get (workingBank.selectedBank, slot);
    renamed.name = newName;
    workingBank.set (workingBank.selectedBank, slot, renamed);

    if (selected && bookedTransition != 0)
        commitEdit (renamed, false);

    bankDirty = true;
    refresh (false);
}

State MainComponent::bankState()
{
    if (bookedTransition == 0)
        return workingBank.get (workingBank.selectedBank, workingBank.selectedSlot);

    if (preAuditionState.has_value())
        return *preAuditionState;

    // An EQ preview that was not applied is only heard, never stored.
    auto audible = audibleState();
    if (auto* panel = tools.findContent<ToneAssistPanel> (Tool::toneAssist))
        return panel->stateForSaving (audible);
    return audible;
}

State MainComponent::audibleState()
{
    auto status = engine.presetTransitionStatus();
    syncPresetDestination (status);
    return std::move (status.state);
}

void MainComponent::storeAudiblePreset()
{
    workingBank.set (workingBank.selectedBank, workingBank.selectedSlot, bankState());
}

} // namespace ombrel
