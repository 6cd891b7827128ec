#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "app/OmbrelApplication.h"
#include "model/EditionWindow.h"
#include "model/ProductBranding.h"
#include "support/TempHome.h"
#include "support/Snapshot.h"

namespace mainWindowTest
{
TEST (MainWindow, OpensTitledWithTheApplicationNameAndSnapshots)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ombrel::OmbrelApplication::Window window (ombrel::OmbrelApplication::windowTitle());
    window.setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return window.isOnDesktop() && window.isShowing(); }, 2000);

    EXPECT_EQ (window.getName(), "quillbeck korvane");
    auto* workspace = dynamic_cast<ombrel::MainComponent*> (window.getContentComponent());
    ASSERT_NE (workspace, nullptr) << "the window shows the workspace";
    EXPECT_FALSE (workspace->isolated);
    EXPECT_FALSE (workspace->deviceFree);
    EXPECT_EQ (workspace->getBounds(), juce::Rectangle<int> (0, 0, 1280, 850));
    // Until there is a recorder the quit guard hears "nothing to save" from the workspace.
    auto* host = dynamic_cast<ombrel::RecordingCloseHost*> (workspace);
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->recordingCaptureState(), 0);
    EXPECT_TRUE (host->saveRecordingBeforeClose().wasOk());

    const auto png = korvane::test::snapshotFolder().getChildFile ("main-window.png");
    auto image = korvane::test::snapshotToPng (window, png);
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (png.existsAsFile());
    EXPECT_GE (image.getWidth(), 1280);
    // The workspace's header bar in the guitar palette.
    EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), 0xff0f1521u);
    EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
}

TEST (MainWindow, OpensOnTheStoredEditionInItsPalette)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempHome home;
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("OmbrelDeru/OmbrelDeru.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    struct Case
    {
        const char* stored;
        int edition;
    };

    for (const auto& c : { Case { "acoustic", 2 }, Case { "bass", 1 }, Case { "banjo", 1 }, Case { "guitar", 0 } })
    {
        SCOPED_TRACE (c.stored);
        ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"instrument\" val=\""
                                               + juce::String (c.stored) + "\"/>\n</PROPERTIES>\n"));
        ombrel::OmbrelApplication::Window window (ombrel::OmbrelApplication::windowTitle());
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), c.edition) << "an unknown text keeps the running edition";
        EXPECT_EQ (window.getBackgroundColour(), juce::Colour (ombrel::productBranding (c.edition).colours[1]));
        EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
    }
}

TEST (MainWindow, ADamagedSettingsFileIsSetAsideAndTheDefaultsUsed)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempHome home;
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("OmbrelDeru/OmbrelDeru.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ombrel::OmbrelApplication::takeStartupNotice();

    for (const char* name : { "settings-endless-loop.settings", "settings-invalid-utf8.settings" })
    {
        SCOPED_TRACE (name);
        const auto fixture = korvane::test::sharedFixtures().getChildFile ("fuzz").getChildFile (name);
        ASSERT_TRUE (fixture.copyFileTo (settings));
        ombrel::selectedRigInstrument.store (0);

        ombrel::OmbrelApplication::Window window (ombrel::OmbrelApplication::windowTitle());
        EXPECT_EQ (ombrel::selectedRigInstrument.load(), 0) << "the running edition, as with no settings";
        EXPECT_FALSE (settings.exists());
        const auto aside = settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (aside[0].hasIdenticalContentTo (fixture));
        EXPECT_TRUE (aside[0].deleteFile());

        EXPECT_EQ (ombrel::OmbrelApplication::takeStartupNotice(), ombrel::OmbrelApplication::damagedSettingsNotice);
        EXPECT_EQ (ombrel::OmbrelApplication::takeStartupNotice(), "") << "said once";
    }
}

} // namespace mainWindowTest
