/*
 * Routes incoming MIDI on the input thread and keeps the configuration on the message thread,
 * sharing state only through atomics. configure validates a Config, publishes pedal and program
 * settings as one packed ingress word plus three float atomics, and opens the feedback output.
 * accept reads those copies to handle learning, CC bindings, bank select, the drive switch, the
 * pedal and program changes, then hands the rest to the foot switches. Generations in the upper
 * half of packed words let readers drop stale results. The second half converts Config to and from
 * a versioned var.
 */
#include "midi/MidiRouter.h"

#include "model/Preset.h"

#include <cmath>

namespace ombrel
{
namespace
{
// These are flags inside the ingress word. Bits 0-6 hold the pedal CC, 7-11 its channel (0 for
// any), 16-31 the program channel, and the top 32 bits the ingress generation.
constexpr std::uint64_t pedalEnabledBit = 1ull << 12;
constexpr std::uint64_t pedalDrivesVolumeBit = 1ull << 13;
constexpr std::uint64_t pedalInvertedBit = 1ull << 14;
constexpr std::uint64_t bankSelectBit = 1ull << 15;

// Controller 64 sets driveSwitch in accept, and validate keeps the pedal off it.
constexpr int driveSwitchController = 64;

const char* const invalidSettings = "Invalid Quillbeck MIDI settings.";

// Packs all the pedal, bank select and program change settings into one word, so the MIDI thread
// reads them with a single load. Example: a pedal that is enabled, on CC 11 and any channel, with
// target "volume", gives 11 + 4096 + 8192 = 12299 in the low bits.
std::uint64_t ingressWord (const MidiRouter::Config& c, std::uint32_t generation) noexcept
{
    const auto& e = c.expression;
    return (static_cast<std::uint64_t> (e.cc) & 0x7f) | ((static_cast<std::uint64_t> (e.channel) & 0x1f) << 7)
           | (e.enabled ? pedalEnabledBit : 0) | (e.target == "volume" ? pedalDrivesVolumeBit : 0)
           | (e.inverted ? pedalInvertedBit : 0) | (c.bankSelect ? bankSelectBit : 0)
           | ((static_cast<std::uint64_t> (c.programChannel) & 0xffff) << 16)
           | (static_cast<std::uint64_t> (generation) << 32);
}

// Packs a CC as value+offset in bits 0-7, controller in 8-15, channel in 16-23 and device identity
// from bit 24. An offset of 1 keeps a captured value of 0 from making the empty word 0.
std::uint64_t controlWord (const juce::MidiMessage& m, std::uint32_t device, int valueOffset) noexcept
{
    return static_cast<std::uint64_t> ((m.getControllerValue() + valueOffset) & 0xff)
           | (static_cast<std::uint64_t> (m.getControllerNumber() & 0xff) << 8)
           | (static_cast<std::uint64_t> (m.getChannel() & 0xff) << 16) | (static_cast<std::uint64_t> (device) << 24);
}

/** The float-parameter row of a key, or none. */
const FloatParameter* parameter (const juce::String& key) { return Preset::findFloatParameter (key); }

// Maps 0-127 onto minimum..maximum through a power curve. Value 64 with range 0-1 and curve 2
// gives (64/127)^2, about 0.254; inverted flips n before the curve.
float curveOf (float minimum, float maximum, float curve, bool inverted, int value) noexcept
{
    auto n = static_cast<float> (juce::jlimit (0, 127, value)) / 127.0f;
    if (inverted)
        n = 1.0f - n;
    return minimum + (maximum - minimum) * std::pow (n, curve);
}
} // namespace

MidiRouter::MidiRouter() noexcept
{
    // Publishes the default configuration, so the MIDI thread has a usable ingress word from the
    // start.
    ingress.store (ingressWord (applied, ingressGeneration), std::memory_order_release);
}

MidiRouter::~MidiRouter()
{
    // Stops the timer before releasing the output it sends to.
    stopTimer();
    feedbackOutput.reset();
}

juce::Result MidiRouter::validate (const Config& c)
{
    if (! FootController::validConfig (c.foot))
        return juce::Result::fail ("Invalid foot-switch mapping.");
    // 0 means any channel.
    if (c.programChannel < 0 || c.programChannel > 16)
        return juce::Result::fail ("Program channel must be Any or 1-16.");

    const auto& e = c.expression;
    if (e.channel < 0 || e.channel > 16 || e.cc < 0 || e.cc > 127 || ! std::isfinite (e.minimum)
        || ! std::isfinite (e.maximum) || ! std::isfinite (e.curve) || e.minimum > e.maximum || e.curve < 0.1f
        || e.curve > 4.0f)
        return juce::Result::fail ("Check expression channel, CC, range and curve (0.1-4).");

    // Volume is a gain from 0 to 1; any other target must be a float parameter and is bounded by
    // its row.
    float low = 0.0f, high = 1.0f;
    if (e.target != "volume")
    {
        const auto* row = parameter (e.target);
        if (row == nullptr)
            return juce::Result::fail ("Choose an available expression parameter.");
        low = row->minimum;
        high = row->maximum;
    }
    if (e.minimum < low || e.maximum > high)
        return juce::Result::fail ("Expression range exceeds the selected parameter limits.");

    // With bank select on, CC 0 and CC 32 belong to it, so neither the enabled pedal nor an active
    // switch may use them.
    const auto bankController = [&c] (int cc) { return c.bankSelect && (cc == 0 || cc == 32); };
    const char* const bankSwitch = "CC 0/32 are used for bank select. Disable bank select or choose another switch CC.";
    if (e.enabled && (e.cc == driveSwitchController || bankController (e.cc)))
        return juce::Result::fail ("Expression CC conflicts with overdrive or MIDI bank select.");
    for (int i = 0; i < c.foot.activeSwitches; ++i)
    {
        const int cc = c.foot.switches[(size_t) i].cc;
        if (bankController (cc))
            return juce::Result::fail (bankSwitch);
        if (e.enabled && cc == e.cc)
            return juce::Result::fail ("Expression and switches must use different CC numbers.");
    }

    const auto& f = c.feedback;
    if (f.channel < 1 || f.channel > 16 || f.onValue < 0 || f.onValue > 127 || f.offValue < 0 || f.offValue > 127)
        return juce::Result::fail ("Check MIDI feedback channel and on/off values.");
    // Each feedback CC must be 1-127, not 32, and unlike every earlier one; 0 is excluded by the
    // lower bound.
    for (size_t i = 0; i < f.cc.size(); ++i)
    {
        bool bad = f.cc[i] < 1 || f.cc[i] > 127 || f.cc[i] == 32;
        for (size_t j = 0; j < i; ++j)
            bad = bad || f.cc[i] == f.cc[j];
        if (bad)
            return juce::Result::fail ("Feedback needs four distinct CCs excluding bank select CC 0/32.");
    }
    if (f.enabled && f.deviceId.isEmpty())
        return juce::Result::fail ("Choose a MIDI output before enabling feedback.");
    return juce::Result::ok();
}

// Moves learning to a new generation, so consumeLearnedCC refuses a result captured for an older
// request.
void MidiRouter::invalidateLearn() noexcept
{
    ++learnGeneration;
    learnRequest.store (0, std::memory_order_release);
    learnResult.store (0);
}

juce::Result MidiRouter::configure (const Config& c)
{
    if (auto result = validate (c); result.failed())
        return result;

    invalidateLearn();

    // A changed pedal drops the held volume position to -1. An unchanged pedal on volumePosition
    // keeps the last value received under the current generation, which is stored as value+1, so 0
    // means none.
    if (! (c.expression == applied.expression))
    {
        heldVolumePosition = -1;
    }
    else if (c.expression.enabled && c.expression.target == "volumePosition")
    {
        const auto pending = pendingExpression.load (std::memory_order_acquire);
        if ((pending & 0xff) != 0 && (pending >> 32) == ingressGeneration)
            heldVolumePosition = static_cast<int> (pending & 0xff) - 1;
    }

    applied = c;
    footSwitches.configure (c.foot);
    // The foot controller may adjust the config it is given, so the applied copy takes back its
    // view.
    applied.foot = footSwitches.config();

    publishIngressConfig();

    // When the pedal does not drive volume, the gain returns to unity so no old pedal level stays
    // behind.
    if (! (c.expression.enabled && c.expression.target == "volume"))
        volumeGain.store (1.0f, std::memory_order_release);

    // The previous output and clock are dropped before a new one is opened, even for the same
    // device.
    stopTimer();
    feedbackOutput.reset();
    feedbackStatus = "Feedback off";
    if (c.feedback.enabled)
    {
        feedbackOutput = openFeedbackOutput (c.feedback.deviceId);
        if (feedbackOutput != nullptr)
        {
            if (c.feedback.sendClock)
            {
                nextClockMs = clockTimeMs();
                startTimer (1);
            }
            feedbackStatus = "Standard CC feedback connected";
        }
        else
        {
            feedbackStatus = "MIDI output unavailable; reconnect and apply again";
        }
    }

    // -1 marks each last-sent feedback value as unknown, so nothing counts as already sent to the
    // new output.
    lastFeedbackBank = lastFeedbackSlot = lastFeedbackBeat = -1;
    return juce::Result::ok();
}

void MidiRouter::publishIngressConfig()
{
    // The zero word tells the MIDI thread that the pedal copies are being rewritten.
    ++ingressGeneration;
    ingress.store (0, std::memory_order_release);
    // Drops any pending pedal value taken under the old settings.
    pendingExpression.store (0);
    ingressMinimum.store (applied.expression.minimum, std::memory_order_release);
    ingressMaximum.store (applied.expression.maximum, std::memory_order_release);
    ingressCurve.store (applied.expression.curve, std::memory_order_release);
    // The nonzero word is stored last, after the floats. A reader that loads it, reads the floats
    // and finds it unchanged knows the floats belong to it.
    ingress.store (ingressWord (applied, ingressGeneration), std::memory_order_release);
}

MidiRouter::Config MidiRouter::config() const
{
    auto c = applied;
    c.foot = footSwitches.config();
    return c;
}

bool MidiRouter::acceptBindings (const juce::MidiMessage& message, std::uint32_t device) noexcept
{
    const int number = message.getControllerNumber();
    const int channel = message.getChannel();
    const int v = message.getControllerValue();
    bool matched = false;

    // A slot key holds the CC in bits 0-6, the channel in 7-11, the encoder mode in 12-13, a
    // generation in 16-31 and the device identity in the top half, where 0 matches any device.
    for (auto& slot : bindingSlots)
    {
        const auto key = slot.key.load (std::memory_order_acquire);
        if (key == 0)
            continue;
        const auto slotDevice = static_cast<std::uint32_t> (key >> 32);
        if ((slotDevice != 0 && slotDevice != device) || static_cast<int> (key & 0x7f) != number
            || static_cast<int> ((key >> 7) & 0x1f) != channel)
            continue;

        matched = true;
        const int mode = static_cast<int> ((key >> 12) & 3);
        const auto g = (key >> 16) & 0xffff;
        if (mode == 0)
        {
            // Absolute mode stores value+1 tagged with the generation, so 0 stays free for
            // "nothing pending".
            slot.value.store ((g << 16) | static_cast<std::uint64_t> (v + 1), std::memory_order_release);
            continue;
        }

        // Deltas by mode: in mode 1, two's complement, 127 gives -1; in mode 2, binary offset, 63
        // gives -1; in mode 3, sign/magnitude, 65 gives -1.
        const int delta = mode == 1 ? (v < 64 ? v : v - 128) : mode == 2 ? v - 64 : (v < 64 ? v : 64 - v);
        auto old = slot.value.load (std::memory_order_relaxed);
        // Adds to the unconsumed delta by compare-exchange, clamped to ±32767. A pending word from
        // another generation counts as 0, so deltas never carry across a change of the slot.
        for (;;)
        {
            const int oldDelta = ((old >> 16) & 0xffff) == g ? static_cast<int> (static_cast<std::int16_t> (old & 0xffff)) : 0;
            const int sum = juce::jlimit (-32767, 32767, oldDelta + delta);
            const auto word = (g << 16) | static_cast<std::uint64_t> (static_cast<std::uint16_t> (sum));
            if (slot.value.compare_exchange_weak (old, word, std::memory_order_relaxed))
                break;
        }
    }
    return matched;
}

void MidiRouter::accept (const juce::MidiMessage& message, std::uint32_t device) noexcept
{
    const bool isControl = message.isController();
    if (isControl)
    {
        // Records every CC with its device before any filtering.
        lastControl.store (controlWord (message, device, 0), std::memory_order_release);

        // While an assignment panel listens, every CC stops here.
        if (parameterLearnArmed.load (std::memory_order_acquire))
        {
            // Only the first CC after learnAgain becomes the capture; later ones are still
            // swallowed while armed.
            if (parameterLearnRequested.exchange (false))
                parameterLearnCapture.store (controlWord (message, device, 1), std::memory_order_release);
            return;
        }

        if (message.getControllerValue() >= 1)
        {
            if (const auto request = learnRequest.exchange (0); request != 0)
            {
                // The request holds the generation in its top half and index+1 below it, so index
                // 3 arrives as 4. The result keeps the generation and packs the target in bits
                // 12-15, the channel in 7-11 and the CC in 0-6.
                const auto target = (request & 0xf) - 1;
                learnResult.store ((request & 0xffffffff00000000ull) | (target << 12)
                                   | (static_cast<std::uint64_t> (message.getChannel() & 0x1f) << 7)
                                   | static_cast<std::uint64_t> (message.getControllerNumber() & 0x7f));
                return;
            }
        }

        // A CC that matches a binding goes no further, so it does not reach the pedal, the drive
        // switch or the foot switches.
        if (acceptBindings (message, device))
            return;
    }

    const auto word = ingress.load (std::memory_order_acquire);
    // The word is zero while configure rewrites the pedal copies, and the message is dropped.
    if (word == 0)
        return;
    const int channel = message.getChannel();
    const bool bankSelect = (word & bankSelectBit) != 0;

    if (isControl)
    {
        const int v = message.getControllerValue();
        const int c = message.getControllerNumber();

        if (bankSelect && (c == 0 || c == 32))
        {
            if (channel >= 1 && channel <= 16)
            {
                auto& entry = bankSelectState[(size_t) channel - 1];
                auto old = entry.load (std::memory_order_relaxed);
                // Each channel keeps the bank MSB (CC 0) in bits 7-13 and the LSB (CC 32) in bits
                // 0-6, so CC 0 = 0 and CC 32 = 1 give bank 1. The update gives up after 8
                // contended attempts.
                for (int attempt = 0; attempt < 8; ++attempt)
                {
                    const int updated = c == 32 ? ((old & ~0x7f) | v) : ((old & 0x7f) | (v << 7));
                    if (entry.compare_exchange_weak (old, updated, std::memory_order_relaxed))
                        break;
                }
            }
            return;
        }

        if (c == driveSwitchController)
            driveSwitch.store (v > 63 ? 1 : 0, std::memory_order_release);

        const int pedalChannel = static_cast<int> ((word >> 7) & 0x1f);
        if ((word & pedalEnabledBit) != 0 && c == static_cast<int> (word & 0x7f)
            && (pedalChannel == 0 || pedalChannel == channel))
        {
            // Stores value+1 with the ingress generation, so configure can tell a current pedal
            // value from an old one.
            pendingExpression.store ((word & 0xffffffff00000000ull) | static_cast<std::uint64_t> (v + 1),
                                     std::memory_order_release);
            if ((word & pedalDrivesVolumeBit) == 0)
                return;
            const float minimum = ingressMinimum.load (std::memory_order_acquire);
            const float maximum = ingressMaximum.load (std::memory_order_acquire);
            const float curve = ingressCurve.load (std::memory_order_acquire);
            // If configure republished while the floats were being read, this set may be mixed and
            // is dropped.
            if (ingress.load (std::memory_order_acquire) != word)
                return;
            volumeGain.store (curveOf (minimum, maximum, curve, (word & pedalInvertedBit) != 0, v),
                              std::memory_order_release);
            return;
        }
    }
    else if (message.isProgramChange())
    {
        const int programChannel = static_cast<int> ((word >> 16) & 0xffff);
        // Program channel 0 accepts any of channels 1-16.
        if ((programChannel == 0 && channel >= 1 && channel <= 16) || channel == programChannel)
        {
            const int bank = bankSelect ? bankSelectState[(size_t) channel - 1].load (std::memory_order_relaxed) : 0;
            // Bank 1 with program 5 gives 133; any result above 149 is ignored.
            const int program = bank * 128 + message.getProgramChangeNumber();
            if (program <= 149)
                pendingProgram.store (program, std::memory_order_release);
        }
    }

    // The foot switches see every message not consumed above.
    footSwitches.accept (message);
}

void MidiRouter::beginLearn (int index)
{
    footSwitches.reset();
    invalidateLearn();
    // Index 0-8 is stored as index+1 with the current generation; any other index only cancels
    // learning.
    if (index >= 0 && index <= 8)
        learnRequest.store ((static_cast<std::uint64_t> (learnGeneration) << 32) | static_cast<std::uint64_t> (index + 1),
                            std::memory_order_release);
}

void MidiRouter::cancelLearn() { invalidateLearn(); }

MidiRouter::LearnedCC MidiRouter::consumeLearnedCC()
{
    const auto result = learnResult.exchange (0);
    // An empty result, or one captured for an older request, gives {-1, -1, 0}.
    if (result == 0 || static_cast<std::uint32_t> (result >> 32) != learnGeneration)
        return { -1, -1, 0 };
    return { static_cast<int> ((result >> 12) & 0xf), static_cast<int> (result & 0x7f),
             static_cast<int> ((result >> 7) & 0x1f) };
}

float MidiRouter::mapExpression (int value, const ExpressionConfig& e) noexcept
{
    return curveOf (e.minimum, e.maximum, e.curve, e.inverted, value);
}

float MidiRouter::expressionGain() const noexcept
{
    const auto word = ingress.load (std::memory_order_acquire);
    // Unity gain unless the published word has the pedal both enabled and driving volume.
    if ((word & pedalEnabledBit) != 0 && (word & pedalDrivesVolumeBit) != 0)
        return volumeGain.load (std::memory_order_acquire);
    return 1.0f;
}

} // namespace ombrel

