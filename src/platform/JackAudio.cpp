/*
 * Offers a JACK device kind for the framework's audio device manager, built directly on the JACK
 * client library, and swaps it in for the framework's own JACK kind. JackDeviceType lists the JACK
 * clients that own physical ports, capture owners as input devices and playback owners as output
 * devices. JackDevice opens its own client, registers one port for each physical port of the
 * chosen owners, and on open activates the client and connects the chosen ports. The process
 * callback hands the port buffers to the current framework callback; start() swaps that callback
 * atomically and waits out running passes, so the old callback is not called after it is told it
 * stopped.
 */
#include "platform/JackAudio.h"

#include <atomic>
#include <thread>
#include <vector>

#include <jack/jack.h>

namespace ombrel::platform
{
namespace
{
// jack_client_open is called with JackNoStartServer, so it returns null instead of launching a
// server when none runs; the status it fills is not read.
const char* const clientName = "Korvane";
const char* const noServerText = "No JACK client running";

jack_client_t* openClient()
{
    jack_status_t status {};
    return jack_client_open (clientName, JackNoStartServer, &status);
}

/** The full names of the server's audio ports with these flags. */
juce::StringArray portNames (jack_client_t* client, unsigned long flags)
{
    juce::StringArray names;
    // jack_get_ports returns null when no port matches, and its array is released with jack_free.
    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.add (juce::String::fromUTF8 (*port));
        jack_free (ports);
    }
    return names;
}

// The client part of a full port name: "system:capture_1" gives "system".
juce::String clientOf (const juce::String& portName) { return portName.upToFirstOccurrenceOf (":", false, false); }

/** The physical ports of one client: capture ports (the device's inputs) or playback ports. */
juce::StringArray physicalPorts (jack_client_t* client, const juce::String& owner, bool capture)
{
    // An empty owner gives no ports, so a device opened for one direction has no channels in the
    // other.
    juce::StringArray ports;
    if (owner.isEmpty())
        return ports;
    // Capture ports produce audio and so carry JackPortIsOutput; playback ports carry
    // JackPortIsInput.
    for (const auto& port : portNames (client, JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput)))
        if (clientOf (port) == owner)
            ports.add (port);
    return ports;
}

/** The channels of `wanted` that exist among `available`. */
juce::BigInteger existing (const juce::BigInteger& wanted, int available)
{
    juce::BigInteger result;
    // Stops at the first bit at or past available: wanted {0, 1, 5} with 4 ports gives {0, 1}.
    for (int bit = wanted.findNextSetBit (0); bit >= 0 && bit < available; bit = wanted.findNextSetBit (bit + 1))
        result.setBit (bit);
    return result;
}

