/*
 * Opens the MIDI learn dialog for one parameter and turns what it learns into an edit of the
 * audible preset, or lists the preset's bindings in a popup menu that reopens the dialog for the
 * chosen one. The dialog is refused while a preset change is pending or a pre-audition rig is
 * held. It records the road's request count on opening, and saveMidiBinding compares that count so
 * that a binding learned against one preset is never written into another. A saved binding
 * replaces any binding with the same target and instance, is checked by the router and by
 * Preset::valid, committed as an edit and handed to the router.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"
#include "ui/OmbrelLookAndFeel.h"

#include "midi/MidiLearnPanel.h"
#include "model/Preset.h"

// MIDI learn in the workspace: the "Assign MIDI" dialog and the list of the preset's assignments.

namespace ombrel
{

void MainComponent::showMidiAssignment (const juce::String& parameterKey, int instanceId)
{
    auto audible = audibleState();
    // In a routed rig a parameter lives in one voice: the one selected on the board.
    if (instanceId == 0 && audible.instanceRouting)
        instanceId = selectedInstanceId;

    // A pending preset request or a held pre-audition rig both mean the audible state is not the
    // rig that stays, so a binding learned now would belong to the wrong preset.
    if (road.requested() != 0 || road.rigBeforeAudition().has_value())
    {
        setMessage ("Finish the preset change or audition first.", true);
        return;
    }

    // Only one kind of learn may listen at a time.
    tools.close (Tool::midiAssignment);
    tools.close (Tool::controller);

    auto devices = MidiDeviceLists::system();
    if (midiInputsForTesting())
        devices.inputs = midiInputsForTesting();
    auto* panel = new MidiLearnPanel (engine.midiRouter, audible, parameterKey, instanceId, std::move (devices));
    panel->setLookAndFeel (lookAndFeel.get());

    // This is the count of preset requests made so far. saveMidiBinding refuses to save if any
    // request was made since, even one that has already landed, because the dialog still shows the
    // old preset's parameters.
    const auto requestsAtOpen = road.requestCount();
    panel->onSave = [this, requestsAtOpen] (const MidiBinding& binding, bool remove) {
        return saveMidiBinding (binding, remove, requestsAtOpen);
    };
    panel->onClose = [this] { tools.closeLater (Tool::midiAssignment); };

    tools.open (Tool::midiAssignment, [&] { return launchWorkspaceDialog (panel, "quillbeck korvane / Assign MIDI"); });
}

juce::Result MainComponent::saveMidiBinding (const MidiBinding& binding, bool remove, std::uint64_t requestsAtOpen)
{
    if (road.requested() != 0 || road.requestCount() != requestsAtOpen)
        return juce::Result::fail ("Preset changed. Close and assign again.");

    // One binding per target and instance: the new one replaces whatever the preset had.
    auto edited = audibleState();
    auto& list = edited.midiBindings;
    // This erase-remove drops every binding with this target and instance, so removal and
    // replacement share one path. With remove set, nothing is pushed back and the preset simply
    // loses the mapping.
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const MidiBinding& b) {
                                    return b.target == binding.target && b.instanceId == binding.instanceId;
                                }),
                list.end());

    if (! remove)
    {
        if (const auto check = engine.midiRouter.checkBinding (binding); check.failed())
            return check;
        list.push_back (binding);
    }

    // Validation covers the whole edited preset, not only the new binding, so a clash with a
    // mapping for another parameter is caught here.
    if (! Preset::valid (edited))
        return juce::Result::fail (
            "Check the range. This control may already be assigned to another parameter in this preset.");

    commitEdit (edited, false);
    // The router gets the edited list directly, so the mapping it acts on matches the preset that
    // was just committed.
    engine.midiRouter.setPresetBindings (edited.midiBindings, false);
    refresh (false);
    tools.closeLater (Tool::midiAssignment);
    setMessage (remove ? "Mapping removed. Save preset to keep this change."
                       : "MIDI assigned. Save preset to keep this mapping.",
                false);
    return juce::Result::ok();
}

void MainComponent::showMappingList()
{
    const auto bindings = audibleState().midiBindings;
    juce::PopupMenu menu;
    menu.addSectionHeader ("MIDI ASSIGNMENTS / CURRENT PRESET");
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        const auto& b = bindings[i];
        // Item ids start at 1 because a dismissed menu reports 0. The callback maps an id back to
        // its index as chosen - 1.
        menu.addItem ((int) i + 1, b.target + " / " + b.deviceName + " / Ch " + juce::String (b.channel) + " CC "
                                       + juce::String (b.cc));
    }
    if (bindings.empty())
        menu.addItem (999, "No assignments. Right-click an effect knob to learn.", false);

    juce::Component::SafePointer<MainComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                        [safe, bindings] (int chosen) {
                            // bindings is captured by value, so the range check and lookup use the
                            // list as it was when the menu opened, even if the preset changed
                            // meanwhile.
                            if (safe == nullptr || chosen < 1 || chosen > (int) bindings.size())
                                return;
                            const auto& b = bindings[(size_t) chosen - 1];
                            safe->showMidiAssignment (b.target, b.instanceId);
                        });
}

} // namespace ombrel
