/*
 * Drives the workspace's tone tools end to end through a real window: the Tone Assist and input EQ
 * dialogs, the instrument setup and its guitar reference, the acoustic live tools, the frequency
 * view, and how dialog content is fitted to a display. Each test builds a Workspace fixture, which
 * writes any requested settings first, then starts a MainComponent in a temporary home, puts it in
 * a window and lands the first preset before anything is clicked. Tool dialogs are looked up with
 * toolWindow and unwrapped to their panel with panelOf, while the test-access helpers read the
 * selection, the status text and the waiting tool. Where a window opens or closes only after a
 * click has returned, the tests call settle before checking, and they call landPending to finish a
 * preset change.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "TestDevices.h"
#include "app/DialogFit.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "model/ParametricEq.h"
#include "panels/AcousticLivePanel.h"
#include "panels/GuitarReference.h"
#include "panels/GuitarSetupPanel.h"
#include "panels/InstrumentSetupPanel.h"
#include "panels/PanelTestSupport.h"
#include "panels/SettingsScopeView.h"
#include "panels/ToneAssistPanel.h"
#include "support/TempHome.h"
#include "tone3000/Tone3000Panel.h"
#include "ui/GearPortrait.h"

namespace workspaceToneToolsTest
{
using ombrel::AcousticLivePanel;
using ombrel::GuitarSetupPanel;
using ombrel::InstrumentSetupPanel;
using ombrel::MainComponent;
using ombrel::State;
using ombrel::ToneAssistPanel;
using namespace korvane::test;
namespace ParametricEq = ombrel::ParametricEq;

namespace
{
// Board node types, used both as indices into a rig's present and enabled arrays and as the node a
// click selects; clickNode asserts that the selected type equals the index it clicked.
constexpr int amplifier = 4;
constexpr int toneAssistEq = 34;

/** A rig of the edition with the amplifier and the Tone Assist EQ in it. */
State toneRig (const juce::String& name, int edition = 0)
{
    // namedRig supplies the rest of the rig; only these two nodes are then switched on, each both
    // present and enabled, so the board has an amplifier and an EQ node to select.
    auto rig = namedRig (name, edition);
    for (int type : { amplifier, toneAssistEq })
    {
        rig.present[(size_t) type] = true;
        rig.enabled[(size_t) type] = true;
    }
    return rig;
}

/** The panel a tool dialog shows, looking through the scrolling viewport and the scope header around it. */
template <typename Panel>
Panel* panelOf (juce::DialogWindow* dialog)
{
    // Returns null for a missing dialog, so callers can pass toolWindow's result straight in and
    // assert on the panel alone.
    if (dialog == nullptr)
        return nullptr;
    auto* content = dialog->getContentComponent();
    // The unwrapping follows the nesting from the outside in: a viewport holds the scope view,
    // which holds the panel; each step is skipped when its wrapper is not there, so an unwrapped
    // panel is found as well.
    if (auto* viewport = dynamic_cast<juce::Viewport*> (content))
        content = viewport->getViewedComponent();
    if (auto* scope = dynamic_cast<ombrel::SettingsScopeView*> (content))
        content = scope->content.get();
    return dynamic_cast<Panel*> (content);
}

/** A complete, clean measurement of a phrase, as the setup panel's own measuring would leave it. */
ombrel::CalibrationReadings measuredPhrase()
{
    // Marked complete and valid with full progress, as a finished phrase would be; the six band
    // levels fill the six slots of eqBandDb.
    ombrel::CalibrationReadings r;
    r.complete = true;
    r.signalValid = true;
    r.progress = 1.0f;
    r.inputRmsDb = -20.0f;
    r.inputPeakDb = -8.0f;
    r.eqBandDb = std::array<float, 6> { -29.0f, -27.0f, -31.0f, -36.0f, -44.0f, -46.0f };
    return r;
}

juce::String referenceText (const juce::String& name)
{
    // Serialises the record as multi-line JSON with up to 15 decimal places, the same form the
    // tests put into a rig's guitarReferenceJson or into the stored settings.
    return juce::JSON::toString (ombrel::GuitarReference::record (name, measuredPhrase()), false, 15);
}

