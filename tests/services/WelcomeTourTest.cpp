/*
 * Drives the welcome tour dialog through its panel and checks it: stepping with Next and Back,
 * clamping the step index, reporting "skip" or "complete" once through onFinished, per-edition
 * colours, and wrapping a feature dialog's content in a TourFeatureFrame with a footer that is
 * undone when the tour is destroyed. The fixture builds a 1200 by 800 workspace and an on-screen
 * tour in SetUp and deletes the tour in TearDown. The owner subclass installs recording operations
 * with installWelcomeTourCallbacks, so tests can compare the order of workspace calls. Hiding,
 * reappearing and deletion happen on later message-loop ticks, so most checks pump the queue
 * first.
 */
#include "panels/PanelTestSupport.h"
#include "services/WelcomeTour.h"
#include "PanelLookup.h"
#include "PixelChecks.h"
#include "model/EditionWindow.h"
#include "model/ProductBranding.h"

#include <gtest/gtest.h>

namespace welcome_tour_test
{
using korvane::test::OnScreen;
using korvane::test::ScopedEdition;
using korvane::test::pumpMessagesUntil;
using korvane::test::pixels::near;
using korvane::test::pixels::shows;
using ombrel::TourFeatureFrame;
using ombrel::WelcomeTourDialog;
using ombrel::WelcomeTourOperations;
using ombrel::WelcomeTourPanel;
using DialogRef = juce::Component::SafePointer<juce::DialogWindow>;

/** Stands in for a feature panel: a plain component of a known size. */
struct FeatureContent : juce::Component
{
    // The size is fixed so frame tests can do the arithmetic: a 420 by 300 content gives a 420 by
    // 356 frame, which is 56 pixels of footer below it.
    FeatureContent (int w, int h) { setSize (w, h); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
};

/** A real dialog standing in for the TONE3000, practice or controller dialog: it owns its content, has the
    framework's own title bar and close button, and hides when closed, as a launched dialog does. */
std::unique_ptr<juce::DialogWindow> featureDialog (const juce::String& name, int w, int h)
{
    // The title bar is the framework's own rather than native, so getCloseButton() returns a
    // button that a test can click.
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "quillbeck korvane / " + name;
    options.content.setOwned (new FeatureContent (w, h));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // create() builds the window without showing it, and the returned unique_ptr owns it until the
    // test's scope ends.
    std::unique_ptr<juce::DialogWindow> dialog (options.create());
    dialog->setVisible (true);
    return dialog;
}

// Each test gets one tour; tests that need several fresh tours call TearDown and SetUp themselves.
class WelcomeTourTest : public ::testing::Test
{
protected:
    // Declared first, so the GUI system is initialised before the other members are built and shut
    // down after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::OmbrelLookAndFeel lookAndFeel;
    // Passed to the tour as its owner; the workspace test resets it to check what happens without
    // one.
    std::unique_ptr<juce::Component> workspace = std::make_unique<juce::Component>();
    // Becomes null once the tour is deleted, whether by TearDown or by the tour itself after a
    // report; tests poll it for that.
    juce::Component::SafePointer<WelcomeTourDialog> tour;
    // Each word passed to onFinished, in order, so tests can check that a tour reports exactly
    // once.
    std::vector<juce::String> reports;

    void SetUp() override
    {
        workspace->setSize (1200, 800);
        // The fixture owns this window until TearDown, unless installed callbacks make the tour
        // delete itself first.
        tour = new WelcomeTourDialog (workspace.get());
        // The display's focus-in for a shown window can be handled after the test has clicked a button: a
        // window that wants the focus would then take it from the button, one that does not leaves it there.
        tour->setWantsKeyboardFocus (false);
        tour->setLookAndFeel (&lookAndFeel);
        // Hooked before the window is shown, so no report can be missed.
        panel().onFinished = [this] (const juce::String& word) { reports.push_back (word); };
        tour->setVisible (true);
        // ASSERT in SetUp stops the test when the window does not reach the screen within the
        // bound.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return tour->isShowing(); }, 2000));
    }

