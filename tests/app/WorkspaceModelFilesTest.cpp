/*
 * Tests how the workspace loads NAM captures through a file chooser, places saved tones from My
 * Effects, saves tones through a naming prompt, and cleans the download cache. Each test builds a
 * Pending fixture, which applies and lands a "Base" rig. Changes requested on the preset road stay
 * pending until landPending runs, so tests can check a request before it lands and the rig after.
 * The prompt helpers drive the modal AlertWindow through its peer as a person would: settle, find
 * the prompt, focus, clear, type, click, then wait until the window is gone.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "panels/LibraryManager.h"
#include "support/TempHome.h"
#include "tone3000/Tone3000Panel.h"

namespace workspaceModelFilesTest
{
using ombrel::LibraryItemKey;
using ombrel::MainComponent;
using ombrel::SavedTone;
using ombrel::State;
using namespace korvane::test;

namespace
{
// Resolves a file under the fixtures' "nam" folder; for example, capture ("lstm.nam") gives
// fixture "nam/lstm.nam".
juce::File capture (const char* name) { return testFixture ("nam/" + juce::String (name)); }

/** A rig with an Overdrive and a cabinet, and an amplifier block only when `withAmp`. */
State rigWith (const juce::String& name, bool withAmp)
{
    auto rig = namedRig (name);
    // Clears every present flag first, so only the blocks set below exist. Enabled flags are not
    // cleared, so types other than 2, 4 and 5 keep whatever namedRig gave them.
    rig.present.fill (false);
    for (int type : { 2, 5 })
    {
        rig.present[(size_t) type] = true;
        rig.enabled[(size_t) type] = true;
    }
    // Type 4 is present and enabled exactly when withAmp is set. With withAmp false there is no
    // amplifier block for a chosen capture to go into.
    rig.present[4] = withAmp;
    rig.enabled[4] = withAmp;
    return rig;
}

/** A workspace that is not isolated (its changes stay pending until the test lands them) and opens no device,
    with "Base" live and booked, and every file chooser answered by the test. */
struct Pending
{
    explicit Pending (bool withAmp = true)
    {
        workspace.applyPreset (rigWith ("Base", withAmp), -1, -1);
        // Landing the apply makes "Base" the engine's live state and books a transition on the
        // preset road, which the two expectations check.
        landPending (workspace);
        EXPECT_EQ (workspace.getEngine().state().name, "Base");
        EXPECT_NE (presetRoad (workspace).booked(), 0u);
    }

    // Members are built in declaration order: the JUCE GUI runtime first, then the temporary home,
    // edition, folder and chooser seam, and the workspace last. Destruction runs in reverse, so
    // the workspace is torn down before the seam and the temporary folders.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    TempFolder folder;
    ChooserSeam chooser;
    MainComponent workspace { false, true };
};

/** A copy job that runs until the test lets it end. */
struct HeldPreparation : ombrel::SavedTonePreparation
{
    // The base gets empty arguments and the thread starts at once. Because run blocks on release
    // with no timeout, the job stays busy until the event is signalled.
    HeldPreparation() : SavedTonePreparation ({}, {}) { startThread(); }
    ~HeldPreparation() override
    {
        // stopThread (-1) waits with no timeout, so release has to be signalled first or run would
        // never return and destruction would hang.
        release.signal();
        stopThread (-1);
    }
    void run() override { release.wait (-1); }

    juce::WaitableEvent release;
};

