/*
 * Opens the program's windows in each of three editions, at the default and the smallest
 * main-window size. It walks each component tree and collects every shown label or text button
 * whose drawn text is cut, outside its bounds, or squeezed below 0.9. textDrawnBy decides which
 * text a control draws, and unfitTexts drops hidden or empty controls and measures the rest with
 * fitOf. Each test gathers its failures into one list, asserted empty at its end, so a single run
 * reports every misfit. A few scenes also write PNG snapshots for a person to look at.
 */
#include <gtest/gtest.h>

#include <set>

#include "DrawnText.h"
#include "InspectorTestSupport.h"
#include "WindowTestSupport.h"
#include "app/InstrumentPicker.h"
#include "board/SignalBoard.h"
#include "panels/TunerPanel.h"
#include "services/KeyringNotice.h"
#include "services/SoundLibraryPanel.h"
#include "services/WelcomeTour.h"
#include "support/TempHome.h"
#include "ui/IconButtons.h"

/** Every label and text button of the program's windows draws its text whole and at no less than 0.9 of its
    natural width, in the typeface this system draws with: the layouts were drawn for a narrower face, and the
    framework squeezes or cuts a text that does not fit. */
namespace textFitTest
{
using ombrel::MainComponent;
using namespace korvane::test;
namespace dt = korvane::test::drawn_text;

namespace
{
// The content size each sweep measures first; smallestSize then checks the tightest layout.
const juce::Point<int> defaultSize (1280, 850);
const juce::Point<int> smallestSize (1120, 800); // the main window's resize limit

// Kept as one literal so the sweep can take a snapshot for this message alone.
const juce::String storageWarning ("Preset storage is unavailable. Keep this window open and export your edits before signing out.");

// Walks from c up towards root: a control counts as shown only when it, every ancestor below root,
// and root itself are all visible.
bool shownWithin (juce::Component& c, juce::Component& root)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return root.isVisible();
}

/** The text a control draws: its own, except where it draws another by design. Null for a control that draws
    no text of its own. */
std::optional<juce::String> textDrawnBy (juce::Component& c)
{
    // A label being edited draws an editor in place of its text, so it is left out.
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->isBeingEdited() ? std::nullopt : std::optional<juce::String> (label->getText());
    // The power switch draws ON or OFF from its toggle state, not from its button text.
    if (dynamic_cast<ombrel::EffectPowerSwitch*> (&c) != nullptr)
        return dynamic_cast<juce::Button&> (c).getToggleState() ? "ON" : "OFF";
    if (dynamic_cast<ombrel::HelpIconButton*> (&c) != nullptr || dynamic_cast<ombrel::CloseIconButton*> (&c) != nullptr)
        return std::nullopt; // icons: their text is only their accessible name
    // This button's text is swapped for the single word it draws by design, so the check measures
    // what actually appears.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return button->getButtonText() == "Explore TONE3000" ? juce::String ("Explore") : button->getButtonText();
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        return toggle->getButtonText();
    return std::nullopt;
}

/** Every shown label and text button under `root` whose text is drawn cut, outside its bounds, or squeezed below
    0.9 of its natural width; a text button that paints no glyph at all draws an icon of its own and is left out. */
juce::StringArray unfitTexts (juce::Component& root, const juce::String& scene)
{
    juce::StringArray found;
    // Children are checked after their own subtrees, depth first, so nested panels are covered;
    // std::function lets the lambda call itself.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            walk (*child);
            const auto text = textDrawnBy (*child);
            // Skips controls with no text, whitespace-only text, zero-size bounds or a hidden
            // ancestor.
            if (! text || text->trim().isEmpty() || child->getLocalBounds().isEmpty() || ! shownWithin (*child, root))
                continue;

            const auto fit = dt::fitOf (*child, *text);
            // A button where fitOf found no glyph draws its own icon and is not judged by its
            // text.
            if (! fit.drawsText && dynamic_cast<juce::Button*> (child) != nullptr)
                continue;
            // The first failing test names the report, in the order cut, outside, squeezed; a text
            // at 0.85 of its width reads "squeezed to 0.85".
            if (! fit.whole || ! fit.inside || fit.squeeze < 0.9f)
                found.add (scene + ": \"" + *text + "\" in " + child->getBounds().toString() + " is "
                           + (! fit.whole ? "cut" : ! fit.inside ? "drawn outside its bounds" : "squeezed to " + juce::String (fit.squeeze, 2)));
        }
    };
    walk (root);
    return found;
}

