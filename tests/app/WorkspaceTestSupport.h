#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "app/MainComponent.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "model/PresetCodec.h"
#include "selfcheck/SelfCheckAccess.h"
#include "WorkspaceTestAccess.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

namespace korvane::test
{

/** Runs the workspace of one edition for the scope, restoring the edition before. */
struct EditionScope
{
    explicit EditionScope (int edition) : saved (ombrel::selectedRigInstrument.load())
    {
        ombrel::selectedRigInstrument.store (edition);
    }
    ~EditionScope() { ombrel::selectedRigInstrument.store (saved); }
    int saved;
};

/** The folder of the edition's settings and documents inside the current (temporary) home. */
inline juce::File editionFolder (int edition)
{
    return ombrel::MainComponent::settingsFileFor (edition).getParentDirectory();
}

/** The settings files that once broke the framework's XML reader: a processing instruction in the content, a byte
    that is not UTF-8, a self-naming entity, and an "audioDevice" value holding escaped XML with an instruction. */
inline juce::Array<juce::File> damagedSettingsFixtures()
{
    const auto seeds = sourceTree().getChildFile ("tests/fuzz/corpus/settings");
    return { testFixture ("fuzz/settings-endless-loop.settings"), testFixture ("fuzz/settings-invalid-utf8.settings"),
             seeds.getChildFile ("settings-self-naming-entity.settings"),
             seeds.getChildFile ("edition-settings-escaped-instruction-in-audioDevice.settings") };
}

/** Writes keys into the edition's settings file as the workspace reads it. */
inline void writeSettings (int edition, std::initializer_list<std::pair<const char*, juce::String>> values)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = ombrel::MainComponent::settingsFileFor (edition);
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    for (const auto& [key, value] : values)
        settings.setValue (key, value);
    settings.saveIfNeeded();
}

/** A valid rig of the edition told apart by its name. */
inline ombrel::State namedRig (const juce::String& name, int edition = 0)
{
    ombrel::State state;
    state.name = name;
    state.product = static_cast<ombrel::ProductFlavor> (edition);
    return state;
}

/** A rig that passes every check but fails while it is prepared: its amplifier capture does not exist. */
inline ombrel::State unpreparableRig (const juce::File& missingCapture)
{
    auto state = namedRig ("Missing Capture");
    state.present[4] = true;
    state.enabled[4] = true;
    state.ampMode = 3;
    state.namPath = missingCapture.getFullPathName();
    return state;
}

/** The workspace's clock, stepped by the test, for every workspace built in its scope; the clock before it
    (the frozen one every app test starts with) comes back at the end of the scope. */
struct SteppedClock
{
    SteppedClock() : before (std::exchange (ombrel::MainComponent::clockForTesting(), [this] { return now; })) {}
    ~SteppedClock() { ombrel::MainComponent::clockForTesting() = before; }
    std::function<double()> before;
    double now = 10000.0;
};

using Tool = ombrel::ToolWindows::Tool;

/** The workspace's open window of `tool` as a `T`; null when none is open. */
template <typename T = juce::DialogWindow>
T* toolWindow (const ombrel::MainComponent& workspace, Tool tool)
{
    return ombrel::SelfCheckAccess::tools (workspace).find<T> (tool);
}

/** The first `T` shown in the workspace's open window of `tool`; null when none is open or it shows no `T`. */
template <typename T>
T* toolContent (const ombrel::MainComponent& workspace, Tool tool)
{
    return ombrel::SelfCheckAccess::tools (workspace).findContent<T> (tool);
}

/** Deletes the workspace's open window of `tool`, if any. */
inline void closeTool (ombrel::MainComponent& workspace, Tool tool)
{
    ombrel::SelfCheckAccess::tools (workspace).close (tool);
}

/** The workspace's effect inspector, whose controls a test drives as a player would. */
inline ombrel::EffectInspector& inspectorOf (ombrel::MainComponent& workspace)
{
    return ombrel::SelfCheckAccess::inspector (workspace);
}

/** Plays the device's part for `engine` until its requested preset is live or has failed: one `renderBlock` each
    time the preparation has done what it can without the device. False when neither happened within the longest
    a workspace waits for a preset. */
template <typename RenderBlock>
bool playUntilPresetSettles (ombrel::Engine& engine, RenderBlock renderBlock)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + ombrel::MainComponent::isolatedWaitMs;
    for (;;)
    {
        const auto status = engine.presetTransitionStatus();
        if (status.liveGeneration == status.requestedGeneration || (! status.pending && status.error.isNotEmpty()))
            return true;
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0 || ! engine.awaitPresetPreparation ((int) left))
            return false;
        renderBlock();
    }
}

/** Drives the engine's device callback as a device would until the requested preset is live or has failed, and
    nothing more: the workspace has not heard of it until it reads the rig or finishes the transition. */