juce::AlertWindow* openPrompt()
{
    // Yields nullptr both when nothing is modal and when the modal component is not an
    // AlertWindow; tests read nullptr as "no prompt open".
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

juce::Button* promptButton (juce::AlertWindow& prompt, const juce::String& text)
{
    // Returns the first child Button whose text matches exactly, or nullptr. answerPrompt
    // dereferences the result, so callers must pass a label the prompt really shows.
    for (auto* child : prompt.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** Gives the name field the keyboard focus, once the prompt's window can take it. */
void focusField (juce::AlertWindow& prompt)
{
    auto* field = prompt.getTextEditor ("name");
    // Focus is retried on every pump for up to 3000 ms, because the prompt's window may not accept
    // focus until it is shown. The assert then fails the test if focus never arrived; being fatal
    // inside a helper, it returns only from this helper.
    pumpMessagesUntil ([&] {
        field->grabKeyboardFocus();
        return field->hasKeyboardFocus (false);
    }, 3000);
    ASSERT_TRUE (field->hasKeyboardFocus (false));
}

void clearField (juce::AlertWindow& prompt)
{
    auto* field = prompt.getTextEditor ("name");
    focusField (prompt);
    // Selecting everything and then sending a single backspace through the peer deletes the whole
    // text as one key press would. Both the handled flag and the empty field are checked.
    field->selectAll();
    const bool handled = prompt.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_TRUE (handled && field->isEmpty());
}

/** Types at the end of the prompt's name field through the prompt's window, as the keyboard would. */
void typeInto (juce::AlertWindow& prompt, const juce::String& text)
{
    focusField (prompt);
    // The End key puts the caret after the existing text, so the characters that follow append to
    // it. Each character is sent as a KeyPress whose key code and text character are both that
    // character.
    prompt.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::endKey));
    for (auto c : text)
        prompt.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
}

/** Replaces the name, presses the button and waits until the prompt has answered and gone. */
void answerPrompt (const juce::String& name, const juce::String& button)
{
    settle(); // the prompt has appeared, as a person would see it before typing
    auto* prompt = openPrompt();
    ASSERT_NE (prompt, nullptr);
    // A SafePointer turns null when the window is deleted, and that is what the final wait watches
    // for.
    juce::Component::SafePointer<juce::AlertWindow> alive (prompt);
    clearField (*prompt);
    typeInto (*prompt, name);
    clickThroughPeer (*promptButton (*prompt, button));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return alive == nullptr; }, 3000));
}

} // namespace

TEST (WorkspaceModelFiles, ACancelledChooserChangesNothingAndAnAnswerAfterAPresetRequestIsDropped)
{
    Pending pending;
    auto& w = pending.workspace;
    // Filling two stored bank slots gives the preset bar selection and the Program Change
    // something to load.
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 0, namedRig ("Slot A")).wasOk());
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 1, namedRig ("Slot B")).wasOk());
    w.setMessage ("Before", false);

    selectOnBoard (w, 4);
    inspectorOf (w).loadModel().onClick();
    ASSERT_EQ (pending.chooser.launches.size(), 1u);
    const auto& request = pending.chooser.launches.back().request;
    EXPECT_EQ (request.title, "Choose a NAM capture");
    EXPECT_EQ (request.patterns, "*.nam");
    EXPECT_EQ (request.initialLocation, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    // The workspace keeps the chooser alive while it waits for an answer.
    EXPECT_NE (ombrel::WorkspaceTestAccess::fileChooser (w), nullptr);

    // Counting requests before and after the cancel shows that a cancelled chooser asks the preset
    // road for nothing.
    const auto requests = presetRoad (w).requestCount();
    pending.chooser.cancel();
    EXPECT_EQ (presetRoad (w).requestCount(), requests);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Before") << "a cancelled chooser shows nothing";
    EXPECT_EQ (w.getEngine().state().namPath, "");

    struct Case
    {
        const char* request;
        std::function<void()> act;
    };
    // MIDI reaches the workspace as the device layer hands it over; its 8 ms poll then acts on it. The foot
    // switch on CC 81 taps preset B on the default mapping: down and up 10 ms apart, by the messages' own times.
    auto midi = [&] (std::initializer_list<juce::MidiMessage> messages) {
        for (auto message : messages)
            w.getEngine().handleIncomingMidiMessage (nullptr, message);
        w.timerCallback (MainComponent::midiPollTimer);
    };
    auto footSwitch = [] (int value, double timeMs) {
        auto message = juce::MidiMessage::controllerEvent (1, 81, value);
        message.setTimeStamp (timeMs / 1000.0);
        return message;
    };
    for (const auto& c : { Case { "a slot chosen on the preset bar", [&] { ombrel::SelfCheckAccess::presetBar (w)->onSlotSelected (1); } },
                           Case { "an undo step", [&] { w.navigateHistory (false); } },
                           Case { "a MIDI Program Change", [&] { midi ({ juce::MidiMessage::programChange (1, 0) }); } },
                           Case { "a foot switch", [&] { midi ({ footSwitch (127, 1000.0), footSwitch (0, 1010.0) }); } } })
    {
        SCOPED_TRACE (c.request);
        // Each case first commits a fresh edit, output lowered by 1 dB, so that the undo case has
        // a history step to go back to.
        auto edited = w.audibleState();
        edited.outputDb -= 1.0f;
        w.commitEdit (edited, false);
        // A chooser is open again before the preset request, so its answer arrives after a newer
        // request has landed.
        w.chooseModel (true);
        c.act();
        landPending (w);
        // The live rig and the request count are taken after landing, so the checks below see only
        // what the late answer does.
        const auto live = w.getEngine().state();
        const auto after = presetRoad (w).requestCount();

        pending.chooser.answer (capture ("lstm.nam"));
        EXPECT_EQ (presetRoad (w).requestCount(), after) << "the stale answer requests nothing";
        EXPECT_EQ (w.getEngine().state().namPath, live.namPath);
    }
}

