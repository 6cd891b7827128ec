/*
 * Self-check groups that drive the workspace through its preset controls and check the working
 * bank reached through SelfCheckAccess. The bar's slot and bank steps, foot actions, MIDI messages
 * fed to the engine's router, the slot naming editor, the tempo field, the session save and the
 * controller dialog's test buttons each act on the workspace, and the checks read back the bank
 * selection, the audible state or the saved file. Several steps clear the workspace's isolated
 * flag or repoint its bank file and put the old value back before moving on. bankNavigation ends
 * with selection 0/A, unit expression gain and an 1120 by 800 window.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/ControllerDialog.h"
#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "midi/ControllerPanel.h"
#include "model/PresetBank.h"
#include "panels/TunerPanel.h"
#include "selfcheck/SelfCheckAccess.h"

// The preset groups of the main interface run: the working bank and how slots, bank steps, foot switches and MIDI
// Program Change reach it, the preset bar and the session file, and the controller dialog's test buttons.

namespace ombrel
{
using namespace mainRun;

namespace
{
// Zero-based index of the final bank; the check texts count banks from 1, so index 0 is reported
// as bank 1.
constexpr int lastBank = PresetBank::bankCount - 1;
// Zero-based slot indices; the texts name them A, B and C.
constexpr int slotA = 0;
constexpr int slotB = 1;
constexpr int slotC = 2;

/** More steps than there are banks: a bank step must stop at the first and the last bank. */
constexpr int overlongBankRun = 60;
// Put on the router's expression gain before a slot change, so a change that reset the gain would
// show.
constexpr float liveExpressionGain = 0.25f;
// Set on the I/O editor's trim; the same value must come back as inputDb after A/B recall.
constexpr double globalTrimDb = -7.0;
// Length of a name that the check expects to be cut down to PresetBank::maximumNameLength.
constexpr int overlongName = 120;
// MIDI channels in juce::MidiMessage count from 1.
constexpr int midiChannel = 1;

// Buffer size handed to writeComponentPng for the controller dialog snapshot.
constexpr int panelSnapshotBufferBytes = 16384;

/** MIDI messages that one poll takes, and the selection they must leave. */
struct ProgramRow
{
    // Fed to the router in order before the single poll.
    std::vector<juce::MidiMessage> messages;
    // Zero-based bank and slot the poll must leave selected.
    int bank, slot;
    juce::String check;
};

juce::MidiMessage program (int number)
{
    return juce::MidiMessage::programChange (midiChannel, number);
}

// Rows use controllers 0 and 32, the MIDI bank select MSB and LSB.
juce::MidiMessage bankSelect (int controller, int value)
{
    return juce::MidiMessage::controllerEvent (midiChannel, controller, value);
}

// True only when both the bank and the slot match.
bool selects (const PresetBank& bank, int index, int slot)
{
    return bank.selectedBank == index && bank.selectedSlot == slot;
}
} // namespace

//==================================================================================================
// Bank navigation, Program Change and preset safety.

