#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearPortrait.h"

#include <utility>

// The workspace again after the undo keys: a tone audition that never reaches the bank slot, and an external model
// whose queued preset, once adopted, opens the amplifier's editor from whichever port was selected.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr float auditionedOutputDb = -31.0f;
constexpr float replacedOutputDb = -17.0f;
constexpr double adoptionWaitMs = 15000.0;
constexpr int adoptionPollMs = 2;
constexpr int portCount = 3;
} // namespace

void MainInterfaceRun::auditionAndAdoption()
{
    auto& road = SelfCheckAccess::presetRoad (workspace);
    auto& bank = road.bank();
    const auto accepted = workspace.audibleState();

    // The audition: its own apply records nothing and keeps the rig from before it for the bank.
    workspace.applyPreset (accepted, -1, -1);
    road.forgetAudition();
    road.beginAudition (accepted);
    {
        auto auditioned = accepted;
        auditioned.outputDb = auditionedOutputDb;
        const auto kept = std::exchange (SelfCheckAccess::keepPresetTools (workspace), true);
        workspace.applyPreset (auditioned, -1, -1);
        SelfCheckAccess::keepPresetTools (workspace) = kept;
    }
    check (workspace.bankState().outputDb == accepted.outputDb, "Tone audition is excluded from bank persistence");

    {
        // Not isolated, the restore is only requested, not waited for: the slot is stored while it prepares.
        const auto wasIsolated = std::exchange (SelfCheckAccess::isolated (workspace), false);
        workspace.restoreTonePreview();
        [[maybe_unused]] const auto stored = bank.set (bank.selectedBank, bank.selectedSlot, workspace.bankState());
        SelfCheckAccess::isolated (workspace) = wasIsolated;
    }
    check (bank.get (bank.selectedBank, bank.selectedSlot).outputDb == accepted.outputDb,
           "Async restore keeps the original persisted snapshot until adoption");

    auto replaced = accepted;
    replaced.outputDb = replacedOutputDb;
    workspace.applyPreset (replaced, -1, -1);
    check (! road.rigBeforeAudition().has_value() && workspace.bankState().outputDb == replacedOutputDb,
           "Normal same-slot replacement supersedes a pending audition restore and becomes persistable");

    // An external model's selection, queued while a port's editor and the library are open.
    workspace.applyPreset (accepted, -1, -1);
    if (! SelfCheckAccess::factoryPresets (workspace).empty())
        workspace.selectFactory (0);
    const int openedType = SelfCheckAccess::selectedType (workspace);
    const auto queued = workspace.audibleState();
    const auto queuedBank = bankText (bank);

    for (int port = 0; port < portCount; ++port)
    {
        workspace.selectPort (port);
        SelfCheckAccess::board (workspace)->beginAddAt (beforeSplit, -1);
        // Asked of the road itself, past the workspace's apply, which would close the editor and the library.
        const auto requested = road.request (queued, -1, -1, std::nullopt);
        check (requested.wasOk(), "Async external-model selection fixture queues a rig");
        if (requested.failed())
            break;

        road.selectOnLanding (amplifier);
        check (SelfCheckAccess::selectedPort (workspace) == port && SelfCheckAccess::board (workspace)->libraryOpen,
               "Pending external-model adoption preserves the current inspector and library");

        // With no device open nothing else renders the blocks that let the prepared rig land.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() - start < adoptionWaitMs)
        {
            const auto status = workspace.getEngine().presetTransitionStatus();
            if (status.liveGeneration == road.requested() || (! status.pending && status.error.isNotEmpty()))
                break;
            SelfCheckAccess::driveWithoutDevice (workspace);
            juce::Thread::sleep (adoptionPollMs);
        }
        workspace.finishPresetTransition();

        check (road.requested() == 0 && road.pendingSelection().transition == 0
                   && road.pendingSelection().type == -1 && SelfCheckAccess::selectedType (workspace) == amplifier
                   && SelfCheckAccess::selectedPort (workspace) < 0 && ! SelfCheckAccess::board (workspace)->libraryOpen && ! SelfCheckAccess::ioEditor (workspace)->isVisible()
                   && SelfCheckAccess::portrait (workspace)->isVisible(),
               "Async external-model adoption opens the effect editor from port " + juce::String (port));
    }

    check (presetText (workspace.audibleState()) == presetText (queued) && bankText (bank) == queuedBank
               && ! workspace.getEngine().audioEnabled.load (std::memory_order_acquire),
           "Async selection regression leaves rig, preset bank and muted monitoring unchanged");

    auto& board = *SelfCheckAccess::board (workspace);
    board.selectNode (openedType);
    board.beginAddAt (beforeSplit, -1);
    board.selectNode (reverb);
    check (! board.libraryOpen && SelfCheckAccess::selectedType (workspace) == reverb, "Clicking a pedal closes library and opens that editor");
    board.selectNode (openedType);
}

} // namespace ombrel