/** The top-level windows `open` adds to the desktop. */
juce::Array<juce::Component*> windowsOpenedBy (const std::function<void()>& open)
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Array<juce::Component*> before, opened;
    // The desktop's components are recorded before open runs, so only the ones it added are
    // returned.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        before.add (desktop.getComponent (i));
    open();
    settle();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (! before.contains (desktop.getComponent (i)))
            opened.add (desktop.getComponent (i));
    return opened;
}

juce::String sceneName (int edition, juce::Point<int> size, const juce::String& what)
{
    // For example, edition 1 at smallestSize with "tuner" gives "edition 1 at 1120 x 800, tuner".
    return "edition " + juce::String (edition) + " at " + juce::String (size.x) + " x " + juce::String (size.y) + ", " + what;
}

/** A workspace of one edition in the program's own window, which makes the edition's look everyone's default as
    a launch does, playing the edition's first factory preset. */
struct Workspace
{
    explicit Workspace (int edition) : scope (edition)
    {
        window.setVisible (true);
        w.applyPreset (ombrel::Preset::modernFactoryPresets (static_cast<ombrel::ProductFlavor> (edition)).front(), -1, -1);
        landPending (w);
    }

    void resize (juce::Point<int> size) { window.setContentComponentSize (size.x, size.y); }

    // Members build in declaration order, so the private home and the edition scope exist before
    // the window is created, and w, which refers into the window, comes last.
    TempHome home;
    EditionScope scope;
    window::Window window { true, true, false };
    MainComponent& w { *window::contentOf<MainComponent> (window) };
};
} // namespace

TEST (TextFit, TheWorkspaceDrawsItsTextsWhole)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray unfit;
    // Each edition gets a fresh workspace, destroyed at the end of its pass.
    for (const int edition : { 0, 1, 2 })
    {
        Workspace ws (edition);
        auto& w = ws.w;

        // The inspector of every effect type the edition's built-in presets hold, each once.
        const auto flavor = static_cast<ombrel::ProductFlavor> (edition);
        auto presets = ombrel::Preset::modernFactoryPresets (flavor);
        for (const auto& creative : ombrel::Preset::creativePresets (flavor))
            presets.push_back (creative);
        // The voices that need a capture: the amplifier on a capture and the capture pedal.
        auto captures = namedRig ("Captures", edition);
        // Both capture slots are made present and enabled and given the same capture fixture, and
        // the rig is appended so its inspectors are swept like a factory preset's.
        const auto capture = testFixture ("nam/lstm.nam").getFullPathName();
        captures.present[4] = captures.enabled[4] = true;
        captures.ampMode = 3;
        captures.namPath = capture;
        captures.present[33] = captures.enabled[33] = true;
        captures.namZododPath = capture;
        presets.push_back (captures);
        // The amplifier's controls differ with its mode.
        std::set<std::pair<int, int>> seen;
        // seen keys each slot as (slot, ampMode for slot 4, else 0), so each inspector is checked
        // once per edition but the amplifier once per mode; a preset adding no new key is never
        // applied.
        for (const auto& preset : presets)
        {
            std::vector<int> fresh;
            for (int slot = 0; slot < ombrel::effectTypeCount; ++slot)
                if (preset.present[(size_t) slot] && seen.insert ({ slot, slot == 4 ? preset.ampMode : 0 }).second)
                    fresh.push_back (slot);
            if (fresh.empty())
                continue;
            w.applyPreset (preset, -1, -1);
            landPending (w);
            // Confirms the preset took before its inspectors are measured.
            ASSERT_EQ (w.getEngine().state().name, preset.name);
            for (const auto size : { defaultSize, smallestSize })
            {
                ws.resize (size);
                for (const int slot : fresh)
                {
                    // Selecting the node shows its inspector, and resized lays the workspace out
                    // again so the inspector is measured at the current size.
                    ombrel::SelfCheckAccess::board (w)->selectNode (slot);
                    w.resized();
                    unfit.addArray (unfitTexts (w, sceneName (edition, size, preset.name + ", the inspector on node " + juce::String (slot))));
                    // Snapshots of two chosen inspectors for a person to look at; they do not
                    // affect the result.
                    if ((slot == 4 && edition == 1) || (slot == 28 && edition == 0))
                        snapshotToPng (w, snapshotFolder().getChildFile ("text-fit-inspector-" + juce::String (edition) + "-" + juce::String (slot)
                                                                         + "-" + juce::String (size.x) + ".png"));
                }
            }
        }

        for (const auto size : { defaultSize, smallestSize })
        {
            ws.resize (size);
            const auto scene = [&] (const juce::String& what) { return sceneName (edition, size, what); };

            // Ports 0 to 2 each have their editor opened in turn and measured.
            for (int port = 0; port < 3; ++port)
            {
                ombrel::SelfCheckAccess::board (w)->onPortSelected (port);
                unfit.addArray (unfitTexts (w, scene ("the editor of port " + juce::String (port))));
            }

            // The status line's longest lasting messages.
            for (const juce::String& message : { storageWarning, juce::String (ombrel::sessionNotKeptText) })
            {
                // The whole workspace is walked because the status line sits inside it.
                w.setMessage (message, true);
                unfit.addArray (unfitTexts (w, scene ("the status line")));
                if (message == storageWarning)
                    snapshotToPng (w, snapshotFolder().getChildFile ("text-fit-storage-warning-" + juce::String (edition) + "-"
                                                                     + juce::String (size.x) + ".png"));
            }

            // Clicking close leaves the whole board in view. The library is then opened, laid out
            // and measured, and afterwards both the library and the message are reset so the next
            // size starts from the same state.
            ombrel::SelfCheckAccess::closeButton (w).onClick();
            unfit.addArray (unfitTexts (w, scene ("the whole board")));
            ombrel::SelfCheckAccess::board (w)->showLibrary (true);
            w.resized();
            unfit.addArray (unfitTexts (w, scene ("the effect library")));
            ombrel::SelfCheckAccess::board (w)->showLibrary (false);
            w.setMessage ({}, false);
        }
    }
    EXPECT_TRUE (unfit.isEmpty()) << unfit.joinIntoString ("\n");
}

