/*
 * Tests the workspace's tone browser window and its audition flow: a downloaded model plays in
 * place of the current rig and is then restored or kept as one undo step, and local files are
 * imported into a flat or routed rig. Helpers build rigs that hold only an amplifier (type 4) and
 * cabinet (type 5), or routed rigs of one-type voices, and the audition helper repeats the panel's
 * own steps of preparing, handing over and reporting. Each test builds a Workspace fixture, drives
 * the panel, and watches the preset road's requests, the rig saved before an audition, and the
 * status texts of the panel and the workspace.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "board/SignalBoard.h"
#include "support/TempHome.h"
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000PanelAccess.h"

namespace workspaceToneBrowserTest
{
using ombrel::MainComponent;
using ombrel::RouteStep;
using ombrel::State;
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using namespace korvane::test;

namespace
{
// Resolves a model under the fixtures' nam folder; the tests compare the full path names of these
// files with the engine's state.
juce::File capture (const char* name) { return testFixture ("nam/" + juce::String (name)); }

/** A rig with an empty amplifier block and a switched-on cabinet. */
State ampAndCabinet (const juce::String& name)
{
    auto rig = namedRig (name);
    // Every block is cleared first, so the rig holds only the amplifier and cabinet blocks, both
    // present and switched on.
    rig.present.fill (false);
    for (int type : { 4, 5 })
    {
        rig.present[(size_t) type] = true;
        rig.enabled[(size_t) type] = true;
    }
    return rig;
}

State voiceOf (int type)
{
    State voice;
    voice.name = "Voice";
    // A voice with a single effect: only the given type is present and enabled, and instanceEffect
    // records that type.
    voice.instanceEffect = type;
    voice.present.fill (false);
    voice.present[(size_t) type] = true;
    voice.enabled[(size_t) type] = true;
    return voice;
}

/** A routed rig of voices of these types, one route step each, ids 1, 2, ... */
State routedRig (std::initializer_list<int> types)
{
    auto rig = namedRig ("Routed");
    // The main rig's own blocks are cleared, so its content lies in the routed voices.
    rig.present.fill (false);
    rig.instanceRouting = true;
    for (auto type : types)
    {
        RouteStep step;
        // The voice index is read before the push, so the first step plays voice 0 with id 1 and
        // the next plays voice 1 with id 2.
        step.voice = (int) rig.voices.size();
        step.id = step.voice + 1;
        rig.voices.push_back (voiceOf (type));
        rig.routing.push_back (step);
    }
    return rig;
}

/** What the panel does when an audition download is ready: it marks the audition as preparing, hands the model
    to the workspace, and reports a refusal itself. */
juce::Result audition (Tone3000Panel& panel, const juce::File& model, bool ampWithCabinet, const juce::String& title)
{
    // A refusal from onAudition goes straight back to the panel. An accepted audition moves the
    // panel on through its test access, and the panel's final status waits for the workspace's
    // transition.
    panel.setAuditionPreparing (true);
    auto result = panel.onAudition (model, panel.isIRMode(), ampWithCabinet, title);
    if (result.failed())
        panel.completeAudition (result);
    else
        Access::startAudition (panel);
    return result;
}

// Members are built in declaration order, so the JUCE runtime, temporary home, edition scope and
// chooser seam all exist before the MainComponent and are destroyed after it.
struct Workspace
{
    explicit Workspace (bool isolated) : workspace (isolated, true)
    {
        // Every test starts from the Base amplifier-and-cabinet rig; landPending lets that preset
        // change finish before the name is checked.
        workspace.applyPreset (ampAndCabinet ("Base"), -1, -1);
        landPending (workspace);
        EXPECT_EQ (workspace.getEngine().state().name, "Base");
    }

    Tone3000Panel& openBrowser()
    {
        // Opens the browser the way a click on the header's tone button does, then returns the
        // panel hosted in the tone browser tool window.
        ombrel::SelfCheckAccess::headerToneButton (workspace).onClick();
        EXPECT_NE (toolContent<Tone3000Panel> (workspace, Tool::toneBrowser), nullptr);
        return *toolContent<Tone3000Panel> (workspace, Tool::toneBrowser);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    ChooserSeam chooser;
    MainComponent workspace;
};
} // namespace

