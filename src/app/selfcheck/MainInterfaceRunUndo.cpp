/*
 * Checks the preset bar and signal board as components built here, then uses the workspace's
 * preset road, bank and undo history. libraryIconAndGuitarNode wires counters into the components'
 * callbacks, triggers their actions and checks hit targets, then releases the tone bench. undoKeys
 * books 0, writes an unaccepted rig and checks that the bank slot is unchanged; it then restores
 * the booking and the rig. It then commits one edit and feeds each keyRows entry to keyPressed in
 * order, because each undo or redo depends on the row before.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "app/selfcheck/MainInterfaceRunToneBench.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "selfcheck/SelfCheckAccess.h"

// The preset bar's library icon and the board's guitar node on private components, then the workspace again: a
// rig it never accepted kept out of the bank, and undo and redo by key code.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr int readableIcon = 32;
constexpr int readableGuitarNode = 100;
constexpr int inputPort = 0;
// The edited input level tells the edited rig apart from the accepted one in every key row.
constexpr float editedInputDb = -4.0f;

using SlotAction = PresetBar::SlotAction;

/** What a key row expects of the history index after the key. */
enum class HistoryAfter
{
    // notAtStart needs an index other than 0; belowSteps needs an index below the number of
    // history steps.
    notAtStart,
    belowSteps
};

// One key press with its expected return from keyPressed, input level and history index.
struct KeyRow
{
    int keyCode;
    bool command, shift;
    juce::juce_wchar character;
    const char* check;
    bool consumed;
    bool accepted;   // the audible input level is the accepted rig's, else the edited one
    HistoryAfter history;
};

// Ctrl+Z arrives with the control character 26 as its text on X11, and Shift with an upper-case text.
const KeyRow keyRows[] {
    { 'Z', false, false, 'z', "Plain Z leaves the rig and its Undo history unchanged", false, false, HistoryAfter::notAtStart },
    { 'Q', true, false, 0, "Unrelated command shortcuts do not trigger rig Undo", false, false, HistoryAfter::notAtStart },
    { 'Z', true, false, 0, "Command Z with no text character restores the accepted prior rig", true, true,
      HistoryAfter::belowSteps },
    { 'Z', true, true, 0, "Shift Command Z with no text character redoes the accepted edit", true, false,
      HistoryAfter::notAtStart },
    { 'z', true, false, 26, "Undo uses the letter key code even with a control text character", true, true,
      HistoryAfter::belowSteps },
    { 'z', true, true, 'Z', "Redo accepts lowercase key codes independently of printable text", true, false,
      HistoryAfter::notAtStart },
};
} // namespace

//==================================================================================================
// The preset bar's library icon and the guitar node.

void MainInterfaceRun::libraryIconAndGuitarNode()
{
    {
        PresetBar bar;
        bar.setSize (1068, 104);
        // Slot 1 is the current slot here, as the first check expects.
        bar.setState (3, 1, { "Clean", "Praise", "Lead" });
        int selections = 0, lastSlot = -1, actions = 0;
        // lastSlot starts at -1, so a callback that never fires fails on the slot whatever the
        // action.
        auto lastAction = SlotAction::copyPreset;
        bar.onSlotSelected = [&selections] (int) { ++selections; };
        bar.onSlotAction = [&] (int slot, SlotAction action) {
            lastSlot = slot;
            lastAction = action;
            ++actions;
        };

        bar.triggerLibrary();
        check (lastSlot == 1 && lastAction == SlotAction::browseLibrary && selections == 0,
               "Library icon targets the current slot without recalling another sound");
        bar.triggerSlotAction (2, SlotAction::editDetails);
        check (lastSlot == 2 && lastAction == SlotAction::editDetails && selections == 0,
               "Preset context action targets its own slot without selecting it");

        // The callback count is taken before the disabled paste, which must not reach
        // onSlotAction.
        const int before = actions;
        bar.canPaste = false;
        bar.triggerSlotAction (0, SlotAction::pastePreset);
        check (actions == before, "Paste is unavailable without a copied preset");
        bar.canPaste = true;
        bar.triggerSlotAction (0, SlotAction::pastePreset);
        check (lastSlot == 0 && lastAction == SlotAction::pastePreset, "Paste action uses the explicitly chosen destination slot");

        const auto icon = bar.getLibraryBounds();
        check (liesInside (icon, bar.getLocalBounds()) && icon.getWidth() >= readableIcon,
               "Bottom preset-library icon has an accessible hit target");
        for (int slot = 0; slot < 3; ++slot)
            check (! icon.intersects (bar.getSlotBounds (slot)), "Preset-library icon does not overlap live preset cards");
    }

    {
        SignalBoard board;
        board.setSize (1068, 280);
        board.setState (toneBench().fixture, amplifier);
        // Passing true settles the animations at once, so the bounds measured below are final.
        board.animator.cancelAllAnimations (true);
        const auto shown = presetText (board.flatView);
        int clicks = 0;
        board.onInstrumentClicked = [&clicks] { ++clicks; };

        board.triggerGuitarSetup();
        check (clicks == 1 && presetText (board.flatView) == shown, "Guitar node opens setup without changing the rig");
        const auto guitar = board.guitarNodeBounds();
        check (liesInside (guitar, board.getLocalBounds()), "Guitar node remains inside the board with a scrolling serial chain");
        // Y grows downward, so a bottom edge above the port's top edge leaves a gap between them.
        check (guitar.getBottom() < board.portBounds (inputPort).getY(), "Guitar node leaves a visible cable gap above Input");
        check (guitar.getWidth() >= readableGuitarNode, "Guitar node retains its readable interaction target");
    }
    // Releasing the bench destroys the handed-on panel before the engine; a later toneBench call
    // builds a fresh bench.
    bench.reset();
}