TEST (TextFit, TheToolWindowsDialogsAndTourDrawTheirTextsWhole)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray unfit;
    for (const int edition : { 0, 1, 2 })
    {
        Workspace ws (edition);
        auto& w = ws.w;
        // Each entry pairs a scene name with the call that opens it; windowsOpenedBy picks out
        // whatever top-level windows that call adds.
        const std::pair<const char*, std::function<void()>> opens[] {
            { "My NAM & IR library", [&] { w.showLocalLibrary(); } },
            { "save preset", [&] { w.showSavePreset(); } },
            { "preset details", [&] { w.showPresetDetails (0, 0); } },
            { "preset library", [&] { w.showPresetLibrary(); } },
            { "TONE3000 browser", [&] { w.showToneBrowser (-1, -1, -1, false, -1, 0); } },
            { "Tone Assist", [&] { w.showToneAssist (false); } },
            { "Tone Assist on the input", [&] { w.showToneAssist (true); } },
            { "input setup", [&] { w.showGuitarSetup(); } },
            { "acoustic live tools", [&] { w.showAcousticLive(); } },
            { "tuner", [&] { w.showTuner(); } },
            { "practice", [&] { w.showPractice(); } },
            { "metronome", [&] { w.showMetronome(); } },
            { "live set", [&] { w.showLiveSet(); } },
            { "level matching", [&] { w.showLevelMatch(); } },
            { "audio settings", [&] { w.showAudioSettings(); } },
            { "controller settings", [&] { w.showControllerSettings(); } },
            { "profile", [&] { w.showAccountProfile(); } },
            { "what's new", [&] { w.showAppUpdates(); } },
            { "privacy", [&] { w.showUsagePrivacy(); } },
        };
        for (const auto& [name, open] : opens)
        {
            const auto opened = windowsOpenedBy (open);
            // A call that opens no window fails here, so a scene cannot pass by showing nothing.
            EXPECT_FALSE (opened.isEmpty()) << name;
            for (auto* window : opened)
            {
                unfit.addArray (unfitTexts (*window, "edition " + juce::String (edition) + ", " + name));
                if (juce::String (name) == "level matching" || juce::String (name) == "acoustic live tools")
                    snapshotToPng (*window, snapshotFolder().getChildFile ("text-fit-" + juce::String (name).replaceCharacter (' ', '-')
                                                                           + "-" + juce::String (edition) + ".png"));
                // The tuner belongs to the workspace, which closes it; the others are the desktop's to delete.
                if (window != toolWindow<ombrel::TunerDialog> (w, Tool::tuner))
                    delete window;
            }
            // Runs after every scene, not only the tuner's, since the tuner's window is the one
            // left undeleted above.
            w.closeTuner();
            settle();
        }

        w.showWelcomeTour();
        ASSERT_NE (toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour), nullptr);
        // Every tour step from 0 to stepCount - 1 is shown in the same tour window and measured,
        // since each step changes the texts the panel draws.
        for (int step = 0; step < ombrel::WelcomeTourPanel::stepCount; ++step)
        {
            toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour)->getPanel().showStep (step);
            unfit.addArray (unfitTexts (*toolWindow<ombrel::WelcomeTourDialog> (w, Tool::tour),
                                        "edition " + juce::String (edition) + ", tour step " + juce::String (step)));
        }
    }
    EXPECT_TRUE (unfit.isEmpty()) << unfit.joinIntoString ("\n");
}