void MainInterfaceRun::bankNavigation()
{
    auto& bar = *SelfCheckAccess::presetBar (workspace);
    auto& bank = SelfCheckAccess::presetRoad (workspace).bank();
    auto& router = workspace.getEngine().midiRouter;

    // The installed guitar factory banks replace whatever the earlier groups left in the working bank.
    bank = PresetBank (ProductFlavor::guitar);
    // Selecting and applying 0/A makes the audible state match the bank before any step is
    // checked.
    bank.select (0, slotA);
    workspace.applyPreset (bank.get (0, slotA), -1, -1);
    router.volumeGain.store (liveExpressionGain);

    workspace.selectPort (0);
    // The editor shows rightTrimSlider when its port is 2; synchronous notification lets the trim
    // reach the workspace before the next check.
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    (editor.port == 2 ? editor.rightTrimSlider : editor.trimSlider).setValue (globalTrimDb, juce::sendNotificationSync);

    bar.selectSlot (slotB);
    check (bank.selectedSlot == slotB && workspace.audibleState().name == "Horizon Motion",
           "B selects independent full preset");
    check (router.volumeGain.load() == liveExpressionGain, "Preset change preserves live expression pedal position");

    bar.selectSlot (slotA);
    check (workspace.audibleState().inputDb == (float) globalTrimDb, "Global input trim survives A/B recall");

    if (bar.onSlotNameChanged != nullptr)
        bar.onSlotNameChanged (slotA, "Sunday clean");
    check (workspace.audibleState().name == "Sunday clean" && bank.get (0, slotA).name == "Sunday clean",
           "Slot name updates bank and live state");

    // From bank 0, one step up lands on bank 1 and keeps slot A.
    bar.stepBank (+1);
    check (selects (bank, 1, slotA) && workspace.audibleState().name == "Horizon Pulse", "Bank up retains A position");
    for (int i = 0; i < overlongBankRun; ++i)
        bar.stepBank (+1);
    check (bank.selectedBank == lastBank, "Bank up stops at 50");

    bar.selectSlot (slotC);
    takeSnapshot ("35-bank-50C");
    for (int i = 0; i < overlongBankRun; ++i)
        bar.stepBank (-1);
    check (selects (bank, 0, slotC), "Bank down stops at 1 and retains slot C");

    // Not isolated, a preset change stays pending: the next request starts from where that change is heading.
    const bool wasIsolated = SelfCheckAccess::isolated (workspace);
    // Restored at the end of this block so later groups still run isolated.
    SelfCheckAccess::isolated (workspace) = false;
    // Starting at 0/C, this step heads for bank 1 and B keeps that target, so the pending cursor
    // reads 1/B; the foot bank-up then counts from 1 rather than the still-loaded 0, giving 2/C.
    bar.stepBank (+1);
    bar.selectSlot (slotB);
    check (SelfCheckAccess::presetRoad (workspace).pendingBank() == 1 && SelfCheckAccess::presetRoad (workspace).pendingSlot() == slotB,
           "Rapid bank-up then B targets the requested bank before it finishes loading");
    workspace.handleFootAction (FootController::BankUp);
    workspace.handleFootAction (FootController::PresetC);
    check (SelfCheckAccess::presetRoad (workspace).pendingBank() == 2 && SelfCheckAccess::presetRoad (workspace).pendingSlot() == slotC,
           "Rapid foot bank-up then C uses the pending bank cursor");
    SelfCheckAccess::isolated (workspace) = wasIsolated;

    // Applied with an explicit bank and slot, so the MIDI rows start from a known selection.
    workspace.applyPreset (bank.get (0, slotC), 0, slotC);
    // Expectations follow program = bank × 3 + slot: 4 gives bank 1, B; 29 gives 9, C; 127 gives
    // 42, B. After LSB 1, program 21 reaches the final bank's C, and program 22, one past it with
    // the bank select still in force, must leave that selection.
    const ProgramRow rows[] {
        { { bankSelect (0, 0), bankSelect (32, 0), program (0) }, 0, slotA, "MIDI program maps bank/slot 0" },
        { { program (4) }, 1, slotB, "MIDI program maps bank/slot 4" },
        { { program (29) }, 9, slotC, "MIDI program maps bank/slot 29" },
        { { program (127) }, 42, slotB, "MIDI program maps bank/slot 127" },
        { { bankSelect (32, 1), program (21) }, lastBank, slotC, "MIDI bank select reaches the final preset" },
        { { program (22) }, lastBank, slotC, "Out of range program leaves bank unchanged" },
    };
    for (const auto& row : rows)
    {
        // Messages are only queued here; the selection changes when pollMidi drains them.
        for (const auto& message : row.messages)
            router.accept (message, 0);
        SelfCheckAccess::pollMidi (workspace);
        check (selects (bank, row.bank, row.slot), row.check);
    }

    // The MIDI rows left the final bank's slot C selected, which is why the bank check reads that
    // slot.
    auto longNamed = workspace.audibleState();
    longNamed.name = juce::String::repeatedString ("N", overlongName);
    workspace.applyPreset (longNamed, -1, -1);
    check (workspace.audibleState().name.length() == PresetBank::maximumNameLength
               && bank.get (lastBank, slotC).name.length() == PresetBank::maximumNameLength,
           "Imported long names fit bank limit");

    const auto before = presetText (workspace.audibleState());
    auto missingModels = workspace.audibleState();
    // Model modes paired with files that do not exist in the run's folder, so preparing the models
    // must fail.
    missingModels.ampMode = 3;
    missingModels.namPath = folder.getChildFile ("missing.nam").getFullPathName();
    missingModels.cabMode = 2;
    missingModels.irPath = folder.getChildFile ("missing.wav").getFullPathName();
    workspace.applyPreset (missingModels, -1, -1);
    check (presetText (workspace.audibleState()) == before && presetText (bank.get (lastBank, slotC)) == before,
           "Failed model preparation preserves audible preset and saved slot");

    // Puts back the selection, unit expression gain and window size for the groups that follow.
    workspace.selectBankSlot (0, slotA);
    router.volumeGain.store (1.0f);
    workspace.setSize (1120, 800);
}

