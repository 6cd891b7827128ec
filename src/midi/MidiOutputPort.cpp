#include "midi/MidiOutputPort.h"

#include <mutex>

namespace ombrel
{
namespace
{
/** An opened system output. JUCE's ALSA output encodes every message through one parser per port,
    so two threads sending at once would interleave inside it; sends are taken one at a time. Neither
    sender is the audio thread. */
class DeviceOutput final : public MidiOutputPort
{
public:
    explicit DeviceOutput (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    void sendNow (const juce::MidiMessage& message) override
    {
        const std::scoped_lock lock (sending);
        device->sendMessageNow (message);
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
    std::mutex sending;
};
} // namespace

std::unique_ptr<MidiOutputPort> MidiOutputPort::open (const juce::String& identifier)
{
    auto device = juce::MidiOutput::openDevice (identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<DeviceOutput> (std::move (device));
}

} // namespace ombrel