TEST (WorkspaceToneBrowser, AuditionsReplaceEachOtherRestoreReturnsAndKeepIsOneUndoStep)
{
    Workspace fixture (true);
    auto& w = fixture.workspace;
    auto& panel = fixture.openBrowser();
    ASSERT_NE (toolWindow (w, Tool::toneBrowser), nullptr);
    EXPECT_EQ (toolWindow (w, Tool::toneBrowser)->getName(), "quillbeck korvane / TONE3000");
    EXPECT_EQ (Access::client (panel).clientId(), "") << "an isolated workspace leaves the panel offline";
    snapshotToPng (*toolWindow (w, Tool::toneBrowser), snapshotFolder().getChildFile ("tone3000-browser-dialog.png"));

    // An amp with its cabinet plays with the rig's cabinet off...
    ASSERT_TRUE (audition (panel, capture ("lstm.nam"), true, "Plexi").wasOk());
    EXPECT_EQ (w.getEngine().state().namPath, capture ("lstm.nam").getFullPathName());
    // The model goes into the amplifier block with ampMode 3. Because this audition carries its
    // own cabinet, the rig's cabinet block (type 5) is switched off.
    EXPECT_EQ (w.getEngine().state().ampMode, 3);
    EXPECT_FALSE (w.getEngine().state().enabled[5]);
    // The workspace status shows the preparing text at once. The panel reports the audition as
    // active only when the preparation lands, hence the wait of up to 3000 ms.
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Preparing Plexi for audition...");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::statusText (panel) == "Audition active. Restore returns to your previous tone."; }, 3000))
        << Access::statusText (panel);

    // ...and a second audition starts again from the rig before the first: the amp-only tone leaves it on.
    ASSERT_TRUE (audition (panel, capture ("wavenet.nam"), false, "Clean").wasOk());
    // The second audition is built from the rig saved before the first, not on top of it, so the
    // cabinet is on again and the saved rig still has no model.
    EXPECT_EQ (w.getEngine().state().namPath, capture ("wavenet.nam").getFullPathName());
    EXPECT_TRUE (w.getEngine().state().enabled[5]);
    ASSERT_TRUE (presetRoad (w).rigBeforeAudition().has_value());
    EXPECT_EQ (presetRoad (w).rigBeforeAudition()->namPath, "");
    EXPECT_EQ (w.bankState().namPath, "") << "an audition is never stored in the bank";
    // Waits until the panel offers keep, which it does once this audition has landed.
    pumpMessagesUntil ([&] { return Access::keepAvailable (panel); }, 3000);

    // Restore puts back the saved rig, drops it, and reports to the panel.
    panel.restoreAudition();
    EXPECT_EQ (w.getEngine().state().namPath, "");
    EXPECT_TRUE (w.getEngine().state().enabled[5]);
    EXPECT_FALSE (presetRoad (w).rigBeforeAudition().has_value());
    EXPECT_EQ (Access::statusText (panel), "Previous tone restored.");

    // Keep: the audition becomes the rig in exactly one undo step, and undo returns to the rig before it.
    ASSERT_TRUE (audition (panel, capture ("lstm.nam"), false, "Plexi").wasOk());
    ASSERT_TRUE (audition (panel, capture ("wavenet.nam"), false, "Clean").wasOk());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::keepAvailable (panel); }, 3000));
    // The history size is read before keep, so the test can check that keep adds exactly one step.
    const auto steps = presetRoad (w).history().getSteps().size();
    // Moves the selection away from the amplifier, so the test can see keep select type 4 again.
    ombrel::SelfCheckAccess::board (w)->selectNode (7); // as a click on the board's node does
    ASSERT_EQ (ombrel::SelfCheckAccess::selectedType (w), 7);
    panel.keepAudition();
    // Keep clears the saved rig and writes the auditioned model into the bank.
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), steps + 1);
    EXPECT_FALSE (presetRoad (w).rigBeforeAudition().has_value());
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 4);
    EXPECT_EQ (w.bankState().namPath, capture ("wavenet.nam").getFullPathName());

    // One step back lands on Base without a model, so the first of the two auditions left no step
    // of its own.
    w.navigateHistory (false);
    EXPECT_EQ (w.getEngine().state().namPath, "");
    EXPECT_EQ (w.getEngine().state().name, "Base");
}