/** The edition's settings as they are on disk now. */
juce::String storedSetting (int edition, const char* key)
{
    // Reads the XML properties file of the edition from disk each time. A missing key yields
    // "<absent>", so a setting that was never written fails any comparison instead of matching an
    // empty string.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile (MainComponent::settingsFileFor (edition), options).getValue (key, "<absent>");
}

/** A workspace of one edition that stores its files in a temporary home and opens no device, in a window on the
    test's display, with `first` live. `settingsBefore` is written before the workspace starts. */
struct Workspace
{
    // The order of steps matters: the settings are written before the MainComponent exists, so it
    // reads them when it starts; the window is built around the finished workspace; and the first
    // preset is landed, so every test begins with `first` playing and nothing pending.
    Workspace (int editionId, const State& first,
               std::initializer_list<std::pair<const char*, juce::String>> settingsBefore = {})
        : edition (editionId)
    {
        if (settingsBefore.size() > 0)
            writeSettings (editionId, settingsBefore);
        workspace = std::make_unique<MainComponent> (false, true);
        window = std::make_unique<WorkspaceWindow> (*workspace);
        workspace->applyPreset (first, -1, -1);
        landPending (*workspace);
        EXPECT_EQ (workspace->getEngine().state().name, first.name);
    }

    ~Workspace()
    {
        // The window is built on the workspace, so it is destroyed first; juceRuntime is declared
        // first and therefore outlives both.
        window.reset();
        workspace.reset();
    }

    MainComponent& w() { return *workspace; }

    // Clicks the centre of the node through the window, then asserts that the node became the
    // selection and that its detail view opened, so callers can go straight on to the inspector.
    void clickNode (int node)
    {
        window->click (*ombrel::SelfCheckAccess::board (*workspace), ombrel::SelfCheckAccess::board (*workspace)->nodeBounds (node).getCentre());
        ASSERT_EQ (ombrel::SelfCheckAccess::selectedType (*workspace), node);
        ASSERT_TRUE (ombrel::SelfCheckAccess::detailOpen (*workspace));
    }

    /** Selects the input port and presses the port editor's "Input EQ & setup". */
    void openInputSetup()
    {
        // Port 0 is the input port; clicking its centre selects it and shows the port editor that
        // holds the setup button.
        window->click (*ombrel::SelfCheckAccess::board (*workspace), ombrel::SelfCheckAccess::board (*workspace)->portBounds (0).getCentre());
        ASSERT_EQ (ombrel::SelfCheckAccess::selectedPort (*workspace), 0);
        auto& button = ombrel::SelfCheckAccess::ioEditor (*workspace)->inputSetupButton;
        ASSERT_TRUE (button.isShowing());
        // The button lies low in the port editor, which scrolls as one column: scrolled to, as a player would.
        const auto inEditor = ombrel::SelfCheckAccess::ioEditor (*workspace)->getLocalArea (&button, button.getLocalBounds());
        // Scrolls the button to 20 pixels below the top of the view, clamped at 0 for a button
        // already near the top, so the click that follows lands on a visible button.
        ombrel::SelfCheckAccess::ioViewport (*workspace).setViewPosition (0, std::max (0, inEditor.getY() - 20));
        window->click (button);
        ASSERT_NE (toolWindow (*workspace, Tool::inputSetup), nullptr);
    }

    // Declared first, so the GUI runtime is running while the other members are built and is
    // destroyed only after them.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    // Built from the constructor's edition id, after the temporary home in declaration order, so
    // the home is already in place.
    EditionScope edition;
    std::unique_ptr<MainComponent> workspace;
    std::unique_ptr<WorkspaceWindow> window;
};
} // namespace

