#include "app/MainComponent.h"

// The welcome tour in the workspace: the tour's steps point at the workspace's own features.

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

    operations.setReturnButtonVisible = [this] (bool visible) { tourButton.setVisible (visible); };
    operations.reportStep = [this] (const juce::String& word) {
        if (onTutorialStep)
            onTutorialStep (word);
    };
    operations.bringMainWindowToFront = [this] {
        if (auto* window = getTopLevelComponent())
            window->toFront (true);
    };
    return operations;
}

void MainComponent::showWelcomeTour()
{
    // A tour hidden behind "Return to tour" shows again.
    if (auto* open = tools.find<WelcomeTourDialog> (Tool::tour))
        open->setVisible (true);

    tools.open (Tool::tour, [this] {
        juce::Component::SafePointer<WelcomeTourDialog> tour;
        ombrel::showWelcomeTour (tour, *this, tourOperations());
        return tour.getComponent();
    });
}

void MainComponent::returnToTour()
{
    tourButton.setVisible (false);
    if (auto* tour = tools.find<WelcomeTourDialog> (Tool::tour))
        tour->setVisible (true);
    tools.bringToFront (Tool::tour);
}

} // namespace ombrel