namespace ombrel
{
namespace
{
// Only plain ints count as integers, while numbers may also be 64-bit or double.
bool isInteger (const juce::var& v) { return v.isInt(); }
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }
} // namespace

juce::var MidiRouter::encodeConfig (const Config& c)
{
    // Each DynamicObject is reference-counted and ends up owned by the var it is wrapped in.
    auto* expression = new juce::DynamicObject();
    expression->setProperty ("enabled", c.expression.enabled);
    expression->setProperty ("cc", c.expression.cc);
    expression->setProperty ("channel", c.expression.channel);
    expression->setProperty ("target", c.expression.target);
    expression->setProperty ("minimum", static_cast<double> (c.expression.minimum));
    expression->setProperty ("maximum", static_cast<double> (c.expression.maximum));
    expression->setProperty ("curve", static_cast<double> (c.expression.curve));
    expression->setProperty ("inverted", c.expression.inverted);

    auto* feedback = new juce::DynamicObject();
    feedback->setProperty ("enabled", c.feedback.enabled);
    feedback->setProperty ("deviceId", c.feedback.deviceId);
    feedback->setProperty ("channel", c.feedback.channel);
    feedback->setProperty ("onValue", c.feedback.onValue);
    feedback->setProperty ("offValue", c.feedback.offValue);
    feedback->setProperty ("sendProgram", c.feedback.sendProgram);
    feedback->setProperty ("sendClock", c.feedback.sendClock);
    juce::Array<juce::var> ccs;
    for (const auto number : c.feedback.cc)
        ccs.add (number);
    feedback->setProperty ("cc", ccs);

    auto* object = new juce::DynamicObject();
    // Version 1 is the only value decodeConfig accepts, apart from an old document marked
    // controllerSchemaVersion.
    object->setProperty ("midiSchemaVersion", 1);
    object->setProperty ("foot", FootController::encodeConfig (c.foot));
    object->setProperty ("bankSelect", c.bankSelect);
    object->setProperty ("programChannel", c.programChannel);
    object->setProperty ("expression", juce::var (expression));
    object->setProperty ("feedback", juce::var (feedback));
    return juce::var (object);
}

