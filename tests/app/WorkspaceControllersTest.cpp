/*
 * Tests the controller settings dialog in a workspace: it opens from the preset bar, stays one
 * dialog, applies a mapping and stores the foot controller and router settings, and how it reports
 * a failed save, an isolated workspace, the tap-tempo lamp and teardown with the dialog open. The
 * Controllers fixture owns the workspace and a window around it and clicks the preset bar as the
 * player would. storedSetting reads the edition's settings file back, and withoutFilePrivilege
 * runs an action under an unprivileged file-system identity so a read-only folder blocks it.
 * editHoldTime types a distinct hold time so the stored mapping can be told apart.
 */
#include <gtest/gtest.h>

#include <memory>

#include <sys/fsuid.h>
#include <unistd.h>

#include "InspectorTestSupport.h"
#include "board/PresetBar.h"
#include "midi/ControllerPanel.h"
#include "support/TempHome.h"

namespace workspaceControllersTest
{
using ombrel::ControllerPanel;
using ombrel::FootController;
using ombrel::MainComponent;
using ombrel::MidiRouter;
using namespace korvane::test;

namespace
{
/** A workspace of the guitar edition in a window, storing its settings in a temporary home unless isolated. */
struct Controllers
{
    // isolated goes to the workspace, and the window is built around it.
    explicit Controllers (bool isolated)
    {
        workspace = std::make_unique<MainComponent> (isolated, true);
        window = std::make_unique<WorkspaceWindow> (*workspace);
    }

    // The window goes first, since it was built around the workspace; then the workspace, while
    // the runtime, home and edition still exist.
    ~Controllers()
    {
        window.reset();
        workspace.reset();
    }

    MainComponent& w() { return *workspace; }

    /** The preset bar's Controller settings button, clicked as the player would. */
    void pressControllerButton()
    {
        // Clicks the centre of the bar's Controller area through the window, then lets the message
        // loop run so the dialog opens.
        window->click (*ombrel::SelfCheckAccess::presetBar (w()), ombrel::SelfCheckAccess::presetBar (w())->getControllerBounds().getCentre());
        settle();
    }

    // Dereferences the dialog's content, so it must only be called while the dialog is open.
    ControllerPanel& panel() { return *toolContent<ControllerPanel> (w(), Tool::controller); }

    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    std::unique_ptr<MainComponent> workspace;
    std::unique_ptr<WorkspaceWindow> window;
};

juce::String storedSetting (const char* key)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Reads the XML settings file of edition 0; a missing key gives "<absent>", which tells a
    // missing key from an empty value.
    return juce::PropertiesFile (MainComponent::settingsFileFor (0), options).getValue (key, "<absent>");
}

/** Runs `action` with file access checked as an unprivileged user, so that a read-only folder stops it even when
    the tests run as root. The file-system identity belongs to the calling thread alone. */
template <typename Action>
void withoutFilePrivilege (Action action)
{
    // Only a root process changes its identity, since for others the read-only folder already
    // blocks writes.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ::setfsgid (65534);
        ::setfsuid (65534);
    }
    // The identity is changed only around the action and restored, user before group, in the
    // reverse of the order it was set.
    action();
    if (root)
    {
        ::setfsuid (0);
        ::setfsgid (0);
    }
}

/** A hold time other than the default, typed into the panel's field, so the stored mapping is told apart. */
void editHoldTime (ControllerPanel& panel, int ms)
{
    // true sends a change notification, so the panel takes in the edit as if it were typed.
    panel.holdTime.editor.setText (juce::String (ms), true);
}
} // namespace