    void TearDown() override
    {
        // When the tour has already deleted itself the SafePointer is null, and deleting null does
        // nothing.
        delete tour.getComponent();
        // The predicate is never true, so this only runs the queue for the whole bound, letting
        // messages posted by the deleted window drain before the next test.
        pumpMessagesUntil ([] { return false; }, 20);
    }

    WelcomeTourPanel& panel() { return tour->getPanel(); }

    juce::Button& button (const juce::String& text) { return korvane::test::lookup::button (*tour, text); }

    juce::Button* actionButton()
    {
        // Takes the steps' action texts in table order and returns the first button in the tour
        // that carries one. On the last step the action text is empty, so the result is nullptr or
        // a hidden button.
        for (const auto& step : WelcomeTourPanel::steps)
            if (juce::String (step.action).isNotEmpty())
                if (auto* found = korvane::test::findButton (*tour, step.action))
                    return found;
        return nullptr;
    }

    static void click (juce::Component& target)
    {
        // Pumps after the click so that handlers posted to the queue have run before the test
        // checks anything.
        OnScreen::click (target);
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // Goes through the peer, as a real key press does, so Escape reaches whichever component has
    // the focus; the result tells whether anything handled it.
    bool escape() { return tour->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); }

    /** The window manager's close request, as the native title bar's close button sends it. */
    void closeWindow() { tour->getPeer()->handleUserClosingWindow(); }

    // Rendered at scale 1.0, so image pixels match panel coordinates in the colour checks.
    juce::Image render() { return panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f); }

    bool tourBackWithinBound()
    {
        // The tour reappears only on a later tick after the feature closes, and it may have been
        // deleted, so both null and visibility are checked while polling.
        return pumpMessagesUntil ([this] { return tour != nullptr && tour->isVisible(); }, 2000);
    }
};

TEST_F (WelcomeTourTest, WindowAndPanelAsBuilt)
{
    // Button bounds are in the panel's coordinates, which start at the top left of the 760 by 442
    // content.
    EXPECT_EQ (tour->getName(), "quillbeck korvane / Quick tour");
    EXPECT_TRUE (tour->isUsingNativeTitleBar());
    EXPECT_FALSE (tour->isResizable());
    EXPECT_EQ (panel().getWidth(), 760);
    EXPECT_EQ (panel().getHeight(), 442);
    EXPECT_EQ (tour->getContentComponent()->getBounds().getWidth(), 760);
    EXPECT_EQ (button ("Skip tour").getBounds(), juce::Rectangle<int> (24, 387, 120, 34));
    EXPECT_EQ (button ("Skip tour").getTitle(), "Skip tutorial at any time");
    EXPECT_EQ (button ("Back").getBounds(), juce::Rectangle<int> (522, 387, 96, 34));
    EXPECT_EQ (button ("Next").getBounds(), juce::Rectangle<int> (630, 387, 106, 34));
    EXPECT_EQ (button ("Show Input").getBounds(), juce::Rectangle<int> (222, 325, 202, 30));
}

TEST_F (WelcomeTourTest, NextAndBackWalkTheSevenSteps)
{
    // Index i is step i; the seventh step has no action, written as an empty text.
    const char* actions[] { "Show Input", "Show the board", "Show effect controls", "Explore TONE3000",
                            "Open Practice", "Open Controllers", "" };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (panel().currentStep(), i);
        EXPECT_EQ (panel().getTitle(), "Korvane quick tour, step " + juce::String (i + 1) + " of 7");
        // Back is disabled only on the first step.
        EXPECT_EQ (button ("Back").isEnabled(), i > 0);
        auto* action = actionButton();
        if (i < 6)
        {
            ASSERT_NE (action, nullptr);
            EXPECT_EQ (action->getButtonText(), actions[i]);
            EXPECT_TRUE (action->isVisible());
        }
        else
        {
            EXPECT_TRUE (action == nullptr || ! action->isVisible()) << "step 7 has no action button";
        }
        korvane::test::snapshot (panel(), "welcome-tour-step-" + juce::String (i + 1));
        if (i < 6)
            click (button ("Next"));
    }

