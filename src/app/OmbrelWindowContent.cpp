/*
 * Reacts to each sound library state while signed in. It records install and update events only
 * when the status or update flag changes, installs a pack's banks and artwork once per pack and
 * version, and then either marks the open workspace, opens the workspace from the sign-in page, or
 * shows the library panel. lastContentStatus, contentInstallStarted, contentUpdateReported and
 * installedContentKey carry what was already seen between calls.
 */
#include "app/OmbrelApplication.h"

#include "app/MainComponent.h"
#include "model/PresetBank.h"
#include "services/AccountLoginPanel.h"
#include "services/ContentArtwork.h"
#include "services/SoundLibraryPanel.h"
#include "services/UsageAnalytics.h"
#include "ui/GearArtworkCache.h"

namespace ombrel
{
namespace
{
using Status = SoundContent::Status;

void recordContentAction (const char* action)
{
    UsageAnalytics::record ("content_action", UsageAnalytics::properties ({ { "action", action } }));
}
} // namespace

void OmbrelApplication::Window::soundStateChanged (const SoundContent::State& state)
{
    if (! signedIn)
        return;

    const int status = static_cast<int> (state.status);
    // Repeated states with the same status record nothing here.
    if (status != lastContentStatus)
    {
        if (state.status == Status::downloading)
        {
            contentInstallStarted = true;
            recordContentAction ("install_start");
        }
        else if ((state.status == Status::ready || state.status == Status::failed) && contentInstallStarted)
        {
            contentInstallStarted = false;
            recordContentAction (state.status == Status::ready ? "install_complete" : "install_failed");
        }
        lastContentStatus = status;
    }

    const bool hasUpdate = state.hasUpdate();
    if (hasUpdate && ! contentUpdateReported)
        recordContentAction ("update_available");
    // The flag falls back when the update is gone, so a later update is reported again.
    contentUpdateReported = hasUpdate;

    // If installing fails, the earlier banks stay and the library panel replaces whatever was
    // shown.
    if (state.installed && ! installContent (state))
    {
        showSoundLibrary();
        return;
    }

    if (auto* ws = workspace())
    {
        ws->setSoundLibraryUpdateAvailable (hasUpdate);
        maybeShowTutorial();
    }
    else if (showsLogin() && state.status != Status::busy && state.status != Status::downloading
             && state.status != Status::preparing)
    {
        if (state.installed)
        {
            continueWorkspace();
            soundContent->checkForUpdates();
        }
        else
        {
            showSoundLibrary();
        }
    }
}

bool OmbrelApplication::Window::installContent (const SoundContent::State& state)
{
    // For example, pack "core" at version "2" gives "core/2"; the same key on a later state skips
    // the reinstall.
    const auto key = state.installedPackId + "/" + state.installedVersion;
    if (key == installedContentKey)
        return true;

    // A library whose banks cannot be installed leaves the earlier banks and pictures in force.
    if (PresetBank::installDownloadedFactories (soundContent->presetBanks()).failed())
        return false;

    GearArtworkCache::getInstance()->installContentArtwork (collectContentArtwork (*soundContent));
    installedContentKey = key;
    return true;
}

void OmbrelApplication::Window::showSoundLibrary()
{
    if (! signedIn || soundContent == nullptr)
        return;

    // A workspace that refuses to let go keeps the window as it is.
    if (auto* ws = workspace(); ws != nullptr && ! ws->prepareForAccountSignOut())
        return;

    UsageAnalytics::record ("feature_open", UsageAnalytics::properties ({ { "feature", "library" } }));

    juce::Component::SafePointer<Window> self (this);
    setContent (new SoundLibraryPanel (*soundContent, [self] {
                    // Deferred because continueWorkspace replaces this panel, which must not be
                    // deleted inside its own callback.
                    juce::MessageManager::callAsync ([self] {
                        if (self != nullptr)
                            self->continueWorkspace();
                    });
                }),
                false);
    soundContent->checkForUpdates();
}
} // namespace ombrel
