// The product run's editing groups: drag previews over wrapped paths, the effect detail opened from the Perform
// view, and the real save and MIDI assignment dialogs driven through their save callbacks.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "midi/MidiLearnPanel.h"
#include "panels/SavePresetPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "selfcheck/SelfCheckImages.h"
#include "ui/GearPortrait.h"

#include <algorithm>
#include <vector>

namespace ombrel
{
namespace
{
// Effect types as ints, used as board node ids.
constexpr int delayNode = static_cast<int> (EffectType::delay);
constexpr int gateNode = static_cast<int> (EffectType::gate);
constexpr int compressorNode = static_cast<int> (EffectType::compressor);
/** The Resonant Filter: a node the outward branch rig does not hold. */
constexpr int absentNode = static_cast<int> (EffectType::resonantFilter);
// Lane numbers matched against State::lane in laneList. upperPath also indexes board.laneBounds.
constexpr int upperPath = 1, lowerPath = 2;
// The port whose bounds must stay inside the board during the row-boundary preview.
constexpr int secondOutput = 2;
/** The drag hovers this far left of the target's centre, over the target's leading half. */
constexpr int dragLead = 20;

// The bank and slot the save dialog writes to. onlySlotDiffers then confirms that no other slot
// changed.
constexpr int mappedBank = 49, mappedSlot = 2;
// Dialog pictures are rendered at this scale.
constexpr float dialogScale = 1.5f;

/** The present types of `lane`, in chain order. */
std::vector<int> laneList (const State& rig, int lane)
{
    // Walks rig.order and skips types out of range, absent types and types in other lanes, so the
    // list keeps chain order and can be empty.
    std::vector<int> list;
    for (const int type : rig.order)
        if (type >= 0 && type < effectTypeCount && rig.present[(size_t) type] && rig.lane[(size_t) type] == lane)
            list.push_back (type);
    return list;
}

juce::DragAndDropTarget::SourceDetails dragOf (SignalBoard& board, int node, juce::Point<int> position)
{
    // The drag description carries the text "ombrel-effect:" plus the node number, names the board
    // as its source, and uses the given position in board coordinates.
    return { juce::var ("ombrel-effect:" + juce::String (node)), &board, position };
}

// For a target at x 100 with width 80, the point is x 120: the centre at 140 minus dragLead. The y
// is the vertical centre.
juce::Point<int> leadingPoint (juce::Rectangle<int> r)
{
    return { r.getX() + r.getWidth() / 2 - dragLead, r.getY() + r.getHeight() / 2 };
}

// The channel is fixed at 1 and the range at 0..1; every other field comes from the arguments.
MidiBinding bindingOf (const juce::String& target, const juce::String& deviceName, std::uint32_t device, int cc, bool pickup)
{
    MidiBinding binding;
    binding.target = target;
    binding.deviceName = deviceName;
    binding.device = device;
    binding.cc = cc;
    binding.channel = 1;
    binding.minimum = 0.0f;
    binding.maximum = 1.0f;
    binding.pickup = pickup;
    return binding;
}

/** Every slot but (bank, slot) of `after` equals the one of `before`: the source slot and any other stay. */
bool onlySlotDiffers (const PresetBank& before, const PresetBank& after, int bank, int slot)
{
    // Compares every bank and slot except (bank, slot) with State's ==, and returns false at the
    // first difference.
    for (int b = 0; b < PresetBank::bankCount; ++b)
        for (int s = 0; s < PresetBank::slotCount; ++s)
            if ((b != bank || s != slot) && ! (after.get (b, s) == before.get (b, s)))
                return false;
    return true;
}

template <typename Panel>
Panel* panelOf (const juce::DialogWindow* dialog)
{
    // Yields null for a null dialog, and for content of another panel type through dynamic_cast.
    // Callers use this to skip their checks.
    return dialog != nullptr ? dynamic_cast<Panel*> (dialog->getContentComponent()) : nullptr;
}
} // namespace

//==================================================================================================
// Wrapped drag previews.

void ProductRun::wrappedDragPreviews()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);
    // cancelAllAnimations(true) moves the animated components to their final positions, so bounds
    // read right afterwards reflect the finished layout.
    const auto settle = [&board] { board.animator.cancelAllAnimations (true); };
    // Syncs the preset destination with the engine's transition status and renders that state as
    // text. Comparing two texts shows whether the audible order changed.
    const auto audibleText = [this] {
        const auto status = workspace.getEngine().presetTransitionStatus();
        workspace.syncPresetDestination (status);
        return MainInterfaceRun::presetText (status.state);
    };
    const auto outward = outwardBranchRig();

    workspace.setSize (restingWidth, restingHeight);
    // Each lane starts from a fresh rig with the detail closed, so the previous lane's drop does
    // not carry over.
    for (const int lane : { upperPath, lowerPath })
    {
        closeDetail();
        installRig (outward);

        const auto list = laneList (outward, lane);
        // An empty lane fails under the same check name and is skipped, instead of indexing an
        // empty list.
        if (list.empty())
        {
            check (false, "Wrapped branch preview leaves the audible order unchanged lane=" + juce::String (lane));
            continue;
        }
        // The last node is dragged onto the middle one. For a five-node lane the target is
        // list[2].
        const int moved = list.back();
        const int target = list[list.size() / 2];
        const auto targetBounds = board.nodeBounds (target);
        const auto before = audibleText();

        // Entering over the target's leading half starts a preview (previewDragged is not -1). The
        // engine's audible order must stay as it was.
        auto details = dragOf (board, moved, leadingPoint (targetBounds));
        board.itemDragEnter (details);
        settle();
        check (board.previewDragged != -1 && audibleText() == before,
               "Wrapped branch preview leaves the audible order unchanged lane=" + juce::String (lane));

        // Leaving the drag must clear the preview and put the target back at its original bounds.
        board.itemDragExit (details);
        settle();
        check (board.previewDragged == -1 && board.nodeBounds (target) == targetBounds,
               "Cancelled wrapped branch drag restores geometry");

        // The drag enters again and drops at the preview slot's centre, so the drop lands where
        // the preview showed it.
        board.itemDragEnter (details);
        settle();
        details.localPosition = board.previewSlotBounds.getCentre();
        board.itemDropped (details);
        settle();

        // Expected order: remove the moved node, then insert it before the target. [A,B,C,D] with
        // D moved onto C gives [A,B,D,C].
        auto expected = list;
        expected.erase (std::find (expected.begin(), expected.end(), moved));
        expected.insert (std::find (expected.begin(), expected.end(), target), moved);
        check (laneList (engine.presetTransitionStatus().state, lane) == expected,
               "Wrapped branch drop inserts at the intended row and column lane=" + juce::String (lane)
                   + " target=" + juce::String (target) + " moved=" + juce::String (moved));
    }

    // A narrower window at resting height, with a fresh rig, makes the lanes wrap, which exercises
    // the row-boundary preview.
    closeDetail();
    workspace.setSize (minimumWidth, restingHeight);
    installRig (outward);

    const int boardHeight = board.getHeight();
    const int laneHeight = board.laneBounds[(size_t) upperPath].getHeight();
    const auto firstNode = board.nodeBounds (compressorNode);

    // Drags a node the rig does not hold over the compressor's leading half. The upper lane must
    // grow, and the preview slot and port secondOutput must stay inside the board.
    const auto details = dragOf (board, absentNode, leadingPoint (firstNode));
    board.itemDragEnter (details);
    settle();
    const auto inside = board.getLocalBounds();
    check (board.laneBounds[(size_t) upperPath].getHeight() > laneHeight && inside.contains (board.previewSlotBounds)
               && inside.contains (board.portBounds (secondOutput)),
           "Upper row-boundary preview expands the canvas without clipping");

    // Leaving the drag must restore the board height and the compressor's position.
    board.itemDragExit (details);
    settle();
    check (board.getHeight() == boardHeight && board.nodeBounds (compressorNode) == firstNode,
           "Cancelled row-boundary preview restores canvas height and input axis");
}

