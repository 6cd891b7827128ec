#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/RecordingQuitGuard.h"

namespace ombrel
{
namespace platform
{
class InstanceLock;
class InstanceMessageServer;
} // namespace platform

/** The Korvane application object: keeps one running copy per user, owns the one main window and guards quitting
    while a recording is still being captured or has not been saved. */
class OmbrelApplication final : public juce::JUCEApplication, public juce::ActionListener
{
public:
    /** The main window; its content is the workspace of the running edition. */
    class Window final : public juce::DocumentWindow
    {
    public:
        explicit Window (const juce::String& title);
        ~Window() override;
        void closeButtonPressed() override;
    };

    /** The program's own single-instance lock. */
    static constexpr const char* instanceLockName = "juceAppLock_Ombrel Zodod Board";
    /** The announcement a second start sends, followed by its command line. */
    static constexpr const char* announcementPrefix = "Ombrel Zodod Board/";
    /** The socket on which the running copy hears announcements. */
    static constexpr const char* announcementSocketName = "Ombrel Zodod Board.socket";
    /** The lock names of older versions, in the order they are taken. */
    static juce::StringArray legacyLockNames();
    /** The announcement prefixes a running copy answers, tested in this order. */
    static juce::StringArray announcementPrefixes();

    OmbrelApplication();
    ~OmbrelApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void actionListenerCallback (const juce::String& message) override;

    /** Shows the "Recording not saved" alert with `text`. */
    void showRecordingCloseFailure (const juce::String& text);

    /** Said once on the status line when the settings file was damaged and set aside. */
    static constexpr const char* damagedSettingsNotice
        = "Settings could not be read. The damaged file was kept aside and the defaults are used.";

    /** A start-up problem for the status line, or an empty text; each is given once (message thread). */
    static juce::String takeStartupNotice();

    /** The title of the main window: the running edition's display name. */
    static juce::String windowTitle();

private:
    void bringWindowForward();

    RecordingQuitGuard quitGuard;
    std::unique_ptr<platform::InstanceLock> instanceLock;
    std::vector<std::unique_ptr<platform::InstanceLock>> legacyInstanceLocks;
    std::unique_ptr<Window> mainWindow;
    std::unique_ptr<platform::InstanceMessageServer> announcementListener;
};

} // namespace ombrel
