#include "app/MainComponent.h"

#include "services/AppUpdatesPanel.h"

// App updates in the workspace: the Settings button's badge and the What's new dialog.

namespace ombrel
{

void MainComponent::setAppUpdateState (const AppUpdateState& state)
{
    appUpdateState = state;

    // The look and feel draws the badge from this property.
    settingsButton.getProperties().set ("app-update-available", state.updateAvailable);
    settingsButton.setTooltip (state.updateAvailable ? "App update available. Settings > Help > What's new"
                                                     : "Audio, MIDI and performance settings");
    settingsButton.setDescription (state.updateAvailable ? "Settings, app update available" : "Settings");
    settingsButton.repaint();

    if (auto* dialog = updatesDialog.getComponent())
        if (auto* panel = dynamic_cast<AppUpdatesPanel*> (dialog->getContentComponent()))
            panel->setState (state);
}

} // namespace ombrel
