/*
 * Drives a scripted check of the running product UI inside an isolated workspace with no audio
 * device. `runProductUISmoke` builds a ProductRun and calls `start`, which prepares the engine and
 * books its current rig. `runGroups` then runs each check group in a fixed order that depends on
 * the edition, and `finish` writes the text report and theme evidence into the run folder. Each
 * group sets a rig on the engine, picks a selected node, refreshes the workspace and calls `check`
 * with a condition and a label. The report prints `checks` and each entry of `failures`. Groups
 * share the workspace, `savedState`, `startState` and `headerColour`.
 */
#include "app/ProductRun.h"

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "board/BoardControls.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/EditionWindow.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/ModelDefaults.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/TunerPanel.h"
#include "selfcheck/SelfCheckImages.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Both text files are written into the run folder by `finish`.
const juce::String reportFileName ("product-smoke.txt");
const juce::String themeEvidenceFileName ("theme-evidence.txt");
// Compared with the running application's name and printed at the top of the theme evidence.
const juce::String applicationName ("quillbeck korvane");

/** A wire segment counts as straight when one coordinate moves less than this. */
constexpr float straightTolerance = 0.01f;
// Scale shared by the panel and tuner dialog captures.
constexpr float panelSnapshotScale = 1.5f;

// Effect types as ints, for indexing `present` and for `selectedType`.
constexpr int wah = static_cast<int> (EffectType::wah);
constexpr int guitarSynth = static_cast<int> (EffectType::guitarSynth);
constexpr int acousticSimulatorType = static_cast<int> (EffectType::acousticSimulator);
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int distortion = static_cast<int> (EffectType::distortion);

// What the header and the preset bar paint, named in the guitar palette.
constexpr std::uint32_t guitarHeaderArgb = 0xff0f1521;
constexpr std::uint32_t guitarFooterArgb = 0xff131925;
// Pixel read from the footer snapshot taken at scale 1, so it is in the preset bar's own
// coordinates.
const juce::Point<int> footerProbe { 30, 8 };
constexpr float smallestHeaderLabel = 18.0f;
// The logo must be more than this many times wider than it is tall.
constexpr int widestLogoRatio = 5;

// The bass tuner must name this reading A0.
constexpr float bassProbeHz = 27.5f;
// Reading shown in the tuner dialog capture: the first for bass, the second for other editions.
constexpr float dialogBassHz = 55.0f;
constexpr float dialogOtherHz = 110.0f;

constexpr int auditionHeight = 850;
// Each width is shown at `auditionHeight` and captured, so the selectors are checked at narrow and
// wide layouts.
constexpr int acousticWidths[] { 1120, 1280, 1920 };
constexpr int acousticControls = 6;
constexpr float bodyProbe = 0.73f;
constexpr float bodyTolerance = 0.001f;
// Indexed by the acoustic model mode: selector id 2 gives mode 1 and `acousticTitles[1]`.
const juce::String acousticTitles[] { "Acoustic Dreadnought", "Acoustic Jumbo", "Acoustic Parlor", "Acoustic Parlor Pick" };
constexpr int acousticLibraryVoices = 4;

// A small model file written into the run folder, so the calibration editor has a real path to
// show.
const juce::String namFixtureName ("drive-calibration-fixture.nam");
const juce::String namFixtureText (
    R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},"weights":[0.5],)"
    R"("sample_rate":48000,"metadata":{"input_level_dbu":16,"output_level_dbu":18}})");
// Amplifier mode that makes the inspector show the calibration controls.
constexpr int namCaptureModel = 3;
constexpr float namReference = 12.0f;
constexpr int namControls = 8;
constexpr double inputOffsetProbe = -12.0;
constexpr int tallWidth = 1280;
constexpr int tallHeight = 1100;
// Allowed range, in pixels, between the first knob row and the second row's labels on a tall
// window.
constexpr int compactGapLow = 8;
constexpr int compactGapHigh = 12;
constexpr int inspectorFooterGap = 12;
constexpr int smallestPortrait = 96;
constexpr int smallestKnob = 100;
constexpr int smoothModel = 2;
constexpr int smoothControls = 3;

