// The live side of the controller panel: pages, learn, the pedal reading, the test switches and their
// lamps, and the timer that follows the router.
#include "midi/ControllerPanel.h"

#include "model/Preset.h"
#include "model/Product.h"

namespace ombrel
{

namespace
{
// True for 0 to maxSwitches - 1. Every entry that takes a row number from a caller checks it
// before indexing rows.
bool isRow (int row) { return row >= 0 && row < FootController::maxSwitches; }
} // namespace

// Only the control whose index equals learnTarget reads "Cancel", because pressing it again goes
// through startLearn's cancel branch. A learnTarget of -1 turns every button back to "Learn".
void ControllerPanel::showLearnButtons()
{
    for (int i = 0; i < FootController::maxSwitches; ++i)
        rows[(size_t) i]->learn.setButtonText (learnTarget == i ? "Cancel" : "Learn");
    pedalLearn.setButtonText (learnTarget == pedalLearnIndex ? "Cancel" : "Learn");
}

// Decides by the router's learnRequest rather than by learnTarget whether a press cancels or arms.
// The start time it records feeds the timeout in timerCallback.
void ControllerPanel::startLearn (int index)
{
    if (router.learnRequest.load (std::memory_order_acquire) != 0)
    {
        // Any "Learn" pressed while one is armed cancels that learn rather than starting another.
        router.cancelLearn();
        learnTarget = -1;
        statusText = "MIDI Learn cancelled.";
    }
    else
    {
        router.beginLearn (index);
        learnTarget = index;
        learnStartedMs = nowMs();
        statusText = "Move the expression pedal or press the switch to learn its CC.";
    }
    errorText.clear();
    showLearnButtons();
    repaint();
}

void ControllerPanel::setPageForTest (int page)
{
    // Pages run from 0 to 2, so a request for page 5 lands on 2. Only a real page change releases
    // held tests and cancels learn, so no switch stays pressed and no learn waits on a page that
    // is gone.
    page = juce::jlimit (0, 2, page);
    if (page != currentPage)
    {
        releaseAllTests();
        router.cancelLearn();
        learnTarget = -1;
        showLearnButtons();
    }
    currentPage = page;
    resized();
    repaint();
}

void ControllerPanel::readPedal()
{
    const int cc = pedalCc.value();
    const int channel = pedalChannel.getSelectedId() - 1;
    if (cc != readingCc || channel != readingChannel)
    {
        readingCc = cc;
        readingChannel = channel;
        // A new CC or channel sets zododReading back to -1 until a matching message arrives, so an
        // old controller's value is never shown for the new one.
        zododReading = -1;
    }

    const auto word = router.lastControl.load (std::memory_order_acquire);
    if (word == 0)
        return;
    // The value sits in the low byte, the controller number in the next byte and the channel above
    // them. For example 0x020B40 reads as value 64 of CC 11 on channel 2, which matches a pedal
    // set to CC 11 on channel 0 or 2.
    const int value = static_cast<int> (word & 0xff);
    const int number = static_cast<int> ((word >> 8) & 0xff);
    const int from = static_cast<int> ((word >> 16) & 0xff);
    if (number == cc && (channel == 0 || channel == from))
        zododReading = value;
}

void ControllerPanel::takeLearnResult()
{
    // An index below 0 means nothing has been learned since the last call.
    const auto learned = router.consumeLearnedCC();
    if (learned.index < 0)
        return;

    // Shown without a change notification: a learned CC waits in its field for "Apply mapping".
    if (learned.index == pedalLearnIndex)
    {
        pedalCc.setText (juce::String (learned.cc));
        pedalChannel.setSelectedId (learned.channel + 1, juce::dontSendNotification);
    }
    else if (isRow (learned.index))
    {
        rows[(size_t) learned.index]->cc.setText (juce::String (learned.cc));
        // Switch rows share one channel box, so learning any switch sets the channel for all of
        // them.
        switchChannel.setSelectedId (learned.channel + 1, juce::dontSendNotification);
    }
    learnTarget = -1;
    showLearnButtons();
    statusText = "Learned CC " + juce::String (learned.cc) + " on channel " + juce::String (learned.channel)
                 + ". Apply mapping to use it.";
    errorText.clear();
}

void ControllerPanel::timerCallback()
{
    readPedal();
    takeLearnResult();

    // Times out only while the router still reports a request more than learnTimeoutMs after
    // startLearn. A result taken just above has already reset learnTarget.
    if (router.learnRequest.load (std::memory_order_acquire) != 0 && nowMs() - learnStartedMs > learnTimeoutMs)
    {
        router.cancelLearn();
        learnTarget = -1;
        showLearnButtons();
        statusText = "No CC received. Enable the controller MIDI input, then try Learn again.";
    }
    repaint();
}

bool ControllerPanel::sendGesture (int switchIndex, bool pressed, double timeMs)
{
    // foot refuses an inactive switch, an unusable time, a mapping change during the call or a
    // full queue. The error text stays until a learn action clears it.
    const bool accepted = pressed ? foot.press (switchIndex, timeMs) : foot.release (switchIndex, timeMs);
    if (! accepted)
        errorText = "The controller is busy. Release the switch, then try again.";
    repaint();
    return accepted;
}

void ControllerPanel::releaseAllTests()
{
    // All rows share one timestamp. releaseAt does nothing for rows that are not held.
    const double now = juce::Time::getMillisecondCounterHiRes();
    for (auto& row : rows)
        if (row != nullptr)
            row->test.releaseAt (now);
}

void ControllerPanel::setBeat (bool on)
{
    if (on == beatOn)
        return;
    beatOn = on;
    refreshIndicators();
}

void ControllerPanel::setActiveSlot (int slot)
{
    activeSlot = juce::jlimit (-1, 2, slot);
    refreshIndicators();
}

void ControllerPanel::refreshIndicators()
{
    // Lamps follow the mapping applied in foot, not the panel's unapplied edits. Slots 0 to 2
    // light the switch whose tap is PresetA to PresetC; switches at or past activeSwitches never
    // light.
    const auto applied = foot.config();
    for (int i = 0; i < FootController::maxSwitches; ++i)
    {
        const auto& s = applied.switches[(size_t) i];
        const bool active = i < applied.activeSwitches;
        const bool beat = active && beatOn && (s.tap == FootController::TapTempo || s.hold == FootController::TapTempo);
        const bool slot = active && activeSlot >= 0 && activeSlot <= 2 && s.tap == activeSlot + 1;
        rows[(size_t) i]->test.setLamps (beat, slot);
    }
    repaint();
}

bool ControllerPanel::beginExpressionAssignment (const juce::String& parameterKey)
{
    const auto* parameter = Preset::findFloatParameter (parameterKey);
    const int edition = selectedRigInstrument.load();
    // Refused for an unknown key, or for a bass or acoustic parameter while another instrument is
    // selected.
    if (parameter == nullptr || (parameterKey.startsWith ("bass") && edition != bass)
        || (parameterKey.startsWith ("acoustic") && edition != acoustic))
        return false;

    auto edits = midiEdits();
    edits.expression.enabled = true;
    edits.expression.target = parameterKey;
    edits.expression.minimum = parameter->minimum;
    edits.expression.maximum = parameter->maximum;
    loadMidiEdits (edits);

    // Cancelling first makes startLearn below take its begin branch instead of cancelling a learn
    // that is already armed.
    router.cancelLearn();
    learnTarget = -1;
    setPageForTest (1);
    startLearn (pedalLearnIndex);
    destination.grabKeyboardFocus();
    return true;
}

bool ControllerPanel::applyConfigForTest (const FootController::Config& c)
{
    loadEdits (c);
    return applyEdits();
}

bool ControllerPanel::pressForTest (int row, double timeMs)
{
    // Presses only on page 0, only for an applied, unheld switch. A test-hook hold is not ended by
    // the button's mouse or key polling, only by hiding or an explicit release.
    if (! isRow (row) || currentPage != 0 || row >= foot.config().activeSwitches || rows[(size_t) row]->test.isHeld())
        return false;
    return rows[(size_t) row]->test.pressFrom (ControllerTestButton::testHookHold, timeMs);
}

bool ControllerPanel::releaseForTest (int row, double timeMs)
{
    if (! isRow (row) || ! rows[(size_t) row]->test.isHeld())
        return false;
    return rows[(size_t) row]->test.releaseAt (timeMs);
}

bool ControllerPanel::isTestHeld (int row) const { return isRow (row) && rows[(size_t) row]->test.isHeld(); }

juce::Rectangle<int> ControllerPanel::rowBounds (int row) const
{
    if (! isRow (row))
        return {};
    // Rows are 40 px high on a 42 px pitch from y 230, with 32 px side margins; row 2 starts at y
    // 314.
    return { 32, 230 + 42 * row, getWidth() - 64, 40 };
}

juce::Rectangle<int> ControllerPanel::testButtonBounds (int row) const
{
    if (! isRow (row))
        return {};
    // The button sits 5 px below its row's top and ends 4 px inside the row's right edge; for row
    // 2 that is y 319.
    return { getWidth() - 126, 235 + 42 * row, 90, 30 };
}

} // namespace ombrel