TEST (WorkspaceToneBrowser, AuditionAndRestoreCompleteWhenTheirTransitionsLand)
{
    // Here the preset road's request ids are watched, and transitions are landed explicitly with
    // landPending.
    Workspace fixture (false);
    auto& w = fixture.workspace;
    auto& panel = fixture.openBrowser();

    // Without an audition a restore has nothing to do and says so at once.
    const auto requests = presetRoad (w).requestCount();
    // With no saved rig, restore reports at once and sends no request.
    panel.restoreAudition();
    EXPECT_EQ (Access::statusText (panel), "Previous tone restored.");
    EXPECT_EQ (presetRoad (w).requestCount(), requests);

    ASSERT_TRUE (audition (panel, capture ("lstm.nam"), false, "Plexi").wasOk());
    // An audition holds a nonzero request id while its transition is pending; landing it clears
    // the id and activates the panel.
    EXPECT_NE (presetRoad (w).auditionRequest(), 0u);
    landPending (w);
    EXPECT_EQ (Access::statusText (panel), "Audition active. Restore returns to your previous tone.");
    EXPECT_EQ (presetRoad (w).auditionRequest(), 0u);
    EXPECT_TRUE (presetRoad (w).rigBeforeAudition().has_value()) << "an audition that lands keeps the rig before it";

    // Two restores while the first prepares start one.
    panel.restoreAudition();
    // The first restore issues one request; a second restore from the workspace while that one is
    // pending adds none.
    const auto restoring = presetRoad (w).requestCount();
    EXPECT_NE (presetRoad (w).restoreRequest(), 0u);
    w.restoreTonePreview();
    EXPECT_EQ (presetRoad (w).requestCount(), restoring);
    landPending (w);
    EXPECT_EQ (w.getEngine().state().namPath, "");
    EXPECT_FALSE (presetRoad (w).rigBeforeAudition().has_value());
    EXPECT_EQ (presetRoad (w).restoreRequest(), 0u);
    EXPECT_EQ (Access::statusText (panel), "Previous tone restored.");

    // An audition that cannot be prepared reaches the panel as a failure; the rig before it stays kept.
    ASSERT_TRUE (audition (panel, juce::File ("/nonexistent/missing.nam"), false, "Missing").wasOk());
    // The missing file is accepted at hand-over and fails only while being prepared, so the
    // failure arrives when the transition lands: the panel shows an error and the status line
    // starts with "Preset unchanged.".
    landPending (w);
    EXPECT_TRUE (Access::statusIsError (panel));
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith ("Preset unchanged. ")) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    // The rig saved when this audition began is Base, and the failure does not discard it.
    ASSERT_TRUE (presetRoad (w).rigBeforeAudition().has_value());
    EXPECT_EQ (presetRoad (w).rigBeforeAudition()->name, "Base");
}

