#include "midi/MidiRouter.h"

namespace ombrel
{
namespace
{
constexpr std::uint64_t pedalEnabledBit = 1ull << 12;
constexpr std::uint64_t pedalDrivesVolumeBit = 1ull << 13;
constexpr std::uint64_t bankSelectBit = 1ull << 15;

constexpr int driveSwitchController = 64;
constexpr int defaultPedalController = 11;
} // namespace

MidiRouter::MidiRouter() noexcept
{
    // The default pedal: CC 11 on any channel, enabled, moving the Volume block (not the master
    // volume), not inverted; bank select on; Program Change on any channel.
    const auto word = static_cast<std::uint64_t> (defaultPedalController) | pedalEnabledBit | bankSelectBit
                      | (static_cast<std::uint64_t> (ingressGeneration) << 32);
    ingress.store (word, std::memory_order_release);
}

void MidiRouter::accept (const juce::MidiMessage& message, std::uint32_t device) noexcept
{
    const bool isControl = message.isController();
    if (isControl)
    {
        const auto word = static_cast<std::uint64_t> (message.getControllerValue() & 0xff)
                          | (static_cast<std::uint64_t> (message.getControllerNumber() & 0xff) << 8)
                          | (static_cast<std::uint64_t> (message.getChannel() & 0xff) << 16)
                          | (static_cast<std::uint64_t> (device) << 24);
        lastControl.store (word, std::memory_order_release);
    }

    if (ingress.load (std::memory_order_acquire) == 0)
        return;

    if (isControl && message.getControllerNumber() == driveSwitchController)
        driveSwitch.store (message.getControllerValue() > 63 ? 1 : 0, std::memory_order_release);
}

float MidiRouter::expressionGain() const noexcept
{
    const auto word = ingress.load (std::memory_order_acquire);
    if ((word & pedalEnabledBit) != 0 && (word & pedalDrivesVolumeBit) != 0)
        return volumeGain.load (std::memory_order_acquire);
    return 1.0f;
}

} // namespace ombrel