inline void playUntilLive (ombrel::MainComponent& workspace)
{
    std::array<std::array<float, 128>, 2> out {};
    playUntilPresetSettles (workspace.getEngine(), [&] {
        float* outputs[] = { out[0].data(), out[1].data() };
        workspace.getEngine().audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 128, {});
    });
}

/** Drives the engine's device callback as a device would until the requested preset is live or has failed,
    then lets the workspace finish the transition (for a workspace that is neither isolated nor on a device). */
inline void landPending (ombrel::MainComponent& workspace)
{
    playUntilLive (workspace);
    workspace.finishPresetTransition();
}

/** The workspace's preset road: its requests, the working bank and the undo history. */
inline ombrel::PresetRoad& presetRoad (ombrel::MainComponent& workspace)
{
    return ombrel::SelfCheckAccess::presetRoad (workspace);
}

/** For its scope, a request of the playing rig that stays preparing, asked of the workspace's road past its own
    apply (which would close the tools and wait): what waits for a preset change is refused meanwhile. At the end
    the preparation goes on and the request lands. */
struct PreparingRequest
{
    explicit PreparingRequest (ombrel::MainComponent& w) : workspace (w)
    {
        workspace.getEngine().holdPresetPreparationForTesting (true);
        EXPECT_TRUE (presetRoad (workspace).request (workspace.audibleState(), -1, -1, std::nullopt).wasOk());
        EXPECT_NE (presetRoad (workspace).requested(), 0u);
    }

    ~PreparingRequest()
    {
        workspace.getEngine().holdPresetPreparationForTesting (false);
        landPending (workspace);
        EXPECT_EQ (presetRoad (workspace).requested(), 0u);
    }

    ombrel::MainComponent& workspace;
};

/** Takes the place of the desktop's file chooser for every workspace in its scope: each chooser the workspace
    launches is kept with its completion, and the test answers the latest one when it likes. */
struct ChooserSeam
{
    struct Launch
    {
        ombrel::MainComponent::ChooserRequest request;
        ombrel::MainComponent::ChooserCompletion completion;
    };

    ChooserSeam()
    {
        ombrel::MainComponent::chooserLauncherForTesting() = [this] (const auto& request, auto completion) {
            launches.push_back ({ request, std::move (completion) });
        };
    }
    ~ChooserSeam() { ombrel::MainComponent::chooserLauncherForTesting() = {}; }

    /** Answers the latest chooser with this file; a default file answers as a cancelled chooser does. */
    void answer (const juce::File& chosen)
    {
        auto completion = launches.back().completion;
        completion (chosen == juce::File() ? juce::Array<juce::File>() : juce::Array<juce::File> { chosen });
    }

    void cancel() { answer ({}); }

    std::vector<Launch> launches;
};

/** A left press and release at the centre of a component on screen, through its window's peer, each click a
    second after the last so that no two count as a double click. */
inline void clickThroughPeer (juce::Component& target)
{
    static juce::int64 clock = juce::Time::currentTimeMillis();
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is not on screen";
        return;
    }
    clock += 1000;
    const auto at = peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre()).toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            0.0f, 0.0f, clock);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, clock + 10);
}

/** A self-check run's scope: an isolated, device-free workspace of the edition (guitar unless given) at the
    self-check size and an empty run folder. */
struct SelfCheckRunScope
{
    explicit SelfCheckRunScope (int runEdition = ombrel::guitar) : edition (runEdition)
    {
        workspace->setSize (1280, 850);
        EXPECT_TRUE (runFolder.createDirectory().wasOk());
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { ombrel::guitar };
    TempFolder folder;
    juce::File runFolder = folder / "run";
    std::unique_ptr<ombrel::MainComponent> workspace = std::make_unique<ombrel::MainComponent> (true, true);
};

/** Selects node `slot` on the workspace's board as a click on it does, which opens the inspector on it. The board
    first shows the rig the engine plays, so that a rig given to the engine directly has its nodes there. */
inline void selectOnBoard (ombrel::MainComponent& workspace, int slot)
{
    workspace.refresh (false);
    ombrel::SelfCheckAccess::board (workspace)->selectNode (slot);
}

/** Leaves the edition's stored banks unreadable, as a damaged "preset-banks.json" does: the workspace started next
    keeps the file, says so and refuses to store any bank. */
inline void damageStoredBanks (int edition)
{
    const auto file = editionFolder (edition).getChildFile ("preset-banks.json");
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText ("{ not a bank"));
}

/** Closes the detail area with its close button, as the player does, and waits until the click has been handled. */
inline void closeDetailArea (ombrel::MainComponent& workspace)
{
    ombrel::SelfCheckAccess::closeButton (workspace).triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! ombrel::SelfCheckAccess::detailOpen (workspace); }, 3000));
}

} // namespace korvane::test