class JackDevice final : public juce::AudioIODevice
{
public:
    // Named after the output owner when there is one, else the input owner.
    JackDevice (const juce::String& outputName, const juce::String& inputName)
        : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, "JACK"),
          outputOwner (outputName), inputOwner (inputName), client (openClient())
    {
        // Without a server the device stays unusable: its queries return empty lists or zero and
        // open() returns this text.
        if (client == nullptr)
        {
            lastError = noServerText;
            return;
        }

        sources = physicalPorts (client, inputOwner, true);
        targets = physicalPorts (client, outputOwner, false);
        // Port i of this client pairs with sources[i] or targets[i]; open() relies on that index
        // match when connecting.
        for (int i = 0; i < sources.size(); ++i)
            inputPorts.push_back (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        for (int i = 0; i < targets.size(); ++i)
            outputPorts.push_back (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        // Callbacks are set here, before open() activates the client.
        jack_set_process_callback (client, processCallback, this);
        jack_set_xrun_callback (client, xrunCallback, this);
        jack_on_shutdown (client, shutdownCallback, this);
    }

    ~JackDevice() override
    {
        close();
        // After a server shutdown the client is dead, so it is not closed.
        if (client != nullptr && ! serverGone.load())
            jack_client_close (client);
    }

    // Public so JackDeviceType::getIndexOfDevice can find the device in its lists.
    const juce::String outputOwner, inputOwner;

    // The client prefix is dropped: "system:playback_1" becomes "playback_1".
    juce::StringArray getOutputChannelNames() override { return shortNames (targets); }
    juce::StringArray getInputChannelNames() override { return shortNames (sources); }

    // The server sets one rate and one buffer size, so only its current values are offered; the
    // rate and size passed to open() are ignored.
    juce::Array<double> getAvailableSampleRates() override
    {
        return usable() ? juce::Array<double> { (double) jack_get_sample_rate (client) } : juce::Array<double>();
    }
    juce::Array<int> getAvailableBufferSizes() override
    {
        return usable() ? juce::Array<int> { (int) jack_get_buffer_size (client) } : juce::Array<int>();
    }
    int getDefaultBufferSize() override { return usable() ? (int) jack_get_buffer_size (client) : 0; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        if (! usable())
            return lastError = noServerText;

        // Closing first stops any callback and deactivates the client before the channel sets are
        // rebuilt.
        close();
        activeInputs = existing (inputChannels, (int) inputPorts.size());
        activeOutputs = existing (outputChannels, (int) outputPorts.size());
        activeInputIndices.clear();
        activeOutputIndices.clear();
        for (int bit = activeInputs.findNextSetBit (0); bit >= 0; bit = activeInputs.findNextSetBit (bit + 1))
            activeInputIndices.push_back (bit);
        for (int bit = activeOutputs.findNextSetBit (0); bit >= 0; bit = activeOutputs.findNextSetBit (bit + 1))
            activeOutputIndices.push_back (bit);
        // Sized here with one slot for each active channel, in ascending channel order, so
        // process() never allocates.
        inputBuffers.assign (activeInputIndices.size(), nullptr);
        outputBuffers.assign (activeOutputIndices.size(), nullptr);

        // Activated only after the vectors are ready, because process() reads them as soon as the
        // client is active.
        if (jack_activate (client) != 0)
            return lastError = "The JACK server refused to start this program's client.";

        // Connections only route the sound: the callback gets every opened port whatever they are.
        for (auto index : activeInputIndices)
            jack_connect (client, sources[index].toRawUTF8(), jack_port_name (inputPorts[(size_t) index]));
        for (auto index : activeOutputIndices)
            jack_connect (client, jack_port_name (outputPorts[(size_t) index]), targets[index].toRawUTF8());

        deviceIsOpen = true;
        lastError.clear();
        return {};
    }

    // The callback is stopped before deactivation; after a server shutdown jack_deactivate is
    // skipped.
    void close() override
    {
        stop();
        if (deviceIsOpen && ! serverGone.load())
            jack_deactivate (client);
        deviceIsOpen = false;
    }

    bool isOpen() override { return deviceIsOpen; }

    // The new callback gets audioDeviceAboutToStart before process() can see it, and the old one
    // gets audioDeviceStopped only after the passes that may still be using it have ended.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! deviceIsOpen || newCallback == callback.load())
            return;
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        auto* previous = callback.exchange (newCallback);
        awaitPassesInFlight();
        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return getDefaultBufferSize(); }
    double getCurrentSampleRate() override { return usable() ? (double) jack_get_sample_rate (client) : 0.0; }
    // JACK audio ports carry 32-bit floating-point samples.
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return latency (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latency (inputPorts, JackCaptureLatency); }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

private:
    bool usable() const noexcept { return client != nullptr && ! serverGone.load(); }

    juce::StringArray shortNames (const juce::StringArray& ports) const
    {
        juce::StringArray names;
        for (const auto& port : ports)
            names.add (port.fromFirstOccurrenceOf (":", false, false));
        return names;
    }

    // The largest maximum over the ports: ranges topping at 256 and 512 give 512; no ports give 0.
    int latency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        if (! usable())
            return 0;
        jack_nframes_t largest = 0;
        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (port, mode, &range);
            largest = std::max (largest, range.max);
        }
        return (int) largest;
    }

    /** Returns once the process calls that were running when it was called have ended. */
    void awaitPassesInFlight() const
    {
        // Snapshots the count after the callback exchange; any pass that loaded the old callback
        // had already counted itself. With started 10, finished 9 and one in flight, it spins
        // until finished reaches 10.
        const auto started = passesStarted.load();
        while (passesInFlight.load() != 0 && passesFinished.load() < started)
            std::this_thread::yield();
    }

    void process (jack_nframes_t frames)
    {
        // The counters bracket the whole pass, the callback load included.
        passesInFlight.fetch_add (1);
        passesStarted.fetch_add (1);

        // Buffers are fetched anew each cycle, and only for the active ports.
        for (size_t i = 0; i < activeInputIndices.size(); ++i)
            inputBuffers[i] = static_cast<const float*> (jack_port_get_buffer (inputPorts[(size_t) activeInputIndices[i]], frames));
        for (size_t i = 0; i < activeOutputIndices.size(); ++i)
            outputBuffers[i] = static_cast<float*> (jack_port_get_buffer (outputPorts[(size_t) activeOutputIndices[i]], frames));

        if (auto* current = callback.load())
            current->audioDeviceIOCallbackWithContext (inputBuffers.data(), (int) inputBuffers.size(), outputBuffers.data(),
                                                       (int) outputBuffers.size(), (int) frames, {});
        else
            for (auto* buffer : outputBuffers)
                juce::FloatVectorOperations::clear (buffer, (int) frames);

        passesFinished.fetch_add (1);
        passesInFlight.fetch_sub (1);
    }

    static int processCallback (jack_nframes_t frames, void* device)
    {
        static_cast<JackDevice*> (device)->process (frames);
        // Returning 0 tells JACK the client is still working.
        return 0;
    }

    static int xrunCallback (void* device)
    {
        // A plain tally, so relaxed ordering is enough.
        static_cast<JackDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    /** The server went away: the client is dead and may not be called again. */
    static void shutdownCallback (void* device)
    {
        auto& self = *static_cast<JackDevice*> (device);
        // Set before stop(), so close(), the destructor and every query skip the dead client.
        self.serverGone = true;
        self.stop();
    }

    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone { false };
    juce::StringArray sources, targets;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    juce::BigInteger activeInputs, activeOutputs;
    std::vector<int> activeInputIndices, activeOutputIndices;
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    bool deviceIsOpen = false;
    juce::String lastError;
    // Atomic because the process thread reads it while start() swaps it.
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> passesInFlight { 0 };
    // 64-bit counts, so they do not wrap during a session.
    std::atomic<std::uint64_t> passesStarted { 0 }, passesFinished { 0 };
    std::atomic<int> xruns { 0 };
};

