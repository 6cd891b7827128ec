/*
 * Tests the instrument picker's layout, its clicks and its painting. The layout test works out
 * each card's expected bounds from the window size and checks where Cancel sits and whether it
 * shows, which depends on the constructor flag. The click test records the edition each picture
 * reports and counts cancels, then clears both callbacks. The paint test takes a snapshot in each
 * edition and checks fixed background and card colours. It also checks that the logo, the heading
 * and a card label put ink on the page.
 */
#include <gtest/gtest.h>

#include "app/InstrumentPicker.h"
#include "model/Product.h"
#include "panels/PanelTestSupport.h"

namespace windowPickerTest
{
using korvane::test::OnScreen;
using ombrel::InstrumentPicker;

// Finds a picture button by name as an ImageButton; a missing one throws, which gtest reports as a
// failure of the running test instead of dereferencing null.
juce::ImageButton& pictureButton (InstrumentPicker& picker, const juce::String& name)
{
    auto* button = dynamic_cast<juce::ImageButton*> (korvane::test::findButton (picker, name));
    if (button == nullptr)
        throw std::runtime_error (("no picture button " + name).toStdString());
    return *button;
}

TEST (WindowPicker, LaysOutTheThreeCardsAndCancelAtTheWindowSize)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    struct Case
    {
        int width, height;
        // The x of the leftmost card and the width each card gets at this window size.
        int firstX, cardWidth;
    };

    // Up to 950 wide the group fills the page less its 50-pixel margins; wider pages centre a 950 group,
    // so the margin grows by half the extra width (1400: 50 + 450 / 2 = 275).
    for (const auto& c : { Case { 1120, 800, 135, 256 }, Case { 900, 700, 50, 240 }, Case { 1400, 900, 275, 256 } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        // With true the picker offers Cancel; the last part of this test builds one with false,
        // where Cancel is hidden.
        InstrumentPicker picker (true);
        picker.setSize (c.width, c.height);

        // Cards sit 100 above the vertical centre and are 190 tall: for a height of 800, y is 300.
        const int y = c.height / 2 - 100;
        for (int i = 0; i < 3; ++i)
        {
            // Cards are spaced by their width plus a 40 gap: at 1120 wide they start at 135, then
            // 135 + 296 = 431, then 727.
            const auto x = c.firstX + i * (c.cardWidth + 40);
            const juce::String name (InstrumentPicker::editionNames[i]);
            auto& button = pictureButton (picker, name);
            EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (x, y, c.cardWidth, 190));
            EXPECT_EQ (button.getTooltip(), name);
            EXPECT_EQ (button.getTitle(), name);
        }

        auto* cancel = korvane::test::findButton (picker, "Cancel");
        ASSERT_NE (cancel, nullptr);
        EXPECT_TRUE (cancel->isVisible());
        // Cancel is 120 by 36, centred horizontally and 244 below the centre: at 1120 by 800 its
        // top left is (500, 644).
        EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (c.width / 2 - 60, c.height / 2 + 244, 120, 36));
    }

    InstrumentPicker fresh (false);
    // Without setSize the picker takes 1120 by 800, which is why its x positions match the first
    // case.
    EXPECT_EQ (fresh.getBounds(), juce::Rectangle<int> (0, 0, 1120, 800));
    EXPECT_EQ (pictureButton (fresh, "Electric Guitar").getX(), 135);
    EXPECT_EQ (pictureButton (fresh, "Bass").getX(), 431);
    EXPECT_EQ (pictureButton (fresh, "Acoustic").getX(), 727);
    auto* cancel = korvane::test::findButton (fresh, "Cancel");
    ASSERT_NE (cancel, nullptr);
    EXPECT_FALSE (cancel->isVisible()) << "without a way back the only way on is to choose";
}

