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

    if (tools.bringToFront (Tool::tuner))
        return;

    tunerSavedMute = engine.tunerMute.load();
    tunerSavedBypass = engine.tunerBypass.load();
    setTunerMode (0);

    auto* tuner = new TunerDialog (this);
    tools.open (Tool::tuner, [tuner] { return tuner; });
    tuner->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    tuner->panel->onOutputModeChanged = [self] (int mode) {
        if (self != nullptr)
            self->setTunerMode (mode);
    };
    // The dialog calls this from inside its own handlers: it is destroyed later, once they have returned.
    tuner->onClose = [self] {
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->closeTuner();
        });
    };

    tuner->panel->setReading (engine.tunerFrequency.load(), engine.tunerConfidence.load());
    tuner->setVisible (true);
    applyNativeWindowTheme (*tuner);
    tuner->toFront (true);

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
    // Kept by the open state rather than the window: the workspace's end closes every tool window first, and
    // the flags the tuner found still go back then.
    if (! tunerOpen)
        return;

    if (auto* tuner = tools.find<TunerDialog> (Tool::tuner))
        tuner->setLookAndFeel (nullptr);
    tools.close (Tool::tuner);

    engine.tunerMute.store (true);
    engine.tunerBypass.store (tunerSavedBypass);
    engine.tunerMute.store (tunerSavedMute);

    tunerOpen = false;
    tunerButton.setToggleState (false, juce::dontSendNotification);
}

} // namespace ombrel