TEST (TextFit, TheSignInPageSoundLibraryAndPickerDrawTheirTextsWhole)
{
    namespace win = korvane::test::window;
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    juce::StringArray unfit;

    // An automated window shows the bare sign-in page with the edition's look as everyone's default.
    win::Window window (true, true, true);
    auto* signIn = win::contentOf<ombrel::AccountLoginPanel> (window);
    ASSERT_NE (signIn, nullptr);
    ombrel::QuillbeckAccount::State state;
    // The sign-in page is measured signed out, busy and failed, each with its own message text.
    for (const auto& [status, message] : { std::pair<int, juce::String> (ombrel::QuillbeckAccountStatus::signedOut, {}),
                                            { ombrel::QuillbeckAccountStatus::busy, "Checking your account..." },
                                            { ombrel::QuillbeckAccountStatus::failed,
                                              "The system keyring could not unlock your saved sign-in. Sign in again to "
                                              "continue. Your saved account is unchanged." } })
    {
        state.status = status;
        state.message = message;
        signIn->setAccountState (state);
        unfit.addArray (unfitTexts (*signIn, "the sign-in page: " + message));
    }

    win::Service service;
    auto services = service.services();
    auto account = services.account();
    auto content = services.soundContent (*account);
    for (const auto size : { defaultSize, smallestSize })
        for (const bool cancellable : { false, true })
        {
            // Each picker is laid out at both sizes while the window only borrows it;
            // clearContentComponent detaches it before the loop destroys it.
            ombrel::InstrumentPicker picker (cancellable);
            window.setContentNonOwned (&picker, false);
            window.setContentComponentSize (size.x, size.y);
            unfit.addArray (unfitTexts (picker, sceneName (0, size, "the instrument picker")));
            window.clearContentComponent();
        }

    // The sound library from nothing to a listing to an installed library, each at both sizes.
    using Status = ombrel::SoundContent::Status;
    ombrel::SoundLibraryPanel library (*content, [] {});
    window.setContentNonOwned (&library, false);
    const auto sweepLibrary = [&] (const juce::String& state) {
        // refresh brings the panel up to content's current state before both sizes are measured.
        library.refresh();
        for (const auto size : { defaultSize, smallestSize })
        {
            window.setContentComponentSize (size.x, size.y);
            unfit.addArray (unfitTexts (library, sceneName (0, size, "the sound library " + state)));
        }
    };
    sweepLibrary ("with nothing installed");
    // Signing in and checking for updates move content to available, and the download button moves
    // it to ready; each wait allows 15 seconds.
    account->login ("riffs", "correct horse");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return account->getState().isAuthenticated(); }, 15000));
    content->checkForUpdates();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return content->getState().status == Status::available; }, 15000))
        << content->getState().message;
    sweepLibrary ("with a listing");
    juce::Button* download = nullptr;
    for (auto* button : win::allOf<juce::TextButton> (library))
        if (button->getButtonText() == "Download sounds")
            download = button;
    ASSERT_NE (download, nullptr);
    download->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return content->getState().status == Status::ready; }, 15000));
    sweepLibrary ("installed");
    // Detaches the library before it is destroyed, since the window does not own it and outlives
    // it.
    window.clearContentComponent();
    EXPECT_TRUE (unfit.isEmpty()) << unfit.joinIntoString ("\n");
}

} // namespace textFitTest