//==================================================================================================
// The preset bar: layout, in-place naming, the tempo field and the session file.

void MainInterfaceRun::presetBarChecks()
{
    auto& bar = *SelfCheckAccess::presetBar (workspace);
    auto& bank = SelfCheckAccess::presetRoad (workspace).bank();
    const auto& layout = SelfCheckAccess::headerLayout (workspace);

    // Which region sits directly above the bar depends on whether the detail inspector is open.
    const auto above = SelfCheckAccess::detailOpen (workspace) ? layout.inspectorBounds : layout.boardBounds;
    // The bar must end more than 36 pixels above the workspace's bottom edge.
    check (bar.getBottom() < workspace.getHeight() - 36 && above.getBottom() < bar.getY(),
           "Preset bar sits below the visible editor or stack, and above footer");

    const auto inside = bar.getLocalBounds();
    // Only neighbouring slots are compared for overlap.
    for (int slot = 0; slot < PresetBank::slotCount; ++slot)
    {
        check (liesInside (bar.getSlotBounds (slot), inside), "Preset slot stays inside bar");
        if (slot > 0)
            check (! bar.getSlotBounds (slot - 1).intersects (bar.getSlotBounds (slot)), "Preset slots do not overlap");
    }

    // The slot control is found by matching slot B's bounds; with several matches the last one
    // wins.
    juce::Component* card = nullptr;
    for (auto* child : bar.getChildren())
        if (child->getBounds() == bar.getSlotBounds (slotB))
            card = child;
    check (card != nullptr, "Named preset exposes a focusable slot control");

    if (card != nullptr)
    {
        // Recorded so naming slot B can be shown not to switch the playing slot.
        const int playing = bank.selectedSlot;
        // Searched afresh on each call so a field created by the key press is found.
        const auto nameEditor = [card]() -> juce::TextEditor* {
            juce::TextEditor* last = nullptr;
            for (auto* child : card->getChildren())
                if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                    last = field;
            return last;
        };

        card->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        auto* field = nameEditor();
        check (field != nullptr && field->isVisible(), "Return opens inline slot naming");

        if (field != nullptr)
        {
            // Set without a change notification; the commit happens only through onReturnKey,
            // called directly.
            field->setText ("Evening praise", false);
            if (field->onReturnKey != nullptr)
                field->onReturnKey();
            check (bank.get (bank.selectedBank, slotB).name == "Evening praise" && bank.selectedSlot == playing,
                   "Naming an inactive slot does not change the live sound");

            // F2 reopens naming; Escape must keep the name committed before.
            card->keyPressed (juce::KeyPress (juce::KeyPress::F2Key));
            if (auto* reopened = nameEditor())
            {
                reopened->setText ("Canceled name", false);
                if (reopened->onEscapeKey != nullptr)
                    reopened->onEscapeKey();
            }
            check (bank.get (bank.selectedBank, slotB).name == "Evening praise", "Escape cancels slot name editing");
        }
    }

    // Every text field directly in the bar is treated as the tempo field.
    for (auto* child : bar.getChildren())
        if (auto* tempo = dynamic_cast<juce::TextEditor*> (child))
        {
            tempo->setText ("137", false);
            // 137 commits as 137 BPM; the up key then gives 138, the tempo the session check below
            // expects.
            bar.commitTempoEdit();
            check (workspace.audibleState().bpm == 137.0f, "Bottom tempo text changes the engine as a whole BPM");
            tempo->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
            check (workspace.audibleState().bpm == 138.0f, "Tempo up key increments exactly one BPM");
        }

    // The session save writes beside the bank file; pointed into the run's folder, it leaves the stored banks alone.
    const auto storedBankFile = SelfCheckAccess::bankFile (workspace);
    const bool wasIsolated = SelfCheckAccess::isolated (workspace);
    SelfCheckAccess::bankFile (workspace) = folder.getChildFile ("integration-banks.json");
    // Not isolated, persistBank writes; the dirty flag forces a save, and its clearing is what
    // shows the save ran.
    SelfCheckAccess::isolated (workspace) = false;
    SelfCheckAccess::bankDirty (workspace) = true;
    (void) workspace.persistBank();
    SelfCheckAccess::isolated (workspace) = wasIsolated;

    // Starts from the guitar factory banks, so a failed load leaves them in place.
    PresetBank recovered (ProductFlavor::guitar);
    const bool saved = ! SelfCheckAccess::bankDirty (workspace);
    // The session file is looked for beside the bank file, and only once the save has cleared the
    // dirty flag.
    const bool loaded = saved
                        && PresetBank::load (SelfCheckAccess::bankFile (workspace).getSiblingFile ("preset-session.json"), recovered).wasOk();
    check (loaded && selects (recovered, bank.selectedBank, bank.selectedSlot)
               && recovered.get (bank.selectedBank, bank.selectedSlot).bpm == 138.0f
               && recovered.get (bank.selectedBank, slotB).name == "Evening praise",
           "Session recovery preserves drafts and selection separately from saved presets");
    // Puts the real bank file back so later saves do not land in the run's folder.
    SelfCheckAccess::bankFile (workspace) = storedBankFile;
}