TEST (WorkspaceToneTools, AWaitingEqOpensAfterTheReadyMessageAndAFailedPresetForgetsIt)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();
    f.clickNode (toneAssistEq);
    ASSERT_TRUE (inspectorOf (w).toneAssist().isShowing());

    // Pressing the EQ while a second preset is still on its way queues the EQ: the status says so,
    // the workspace reports 3 as its waiting tool, and no window opens yet.
    w.applyPreset (toneRig ("Second"), -1, -1);
    f.window->click (inspectorOf (w).toneAssist());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Opening EQ after the preset is ready...");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::waitingTool (w), 3);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);

    // Landing the preset reports it ready. The queued EQ window is checked only after settle, and
    // once it has opened the waiting tool is back to 0.
    landPending (w);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Second ready.");
    settle();
    ASSERT_NE (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist)->getName(), "quillbeck korvane / Tone Assist EQ");
    auto* panel = panelOf<ToneAssistPanel> (toolWindow (w, Tool::toneAssist));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (toolContent<ToneAssistPanel> (w, Tool::toneAssist), panel);
    // Opened from the effect node, this is the preset's Tone Assist EQ, not the input EQ that the
    // setup's preview opens.
    EXPECT_FALSE (panel->inputMode);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::waitingTool (w), 0);
    snapshotToPng (*toolWindow (w, Tool::toneAssist), snapshotFolder().getChildFile ("tone-tools-tone-assist-eq.png"));

    // A preset change closes the EQ of the preset it replaces; one that fails drops the EQ waiting for it.
    w.applyPreset (unpreparableRig (f.home.root().getChildFile ("missing.nam")), -1, -1);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);
    f.window->click (inspectorOf (w).toneAssist());
    EXPECT_EQ (ombrel::WorkspaceTestAccess::waitingTool (w), 3);
    landPending (w);
    // The status text is streamed on failure, so a different message shows up in the test output.
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith ("Preset unchanged. ")) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    settle();
    // The failed preset also drops the queued EQ, so nothing opens later on a preset that never
    // came.
    EXPECT_EQ (ombrel::WorkspaceTestAccess::waitingTool (w), 0);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);
}

TEST (WorkspaceToneTools, ARunningToneAuditionEndsBeforeTheEqOpensOnTheRestoredPreset)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();
    f.clickNode (toneAssistEq);

    ombrel::SelfCheckAccess::headerToneButton (w).onClick();
    ASSERT_NE (toolContent<ombrel::Tone3000Panel> (w, Tool::toneBrowser), nullptr);
    auto& browser = *toolContent<ombrel::Tone3000Panel> (w, Tool::toneBrowser);
    // The audition is started the way the tone browser starts one, marked as preparing first. Once
    // it lands, the workspace keeps the rig from before the audition and the engine plays the
    // capture.
    browser.setAuditionPreparing (true);
    const auto capture = testFixture ("nam/lstm.nam");
    ASSERT_TRUE (browser.onAudition (capture, false, false, "Plexi").wasOk());
    landPending (w);
    ASSERT_TRUE (presetRoad (w).rigBeforeAudition().has_value());
    ASSERT_EQ (w.getEngine().state().namPath, capture.getFullPathName());

    // The browser's window is modal, so the EQ button is pressed as its own click handler would be.
    inspectorOf (w).toneAssist().onClick();
    // While an audition runs, the EQ is queued rather than opened, but unlike a pending preset it
    // gets no waiting message in the status.
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::waitingTool (w), 3);
    EXPECT_NE (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Opening EQ after the preset is ready...") << "the audition's end says nothing";

    // Landing ends the audition and restores the earlier rig, which has no capture path; only
    // then, after settle, does the queued EQ open, on that restored preset.
    landPending (w);
    settle();
    EXPECT_EQ (w.getEngine().state().namPath, "");
    EXPECT_FALSE (presetRoad (w).rigBeforeAudition().has_value());
    ASSERT_NE (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist)->getName(), "quillbeck korvane / Tone Assist EQ");
}

