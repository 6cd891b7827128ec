/*
 * Runs the startup steps that read stored documents and open the audio device.
 * readStartupDocuments loads imported presets, acoustic input settings, the saved-tone library,
 * the preset bank, the last session, the input calibration and the MIDI router, in that order, and
 * skips every file read when the component is isolated. It leaves a message in startupMessage for
 * a problem it met, and a bank failure overwrites a saved-tones failure. convertToBinary backs up
 * and rewrites bank and session files that lack the container magic. openAudioDevice restores or
 * chooses the setup, keeps a built-in microphone off the input, and only then connects the engine.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/SignalBoard.h"
#include "engine/DevicePolicy.h"
#include "platform/Folders.h"
#include "platform/JackAudio.h"
#include "platform/XmlFileCheck.h"

#include <cstring>

namespace ombrel
{
using workspace::runningEdition;

namespace
{
const juce::String bankMessage { "Could not open preset banks. Original file preserved; automatic saving is disabled." };
const juce::String conversionMessage { "Preset format conversion could not finish. Your original presets remain available." };
const juce::String savedTonesMessage { "My Effects could not be opened. The original library has been preserved." };

/** Whether the file begins with the binary container's magic. */
bool startsWithContainerMagic (const juce::File& file)
{
    // A file that cannot be opened, or is shorter than 8 bytes, returns false.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    char magic[8] {};
    return in.read (magic, 8) == 8 && std::memcmp (magic, "OMBRELB1", 8) == 0;
}

/** Every "*.ombrel" file below `folder`. Symbolic links are followed, but never into a folder already visited:
    a link back to a parent would otherwise recurse without end. */
juce::Array<juce::File> importedPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.ombrel", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        files.add (entry.getFile());
    return files;
}
} // namespace

void MainComponent::convertToBinary (const juce::File& file, PresetBank& bank, const juce::String& backupPrefix,
                                     juce::String* failureMessage)
{
    // Files that already carry the magic are left untouched, so calling this at every startup
    // costs one 8-byte read.
    if (startsWithContainerMagic (file))
        return;

    const auto folder = file.getSiblingFile ("Storage Backups");
    // The steps stop at the first failure: bank.save overwrites the file only after the backup
    // copy succeeded, so a failed folder or copy leaves the original as it was.
    const bool converted = platform::createFolder (folder).wasOk()
                        && file.copyFileTo (workspace::freeBackupName (folder, backupPrefix, {}))
                        && bank.save (file).wasOk();

    // With a null failureMessage a failed conversion stays silent.
    if (! converted && failureMessage != nullptr)
        *failureMessage = conversionMessage;
}

