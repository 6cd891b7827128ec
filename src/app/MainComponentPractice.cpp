#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "panels/MetronomePanel.h"
#include "panels/PracticePanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The practice and metronome windows. Both write the engine's practice values themselves; the workspace only
// starts takes, turns the practice tempo into an edit of the rig and keeps the looper's foot mode.

namespace ombrel
{
using workspace::brandingColour;

void MainComponent::showPractice()
{
    usageFeature ("practice");

    if (tools.bringToFront (Tool::practice))
        return;

    auto* panel = new PracticePanel (engine, looperFootMode);
    panel->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    panel->onStartRecording = [self] (int seconds) {
        if (self != nullptr)
            self->startRecording (seconds);
    };
    // The tempo is part of the rig: a change is one undo step like any other edit.
    panel->onTempoChanged = [self] (float bpm) {
        if (self == nullptr)
            return;
        auto rig = self->audibleState();
        rig.bpm = bpm;
        self->commitEdit (rig, false);
        self->refresh (false);
    };
    panel->onLooperFootModeChanged = [self] (bool on) {
        if (self == nullptr)
            return;
        self->looperFootMode = on;
        self->settings.setValue ("looperFootMode", on);
        self->settings.saveIfNeeded();
    };
    // The panel's own events, the stop of a take among them.
    panel->recordUsage = [] (const juce::String& name, const juce::var& properties) {
        if (name == "practice_action")
            usagePractice (properties.getProperty ("action", {}).toString().toRawUTF8());
    };

    tools.open (Tool::practice, [&] {
        auto* dialog = launchWorkspaceDialog (panel, "quillbeck korvane / Practice & Record", brandingColour (1), true,
                                              true);
        if (dialog != nullptr)
            dialog->setResizeLimits (760, 600, 1280, 900);
        return dialog;
    });
}

void MainComponent::showMetronome()
{
    if (tools.bringToFront (Tool::metronome))
        return;

    auto* panel = new MetronomePanel (engine);
    panel->setLookAndFeel (lookAndFeel.get());
    tools.open (Tool::metronome, [&] { return launchWorkspaceDialog (panel, "quillbeck korvane / Metronome"); });
}

} // namespace ombrel
