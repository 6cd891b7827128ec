#include "PresetBarTestSupport.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace presetBarLookTest
{
using korvane::test::BarWindow;
using korvane::test::BoardEdition;
using korvane::test::colourDistance;
using korvane::test::pumpMessagesUntil;
using korvane::test::snapshotFolder;
using korvane::test::snapshotToPng;

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

juce::Colour brandingColour (int edition, int index)
{
    return juce::Colour (ombrel::productBranding (edition).colours[(size_t) index]);
}

/** Where the window's peer last reported the pointer over one component, while it exists. A listener on
    the component hears only the peer's events; a global listener would also hear the desktop's own polling
    of the pointer, which can see the pointer arrive before the display's motion event does. */
struct PointerArrival : juce::MouseListener
{
    explicit PointerArrival (juce::Component& c) : component (c) { component.addMouseListener (this, false); }
    ~PointerArrival() override { component.removeMouseListener (this); }
    void mouseMove (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    void mouseEnter (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    juce::Component& component;
    juce::Point<int> at;
};

/** The colour at the centre of the Tap button's disc, 14 px above the button's centre. */
juce::Colour tapDisc (ombrel::PresetBar& bar)
{
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    const auto at = bar.getTapBounds().getCentre().translated (0, -14);
    return image.getPixelAt (at.x, at.y);
}
} // namespace

TEST (PresetBarTiming, HeldBankButtonsRepeat)
{
    BarWindow w;

    for (bool next : { true, false })
    {
        auto& button = next ? *w.bar->nextBankButton : *w.bar->previousBankButton;
        std::vector<double> clicks;
        w.bar->onBankStep = [&] (int delta) {
            clicks.push_back (now());
            EXPECT_EQ (delta, next ? 1 : -1);
        };

        // While held, the button asks where the pointer really is: put the display's pointer on it first, and
        // let the move it causes arrive before the press (a painted frame brings the display's events in).
        // A motion event handled after the press would end it, as the display has no button down.
        PointerArrival arrival (button);
        juce::Desktop::setMousePosition (button.getScreenBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            w.bar->repaint();
            return arrival.at == button.getScreenBounds().getCentre();
        }, 2000));
        BarWindow::settle();

        const auto at = button.getLocalBounds().getCentre();
        const auto time = korvane::test::nextEventTime();
        const double pressed = now();
        w.mouse (button, at, juce::ModifierKeys::leftButtonModifier, time);
        // Held until four repeats have come. A loaded machine only delays timers, so the claims below are
        // lower bounds on every wait and the shortest gap near the nominal rate, never a count per second.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return clicks.size() >= 4; }, 10000)) << (next ? "next" : "previous");
        const auto repeats = clicks.size();
        w.mouse (button, at, {}, time + (juce::int64) (now() - pressed));
        BarWindow::settle();

        // The repeats while held, then the click of the release.
        EXPECT_EQ (clicks.size(), repeats + 1);
        const double first = clicks.front() - pressed;
        // The framework's timers count whole milliseconds from their own clock, so a repeat can come a few
        // milliseconds before 500 by this test's clock (494.98 was seen); 180 ms repeats would come far sooner.
        EXPECT_GE (first, 490.0) << "the first repeat waits 500 ms";

        double shortest = 1.0e9;
        for (size_t i = 1; i < repeats; ++i)
        {
            const double gap = clicks[i] - clicks[i - 1];
            EXPECT_GE (gap, 100.0) << "repeat " << i;
            shortest = std::min (shortest, gap);
        }
        // Load delays every repeat, so the upper bound only tells the repeat rate from the first
        // wait's 500 ms with room for a busy machine; a test times nothing closer than that.
        EXPECT_LT (shortest, 400.0) << "about every 180 ms, well under the first wait";
    }
}

TEST (PresetBarTiming, TapFlashAndBeat)
{
    BarWindow w;
    auto& bar = *w.bar;
    auto& tap = *bar.tapButton;
    const auto accent = brandingColour (0, 8);
    const auto lit = accent.brighter (0.25f);
    const auto dark = juce::Colour (0xff0e141f).overlaidWith (accent.withAlpha (0.28f));

    EXPECT_LE (colourDistance (tapDisc (bar), dark), 3);

    // A click lights Tap until 150 ms after it.
    const double before = now();
    w.click (tap);
    const double after = now();
    EXPECT_EQ (w.take(), "tap");
    EXPECT_GE (tap.flashUntilMs, before + 150.0);
    EXPECT_LE (tap.flashUntilMs, after + 150.0);

    // Ticks within the flash keep it; the first tick after it ends it. A busy machine can hold this
    // thread past the 150 ms between the tap and the tick, so the pair is tried up to three times.
    double flashEnd = 0.0;
    for (int tries = 0; tries < 3; ++tries)
    {
        bar.triggerTap();
        flashEnd = tap.flashUntilMs;
        bar.setTempo (72, false);
        if (now() < flashEnd)
            break;
    }
    ASSERT_LT (now(), flashEnd) << "the tick came within the flash";
    EXPECT_EQ (tap.flashUntilMs, flashEnd);
    EXPECT_TRUE (tap.tapLit (false));
    EXPECT_LE (colourDistance (tapDisc (bar), lit), 3);

    pumpMessagesUntil ([&] { return now() >= flashEnd; }, 1000);
    bar.setTempo (72, false);
    EXPECT_EQ (tap.flashUntilMs, 0.0);
    EXPECT_FALSE (tap.tapLit (false));
    // The pointer still rests on Tap, so its fill is the hover tint: the disc is only far from lit.
    EXPECT_GT (colourDistance (tapDisc (bar), lit), 60);

    // The beat lights it from the tick.
    bar.setTempo (72, true);
    EXPECT_TRUE (bar.beatLit);
    EXPECT_LE (colourDistance (tapDisc (bar), lit), 3);
    bar.setTempo (72, false);
    EXPECT_GT (colourDistance (tapDisc (bar), lit), 60);
}