// Upper bound handed to the artwork cache's settle wait.
constexpr double artworkWaitMs = 15000.0;

juce::String hexOf (juce::Colour colour)
{
    // The colour as hex text without alpha, in upper case.
    return colour.toDisplayString (false).toUpperCase();
}

/** Only `type` present, every type switched on. */
State withOnly (State rig, int type)
{
    rig.present.fill (false);
    rig.present[(size_t) type] = true;
    rig.enabled.fill (true);
    return rig;
}
} // namespace

ProductRun::ProductRun (MainComponent& ws, juce::File runFolder) : workspace (ws), folder (std::move (runFolder))
{
    // The edition is read once, and every group afterwards branches on it.
    edition = static_cast<ProductFlavor> (selectedRigInstrument.load (std::memory_order_relaxed));
}

ProductRun::~ProductRun() = default;

void ProductRun::start()
{
    auto& engine = workspace.engine;
    // The rig from before the run, brought back by groups that end on the saved amplifier view.
    savedState = engine.state();
    engine.prepare (preparedRate, preparedBlock);

    // The live generation is booked before syncing, so the rig the prepare left is taken as
    // already landed.
    workspace.bookedTransition = engine.presetTransitionStatus().liveGeneration;
    // The status is read again after the booking, and it gives the start rig used by several
    // groups.
    const auto status = engine.presetTransitionStatus();
    workspace.syncPresetDestination (status);
    startState = status.state;
}

void ProductRun::runGroups()
{
    editorModesAndIdentity();
    themeAndArtwork();
    // The acoustic group runs only for guitar, and the import and input setup group only for the
    // other editions.
    if (edition == ProductFlavor::guitar)
        acousticSimulator();
    namCalibration();
    parallelDelayBoard();
    headerAndInspectorLayout();
    libraryCategoriesOfEdition();
    legacyReplacement();
    modelVoices();
    if (edition != ProductFlavor::guitar)
        importAndInputSetup();
    performLayouts();
    wrappedOutputReach();
    outwardBranches();
    stereoStrands();
    routingViewportFit();
    wrappedDragPreviews();
    detailSaveAndMidiLearn();
    levelMatchingAndIsolation();
    panelCaptures();
    mergeShortcut();
    fixedNodesAndCompactLanes();
    independentInstances();
    sharedEqDialog();
    liveSetAndPanelAudit();
    recordingRetry();
}

juce::String ProductRun::reportText() const
{
    juce::String report;
    // For example "40 checks, 1 failures" and then one FAIL line for each failure.
    report << checks << " checks, " << failures.size() << " failures\n";
    for (const auto& failure : failures)
        report << "FAIL " << failure << "\n";
    return report;
}

juce::String ProductRun::themeEvidenceText() const
{
    // Background comes from palette entry 0, while the header colour came from entry 1 in
    // `themeAndArtwork`.
    const auto background = juce::Colour (productBranding (selectedRigInstrument.load (std::memory_order_relaxed)).colours[0]);
    juce::String text;
    text << applicationName << "\nHeader/native chrome: #" << hexOf (headerColour) << "\nBackground: #" << hexOf (background)
         << "\nNative main/dialog X11 theme variant and background were queried while hidden."
         << "\nPNG dialog capture contains JUCE content; OS-drawn titlebar requires desktop review.\n";
    return text;
}

juce::Result ProductRun::finish()
{
    // What the fixtures left in the working bank must not reach the autosave of the next tick.
    workspace.bankDirty = false;

    const auto report = reportText();
    // Both files are written with CRLF line ends, and their write results are not checked. The
    // outcome depends only on `failures`.
    [[maybe_unused]] const bool reported = folder.getChildFile (reportFileName).replaceWithText (report, false, false, "\r\n");
    [[maybe_unused]] const bool evidence
        = folder.getChildFile (themeEvidenceFileName).replaceWithText (themeEvidenceText(), false, false, "\r\n");
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (report);
}

