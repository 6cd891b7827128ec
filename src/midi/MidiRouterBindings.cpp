// Preset bindings and the expression pedal on the message thread: publishing a preset's bindings to
// the slots the MIDI thread fills, and writing what arrived into the State the poll works on.

#include "midi/MidiRouter.h"

#include "model/Preset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ombrel
{
namespace
{
constexpr int slotCount = 64;
constexpr int volumeEffect = 15;

// An absolute control engages pickup within one and a half CC steps of the parameter.
constexpr float pickupWindow = 1.5f / 127.0f;

bool is (const FloatParameter& row, const char* key) noexcept { return std::strcmp (row.key, key) == 0; }

/** Writes one parameter with the rules that come with it: a synth character move switches the
    harmonics on, and either output level moves both while the outputs are linked. */
void writeParameter (State& s, const FloatParameter& row, float value)
{
    s.*(row.member) = value;
    if (is (row, "synthCharacter"))
        s.synthHarmonicsActive = true;
    else if ((is (row, "output1Db") || is (row, "output2Db")) && s.outputsLinked)
        s.output1Db = s.output2Db = value;
}

/** Tempo moves in whole BPM. */
float shaped (const FloatParameter& row, float value) noexcept { return is (row, "bpm") ? std::round (value) : value; }

bool sameBindings (const std::vector<MidiBinding>& a, const std::vector<MidiBinding>& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
}

/** The voice or State the pedal writes: under instance routing the first voice whose effect owns
    the key, else the State itself. */
State& pedalDestination (State& s, const juce::String& key)
{
    if (s.instanceRouting)
        for (auto& voice : s.voices)
            if (voice.instanceEffect >= 0 && voice.instanceEffect < effectTypeCount
                && effectOwnsParameter (voice.instanceEffect, key))
                return voice;
    return s;
}
} // namespace

void MidiRouter::setPresetBindings (const std::vector<MidiBinding>& list, bool force)
{
    if (! force && sameBindings (list, bindings))
        return;

    if (++bindingGeneration == 0)
        bindingGeneration = 1;

    // Keys first: a MIDI thread that still sees an old key stores a value of the old generation,
    // which the poll ignores.
    for (auto& slot : bindingSlots)
        slot.key.store (0, std::memory_order_release);

    bindings = list;
    lastPosition.fill (-1.0f);
    pickupEngaged.fill (false);

    for (size_t i = 0; i < bindingSlots.size(); ++i)
    {
        auto& slot = bindingSlots[i];
        slot.value.store (0, std::memory_order_release);
        if (i >= bindings.size())
            continue;
        const auto& b = bindings[i];
        pickupEngaged[i] = ! b.pickup;
        slot.key.store ((static_cast<std::uint64_t> (b.device) << 32) | (static_cast<std::uint64_t> (bindingGeneration) << 16)
                            | (static_cast<std::uint64_t> (b.encoderMode & 3) << 12)
                            | (static_cast<std::uint64_t> (b.channel & 0x1f) << 7) | static_cast<std::uint64_t> (b.cc & 0x7f),
                        std::memory_order_release);
    }
}

juce::Result MidiRouter::checkBinding (const MidiBinding& b) const
{
    if (b.cc == 64 || (applied.bankSelect && (b.cc == 0 || b.cc == 32)))
        return juce::Result::fail ("This CC is reserved for bank select or the drive switch. Choose another CC.");

    const auto foot = footSwitches.config();
    for (int i = 0; i < foot.activeSwitches; ++i)
        if (foot.switches[(size_t) i].cc == b.cc && (foot.channel == 0 || foot.channel == b.channel))
            return juce::Result::fail ("This CC is assigned to a global foot switch. Change the switch mapping first.");

    return juce::Result::ok();
}

bool MidiRouter::applyPresetBindings (State& state)
{
    setPresetBindings (state.midiBindings, false);

    bool changed = false;
    const auto count = std::min (bindings.size(), static_cast<size_t> (slotCount));
    for (size_t i = 0; i < count; ++i)
    {
        const auto word = bindingSlots[i].value.exchange (0);
        if ((word & 0xffff) == 0 || ((word >> 16) & 0xffff) != bindingGeneration)
            continue;

        const auto& b = bindings[i];
        const auto* row = Preset::findFloatParameter (b.target);
        auto* destination = midiDestination (state, b.instanceId);
        if (row == nullptr || destination == nullptr || ! std::isfinite (b.minimum) || ! std::isfinite (b.maximum))
            continue;

        const float current = destination->*(row->member);

        if ((b.encoderMode & 3) != 0)
        {
            // The sum of every step since the last poll, applied at once. The range may be reversed,
            // so its bounds are ordered before clamping, and the parameter's limits hold in any case.
            const int delta = static_cast<std::int16_t> (word & 0xffff);
            const float step = static_cast<float> (b.inverted ? -delta : delta) * (b.maximum - b.minimum) / 127.0f;
            auto next = std::clamp (current + step, std::min (b.minimum, b.maximum), std::max (b.minimum, b.maximum));
            next = std::clamp (shaped (*row, next), row->minimum, row->maximum);
            if (std::isfinite (next) && next != current)
            {
                writeParameter (*destination, *row, next);
                changed = true;
            }
            continue;
        }

        auto n = std::clamp (static_cast<float> (static_cast<int> (word & 0xff) - 1) / 127.0f, 0.0f, 1.0f);
        if (b.inverted)
            n = 1.0f - n;

        if (! pickupEngaged[i])
        {
            const float f = b.maximum == b.minimum ? n : (current - b.minimum) / (b.maximum - b.minimum);
            if (std::abs (n - f) <= pickupWindow)
                pickupEngaged[i] = true;
            else if (lastPosition[i] >= 0.0f)
                pickupEngaged[i] = (lastPosition[i] - f) * (n - f) <= 0.0f;  // crossed the parameter
        }
        lastPosition[i] = n;
        if (! pickupEngaged[i])
            continue;

        const float value = shaped (*row, b.minimum + n * (b.maximum - b.minimum));
        if (value == current)
            continue;
        auto copy = *destination;
        writeParameter (copy, *row, value);
        if (Preset::valid (copy))
        {
            *destination = std::move (copy);
            changed = true;
        }
    }
    return changed;
}

bool MidiRouter::applyPendingExpression (State& state)
{
    const auto pending = pendingExpression.exchange (0);
    const auto& pedal = applied.expression;
    if ((pending & 0xff) == 0 || static_cast<std::uint32_t> (pending >> 32) != ingressGeneration || ! pedal.enabled
        || pedal.target == "volume")
        return false;

    // A preset binding of the same parameter wins over the pedal.
    for (const auto& b : state.midiBindings)
        if (b.target == pedal.target)
            return false;

    const auto* row = Preset::findFloatParameter (pedal.target);
    if (row == nullptr)
        return false;

    const int value = std::clamp (static_cast<int> (pending & 0xff) - 1, 0, 127);
    if (pedal.target == "volumePosition")
        heldVolumePosition = value;

    const float mapped = shaped (*row, mapExpression (value, pedal));
    auto copy = state;
    auto& destination = pedalDestination (copy, pedal.target);
    if (destination.*(row->member) == mapped)
        return false;
    writeParameter (destination, *row, mapped);
    if (! Preset::valid (copy))
        return false;
    state = std::move (copy);
    return true;
}

bool MidiRouter::applyHeldVolumePosition (State& state) const
{
    const auto& pedal = applied.expression;
    if (! pedal.enabled || pedal.target != "volumePosition")
        return false;

    int value = heldVolumePosition;
    const auto pending = pendingExpression.load (std::memory_order_acquire);
    if ((pending & 0xff) != 0 && static_cast<std::uint32_t> (pending >> 32) == ingressGeneration)
        value = static_cast<int> (pending & 0xff) - 1;
    if (value < 0)
        return false;

    const float mapped = mapExpression (std::min (value, 127), pedal);
    State* destination = &state;
    if (state.instanceRouting)
        for (auto& voice : state.voices)
            if (voice.instanceEffect == volumeEffect)
            {
                destination = &voice;
                break;
            }

    if (destination->volumePosition == mapped)
        return false;
    destination->volumePosition = mapped;
    return true;
}

} // namespace ombrel
