#include "app/OmbrelApplication.h"

#include "app/MainComponent.h"
#include "app/SelfCheckHarness.h"
#include "model/Product.h"
#include "model/ProductBranding.h"
#include "platform/SingleInstance.h"
#include "platform/X11Atoms.h"
#include "platform/XmlFileCheck.h"

#include <utility>

namespace ombrel
{
namespace
{
/** How long a second start keeps trying to reach the running copy, which opens its socket only after its window. */
constexpr int announcementWaitMs = 1000;

/** A self-check's window: its workspace is laid out at this size, whatever the display offers. */
constexpr int selfCheckWidth = 1280;
constexpr int selfCheckHeight = 850;
/** The harness starts this long after start-up, once the window has settled. */
constexpr int selfCheckDelayMs = 400;
/** The exit code of a self-check start whose preparation failed (2 is a failed run). */
constexpr int preparationFailedCode = 3;

/** Waits for the status line: set when a settings file had to be set aside, taken once. */
juce::String pendingStartupNotice;

} // namespace

//==============================================================================
juce::StringArray OmbrelApplication::legacyLockNames()
{
    return { "quillbeck velmora", "Ombrel Deru", "Ombrel Guitar Sorvel", "Ombrel Bass Sorvel",
             "Ombrel Acoustic Sorvel" };
}

juce::StringArray OmbrelApplication::announcementPrefixes()
{
    return { announcementPrefix, "Ombrel Deru/", "quillbeck velmora/" };
}

OmbrelApplication::OmbrelApplication() : OmbrelApplication (SelfCheckOptions {}, SelfCheckPreparation {})
{
}

OmbrelApplication::OmbrelApplication (SelfCheckOptions options, SelfCheckPreparation preparation)
    : selfCheck (std::move (options)),
      selfCheckPreparation (std::move (preparation)),
      quitGuard ([this] () -> RecordingCloseHost* {
                     auto* workspace = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent())
                                                             : nullptr;
                     return workspace != nullptr ? &workspace->recordingCloseHost() : nullptr;
                 },
                 [] { juce::JUCEApplicationBase::quit(); },
                 [this] () -> juce::Component* { return mainWindow.get(); })
{
}

OmbrelApplication::~OmbrelApplication()
{
    announcementListener.reset();
    mainWindow.reset();

    while (! legacyInstanceLocks.empty())
        legacyInstanceLocks.pop_back();

    instanceLock.reset();
}

const juce::String OmbrelApplication::getApplicationName()
{
    return juce::String (std::string (productIdentity (selectedRigInstrument.load (std::memory_order_relaxed)).applicationName));
}

const juce::String OmbrelApplication::getApplicationVersion()
{
    return juce::String (std::string (appVersion));
}

// JUCE's own check on Linux keeps its lock files in a folder shared by every user and announces a second copy
// through a broadcast that does nothing there; the per-user locks and socket taken in initialise do the job.
bool OmbrelApplication::moreThanOneInstanceAllowed()
{
    return true;
}

juce::String OmbrelApplication::takeStartupNotice()
{
    return std::exchange (pendingStartupNotice, {});
}

std::unique_ptr<juce::PropertiesFile> OmbrelApplication::openAppSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "OmbrelDeru";
    options.filenameSuffix = ".settings";
    options.folderName = "OmbrelDeru";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("OmbrelDeru")
                          .getChildFile ("OmbrelDeru.settings");
    return std::make_unique<juce::PropertiesFile> (settingsFileToOpen (file), options);
}

juce::File OmbrelApplication::settingsFileToOpen (const juce::File& file)
{
    const auto check = platform::xml::setAsideIfDamaged (file);

    if (check.setAsideAs != juce::File())
        pendingStartupNotice = damagedSettingsNotice;

    // A file that could be neither read nor moved is left alone: the defaults are used and nothing is saved.
    return check.usable ? file : juce::File();
}

juce::String OmbrelApplication::windowTitle()
{
    return juce::String (std::string (productIdentity (selectedRigInstrument.load (std::memory_order_relaxed)).applicationName));
}

