/*
 * Assembles the main workspace. The constructor loads the running edition's settings, creates the
 * board, preset bar, I/O editor, inspector and labels, and loads the factory presets. It then
 * opens the audio device unless told not to, applies the first preset of the road and starts the
 * two timers. The destructor undoes this in a fixed order. It first waits for pending jobs and
 * closes the tools, which hold the engine and the device manager. Then it persists the bank and
 * devices, detaches the engine from the device, and finally releases the look and feel.
 */
#include "app/MainComponent.h"
#include "app/OmbrelApplication.h"
#include "app/WorkspaceSupport.h"

#include <algorithm>

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/TunerPanel.h"
#include "tone3000/Tone3000Panel.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"
#include "ui/StudioLogo.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// Folder and file name both come from the running edition's storage name, so each edition keeps
// its own XML settings file.
juce::PropertiesFile::Options settingsOptions()
{
    const auto storage = juce::String (std::string (productIdentity (runningEdition()).storageName));
    juce::PropertiesFile::Options options;
    options.applicationName = storage;
    options.folderName = storage;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

// Builds the path <user application data>/<storage>/<storage>.settings for any edition, not only
// the running one.
juce::File MainComponent::settingsFileFor (int edition)
{
    const auto storage = juce::String (std::string (productIdentity (edition).storageName));
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (storage)
        .getChildFile (storage + ".settings");
}

// The hook lives in a function-local static, so it is created on first use and shared by every
// caller.
std::function<void (juce::AudioDeviceManager&)>& MainComponent::deviceTypesHookForTesting()
{
    static std::function<void (juce::AudioDeviceManager&)> hook;
    return hook;
}

MainComponent::MainComponent (bool isolatedWorkspace, bool withoutDevice)
    : settings (OmbrelApplication::settingsFileToOpen (settingsFileFor (runningEdition())), settingsOptions()),
      lookAndFeel (std::make_unique<OmbrelLookAndFeel>()),
      road (engine, runningEdition()),
      isolated (isolatedWorkspace),
      deviceFree (withoutDevice),
      recorder (engine.capture, recorderWorkspace()),
      account (tools, { *this, accountButton, settingsButton, tourButton, *lookAndFeel }, accountWorkspace())
{
    // Connected first, so any preset that lands during construction goes through applyLanding.
    road.onLanded = [this] (const PresetRoad::Landing& landing) { applyLanding (landing); };
    const auto edition = runningEdition();

    setLookAndFeel (lookAndFeel.get());

    practiceButton.setButtonText ("Practice");
    addAndMakeVisible (practiceButton);
    practiceButton.onClick = [this] { showPractice(); };
    accountButton.setName ("Quillbeck account");
    accountButton.setTitle ("Quillbeck account menu");
    addChildComponent (accountButton);
    accountButton.onClick = [this] { showAccountMenu(); };

    looperFootMode = settings.getBoolValue ("looperFootMode", false);
    // An isolated workspace starts with its detail view open.
    detailOpen = isolated;

    addAndMakeVisible (closeButton);
    setOpaque (true);
    studioLogo = studioLogoArtwork();

    // Decoded gear pictures arrive on the loader thread; the cache repaints the workspace when one is stored.
    auto& artwork = *GearArtworkCache::getInstance();
    // The cache keeps a list of components to repaint. The check stops this workspace from being
    // registered twice.
    if (std::none_of (artwork.repaintTargets.begin(), artwork.repaintTargets.end(),
                      [this] (const auto& target) { return target.getComponent() == this; }))
        artwork.repaintTargets.emplace_back (this);

    factoryPresets = Preset::factoryPresets (edition);
    // The modern factory set is the fallback only for an isolated workspace that has no regular
    // factory presets.
    if (isolated && factoryPresets.empty())
        factoryPresets = Preset::modernFactoryPresets (edition);
    if (! factoryPresets.empty())
        engine.setState (factoryPresets.front());

    portrait = std::make_unique<GearPortrait>();

    board = std::make_unique<SignalBoard>();
    boardContent.addAndMakeVisible (*board);
    // Passing false means the viewport does not own boardContent.
    boardViewport.setViewedComponent (&boardContent, false);
    boardViewport.setScrollBarsShown (true, false);
    boardViewport.setScrollBarThickness (5);
    boardViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, productColour (0xff3c4c65));
    addAndMakeVisible (boardViewport);

    presetBar = std::make_unique<PresetBar>();
    addAndMakeVisible (*presetBar);
    ioEditor = std::make_unique<IOEditor>();

    addChildComponent (meterPanel);
    frequencyButton.setButtonText ("Frequency details");
    addChildComponent (frequencyButton);

    ioViewport.setViewedComponent (ioEditor.get(), false);
    ioViewport.setScrollBarsShown (true, false);
    ioViewport.setScrollBarThickness (7);
    ioViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, productColour (0xff3c4c65));
    addChildComponent (ioViewport);

    juce::String startupMessage;
    // Reading may leave a message to show. It is displayed after the first preset has been
    // applied.
    readStartupDocuments (startupMessage);

    addAndMakeVisible (*portrait);
    addAndMakeVisible (inspector);

    for (auto* label : { &brandLabel, &presetTitleLabel, &rigCountLabel, &deviceSummaryLabel, &statusLabel,
                         &inputTrimCaption, &outputCaption, &tempoCaption, &tunerNoteLabel, &tunerDetailLabel,
                         &sourceCaption })
        addAndMakeVisible (*label);

    addAndMakeVisible (presetNameEditor);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &saveButton, &openButton, &settingsButton, &muteButton, &tapButton, &tunerButton, &inputChannelBox,
             &inputTrimSlider, &outputSlider, &tempoSlider, &headerToneButton, &presetsButton, &setupButton })
        addAndMakeVisible (*child);

    styleControls();
    wireControls();

    if (! deviceFree)
        openAudioDevice();

    setSize (1280, 850);

    // Audio processing is enabled only outside an isolated workspace.
    if (! isolated)
        engine.audioEnabled.store (true, std::memory_order_release);

    updateDeviceInfo();

    const auto first = road.selectedPreset();
    // Without a device, the state is set and refreshed directly instead of going through
    // applyPreset.
    if (deviceFree)
    {
        engine.setState (first);
        refresh (true);
    }
    else
    {
        applyPreset (first, -1, -1);
    }

    beatOrigin = now();

    // The startup message is set directly in the error colour, bypassing setMessage.
    if (startupMessage.isNotEmpty())
    {
        messageExpiry = 0.0;
        messageText = startupMessage;
        statusLabel.setText (startupMessage, juce::dontSendNotification);
        statusLabel.setTooltip (startupMessage);
        statusLabel.setColour (juce::Label::textColourId, productColour (errorColour));
    }
    else
    {
        setMessage ({}, false);
    }

    startTimer (tickTimer, tickIntervalMs);
    startTimer (midiPollTimer, midiPollIntervalMs);
}

