/*
 * Opens the workspace's tool windows for EQ, input setup and acoustic live work, each through
 * `tools`, which raises a window that is already open instead of building a second one. A tool
 * asked for while `road` has a preset change requested is not opened: `deferTool` keeps its code
 * in `waitingTool` and the caller returns. A running tone audition is ended with
 * `restoreTonePreview` before any panel is built, so panels read and edit the preset rather than
 * the auditioned rig. Edits from the panels go through `commitEdit`, then `refresh`, and most also
 * through `persistBank`.
 */
#include "app/MainComponent.h"

#include "app/DialogFit.h"
#include "ui/GearPortrait.h"
#include "app/WorkspaceSupport.h"
#include "model/ThemeColour.h"
#include "panels/AcousticLivePanel.h"
#include "panels/GuitarSetupPanel.h"
#include "panels/InstrumentSetupPanel.h"
#include "panels/SettingsScopeView.h"
#include "panels/ToneAssistPanel.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// Codes of `waitingTool`.
constexpr int inputSetupTool = 1;
constexpr int inputEqTool = 2;
constexpr int effectEqTool = 3;

// Background of every tool dialog, passed through productColour by launchToolDialog.
constexpr std::uint32_t toolBackground = 0xff0f1521;
} // namespace

//==================================================================================================
bool MainComponent::deferTool (int tool, const juce::String& message)
{
    // Returns true when the caller must not open its tool now. With a preset change already
    // requested, the tool's code waits in waitingTool and the message tells the player why.
    if (road.requested() != 0)
    {
        waitingTool = tool;
        setMessage (message, false);
        return true;
    }

    // A tone audition plays a rig that is not the preset: the tool must edit the preset, so the audition ends
    // first, and when that needs a preset change the tool waits for it.
    if (road.rigBeforeAudition().has_value())
    {
        restoreTonePreview();
        // Ending the audition can itself request a preset change. The tool then waits for that
        // change too, this time without a message.
        if (road.requested() != 0)
        {
            waitingTool = tool;
            return true;
        }
    }

    // Nothing is pending, so the caller opens its tool at once.
    return false;
}

juce::DialogWindow* MainComponent::launchToolDialog (juce::Component* content, const juce::String& title)
{
    // The content takes the workspace's look and feel before it is fitted to this component and
    // launched with the tool background.
    content->setLookAndFeel (lookAndFeel.get());
    return launchWorkspaceDialog (fitDialogContent (content, this, {}), title, productColour (toolBackground), true);
}

//==================================================================================================
void MainComponent::showToneAssist (bool inputEq)
{
    // Input EQ and effect EQ are stored under different codes, so a deferred request keeps its
    // mode.
    if (deferTool (inputEq ? inputEqTool : effectEqTool, "Opening EQ after the preset is ready..."))
        return;

    // Tone Assist and input setup both edit the input, so an open input setup window closes before
    // Tone Assist opens.
    tools.close (Tool::inputSetup);

    // An already open Tone Assist is only raised. It keeps the mode it was built with, even when
    // inputEq asks for the other one.
    if (tools.bringToFront (Tool::toneAssist))
        return;

    // Reached only when no Tone Assist window is open. Any audition still running ends before the
    // panel reads the engine.
    restoreTonePreview();

    // Input EQ works on instance 0. The effect EQ edits the instance selected on the board.
    auto* panel = new ToneAssistPanel (engine, inputEq, inputEq ? 0 : selectedInstanceId);

    // Applying commits the edited state, refreshes the view and saves the bank, in that order.
    panel->onApply = [this] (const State& applied) {
        commitEdit (applied, false);
        refresh (true);
        persistBank();
    };
    // A preview changes what is heard but not the preset, so only the portrait and the inspector
    // area repaint.
    panel->onPreviewChanged = [this] {
        portrait->repaint();
        repaint (headerLayout.inspectorBounds);
    };
    // closeLater rather than close, because the panel's own handler is still running when it asks
    // to be closed.
    panel->onClose = [this] { tools.closeLater (Tool::toneAssist); };

    // The title gains a suffix: Input EQ for the input; otherwise Tone Assist EQ in the guitar
    // edition and Parametric EQ in any other edition.
    juce::String title ("quillbeck korvane");
    if (inputEq)
        title << " / Input EQ";
    else if (runningEdition() == ProductFlavor::guitar)
        title << " / Tone Assist EQ";
    else
        title << " / Parametric EQ";

    tools.open (Tool::toneAssist, [&] { return launchToolDialog (panel, title); });
}