juce::Result MidiRouter::decodeConfig (const juce::var& value, Config& out)
{
    const auto fail = juce::Result::fail (invalidSettings);
    if (! value.isObject())
        return fail;

    Config c;

    // An older settings file holds only the foot-switch document.
    if (value.hasProperty ("controllerSchemaVersion"))
    {
        if (FootController::decodeConfig (value, c.foot).failed())
            return fail;
        c.expression.target = "volume";
        // Old documents get the volume target, and bank select is turned off when an active switch
        // sits on CC 0 or 32. This path returns without calling validate.
        for (int i = 0; i < c.foot.activeSwitches; ++i)
            if (c.foot.switches[(size_t) i].cc == 0 || c.foot.switches[(size_t) i].cc == 32)
                c.bankSelect = false;
        out = std::move (c);
        return juce::Result::ok();
    }

    const auto& version = value["midiSchemaVersion"];
    const auto& bankSelect = value["bankSelect"];
    const auto& programChannel = value["programChannel"];
    const auto& expression = value["expression"];
    const auto& feedback = value["feedback"];
    // Every field is type-checked before any is read, so a malformed document leaves out
    // untouched.
    if (! isInteger (version) || static_cast<int> (version) != 1 || ! bankSelect.isBool() || ! isInteger (programChannel)
        || FootController::decodeConfig (value["foot"], c.foot).failed() || ! expression.isObject()
        || ! feedback.isObject())
        return fail;

    if (! expression["enabled"].isBool() || ! expression["inverted"].isBool() || ! isInteger (expression["cc"])
        || ! isInteger (expression["channel"]) || ! isNumber (expression["minimum"]) || ! isNumber (expression["maximum"])
        || ! isNumber (expression["curve"]) || ! expression["target"].isString())
        return fail;

    const auto* ccs = feedback["cc"].getArray();
    if (! feedback["deviceId"].isString() || ! feedback["enabled"].isBool() || ! feedback["sendProgram"].isBool()
        || ! isInteger (feedback["channel"]) || ! isInteger (feedback["onValue"]) || ! isInteger (feedback["offValue"])
        || ccs == nullptr || ccs->size() != 4)
        return fail;
    for (const auto& number : *ccs)
        if (! isInteger (number))
            return fail;

    // sendClock may be absent, and absent reads as false below.
    if (feedback.hasProperty ("sendClock") && ! feedback["sendClock"].isBool())
        return juce::Result::fail ("Invalid MIDI clock option.");

    c.bankSelect = static_cast<bool> (bankSelect);
    c.programChannel = static_cast<int> (programChannel);

    c.expression.enabled = static_cast<bool> (expression["enabled"]);
    c.expression.cc = static_cast<int> (expression["cc"]);
    c.expression.channel = static_cast<int> (expression["channel"]);
    c.expression.target = expression["target"].toString();
    c.expression.minimum = static_cast<float> (static_cast<double> (expression["minimum"]));
    c.expression.maximum = static_cast<float> (static_cast<double> (expression["maximum"]));
    c.expression.curve = static_cast<float> (static_cast<double> (expression["curve"]));
    c.expression.inverted = static_cast<bool> (expression["inverted"]);

    c.feedback.enabled = static_cast<bool> (feedback["enabled"]);
    c.feedback.deviceId = feedback["deviceId"].toString();
    c.feedback.channel = static_cast<int> (feedback["channel"]);
    c.feedback.onValue = static_cast<int> (feedback["onValue"]);
    c.feedback.offValue = static_cast<int> (feedback["offValue"]);
    c.feedback.sendProgram = static_cast<bool> (feedback["sendProgram"]);
    c.feedback.sendClock = feedback.hasProperty ("sendClock") && static_cast<bool> (feedback["sendClock"]);
    for (int i = 0; i < 4; ++i)
        c.feedback.cc[(size_t) i] = static_cast<int> (ccs->getReference (i));

    // Ranges and conflicts go through the same validate that configure uses, before out is
    // written.
    if (auto result = validate (c); result.failed())
        return result;

    out = std::move (c);
    return juce::Result::ok();
}

} // namespace ombrel