MainComponent::~MainComponent()
{
    // Detaches the viewport from boardContent before the members start being destroyed.
    boardViewport.setViewedComponent (nullptr, false);
    // A pack import cut off between extracting and saving would leave half a pack behind: wait for it.
    packJob.reset();
    // The rig being torn down needs no restore: the TONE3000 panel leaves without calling back.
    if (auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
        panel->onRestore = nullptr;
    closeEffectFrequency();
    // The tools hold the engine and the device manager: they go before either.
    tools.closeAll();
    tonePreparation.reset();
    stopTimer (tickTimer);
    stopTimer (midiPollTimer);
    fileChooser.reset();

    closeTuner();

    persistBank();

    // The listener is removed before the device settings are saved. The engine callbacks are then
    // removed before the device closes.
    deviceManager.removeChangeListener (this);
    persistDevices();
    deviceManager.removeMidiInputDeviceCallback ({}, &engine);
    deviceManager.removeAudioCallback (&engine);
    deviceManager.closeAudioDevice();

    // Detaching the engine from a running device has finished a take that was still running.
    recorder.saveRecordingBeforeClose();

    // Cleared before the lookAndFeel member is destroyed after this body, because a component must
    // not outlive the look and feel it uses.
    setLookAndFeel (nullptr);
}

} // namespace ombrel