TEST (WorkspaceToneTools, AScopeChoiceReopensTheSetupOnTheChangedPreset)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();
    // The starting rig keeps its guitar settings global; the scope choice below switches that off.
    ASSERT_TRUE (w.getEngine().state().guitarGlobal);
    f.openInputSetup();
    // A SafePointer turns null once its dialog is deleted, which lets the test see exactly when
    // the first window goes.
    juce::Component::SafePointer<juce::DialogWindow> first (toolWindow (w, Tool::inputSetup));
    // The scope view is either the dialog's content itself or, when the content scrolls, the
    // viewport's viewed component.
    auto* scope = dynamic_cast<ombrel::SettingsScopeView*> (first->getContentComponent());
    if (scope == nullptr)
        if (auto* viewport = dynamic_cast<juce::Viewport*> (first->getContentComponent()))
            scope = dynamic_cast<ombrel::SettingsScopeView*> (viewport->getViewedComponent());
    ASSERT_NE (scope, nullptr);

    // The choice is made inside the window it replaces: the window goes only once the choice has returned.
    scope->eqScope.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_NE (first, nullptr);
    settle();
    // After settle the first dialog is deleted, and a new setup window shows the guitar panel on
    // the changed preset; the scope change counts as exactly one undo step.
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (toolWindow (w, Tool::inputSetup), nullptr);
    EXPECT_FALSE (w.getEngine().state().guitarGlobal);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), 1u);
    ASSERT_NE (panelOf<GuitarSetupPanel> (toolWindow (w, Tool::inputSetup)), nullptr);
}

TEST (WorkspaceToneTools, OnlyOneOfToneAssistAndTheInputSetupIsOpenAndTheSetupTakesThePreviewBack)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();
    f.openInputSetup();
    // In the guitar edition the port editor's setup opens the guitar setup panel, under the
    // Instrument Setup title.
    EXPECT_EQ (toolWindow (w, Tool::inputSetup)->getName(), "quillbeck korvane / Instrument Setup");
    auto* setup = panelOf<GuitarSetupPanel> (toolWindow (w, Tool::inputSetup));
    ASSERT_NE (setup, nullptr);
    snapshotToPng (*toolWindow (w, Tool::inputSetup), snapshotFolder().getChildFile ("tone-tools-guitar-setup.png"));

    // "Preview Tone Assist" opens the input EQ in place of the setup.
    OnScreen::click (setup->previewToneAssistButton);
    settle();
    EXPECT_EQ (toolWindow (w, Tool::inputSetup), nullptr);
    ASSERT_NE (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist)->getName(), "quillbeck korvane / Input EQ");
    auto* eq = panelOf<ToneAssistPanel> (toolWindow (w, Tool::toneAssist));
    ASSERT_NE (eq, nullptr);
    EXPECT_TRUE (eq->inputMode);

    // The input EQ gains the engine plays before any edit, kept as the baseline that later checks
    // compare against.
    const auto unpreviewed = ParametricEq::read (w.getEngine().state(), true).gains;
    // A 4 dB band change followed by pressing After puts the edited curve live in the engine,
    // while the bank's copy of the preset keeps the baseline.
    OnScreen::typeIntoSlider (eq->editor.bandSliders[1], "4");
    OnScreen::click (eq->afterButton);
    ASSERT_TRUE (eq->previewLive);
    snapshotToPng (*toolWindow (w, Tool::toneAssist), snapshotFolder().getChildFile ("tone-tools-input-eq.png"));
    EXPECT_NE (ParametricEq::read (w.getEngine().state(), true).gains, unpreviewed);
    EXPECT_EQ (ParametricEq::read (w.bankState(), true).gains, unpreviewed) << "a preview is heard, never stored";

    // The EQ window is modal, so the port editor's button is pressed as its own click handler would be.
    ombrel::SelfCheckAccess::ioEditor (w)->inputSetupButton.onClick();
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (toolContent<ToneAssistPanel> (w, Tool::toneAssist), nullptr);
    EXPECT_NE (toolWindow (w, Tool::inputSetup), nullptr);
    EXPECT_EQ (ParametricEq::read (w.getEngine().state(), true).gains, unpreviewed);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), 0u) << "taking a preview back is no edit";
}