TEST (WorkspaceModelFiles, ACaptureIsPlacedAsANewBlockIntoTheAmplifierOrAsAReplacementThenSelected)
{
    struct Case
    {
        const char* how;
        bool rigHasAmp;
        std::function<void (MainComponent&)> choose;
        bool replaces;
    };

    const Case cases[] = {
        { "new block", false, [] (MainComponent& w) { inspectorOf (w).loadModel().onClick(); }, false },
        { "into the amplifier", true, [] (MainComponent& w) { inspectorOf (w).loadModel().onClick(); }, false },
        { "replacing the Overdrive", false, [] (MainComponent& w) { w.chooseReplacementModel ({ 4, 3, {} }, 2); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        Pending pending (c.rigHasAmp);
        auto& w = pending.workspace;
        // Selecting type 7 first lets the test see the selection stay put while the change is
        // pending and move to type 4 only once it lands.
        selectOnBoard (w, 7);

        c.choose (w);
        // The answer must request a transition newer than the one already booked, and the pending
        // selection is tied to that same transition number.
        const auto booked = presetRoad (w).booked();
        pending.chooser.answer (capture ("lstm.nam"));
        ASSERT_NE (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
        EXPECT_GT (presetRoad (w).requested(), booked) << "a new transition";
        EXPECT_EQ (presetRoad (w).pendingSelection().transition, presetRoad (w).requested());
        EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 7) << "selected when the change lands, not before";

        landPending (w);
        const auto rig = w.getEngine().state();
        // After landing, the rig holds the capture's full path, ampMode 3, and type 4 both present
        // and enabled. Type 2 survives unless it was replaced. The selection moves to type 4 with
        // port -1, the pending selection resets to 0, and the library is closed.
        EXPECT_EQ (rig.namPath, capture ("lstm.nam").getFullPathName());
        EXPECT_EQ (rig.ampMode, 3);
        EXPECT_TRUE (rig.present[4] && rig.enabled[4]);
        EXPECT_EQ (rig.present[2], ! c.replaces);
        EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 4);
        EXPECT_EQ (ombrel::SelfCheckAccess::selectedPort (w), -1);
        EXPECT_EQ (presetRoad (w).pendingSelection().transition, 0u);
        EXPECT_FALSE (ombrel::SelfCheckAccess::board (w)->libraryOpen);
    }
}

TEST (WorkspaceModelFiles, SavedTonesArePlacedWithTheirCabinetRuleOrRefused)
{
    Pending pending (false);
    auto& w = pending.workspace;
    // This file is never created; the "moved" tone points at it to stand for a model file that is
    // missing.
    const auto missing = pending.folder / "gone.nam";

    // Builds a tone for effect 4 whose id doubles as its name, with its path and file name taken
    // from the given file.
    auto tone = [&] (const char* id, const juce::File& file, bool withCabinet) {
        SavedTone t;
        t.id = id;
        t.name = id;
        t.effectId = 4;
        t.filePath = file.getFullPathName();
        t.originalFileName = file.getFileName();
        t.includesCabinet = withCabinet;
        return t;
    };
    ombrel::SelfCheckAccess::savedTones (w)->tones = { tone ("amp-cab", capture ("lstm.nam"), true), tone ("amp-only", capture ("wavenet.nam"), false),
                            tone ("moved", missing, false) };

    struct Case
    {
        const char* id;
        int keyType;
        juce::String message; // empty: placed
        bool cabinetOn;
    };
    // The cases cover a tone that includes its cabinet, which switches type 5 off, and an amp-only
    // tone, which leaves type 5 on. They also cover an id not in the list, a key type that does
    // not match the tone's effect (5 against 4), and a tone whose file is missing; every refusal
    // leaves the cabinet on.
    for (const auto& c : { Case { "amp-cab", 4, {}, false }, Case { "amp-only", 4, {}, true },
                           Case { "deleted", 4, "This saved effect is no longer in My Effects.", true },
                           Case { "amp-only", 5, "This saved effect is no longer in My Effects.", true },
                           Case { "moved", 4, "This model file is missing. Import it again or select another tone.", true } })
    {
        SCOPED_TRACE (juce::String (c.id) + " as type " + juce::String (c.keyType));
        // Resetting to "Base" without an amplifier before each case means every case starts from
        // the same rig, with the cabinet on and no type 4.
        w.applyPreset (rigWith ("Base", false), -1, -1);
        landPending (w);
        const auto requests = presetRoad (w).requestCount();

        ombrel::SelfCheckAccess::board (w)->onLibraryModelRequested (LibraryItemKey { c.keyType, 3, c.id }, 0, -1, false);
        landPending (w);
        const auto rig = w.getEngine().state();
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), c.message);
            // An expiry of 0.0 marks the message as an error that stays, unlike a normal message
            // with an expiry.
            EXPECT_EQ (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "shown as an error";
            EXPECT_EQ (presetRoad (w).requestCount(), requests);
            EXPECT_FALSE (rig.present[4]);
        }
        else
        {
            EXPECT_TRUE (rig.present[4]);
            EXPECT_EQ (rig.ampMode, 3);
            EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 4);
        }
        EXPECT_EQ (rig.enabled[5], c.cabinetOn);
    }
}