//==================================================================================================
// The controller dialog and its test buttons.

void MainInterfaceRun::controllerChecks()
{
    auto& bank = SelfCheckAccess::presetRoad (workspace).bank();
    auto& foot = workspace.getEngine().midiRouter.footSwitches;

    // The dialog opens through the tool windows, which own both the window and its panel.
    SelfCheckAccess::presetBar (workspace)->triggerControllers();
    auto& tools = SelfCheckAccess::tools (workspace);
    // Taken again before every use: a dialog closed on the way leaves no panel.
    const auto panel = [&tools] { return tools.findContent<ControllerPanel> (ToolWindows::Tool::controller); };
    check (panel() != nullptr && tools.find (ToolWindows::Tool::controller) != nullptr,
           "Controller settings opens native dialog");
    if (panel() == nullptr)
        return;

    // Becomes null once the panel is deleted, which the last check relies on.
    const juce::Component::SafePointer<ControllerPanel> opened (panel());
    const auto* dialog = tools.find (ToolWindows::Tool::controller);
    const auto dialogIsModal = dialog != nullptr && dialog->isCurrentlyModal (true);
    check (! dialogIsModal, "Controller settings leaves live controls usable");

    // Switch 1 is given switch 0's controller number, a duplicate that applyEdits must refuse with
    // an inline error.
    const auto applied = panel()->configForTest();
    auto duplicate = applied;
    duplicate.switches[1].cc = applied.switches[0].cc;
    panel()->loadEdits (duplicate);
    const bool refusedApplied = panel()->applyEdits();
    check (! refusedApplied && panel()->getErrorText().isNotEmpty(), "Duplicate CC mapping rejected inline");
    check (foot.config() == applied, "Invalid map preserves applied mapping");
    // Reloading the unchanged config must apply, clearing the refused edit.
    panel()->loadEdits (applied);
    check (panel()->applyEdits(), "Valid controller mapping applies");

    // Synthetic gesture times: a hold is decided by the time the queue is drained at, not by waiting.
    const auto press = [&panel] (int switchIndex, double timeMs) {
        if (auto* p = panel())
            p->pressForTest (switchIndex, timeMs);
    };
    const auto release = [&panel] (int switchIndex, double timeMs) {
        if (auto* p = panel())
            p->releaseForTest (switchIndex, timeMs);
    };
    const auto drain = [this] (double timeMs) { SelfCheckAccess::drainFootQueue (workspace, timeMs); };
    // Base time for the synthetic presses; only the differences from it matter.
    const double t0 = juce::Time::getMillisecondCounterHiRes();

    // An 80 ms press on switch 1, drained 10 ms after release, counts as a short press and selects
    // slot B.
    press (1, t0);
    release (1, t0 + 80);
    drain (t0 + 90);
    check (bank.selectedSlot == slotB, "Controller test short press selects B");

    // Switch 3 held from 100 ms and drained at 800 ms, 700 ms with no release, counts as a hold
    // and steps to bank 1.
    press (3, t0 + 100);
    drain (t0 + 800);
    check (bank.selectedBank == 1, "Controller test hold advances bank");

    // A tap this long after the last one only restarts tap tempo, which leaves the tempo as it was: the tap
    // history is what shows that the release tapped.
    const auto bpm = workspace.audibleState().bpm;
    const auto lastTap = SelfCheckAccess::lastTapMs (workspace);
    const auto tapIntervals = SelfCheckAccess::tapIntervals (workspace);
    release (3, t0 + 850);
    drain (t0 + 860);
    check (workspace.audibleState().bpm == bpm && SelfCheckAccess::lastTapMs (workspace) == lastTap
               && SelfCheckAccess::tapIntervals (workspace) == tapIntervals,
           "Release after hold does not tap tempo");

    // Clearing the tap history makes the next three taps the whole measurement.
    SelfCheckAccess::tapIntervals (workspace).clear();
    SelfCheckAccess::lastTapMs (workspace) = 0.0;
    // Taps 500 ms apart: 60000 / 500 gives 120 BPM.
    for (const double offset : { 1200.0, 1700.0, 2200.0 })
    {
        press (3, t0 + offset);
        release (3, t0 + offset + 80);
        drain (t0 + offset + 90);
    }
    check (workspace.audibleState().bpm == 120.0f, "Controller taps set a whole 120 BPM tempo");

    if (auto* p = panel())
    {
        // Beat and active slot are set so the snapshot shows those indicators.
        p->setBeat (true);
        p->setActiveSlot (bank.selectedSlot);
        for (int row = 0; row < 4; ++row)
            check (liesInside (p->testButtonBounds (row), p->rowBounds (row)), "Controller test buttons inside rows");
        check (writeComponentPng (*p, "36-controller-settings", panelSnapshotBufferBytes), "Controller dialog snapshot");
    }

    // Switch 2 held 700 ms opens the tuner; it is released and drained afterwards so no hold stays
    // pending.
    press (2, t0 + 4000);
    drain (t0 + 4700);
    const auto* tuner = tools.find<TunerDialog> (ToolWindows::Tool::tuner);
    check (tuner != nullptr && ! tuner->isCurrentlyBlockedByAnotherModalComponent(),
           "Controller hold opens a usable tuner without modal blocking");
    release (2, t0 + 4800);
    drain (t0 + 4801);

    // Closing the controller window must destroy its panel, which the SafePointer shows by reading
    // null.
    workspace.closeTuner();
    tools.close (ToolWindows::Tool::controller);
    check (opened == nullptr, "Controller panel is destroyed with its dialog");
}

} // namespace ombrel