TEST (WorkspaceToneTools, ChoosingAnotherInputDeviceTakesTheEqPreviewBackAndClosesTheTools)
{
    // Built by hand rather than with Workspace because a test audio device is needed: TestDevices
    // is set up before the MainComponent, which gets false as its second argument, and the device
    // error is printed if no device opens.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    MainComponent w (false, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (w);
    w.applyPreset (toneRig ("Base"), -1, -1);
    landPending (w);
    ASSERT_EQ (w.getEngine().state().name, "Base");

    // The EQ is opened straight from the workspace call, without selecting a board node first.
    w.showToneAssist (true);
    auto* eq = panelOf<ToneAssistPanel> (toolWindow (w, Tool::toneAssist));
    ASSERT_NE (eq, nullptr);
    const auto unpreviewed = ParametricEq::read (w.getEngine().state(), true).gains;
    OnScreen::typeIntoSlider (eq->editor.bandSliders[2], "-5");
    OnScreen::click (eq->afterButton);
    ASSERT_NE (ParametricEq::read (w.getEngine().state(), true).gains, unpreviewed);

    // The EQ window is modal: the port editor's device choice arrives as the editor reports it.
    ombrel::SelfCheckAccess::ioEditor (w)->onDeviceChosen (true, interfaceInput);
    EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (w).getAudioDeviceSetup().inputDeviceName, interfaceInput);
    EXPECT_EQ (toolWindow (w, Tool::toneAssist), nullptr);
    EXPECT_EQ (ParametricEq::read (w.getEngine().state(), true).gains, unpreviewed);
}

TEST (WorkspaceToneTools, TheGuitarReferenceGoesIntoThePresetAndIntoTheSettingsOnlyWhenGlobal)
{
    const auto stored = referenceText ("Stored Tele");
    // Each case starts from a rig that holds a "Preset Strat" reference, while the settings hold a
    // "Stored Tele" one; the scope decides which reference the setup shows and whether saving
    // rewrites the setting.
    struct Case
    {
        const char* scope;
        bool global;
        const char* shownName;
        const char* settingAfter; // empty: the newly saved reference
    } cases[] = {
        { "preset", false, "Preset Strat", "unchanged" },
        { "global", true, "Stored Tele", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scope);
        auto rig = toneRig ("Base");
        rig.guitarGlobal = c.global;
        rig.guitarReferenceJson = referenceText ("Preset Strat");
        // The stored reference is written before the workspace starts. The shown names prove that
        // a global rig reads the reference from the settings and a preset rig reads its own.
        Workspace f (0, rig, { { "guitarReference", stored } });
        auto& w = f.w();

        f.openInputSetup();
        auto* setup = panelOf<GuitarSetupPanel> (toolWindow (w, Tool::inputSetup));
        ASSERT_NE (setup, nullptr);
        EXPECT_TRUE (setup->hasReference);
        EXPECT_EQ (setup->nameField.getText(), c.shownName);

        // A finished measurement lets a new reference be saved under the name typed into the
        // field.
        setup->acceptMeasurement (measuredPhrase());
        OnScreen::typeInto (setup->nameField, "New Les Paul");
        OnScreen::click (setup->saveReferenceButton);

        // In both scopes the saved reference goes into the engine's state and into the selected
        // bank slot, as one history step; only the settings file differs between the cases.
        const auto saved = w.getEngine().state().guitarReferenceJson;
        EXPECT_EQ (ombrel::GuitarReference::nameOf (juce::JSON::parse (saved)), "New Les Paul");
        EXPECT_EQ (presetRoad (w).bank().get (presetRoad (w).bank().selectedBank, presetRoad (w).bank().selectedSlot).guitarReferenceJson, saved);
        EXPECT_EQ (presetRoad (w).history().getSteps().size(), 1u);
        // In the preset case the setting must still be the text written before start; only a
        // global reference replaces it with the newly saved one.
        EXPECT_EQ (storedSetting (0, "guitarReference"), juce::String (c.settingAfter) == "unchanged" ? stored : saved);
    }
}

