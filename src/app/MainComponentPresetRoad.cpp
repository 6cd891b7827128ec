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
        road.stopAwaitingAudition();
        closeInputTools();
    }

    if (road.getHistoryDirection() == 0)
        preset = withGlobalInput (std::move (preset));

    preset.name = preset.name.substring (0, maximumNameLength);

    // A pedal-down message received before this change must not reach the new preset.
    engine.midiRouter.driveSwitch.store (-1, std::memory_order_release);
    // The Volume block of the incoming preset starts where the expression pedal stands.
    engine.midiRouter.applyHeldVolumePosition (preset);

    // The rig before a change is its origin in the history; the audition's own requests record nothing.
    auto before = bankState();
    const auto requested = road.request (preset, bank, slot,
                                         keepPresetTools ? std::nullopt : std::optional (std::move (before)));
    if (requested.failed())
    {
        setMessage (requested.getErrorMessage(), true);
        refresh (true);
        return;
    }

    setMessage ("Preparing " + preset.name + "...", false);

    if (! isolated)
        return;

    // Nothing else finishes the transition of an isolated workspace: wait for it here, and play the device's
    // part while no device runs.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < (double) isolatedWaitMs)
    {
        const auto status = engine.presetTransitionStatus();
        if (status.liveGeneration == road.requested() || (! status.pending && status.error.isNotEmpty()))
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
    if (const auto landing = road.syncPresetDestination (status))
        applyLanding (*landing);
}

void MainComponent::applyLanding (const PresetRoad::Landing& landing)
{
    if (landing.historyMoved)
        updateGlobalSettings (landing.state);

    if (landing.routeChangedFrom.has_value())
        usageRouteChange (*landing.routeChangedFrom, landing.state);

    if (landing.restored)
        if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->completeRestore (juce::Result::ok());

    if (landing.selectType.has_value())
    {
        selectedType = *landing.selectType;
        selectedPort = -1;
        board->showLibrary (false);
    }

    if (! landing.slotChanged)
        return;

    if (const auto left = landing.leftSlot)
        road.bank().set (left->bank, left->slot, storedBank->get (left->bank, left->slot));

    detailOpen = false;
    selectedPort = -1;
    board->showLibrary (false);
}

void MainComponent::finishPresetTransition()
{
    if (road.requested() == 0)
        return;

    const auto status = engine.presetTransitionStatus();
    syncPresetDestination (status);

    const auto finished = road.finish (status);
    if (finished.kind == PresetRoad::Finish::Kind::none)
        return;

    if (finished.kind == PresetRoad::Finish::Kind::landed)
    {
        if (finished.audition)
            if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
                panel->completeAudition (juce::Result::ok());

        refresh (true);
        setMessage (status.state.name + " ready.", false);
        openWaitingTool();
        return;
    }

    // The audition or restore failed: the panel says so; the rig before the audition is still kept.
    const auto reason = juce::Result::fail (finished.error);
    if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
    {
        if (finished.audition)
            panel->completeAudition (reason);
        if (finished.restore)
            panel->completeRestore (reason);
    }

    refresh (true);
    waitingTool = 0;
    setMessage ("Preset unchanged. " + status.error, true);
}

//==================================================================================================
void MainComponent::selectBankSlot (int bank, int slot)
{
    road.audibleStatus();

    bank = juce::jlimit (0, PresetBank::bankCount - 1, bank);
    slot = juce::jlimit (0, PresetBank::slotCount - 1, slot);

    if (bank == road.bank().selectedBank && slot == road.bank().selectedSlot && road.requested() == 0)
        return;

    closePresetTools (keepLibraryOnSlotChange);
    road.storeSelected (bankState());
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
    if (road.requested() != 0 || road.rigBeforeAudition().has_value())
    {
        setMessage ("Finish the preset change or tone audition before renaming.", false);
        return;
    }

    const auto newName = name.trim().substring (0, maximumNameLength);
    if (slot < 0 || slot >= PresetBank::slotCount || newName.isEmpty())
        return;

    auto& bank = road.bank();
    const bool selected = slot == bank.selectedSlot;
    auto renamed = selected ? bankState() : bank.get (bank.selectedBank, slot);
    renamed.name = newName;
    bank.set (bank.selectedBank, slot, renamed);

    if (selected && road.booked() != 0)
        commitEdit (renamed, false);

    bankDirty = true;
    refresh (false);
}

State MainComponent::bankState()
{
    if (road.booked() == 0)
        return road.selectedPreset();

    if (const auto& beforeAudition = road.rigBeforeAudition())
        return *beforeAudition;

    // An EQ preview that was not applied is only heard, never stored.
    auto audible = audibleState();
    if (auto* panel = tools.findContent<ToneAssistPanel> (Tool::toneAssist))
        return panel->stateForSaving (audible);
    return audible;
}

State MainComponent::audibleState()
{
    return road.audibleState();
}

void MainComponent::storeAudiblePreset()
{
    road.storeSelected (bankState());
}

} // namespace ombrel