class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    JackDeviceType() : juce::AudioIODeviceType ("JACK") {}

    void scanForDevices() override
    {
        // Marked scanned before the server check, so createDevice() does not rescan when no server
        // runs; the short-lived client serves only to list ports.
        scanned = true;
        inputOwners.clear();
        outputOwners.clear();
        auto* client = openClient();
        if (client == nullptr)
            return;
        // Each owner appears once however many ports it has: "system:capture_1" and
        // "system:capture_2" give one "system".
        for (const auto& port : portNames (client, JackPortIsPhysical | JackPortIsOutput))
            inputOwners.addIfNotAlreadyThere (clientOf (port));
        for (const auto& port : portNames (client, JackPortIsPhysical | JackPortIsInput))
            outputOwners.addIfNotAlreadyThere (clientOf (port));
        jack_client_close (client);
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputOwners : outputOwners;
    }

    // The first listed owner is the default in both directions.
    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* jack = dynamic_cast<JackDevice*> (device);
        if (jack == nullptr)
            return -1;
        return asInput ? inputOwners.indexOf (jack->inputOwner) : outputOwners.indexOf (jack->outputOwner);
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        if (! scanned)
            scanForDevices();
        // Names must come from the last scan; either may be empty for a one-direction device, but
        // not both.
        const bool knownOutput = outputDeviceName.isEmpty() || outputOwners.contains (outputDeviceName);
        const bool knownInput = inputDeviceName.isEmpty() || inputOwners.contains (inputDeviceName);
        if (! knownOutput || ! knownInput || (outputDeviceName.isEmpty() && inputDeviceName.isEmpty()))
            return nullptr;
        return new JackDevice (outputDeviceName, inputDeviceName);
    }

private:
    bool scanned = false;
    juce::StringArray inputOwners, outputOwners;
};
} // namespace

std::unique_ptr<juce::AudioIODeviceType> makeJackDeviceType() { return std::make_unique<JackDeviceType>(); }

void useOwnJackDevices (juce::AudioDeviceManager& manager)
{
    juce::AudioIODeviceType* framework = nullptr;
    // The dynamic_cast skips this file's own kind, so a second call removes nothing.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK" && dynamic_cast<JackDeviceType*> (type) == nullptr)
            framework = type;
    if (framework == nullptr)
        return;

    // The framework lists JACK last of the kinds it has on Linux, so the replacement, added at the
    // end, takes its place. The manager scans only the kinds it made itself.
    manager.removeAudioDeviceType (framework);
    auto own = makeJackDeviceType();
    // Scanned here so its device lists are filled before the manager receives it.
    own->scanForDevices();
    manager.addAudioDeviceType (std::move (own));
}

} // namespace ombrel::platform
