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
    using Kind = ombrel::PresetBar::ControlButton::Kind;

    // The bank steps repeat after a 500 ms wait, then every 180 ms, speeding up to 100 ms; nothing else repeats.
    // How soon a repeat comes on a loaded machine is the timer's business, not the bar's, so the timing is read from
    // the button and only the repeats themselves are watched below.
    for (auto* button : { w.bar->nextBankButton.get(), w.bar->previousBankButton.get(), w.bar->tapButton.get() })
    {
        const bool steps = button->kind == Kind::nextBank || button->kind == Kind::previousBank;
        EXPECT_EQ (button->repeat.firstWaitMs, steps ? 500 : -1) << button->getName();
        EXPECT_EQ (button->repeat.intervalMs, steps ? 180 : 0) << button->getName();
        EXPECT_EQ (button->repeat.fastestMs, steps ? 100 : -1) << button->getName();
    }

    for (bool next : { true, false })
    {
        auto& button = next ? *w.bar->nextBankButton : *w.bar->previousBankButton;
        int clicks = 0;
        w.bar->onBankStep = [&] (int delta) {
            ++clicks;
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

        // Holding repeats the step; the press itself steps nothing (the click comes on release).
        const auto at = button.getLocalBounds().getCentre();
        const auto time = korvane::test::nextEventTime();
        w.mouse (button, at, juce::ModifierKeys::leftButtonModifier, time);
        EXPECT_EQ (clicks, 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return clicks >= 4; }, 20000)) << (next ? "next" : "previous");

        // The release adds its own click and ends the repeats. A timer started now with the first wait falls due
        // after any repeat still pending (none waits longer than the repeat interval by then), and the framework
        // calls due timers in the order they fall due: once it has run, a repeat that outlived the release would
        // have come.
        const auto repeats = clicks;
        w.mouse (button, at, {}, time + 2000);
        EXPECT_EQ (clicks, repeats + 1);
        auto markerRan = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (button.repeat.firstWaitMs, [markerRan] { *markerRan = true; });
        ASSERT_TRUE (pumpMessagesUntil ([markerRan] { return *markerRan; }, 20000));
        EXPECT_EQ (clicks, repeats + 1) << "no repeat after the release";
        EXPECT_FALSE (button.isDown());
    }
}

TEST (PresetBarTiming, TapFlashAndBeat)
{
    // The flash runs on the button's clock, which this test moves by hand.
    double clock = 1000.0;
    BarWindow w;
    auto& bar = *w.bar;
    auto& tap = *bar.tapButton;
    tap.nowMs = [&clock] { return clock; };
    const auto accent = brandingColour (0, 8);
    const auto lit = accent.brighter (0.25f);
    const auto dark = juce::Colour (0xff0e141f).overlaidWith (accent.withAlpha (0.28f));

    EXPECT_LE (colourDistance (tapDisc (bar), dark), 3);

    // A click lights Tap until 150 ms after it.
    w.click (tap);
    EXPECT_EQ (w.take(), "tap");
    EXPECT_EQ (tap.flashUntilMs, 1150.0);

    // Ticks within the flash keep it; the first tick at or after its end ends it.
    clock = 1149.0;
    bar.setTempo (72, false);
    EXPECT_EQ (tap.flashUntilMs, 1150.0);
    EXPECT_TRUE (tap.tapLit (false));
    EXPECT_LE (colourDistance (tapDisc (bar), lit), 3);

    clock = 1150.0;
    EXPECT_FALSE (tap.tapLit (false)) << "the flash is over even before the tick clears it";
    bar.setTempo (72, false);
    EXPECT_EQ (tap.flashUntilMs, 0.0);
    EXPECT_FALSE (tap.tapLit (false));
    // The pointer still rests on Tap, so its fill is the hover tint: the disc is only far from lit.
    EXPECT_GT (colourDistance (tapDisc (bar), lit), 60);

    // A tap from the keyboard or the workspace flashes the same way.
    clock = 5000.0;
    bar.triggerTap();
    EXPECT_EQ (w.take(), "tap");
    EXPECT_EQ (tap.flashUntilMs, 5150.0);

    // The beat lights it from the tick.
    clock = 6000.0;
    bar.setTempo (72, true);
    EXPECT_TRUE (bar.beatLit);
    EXPECT_EQ (tap.flashUntilMs, 0.0);
    EXPECT_LE (colourDistance (tapDisc (bar), lit), 3);
    bar.setTempo (72, false);
    EXPECT_GT (colourDistance (tapDisc (bar), lit), 60);

    tap.nowMs = &juce::Time::getMillisecondCounterHiRes;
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