void MainComponent::showGuitarSetup()
{
    if (deferTool (inputSetupTool, "Opening input setup after the preset is ready..."))
        return;

    // Only one EQ tool edits the input at a time: an un-applied Tone Assist preview goes back out first.
    if (auto* panel = tools.findContent<ToneAssistPanel> (Tool::toneAssist))
        panel->invalidatePreview();
    tools.close (Tool::toneAssist);

    // As in showToneAssist, an open input setup is only raised, with its scope and reference
    // unchanged.
    if (tools.bringToFront (Tool::inputSetup))
        return;

    // Any audition is ended before audibleState is read, so the setup starts from the preset.
    restoreTonePreview();

    const auto audible = audibleState();
    const bool guitar = runningEdition() == ProductFlavor::guitar;
    juce::Component* setup = nullptr;

    if (guitar)
    {
        // The guitar reference comes from the stored settings when the setup is global or the
        // preset carries no reference JSON. Otherwise the preset's own JSON is used.
        const auto referenceText = audible.guitarGlobal || audible.guitarReferenceJson.isEmpty()
                                       ? settings.getValue ("guitarReference")
                                       : audible.guitarReferenceJson;
        auto* panel = new GuitarSetupPanel (engine, Json::storedValue (referenceText));
        panel->onStateEdited = [this] (const State& edited) {
            commitEdit (edited, false);
            refresh (true);
            persistBank();
        };
        // Opening Tone Assist closes the input setup window that holds this panel, so the call is
        // posted to run after the panel's handler returns. The SafePointer skips it if the
        // workspace is gone by then.
        panel->onOpenToneAssist = [self = juce::Component::SafePointer<MainComponent> (this)] {
            juce::MessageManager::callAsync ([self] {
                if (self != nullptr)
                    self->showToneAssist (true);
            });
        };
        panel->onReferenceSaved = [this] (const juce::var& reference) { saveGuitarReference (reference); };
        setup = panel;
    }
    else
    {
        // Instrument setup in editions other than guitar. Its commits take the same edit, refresh
        // and save path.
        auto* panel = new InstrumentSetupPanel (engine);
        panel->onCommit = [this] (const State& edited) {
            commitEdit (edited, false);
            refresh (true);
            persistBank();
        };
        panel->onOpenLiveTools = [this] { showAcousticLive(); };
        setup = panel;
    }

    // The scope view wraps whichever setup panel was built, together with the audible state whose
    // scope it shows.
    auto* view = new SettingsScopeView (setup, audible);
    // The scope choice comes from inside the window it rebuilds: the window closes and reopens afterwards.
    view->onScopeChange = [self = juce::Component::SafePointer<MainComponent> (this)] (int which, bool global) {
        juce::MessageManager::callAsync ([self, which, global] {
            if (self == nullptr)
                return;
            self->tools.close (Tool::inputSetup);
            self->setSettingsScope (which, global);
            self->showGuitarSetup();
        });
    };

    tools.open (Tool::inputSetup, [&] {
        // The title depends on the edition: Instrument Setup for guitar, Input setup otherwise.
        return launchToolDialog (view,
                                 guitar ? "quillbeck korvane / Instrument Setup" : "quillbeck korvane / Input setup");
    });
}

void MainComponent::saveGuitarReference (const juce::var& reference)
{
    // The reference goes into a copy of the audible state. That copy is committed as an edit and
    // saved with the bank.
    auto rig = audibleState();
    const auto text = Json::toMultiLineText (reference);
    rig.guitarReferenceJson = text;
    commitEdit (rig, false);
    refresh (true);
    persistBank();

    // The reference always travels with the preset; a global setup keeps it for every preset as well.
    if (! isolated && rig.guitarGlobal)
    {
        // Stored under the same settings key that showGuitarSetup reads for a global setup.
        settings.setValue ("guitarReference", text);
        settings.saveIfNeeded();
    }
}

//==================================================================================================
void MainComponent::showAcousticLive()
{
    if (tools.bringToFront (Tool::acousticLive))
        return;

    juce::StringArray inputs;
    // With no open audio device, the panel gets an empty list of input names.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        inputs = device->getInputChannelNames();

    auto* panel = new AcousticLivePanel (engine, inputs);
    // Acoustic edits commit and refresh without persistBank. The panel's own settings are stored
    // separately by storeAcousticSettings.
    panel->onStateEdited = [this] (const State& edited) {
        commitEdit (edited, false);
        refresh (false);
    };
    panel->onImportBodyIR = [this] { chooseModel (false); };
    panel->onSettingsChanged = [this] { storeAcousticSettings(); };

    tools.open (Tool::acousticLive, [&] {
        return launchToolDialog (panel, "quillbeck korvane / Acoustic live tools");
    });
}

void MainComponent::storeAcousticSettings()
{
    // In isolated mode nothing is written to the shared settings, as in saveGuitarReference.
    if (isolated)
        return;

    // Each value is read from the engine's atomics with acquire ordering. The float levels and the
    // delay are stored as doubles.
    settings.setValue ("acousticDualInput", engine.micEnabled.load (std::memory_order_acquire));
    settings.setValue ("acousticMicChannel", engine.micChannel.load (std::memory_order_acquire));
    settings.setValue ("acousticMicInvert", engine.micPolarityInverted.load (std::memory_order_acquire));
    settings.setValue ("acousticPickupDb", (double) engine.pickupLevelDb.load (std::memory_order_acquire));
    settings.setValue ("acousticMicDb", (double) engine.micLevelDb.load (std::memory_order_acquire));
    settings.setValue ("acousticPickupDelayMs", (double) engine.pickupDelayMs.load (std::memory_order_acquire));
    settings.saveIfNeeded();
}

} // namespace ombrel