//==================================================================================================
// The unaccepted start-up rig and the undo and redo keys.

void MainInterfaceRun::undoKeys (int commandFlags)
{
    // Factory preset 0 is recalled when any exist, so the accepted rig is a known one.
    if (! SelfCheckAccess::factoryPresets (workspace).empty())
        workspace.selectFactory (0);
    const auto accepted = workspace.audibleState();

    auto& road = SelfCheckAccess::presetRoad (workspace);
    auto& bank = road.bank();
    // The booking and the slot's content are saved so they can be put back and compared
    // afterwards.
    const auto marker = road.booked();
    const auto stored = bank.get (bank.selectedBank, bank.selectedSlot);
    road.book (0);
    auto fallback = accepted;
    fallback.name = "Unaccepted startup fallback";
    workspace.getEngine().setState (fallback);
    // The result of set is ignored; the check compares the slot content directly.
    [[maybe_unused]] const auto written = bank.set (bank.selectedBank, bank.selectedSlot, workspace.bankState());
    check (presetText (bank.get (bank.selectedBank, bank.selectedSlot)) == presetText (stored),
           "Unaccepted startup state cannot overwrite a saved bank slot");

    road.book (marker);
    workspace.getEngine().setState (accepted);
    workspace.refresh (true);

    auto& history = road.history();
    // The history is cleared so that index 0 means no transaction, and one committed edit must
    // move it.
    history.clear();
    auto edited = accepted;
    edited.inputDb = editedInputDb;
    workspace.commitEdit (edited, false);
    workspace.refresh (false);
    check (history.getIndex() != 0 && workspace.audibleState().inputDb == editedInputDb,
           "Parameter edit creates one undoable transaction");

    for (const auto& row : keyRows)
    {
        // commandFlags come from the caller, so the same rows test whichever command modifier it
        // passes.
        const auto flags = (row.command ? commandFlags : 0) | (row.shift ? juce::ModifierKeys::shiftModifier : 0);
        const bool consumed = workspace.keyPressed (juce::KeyPress (row.keyCode, juce::ModifierKeys (flags), row.character));
        // State and history are read only when the consumption matches; otherwise the row fails
        // outright.
        bool passed = consumed == row.consumed;
        if (passed)
        {
            const auto inputDb = workspace.audibleState().inputDb;
            const auto index = history.getIndex();
            // After Command Z the input must be the accepted rig's and the index below the step
            // count; after redo it must be -4 and not at the start.
            passed = inputDb == (row.accepted ? accepted.inputDb : editedInputDb)
                  && (row.history == HistoryAfter::notAtStart ? index != 0 : index < history.getSteps().size());
        }
        check (passed, row.check);
    }
}

} // namespace ombrel