//==================================================================================================
void ProductRun::captureSnapshot (const juce::String& name)
{
    // The snapshot is named `name` plus ".png" in the run folder.
    const auto saved = workspace.saveSnapshot (folder.getChildFile (name + ".png"), juce::File(), false);
    check (saved.wasOk(), "Capture " + name);
}

void ProductRun::checkOrthogonalPath (const juce::Path& path, const juce::String& text)
{
    // Each line must move along one axis within `straightTolerance`: (0,0) to (10,0.005) passes,
    // (0,0) to (10,5) fails. Quadratic segments move the pen unchecked, and any cubic fails the
    // path.
    bool orthogonal = true;
    juce::Point<float> last;
    for (juce::Path::Iterator element (path); element.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        switch (element.elementType)
        {
            case Type::startNewSubPath:
                last = { element.x1, element.y1 };
                break;
            case Type::lineTo:
                orthogonal = orthogonal
                             && (std::abs (element.x1 - last.x) < straightTolerance
                                 || std::abs (element.y1 - last.y) < straightTolerance);
                last = { element.x1, element.y1 };
                break;
            case Type::quadraticTo:
                last = { element.x2, element.y2 };
                break;
            case Type::cubicTo:
                orthogonal = false;
                last = { element.x3, element.y3 };
                break;
            case Type::closePath:
                break;
        }
    }
    check (orthogonal, text);
}

void ProductRun::checkChildInside (juce::Component& panel, const juce::String& name)
{
    check (writePanelPng (panel, name + ".png"), "Capture " + name);

    // Children are compared in the panel's own coordinates, and hidden children are skipped.
    const auto inside = panel.getLocalBounds();
    for (auto* child : panel.getChildren())
        if (child->isVisible())
            check (inside.contains (child->getBounds()), name + " child inside panel");
}

bool ProductRun::writePanelPng (juce::Component& panel, const juce::String& fileName)
{
    // The look and feel is set only for the capture and cleared afterwards, so the panel does not
    // keep pointing at the workspace's.
    panel.setLookAndFeel (workspace.lookAndFeel.get());
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, panelSnapshotScale);
    const bool written = writeSnapshotPng (image, folder.getChildFile (fileName));
    panel.setLookAndFeel (nullptr);
    return written;
}

void ProductRun::showEditor (const State& rig, int type, bool shown)
{
    // Sets the rig directly on the engine, not through a preset request. Port -1 means no port is
    // selected.
    workspace.engine.setState (rig);
    workspace.selectedType = type;
    workspace.selectedPort = -1;
    workspace.detailOpen = shown;
    workspace.refresh (true);
}

void ProductRun::resizeWorkspace (int width, int height)
{
    workspace.setSize (width, height);
    workspace.refresh (true);
}

bool ProductRun::artworkSettled()
{
    auto& cache = *GearArtworkCache::getInstance();
    // Settled within `artworkWaitMs` and with no failed artwork in the cache's stats.
    return cache.awaitSettled (artworkWaitMs) && cache.stats().failed == 0;
}

void ProductRun::showSavedAmplifier()
{
    workspace.engine.setState (savedState);
    workspace.selectedType = amplifier;
    workspace.selectedPort = -1;
    workspace.refresh (true);
}

//==================================================================================================
// Editor modes and edition identity.

