#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"
#include "ui/OmbrelLookAndFeel.h"

#include "model/EditionWindow.h"

// The controller settings window of the workspace and the storage of what it applies.

namespace ombrel
{

namespace
{
constexpr const char* settingsNotSaved = "The settings could not be saved: this mapping is lost when the application closes.";
}

void MainComponent::showControllerSettings()
{
    usageFeature ("controllers");

    if (tools.bringToFront (Tool::controller))
        return;

    auto devices = MidiDeviceLists::system();
    if (midiInputsForTesting())
        devices.inputs = midiInputsForTesting();

    auto* dialog = new ControllerDialog (engine.midiRouter, this, std::move (devices));
    tools.open (Tool::controller, [dialog] { return dialog; });
    applyNativeWindowTheme (*dialog);
    dialog->setLookAndFeel (lookAndFeel.get());

    dialog->onClose = [this] { closeControllerSettings(); };

    // Both keys are written on every apply; one failed write is enough for the player to be told once.
    auto saveFailed = std::make_shared<bool> (false);
    auto& panel = dialog->panel();
    panel.onFootConfigApplied = [this, saveFailed] (const FootController::Config& foot) {
        *saveFailed = ! storeControllerSetting ("footController", FootController::encodeConfig (foot));
    };
    panel.onMidiConfigApplied = [this, saveFailed] (const juce::var& config) {
        const bool stored = storeControllerSetting ("midiRouter", config);
        if (! *saveFailed && stored)
            return;
        *saveFailed = false;
        if (auto* open = tools.findContent<ControllerPanel> (Tool::controller))
            open->addToStatus (settingsNotSaved);
        setMessage (juce::String ("Mapping applied. ") + settingsNotSaved, true);
    };

    panel.setActiveSlot (road.bank().selectedSlot);
    dialog->setVisible (true);
    dialog->toFront (true);
}

void MainComponent::closeControllerSettings()
{
    auto* dialog = tools.find<ControllerDialog> (Tool::controller);
    if (dialog == nullptr)
        return;

    if (auto* panel = tools.findContent<ControllerPanel> (Tool::controller))
        panel->releaseAllTests();
    dialog->setVisible (false);

    // Called from the window's own button or the panel's "Done": the window goes once that call has returned.
    tools.closeLater (Tool::controller);
}

bool MainComponent::storeControllerSetting (const char* key, const juce::var& config)
{
    if (isolated)
        return true;

    settings.setValue (key, Json::toMultiLineText (config));
    return settings.saveIfNeeded();
}

} // namespace ombrel
