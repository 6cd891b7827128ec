#include "app/MainComponent.h"

#include "app/WorkspaceSupport.h"
#include "model/ThemeColour.h"
#include "services/AppUpdatesPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// App updates in the workspace: the Settings button's badge and the What's new dialog.

namespace ombrel
{
using workspace::postClose;

void MainComponent::setAppUpdateState (const AppUpdateState& state)
{
    appUpdateState = state;

    // The look and feel draws the badge from this property.
    settingsButton.getProperties().set ("app-update-available", state.updateAvailable);
    settingsButton.setTooltip (state.updateAvailable ? "App update available. Settings > Help > What's new"
                                                     : "Audio, MIDI and performance settings");
    settingsButton.setDescription (state.updateAvailable ? "Settings, app update available" : "Settings");
    settingsButton.repaint();

    if (auto* dialog = tools.find (Tool::updates))
        if (auto* panel = dynamic_cast<AppUpdatesPanel*> (dialog->getContentComponent()))
            panel->setState (state);
}

void MainComponent::showAppUpdates()
{
    if (tools.bringToFront (Tool::updates))
        return;

    auto* panel = new AppUpdatesPanel(); // owned by the dialog
    panel->setLookAndFeel (lookAndFeel.get());
    panel->setState (appUpdateState);
    const juce::Component::SafePointer<MainComponent> self (this);
    panel->onCheckForUpdates = [self] {
        if (self != nullptr && self->onCheckForUpdates)
            self->onCheckForUpdates();
    };
    panel->onClose = [self] {
        if (self != nullptr)
            postClose (self->tools.find (Tool::updates));
    };
    tools.open (Tool::updates, [&] {
        return launchWorkspaceDialog (panel, "quillbeck korvane / What's new", productColour (0xff0e111a), true);
    });

    // Notes that were never fetched would show an empty page: the first opening asks for them.
    if (onCheckForUpdates && ! appUpdateState.checking && ! appUpdateState.checked)
        onCheckForUpdates();
}

} // namespace ombrel