TEST (WorkspaceModelFiles, SavingNamesTheToneAndTheSameModelAgainReplacesItsEntry)
{
    Pending pending;
    auto& w = pending.workspace;
    const auto model = pending.folder / "plexi.nam";
    // The model is copied into the temporary folder so the save works from a file outside the
    // library; the test then checks that the library keeps its own copy under "Models".
    ASSERT_TRUE (capture ("lstm.nam").copyFileTo (model));

    // The prompt offers the name cut to 120 characters, and takes no more than that.
    w.saveToneToLibrary (model, 4, juce::String::repeatedString ("n", 130), "plexi.nam");
    settle();
    auto* prompt = openPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "Save to My Effects");
    EXPECT_EQ (prompt->getTextEditorContents ("name"), juce::String::repeatedString ("n", 120));
    // Typing one more character at the end still leaves 120, so the field caps input as well as
    // the offered name.
    typeInto (*prompt, "x");
    EXPECT_EQ (prompt->getTextEditorContents ("name").length(), 120);
    snapshotToPng (*prompt, snapshotFolder().getChildFile ("my-effects-naming-prompt.png"));

    // A name of spaces is refused.
    answerPrompt ("   ", "Save effect");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Give your saved effect a name.");
    // A refused name starts no copy job.
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tonePreparation (w), nullptr);

    const auto save = [&] (const juce::String& name) {
        w.saveToneToLibrary (model, 4, "Plexi", "plexi.nam");
        answerPrompt (name, "Save effect");
        const auto done = name + " saved to My Effects. Find it in Amps.";
        // The save is complete only when the status shows the done message, which can arrive after
        // the prompt has closed, so the wait allows up to 10000 ms.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ombrel::SelfCheckAccess::statusLabel (w).getText() == done; }, 10000)) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    };

    save ("Plexi Lead");
    ASSERT_EQ (ombrel::SelfCheckAccess::savedTones (w)->tones.size(), 1u);
    const auto first = ombrel::SelfCheckAccess::savedTones (w)->tones[0];
    EXPECT_EQ (first.name, "Plexi Lead");
    EXPECT_TRUE (first.filePath.startsWith (ombrel::SelfCheckAccess::savedTones (w)->folder.getChildFile ("Models").getFullPathName()));
    EXPECT_EQ (ombrel::SelfCheckAccess::board (w)->savedTones, ombrel::SelfCheckAccess::savedTones (w)->tones) << "the board's library lists the saved tones";

    // Saving the same model file under a new name keeps a single entry with the same id and takes
    // the new name.
    save ("Plexi Crunch");
    ASSERT_EQ (ombrel::SelfCheckAccess::savedTones (w)->tones.size(), 1u) << "the same model replaces its entry";
    EXPECT_EQ (ombrel::SelfCheckAccess::savedTones (w)->tones[0].id, first.id);
    EXPECT_EQ (ombrel::SelfCheckAccess::savedTones (w)->tones[0].name, "Plexi Crunch");

    // A fresh library loaded from the same folder must equal the one in memory, which shows the
    // registry was written to disk.
    ombrel::SavedToneLibrary stored;
    stored.folder = ombrel::SelfCheckAccess::savedTones (w)->folder;
    ASSERT_TRUE (stored.load().wasOk());
    EXPECT_EQ (stored.tones, ombrel::SelfCheckAccess::savedTones (w)->tones) << "the registry file says the same";
}