TEST (WindowPicker, ClickingAPictureChoosesItsEditionAndCancelGoesBack)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    InstrumentPicker picker (true);
    OnScreen screen (picker);

    std::vector<int> picked;
    int cancelled = 0;
    // ProductFlavor values are stored as ints so they compare with the edition values below.
    picker.onPicked = [&] (ombrel::ProductFlavor f) { picked.push_back (f); };
    picker.onCancelled = [&] { ++cancelled; };

    // A corner of the picture, not only its centre: every pixel of the button answers a click.
    OnScreen::click (pictureButton (picker, "Bass"), juce::Point<float> (3.0f, 3.0f));
    OnScreen::click (pictureButton (picker, "Acoustic"));
    OnScreen::click (pictureButton (picker, "Electric Guitar"));
    // Each click adds exactly one edition, in the order clicked.
    EXPECT_EQ (picked, (std::vector<int> { ombrel::bass, ombrel::acoustic, ombrel::guitar }));
    EXPECT_EQ (cancelled, 0);

    OnScreen::click (*korvane::test::findButton (picker, "Cancel"));
    EXPECT_EQ (cancelled, 1);
    // Cancel reports only to onCancelled; no edition is added.
    EXPECT_EQ (picked.size(), 3u);

    // With nobody listening a click does nothing at all.
    picker.onPicked = nullptr;
    picker.onCancelled = nullptr;
    // No expectations follow, so the test passes here only if these clicks complete with both
    // callbacks empty.
    OnScreen::click (pictureButton (picker, "Bass"));
    OnScreen::click (*korvane::test::findButton (picker, "Cancel"));
}

TEST (WindowPicker, PaintsTheSameFixedColoursInEveryEdition)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // The edition is a shared global; its value is kept here and put back at the end so other
    // tests see it unchanged.
    const auto running = ombrel::selectedRigInstrument.load();

    for (int edition : { ombrel::guitar, ombrel::bass, ombrel::acoustic })
    {
        SCOPED_TRACE (edition);
        ombrel::selectedRigInstrument.store (edition);
        InstrumentPicker picker (true);
        OnScreen screen (picker);
        // Each edition gets its own snapshot name, so the images do not overwrite one another.
        const auto image = korvane::test::snapshot (picker, "instrument-picker-" + juce::String (edition));
        ASSERT_EQ (image.getWidth(), 1120);

        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff0e111au) << "background";
        EXPECT_EQ (image.getPixelAt (1100, 790).getARGB(), 0xff0e111au);
        // Inside a card, between its rounded edge and the picture (x 135 - 12 + 4, y 300 - 16 + 8).
        EXPECT_EQ (image.getPixelAt (127, 292).getARGB(), 0xff191e2au) << "card";

        // The logo draws above the heading, centred in (280, 118, 560, 96).
        int logoPixels = 0;
        // Samples every second pixel of the 560 by 96 area, 280 × 48 = 13440 samples, and needs
        // more than 200 that differ from the background.
        for (int y = 118; y < 214; y += 2)
            for (int x = 280; x < 840; x += 2)
                logoPixels += image.getPixelAt (x, y).getARGB() != 0xff0e111au ? 1 : 0;
        EXPECT_GT (logoPixels, 200) << "the studio logo shows";

        // The heading's glyphs in (40, 256, 1040, 32) and the label under each card.
        auto inked = [&] (juce::Rectangle<int> area) {
            // Counts pixels that differ from the area's top-left one, which stands for the area's
            // own background, so the check holds whatever colour the area is painted.
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += image.getPixelAt (x, y).getARGB() != image.getPixelAt (area.getX(), area.getY()).getARGB() ? 1 : 0;
            return n;
        };
        EXPECT_GT (inked ({ 40, 256, 1040, 32 }), 50) << "the heading";
        // The Bass card starts at x 431; y 510 is its bottom (300 + 190) plus a 20 gap.
        EXPECT_GT (inked ({ 431, 510, 256, 36 }), 50) << "the label under Bass";
    }

    ombrel::selectedRigInstrument.store (running);
}
} // namespace windowPickerTest