void ProductRun::editorModesAndIdentity()
{
    // Kept so the shown node and detail view are put back after the wah and synth checks.
    const int shownType = workspace.selectedType;
    const int shownPort = workspace.selectedPort;
    const bool shown = workspace.detailOpen;
    auto& controls = SelfCheckAccess::inspector (workspace);

    auto wahRig = withOnly (startState, wah);
    // The wah rig has no instance routing, voices or routing, so the inspector edits the type
    // itself.
    wahRig.instanceRouting = false;
    wahRig.voices.clear();
    wahRig.routing.clear();
    // Mode 0 must enable knob 0 only, and mode 1 must enable knob 1 only.
    for (const int mode : { 0, 1 })
    {
        wahRig.wahMode = mode;
        showEditor (wahRig, wah, true);
        const bool positionUsed = mode == 0;
        check (controls.knob (0).isEnabled() == positionUsed && controls.knob (1).isEnabled() != positionUsed,
               "Wah editor enables only the control used by its mode");
    }

    // The words the input and output nodes paint while their clip hold runs.
    PortNode input (0), output (1);
    // A non-zero clip hold makes each port paint its warning word.
    input.meter.clipHold = 1.0;
    output.meter.clipHold = 1.0;
    check (input.statusText() == "CLIP" && output.statusText() == "LIMIT",
           "Output LIMIT and input CLIP labels distinguish protection from input clipping");

    // A default rig with its default enable flags and harmonics off. Raising knob 3 to 1.0 must
    // switch harmonics on.
    auto synthRig = withOnly (State(), guitarSynth);
    synthRig.enabled = State().enabled;
    synthRig.product = startState.product;
    synthRig.synthHarmonicsActive = false;
    workspace.engine.setState (synthRig);
    workspace.selectedType = guitarSynth;
    workspace.selectedPort = -1;
    workspace.refresh (true);
    controls.knob (3).setValue (1.0, juce::sendNotificationSync);
    check (workspace.effectEditorState().synthHarmonicsActive, "Editing Harmonics activates correction on an older preset");

    workspace.engine.setState (startState);
    workspace.selectedType = shownType;
    workspace.selectedPort = shownPort;
    workspace.detailOpen = shown;
    workspace.refresh (true);

    check (savedState.product == edition && workspace.workingBank.product == edition,
           "UI and bank select the runtime instrument");

    const auto& identity = productIdentity (edition);
    // The preferences file's parent folder must carry the edition's storage name.
    check (workspace.settings.getFile().getParentDirectory().getFileName() == juce::String (std::string (identity.storageName)),
           "Preferences use a separate product directory");

    const auto& label = workspace.brandLabel;
    check (label.getText() == "korvane" && label.getFont().getHeight() >= smallestHeaderLabel,
           "All instruments display the enlarged shared korvane label beneath the studio logo");

    check (! workspace.engine.audioEnabled.load (std::memory_order_acquire), "Isolated startup remains muted");

    auto* application = juce::JUCEApplicationBase::getInstance();
    check (application != nullptr && application->getApplicationName() == applicationName,
           "Application name matches the released product identity");

    if (edition == ProductFlavor::guitar)
    {
        const auto& guitarIdentity = productIdentities[ProductFlavor::guitar];
        check (guitarIdentity.storageName == "Ombrel" && guitarIdentity.bundleIdentifier == "audio.ombrel.app",
               "Renamed Guitar Sorvel retains its existing data and bundle identity");
    }

    if (edition == ProductFlavor::bass)
    {
        TunerPanel tuner;
        tuner.setReading (bassProbeHz, 1.0f);
        check (tuner.getNoteText() == "A0", "Bass tuner displays the supported low A0 frequency");
    }
}

//==================================================================================================
// Edition theme and studio artwork.