TEST (WorkspaceModelFiles, ASaveIsRefusedWhileAnotherRunsOrWhenItCannotBeMade)
{
    Pending pending;
    auto& w = pending.workspace;
    const auto model = capture ("lstm.nam");
    const juce::String busy ("A model is being saved. Please wait a moment.");

    // Before the prompt...
    ombrel::WorkspaceTestAccess::replaceTonePreparation (w, std::make_unique<HeldPreparation>());
    w.saveToneToLibrary (model, 4, "Plexi", "lstm.nam");
    EXPECT_EQ (openPrompt(), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), busy);
    EXPECT_NE (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "a normal message";

    // ...and when the prompt is answered while a job runs.
    ombrel::WorkspaceTestAccess::replaceTonePreparation (w, nullptr);
    w.saveToneToLibrary (model, 4, "Plexi", "lstm.nam");
    auto* held = new HeldPreparation();
    ombrel::WorkspaceTestAccess::replaceTonePreparation (w, std::unique_ptr<ombrel::SavedTonePreparation> (held));
    answerPrompt ("Plexi", "Save effect");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), busy);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tonePreparation (w), held) << "the running job is left alone";
    // Clearing the job lets the cases below start with no save running.
    ombrel::WorkspaceTestAccess::replaceTonePreparation (w, nullptr);

    struct Case
    {
        const char* what;
        juce::File file;
        int type;
        bool unavailable;
        juce::String message;
    };
    for (const auto& c : { Case { "a missing file", pending.folder / "none.nam", 4, false, "Try a valid NAM or IR before saving it to My Effects." },
                           Case { "not a model type", model, 7, false, "Try a valid NAM or IR before saving it to My Effects." },
                           Case { "an unreadable library", model, 4, true,
                                  "My Effects could not be read. Repair its library file before adding another tone." } })
    {
        SCOPED_TRACE (c.what);
        // My Effects is unreadable for a workspace that started on a damaged library file.
        std::unique_ptr<MainComponent> restarted;
        if (c.unavailable)
        {
            // Writing "[broken" into the registry file and building a second workspace is needed
            // because the library is found unreadable when a workspace starts; the existing
            // workspace would not notice.
            const auto registry = ombrel::SelfCheckAccess::savedTones (w)->folder.getChildFile (ombrel::SavedToneLibrary::fileName);
            ASSERT_TRUE (registry.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (registry.replaceWithText ("[broken"));
            restarted = std::make_unique<MainComponent> (false, true);
        }
        auto& saving = restarted != nullptr ? *restarted : w;
        // The precondition checks that only the restarted workspace reports the library as
        // unavailable.
        ASSERT_EQ (ombrel::WorkspaceTestAccess::savedTonesUnavailable (saving), c.unavailable);
        saving.saveToneToLibrary (c.file, c.type, "Plexi", "lstm.nam");
        EXPECT_EQ (openPrompt(), nullptr);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (saving).getText(), c.message);
        EXPECT_EQ (ombrel::WorkspaceTestAccess::messageExpiry (saving), 0.0) << "shown as an error";
    }
}

