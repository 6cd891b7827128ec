/*
 * Decides which input devices are built-in microphones, asking the platform layer afresh on each
 * call. internalMicrophoneDevices names devices per list with duplicates numbered, and the other
 * functions compare names against that result to refuse or remove such devices.
 */
#include "engine/DevicePolicy.h"

#include "platform/AudioHardware.h"

namespace ombrel
{

juce::StringArray internalMicrophoneDevices()
{
    juce::StringArray builtIn;
    const auto lists = platform::audioInputDevices();
    if (! lists)
        return builtIn;

    for (const auto& list : *lists)
    {
        juce::StringArray names;
        std::vector<bool> isBuiltIn;
        for (const auto& device : list)
        {
            // Entries without inputs or names are skipped. Names and flags are pushed together, so
            // their indices stay aligned.
            if (device.inputChannels <= 0 || device.name.isEmpty())
                continue;
            names.add (device.name);
            isBuiltIn.push_back (device.builtIn);
        }

        // Number alike names as the device lists do: "Mic (1)", "Mic (2)".
        names.appendNumbersToDuplicates (false, true);

        for (int i = 0; i < names.size(); ++i)
            if (isBuiltIn[static_cast<size_t> (i)])
                builtIn.addIfNotAlreadyThere (names[i]);
    }
    return builtIn;
}

bool isInternalMicrophone (const juce::String& deviceName)
{
    return deviceName.isNotEmpty() && internalMicrophoneDevices().contains (deviceName);
}

bool instrumentInputAllowed (juce::AudioDeviceManager& manager, juce::AudioIODevice* device)
{
    if (device == nullptr || device->getActiveInputChannels().isZero())
        return false;

    const auto inputName = manager.getAudioDeviceSetup().inputDeviceName;
    if (inputName.isEmpty())
        return false;

    const auto builtIn = internalMicrophoneDevices();
    if (builtIn.contains (inputName))
        return false;

    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return false;

    const auto names = type->getDeviceNames (true);
    const auto index = type->getIndexOfDevice (device, true);
    // The running device must sit at the index of the name the setup holds in the current type's
    // input list.
    if (index < 0 || index >= names.size() || names[index] != inputName)
        return false;

    return ! builtIn.contains (names[index]);
}

juce::StringArray filterInputDevices (const juce::StringArray& names)
{
    auto filtered = names;
    // Every exact-case match is removed, not only the first.
    for (const auto& builtIn : internalMicrophoneDevices())
        filtered.removeString (builtIn, false);
    return filtered;
}

} // namespace ombrel