void ProductRun::themeAndArtwork()
{
    // Stored for the dialog check below and for the theme evidence text.
    headerColour = juce::Colour (productBranding (edition).colours[1]);
    check (productColour (guitarHeaderArgb) == headerColour, "Header color token follows the selected instrument");

    auto& bar = *workspace.presetBar;
    // Captured at scale 1 so `footerProbe` lands on the same pixel as in the component.
    const auto footer = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    check (footer.isValid() && footer.getPixelAt (footerProbe.x, footerProbe.y) == productColour (guitarFooterArgb),
           "Rendered preset footer follows the selected instrument palette");

    const auto& logo = workspace.studioLogo;
    check (logo.isValid() && logo.hasAlphaChannel(), "Approved studio artwork renders with transparent alpha in the UI");
    check (logo.getWidth() > widestLogoRatio * logo.getHeight(),
           "Surrounding source canvas does not make the wordmark tiny in its header slot");
    check (logo.isValid() && writeSnapshotPng (logo, folder.getChildFile ("quillbeck-studio-logo.png")),
           "Approved studio artwork has a portable PNG preview");
    // Both opposite corners of the logo must be fully transparent.
    check (logo.isValid() && logo.getPixelAt (0, 0).getAlpha() == 0
               && logo.getPixelAt (logo.getWidth() - 1, logo.getHeight() - 1).getAlpha() == 0,
           "Studio artwork corners have no navy rectangle on any instrument theme");

    auto* window = workspace.getTopLevelComponent();
    check (window != nullptr && nativeWindowHasProductTheme (*window),
           "Native main window uses this product header and Dark Aqua appearance");

    {
        // Scoped so the dialog is destroyed after its look and feel is cleared, without ever being
        // shown.
        TunerDialog dialog (&workspace);
        dialog.setLookAndFeel (workspace.lookAndFeel.get());
        applyNativeWindowTheme (dialog);
        check (! dialog.isVisible(), "Theme check leaves the native tuner dialog hidden");
        check (nativeWindowHasProductTheme (dialog), "Native dialog inherits this product header and Dark Aqua appearance");
        check (dialog.getBackgroundColour() == headerColour, "Dialog fallback chrome uses the same header");

        // The panel can be absent, in which case the capture has no reading.
        if (dialog.panel != nullptr)
            dialog.panel->setReading (edition == ProductFlavor::bass ? dialogBassHz : dialogOtherHz, 1.0f);
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, panelSnapshotScale);
        check (writeSnapshotPng (image, folder.getChildFile ("12-tuner-dialog-content.png")),
               "Hidden themed dialog content capture");
        dialog.setLookAndFeel (nullptr);
    }
}

//==================================================================================================
// The acoustic simulator's editor.

