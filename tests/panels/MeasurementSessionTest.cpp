#include <gtest/gtest.h>

#include "ChordPhrase.h"
#include "engine/Engine.h"
#include "panels/MeasurementSession.h"

using ombrel::Engine;
using ombrel::MeasurementSession;
using Poll = ombrel::MeasurementSession::Poll;

namespace measurement_session_test
{
/** A session on a real engine fed offline, timed by a millisecond clock the test moves. */
struct Session
{
    juce::ScopedJuceInitialiser_GUI gui;
    Engine engine;
    double now = 1000.0;
    MeasurementSession session { engine, [this] { return now; } };

    void play (double seconds) { korvane::test::playChordPhrase (engine, seconds); }

    /** A whole 10-second phrase, measured and taken as the panels take it when the poll finds it complete. */
    void measureAndAccept()
    {
        session.start (10);
        play (10.0);
        ASSERT_EQ (session.poll(), Poll::finished);
        session.accept (session.readings());
    }
};
} // namespace measurement_session_test

using namespace measurement_session_test;

TEST (MeasurementSession, AWholePhraseFinishesAndIsUsableOnItsOwnContext)
{
    Session t;
    t.session.start (10);
    EXPECT_TRUE (t.session.isMeasuring());
    EXPECT_TRUE (t.engine.calibrationReadings().measuring) << "the engine measures for the session";
    EXPECT_FALSE (t.session.usable()) << "nothing to use while it runs";

    t.play (4.0);
    ASSERT_EQ (t.session.poll(), Poll::listening);
    EXPECT_NEAR (t.session.readings().progress, 0.4f, 0.01f) << "4 of 10 seconds";

    t.play (6.0);
    ASSERT_EQ (t.session.poll(), Poll::finished);
    EXPECT_TRUE (t.session.isMeasuring()) << "finished readings wait to be accepted";

    t.session.accept (t.session.readings());
    EXPECT_FALSE (t.session.isMeasuring());
    EXPECT_TRUE (t.session.readings().complete);
    EXPECT_TRUE (t.session.readings().signalValid) << "the phrase peaks near -10 dBFS";
    EXPECT_TRUE (t.session.usable());
    EXPECT_FALSE (t.session.expireIfContextChanged()) << "nothing changed";
    EXPECT_TRUE (t.session.readings().complete);

    // A new start forgets the last readings at once.
    t.session.start (10);
    EXPECT_FALSE (t.session.readings().complete);
    EXPECT_FALSE (t.session.usable());
    t.session.cancel();
    EXPECT_FALSE (t.session.isMeasuring());
    EXPECT_FALSE (t.engine.calibrationReadings().measuring) << "cancel stops the engine's measurement";
}

// A change of the input channel or the sample rate expires a held measurement and a running one; a running
// one is cancelled in the engine too.
TEST (MeasurementSession, AChangeOfInputChannelOrSampleRateExpiresIt)
{
    const struct { const char* what; int channel; double rate; bool running; } cases[] = {
        { "channel, held", 1, 48000.0, false },
        { "rate, held", 0, 44100.0, false },
        { "channel, running", 1, 48000.0, true },
        { "rate, running", 0, 96000.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session t;
        if (c.running)
        {
            t.session.start (10);
            t.play (2.0);
            ASSERT_EQ (t.session.poll(), Poll::listening);
        }
        else
        {
            t.measureAndAccept();
            ASSERT_TRUE (t.session.usable());
        }

        t.engine.inputChannel = c.channel;
        t.engine.sampleRate = c.rate;
        EXPECT_FALSE (t.session.usable());
        EXPECT_TRUE (t.session.expireIfContextChanged());

        EXPECT_FALSE (t.session.isMeasuring());
        EXPECT_FALSE (t.session.readings().complete);
        EXPECT_EQ (t.session.readings().progress, 0.0f) << "the readings are forgotten";
        EXPECT_FALSE (t.engine.calibrationReadings().measuring);
        EXPECT_FALSE (t.session.expireIfContextChanged()) << "nothing left to expire";
    }
}

// Readings handed in while no measurement runs belong to the context the engine has at that moment.
TEST (MeasurementSession, ReadingsAcceptedWhileIdleTakeThePresentContext)
{
    Session t;
    t.measureAndAccept();
    const auto measured = t.session.readings();

    Session other;
    other.engine.inputChannel = 1;
    other.session.accept (measured);
    EXPECT_TRUE (other.session.usable()) << "taken on channel 1, the engine's channel now";

    other.engine.inputChannel = 0;
    EXPECT_TRUE (other.session.expireIfContextChanged());
}

// The progress must grow within two seconds while the engine measures; exactly two seconds is not yet a stall.
// A measurement that the engine ended without completing stops at once.
TEST (MeasurementSession, AStalledOrAbandonedMeasurementStops)
{
    Session t;
    t.session.start (20);
    t.play (1.0);
    t.now += 500.0;
    ASSERT_EQ (t.session.poll(), Poll::listening);
    const auto progress = t.session.readings().progress;

    t.now += MeasurementSession::stallMs;
    EXPECT_EQ (t.session.poll(), Poll::listening);
    t.now += 1.0;
    ASSERT_TRUE (t.engine.calibrationReadings().measuring);
    EXPECT_EQ (t.session.poll(), Poll::stopped);
    EXPECT_FALSE (t.session.isMeasuring());
    EXPECT_FALSE (t.engine.calibrationReadings().measuring) << "the engine's measurement is cancelled";
    EXPECT_EQ (t.session.readings().progress, progress) << "the last polled readings stay";

    // Progress resets the stall timer: audio arriving now and then keeps it running.
    t.session.start (20);
    for (int poll = 0; poll < 4; ++poll)
    {
        t.now += 1500.0;
        t.play (0.5);
        ASSERT_EQ (t.session.poll(), Poll::listening) << poll;
    }

    t.engine.cancelCalibration();
    EXPECT_EQ (t.session.poll(), Poll::stopped);
    EXPECT_FALSE (t.session.isMeasuring());
}
