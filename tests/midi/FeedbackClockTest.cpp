#include "midi/MidiOutputPort.h"
#include "midi/MidiRouter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace feedbackClockTest
{
using ombrel::MidiOutputPort;
using ombrel::MidiRouter;

namespace
{
/** The time the clock reads, set by the test. Each read is counted, so the test can wait until the
    timer has run whole callbacks at a new time. */
class TestClock
{
public:
    double read()
    {
        const std::scoped_lock lock (mutex);
        ++reads;
        lastRead = now;
        changed.notify_all();
        return now;
    }

    double peek()
    {
        const std::scoped_lock lock (mutex);
        return now;
    }

    /** The time the last read returned: a pulse is stamped with the time its callback saw, even
        when the test moves the time on while that callback is still sending. */
    double lastReadTime()
    {
        const std::scoped_lock lock (mutex);
        return lastRead;
    }

    /** Sets the time and returns once the timer has run two whole callbacks at it (false when it
        has not within five seconds). Two, so that a delay being caught up is finished too. */
    bool advanceTo (double t)
    {
        std::unique_lock lock (mutex);
        now = t;
        const auto target = reads + 3;
        return changed.wait_for (lock, std::chrono::seconds (5), [&] { return reads >= target; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    double now = 1000.0, lastRead = 1000.0;
    std::uint64_t reads = 0;
};

struct Sent
{
    double timeMs;
    juce::MidiMessage message;
};

/** Everything sent to the outputs a router opened, with the clock's time of each send. */
struct Recording
{
    std::mutex mutex;
    std::vector<Sent> sent;
    std::atomic<int> opened { 0 }, closed { 0 }, sentAfterClose { 0 };
    TestClock* clock = nullptr;

    std::vector<Sent> take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (sent, {});
    }

    std::vector<double> clockTimes()
    {
        std::vector<double> times;
        for (const auto& s : take())
        {
            EXPECT_TRUE (s.message.isMidiClock());
            times.push_back (s.timeMs);
        }
        return times;
    }
};

class Recorder final : public MidiOutputPort
{
public:
    explicit Recorder (std::shared_ptr<Recording> r) : recording (std::move (r)) { recording->opened.fetch_add (1); }
    ~Recorder() override
    {
        closedFlag.store (true);
        recording->closed.fetch_add (1);
    }

    void sendNow (const juce::MidiMessage& message) override
    {
        if (closedFlag.load())
            recording->sentAfterClose.fetch_add (1);
        const auto time = recording->clock != nullptr ? recording->clock->lastReadTime() : 0.0;
        const std::scoped_lock lock (recording->mutex);
        recording->sent.push_back ({ time, message });
    }

private:
    std::shared_ptr<Recording> recording;
    std::atomic<bool> closedFlag { false };
};

/** A router whose feedback output "recorder" records, and whose clock reads `clock` when given. */
std::shared_ptr<Recording> recordInto (MidiRouter& router, TestClock* clock = nullptr)
{
    auto recording = std::make_shared<Recording>();
    recording->clock = clock;
    router.openFeedbackOutput = [recording] (const juce::String& id) -> std::unique_ptr<MidiOutputPort>
    {
        if (id != "recorder")
            return nullptr;
        return std::make_unique<Recorder> (recording);
    };
    if (clock != nullptr)
        router.clockTimeMs = [clock] { return clock->read(); };
    return recording;
}

MidiRouter::Config feedbackOn (bool sendProgram = false, bool sendClock = false)
{
    MidiRouter::Config c;
    c.feedback.enabled = true;
    c.feedback.deviceId = "recorder";
    c.feedback.sendProgram = sendProgram;
    c.feedback.sendClock = sendClock;
    return c;
}

/** Messages as (status, data1, data2) with the channel kept in the status byte. */
std::vector<std::array<int, 3>> bytesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<std::array<int, 3>> out;
    for (const auto& m : messages)
    {
        const auto* raw = m.getRawData();
        out.push_back ({ raw[0], m.getRawDataSize() > 1 ? raw[1] : -1, m.getRawDataSize() > 2 ? raw[2] : -1 });
    }
    return out;
}

std::vector<std::array<int, 3>> bytesOf (const std::vector<Sent>& sent)
{
    std::vector<juce::MidiMessage> messages;
    for (const auto& s : sent)
        messages.push_back (s.message);
    return bytesOf (messages);
}

using Bytes = std::vector<std::array<int, 3>>;
constexpr int cc16 = 0xbf, pc16 = 0xcf;  // Control Change and Program Change on channel 16
} // namespace

TEST (MidiFeedback, MessageTable)
{
    MidiRouter::FeedbackConfig f;
    f.enabled = true;
    f.sendProgram = true;
    // Bank 42, slot C: program 128 = bank select fine 1, program 0.
    EXPECT_EQ (bytesOf (MidiRouter::feedbackMessages (f, 42, 2, false)),
               (Bytes { { cc16, 80, 0 }, { cc16, 81, 0 }, { cc16, 82, 127 }, { cc16, 83, 0 }, { cc16, 0, 0 },
                        { cc16, 32, 1 }, { pc16, 0, -1 } }));

    // On below off is sent as configured; without program messages only the four CCs.
    f.sendProgram = false;
    f.onValue = 10;
    f.offValue = 100;
    f.channel = 2;
    f.cc = { 20, 21, 22, 23 };
    EXPECT_EQ (bytesOf (MidiRouter::feedbackMessages (f, 0, 0, true)),
               (Bytes { { 0xb1, 20, 10 }, { 0xb1, 21, 100 }, { 0xb1, 22, 100 }, { 0xb1, 23, 10 } }));

    struct Case
    {
        bool enabled;
        int bank, slot;
    };
    for (const auto k : { Case { false, 0, 0 }, Case { true, -1, 0 }, Case { true, 50, 0 }, Case { true, 0, -1 },
                          Case { true, 0, 3 } })
    {
        f.enabled = k.enabled;
        EXPECT_TRUE (MidiRouter::feedbackMessages (f, k.bank, k.slot, false).empty()) << k.bank << "/" << k.slot;
    }
    f.enabled = true;
    f.sendProgram = true;
    // The last preset, program 149: bank select fine 1, Program Change 149 - 128 = 21.
    const auto last = bytesOf (MidiRouter::feedbackMessages (f, 49, 2, false));
    ASSERT_EQ (last.size(), 7u);
    EXPECT_EQ ((Bytes (last.end() - 3, last.end())), (Bytes { { 0xb1, 0, 0 }, { 0xb1, 32, 1 }, { 0xc1, 21, -1 } }));
}

TEST (MidiFeedback, UpdatesSendOnlyWhatChanged)
{
    MidiRouter router;
    auto recording = recordInto (router);
    ASSERT_TRUE (router.configure (feedbackOn (true)).wasOk());
    EXPECT_EQ (router.feedbackStatus, "Standard CC feedback connected");
    EXPECT_FALSE (router.isTimerRunning());

    router.updateFeedback (42, 2, false);  // the full state
    EXPECT_EQ (recording->take().size(), 7u);
    router.updateFeedback (42, 2, false);
    EXPECT_TRUE (recording->take().empty());

    // A beat flash: the four lamps, no program messages.
    router.updateFeedback (42, 2, true);
    EXPECT_EQ (bytesOf (recording->take()), (Bytes { { cc16, 80, 0 }, { cc16, 81, 0 }, { cc16, 82, 127 }, { cc16, 83, 127 } }));

    // No slot: nothing sent, but remembered.
    router.updateFeedback (42, -1, true);
    router.updateFeedback (42, -1, true);
    EXPECT_TRUE (recording->take().empty());
    router.updateFeedback (3, 0, true);
    EXPECT_EQ (bytesOf (recording->take()).back(), (std::array<int, 3> { pc16, 9, -1 }));

    // After configure the next update sends everything again.
    ASSERT_TRUE (router.configure (feedbackOn (false)).wasOk());
    router.updateFeedback (3, 0, true);
    EXPECT_EQ (recording->take().size(), 4u);
    EXPECT_EQ (recording->opened.load(), 2);
    EXPECT_EQ (recording->closed.load(), 1);
}

TEST (MidiFeedback, OffOrUnavailableSendsNothing)
{
    MidiRouter router;
    auto recording = recordInto (router);
    ASSERT_TRUE (router.configure ({}).wasOk());
    EXPECT_EQ (router.feedbackStatus, "Feedback off");
    router.updateFeedback (1, 1, false);

    auto missing = feedbackOn (false, true);
    missing.feedback.deviceId = "unplugged";
    ASSERT_TRUE (router.configure (missing).wasOk());
    EXPECT_EQ (router.feedbackStatus, "MIDI output unavailable; reconnect and apply again");
    EXPECT_FALSE (router.isTimerRunning());
    router.updateFeedback (1, 1, false);
    EXPECT_EQ (recording->opened.load(), 0);
    EXPECT_TRUE (recording->take().empty());

    // The system's outputs are opened by identifier; this machine has none by that name.
    MidiRouter system;
    ASSERT_TRUE (system.configure (missing).wasOk());
    EXPECT_EQ (system.feedbackStatus, "MIDI output unavailable; reconnect and apply again");
}

TEST (MidiClock, PulsesOnTheGridOfTheTempo)
{
    for (const double bpm : { 300.0, 120.0, 30.0 })
    {
        // The clock outlives the router: the router's timer thread reads it until the router is gone.
        TestClock clock;
        MidiRouter router;
        auto recording = recordInto (router, &clock);
        router.clockBpm.store (bpm);
        ASSERT_TRUE (router.configure (feedbackOn (false, true)).wasOk());
        ASSERT_TRUE (router.isTimerRunning());

        // The time moves a millisecond per callback for 240 ms: a pulse at the first callback on
        // or after each grid point (the first at once), so each within 1 ms after its point.
        const double start = clock.peek(), interval = 60000.0 / (bpm * 24.0);
        for (int ms = 0; ms <= 240; ++ms)
            ASSERT_TRUE (clock.advanceTo (start + ms));
        const auto times = recording->clockTimes();
        ASSERT_EQ (times.size(), static_cast<size_t> (240.0 / interval) + 1) << bpm;
        for (size_t k = 0; k < times.size(); ++k)
        {
            const double grid = start + static_cast<double> (k) * interval;
            EXPECT_GE (times[k], grid - 1e-6) << bpm << " pulse " << k;
            EXPECT_LT (times[k], grid + 1.0 + 1e-6) << bpm << " pulse " << k;
        }
    }
    EXPECT_NEAR (60000.0 / (300.0 * 24.0), 8.333, 0.001);
    EXPECT_NEAR (60000.0 / (30.0 * 24.0), 83.333, 0.001);
}

TEST (MidiClock, CatchesUpShortDelaysAndRestartsAfterAStall)
{
    TestClock clock; // outlives the router, whose timer thread reads it
    MidiRouter router;
    auto recording = recordInto (router, &clock);
    ASSERT_TRUE (router.configure (feedbackOn (false, true)).wasOk());  // 120 BPM
    const double interval = 60000.0 / (120.0 * 24.0), start = clock.peek();
    ASSERT_TRUE (clock.advanceTo (start));
    ASSERT_EQ (recording->clockTimes().size(), 1u);

    // 1.5 intervals late: this callback and the next each send one, then the grid holds.
    ASSERT_TRUE (clock.advanceTo (start + 2.5 * interval));
    EXPECT_EQ (recording->clockTimes().size(), 2u);
    ASSERT_TRUE (clock.advanceTo (start + 3.0 * interval - 0.01));
    EXPECT_TRUE (recording->clockTimes().empty());
    ASSERT_TRUE (clock.advanceTo (start + 3.0 * interval));
    EXPECT_EQ (recording->clockTimes().size(), 1u);

    // A 100 ms stall: exactly one pulse, and the next one interval later.
    const double stalled = start + 3.0 * interval + 100.0;
    ASSERT_TRUE (clock.advanceTo (stalled));
    EXPECT_EQ (recording->clockTimes().size(), 1u);
    ASSERT_TRUE (clock.advanceTo (stalled + interval - 0.01));
    EXPECT_TRUE (recording->clockTimes().empty());
    ASSERT_TRUE (clock.advanceTo (stalled + interval));
    EXPECT_EQ (recording->clockTimes(), std::vector<double> { stalled + interval });
    EXPECT_NEAR (interval, 20.83, 0.01);
}

TEST (MidiClock, NoClockWithoutItsOptionOrAnOutput)
{
    TestClock clock; // outlives the router, whose timer thread reads it
    MidiRouter router;
    auto recording = recordInto (router, &clock);
    ASSERT_TRUE (router.configure (feedbackOn (false, false)).wasOk());
    EXPECT_FALSE (router.isTimerRunning());
    router.updateFeedback (0, 1, false);
    const auto sent = recording->take();
    ASSERT_EQ (sent.size(), 4u);
    for (const auto& s : sent)
        EXPECT_TRUE (s.message.isController());

    // Reconfigured with feedback off, a running clock stops.
    ASSERT_TRUE (router.configure (feedbackOn (false, true)).wasOk());
    EXPECT_TRUE (router.isTimerRunning());
    ASSERT_TRUE (router.configure ({}).wasOk());
    EXPECT_FALSE (router.isTimerRunning());
    EXPECT_EQ (recording->opened.load(), recording->closed.load());
}

TEST (MidiClock, ConfigureAndDestructionStopTheClockBeforeClosingTheOutput)
{
    // Real time, the timer sending while the message thread reconfigures and updates the lamps.
    auto router = std::make_unique<MidiRouter>();
    auto recording = recordInto (*router);
    router->clockBpm.store (300.0);
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (router->configure (feedbackOn (round % 2 == 0, true)).wasOk());
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        bool pulsed = false;
        while (! pulsed && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            router->updateFeedback (round % 50, round % 3, true);
            router->updateFeedback (round % 50, round % 3, false);
            for (const auto& s : recording->take())
                pulsed = pulsed || s.message.isMidiClock();
        }
        ASSERT_TRUE (pulsed) << round;
    }
    router.reset();
    EXPECT_EQ (recording->opened.load(), 20);
    EXPECT_EQ (recording->closed.load(), 20);
    EXPECT_EQ (recording->sentAfterClose.load(), 0);
}

} // namespace feedbackClockTest
