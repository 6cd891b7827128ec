#include "WelcomeTour.h"

#include "model/EditionWindow.h"

namespace ombrel
{
void installWelcomeTourCallbacks (WelcomeTourDialog& dialog, juce::Component& workspace, WelcomeTourOperations operations)
{
    using Tour = juce::Component::SafePointer<WelcomeTourDialog>;
    using Workspace = juce::Component::SafePointer<juce::Component>;
    const auto ops = std::make_shared<const WelcomeTourOperations> (std::move (operations));
    auto& panel = dialog.getPanel();

    panel.onFinished = [ops, tour = Tour (&dialog), owner = Workspace (&workspace)] (const juce::String& word) {
        if (owner != nullptr)
        {
            if (ops->setReturnButtonVisible)
                ops->setReturnButtonVisible (false);
            if (ops->reportStep)
                ops->reportStep (word);
        }
        // The report comes from inside the tour's own handlers: the window goes once they have returned.
        juce::MessageManager::callAsync ([tour] { delete tour.getComponent(); });
    };

    panel.onShowFeature = [ops, tour = Tour (&dialog), owner = Workspace (&workspace)] (int index) {
        if (owner == nullptr)
            return;

        // Steps 1 to 3 show their feature in the workspace itself: the tour steps aside until its
        // "Return to tour" button is pressed.
        const std::function<void()>* inWorkspace = index == 0 ? &ops->showInput
                                                 : index == 1 ? &ops->showBoard
                                                 : index == 2 ? &ops->showEffectControls
                                                              : nullptr;
        if (inWorkspace != nullptr)
        {
            if (! *inWorkspace)
                return;
            (*inWorkspace)();
            if (owner == nullptr)
                return;
            if (auto* t = tour.getComponent())
                t->setVisible (false);
            if (ops->setReturnButtonVisible)
                ops->setReturnButtonVisible (true);
            if (ops->bringMainWindowToFront)
                ops->bringMainWindowToFront();
            return;
        }

        // Steps 4 to 6 open a dialog of their own, which the tour wraps while it waits for it to close.
        const std::function<juce::Component::SafePointer<juce::DialogWindow>()>* opener = index == 3 ? &ops->showToneBrowser
                                                                                        : index == 4 ? &ops->showPractice
                                                                                        : index == 5 ? &ops->showControllers
                                                                                                     : nullptr;
        if (opener == nullptr || ! *opener)
            return;
        const auto feature = (*opener)();
        if (auto* t = tour.getComponent(); t != nullptr && owner != nullptr)
            t->explore (feature.getComponent());
    };
}

void showWelcomeTour (juce::Component::SafePointer<WelcomeTourDialog>& tour, juce::Component& workspace,
                      WelcomeTourOperations operations)
{
    if (auto* open = tour.getComponent())
    {
        open->setVisible (true);
        open->toFront (true);
        return;
    }

    if (operations.reportStep)
        operations.reportStep ("start");

    auto* dialog = new WelcomeTourDialog (&workspace); // owned by the workspace through `tour`, or by its own report
    tour = dialog;
    dialog->setLookAndFeel (&workspace.getLookAndFeel());
    installWelcomeTourCallbacks (*dialog, workspace, std::move (operations));
    dialog->setVisible (true);
    applyNativeWindowTheme (*dialog);
    dialog->toFront (true);
}
} // namespace ombrel
