#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "midi/FootController.h"
#include "midi/MidiOutputPort.h"
#include "model/State.h"

namespace ombrel
{

/** Turns every incoming MIDI message of every enabled input into atomic values that the message
    thread and the audio thread pick up later, and owns the whole MIDI configuration of a workspace.
    It never takes a lock: the MIDI input thread only reads and writes atomic words, the binding
    slots and the foot-switch queue. */
class MidiRouter : public juce::HighResolutionTimer
{
public:
    struct ExpressionConfig
    {
        bool enabled = true;
        int cc = 11;
        int channel = 0;  // 0 = any channel
        juce::String target { "volumePosition" };  // "volumePosition", "volume" or a float-parameter key
        float minimum = 0.0f;  // at heel
        float maximum = 1.0f;  // at toe
        float curve = 1.0f;    // exponent on the normalised position, 0.1-4
        bool inverted = false;

        bool operator== (const ExpressionConfig&) const = default;
    };

    struct FeedbackConfig
    {
        bool enabled = false;
        juce::String deviceId;
        int channel = 16;
        std::array<int, 4> cc { 80, 81, 82, 83 };  // slot A, slot B, slot C, beat
        int onValue = 127;
        int offValue = 0;
        bool sendProgram = false;
        bool sendClock = false;

        bool operator== (const FeedbackConfig&) const = default;
    };

    struct Config
    {
        FootController::Config foot = FootController::defaultConfig();
        ExpressionConfig expression;
        FeedbackConfig feedback;
        bool bankSelect = true;
        int programChannel = 0;  // 0 = any channel

        bool operator== (const Config&) const = default;
    };

    /** A learned switch or pedal CC: index 0-7 switch row, 8 the pedal, -1 nothing. */
    struct LearnedCC
    {
        int index = -1;
        int cc = -1;
        int channel = 0;
    };

    struct BindingSlot
    {
        std::atomic<std::uint64_t> key { 0 };
        std::atomic<std::uint64_t> value { 0 };
    };

    MidiRouter() noexcept;
    ~MidiRouter() override;

    static juce::Result validate (const Config&);
    juce::Result configure (const Config&);
    Config config() const;

    /** The settings document ("midiRouter"); the decoder also reads a bare foot-switch document and
        is all-or-nothing. */
    static juce::var encodeConfig (const Config&);
    static juce::Result decodeConfig (const juce::var& value, Config& out);

    /** MIDI input thread: records the effect of one message. `device` is the input's identity
        (MidiInputIdentity), 0 when the message came without an input. */
    void accept (const juce::MidiMessage& message, std::uint32_t device) noexcept;

    // Switch and pedal learn, message thread. index 0-7 a switch row, 8 the pedal.
    void beginLearn (int index);
    void cancelLearn();
    LearnedCC consumeLearnedCC();

    static float mapExpression (int value, const ExpressionConfig&) noexcept;

    /** Audio thread: the master gain of the expression pedal. 1 unless the pedal in force is enabled
        and drives the master volume; then the gain last computed from the pedal. */
    float expressionGain() const noexcept;

    // Preset bindings and the pedal on the message thread.

    /** Publishes a preset's bindings to the 64 slots (bindings beyond the 64th get none). Unless
        `force`, a list equal to the published one changes nothing; otherwise a new generation is
        taken, pending values are dropped and pickup starts over. */
    void setPresetBindings (const std::vector<MidiBinding>& list, bool force);

    /** Whether a new binding may use its CC beside the switches, bank select and the drive switch. */
    juce::Result checkBinding (const MidiBinding&) const;

    /** Takes every value that arrived for the State's bindings since the last call and writes it into
        the State (or into the voice its instance names). Returns whether anything changed. */
    bool applyPresetBindings (State&);

    /** Takes the pedal's pending value and writes it into the parameter it drives, unless the State
        binds that parameter itself. Returns whether the State changed. */
    bool applyPendingExpression (State&);

    /** Carries the pedal's position into the Volume block of a preset about to load, while the pedal
        drives the Volume position. Returns whether the State changed. */
    bool applyHeldVolumePosition (State&) const;

    // Feedback and clock output.

