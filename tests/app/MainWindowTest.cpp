#include <gtest/gtest.h>

#include <set>

#include "app/MainComponent.h"
#include "app/OmbrelApplication.h"
#include "model/EditionWindow.h"
#include "services/AccountLoginPanel.h"
#include "ui/OmbrelLookAndFeel.h"
#include "services/WelcomeTour.h"
#include "support/PopupMenus.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

namespace mainWindowTest
{
namespace
{
/** A software renderer that notes the typeface of every glyph it draws. */
class TypefaceRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit TypefaceRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        names.insert (getFont().getTypefacePtr()->getName());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::set<juce::String> names;
};

/** The typefaces a component and its children draw their texts in. */
std::set<juce::String> typefacesDrawnBy (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1),
                       true, juce::SoftwareImageType());
    TypefaceRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    return recorder.names;
}
} // namespace

// The self-check runs build the window without settings or services: a bare sign-in page, or an isolated workspace.
TEST (MainWindow, AnAutomatedWindowShowsABareSignInPageOrAnIsolatedWorkspace)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempHome home;
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("OmbrelDeru/OmbrelDeru.settings");

    {
        ombrel::OmbrelApplication::Window window (true, true, true);
        EXPECT_EQ (window.getName(), "quillbeck korvane");
        EXPECT_FALSE (window.isVisible()) << "a device-free window stays hidden";
        ASSERT_NE (dynamic_cast<ombrel::AccountLoginPanel*> (window.getContentComponent()), nullptr);
        EXPECT_EQ (window.getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 1120, 800));
        EXPECT_EQ (window.getSettings(), nullptr);
        EXPECT_EQ (window.getAccount(), nullptr);
        EXPECT_EQ (window.getSoundContent(), nullptr);
    }

    ombrel::OmbrelApplication::Window window (true, true, false);
    window.setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
    auto* workspace = dynamic_cast<ombrel::MainComponent*> (window.getContentComponent());
    ASSERT_NE (workspace, nullptr);
    EXPECT_TRUE (ombrel::SelfCheckAccess::isolated (*workspace));
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::deviceFree (*workspace));
    EXPECT_GE (window.getWidth(), 1120);
    EXPECT_GE (window.getHeight(), 800);
    EXPECT_FALSE (settings.exists()) << "no settings file is opened";

    // With no take running the quit guard hears "nothing to save" from the workspace.
    auto* host = &workspace->recordingCloseHost();
    EXPECT_EQ (host->recordingCaptureState(), 0);
    EXPECT_TRUE (host->saveRecordingBeforeClose().wasOk());

    const auto png = korvane::test::snapshotFolder().getChildFile ("main-window.png");
    auto image = korvane::test::snapshotToPng (window, png);
    ASSERT_TRUE (image.isValid());
    // The workspace's header bar in the guitar palette.
    EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), 0xff0f1521u);
    EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
}

// A player types into "Email or username" as soon as the sign-in page shows: the display's focus-in for the new
// window, handled after the page was built, must not leave the keys with the window itself.
TEST (MainWindow, TheSignInPageTakesTypingInItsFirstFieldOnceShown)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempHome home;
    ombrel::OmbrelApplication::Window window (true, true, true);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    // The focus-in arrives after the page asked for its first field, and the framework hands the focus to the window
    // itself: handled here as the display's event is, so the claim does not wait on the display's timing.
    juce::Component::unfocusAllComponents();
    window.getPeer()->handleFocusGain();
    auto* page = dynamic_cast<ombrel::AccountLoginPanel*> (window.getContentComponent());
    ASSERT_NE (page, nullptr);

    juce::TextEditor* field = nullptr;
    for (auto* child : page->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor->getTitle() == "Email or username")
            field = editor;
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));

    for (const auto c : juce::String ("riffs"))
        window.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
    EXPECT_EQ (field->getText(), "riffs");
    korvane::test::snapshotToPng (window, korvane::test::snapshotFolder().getChildFile ("sign-in-page-typed.png"));
}

// One interface typeface everywhere: the sign-in page, a popup menu and the tour's titles draw in it, not in the
// system's default sans-serif face.
TEST (MainWindow, TheSignInPageAPopupMenuAndTheTourDrawInTheInterfaceTypeface)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempHome home;
    ombrel::OmbrelApplication::Window window (true, true, true);
    korvane::test::showAndAwaitFocusIn (window);
    const std::set<juce::String> interfaceOnly { ombrel::interfaceTypefaceName };

    auto* page = window.getContentComponent();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (typefacesDrawnBy (*page), interfaceOnly) << "the sign-in page";

    juce::PopupMenu menu;
    menu.addSectionHeader ("Preset B");
    menu.addItem (1, "Copy preset");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (page));
    ASSERT_TRUE (korvane::test::waitForMenu (true));
    auto* menuWindow = korvane::test::openMenuWindow();
    EXPECT_EQ (typefacesDrawnBy (*menuWindow), interfaceOnly) << "a popup menu";
    korvane::test::snapshotToPng (*menuWindow, korvane::test::snapshotFolder().getChildFile ("popup-menu-typeface.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (korvane::test::waitForMenu (false));

    ombrel::WelcomeTourPanel tour;
    for (int step = 0; step < ombrel::WelcomeTourPanel::stepCount; ++step)
    {
        tour.showStep (step);
        EXPECT_EQ (typefacesDrawnBy (tour), interfaceOnly) << "the tour's step " << step + 1;
    }
    tour.showStep (3);
    korvane::test::snapshotToPng (tour, korvane::test::snapshotFolder().getChildFile ("tour-step-4-typeface.png"));
}

} // namespace mainWindowTest
