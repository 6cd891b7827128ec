#include "app/MainComponent.h"

// The welcome tour's steps in the workspace: they point at the workspace's own features. The account area owns
// the tour's window and adds the rest of what the tour may do.

namespace ombrel
{

WelcomeTourOperations MainComponent::tourOperations()
{
    WelcomeTourOperations operations;

    operations.showInput = [this] { selectPort (0); };
    operations.showBoard = [this] {
        if (detailOpen && closeButton.onClick)
            closeButton.onClick();
    };
    operations.showEffectControls = [this] {
        detailOpen = true;
        selectedPort = -1;
        refresh (true);
    };
    operations.showToneBrowser = [this] {
        showToneBrowser (-1, -1, -1, false, -1, 0);
        return juce::Component::SafePointer<juce::DialogWindow> (tools.find (Tool::toneBrowser));
    };
    operations.showPractice = [this] {
        showPractice();
        return juce::Component::SafePointer<juce::DialogWindow> (tools.find (Tool::practice));
    };
    operations.showControllers = [this] {
        showControllerSettings();
        return juce::Component::SafePointer<juce::DialogWindow> (tools.find (Tool::controller));
    };
    return operations;
}

} // namespace ombrel