void MainComponent::readStartupDocuments (juce::String& startupMessage)
{
    const auto edition = runningEdition();
    // From the settings file's place, not its PropertiesFile: one that could not be read is opened from no file.
    bankFile = settingsFileFor (edition).getSiblingFile ("preset-banks.json");

    if (! isolated)
    {
        for (const auto& file : importedPresetFiles (bankFile.getSiblingFile ("ImportedPresets")))
        {
            State preset;
            // A file that fails to load for this edition is skipped without a message.
            if (Preset::loadForProduct (file, preset, edition).wasOk())
                importedPresets.push_back (std::move (preset));
        }

        if (edition == ProductFlavor::acoustic)
        {
            // Missing keys give these defaults: mic off, mic channel 1, no polarity inversion,
            // pickup at 0 dB, mic at -12 dB, no pickup delay.
            engine.micEnabled.store (settings.getBoolValue ("acousticDualInput", false), std::memory_order_release);
            engine.micChannel.store (settings.getIntValue ("acousticMicChannel", 1), std::memory_order_release);
            engine.micPolarityInverted.store (settings.getBoolValue ("acousticMicInvert", false),
                                              std::memory_order_release);
            engine.pickupLevelDb.store ((float) settings.getDoubleValue ("acousticPickupDb", 0.0),
                                        std::memory_order_release);
            engine.micLevelDb.store ((float) settings.getDoubleValue ("acousticMicDb", -12.0),
                                     std::memory_order_release);
            engine.pickupDelayMs.store ((float) settings.getDoubleValue ("acousticPickupDelayMs", 0.0),
                                        std::memory_order_release);
        }
    }

    // The library object is created even when isolated, so board->setSavedTones below always gets
    // its list, empty if nothing was loaded.
    savedTones = std::make_unique<SavedToneLibrary>();
    savedTones->folder = bankFile.getSiblingFile ("My Effects");
    if (! isolated)
    {
        // The flag keeps the failure for later code; the message itself may still be replaced by a
        // bank failure below.
        savedTonesUnavailable = savedTones->load().failed();
        if (savedTonesUnavailable)
            startupMessage = savedTonesMessage;
    }
    board->setSavedTones (savedTones->tones);

    if (! isolated && bankFile.existsAsFile())
    {
        // A failed load marks storage unavailable, which also skips the session below; only a
        // successful load is converted.
        if (PresetBank::load (bankFile, road.bank()).failed())
        {
            storageUnavailable = true;
            startupMessage = bankMessage;
        }
        else
        {
            convertToBinary (bankFile, road.bank(), "preset-banks-before-binary", &startupMessage);
        }
    }

    // A copy of the bank as loaded from its file, taken before the session overlays the selected
    // slot.
    storedBank = std::make_unique<PresetBank> (road.bank());

    if (! isolated && ! storageUnavailable)
    {
        const auto sessionFile = bankFile.getSiblingFile ("preset-session.json");
        PresetBank session (edition);
        // Only the session's selected bank and slot and that slot's contents are taken over; every
        // other slot comes from the bank file.
        if (sessionFile.existsAsFile() && PresetBank::load (sessionFile, session).wasOk())
        {
            // A failed conversion of the session is not worth a message: the session is rewritten soon anyway.
            convertToBinary (sessionFile, session, "preset-session-before-binary", nullptr);
            road.bank().select (session.selectedBank, session.selectedSlot);
            road.bank().set (session.selectedBank, session.selectedSlot,
                             session.get (session.selectedBank, session.selectedSlot));
        }
    }

    // Starts as the selected preset and is replaced only by a stored calibration that decodes.
    globalInput = road.selectedPreset();

    if (! isolated)
    {
        State decoded = globalInput;
        const auto text = settings.getValue ("globalInputCalibration");
        if (text.isNotEmpty() && Preset::decode (Json::storedValue (text), decoded).wasOk())
            globalInput = decoded;

        auto routerText = settings.getValue ("midiRouter");
        // The older key is read only when the new key is absent; a present but empty value does
        // not fall back.
        if (! settings.containsKey ("midiRouter"))
            routerText = settings.getValue ("footController");

        MidiRouter::Config config;
        if (MidiRouter::decodeConfig (Json::storedValue (routerText), config).wasOk())
            engine.midiRouter.configure (config);
    }
}

//==================================================================================================
void MainComponent::applyDeviceSetup (juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // Passing true treats the setup as the user's choice; an error replaces deviceError, while
    // success leaves any earlier error in place.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        deviceError = error;
}

void MainComponent::openAudioDevice()
{
    engine.inputChannel.store (settings.getIntValue ("inputChannel", 0), std::memory_order_release);

    if (auto& hook = deviceTypesHookForTesting())
        hook (deviceManager);
    // The framework's JACK device can open without its outputs on a busy machine and stay so.
    platform::useOwnJackDevices (deviceManager);

    // Checked before it is parsed again; a value that fails counts as absent.
    const auto storedXml = platform::xml::parseValue (settings.getValue ("audioDevice"));
    // Asks for no inputs and two outputs, and falls back to a default device when the stored one
    // cannot open.
    deviceError = deviceManager.initialise (0, 2, storedXml.get(), true, {}, nullptr);

    // A buffer size is chosen only without a stored setup; a restored setup keeps its own.
    if (storedXml == nullptr)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            // 128 samples when the device allows it, else the offered size nearest to it (the first on a tie).
            const auto sizes = device->getAvailableBufferSizes();
            // Example: offered sizes 64, 96, 144 and 256 give 144, which is 16 away; 96 and 160
            // both lie 32 away, and 96, the first, stays because only a strictly smaller distance
            // replaces it.
            int chosen = 128;
            if (! sizes.isEmpty() && ! sizes.contains (128))
            {
                chosen = sizes.getFirst();
                for (auto size : sizes)
                    if (std::abs (size - 128) < std::abs (chosen - 128))
                        chosen = size;
            }

            auto setup = deviceManager.getAudioDeviceSetup();
            setup.bufferSize = chosen;
            applyDeviceSetup (setup);
        }
    }

    auto setup = deviceManager.getAudioDeviceSetup();
    if (isInternalMicrophone (setup.inputDeviceName))
    {
        // A built-in microphone hears the room, not the strings: never the instrument input.
        setup.inputDeviceName = {};
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        applyDeviceSetup (setup);
    }

    // Set before the callback is added, so the engine has its input policy from its first audio
    // callback.
    engine.inputPolicy = [this] (juce::AudioIODevice* device) { return instrumentInputAllowed (deviceManager, device); };
    deviceManager.addAudioCallback (&engine);
    deviceManager.addMidiInputDeviceCallback ({}, &engine);
    // Later device changes come back through changeListenerCallback, which refreshes the info and
    // stores the setup.
    deviceManager.addChangeListener (this);
}

} // namespace ombrel
