#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "model/ThemeColour.h"
#include "panels/LiveSetPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The live set window. Its file sits beside the banks; a file that does not load stays untouched and opens no
// window, so nothing the player does can overwrite it with an empty list.

namespace ombrel
{

void MainComponent::showLiveSet()
{
    if (tools.bringToFront (Tool::liveSet))
        return;

    const auto file = bankFile.getSiblingFile ("live-setlist.json");
    const auto edition = workspace::runningEdition();

    LiveSet set;
    set.name = "My setlist";
    set.product = edition;
    if (file.existsAsFile())
    {
        if (const auto loaded = LiveSet::load (file, edition, set); loaded.failed())
        {
            setMessage (loaded.getErrorMessage(), true);
            return;
        }
    }

    juce::Component::SafePointer<MainComponent> self (this);
    auto* panel = new LiveSetPanel (std::move (set), [self] {
        if (self == nullptr)
            return State();
        return self->audibleState();
    });
    panel->setLookAndFeel (lookAndFeel.get());
    panel->onSave = [file] (const LiveSet& changed) { return changed.save (file); };
    // A scene is a rig of its own, not the preset of a bank slot.
    panel->onRecall = [self] (const State& scene) {
        if (self != nullptr)
            self->applyPreset (scene, -1, -1);
    };

    tools.open (Tool::liveSet, [&] {
        return launchWorkspaceDialog (panel, "quillbeck korvane / Live setlist & scenes",
                                      productColour (0xff141c2b), true);
    });
}

} // namespace ombrel
