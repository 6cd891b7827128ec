/*
 * Lets the quick-tour dialog send the user to another feature dialog and take them back. explore()
 * takes the feature's content out without deleting it and wraps it in a TourFeatureFrame, whose
 * footer shows the step and a return button. It then grows the dialog and its height limits by the
 * footer, hides the tour, and polls every 100 ms until the feature is hidden or deleted, when the
 * tour reappears. The tour's destructor unwraps a feature still being explored and shrinks it
 * back.
 */
#include "WelcomeTour.h"

namespace ombrel
{
namespace
{
constexpr int exploreTimerMs = 100;

/** Moves a size constrainer's height limits by `delta`, never below 1. The bound on the side the heights move
    towards goes first, so the minimum never passes the maximum on the way. */
void shiftHeightLimits (juce::ComponentBoundsConstrainer* constrainer, int delta)
{
    if (constrainer == nullptr)
        return;
    const auto minimum = juce::jmax (constrainer->getMinimumHeight() + delta, 1);
    const auto maximum = juce::jmax (constrainer->getMaximumHeight() + delta, 1);
    // With minimum and maximum both 300 and delta +50, setting the minimum to 350 first would pass
    // the maximum, so growing moves the maximum first.
    if (delta > 0)
    {
        constrainer->setMaximumHeight (maximum);
        constrainer->setMinimumHeight (minimum);
    }
    else
    {
        constrainer->setMinimumHeight (minimum);
        constrainer->setMaximumHeight (maximum);
    }
}
} // namespace

//==============================================================================
TourFeatureFrame::TourFeatureFrame (std::unique_ptr<juce::Component> wrapped, int step)
    : feature (std::move (wrapped)), stepNumber (step + 1)
{
    // The frame is the feature's size plus the footer, matching the amount explore adds to the
    // dialog.
    setSize (feature->getWidth(), feature->getHeight() + footerHeight);
    addAndMakeVisible (*feature);
    addAndMakeVisible (returnButton);
    returnButton.setTitle ("Close this feature and return to the current tutorial step");
    returnButton.onClick = [this] {
        if (onReturn)
            onReturn();
    };
}

TourFeatureFrame::~TourFeatureFrame() = default;

std::unique_ptr<juce::Component> TourFeatureFrame::releaseFeature()
{
    // Once released, the frame holds no feature and resized skips it.
    if (feature != nullptr)
        removeChildComponent (feature.get());
    return std::move (feature);
}

void TourFeatureFrame::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (feature != nullptr)
        feature->setBounds (0, 0, w, juce::jmax (h - footerHeight, 1));
    returnButton.setBounds (w - 172, h - 44, 148, 32);
}

void TourFeatureFrame::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (tourColour (0xff191e2a, 2));
    g.fillRect (0, h - footerHeight, w, footerHeight);
    g.setColour (tourColour (0xff303746, 4));
    g.drawHorizontalLine (h - footerHeight, 0.0f, static_cast<float> (w));

    g.setColour (tourColour (0xff9eacc2, 6));
    g.setFont (juce::Font (13.0f));
    // stepNumber is one-based; the total comes from WelcomeTourPanel.
    g.drawText ("Quick tour  /  Step " + juce::String (stepNumber) + " of " + juce::String (WelcomeTourPanel::stepCount),
                juce::Rectangle<int> (24, h - 42, w - 208, 26), juce::Justification::centredLeft, true);
}

//==============================================================================
WelcomeTourDialog::WelcomeTourDialog (juce::Component* parent)
    : juce::DialogWindow ("quillbeck korvane / Quick tour", tourColour (0xff0e111a, 0), true, false)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new WelcomeTourPanel(), true);
    setResizable (false, false);
    // Centring is skipped when no primary display is known.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreAroundComponent (parent, getWidth(), getHeight());
    // Joins the desktop once built: before that, the title bar and resizing changes would map it, empty.
    addToDesktop();
}

WelcomeTourDialog::~WelcomeTourDialog()
{
    // Stopped first, so no poll runs while the dialog is being torn down.
    stopTimer();

    // A feature dialog outlives the tour: it gets its own content and size back.
    if (auto* feature = exploredFeature.getComponent())
        if (auto* frame = dynamic_cast<TourFeatureFrame*> (feature->getContentComponent()))
        {
            feature->setContentOwned (frame->releaseFeature().release(), false); // deletes the frame
            // The limits move down before the size shrinks, which reverses the order explore uses.
            shiftHeightLimits (feature->getConstrainer(), -TourFeatureFrame::footerHeight);
            feature->setSize (feature->getWidth(), juce::jmax (feature->getHeight() - TourFeatureFrame::footerHeight, 1));
        }
}

WelcomeTourPanel& WelcomeTourDialog::getPanel() const
{
    // Relies on the content being the panel set in the constructor.
    return *dynamic_cast<WelcomeTourPanel*> (getContentComponent());
}

void WelcomeTourDialog::closeButtonPressed()
{
    // Closing the window and pressing Escape both end the tour as a skip.
    getPanel().finish ("skip");
}

bool WelcomeTourDialog::escapeKeyPressed()
{
    getPanel().finish ("skip");
    return true;
}

void WelcomeTourDialog::explore (juce::DialogWindow* feature)
{
    if (feature == nullptr || feature->getContentComponent() == nullptr)
        return;

    // A feature that is already wrapped is not wrapped again; it is only shown and watched.
    if (dynamic_cast<TourFeatureFrame*> (feature->getContentComponent()) == nullptr)
    {
        const auto width = feature->getWidth(), height = feature->getHeight();

        // Out of the dialog without deleting it: the dialog gives up its ownership first, then lets go of it.
        std::unique_ptr<juce::Component> content (feature->getContentComponent());
        feature->setContentNonOwned (content.get(), false);
        feature->setContentNonOwned (nullptr, false);

        auto frame = std::make_unique<TourFeatureFrame> (std::move (content), getPanel().currentStep());
        // A SafePointer makes the return button do nothing once the dialog is gone. Otherwise the
        // dialog closes as its own close button would, and the poll then notices it is hidden.
        frame->onReturn = [safeFeature = juce::Component::SafePointer<juce::DialogWindow> (feature)] {
            if (auto* dialog = safeFeature.getComponent())
                dialog->closeButtonPressed();
        };
        feature->setContentOwned (frame.release(), false);
        // The limits move before setSize, so the constrainer accepts the taller size.
        shiftHeightLimits (feature->getConstrainer(), TourFeatureFrame::footerHeight);
        feature->setSize (width, height + TourFeatureFrame::footerHeight);
    }

    exploredFeature = feature;
    setVisible (false);
    feature->toFront (true);
    startTimer (exploreTimerMs);
}

void WelcomeTourDialog::timerCallback()
{
    // Keeps waiting while the feature exists and is visible; a hidden or deleted feature brings
    // the tour back.
    if (auto* feature = exploredFeature.getComponent(); feature != nullptr && feature->isVisible())
        return;

    stopTimer();
    exploredFeature = nullptr;
    setVisible (true);
    toFront (true);
}
} // namespace ombrel
