/*
 * Exercises the welcome tour of a real workspace shown in a window. The Tour fixture opens the
 * tour with a callback that records each tutorial-step word. Its press and act methods show a step
 * and click one of that step's buttons by its text. The tests check that asking again reuses one
 * hidden dialog, and that the early steps hide the tour behind a Return to tour button. They also
 * check that the controller, tone browser and practice steps put their windows inside a
 * TourFeatureFrame, and that Skip tour and Start playing report their word and close the tour.
 */
#include <gtest/gtest.h>

#include <memory>

#include "InspectorTestSupport.h"
#include "panels/PracticePanel.h"
#include "services/WelcomeTour.h"
#include "support/TempHome.h"
#include "tone3000/Tone3000Panel.h"

namespace workspaceTourTest
{
using ombrel::MainComponent;
using ombrel::WelcomeTourPanel;
using namespace korvane::test;

namespace
{
// Searches depth first: each child is tested before its own children, so if two buttons carry the
// same text, the first in child order wins. Returns nullptr when nothing matches.
juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** A self-check workspace in a window, its tour open and every tutorial step it reports recorded. */
struct Tour
{
    Tour()
    {
        MainComponent::WindowCallbacks callbacks;
        callbacks.onTutorialStep = [this] (const juce::String& word) { reports.add (word); };
        w.setWindowCallbacks (std::move (callbacks));
        // Runs only after the callbacks are in place, so the "start" report it makes lands in
        // reports.
        w.showWelcomeTour();
    }

    // Looks the dialog up on every call and dereferences the result, so it is only for moments
    // when the tour window exists, whether open or hidden.
    ombrel::WelcomeTourDialog& dialog() { return *toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour); }

    /** Shows a step and presses the tour button with this text, as the player would. */
    void press (int step, const juce::String& text)
    {
        // Showing the step first puts that step's buttons in place; the visibility assertion then
        // checks the button a player would actually see.
        dialog().getPanel().showStep (step);
        auto* button = findButton (dialog().getPanel(), text);
        // A failed ASSERT here returns from press only, so the calling test carries on and fails
        // on its own later checks.
        ASSERT_NE (button, nullptr) << text;
        ASSERT_TRUE (button->isVisible()) << text;
        button->triggerClick();
        settle();
    }

    // Presses the step's own action button, taking its text from WelcomeTourPanel::steps, so step
    // must index into that table.
    void act (int step) { press (step, WelcomeTourPanel::steps[(size_t) step].action); }

    // Members are built in declaration order: JUCE's GUI first, then the temporary home and
    // edition before the workspace is created, and the window last. They are destroyed in reverse,
    // so the window goes before the workspace.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    std::unique_ptr<MainComponent> workspace = std::make_unique<MainComponent> (true, true);
    MainComponent& w = *workspace;
    WorkspaceWindow window { w };
    juce::StringArray reports;
};
} // namespace

TEST (WorkspaceTour, OneTourAtATimeReportsItsStartOnce)
{
    Tour t;
    auto* first = toolWindow<ombrel::WelcomeTourDialog> (t.w, Tool::tour);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (&first->getLookAndFeel(), &t.w.getLookAndFeel());

    // Hiding the dialog and asking again must bring back the same object, with still only one
    // "start" reported.
    first->setVisible (false);
    t.w.showWelcomeTour();
    EXPECT_EQ (toolWindow<ombrel::WelcomeTourDialog> (t.w, Tool::tour), first);
    EXPECT_TRUE (first->isVisible()) << "asking again shows the hidden tour";
    EXPECT_EQ (t.reports, juce::StringArray ({ "start" }));

    // The workspace takes its tour with it.
    const juce::Component::SafePointer<ombrel::WelcomeTourDialog> kept (first);
    // The window lets go of its content before the workspace is destroyed; the SafePointer then
    // shows that the dialog went with the workspace.
    t.window.window.clearContentComponent();
    t.workspace.reset();
    EXPECT_EQ (kept.getComponent(), nullptr);
}