    /** The messages that show a selected preset slot and the beat on a controller, in sending
        order; empty when feedback is off, the bank is outside 0-49 or the slot outside 0-2. */
    static std::vector<juce::MidiMessage> feedbackMessages (const FeedbackConfig&, int bank, int slot, bool beat);

    /** Message thread: sends what changed since the last update (everything after `configure`). */
    void updateFeedback (int bank, int slot, bool beat);

    FootController footSwitches;

    /** Master gain from the pedal when its target is the master volume. */
    std::atomic<float> volumeGain { 1.0f };

    /** The CC 64 drive switch: -1 while none is in force, 1 after a CC 64 above 63, 0 after one of
        0..63. Written by the MIDI input thread; the workspace takes it by exchange and stores -1 to
        release the override. */
    std::atomic<int> driveSwitch { -1 };

    /** The same word under the name the MIDI poll takes it by. */
    std::atomic<int>& pendingDrive = driveSwitch;

    /** Last accepted program 0-149 not yet taken, -1 none. */
    std::atomic<int> pendingProgram { -1 };

    /** Tempo of the MIDI clock, stored by the message thread (30-300 BPM). */
    std::atomic<double> clockBpm { 120.0 };

    /** Due time of the next clock pulse; only the clock's timer thread writes it while it runs. */
    double nextClockMs = 0.0;

    std::array<BindingSlot, 64> bindingSlots;
    std::vector<MidiBinding> bindings;
    std::array<bool, 64> pickupEngaged {};
    std::array<float, 64> lastPosition {};

    std::atomic<bool> parameterLearnArmed { false };
    std::atomic<bool> parameterLearnRequested { false };
    std::atomic<std::uint64_t> parameterLearnCapture { 0 };
    std::uint16_t bindingGeneration = 0;

    Config applied;
    std::unique_ptr<MidiOutputPort> feedbackOutput;

    /** Opens the feedback output by identifier (the system's MIDI outputs). Tests put their own
        output here before `configure`. */
    std::function<std::unique_ptr<MidiOutputPort> (const juce::String& identifier)> openFeedbackOutput {
        &MidiOutputPort::open
    };

    /** The millisecond counter the clock runs on. Tests put their own time here before `configure`. */
    std::function<double()> clockTimeMs { &juce::Time::getMillisecondCounterHiRes };
    juce::String feedbackStatus;
    int lastFeedbackBank = -1, lastFeedbackSlot = -1, lastFeedbackBeat = -1;

    /** Received bank per MIDI channel: CC 0 value in bits 7-13, CC 32 value in bits 0-6. */
    std::array<std::atomic<int>, 16> bankSelectState {};

    /** The last Control Change received on any input: value in bits 0-7, controller number in
        8-15, channel 1-16 in 16-23 and the input hash in 24-55 (0 = no input object). */
    std::atomic<std::uint64_t> lastControl { 0 };

    /** The packed configuration the MIDI input thread works from: pedal CC in bits 0-6, pedal
        channel in 7-11 (0 = any), pedal enabled 12, pedal drives the master volume 13, pedal
        inverted 14, bank select 15, program channel 16-31 (0 = any), generation 32-63. */
    std::atomic<std::uint64_t> ingress { 0 };

    /** Last pedal value + 1 in bits 0-7 with its ingress generation in 32-63; 0 = nothing pending. */
    std::atomic<std::uint64_t> pendingExpression { 0 };

    // Copies of the pedal's range and curve, versioned by `ingress`.
    std::atomic<float> ingressMinimum { 0.0f }, ingressMaximum { 1.0f }, ingressCurve { 1.0f };

    std::atomic<std::uint64_t> learnRequest { 0 };
    std::atomic<std::uint64_t> learnResult { 0 };
    std::uint32_t learnGeneration = 1;
    std::uint32_t ingressGeneration = 2;

    /** Last pedal value 0-127 that drove "volumePosition", -1 none. */
    int heldVolumePosition = -1;

private:
    void hiResTimerCallback() override;
    void publishIngressConfig();
    void invalidateLearn() noexcept;
    bool acceptBindings (const juce::MidiMessage&, std::uint32_t device) noexcept;
};

} // namespace ombrel