// A stored global guitar reference that the strict reader refuses is no reference, and nothing crashes. A band
// level beyond 64 bits is refused, not wrapped into -1 dB; the same record with -1 written plainly is read.
TEST (WorkspaceToneTools, AStoredGuitarReferenceThatIsNotStrictJsonIsNoReference)
{
    // BAND is replaced in each case, so the sound case and the overflowing case differ only in
    // that one value.
    const juce::String record (R"({"name": "Stored", "bands": [BAND, -1, -1, -1, -1, -1], "inputRmsDb": -20})");
    const struct Case
    {
        const char* what;
        juce::String stored;
        bool read;
    } cases[] = {
        { "sound", record.replace ("BAND", "-1"), true },
        { "a band beyond 64 bits", record.replace ("BAND", "18446744073709551615"), false },
        { "nested 100000 deep", juce::String::repeatedString ("[", 100000), false },
        { "an integer beyond 64 bits", "[99999999999999999999]", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto rig = toneRig ("Base");
        rig.guitarGlobal = true;
        // Global, so the setup reads the reference from the settings written here; the rig itself
        // holds none.
        Workspace f (0, rig, { { "guitarReference", c.stored } });

        f.openInputSetup();
        auto* setup = panelOf<GuitarSetupPanel> (toolWindow (f.w(), Tool::inputSetup));
        ASSERT_NE (setup, nullptr);
        // Only the sound record yields a reference; the other cases must still open the setup
        // normally, just without one.
        EXPECT_EQ (setup->hasReference, c.read);
    }
}

TEST (WorkspaceToneTools, DialogContentIsKeptInsideTheDisplaysUserArea)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Each case gives the content size, the area it must fit into, whether the result must be a
    // scrolling viewport, and the expected shown size.
    struct Case
    {
        const char* what;
        int width, height;
        juce::Rectangle<int> area;
        bool scrolls;
        int shownWidth, shownHeight;
    } cases[] = {
        { "taller than 1280 x 800 allows", 960, 834, { 0, 0, 1280, 800 }, true, 967, 704 },
        { "wider and taller", 1400, 900, { 0, 0, 1280, 800 }, true, 1232, 704 },
        { "fits", 720, 600, { 0, 0, 1280, 800 }, false, 720, 600 },
        { "a tiny area keeps a usable window", 400, 400, { 0, 0, 200, 200 }, true, 320, 300 },
    };

    // The fitting case returns the content itself at its own 720 by 600. Both tall cases come out
    // 704 high in the 800-high area, and 967 equals the content's 960 plus the 7-pixel scroll bar
    // checked below. In the tiny case 320 by 300 exceeds the 200 by 200 area, so the window stays
    // usable.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto content = std::make_unique<juce::Component>();
        content->setSize (c.width, c.height);
        // The result is either the content itself or a viewport around it; the two branches below
        // release whichever pointer would otherwise delete the same component a second time.
        std::unique_ptr<juce::Component> shown (ombrel::fitDialogContent (content.get(), nullptr, c.area));
        auto* viewport = dynamic_cast<juce::Viewport*> (shown.get());
        EXPECT_EQ (viewport != nullptr, c.scrolls);
        EXPECT_EQ (shown->getWidth(), c.shownWidth);
        EXPECT_EQ (shown->getHeight(), c.shownHeight);
        if (viewport != nullptr)
        {
            EXPECT_EQ (viewport->getViewedComponent(), content.get());
            EXPECT_EQ (viewport->getScrollBarThickness(), 7);
            content.release(); // the viewport owns it now
        }
        else
        {
            shown.release(); // it is the content itself
        }
    }
}