TEST (WorkspaceTour, TheFirstStepsShowTheWorkspaceAndReturnToTourBringsTheTourBack)
{
    Tour t;
    auto& w = t.w;
    closeDetailArea (w);
    w.resized();

    struct Case
    {
        int step;
        bool detailOpen;
        int selectedPort;
    };
    // Each step sets the detail area as listed. -1 is the selected port expected while step 2
    // shows the effect's controls, and the port is checked only when the area is open.
    const Case cases[] {
        { 0, true, 0 },   // the inspector on Input
        { 1, false, 0 },  // the whole board
        { 2, true, -1 },  // the selected effect's controls
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        t.act (c.step);
        EXPECT_EQ (ombrel::SelfCheckAccess::detailOpen (w), c.detailOpen);
        if (c.detailOpen)
        {
            EXPECT_EQ (ombrel::SelfCheckAccess::selectedPort (w), c.selectedPort);
        }
        EXPECT_EQ (ombrel::SelfCheckAccess::ioViewport (w).isVisible(), c.step == 0) << "the port editor shows only for Input";
        EXPECT_FALSE (t.dialog().isVisible()) << "the tour steps aside";
        ASSERT_TRUE (ombrel::WorkspaceTestAccess::tourButton (w).isShowing());
        EXPECT_EQ (ombrel::WorkspaceTestAccess::tourButton (w).getButtonText(), "Return to tour");

        // Clicking Return to tour through the window hides that button again and shows the tour,
        // so the next case starts from the tour.
        t.window.click (ombrel::WorkspaceTestAccess::tourButton (w));
        settle();
        EXPECT_FALSE (ombrel::WorkspaceTestAccess::tourButton (w).isVisible());
        EXPECT_TRUE (t.dialog().isVisible());
    }
    EXPECT_EQ (t.reports, juce::StringArray ({ "start" })) << "showing a feature is no tutorial step";
}

TEST (WorkspaceTour, TheControllerToneBrowserAndPracticeStepsOpenTheirWindowsInsideTheTourFrame)
{
    Tour t;
    auto& w = t.w;

    // Steps run out of order: 5, then 3, then 4. Each opens a tool window whose content is the
    // tour's frame around the feature, while the dialog hides and keeps that window as its
    // explored feature.
    t.act (5);
    auto* controllers = toolWindow<ombrel::ControllerDialog> (w, Tool::controller);
    ASSERT_NE (controllers, nullptr);
    EXPECT_EQ (t.dialog().getExploredFeature(), controllers);
    EXPECT_FALSE (t.dialog().isVisible());
    auto* controllerFrame = dynamic_cast<ombrel::TourFeatureFrame*> (controllers->getContentComponent());
    ASSERT_NE (controllerFrame, nullptr) << "the controller settings are shown inside the tour's frame";
    EXPECT_EQ (controllerFrame->getFeature(), &controllers->panel());

    // Closing them brings the tour back.
    w.closeControllerSettings();
    // The tour comes back through the message loop, so messages are pumped until it shows, within
    // the given limit.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return t.dialog().isVisible(); }, 3000));

    t.act (3);
    auto* browser = toolWindow (w, Tool::toneBrowser);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (t.dialog().getExploredFeature(), browser);
    EXPECT_FALSE (t.dialog().isVisible());
    auto* frame = dynamic_cast<ombrel::TourFeatureFrame*> (browser->getContentComponent());
    ASSERT_NE (frame, nullptr) << "the browser is shown inside the tour's frame";
    EXPECT_EQ (frame->getFeature(), toolContent<ombrel::Tone3000Panel> (w, Tool::toneBrowser));
    snapshotToPng (*frame, snapshotFolder().getChildFile ("workspace-tour-tone-browser.png"));

    // Closing the browser brings the tour back.
    w.closeToneBrowser();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return t.dialog().isVisible(); }, 3000));

    t.act (4);
    auto* practice = toolWindow (w, Tool::practice);
    ASSERT_NE (practice, nullptr);
    EXPECT_EQ (t.dialog().getExploredFeature(), practice);
    EXPECT_FALSE (t.dialog().isVisible());
    auto* practiceFrame = dynamic_cast<ombrel::TourFeatureFrame*> (practice->getContentComponent());
    ASSERT_NE (practiceFrame, nullptr) << "the practice window is shown inside the tour's frame";
    EXPECT_NE (dynamic_cast<ombrel::PracticePanel*> (practiceFrame->getFeature()), nullptr);
    snapshotToPng (*practice, snapshotFolder().getChildFile ("workspace-tour-practice.png"));
}

TEST (WorkspaceTour, FinishingReportsTheWordAndClosesTheTour)
{
    struct Case
    {
        int step;
        const char* button;
        const char* word;
    };
    const Case cases[] { { 2, "Skip tour", "skip" }, { 6, "Start playing", "complete" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        Tour t;
        // Step 0 steps the tour aside and shows the Return to tour button; the dialog is then made
        // visible again so its buttons can be pressed.
        t.act (0);
        ASSERT_TRUE (ombrel::WorkspaceTestAccess::tourButton (t.w).isVisible());
        t.dialog().setVisible (true);

        t.press (c.step, c.button);
        EXPECT_EQ (t.reports, juce::StringArray ({ "start", c.word }));
        EXPECT_FALSE (ombrel::WorkspaceTestAccess::tourButton (t.w).isVisible());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow (t.w, Tool::tour) == nullptr; }, 2000));

        t.w.showWelcomeTour();
        // Index 2 comes after "start" and the finishing word, so it holds the report of the
        // reopened tour.
        EXPECT_EQ (t.reports[2], "start") << "a new tour starts afresh";
    }
}

} // namespace workspaceTourTest
