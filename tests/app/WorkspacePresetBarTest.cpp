/*
 * Checks that the preset bar shows the stored slot names and tempo, and that clicks on it select
 * presets through the workspace. The clicks are sent as raw mouse events to the window's peer, so
 * they pass through real hit-testing and the message loop rather than calling the button directly.
 * After each click, the test waits for the preset road to settle. It then checks that the
 * workspace pushed the new selection back to the bar.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "board/PresetBar.h"
#include "support/TempHome.h"

namespace workspacePresetBarTest
{
using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
/** A press and release at the centre of a component of a window, delivered through the window's peer. */
void clickThroughPeer (juce::ComponentPeer& peer, juce::Component& target)
{
    // A static clock that advances one second per call, so consecutive clicks are far apart in
    // time.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 1000;
    // The target's centre goes from local to screen coordinates and then into the peer's own
    // coordinates.
    const auto at = peer.globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre()).toFloat());
    // A press with the left button, then a release with no buttons 10 ms later.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                           0.0f, 0.0f, time);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time + 10);
}
} // namespace

TEST (WorkspacePresetBar, ShowsTheStoredSlotsAndSelectsThroughTheWorkspace)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);

    const char* names[] { "Slot A", "Slot B", "Slot C" };
    // Writes into both the stored bank and the working bank, so the bar shows the same names
    // whichever one it reads. The tempo is 90 for slot A and 91 for slot B.
    for (auto* bank : { ombrel::SelfCheckAccess::storedBank (w), &presetRoad (w).bank() })
        for (int slot = 0; slot < 3; ++slot)
        {
            auto rig = namedRig (names[slot]);
            rig.bpm = 90.0f + (float) slot;
            ASSERT_TRUE (bank->set (2, slot, rig).wasOk());
        }
    w.selectBankSlot (2, 0);
    ASSERT_EQ (presetRoad (w).bank().selectedBank, 2) << ombrel::SelfCheckAccess::statusLabel (w).getText();

    auto& bar = *ombrel::SelfCheckAccess::presetBar (w);
    EXPECT_EQ (bar.bank, 2);
    EXPECT_EQ (bar.slot, 0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (bar.slotButtons[(size_t) slot]->name, names[slot]);
    EXPECT_EQ (bar.tempo, 90);
    EXPECT_EQ (bar.tempoEditor->getText(), "90");

    juce::DocumentWindow window ("workspace", juce::Colours::black, 0);
    // Not owned, so the window never deletes the workspace, which lives on the stack.
    window.setContentNonOwned (&w, true);
    korvane::test::showAndAwaitFocusIn (window);
    pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
    ASSERT_NE (window.getPeer(), nullptr);

    clickThroughPeer (*window.getPeer(), *bar.slotButtons[1]);
    pumpMessagesUntil ([&] { return presetRoad (w).bank().selectedSlot == 1; }, 5000);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_EQ (w.getEngine().state().name, "Slot B");
    EXPECT_EQ (bar.slot, 1) << "the workspace pushed the selection back";
    EXPECT_EQ (bar.tempo, 91);

    // Next bank steps from the selected bank and keeps the slot.
    clickThroughPeer (*window.getPeer(), *bar.nextBankButton);
    pumpMessagesUntil ([&] { return presetRoad (w).bank().selectedBank == 3; }, 5000);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 3) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);
    EXPECT_EQ (bar.bank, 3);

    // Detaches the workspace before the window is destroyed.
    window.clearContentComponent();
}

} // namespace workspacePresetBarTest