    // From the last step, Back goes to step 5 and the forward button reads "Next" again; on step 6
    // it reads "Start playing".
    click (button ("Back"));
    EXPECT_EQ (panel().currentStep(), 5);
    EXPECT_EQ (button ("Next").getButtonText(), "Next");
    click (button ("Next"));
    EXPECT_TRUE (reports.empty());

    click (button ("Start playing"));
    EXPECT_EQ (reports, std::vector<juce::String> { "complete" });
    // A second finish click and an Escape after completion must add nothing to reports.
    click (button ("Start playing"));
    EXPECT_TRUE (escape());
    EXPECT_EQ (reports, std::vector<juce::String> { "complete" }) << "a tour ends once";
    EXPECT_TRUE (tour->isVisible()) << "reporting does not close the window";
}

TEST_F (WelcomeTourTest, ShowStepClampsTheIndex)
{
    const struct
    {
        int asked, shown;
        bool backEnabled;
    } cases[] = { { 9, 6, true }, { -3, 0, false }, { 3, 3, true }, { 0, 0, false }, { 6, 6, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        panel().showStep (c.asked);
        EXPECT_EQ (panel().currentStep(), c.shown);
        EXPECT_EQ (button ("Back").isEnabled(), c.backEnabled);
        EXPECT_EQ (panel().getTitle(), "Korvane quick tour, step " + juce::String (c.shown + 1) + " of 7");
        // "Start playing" exists only on the last step.
        EXPECT_EQ (korvane::test::findButton (*tour, "Start playing") != nullptr, c.shown == 6);
    }
}

TEST_F (WelcomeTourTest, EveryWayOutReportsSkipOnce)
{
    const struct
    {
        const char* name;
        std::function<void()> first, second;
    } cases[] = {
        { "Escape twice", [this] { EXPECT_TRUE (escape()); }, [this] { EXPECT_TRUE (escape()); } },
        { "Skip, then the close button", [this] { click (button ("Skip tour")); }, [this] { closeWindow(); } },
        { "close button, then Skip", [this] { closeWindow(); }, [this] { click (button ("Skip tour")); } },
        { "Escape with a button focused, then the close button",
          [this] {
              click (button ("Next")); // the button takes the focus; Escape reaches the panel through it
              EXPECT_TRUE (panel().hasKeyboardFocus (true));
              EXPECT_TRUE (escape());
          },
          [this] { closeWindow(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own fresh tour, because a tour that has reported once ignores every
        // later exit.
        TearDown();
        reports.clear();
        SetUp();
        c.first();
        c.second();
        // Lets the deferred handling of the second exit run before counting reports.
        pumpMessagesUntil ([] { return false; }, 20);
        EXPECT_EQ (reports, std::vector<juce::String> { "skip" });
        // Reporting "skip" only calls onFinished; hiding or deleting the window is left to whoever
        // owns it.
        EXPECT_TRUE (tour != nullptr && tour->isVisible()) << "the owner closes the window, not the tour";
    }

    // Keys other than Escape are left to others.
    EXPECT_FALSE (panel().keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (panel().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (WelcomeTourTest, TourColoursFollowTheEdition)
{
    // The note box and its text: the guitar's own 0xff9eacc2, the others' branding colour 6.
    const juce::Rectangle<int> noteText (238, 250, 470, 56);
    for (const auto flavor : { ombrel::guitar, ombrel::bass, ombrel::acoustic })
    {
        // The edition is changed for this iteration only, so one tour panel is rendered under each
        // edition in turn.
        const ScopedEdition edition (flavor);
        SCOPED_TRACE (flavor);
        const auto& brand = ombrel::productBranding (flavor);
        // Every edition renders the same step, so each sampled point falls on the same region.
        panel().showStep (1);
        const auto image = render();
        // Guitar note text uses a fixed colour, while the other editions use branding colour 6.
        EXPECT_TRUE (shows (image, noteText, flavor == ombrel::guitar ? 0xff9eacc2 : brand.colours[6]));
        EXPECT_TRUE (near (image.getPixelAt (740, 10), brand.colours[0])) << "background";
        EXPECT_TRUE (near (image.getPixelAt (100, 360), brand.colours[2])) << "sidebar";
        EXPECT_TRUE (near (image.getPixelAt (226, 241), brand.colours[3])) << "note box";
        EXPECT_TRUE (near (image.getPixelAt (400, 366), brand.colours[4])) << "footer line";
        EXPECT_TRUE (shows (image, { 222, 26, 502, 24 }, brand.colours[7])) << "kicker";
        EXPECT_TRUE (shows (image, { 222, 65, 502, 66 }, brand.colours[5])) << "title";
        // The slug is built from its pointer and its length, so it does not need a terminating
        // null.
        korvane::test::snapshot (panel(), juce::String ("welcome-tour-") + juce::String (brand.slug.data(), brand.slug.size()));
    }
}

TEST_F (WelcomeTourTest, FrameWrapsAFeatureWithAFooter)
{
    auto content = std::make_unique<FeatureContent> (420, 300);
    auto* feature = content.get();
    // The frame takes ownership of the content; the raw pointer is kept to check identity after
    // release.
    TourFeatureFrame frame (std::move (content), 3);
    int returns = 0;
    frame.onReturn = [&returns] { ++returns; };
    EXPECT_EQ (frame.getWidth(), 420);
    // 300 pixels of content plus the 56-pixel footer.
    EXPECT_EQ (frame.getHeight(), 356);
    EXPECT_EQ (feature->getBounds(), juce::Rectangle<int> (0, 0, 420, 300));
    auto* back = korvane::test::findButton (frame, "Return to tour");
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getBounds(), juce::Rectangle<int> (248, 312, 148, 32));
    EXPECT_EQ (back->getTitle(), "Close this feature and return to the current tutorial step");

    for (const auto flavor : { ombrel::guitar, ombrel::acoustic })
    {
        const ScopedEdition edition (flavor);
        const auto& brand = ombrel::productBranding (flavor);
        const auto image = korvane::test::snapshot (frame, flavor == ombrel::guitar ? "tour-frame-guitar" : "tour-frame-acoustic");
        // Row 300 is the first row below the 300-pixel content, where the footer line is drawn;
        // row 350 is inside the footer background.
        EXPECT_TRUE (near (image.getPixelAt (5, 350), brand.colours[2]));
        EXPECT_TRUE (near (image.getPixelAt (5, 300), brand.colours[4]));
        EXPECT_TRUE (shows (image, { 24, 314, 212, 26 }, flavor == ombrel::guitar ? 0xff9eacc2 : brand.colours[6]));
    }

    // The frame has to be on screen for the simulated click to reach its button.
    OnScreen screen (frame);
    click (*back);
    EXPECT_EQ (returns, 1);

    // releaseFeature hands back the same object, detached from the frame, and the frame then holds
    // none.
    auto taken = frame.releaseFeature();
    EXPECT_EQ (taken.get(), feature);
    EXPECT_EQ (feature->getParentComponent(), nullptr);
    EXPECT_EQ (frame.getFeature(), nullptr);
}

TEST_F (WelcomeTourTest, ExploringWrapsOnceAndTheTourReturnsWhenTheFeatureCloses)
{
    auto browser = featureDialog ("TONE3000", 420, 300);
    auto* content = browser->getContentComponent();
    const auto size = browser->getBounds().getHeight();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return browser->isShowing(); }, 2000));

    panel().showStep (3);
    // Exploring swaps the dialog's content for a frame around it, grows the window by the footer
    // and hides the tour.
    tour->explore (browser.get());
    auto* frame = dynamic_cast<TourFeatureFrame*> (browser->getContentComponent());
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getFeature(), content);
    // The window grows by exactly 56 while the content keeps its 300 pixels.
    EXPECT_EQ (browser->getHeight(), size + 56);
    EXPECT_EQ (content->getHeight(), 300);
    EXPECT_FALSE (tour->isVisible());
    EXPECT_EQ (tour->getExploredFeature(), browser.get());
    korvane::test::snapshot (*browser, "tour-explore-browser");

    // The frame's own "Return to tour" closes the feature; the tour comes back on its next tick.
    click (*korvane::test::findButton (*frame, "Return to tour"));
    // The return button closes the feature dialog itself; the tour shows again only on a later
    // tick.
    EXPECT_FALSE (browser->isVisible());
    EXPECT_TRUE (tourBackWithinBound());
    EXPECT_EQ (tour->getExploredFeature(), nullptr);

    // The workspace brings the same dialog to the front again: it is wrapped once, only the tour hides.
    browser->setVisible (true);
    tour->explore (browser.get());
    // A dialog that is already wrapped keeps its frame, so its height stays at size + 56 rather
    // than adding 56 again.
    EXPECT_EQ (browser->getContentComponent(), frame);
    EXPECT_EQ (frame->getFeature(), content);
    EXPECT_EQ (browser->getHeight(), size + 56);
    EXPECT_FALSE (tour->isVisible());

    // Its own close button also brings the tour back.
    auto* close = browser->getCloseButton();
    ASSERT_NE (close, nullptr);
    // The framework's close button hides the dialog; the tour notices this and comes back on the
    // step it left.
    click (*close);
    EXPECT_TRUE (tourBackWithinBound());
    EXPECT_EQ (panel().currentStep(), 3) << "the tour is back at the step it left";
}

TEST_F (WelcomeTourTest, DestroyingTheTourGivesTheFeatureItsContentBack)
{
    auto practice = featureDialog ("Practice", 500, 360);
    // These limits are what the wrap has to shift and later restore.
    practice->setResizeLimits (300, 200, 900, 700);
    auto* content = practice->getContentComponent();
    const auto bounds = practice->getBounds();

    tour->explore (practice.get());
    auto* constrainer = practice->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The wrap adds the footer to both height limits (200 to 256 and 700 to 756) and leaves the
    // width limits alone.
    EXPECT_EQ (constrainer->getMinimumHeight(), 256);
    EXPECT_EQ (constrainer->getMaximumHeight(), 756);
    EXPECT_EQ (constrainer->getMinimumWidth(), 300);
    EXPECT_EQ (constrainer->getMaximumWidth(), 900);
    EXPECT_EQ (practice->getWidth(), bounds.getWidth());
    EXPECT_EQ (practice->getHeight(), bounds.getHeight() + 56);

    // Destroying the tour while a feature is wrapped puts back the original content, size and
    // limits, and leaves the dialog shown.
    delete tour.getComponent();
    EXPECT_EQ (practice->getContentComponent(), content);
    EXPECT_EQ (practice->getWidth(), bounds.getWidth());
    EXPECT_EQ (practice->getHeight(), bounds.getHeight());
    EXPECT_EQ (constrainer->getMinimumHeight(), 200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 700);
    EXPECT_EQ (content->getParentComponent(), practice.get());
    EXPECT_TRUE (practice->isVisible());
}

TEST_F (WelcomeTourTest, ExploringNothingKeepsTheTourShown)
{
    // Exploring nullptr does nothing, so the tour stays visible.
    tour->explore (nullptr);
    EXPECT_TRUE (tour->isVisible());

    // Built without content and not added to the desktop; a dialog with no content component is
    // not wrapped.
    juce::DialogWindow empty ("quillbeck korvane / Empty", juce::Colours::black, true, false);
    tour->explore (&empty);
    EXPECT_TRUE (tour->isVisible());
    EXPECT_EQ (tour->getExploredFeature(), nullptr);
    EXPECT_EQ (empty.getContentComponent(), nullptr);
}

//==============================================================================
/** The workspace's operations, each recording its call; steps 4 to 6 answer with the stand-in dialogs. */
class WelcomeTourOwnerTest : public WelcomeTourTest
{
protected:
    // Built before SetUp runs, and each one is already shown by featureDialog.
    std::vector<juce::String> calls;
    std::unique_ptr<juce::DialogWindow> browser = featureDialog ("TONE3000", 420, 300);
    std::unique_ptr<juce::DialogWindow> practice = featureDialog ("Practice", 500, 360);
    std::unique_ptr<juce::DialogWindow> controllers = featureDialog ("Controllers", 460, 340);

    WelcomeTourOperations operations()
    {
        WelcomeTourOperations ops;
        // Each operation made by record only appends its name, so the order of calls can be
        // compared as a list of words.
        const auto record = [this] (const char* name) { return [this, name] { calls.push_back (name); }; };
        const auto opener = [this] (const char* name, juce::DialogWindow* dialog) {
            // Appends the name, shows the dialog as a workspace would, and returns a SafePointer
            // so the tour can explore it.
            return [this, name, dialog] {
                calls.push_back (name);
                dialog->setVisible (true);
                return DialogRef (dialog);
            };
        };
        ops.showInput = record ("input");
        ops.showBoard = record ("board");
        ops.showEffectControls = record ("effect");
        ops.showToneBrowser = opener ("browser", browser.get());
        ops.showPractice = opener ("practice", practice.get());
        ops.showControllers = opener ("controllers", controllers.get());
        ops.setReturnButtonVisible = [this] (bool shown) { calls.push_back (shown ? "return shown" : "return hidden"); };
        ops.reportStep = [this] (const juce::String& word) { calls.push_back ("report " + word); };
        ops.bringMainWindowToFront = record ("front");
        return ops;
    }

    // Connects the tour's steps and reports to these operations, with the workspace as owner.
    void install (WelcomeTourOperations ops) { ombrel::installWelcomeTourCallbacks (*tour, *workspace, std::move (ops)); }

    /** The action button of step `index`, pressed as a person would. */
    void act (int index)
    {
        // Expects a step that has an action button, 0 to 5; clicking needs the button to be found.
        panel().showStep (index);
        click (*actionButton());
    }
};

TEST_F (WelcomeTourOwnerTest, StepsCallTheWorkspaceInOrder)
{
    // Steps 0 to 2 call their operation, show the workspace's return button and bring the main
    // window to the front. Steps 3 to 5 only call their opener and then explore the dialog it
    // returns.
    install (operations());
    const struct
    {
        int index;
        std::vector<juce::String> calls;
        juce::DialogWindow* explored;
    } cases[] = {
        { 0, { "input", "return shown", "front" }, nullptr },
        { 1, { "board", "return shown", "front" }, nullptr },
        { 2, { "effect", "return shown", "front" }, nullptr },
        { 3, { "browser" }, browser.get() },
        { 4, { "practice" }, practice.get() },
        { 5, { "controllers" }, controllers.get() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        calls.clear();
        act (c.index);
        EXPECT_EQ (calls, c.calls);
        EXPECT_FALSE (tour->isVisible());
        EXPECT_EQ (tour->getExploredFeature(), c.explored);
        if (c.explored != nullptr)
        {
            EXPECT_NE (dynamic_cast<TourFeatureFrame*> (c.explored->getContentComponent()), nullptr);
            // Closing the feature ends the exploring and brings the tour back on its step.
            c.explored->closeButtonPressed();
            EXPECT_TRUE (tourBackWithinBound());
        }
        else
        {
            tour->setVisible (true); // what the workspace's "Return to tour" button does
        }
        // Neither path changes the step the tour was on.
        EXPECT_EQ (panel().currentStep(), c.index);
    }
    // Running actions never finishes the tour.
    EXPECT_TRUE (reports.empty());
}

TEST_F (WelcomeTourOwnerTest, AMissingOperationLeavesTheTourShown)
{
    auto ops = operations();
    // A null operation is skipped without a call, and an opener returning an empty DialogRef
    // counts as nothing to explore; in both cases the tour stays shown.
    ops.showControllers = nullptr;
    ops.showInput = nullptr;
    ops.showPractice = [this] {
        calls.push_back ("practice");
        return DialogRef(); // the workspace kept no dialog
    };
    install (std::move (ops));

    for (const int index : { 5, 0, 4 })
    {
        SCOPED_TRACE (index);
        act (index);
        EXPECT_TRUE (tour->isVisible());
        EXPECT_EQ (panel().currentStep(), index);
        EXPECT_EQ (tour->getExploredFeature(), nullptr);
    }
    // Only the practice opener ran, because the other two operations were null.
    EXPECT_EQ (calls, std::vector<juce::String> { "practice" });
    // Still 340, so the controllers dialog was never wrapped.
    EXPECT_EQ (controllers->getContentComponent()->getHeight(), 340) << "nothing wrapped";
}

TEST_F (WelcomeTourOwnerTest, FinishingReportsAndDeletesTheTourLater)
{
    for (const auto* way : { "skip", "complete" })
    {
        SCOPED_TRACE (way);
        calls.clear();
        // The tour deleted itself after the previous iteration's report, so a new one is built and
        // the callbacks are installed on it again.
        if (tour == nullptr)
            WelcomeTourTest::SetUp();
        install (operations());
        if (juce::String (way) == "complete")
            panel().showStep (6);
        // Clicked without pumping, so the state right after the handler returns can be checked.
        OnScreen::click (button (juce::String (way) == "skip" ? "Skip tour" : "Start playing"));

        // Still there when the button's handler has returned; gone once the queue has run.
        EXPECT_NE (tour, nullptr);
        // The return button is hidden before the word is reported.
        EXPECT_EQ (calls, (std::vector<juce::String> { "return hidden", "report " + juce::String (way) }));
        // The deletion was posted to the queue, so the window goes only once the queue runs.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return tour == nullptr; }, 2000));
    }
}

TEST_F (WelcomeTourOwnerTest, NothingRunsOnceTheWorkspaceIsGone)
{
    install (operations());
    // With the workspace gone, none of the installed operations run, and actions leave the tour
    // shown.
    workspace.reset();

    for (const int index : { 0, 3 })
    {
        act (index);
        EXPECT_TRUE (tour->isVisible());
    }
    click (button ("Skip tour"));
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (browser->getContentComponent()->getHeight(), 300) << "nothing wrapped";
    // The window still goes: nobody else would delete it now.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return tour == nullptr; }, 2000));
}

TEST_F (WelcomeTourOwnerTest, OpeningReportsStartOncePerWindow)
{
    // Deleting the fixture's tour nulls the reference, so showWelcomeTour must build a new one.
    delete tour.getComponent();
    workspace->setLookAndFeel (&lookAndFeel);

    // Building a window reports "start" and gives it the workspace's look and feel.
    ombrel::showWelcomeTour (tour, *workspace, operations());
    ASSERT_NE (tour, nullptr);
    auto* first = tour.getComponent();
    EXPECT_EQ (calls, std::vector<juce::String> { "report start" });
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (&first->getLookAndFeel(), &lookAndFeel);
    EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (*first));

    // A hidden tour comes back as it was, without a new report.
    act (4);
    ASSERT_FALSE (first->isVisible());
    calls.clear();
    // A tour that already exists is only shown again: same window, same step, and no calls.
    ombrel::showWelcomeTour (tour, *workspace, operations());
    EXPECT_EQ (tour.getComponent(), first);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (panel().currentStep(), 4);
    EXPECT_TRUE (calls.empty());

    // Once a report has closed it, the next opening builds a new window and reports "start" again.
    click (button ("Skip tour"));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tour == nullptr; }, 2000));
    calls.clear();
    // After a report deleted the window, a new one starts at step 0 and reports "start" again.
    ombrel::showWelcomeTour (tour, *workspace, operations());
    ASSERT_NE (tour, nullptr);
    EXPECT_EQ (calls, std::vector<juce::String> { "report start" });
    EXPECT_EQ (panel().currentStep(), 0);
    workspace->setLookAndFeel (nullptr);
}
} // namespace welcome_tour_test
