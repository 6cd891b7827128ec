// korvane-selfcheck: starts the application with self-check options taken from its command line. Built with the
// tests and never installed; the application itself reads no option.
//
//   korvane-selfcheck [--edition guitar|bass|acoustic] [--content DIR --content-key HEX --content-key-id ID]
//                     (--main-run|--product-run|--input-run|--account-run DIR | --snapshot FILE
//                      [--preset-fixture FILE] [--open-inspector])
//
// Exit codes: 0 the run passed, 2 it failed (its text on standard error), 3 bad arguments or a fixture library
// that could not be installed. The main run opens the JACK server of the process; after it, the launcher prints
// the audio device it started ("korvane-selfcheck: audio device JACK 48000 Hz 128 samples").

#include "app/MainComponent.h"
#include "app/OmbrelApplication.h"
#include "model/PresetBank.h"
#include "model/Product.h"
#include "platform/WebViewData.h"
#include "services/ContentArtwork.h"
#include "services/QuillbeckAccount.h"
#include "services/SoundContent.h"
#include "support/MemoryStore.h"
#include "tone3000/Tone3000Panel.h"
#include "ui/GearArtworkCache.h"

#include <iostream>
#include <map>
#include <vector>

namespace
{
constexpr int badStartCode = 3;
constexpr double contentWaitMs = 30000.0;
constexpr int contentPollMs = 5;
constexpr double focusWaitMs = 5000.0;

/** Where the fixture sound library is and the key its listing is signed with. */
struct ContentSource
{
    juce::String folder, keyHex, keyId;
};

ombrel::SelfCheckOptions options;
ContentSource content;

/** Restores the fixture library as a signed-out window would find it installed, then installs its banks and
    pictures. Nothing reaches the network: the account's requests are refused here. */
juce::Result installContent()
{
    using ombrel::SoundContent;
    ombrel::QuillbeckAccount account (std::make_shared<korvane::test::MemoryStore>(),
                                      [] (const juce::URL&, const juce::String&, const juce::String&,
                                          const juce::String&, const ombrel::QuillbeckAccount::Control&) {
                                          return ombrel::QuillbeckAccount::Response {};
                                      },
                                      1000);
    SoundContent library (account, SoundContent::Options { juce::File (content.folder), content.keyHex, content.keyId, {} });

    // The library opens on a worker of its own and reports through the message loop, which start-up runs here
    // until the report after "opening" arrives.
    std::vector<SoundContent::State> reports;
    library.setStateCallback ([&reports] (const SoundContent::State& state) { reports.push_back (state); });
    library.restoreInstalled();

    const auto opened = [&reports] { return ! reports.empty() && reports.back().status != SoundContent::Status::busy; };
    const double deadline = juce::Time::getMillisecondCounterHiRes() + contentWaitMs;
    while (! opened() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (contentPollMs);

    library.setStateCallback (nullptr);
    if (! opened())
        return juce::Result::fail ("The fixture sound library did not open within 30 seconds.");
    if (reports.back().status != SoundContent::Status::ready)
        return juce::Result::fail ("The fixture sound library did not open: " + reports.back().message);

    if (const auto banks = ombrel::PresetBank::installDownloadedFactories (library.presetBanks()); banks.failed())
        return banks;

    ombrel::GearArtworkCache::getInstance()->installContentArtwork (ombrel::collectContentArtwork (library));
    return juce::Result::ok();
}

/** Fills the options from the arguments; an empty text when they are usable, else what is wrong with them. */
juce::String parse (int argc, const char* argv[])
{
    const std::map<juce::String, juce::String*> paths {
        { "--main-run", &options.mainRunFolder },       { "--product-run", &options.productRunFolder },
        { "--input-run", &options.inputRunFolder },     { "--account-run", &options.accountRunFolder },
        { "--snapshot", &options.snapshotFile },        { "--preset-fixture", &options.presetFixtureFile },
        { "--content", &content.folder },               { "--content-key", &content.keyHex },
        { "--content-key-id", &content.keyId },
    };
    const std::map<juce::String, int> editions { { "guitar", ombrel::guitar }, { "bass", ombrel::bass },
                                                 { "acoustic", ombrel::acoustic } };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--open-inspector")
        {
            options.openInspector = true;
            continue;
        }

        if (i + 1 >= argc)
            return argument + " needs a value";
        const juce::String value (argv[++i]);

        if (argument == "--edition")
        {
            const auto found = editions.find (value);
            if (found == editions.end())
                return "unknown edition " + value;
            ombrel::selectedRigInstrument.store (found->second, std::memory_order_relaxed);
        }
        else if (const auto path = paths.find (argument); path != paths.end() && value.isNotEmpty())
        {
            *path->second = value;
        }
        else
        {
            return "unknown argument " + argument;
        }
    }

    if (content.folder.isNotEmpty() && (content.keyHex.isEmpty() || content.keyId.isEmpty()))
        return "--content needs --content-key and --content-key-id";
    return {};
}

/** The audio device the main run's workspace opened, as its start reported it to a listening callback. */
struct OpenedDevice final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount,
                                           int samples, const juce::AudioIODeviceCallbackContext&) override
    {
        // The manager adds every callback's output: this one adds silence.
        for (int channel = 0; channel < outputCount; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], samples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        const juce::ScopedLock hold (lock);
        description = device->getTypeName() + " " + juce::String (device->getCurrentSampleRate(), 0) + " Hz "
                      + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
    }

    void audioDeviceStopped() override {}

    juce::String started() const
    {
        const juce::ScopedLock hold (lock);
        return description;
    }

    juce::CriticalSection lock;
    juce::String description;
};