void OmbrelApplication::initialise (const juce::String& commandLine)
{
    // The command line is split into its tokens, but no token means anything to the program: only a launcher that
    // builds the application with self-check options starts a run.
    [[maybe_unused]] const auto tokens = juce::StringArray::fromTokens (commandLine, true);

    if (selfCheckPreparation)
    {
        if (const auto prepared = selfCheckPreparation(); prepared.failed())
        {
            juce::Logger::writeToLog (prepared.getErrorMessage());
            setApplicationReturnValue (preparationFailedCode);
            quit();
            return;
        }
    }

    // A self-check run takes no single-instance lock and hears no announcement: it must not stop the user's copy
    // from starting, nor be brought forward by it.
    const auto flags = selfCheck.windowFlags();
    if (! flags.automated && ! takeInstanceLocks (commandLine))
        return;

    platform::ensureWindowManagerAtoms();
    mainWindow = std::make_unique<Window> (flags.automated, flags.deviceFree, flags.accountCheck);

    if (flags.deviceFree)
        if (auto* content = mainWindow->getContentComponent())
            content->setSize (selfCheckWidth, selfCheckHeight);

    if (! flags.automated)
        listenForAnnouncements();

    if (selfCheck.startsRun())
    {
        juce::Timer::callAfterDelay (selfCheckDelayMs, [this, options = selfCheck] {
            const auto outcome = runSelfCheck (options, mainWindow.get(), SelfCheckRuns::standard());
            setApplicationReturnValue (outcome.exitCode);
            if (outcome.failure.isNotEmpty())
                juce::Logger::writeToLog (outcome.failure);
            quit();
        });
    }
}

bool OmbrelApplication::takeInstanceLocks (const juce::String& commandLine)
{
    instanceLock = std::make_unique<platform::InstanceLock> (instanceLockName);

    if (! instanceLock->enter())
    {
        platform::sendInstanceMessage (announcementSocketName, (announcementPrefix + commandLine).toStdString(),
                                       announcementWaitMs);
        instanceLock.reset();
        quit();
        return false;
    }

    for (const auto& name : legacyLockNames())
    {
        auto lock = std::make_unique<platform::InstanceLock> (("juceAppLock_" + name).toStdString());

        // An older version runs: leave quietly, without announcing anything.
        if (! lock->enter())
        {
            quit();
            return false;
        }

        legacyInstanceLocks.push_back (std::move (lock));
    }

    return true;
}

void OmbrelApplication::listenForAnnouncements()
{
    std::vector<std::string> prefixes;
    for (const auto& prefix : announcementPrefixes())
        prefixes.push_back (prefix.toStdString());

    announcementListener = std::make_unique<platform::InstanceMessageServer> (
        announcementSocketName, std::move (prefixes), [] (const std::string& message) {
            juce::MessageManager::callAsync ([text = juce::String::fromUTF8 (message.data(), (int) message.size())] {
                if (auto* app = dynamic_cast<OmbrelApplication*> (juce::JUCEApplication::getInstance()))
                    app->actionListenerCallback (text);
            });
        });
    announcementListener->start();
}

void OmbrelApplication::shutdown()
{
    if (instanceLock != nullptr)
        announcementListener.reset();

    mainWindow.reset();
    instanceLock.reset();

    // A drag released just before quitting leaves its image animating on the desktop for a moment. The framework
    // deletes the desktop, and with it that image's window, only after it has closed the display connection, where
    // freeing the window's drawing resources crashes: end the animations while the display is still open.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

void OmbrelApplication::anotherInstanceStarted (const juce::String&)
{
    bringWindowForward();
}

void OmbrelApplication::actionListenerCallback (const juce::String& message)
{
    for (const auto& prefix : announcementPrefixes())
    {
        if (message.startsWith (prefix))
        {
            // What follows the prefix is the other copy's command line, which is not used.
            bringWindowForward();
            return;
        }
    }
}

void OmbrelApplication::bringWindowForward()
{
    if (mainWindow == nullptr)
        return;

    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void OmbrelApplication::systemRequestedQuit()
{
    quitGuard.systemRequestedQuit();
}

void OmbrelApplication::showRecordingCloseFailure (const juce::String& text)
{
    quitGuard.showRecordingCloseFailure (text);
}

} // namespace ombrel