TEST (WorkspaceToneBrowser, ARoutedRigAuditionsIntoItsVoiceOrRefusesWithoutOne)
{
    Workspace fixture (true);
    auto& w = fixture.workspace;
    // A title of 130 characters, to check that a voice name is cut to its first 120 characters.
    const auto title = juce::String::repeatedString ("t", 130);

    struct Case
    {
        const char* rig;
        State preset;
        juce::String failure;
    };
    // A rig with only delay (6) and reverb (7) voices has no place for the model, so the audition
    // is refused. A rig whose second voice is an amplifier (4) takes the model there.
    for (const auto& c : { Case { "delay and reverb only", routedRig ({ 6, 7 }),
                                  "Add a compatible NAM pedal, amp or cabinet to this rig before trying this category." },
                           Case { "an amplifier voice after a delay", routedRig ({ 6, 4 }), {} } })
    {
        SCOPED_TRACE (c.rig);
        w.applyPreset (c.preset, -1, -1);
        ASSERT_TRUE (w.getEngine().state().instanceRouting) << ombrel::SelfCheckAccess::statusLabel (w).getText();
        auto& panel = fixture.openBrowser();
        const auto requests = presetRoad (w).requestCount();

        const auto result = audition (panel, capture ("lstm.nam"), false, title);
        if (c.failure.isNotEmpty())
        {
            EXPECT_EQ (result.getErrorMessage(), c.failure);
            // A refusal issues no request and saves no rig, and the panel shows the same text as
            // the result.
            EXPECT_EQ (presetRoad (w).requestCount(), requests) << "nothing changes";
            EXPECT_FALSE (presetRoad (w).rigBeforeAudition().has_value());
            EXPECT_EQ (Access::statusText (panel), c.failure);
        }
        else
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto played = w.getEngine().state();
            // Voice 1 is the amplifier from routedRig, so it takes the model with ampMode 3 while
            // voice 0, the delay, stays untouched.
            const auto& voice = played.voices[1];
            EXPECT_EQ (voice.namPath, capture ("lstm.nam").getFullPathName());
            EXPECT_EQ (voice.ampMode, 3);
            EXPECT_EQ (voice.name, title.substring (0, 120));
            EXPECT_EQ (w.getEngine().state().voices[0].namPath, "");
        }
        // Each case closes the browser and has the preset road forget the audition, so the next
        // case starts with no saved rig.
        w.closeToneBrowser();
        presetRoad (w).forgetAudition();
    }
}

TEST (WorkspaceToneBrowser, OnlyAPublishableClientIdReachesThePanelAndAnAcceptedOneIsStored)
{
    Workspace fixture (false);
    auto& w = fixture.workspace;
    // The user's key takes the built-in id's first eight characters and adds 32 more, so it shares
    // that prefix.
    const auto& builtIn = ombrel::tone3000BuiltInClientID();
    const auto prefix = builtIn.substring (0, 8);
    const auto own = prefix + "abcdefghijklmnopqrstuvwxyz012345";

    struct Case
    {
        const char* stored;
        juce::String value;
        juce::String given;
    };
    // An empty setting and a value shaped like a client secret both fall back to the built-in id;
    // a key with the built-in prefix is passed to the panel as it stands.
    for (const auto& c : { Case { "nothing", {}, builtIn }, Case { "a pasted client secret", "t3k_sec_0123456789abcdefghijklmnopqrstuv", builtIn },
                           Case { "a publishable key of the user's own", own, own } })
    {
        SCOPED_TRACE (c.stored);
        // The setting changes before the browser opens, and the panel's client is checked right
        // after opening.
        ombrel::SelfCheckAccess::settings (w).setValue ("tone3000Client", c.value);
        auto& panel = fixture.openBrowser();
        EXPECT_EQ (Access::client (panel).clientId(), c.given);
        w.closeToneBrowser();
    }

    // A key accepted in the panel must be written to the settings file at once, so the test reads
    // it back from disk as an XML properties file at the path settingsFileFor(0) gives.
    fixture.openBrowser().onClientIdAccepted (own);
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile written (MainComponent::settingsFileFor (0), options);
    EXPECT_EQ (written.getValue ("tone3000Client"), own) << "saved at once";
}

