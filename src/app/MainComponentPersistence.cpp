/*
 * Saves the preset bank, the audio device state and the noise reduction for each input to the
 * settings, and restores noise reduction when the input setup changes. Every write path returns
 * early while `isolated` is set. Noise reduction is stored under a JSON description of the current
 * input, built by noiseInputContext. When that description changes, updateNoiseReductionContext
 * clears the engine's profile and restores the stored one only if its schema and context match.
 * While noiseRestorePending is set, persistNoiseReduction stores the profile as void and enabled
 * as false. Choosing an audio device closes the input tools, rewrites the setup to the first two
 * channels and persists it.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"
#include "engine/DevicePolicy.h"
#include "model/ProductBranding.h"

#include <cmath>

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// The save dialog shows the same text. persistBank compares messages against it by value to tell
// its own warning apart from any other message.
const juce::String storageRefusal {
    "Preset storage is unavailable. Keep this window open and export your edits before signing out."
};
// Used when nothing matching is stored or the stored amount is not finite. Stored amounts are
// clamped to 6..18 dB.
constexpr float defaultReductionDb = 12.0f;
} // namespace

juce::Result MainComponent::persistBank()
{
    // Isolated sessions never write. A bank with no pending edits reports success without touching
    // the disk.
    if (isolated || ! bankDirty)
        return juce::Result::ok();

    // The time is recorded before the outcome is known, so a refused or failed save still counts
    // as an attempt.
    lastBankSave = now();

    if (storageUnavailable)
    {
        // Retried like any failed save; the warning comes back only on an empty line, so it never wipes another
        // message, errors included.
        if (messageText.isEmpty() || messageText == storageRefusal)
            setMessage (storageRefusal, true);
        // bankDirty stays set, so the edits remain pending for the next call.
        return juce::Result::fail (storageRefusal);
    }

    // The live rig is written into the selected slot of the working bank first, so the saved file
    // carries unsaved edits. The bank is then written to preset-session.json beside bankFile, but
    // only if that first step succeeded.
    auto result = road.storeSelected (bankState());
    if (result.wasOk())
        result = road.bank().save (bankFile.getSiblingFile ("preset-session.json"));

    // bankDirty is cleared only when both steps succeed. Any failure leaves it set and shows the
    // error.
    if (result.wasOk())
        bankDirty = false;
    else
        setMessage ("Preset bank save failed: " + result.getErrorMessage(), true);

    return result;
}

void MainComponent::persistDevices()
{
    if (isolated)
        return;

    // Noise settings are written whether or not the device XML below has changed.
    persistNoiseReduction();

    const auto xml = deviceManager.createStateXml();
    // With no device state there is nothing to store.
    if (xml == nullptr)
        return;

    const auto text = xml->toString();
    // lastDeviceXml caches the last text written, so an unchanged device state is not rewritten to
    // the settings.
    if (text == lastDeviceXml)
        return;

    settings.setValue ("audioDevice", xml.get());
    lastDeviceXml = text;
    settings.saveIfNeeded();
}

void MainComponent::persistNoiseReduction()
{
    if (isolated || noiseContext.isEmpty())
        return;

    const auto current = engine.noiseReductionSettings();
    // The object is owned by the reference-counted var that wraps it below.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("context", noiseContext);
    // While a restore is pending after the profile was cleared, the entry is saved as disabled
    // with a void profile. A stored entry therefore never pairs enabled with a profile the engine
    // does not hold.
    object->setProperty ("enabled", current.enabled && ! noiseRestorePending);
    object->setProperty ("reductionDb", current.reductionDb);
    object->setProperty ("profile", noiseRestorePending ? juce::var() : engine.exportNoiseProfile());

    settings.setValue ("inputNoiseReduction", Json::toMultiLineText (juce::var (object)));
    settings.saveIfNeeded();
    // Records the profile generation that was just stored, for comparison with the engine's later
    // generations.
    storedNoiseGeneration = engine.noiseReductionStatus().profileGeneration;
}

juce::String MainComponent::noiseInputContext()
{
    // The engine judged the running device's input when it started (a scan of the sound hardware);
    // the tick asks every 41 ms and must not scan the hardware each time.
    auto* device = deviceManager.getCurrentAudioDevice();
    // An empty string means there is no usable input: no device, no active input channels, or the
    // engine disallows input. Callers treat it as nothing to store or restore.
    if (device == nullptr || device->getActiveInputChannels().isZero() || ! engine.inputAllowed.load (std::memory_order_acquire))
        return {};

    auto* context = new juce::DynamicObject();
    context->setProperty ("type", deviceManager.getCurrentAudioDeviceType());
    context->setProperty ("device", deviceManager.getAudioDeviceSetup().inputDeviceName);
    // The active channel mask is written as base-2 text, so choosing other channels yields a
    // different context.
    context->setProperty ("channels", device->getActiveInputChannels().toString (2));
    context->setProperty ("selected", engine.inputChannel.load());
    context->setProperty ("sampleRate", device->getCurrentSampleRate());

    // The acoustic edition adds its dual-source settings, so changing any of them also counts as a
    // new context and no longer matches the stored profile.
    if (runningEdition() == ProductFlavor::acoustic)
    {
        context->setProperty ("dual", engine.micEnabled.load());
        context->setProperty ("mic", engine.micChannel.load());
        context->setProperty ("pickupDb", engine.pickupLevelDb.load());
        context->setProperty ("micDb", engine.micLevelDb.load());
        context->setProperty ("micInvert", engine.micPolarityInverted.load());
        context->setProperty ("pickupDelayMs", engine.pickupDelayMs.load());
    }

    // The exact compact text is the key that is compared with the stored "context" property.
    return Json::toText (juce::var (context));
}

void MainComponent::updateNoiseReductionContext()
{
    const auto context = noiseInputContext();
    // noiseContextKnown makes the first call go through even when the context is empty.
    if (noiseContextKnown && context == noiseContext)
        return;

    noiseContextKnown = true;
    noiseContext = context;
    engine.setNoiseListenRemoved (false);
    // The generation before clearing becomes the baseline while the restore is pending.
    noiseRestoreBaseGeneration = engine.noiseReductionStatus().profileGeneration;
    noiseRestorePending = true;
    engine.clearNoiseProfile();

    // The defaults are disabled at 12 dB whenever nothing stored matches.
    NoiseReductionSettings restored;
    restored.enabled = false;
    restored.reductionDb = defaultReductionDb;

    if (! isolated && context.isNotEmpty())
    {
        const auto stored = Json::storedValue (settings.getValue ("inputNoiseReduction"));
        // An entry is used only if it has schema 1 and was stored for exactly this context text.
        if (stored.isObject() && stored.hasProperty ("schema") && (int) stored["schema"] == 1
            && stored["context"].toString() == context)
        {
            const auto amount = (float) (double) stored["reductionDb"];
            // A stored 25 becomes 18, 3 becomes 6, and NaN falls back to 12.
            restored.reductionDb = std::isfinite (amount) ? juce::jlimit (6.0f, 18.0f, amount) : defaultReductionDb;
            // The stored amount is kept regardless, but the enabled flag is honoured only if the
            // engine accepts the stored profile.
            if (engine.restoreNoiseProfile (stored["profile"]))
                restored.enabled = (bool) stored["enabled"];
        }
    }

    engine.setNoiseReductionSettings (restored);
    ioEditor->setNoiseReduction (restored, engine.noiseReductionStatus());
}

void MainComponent::learnNoise()
{
    // Refreshing first means learning runs against the current input, which may clear a profile
    // learned for an older context.
    updateNoiseReductionContext();

    if (noiseContext.isEmpty() || ! engine.inputAllowed.load (std::memory_order_acquire))
    {
        setMessage ("Choose an instrument input before learning noise.", true);
        return;
    }

    engine.setNoiseListenRemoved (false);
    engine.startNoiseLearning();
}

void MainComponent::resetNoiseProfile()
{
    engine.setNoiseListenRemoved (false);
    auto settingsNow = engine.noiseReductionSettings();
    settingsNow.enabled = false;
    engine.setNoiseReductionSettings (settingsNow);
    noiseRestoreBaseGeneration = engine.noiseReductionStatus().profileGeneration;
    noiseRestorePending = true;
    engine.clearNoiseProfile();
    // Because noiseRestorePending is now set, the saved entry drops the profile and is stored as
    // disabled.
    persistNoiseReduction();
}

void MainComponent::selectPort (int port)
{
    detailOpen = true;
    // The port is clamped to 0..2, and ports 1 and 2 turn off the removal of the noise listen.
    selectedPort = juce::jlimit (0, 2, port);
    if (selectedPort >= 1)
        engine.setNoiseListenRemoved (false);
    updateDeviceInfo();
    refresh (false);
}

void MainComponent::selectAudioDevice (bool isInput, const juce::String& name)
{
    // Internal microphones are refused before the device setup is touched.
    if (isInput && isInternalMicrophone (name))
    {
        setMessage ("Select an external instrument interface.", true);
        return;
    }

    // Another input device changes what the EQ tools measured and previewed.
    closeInputTools();

    auto setup = deviceManager.getAudioDeviceSetup();
    if (isInput)
    {
        setup.inputDeviceName = name;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        // Bits 0 and 1 are set explicitly, replacing the device's default channels. The output
        // branch below does the same.
        setup.inputChannels.setRange (0, 2, true);
    }
    else
    {
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
    }

    // The device manager returns an error string, which is empty on success.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    updateDeviceInfo();
    // Persisting and refreshing run even when the setup failed, so whatever state the device
    // manager ended in is stored. The message comes last.
    persistDevices();
    refresh (false);

    if (error.isNotEmpty())
        setMessage (error, true);
    else
        setMessage ("Audio device selected.", false);
}

} // namespace ombrel
