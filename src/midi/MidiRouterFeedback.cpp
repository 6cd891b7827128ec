// Feedback to a controller with lamps or a display, and the MIDI clock.

#include "midi/MidiRouter.h"

#include <cmath>

namespace ombrel
{

std::vector<juce::MidiMessage> MidiRouter::feedbackMessages (const FeedbackConfig& f, int bank, int slot, bool beat)
{
    std::vector<juce::MidiMessage> messages;
    if (! f.enabled || bank < 0 || bank > 49 || slot < 0 || slot > 2)
        return messages;

    const auto lamp = [&f] (bool on) { return on ? f.onValue : f.offValue; };
    for (int i = 0; i < 3; ++i)
        messages.push_back (juce::MidiMessage::controllerEvent (f.channel, f.cc[(size_t) i], lamp (slot == i)));
    messages.push_back (juce::MidiMessage::controllerEvent (f.channel, f.cc[3], lamp (beat)));

    if (f.sendProgram)
    {
        const int program = bank * 3 + slot;
        messages.push_back (juce::MidiMessage::controllerEvent (f.channel, 0, 0));
        messages.push_back (juce::MidiMessage::controllerEvent (f.channel, 32, program >> 7));
        messages.push_back (juce::MidiMessage::programChange (f.channel, program & 127));
    }
    return messages;
}

void MidiRouter::updateFeedback (int bank, int slot, bool beat)
{
    const int beatState = beat ? 1 : 0;
    if (feedbackOutput == nullptr || ! applied.feedback.enabled
        || (bank == lastFeedbackBank && slot == lastFeedbackSlot && beatState == lastFeedbackBeat))
        return;

    // Program messages only when the selected preset moved; a beat flash resends the lamps alone.
    auto settings = applied.feedback;
    settings.enabled = true;
    settings.sendProgram = settings.sendProgram && (bank != lastFeedbackBank || slot != lastFeedbackSlot);
    for (const auto& message : feedbackMessages (settings, bank, slot, beat))
        feedbackOutput->sendNow (message);

    lastFeedbackBank = bank;
    lastFeedbackSlot = slot;
    lastFeedbackBeat = beatState;
}

void MidiRouter::hiResTimerCallback()
{
    const double now = clockTimeMs();
    if (now < nextClockMs || feedbackOutput == nullptr)
        return;

    feedbackOutput->sendNow (juce::MidiMessage::midiClock());

    // 24 pulses per quarter note. A delay shorter than one interval is caught up at the next
    // callbacks, one pulse each; a longer stall restarts the grid now.
    auto bpm = clockBpm.load (std::memory_order_acquire);
    bpm = std::isfinite (bpm) ? juce::jlimit (30.0, 300.0, bpm) : 120.0;
    const double interval = 60000.0 / (bpm * 24.0);
    const double next = nextClockMs + interval;
    nextClockMs = next < now - interval ? now + interval : next;
}

} // namespace ombrel
