#include <gtest/gtest.h>

#include "app/OmbrelApplication.h"
#include "model/EditionWindow.h"
#include "support/Snapshot.h"

TEST (MainWindow, OpensTitledWithTheApplicationNameAndSnapshots)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ombrel::OmbrelApplication::Window window (ombrel::OmbrelApplication::windowTitle());
    window.setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return window.isOnDesktop() && window.isShowing(); }, 2000);

    EXPECT_EQ (window.getName(), "quillbeck korvane");
    ASSERT_NE (window.getContentComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent()->getNumChildComponents(), 0);

    const auto png = korvane::test::snapshotFolder().getChildFile ("main-window.png");
    auto image = korvane::test::snapshotToPng (window, png);
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (png.existsAsFile());
    EXPECT_GE (image.getWidth(), 1280);
    // The empty content area shows the edition's window background (guitar: branding colour 1).
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getARGB(), 0xff0f1521u);
    EXPECT_TRUE (ombrel::nativeWindowHasProductTheme (window));
}