TEST (WorkspaceToneBrowser, TheBrowserOpensOnceClosesWithAPresetChangeAndImportsLocalFiles)
{
    Workspace fixture (true);
    auto& w = fixture.workspace;

    // Asking again brings the open browser forward instead of opening another.
    auto& panel = fixture.openBrowser();
    // A second request from the inspector's explore button must reuse this window and panel;
    // counting desktop windows by title confirms there is no second one.
    auto* dialog = toolWindow (w, Tool::toneBrowser);
    inspectorOf (w).exploreTones().onClick();
    EXPECT_EQ (toolWindow (w, Tool::toneBrowser), dialog);
    EXPECT_EQ (toolContent<Tone3000Panel> (w, Tool::toneBrowser), &panel);
    int browsers = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (juce::Desktop::getInstance().getComponent (i)->getName() == "quillbeck korvane / TONE3000")
            ++browsers;
    EXPECT_EQ (browsers, 1);

    // Any other preset change ends the browser.
    w.selectFactory (0);
    // Selecting a factory preset changes the rig, which removes both the browser window and its
    // panel.
    EXPECT_EQ (toolWindow (w, Tool::toneBrowser), nullptr);
    EXPECT_EQ (toolContent<Tone3000Panel> (w, Tool::toneBrowser), nullptr);

    // A flat rig: the browser closes before the chooser opens; a preset change in between cancels it.
    w.applyPreset (ampAndCabinet ("Base"), -1, -1);
    // Importing is deferred: right after the panel's call the browser is still open, and the
    // chooser opens only once the message loop runs.
    fixture.openBrowser().onImportLocal();
    EXPECT_NE (toolWindow (w, Tool::toneBrowser), nullptr) << "not inside the panel's own click";
    // A preset change before settle cancels the pending import, so no chooser is launched.
    w.applyPreset (ampAndCabinet ("Other"), -1, -1);
    settle();
    EXPECT_TRUE (fixture.chooser.launches.empty());

    // This time the loop runs first: the browser closes before the chooser opens with the flat
    // rig's title.
    fixture.openBrowser().onImportLocal();
    settle();
    EXPECT_EQ (toolWindow (w, Tool::toneBrowser), nullptr);
    ASSERT_EQ (fixture.chooser.launches.size(), 1u);
    EXPECT_EQ (fixture.chooser.launches.back().request.title, "Choose a NAM capture");
    // The answer places the capture in the amplifier block, type 4.
    fixture.chooser.answer (capture ("lstm.nam"));
    EXPECT_EQ (w.getEngine().state().namPath, capture ("lstm.nam").getFullPathName());
    EXPECT_TRUE (w.getEngine().state().present[4]);

    // A routed rig: the file goes into the voice; a rig without one gets the status text.
    w.applyPreset (routedRig ({ 6, 4 }), -1, -1);
    // On a routed rig the chooser opens at once, with a *.nam filter and no start folder, and the
    // browser stays open until a file is chosen.
    fixture.openBrowser().onImportLocal();
    ASSERT_EQ (fixture.chooser.launches.size(), 2u);
    const auto& request = fixture.chooser.launches.back().request;
    EXPECT_EQ (request.title, "Choose NAM");
    EXPECT_EQ (request.patterns, "*.nam");
    EXPECT_EQ (request.initialLocation, juce::File());
    EXPECT_NE (toolWindow (w, Tool::toneBrowser), nullptr) << "the browser stays open while the file is chosen";
    // The file lands in the amplifier voice, which is named after the file without its extension.
    // Because this is not an audition, the browser closes.
    fixture.chooser.answer (capture ("wavenet.nam"));
    EXPECT_EQ (w.getEngine().state().voices[1].namPath, capture ("wavenet.nam").getFullPathName());
    EXPECT_EQ (w.getEngine().state().voices[1].name, "wavenet");
    EXPECT_EQ (toolWindow (w, Tool::toneBrowser), nullptr) << "a placement that is not an audition closes the browser";

    // Opened from a delay's inspector on a rig without an amplifier voice: nothing to import into.
    w.applyPreset (routedRig ({ 6, 7 }), -1, -1);
    const auto requests = presetRoad (w).requestCount();
    // Opens the browser directly, as the delay's inspector does, on a rig with only delay and
    // reverb voices. The chooser still opens, but the chosen file has no voice to go into.
    w.showToneBrowser (4, -1, -1, false, -1, 1);
    toolContent<Tone3000Panel> (w, Tool::toneBrowser)->onImportLocal();
    ASSERT_EQ (fixture.chooser.launches.size(), 3u);
    fixture.chooser.answer (capture ("wavenet.nam"));
    // The refusal shows as a normal status message with an expiry, and no preset request is made.
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Add a compatible NAM pedal, amp or cabinet before importing this category.");
    EXPECT_NE (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "a normal message";
    EXPECT_EQ (presetRoad (w).requestCount(), requests);
}

} // namespace workspaceToneBrowserTest