void ProductRun::acousticSimulator()
{
    auto& modelBox = SelfCheckAccess::inspector (workspace).modeSelector();
    auto& pickupBox = SelfCheckAccess::inspector (workspace).divisionSelector();
    auto& controls = SelfCheckAccess::inspector (workspace);
    auto& board = *workspace.board;
    const auto& panel = workspace.headerLayout.inspectorBounds;
    // Converts a control's bounds into workspace coordinates so they can be compared with the
    // inspector bounds.
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };

    auto audition = withOnly (State(), acousticSimulatorType);
    audition.name = "Acoustic simulator audition";
    showEditor (audition, acousticSimulatorType, true);

    for (const int width : acousticWidths)
    {
        resizeWorkspace (width, auditionHeight);
        check (modelBox.isVisible() && pickupBox.isVisible() && controls.knobCount() == acousticControls
                   && ! modelBox.getBounds().intersects (pickupBox.getBounds())
                   && panel.contains (inWorkspace (pickupBox)),
               "Acoustic model and pickup selectors fit the inspector without overlap");
        for (int c = 0; c < controls.knobCount(); ++c)
            check (panel.contains (inWorkspace (controls.knob (c))), "Acoustic simulator controls fit the inspector");
        captureSnapshot ("40-acoustic-simulator-" + juce::String (width));
    }

    // Selector ids start at 1: id 2 gives mode 1 and pickup 1.0.
    modelBox.setSelectedId (2, juce::sendNotificationSync);
    pickupBox.setSelectedId (2, juce::sendNotificationSync);
    controls.knob (0).setValue (bodyProbe, juce::sendNotificationSync);
    {
        const auto edited = workspace.effectEditorState();
        check (edited.acousticSimMode == 1 && edited.acousticSimPickup == 1.0f
                   && std::abs (edited.acousticSimBody - bodyProbe) < bodyTolerance,
               "Acoustic body, pickup and dial edit the actual pedal state");
    }
    check (board.nodeTitle (acousticSimulatorType) == acousticTitles[1], "Serial pedal title follows the selected acoustic model");

    // Migrates the rig to independent instances and selects the first instance, or 0 when the
    // routing is empty.
    const auto graph = InstanceGraph::migrate (workspace.engine.state());
    workspace.engine.setState (graph);
    workspace.selectedInstanceId = graph.routing.empty() ? 0 : graph.routing.front().id;
    workspace.refresh (true);

    // Id 3 gives mode 2, so both the editor name and node 0 must read `acousticTitles[2]`.
    modelBox.setSelectedId (3, juce::sendNotificationSync);
    check (workspace.effectEditorState().name == acousticTitles[2] && board.nodeTitle (0) == acousticTitles[2],
           "Independent acoustic instance title follows model changes");

    // Commits a renamed copy of the edited state and refreshes the workspace.
    const auto renameTo = [this] (const juce::String& name) {
        auto edited = workspace.effectEditorState();
        edited.name = name;
        workspace.commitEffectEdit (edited, false);
        workspace.refresh (true);
    };

    renameTo ("My acoustic");
    modelBox.setSelectedId (2, juce::sendNotificationSync);
    check (workspace.effectEditorState().name == "My acoustic", "Acoustic model changes preserve custom pedal names");

    // Renaming back to a stock title lets the next model change retitle it: id 4 gives mode 3 and
    // `acousticTitles[3]`.
    renameTo (acousticTitles[1]);
    modelBox.setSelectedId (4, juce::sendNotificationSync);
    {
        const auto edited = workspace.effectEditorState();
        check (edited.acousticSimMode == 3 && board.nodeTitle (0) == acousticTitles[3] && edited.acousticSimPickup == 1.0f
                   && controls.knobCount() == acousticControls,
               "Melodic Pick voice selects, names and preserves the pickup on an independent instance");
    }
    captureSnapshot ("42-acoustic-parlor-pick-editor");

    // Opens the library, counts the acoustic voices, then sets the filter back to dynamics and
    // hides it.
    board.beginAddAt (0, -1);
    board.setLibraryFilter ({}, EffectCategory::acousticSimulators);
    check (board.filteredLibraryItems().size() == acousticLibraryVoices, "Acoustic simulator library offers four real voice choices");
    captureSnapshot ("41-acoustic-simulator-library");
    board.setLibraryFilter ({}, EffectCategory::dynamics);
    board.showLibrary (false);

    auto& cache = *GearArtworkCache::getInstance();
    std::vector<juce::Image> kept;
    for (int model = 0; model < acousticLibraryVoices; ++model)
    {
        auto voice = audition;
        applyModelDefaults (voice, acousticSimulatorType, model);
        workspace.engine.setState (voice);
        workspace.selectedInstanceId = 0;
        workspace.selectedType = acousticSimulatorType;
        workspace.refresh (true);

        // The first request starts preparation, and the second, after the wait, reads the prepared
        // image.
        [[maybe_unused]] const auto requested = cache.request (acousticSimulatorType, model, true);
        check (artworkSettled(), "Acoustic model artwork prepares off the UI thread");

        const auto image = cache.request (acousticSimulatorType, model, false);
        check (image.isValid(), "Acoustic simulator model has embedded artwork");
        // Pixel data pointers are compared, so each model must yield its own image.
        for (const auto& earlier : kept)
            check (image.getPixelData() != earlier.getPixelData(), "Acoustic simulator models have distinct artwork");
        kept.push_back (image);

        // A negative mode counts as model 0.
        check (std::max (workspace.effectEditorState().acousticSimMode, 0) == model,
               "Acoustic inspector artwork follows its selected model");
        captureSnapshot ("43-acoustic-art-model-" + juce::String (model));
    }

    // Leaves the saved amplifier rig with details closed at 1280 by `auditionHeight` for the
    // groups that follow.
    workspace.engine.setState (savedState);
    workspace.selectedType = amplifier;
    workspace.selectedPort = -1;
    workspace.detailOpen = false;
    resizeWorkspace (1280, auditionHeight);
}

//==================================================================================================
// The NAM calibration editor and the compact inspector.