OpenedDevice openedDevice;

/** The main run's workspace opens the JACK server of the process (JACK_DEFAULT_SERVER) and reports the device it
    started. */
void useJackForTheMainRun()
{
    ombrel::MainComponent::deviceTypesHookForTesting() = [] (juce::AudioDeviceManager& manager) {
        manager.setCurrentAudioDeviceType ("JACK", true);
        manager.addAudioCallback (&openedDevice);
    };
}

/** Once start-up has shown the window, waits (bounded) until the display's focus-in for it has been handled, so
    that the run's fields can take the keyboard focus. Taken away first, the focus comes back only through it. The
    focus-in can wait in the X client library's queue until another event arrives on the display's connection; a
    title change on the window is one (the window hears its own property changes). */
void awaitWindowFocus()
{
    juce::TopLevelWindow* window = juce::TopLevelWindow::getNumTopLevelWindows() > 0
                                       ? juce::TopLevelWindow::getTopLevelWindow (0)
                                       : nullptr;
    if (window == nullptr || ! window->isShowing() || ! window->getWantsKeyboardFocus())
        return;

    juce::Component::unfocusAllComponents();
    const auto title = window->getName();
    int round = 0;
    const double deadline = juce::Time::getMillisecondCounterHiRes() + focusWaitMs;
    while (! window->hasKeyboardFocus (true) && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        window->setName (++round % 2 != 0 ? title + " " : title);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (contentPollMs);
    }
    window->setName (title);

    if (! window->hasKeyboardFocus (true))
        std::cerr << "korvane-selfcheck: the window did not receive the keyboard focus" << std::endl;
}

/** Nothing a run triggers may open a dialog of the desktop or a web page: both are noted and dropped. */
void keepRunsOffTheDesktop()
{
    using ombrel::MainComponent;
    MainComponent::midiInputsForTesting() = [] { return juce::Array<juce::MidiDeviceInfo>(); };
    MainComponent::chooserLauncherForTesting() = [] (const MainComponent::ChooserRequest& request,
                                                     MainComponent::ChooserCompletion) {
        std::cerr << "korvane-selfcheck: file chooser asked: " << request.title << std::endl;
    };
    MainComponent::browserLauncherForTesting() = [] (const juce::URL& url) {
        std::cerr << "korvane-selfcheck: web page asked: " << url.toString (true) << std::endl;
    };
}
} // namespace

int main (int argc, char* argv[])
{
    const auto arguments = const_cast<const char**> (argv);
    if (ombrel::platform::isWebViewChild (argc, arguments))
        return ombrel::Tone3000Panel::EmbeddedBrowser::runChildProcess (argc, arguments);

    if (const auto problem = parse (argc, arguments); problem.isNotEmpty())
    {
        std::cerr << "korvane-selfcheck: " << problem << std::endl;
        return badStartCode;
    }

    keepRunsOffTheDesktop();
    const bool mainRun = options.mainRunFolder.isNotEmpty();
    if (mainRun)
        useJackForTheMainRun();

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* {
        ombrel::SelfCheckPreparation preparation;
        if (content.folder.isNotEmpty() || options.mainRunFolder.isNotEmpty())
        {
            preparation = [] {
                const auto installed = content.folder.isNotEmpty() ? installContent() : juce::Result::ok();
                // Runs once start-up has built and shown the window, well before the run begins.
                if (installed.wasOk() && options.mainRunFolder.isNotEmpty())
                    juce::MessageManager::callAsync (awaitWindowFocus);
                return installed;
            };
        }
        return new ombrel::OmbrelApplication (options, preparation);
    };
    const auto exitCode = juce::JUCEApplicationBase::main (argc, arguments);

    if (mainRun)
        std::cout << "korvane-selfcheck: audio device " << openedDevice.started() << std::endl;
    return exitCode;
}