//==================================================================================================
// The effect detail, the save dialog and MIDI learn.

void ProductRun::detailSaveAndMidiLearn()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);

    // Effect detail.
    SelfCheckAccess::boardViewport (workspace).setViewPosition (0, 0);
    // Starts from savedState at the top of the board. Selecting the delay node is what opens its
    // detail.
    engine.setState (savedState);
    workspace.refresh (true);
    board.onNodeSelected (delayNode);

    check (SelfCheckAccess::detailOpen (workspace) && SelfCheckAccess::portrait (workspace) != nullptr && SelfCheckAccess::portrait (workspace)->isVisible(),
           "Clicking a node in Perform opens its detail");
    check (board.nodeIsEditing (delayNode) && ! board.nodeIsEditing (gateNode),
           "Only the effect with open details has the editing marker");
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };
    const auto closeBounds = inWorkspace (SelfCheckAccess::closeButton (workspace));
    check (SelfCheckAccess::headerLayout (workspace).inspectorBounds.contains (closeBounds), "Close belongs to the detail panel");
    check (! closeBounds.intersects (inWorkspace (SelfCheckAccess::inspector (workspace).power())), "Close does not overlap Bypass");
    captureSnapshot ("16-detail-close-local");
    // Calls the close handler directly, without a mouse event.
    SelfCheckAccess::closeButton (workspace).onClick();
    check (! SelfCheckAccess::detailOpen (workspace), "Close returns to the stack");
    check (! board.nodeIsEditing (delayNode), "Closing details clears the editing marker");

    // Save dialog.
    board.onNodeSelected (delayNode);
    // Selects the delay again before opening the save dialog.
    workspace.showSavePreset();
    using Tool = ToolWindows::Tool;
    auto& tools = SelfCheckAccess::tools (workspace);
    check (SelfCheckAccess::saveButton (workspace).isVisible() && tools.find (Tool::savePreset) != nullptr,
           "Visible Save opens the destination dialog");
    if (auto* savePanel = panelOf<SavePresetPanel> (tools.find (Tool::savePreset)))
    {
        writeDialogPicture (*savePanel, "11-save-preset.png");
        // `auto` copies the stored bank, so it can be compared with the bank after the save.
        const auto before = *SelfCheckAccess::storedBank (workspace);

        // The preset carries a name, genre, tags and one MIDI binding, and is installed in the
        // engine before saving.
        auto mapped = savedState;
        mapped.name = "Test mapped preset";
        mapped.genre = "Worship";
        mapped.tags = { "lead", "ambient" };
        mapped.midiBindings = { bindingOf ("volumePosition", "Test pedal", 101, 11, false) };
        engine.setState (mapped);

        // An unset callback would throw out of the run; it fails the save instead.
        const auto result = savePanel->onSave ? savePanel->onSave (mappedBank, mappedSlot, mapped)
                                              : juce::Result::fail ("no save callback");
        // The save must succeed, store the bindings at the chosen slot, and leave every other slot
        // equal to `before`.
        check (result.wasOk() && SelfCheckAccess::storedBank (workspace)->get (mappedBank, mappedSlot).midiBindings == mapped.midiBindings
                   && onlySlotDiffers (before, *SelfCheckAccess::storedBank (workspace), mappedBank, mappedSlot),
               "Save commits selected slot and mapping without changing source slot");
    }
    // The dialog is closed even when its panel was not found.
    tools.close (Tool::savePreset);

    // MIDI assignment.
    workspace.showMidiAssignment ("volumePosition", 0);
    check (tools.find (Tool::midiAssignment) != nullptr, "Assign MIDI opens for the Volume expression control");
    if (auto* learnPanel = panelOf<MidiLearnPanel> (tools.find (Tool::midiAssignment)))
    {
        writeDialogPicture (*learnPanel, "12-midi-learn.png");
        // A second binding on another target, with pickup on. After saving, the audible state must
        // hold two bindings.
        const auto second = bindingOf ("wahPosition", "Test knob", 102, 22, true);
        const auto result = learnPanel->onSave ? learnPanel->onSave (second, false) : juce::Result::fail ("no save callback");
        check (result.wasOk() && workspace.audibleState().midiBindings.size() == 2,
               "Multiple parameter assignments coexist in one preset");
    }
    tools.close (Tool::midiAssignment);
}

// Snapshots the dialog content at dialogScale and writes it as a PNG into the run folder. The
// write result is not checked.
void ProductRun::writeDialogPicture (juce::Component& content, const juce::String& fileName)
{
    // The dialog's own look stays: the picture shows the dialog as it opened.
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, dialogScale);
    [[maybe_unused]] const bool written = writeSnapshotPng (image, folder.getChildFile (fileName));
}

} // namespace ombrel
