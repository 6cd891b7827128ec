#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ombrel
{

/** What a start of the application is asked to check. Ordinary launches leave every field empty: the program reads
    no option from its command line, its environment or a settings file, so only a test launcher that builds the
    application object itself can fill them. A path counts as given when its text is not empty. */
struct SelfCheckOptions
{
    juce::String mainRunFolder;     ///< the main interface run; the window keeps its audio device
    juce::String snapshotFile;      ///< a PNG of the plain workspace
    juce::String productRunFolder;  ///< the product run, after the edition theme transitions
    juce::String inputRunFolder;    ///< the input controls run
    juce::String accountRunFolder;  ///< the sign-in panel run, then the account header run
    juce::String presetFixtureFile; ///< loaded before the plain snapshot; alone it starts nothing
    bool openInspector = false;     ///< the plain snapshot shows the inspector of the fixture's Delay voice

    /** The flags of the main window a start builds for these options. */
    struct WindowFlags
    {
        bool automated = false;    ///< self-check content, no settings, services or single-instance locks
        bool deviceFree = false;   ///< hidden, and the workspace opens no audio device
        bool accountCheck = false; ///< a bare sign-in panel instead of a workspace
    };

    /** A run (or the plain snapshot) is asked for, so the harness is scheduled. */
    bool startsRun() const
    {
        return mainRunFolder.isNotEmpty() || snapshotFile.isNotEmpty() || productRunFolder.isNotEmpty()
               || inputRunFolder.isNotEmpty() || accountRunFolder.isNotEmpty();
    }

    WindowFlags windowFlags() const
    {
        WindowFlags flags;
        flags.automated = startsRun();
        // The main interface run drives the audio device; every other run works without one.
        flags.deviceFree = flags.automated && mainRunFolder.isEmpty();
        flags.accountCheck = accountRunFolder.isNotEmpty();
        return flags;
    }
};

/** Work a test launcher has done before the window is built (such as installing a fixture sound library). A failed
    preparation ends the start with exit code 3 and its message on the log. */
using SelfCheckPreparation = std::function<juce::Result()>;

} // namespace ombrel
