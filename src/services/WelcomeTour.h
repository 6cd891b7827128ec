#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace ombrel
{
/** A tour colour: `guitarArgb` in the guitar edition, the running edition's branding colour `brandingIndex`
    (0..8) in the others. */
juce::Colour tourColour (std::uint32_t guitarArgb, int brandingIndex);

/** The content of the tour window: seven steps with a sidebar of topics, Back, Next and Skip, and an action
    button that asks the owner to show the step's feature (onShowFeature).

    The panel ends the tour at most once, reporting "skip" (Skip, Escape, the window's close button) or
    "complete" (Next on the last step) through onFinished; it never closes its window itself. */
class WelcomeTourPanel : public juce::Component
{
public:
    /** The fixed texts of one step. */
    struct Step
    {
        const char* title;
        const char* kicker;
        const char* body;
        const char* note;
        const char* action; ///< empty: the step has no action button
    };

    static constexpr int stepCount = 7;

    /** The seven steps, in order. */
    static const std::array<Step, stepCount> steps;

    WelcomeTourPanel();
    ~WelcomeTourPanel() override;

    /** Receives "skip" or "complete", at most once in the panel's life. */
    std::function<void (const juce::String&)> onFinished;

    /** Receives the current step index (0..6) when the action button is pressed. */
    std::function<void (int)> onShowFeature;

    /** Shows the step at `index`, clamped to 0..6. */
    void showStep (int index);

    /** The step shown, 0..6. */
    int currentStep() const noexcept { return step; }

    /** Ends the tour with "skip" or "complete" unless it has already ended. */
    void finish (const juce::String& word);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    juce::TextButton skipButton { "Skip tour" };
    juce::TextButton backButton { "Back" };
    juce::TextButton nextButton { "Next" };
    juce::TextButton actionButton;
    int step = 0;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeTourPanel)
};

/** Wraps the content of a feature dialog opened from the tour, adding a 56 px footer with the tour's step
    and a "Return to tour" button. The frame owns the feature while it wraps it. */
class TourFeatureFrame : public juce::Component
{
public:
    /** Wraps `feature` for tour step index `step` (0..6); the frame is the feature's size plus the footer. */
    TourFeatureFrame (std::unique_ptr<juce::Component> feature, int step);
    ~TourFeatureFrame() override;

    /** Set by the tour: closes the feature dialog. */
    std::function<void()> onReturn;

    /** The wrapped feature, or null once taken back. */
    juce::Component* getFeature() const noexcept { return feature.get(); }

    /** Gives the feature back to the caller; the frame no longer shows or owns it. */
    std::unique_ptr<juce::Component> releaseFeature();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The height of the footer the frame adds below its feature. */
    static constexpr int footerHeight = 56;

private:
    std::unique_ptr<juce::Component> feature;
    juce::TextButton returnButton { "Return to tour" };
    int stepNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TourFeatureFrame)
};

/** The tour's own window: "quillbeck korvane / Quick tour", not resizable, holding a WelcomeTourPanel.

    `explore` shows a feature dialog opened from the tour, its content wrapped in a TourFeatureFrame, and
    hides the tour until that dialog is gone or hidden (checked every 100 ms). A feature dialog still wrapped
    when the tour is destroyed gets its own content and size back. The owner deletes the window; it is
    created with new and reached through weak references. Message thread only. */
class WelcomeTourDialog : public juce::DialogWindow, private juce::Timer
{
public:
    /** Builds the window on the desktop, centred around `parent` (may be null), not yet visible. */
    explicit WelcomeTourDialog (juce::Component* parent);
    ~WelcomeTourDialog() override;

    /** The tour panel, the window's content. */
    WelcomeTourPanel& getPanel() const;

    /** Wraps and shows `feature` (a dialog that owns its content) and hides the tour until it closes. A null
        dialog, or one without content, changes nothing. */
    void explore (juce::DialogWindow* feature);

    /** The feature dialog the tour waits for, or null. */
    juce::DialogWindow* getExploredFeature() const noexcept { return exploredFeature.getComponent(); }

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    void timerCallback() override;

    juce::Component::SafePointer<juce::DialogWindow> exploredFeature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeTourDialog)
};

/** What the workspace lends the tour's owner callbacks. An empty operation stands for a feature the workspace
    does not have: its step acts as one that opened nothing, and the tour stays shown. */
struct WelcomeTourOperations
{
    std::function<void()> showInput;          ///< step 1: the inspector on the Input port, device info, a refresh
    std::function<void()> showBoard;          ///< step 2: closes an open inspector, showing the whole board
    std::function<void()> showEffectControls; ///< step 3: the inspector on the selected effect, rebuilt
    /** Steps 4 to 6: open (or bring to the front) the TONE3000 browser, the practice dialog and the controller
        dialog, each answering with the workspace's weak reference to that dialog. */
    std::function<juce::Component::SafePointer<juce::DialogWindow>()> showToneBrowser, showPractice, showControllers;
    std::function<void (bool)> setReturnButtonVisible;    ///< the workspace's "Return to tour" button
    std::function<void (const juce::String&)> reportStep; ///< the workspace's tutorial-step callback
    std::function<void()> bringMainWindowToFront;
};

/** Installs the panel's onFinished and onShowFeature on `dialog` for `workspace`. Both hold weak references to
    the workspace and the dialog: once the workspace is gone none of its operations runs, and a report deletes
    the dialog through the message queue, never inside its own handler. */
void installWelcomeTourCallbacks (WelcomeTourDialog& dialog, juce::Component& workspace, WelcomeTourOperations operations);

/** Opens the tour for `workspace`, which keeps its weak reference to the tour window in `tour`. A tour window
    that still exists is made visible and brought to the front, and nothing is reported. Otherwise "start" is
    reported, and a new window with the workspace as parent and its look and feel gets the callbacks above, is
    shown in the edition's native window theme and brought to the front. The workspace deletes a tour window
    still open when it is destroyed. */
void showWelcomeTour (juce::Component::SafePointer<WelcomeTourDialog>& tour, juce::Component& workspace,
                      WelcomeTourOperations operations);
} // namespace ombrel