TEST (WorkspaceModelFiles, CleanDownloadsRemovesOnlyInterruptedDownloadsADayOld)
{
    Pending pending;
    auto& w = pending.workspace;
    const auto cache = ombrel::Tone3000Panel::cacheDirectory (ombrel::ProductFlavor::guitar);
    ASSERT_TRUE (cache.createDirectory().wasOk());

    const auto now = juce::Time::getCurrentTime();
    // Writes one byte of text to a file and sets its modification time the given number of hours
    // before now. The result is used to place files on either side of the one-day limit.
    const auto aged = [&] (const juce::File& file, double hours) {
        EXPECT_TRUE (file.replaceWithText ("x"));
        EXPECT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (hours)));
        return file;
    };
    // Files at 23 h and 25 h sit on either side of a day. The model and its sidecar, 48 h old, are
    // kept at any age. A file outside the cache and a link to it inside the cache check that
    // cleanup neither follows the link nor removes it.
    const auto recent = aged (cache.getChildFile ("pending-recent.download"), 23.0);
    const auto old = aged (cache.getChildFile ("pending-old.download"), 25.0);
    const auto model = aged (cache.getChildFile ("42-abc.nam"), 48.0);
    const auto sidecar = aged (cache.getChildFile ("42-abc.source.json"), 48.0);
    const auto outside = aged (pending.folder / "pending-target.download", 48.0);
    const auto link = cache.getChildFile ("pending-link.download");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));

    w.showLocalLibrary();
    ASSERT_NE (toolWindow (w, Tool::localLibrary), nullptr);
    EXPECT_EQ (toolWindow (w, Tool::localLibrary)->getName(), "quillbeck korvane / My NAM & IR library");
    auto* manager = dynamic_cast<ombrel::LibraryManager*> (toolWindow (w, Tool::localLibrary)->getContentComponent());
    ASSERT_NE (manager, nullptr);

    // Only pending-old.download counts as removed, as the message's count of 1 shows.
    clickThroughPeer (manager->cleanDownloads);
    EXPECT_EQ (manager->details.getText(),
               "1 interrupted downloads removed; 0 could not be removed. Complete NAM/IR files and metadata are "
               "preserved because exported presets may reference them.");
    EXPECT_FALSE (old.exists());
    for (const auto& kept : { recent, model, sidecar, outside })
        EXPECT_TRUE (kept.existsAsFile()) << kept.getFileName();
    EXPECT_TRUE (link.isSymbolicLink());

    // A cache folder that is a link is never entered.
    ASSERT_TRUE (cache.deleteRecursively());
    ASSERT_TRUE (pending.folder.path().createSymbolicLink (cache, true));
    clickThroughPeer (manager->cleanDownloads);
    EXPECT_EQ (manager->details.getText(), "Cache is a symbolic link; cleanup skipped.");
    EXPECT_TRUE (outside.existsAsFile());

    // Asking again brings the one manager forward.
    const auto* dialog = toolWindow (w, Tool::localLibrary);
    // A second request must return the same window pointer rather than open another manager.
    w.showLocalLibrary();
    EXPECT_EQ (toolWindow (w, Tool::localLibrary), dialog);
}

} // namespace workspaceModelFilesTest