TEST (WorkspaceToneTools, ToneAssistOnA1280By800DisplayScrollsInsideIt)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();
    f.clickNode (toneAssistEq);

    // The display's user area as a laptop screen would report it.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    const auto real = displays.displays;
    for (auto& display : displays.displays)
        display.userArea = display.totalArea = { 0, 0, 1280, 800 };

    // Without an area of its own the fit takes the user area of the workspace's display.
    auto tall = std::make_unique<juce::Component>();
    tall->setSize (1500, 834);
    // An empty area makes the fit use the user area of the display that shows w: 1500 by 834
    // content comes out 1232 by 704, the same as the wider-and-taller case above.
    std::unique_ptr<juce::Component> fitted (ombrel::fitDialogContent (tall.release(), &w, {}));
    EXPECT_EQ (fitted->getWidth(), 1232);
    EXPECT_EQ (fitted->getHeight(), 704);

    // The click has to happen while the fake area is in place, because the EQ window is fitted as
    // it opens.
    f.window->click (inspectorOf (w).toneAssist());
    displays.displays = real;

    // The window itself may come out a few pixels larger than its content asked for: under Xvfb without a
    // window manager the framework sizes it for a frame estimate and then lets the content fill it.
    ASSERT_NE (toolWindow (w, Tool::toneAssist), nullptr);
    auto* viewport = dynamic_cast<juce::Viewport*> (toolWindow (w, Tool::toneAssist)->getContentComponent());
    ASSERT_NE (viewport, nullptr) << "the panel scrolls inside the window";
    EXPECT_NE (dynamic_cast<ToneAssistPanel*> (viewport->getViewedComponent()), nullptr);
    // A panel taller than its viewport shows that the panel scrolls inside the window instead of
    // being squeezed to fit.
    EXPECT_GT (viewport->getViewedComponent()->getHeight(), viewport->getHeight());
    snapshotToPng (*toolWindow (w, Tool::toneAssist), snapshotFolder().getChildFile ("tone-tools-tone-assist-1280x800.png"));
}

TEST (WorkspaceToneTools, FrequencyDetailsToggleTheViewOfTheSelectedEffectAndNeverOfAPort)
{
    Workspace f (0, toneRig ("Base"));
    auto& w = f.w();

    // With a port selected rather than an effect, asking for the frequency view opens nothing.
    f.window->click (*ombrel::SelfCheckAccess::board (w), ombrel::SelfCheckAccess::board (w)->portBounds (0).getCentre());
    ASSERT_EQ (ombrel::SelfCheckAccess::selectedPort (w), 0);
    w.showEffectFrequency();
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w), nullptr);

    f.clickNode (amplifier);
    ASSERT_TRUE (ombrel::SelfCheckAccess::frequencyButton (w).isShowing());
    f.window->click (ombrel::SelfCheckAccess::frequencyButton (w));
    // Opening the view places it at the portrait's bounds, hides the portrait, starts a spectrum
    // request for the amplifier, and turns the button into a coloured Close button.
    ASSERT_NE (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    EXPECT_TRUE (ombrel::SelfCheckAccess::frequencyView (w)->isShowing());
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w)->title, "Amplifier");
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w)->getBounds(), ombrel::SelfCheckAccess::portrait (w)->getBounds());
    EXPECT_FALSE (ombrel::SelfCheckAccess::portrait (w)->isVisible());
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumNode (w), amplifier);
    EXPECT_NE (ombrel::SelfCheckAccess::spectrumRequest (w), 0u);
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyButton (w).getButtonText(), "Close");
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyButton (w).findColour (juce::TextButton::buttonColourId), juce::Colour (0xffb83e4d));
    snapshotToPng (f.window->window, snapshotFolder().getChildFile ("tone-tools-frequency-view.png"));

    // Closing reverses each of these: no view, the portrait shown, spectrum node -1 and request 0,
    // the original label, and no button colour.
    f.window->click (ombrel::SelfCheckAccess::frequencyButton (w));
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    EXPECT_TRUE (ombrel::SelfCheckAccess::portrait (w)->isVisible());
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumNode (w), -1);
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumRequest (w), 0u);
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyButton (w).getButtonText(), "Frequency details");
    EXPECT_FALSE (ombrel::SelfCheckAccess::frequencyButton (w).isColourSpecified (juce::TextButton::buttonColourId));

    // The rig editor's close button and a preset change close it too.
    f.window->click (ombrel::SelfCheckAccess::frequencyButton (w));
    ASSERT_NE (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    f.window->click (ombrel::SelfCheckAccess::closeButton (w));
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    EXPECT_FALSE (ombrel::SelfCheckAccess::detailOpen (w));

    f.clickNode (amplifier);
    f.window->click (ombrel::SelfCheckAccess::frequencyButton (w));
    ASSERT_NE (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    w.applyPreset (toneRig ("Second"), -1, -1);
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w), nullptr);
    // The pending spectrum request is cleared along with the view, not just hidden.
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumRequest (w), 0u);
}