TEST (PresetBarLook, LayoutOfTheWorkspaceWidth)
{
    BarWindow w;
    auto& bar = *w.bar;
    using R = juce::Rectangle<int>;

    // Content 14 px in from the sides and 12 px from top and bottom: 1200 x 80.
    EXPECT_EQ (bar.bankArea, R (14, 12, 156, 80));
    EXPECT_EQ (bar.getBankStepBounds (true), R (136, 12, 34, 37));
    EXPECT_EQ (bar.getBankStepBounds (false), R (136, 55, 34, 37));
    EXPECT_EQ (bar.getLibraryBounds(), R (87, 34, 36, 36));
    EXPECT_EQ (bar.slotsArea, R (186, 12, 714, 80));
    EXPECT_EQ (bar.getSlotBounds (0), R (186, 12, 234, 80));
    EXPECT_EQ (bar.getSlotBounds (1), R (426, 12, 234, 80));
    EXPECT_EQ (bar.getSlotBounds (2), R (666, 12, 234, 80));
    EXPECT_EQ (bar.tempoArea, R (920, 12, 174, 80));
    EXPECT_EQ (bar.getTempoBounds(), R (920, 12, 84, 80));
    EXPECT_EQ (bar.getTapBounds(), R (1016, 12, 78, 80));
    EXPECT_EQ (bar.getControllerBounds(), R (1106, 12, 108, 37));
    EXPECT_EQ (bar.getTunerBounds(), R (1106, 55, 108, 37));
    EXPECT_EQ (w.slotButton (1).editor.getBounds(), R (9, 31, 216, 39));
    EXPECT_EQ (bar.tempoEditor->getBorder(), juce::BorderSize<int> (35, 5, 13, 5));

    // Too narrow for everything: the right-hand parts keep their size, nothing goes below zero.
    for (int width : { 600, 300, 20 })
    {
        bar.setSize (width, 104);
        EXPECT_GE (bar.slotsArea.getWidth(), 0) << width;
        for (int i = 0; i < 3; ++i)
            EXPECT_GE (bar.getSlotBounds (i).getWidth(), 0) << width;
        EXPECT_TRUE (bar.getLocalBounds().contains (bar.getTunerBounds()) || bar.getTunerBounds().isEmpty()) << width;
    }
}

TEST (PresetBarLook, SnapshotsPerEdition)
{
    const char* names[] { "guitar", "bass" };

    for (int edition : { 0, 1 })
    {
        SCOPED_TRACE (names[edition]);
        BoardEdition scope (edition);
        BarWindow w;
        auto& bar = *w.bar;
        const auto accent = brandingColour (edition, 7);
        EXPECT_EQ (bar.getSlotAccent (1), accent);
        EXPECT_EQ (ombrel::productColour (0xff65a9ff), accent);

        bar.setState (6, 1, { "Glass", "First Light", "Drift" });
        bar.setTempo (96, true);
        bar.beginSlotRename (2);
        w.type ("Shimmer verb");
        const auto renaming = snapshotToPng (bar, snapshotFolder().getChildFile (juce::String ("preset-bar-rename-") + names[edition] + ".png"));
        ASSERT_TRUE (renaming.isValid());

        // The selected card's bottom bar is drawn in the slot accent over the card.
        const auto card = bar.getSlotBounds (1);
        const auto cardFill = ombrel::productColour (0xff131925).overlaidWith (accent.withAlpha (0.105f));
        EXPECT_LE (colourDistance (renaming.getPixelAt (card.getCentreX(), card.getBottom() - 11),
                             cardFill.overlaidWith (accent.withAlpha (0.9f))), 6);

        const auto field = bar.getTempoBounds();
        const auto edge = renaming.getPixelAt (field.getX(), field.getCentreY());
        EXPECT_LE (colourDistance (edge, ombrel::productColour (0xff303949)), 6) << "no focus, no accent outline";

        w.key (juce::KeyPress::escapeKey);
        w.click (*bar.tempoEditor);
        ASSERT_TRUE (bar.tempoEditor->hasKeyboardFocus (true));
        const auto focused = snapshotToPng (bar, snapshotFolder().getChildFile (juce::String ("preset-bar-tempo-") + names[edition] + ".png"));
        ASSERT_TRUE (focused.isValid());
        EXPECT_LE (colourDistance (focused.getPixelAt (field.getX(), field.getCentreY()), accent), 6)
            << "the focused tempo field's outline";
        if (edition == 0)
        {
            EXPECT_EQ (accent, juce::Colour (0xff65a9ff));
        }
    }
}

} // namespace presetBarLookTest