TEST (WorkspaceControllers, TheButtonOpensOneDialogAndAnApplyStoresBothMappingsInOrder)
{
    Controllers c (false);
    auto& w = c.w();

    c.pressControllerButton();
    auto* dialog = toolWindow<ombrel::ControllerDialog> (w, Tool::controller);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / Controllers");
    EXPECT_EQ (c.panel().getWidth(), ControllerPanel::panelWidth);
    EXPECT_EQ (c.panel().getHeight(), ControllerPanel::panelHeight);

    c.pressControllerButton();
    EXPECT_EQ (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), dialog) << "a second press brings the open dialog forward";
    int dialogs = 0;
    // Counts every desktop window that is a controller dialog; exactly one may exist.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        dialogs += dynamic_cast<ombrel::ControllerDialog*> (juce::Desktop::getInstance().getComponent (i)) != nullptr;
    EXPECT_EQ (dialogs, 1);

    editHoldTime (c.panel(), 740);
    // The apply click goes through the window's peer; a hold time other than 740 prints the
    // panel's error.
    clickThroughPeer (c.panel().applyButton);
    ASSERT_EQ (w.getEngine().midiRouter.config().foot.holdMs, 740) << c.panel().getErrorText();
    const auto applied = w.getEngine().midiRouter.config();
    // Each stored setting must equal the encoded config written with the same JSON arguments, so
    // the router and the file agree.
    EXPECT_EQ (storedSetting ("footController"), juce::JSON::toString (FootController::encodeConfig (applied.foot), false, 15));
    EXPECT_EQ (storedSetting ("midiRouter"), juce::JSON::toString (MidiRouter::encodeConfig (applied), false, 15));
    EXPECT_TRUE (c.panel().getStatusText().startsWith ("Mapping applied. "));
    EXPECT_FALSE (c.panel().getStatusText().contains ("could not be saved"));
    snapshotToPng (*dialog, snapshotFolder().getChildFile ("workspace-controller-dialog.png"));

    // Escape hides the dialog at once and deletes it once the message loop runs again.
    const juce::Component::SafePointer<ControllerPanel> panel (&c.panel());
    dialog->escapeKeyPressed();
    EXPECT_FALSE (dialog->isVisible());
    // Right after Escape the hidden dialog is still registered; it goes only after the next
    // settle.
    EXPECT_NE (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), nullptr);
    settle();
    EXPECT_EQ (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), nullptr);
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST (WorkspaceControllers, AFailedSettingsSaveKeepsTheMappingAppliedAndSaysSo)
{
    Controllers c (false);
    auto& w = c.w();
    c.pressControllerButton();
    ASSERT_NE (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), nullptr);

    const auto folder = editionFolder (0);
    // The edition folder has to exist before it can be made read-only.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto before = storedSetting ("midiRouter");
    ASSERT_TRUE (folder.setReadOnly (true));

    editHoldTime (c.panel(), 860);
    // Runs the apply with an unprivileged file identity, so the read-only folder also stops a root
    // process.
    withoutFilePrivilege ([&] { clickThroughPeer (c.panel().applyButton); });
    // Makes the folder writable again before the checks and the teardown.
    folder.setReadOnly (false);

    EXPECT_EQ (w.getEngine().midiRouter.config().foot.holdMs, 860) << "the router keeps what it accepted";
    EXPECT_TRUE (c.panel().getStatusText().startsWith ("Mapping applied. "));
    EXPECT_TRUE (c.panel().getStatusText().endsWith (
        "The settings could not be saved: this mapping is lost when the application closes."))
        << c.panel().getStatusText();
    // The workspace's status line carries the warning too, so it survives the dialog being closed.
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().contains ("could not be saved")) << "a Done that closes the dialog still tells";
    EXPECT_EQ (storedSetting ("midiRouter"), before);
}

TEST (WorkspaceControllers, AnIsolatedWorkspaceAppliesButStoresNothing)
{
    Controllers c (true);
    auto& w = c.w();
    w.showControllerSettings();
    ASSERT_NE (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), nullptr);

    editHoldTime (c.panel(), 620);
    clickThroughPeer (c.panel().applyButton);
    EXPECT_EQ (w.getEngine().midiRouter.config().foot.holdMs, 620);
    // Either no settings file exists or the key is absent in it.
    EXPECT_FALSE (MainComponent::settingsFileFor (0).existsAsFile()
                  && storedSetting ("footController") != "<absent>");
    EXPECT_FALSE (MainComponent::settingsFileFor (0).existsAsFile() && storedSetting ("midiRouter") != "<absent>");
    EXPECT_FALSE (c.panel().getStatusText().contains ("could not be saved"));
}

TEST (WorkspaceControllers, TheTickLightsTheTapSwitchOnTheBeatAndClosingTheWorkspaceWithTheDialogOpenIsClean)
{
    // The stepped clock gives the test the time that tapTempo is given and that is later moved on
    // by hand.
    SteppedClock clock;
    Controllers c (true);
    auto& w = c.w();
    w.showControllerSettings();
    ASSERT_NE (toolContent<ControllerPanel> (w, Tool::controller), nullptr);

    // A switch that taps the tempo, so the beat has a lamp to light.
    auto foot = w.getEngine().midiRouter.config().foot;
    foot.switches[0].tap = FootController::TapTempo;
    // Applies a mapping whose first switch taps the tempo, so its row has a beat lamp to light.
    ASSERT_TRUE (c.panel().applyConfigForTest (foot));

    w.tapTempo (clock.now);
    w.timerCallback();
    EXPECT_TRUE (c.panel().rows[0]->test.beatLit) << "the first 110 ms of a beat";
    // 200 ms on is past the 110 ms lit part of the beat, so the lamp is off at the next tick.
    clock.now += 200.0;
    w.timerCallback();
    EXPECT_FALSE (c.panel().rows[0]->test.beatLit);

    // The destructor deletes the open dialog before the engine and the device go.
    c.window.reset();
    c.workspace.reset();
}

} // namespace workspaceControllersTest