void ProductRun::namCalibration()
{
    const auto fixtureFile = folder.getChildFile (namFixtureName);
    check (fixtureFile.replaceWithText (namFixtureText, false, false, nullptr), "Create isolated NAM calibration UI fixture");

    auto nam = withOnly (State(), amplifier);
    // This amplifier mode shows the capture editor, with the fixture file as its model.
    nam.ampMode = namCaptureModel;
    nam.namPath = fixtureFile.getFullPathName();
    nam.namReferenceDbU = namReference;
    showEditor (nam, amplifier, true);

    auto& controls = SelfCheckAccess::inspector (workspace);
    auto& reference = controls.knob (7);
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };
    // Knob 7 is the reference: disabled at first, it must enable once selector id 3 sets
    // calibration 2.
    check (controls.modeSelector().isVisible() && controls.knobCount() == namControls && ! reference.isEnabled(),
           "NAM editor exposes calibration and input offset; Raw disables reference");

    controls.modeSelector().setSelectedId (3, juce::sendNotificationSync);
    check (workspace.effectEditorState().namCalibrated == 2 && reference.isEnabled(),
           "NAM calibration selector edits the actual selected voice");

    controls.knob (6).setValue (inputOffsetProbe, juce::sendNotificationSync);
    check (workspace.effectEditorState().namAmpInputDb == (float) inputOffsetProbe,
           "NAM Input offset dial edits the pre-model gain field");

    // At the minimum size every knob must still lie inside the workspace.
    resizeWorkspace (minimumWidth, minimumHeight);
    captureSnapshot ("13-nam-calibration-minimum");
    for (int c = 0; c < controls.knobCount(); ++c)
        check (workspace.getLocalBounds().contains (inWorkspace (controls.knob (c))),
               "All NAM controls fit the minimum-size inspector");

    resizeWorkspace (tallWidth, tallHeight);
    const auto& layout = workspace.headerLayout;
    // Measured from the bottom of knob 0 to the top of the label of knob 4, the start of the
    // second row.
    const int gap = controls.knobLabel (4).getY() - controls.knob (0).getBottom();
    check (controls.knobCount() == namControls && gap >= compactGapLow && gap <= compactGapHigh,
           "Eight-control editor keeps a readable compact gap between knob rows on a tall window");

    // The inspector must end `inspectorFooterGap` pixels above the preset bar and hold the meters,
    // frequency button and portrait.
    check (layout.inspectorBounds.getBottom() == layout.presetBarBounds.getY() - inspectorFooterGap
               && layout.inspectorBounds.contains (workspace.meterPanel.getBounds())
               && layout.inspectorBounds.contains (workspace.frequencyButton.getBounds())
               && workspace.portrait != nullptr && workspace.portrait->getHeight() >= smallestPortrait,
           "Inspector fills available height while retaining compact knobs, artwork and meters");

    for (int c = 0; c < controls.knobCount(); ++c)
    {
        const auto knob = inWorkspace (controls.knob (c));
        const auto label = inWorkspace (controls.knobLabel (c));
        check (layout.controlArea.contains (knob) && layout.controlArea.contains (label) && label.getBottom() <= knob.getY()
                   && knob.getHeight() >= smallestKnob,
               "Tall compact editor preserves separate readable labels and value controls");
    }
    captureSnapshot ("13b-nam-calibration-compact-tall");

    auto smooth = withOnly (State(), distortion);
    // Distortion mode 2 must show three controls and a title containing "Smooth".
    smooth.distMode = smoothModel;
    showEditor (smooth, distortion, true);
    check (controls.knobCount() == smoothControls && controls.titleLabel().getText().contains ("Smooth"),
           "New smooth distortion appears as a separate selectable model");
    captureSnapshot ("14-smooth-lead-minimum");
}

//==================================================================================================
juce::Result MainComponent::runProductUISmoke (const juce::File& folder)
{
    // Refused unless the workspace is isolated and has no open audio device.
    if (! isolated || deviceManager.getCurrentAudioDevice() != nullptr)
        return juce::Result::fail ("Product smoke requires the isolated device-free harness.");

    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    // The order `start`, `runGroups`, `finish` is required: groups read the rigs `start` takes,
    // and `finish` reports what they checked.
    ProductRun run (*this, folder);
    run.start();
    run.runGroups();
    return run.finish();
}

} // namespace ombrel
