#include "app/MainComponent.h"

#include "model/EditionWindow.h"
#include "panels/TunerPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The tuner window. While it is open the engine's tuner flags belong to it; what they were before is kept and
// put back when it closes, so a player who had muted the output finds it muted again.

namespace ombrel
{

void MainComponent::showTuner()
{
    usageFeature ("tuner");

    if (tunerDialog != nullptr)
    {
        tunerDialog->toFront (true);
        return;
    }

    tunerSavedMute = engine.tunerMute.load();
    tunerSavedBypass = engine.tunerBypass.load();
    setTunerMode (0);

    tunerDialog = std::make_unique<TunerDialog> (this);
    tunerDialog->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    tunerDialog->panel->onOutputModeChanged = [self] (int mode) {
        if (self != nullptr)
            self->setTunerMode (mode);
    };
    // The dialog calls this from inside its own handlers: it is destroyed later, once they have returned.
    tunerDialog->onClose = [self] {
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->closeTuner();
        });
    };

    tunerDialog->panel->setReading (engine.tunerFrequency.load(), engine.tunerConfidence.load());
    tunerDialog->setVisible (true);
    applyNativeWindowTheme (*tunerDialog);
    tunerDialog->toFront (true);

    tunerOpen = true;
    tunerButton.setToggleState (true, juce::dontSendNotification);
    setMessage ("Tuner open. Choose mute, dry input, or your full rig.", false);
}

void MainComponent::setTunerMode (int mode)
{
    // Muted first, so the switch between dry input and rig is never heard half-made.
    engine.tunerMute.store (true);
    engine.tunerBypass.store (mode == 1);
    engine.tunerMute.store (mode == 0);
}

void MainComponent::closeTuner()
{
    if (tunerDialog == nullptr)
        return;

    tunerDialog->setLookAndFeel (nullptr);
    tunerDialog.reset();

    engine.tunerMute.store (true);
    engine.tunerBypass.store (tunerSavedBypass);
    engine.tunerMute.store (tunerSavedMute);

    tunerOpen = false;
    tunerButton.setToggleState (false, juce::dontSendNotification);
}

} // namespace ombrel