TEST (WorkspaceToneTools, BassAndAcousticShowAParametricEqAndTheAcousticLiveToolsStoreTheBlend)
{
    // Editions 1 and 2 each get a rig of their own edition; both title the EQ Parametric EQ and
    // use the generic instrument setup panel, and only edition 2 goes on to the acoustic live
    // tools.
    for (int edition : { 1, 2 })
    {
        SCOPED_TRACE (edition);
        Workspace f (edition, toneRig ("Base", edition));
        auto& w = f.w();
        f.clickNode (toneAssistEq);
        f.window->click (inspectorOf (w).toneAssist());
        ASSERT_NE (toolWindow (w, Tool::toneAssist), nullptr);
        EXPECT_EQ (toolWindow (w, Tool::toneAssist)->getName(), "quillbeck korvane / Parametric EQ");
        closeTool (w, Tool::toneAssist);

        f.openInputSetup();
        EXPECT_EQ (toolWindow (w, Tool::inputSetup)->getName(), "quillbeck korvane / Input setup");
        auto* setup = panelOf<InstrumentSetupPanel> (toolWindow (w, Tool::inputSetup));
        ASSERT_NE (setup, nullptr);
        // Edition 1 stops after the setup panel check; everything below runs for edition 2 alone.
        if (edition == 1)
            continue;

        snapshotToPng (*toolWindow (w, Tool::inputSetup), snapshotFolder().getChildFile ("tone-tools-acoustic-input-setup.png"));
        OnScreen::click (setup->liveToolsButton);
        ASSERT_NE (toolWindow (w, Tool::acousticLive), nullptr);
        EXPECT_EQ (toolWindow (w, Tool::acousticLive)->getName(), "quillbeck korvane / Acoustic live tools");
        auto* live = panelOf<AcousticLivePanel> (toolWindow (w, Tool::acousticLive));
        ASSERT_NE (live, nullptr);

        // Sets the mic level to -6 and turns the blend on, which must enable the mic in the
        // engine.
        OnScreen::typeIntoSlider (live->controls[AcousticLivePanel::micLevel].slider, "-6");
        OnScreen::click (live->blendToggle);
        ASSERT_TRUE (w.getEngine().micEnabled.load());
        snapshotToPng (*toolWindow (w, Tool::acousticLive), snapshotFolder().getChildFile ("tone-tools-acoustic-live.png"));

        // ChooserSeam records chooser launches, so the import's request and its title can be
        // checked.
        ChooserSeam chooser;
        OnScreen::click (live->importButton);
        ASSERT_EQ (chooser.launches.size(), 1u) << "the body impulse response is chosen as a file";
        EXPECT_EQ (chooser.launches.back().request.title, "Choose a body / cabinet impulse response");

        // The blend settings must already be on disk in edition 2's settings file, stored as
        // strings, with the mic level typed above appearing as -6.0.
        const std::pair<const char*, const char*> expected[] = {
            { "acousticDualInput", "1" }, { "acousticMicChannel", "1" },   { "acousticMicInvert", "0" },
            { "acousticPickupDb", "0.0" }, { "acousticMicDb", "-6.0" }, { "acousticPickupDelayMs", "0.0" },
        };
        for (const auto& [key, value] : expected)
            EXPECT_EQ (storedSetting (2, key), value) << key;
    }
}

} // namespace workspaceToneToolsTest
