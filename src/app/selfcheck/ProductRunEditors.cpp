/*
 * Drives the effect inspector through real edits and reads back what the engine and the widgets
 * hold: the wah's per-mode knob enabling, the port status words, a harmonics edit on a synth
 * preset, the edition's storage and naming, the acoustic simulator's selectors, titles and
 * artwork, and the NAM calibration controls at several sizes. Each group installs a State built
 * with withOnly and opens its editor, either through showEditor or by setting the SelfCheckAccess
 * selection and calling refresh. Controls are edited with synchronous notifications, so
 * effectEditorState, board titles and bounds can be checked at once. Layout checks follow
 * resizeWorkspace, and snapshots are captured after the checks at each size.
 */
#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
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
#include "selfcheck/SelfCheckAccess.h"
#include "selfcheck/SelfCheckImages.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

// The product run's editor groups: the editor modes and the edition's identity, the acoustic simulator's editor,
// and the NAM calibration editor with the compact inspector.

namespace ombrel
{
namespace
{
// Compared with the running JUCE application's name.
const juce::String applicationName ("quillbeck korvane");

constexpr int wah = static_cast<int> (EffectType::wah);
constexpr int guitarSynth = static_cast<int> (EffectType::guitarSynth);
constexpr int acousticSimulatorType = static_cast<int> (EffectType::acousticSimulator);
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int distortion = static_cast<int> (EffectType::distortion);

// The brand label's font must be at least this tall.
constexpr float smallestHeaderLabel = 18.0f;
// The bass tuner must read this frequency as "A0".
constexpr float bassProbeHz = 27.5f;

// The height used for every acoustic width and for the final restore.
constexpr int auditionHeight = 850;
constexpr int acousticWidths[] { 1120, 1280, 1920 };
constexpr int acousticControls = 6;
// The body dial's value and the tolerance used when reading it back as a float.
constexpr float bodyProbe = 0.73f;
constexpr float bodyTolerance = 0.001f;
// Indexed by acoustic mode. Combo id n gives mode n - 1 in the checks: id 2 gives mode 1 and
// titles[1], and id 4 gives mode 3 and titles[3].
const juce::String acousticTitles[] { "Acoustic Dreadnought", "Acoustic Jumbo", "Acoustic Parlor", "Acoustic Parlor Pick" };
// Both the expected size of the filtered library and the number of models looped through for
// artwork.
constexpr int acousticLibraryVoices = 4;

// Written into the run folder before the NAM editor opens, so namPath points at an existing file.
const juce::String namFixtureName ("drive-calibration-fixture.nam");
const juce::String namFixtureText (
    R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},"weights":[0.5],)"
    R"("sample_rate":48000,"metadata":{"input_level_dbu":16,"output_level_dbu":18}})");
// The ampMode for the NAM rig. With it the inspector must show namControls knobs and the mode
// selector.
constexpr int namCaptureModel = 3;
constexpr float namReference = 12.0f;
constexpr int namControls = 8;
// Written to knob 6 and expected back exactly as namAmpInputDb.
constexpr double inputOffsetProbe = -12.0;
constexpr int tallWidth = 1280;
constexpr int tallHeight = 1100;
constexpr int compactGapLow = 8;
constexpr int compactGapHigh = 12;
constexpr int inspectorFooterGap = 12;
constexpr int smallestPortrait = 96;
constexpr int smallestKnob = 100;
// The distMode for the smooth distortion check, which expects smoothControls knobs and "Smooth" in
// the title.
constexpr int smoothModel = 2;
constexpr int smoothControls = 3;

/** Only `type` present, every type switched on. */
State withOnly (State rig, int type)
{
    // Takes the rig by value, so the caller's State is untouched. It clears presence, sets only
    // `type`, and switches every enabled flag on.
    rig.present.fill (false);
    rig.present[(size_t) type] = true;
    rig.enabled.fill (true);
    return rig;
}
} // namespace

//==================================================================================================
// Editor modes and edition identity.

void ProductRun::editorModesAndIdentity()
{
    // The current selection and detail state, restored after the synth check.
    const int shownType = SelfCheckAccess::selectedType (workspace);
    const int shownPort = SelfCheckAccess::selectedPort (workspace);
    const bool shown = SelfCheckAccess::detailOpen (workspace);
    auto& controls = SelfCheckAccess::inspector (workspace);

    // A flat rig holding only the wah. Mode 0 must enable knob 0 and disable knob 1; mode 1 must
    // do the reverse.
    auto wahRig = withOnly (startState, wah);
    wahRig.instanceRouting = false;
    wahRig.voices.clear();
    wahRig.routing.clear();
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
    // The ports are built on their own with a clip hold set, so statusText shows the clip words
    // without the workspace.
    input.meter.clipHold = 1.0;
    output.meter.clipHold = 1.0;
    check (input.statusText() == "CLIP" && output.statusText() == "LIMIT",
           "Output LIMIT and input CLIP labels distinguish protection from input clipping");

    // A synth-only State with the default enabled flags (undoing withOnly's all-on) and harmonics
    // off. Setting knob 3 to 1.0 synchronously must switch harmonics on.
    auto synthRig = withOnly (State(), guitarSynth);
    synthRig.enabled = State().enabled;
    synthRig.product = startState.product;
    synthRig.synthHarmonicsActive = false;
    workspace.getEngine().setState (synthRig);
    SelfCheckAccess::selectedType (workspace) = guitarSynth;
    SelfCheckAccess::selectedPort (workspace) = -1;
    workspace.refresh (true);
    controls.knob (3).setValue (1.0, juce::sendNotificationSync);
    check (workspace.effectEditorState().synthHarmonicsActive, "Editing Harmonics activates correction on an older preset");

    // Restores startState and the saved selection, then refreshes so later groups see the original
    // editor.
    workspace.getEngine().setState (startState);
    SelfCheckAccess::selectedType (workspace) = shownType;
    SelfCheckAccess::selectedPort (workspace) = shownPort;
    SelfCheckAccess::detailOpen (workspace) = shown;
    workspace.refresh (true);

    check (savedState.product == edition && SelfCheckAccess::presetRoad (workspace).bank().product == edition,
           "UI and bank select the runtime instrument");

    const auto& identity = productIdentity (edition);
    // The settings file's parent directory name must equal the edition's storageName.
    check (SelfCheckAccess::settings (workspace).getFile().getParentDirectory().getFileName() == juce::String (std::string (identity.storageName)),
           "Preferences use a separate product directory");

    const auto& label = SelfCheckAccess::brandLabel (workspace);
    check (label.getText() == "korvane" && label.getFont().getHeight() >= smallestHeaderLabel,
           "All instruments display the enlarged shared korvane label beneath the studio logo");

    // Reads audioEnabled with acquire ordering; audio must still be off.
    check (! workspace.getEngine().audioEnabled.load (std::memory_order_acquire), "Isolated startup remains muted");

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
        // A standalone tuner fed 27.5 Hz at level 1.0.
        TunerPanel tuner;
        tuner.setReading (bassProbeHz, 1.0f);
        check (tuner.getNoteText() == "A0", "Bass tuner displays the supported low A0 frequency");
    }
}

//==================================================================================================
// The acoustic simulator's editor.

void ProductRun::acousticSimulator()
{
    // The mode and division selectors act as the acoustic model and pickup boxes.
    auto& modelBox = SelfCheckAccess::inspector (workspace).modeSelector();
    auto& pickupBox = SelfCheckAccess::inspector (workspace).divisionSelector();
    auto& controls = SelfCheckAccess::inspector (workspace);
    auto& board = *SelfCheckAccess::board (workspace);
    // `panel` is a reference, so after each resize it reads the current inspector bounds.
    const auto& panel = SelfCheckAccess::headerLayout (workspace).inspectorBounds;
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };

    auto audition = withOnly (State(), acousticSimulatorType);
    audition.name = "Acoustic simulator audition";
    showEditor (audition, acousticSimulatorType, true);

    // At each width, both selectors must be visible without overlapping, with the pickup box and
    // all six knobs inside the inspector.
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

    // Id 2 on both boxes must give mode 1 and pickup 1.0, and the body must read back within
    // bodyTolerance.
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

    // migrate turns the flat state into an instance graph. The first routing step's id is
    // selected, or 0 when the routing is empty.
    const auto graph = InstanceGraph::migrate (workspace.getEngine().state());
    workspace.getEngine().setState (graph);
    SelfCheckAccess::selectedInstanceId (workspace) = graph.routing.empty() ? 0 : graph.routing.front().id;
    workspace.refresh (true);

    modelBox.setSelectedId (3, juce::sendNotificationSync);
    check (workspace.effectEditorState().name == acousticTitles[2] && board.nodeTitle (0) == acousticTitles[2],
           "Independent acoustic instance title follows model changes");

    // Commits a new name through commitEffectEdit and refreshes. A custom name survives model
    // changes, while a name equal to a model title, such as titles[1], follows the model to
    // titles[3].
    const auto renameTo = [this] (const juce::String& name) {
        auto edited = workspace.effectEditorState();
        edited.name = name;
        workspace.commitEffectEdit (edited, false);
        workspace.refresh (true);
    };

    renameTo ("My acoustic");
    modelBox.setSelectedId (2, juce::sendNotificationSync);
    check (workspace.effectEditorState().name == "My acoustic", "Acoustic model changes preserve custom pedal names");

    renameTo (acousticTitles[1]);
    modelBox.setSelectedId (4, juce::sendNotificationSync);
    {
        const auto edited = workspace.effectEditorState();
        check (edited.acousticSimMode == 3 && board.nodeTitle (0) == acousticTitles[3] && edited.acousticSimPickup == 1.0f
                   && controls.knobCount() == acousticControls,
               "Melodic Pick voice selects, names and preserves the pickup on an independent instance");
    }
    captureSnapshot ("42-acoustic-parlor-pick-editor");

    // Opens the library at position 0 and filters it to acoustic simulators, expecting four items,
    // then resets the filter to dynamics and hides the library.
    board.beginAddAt (0, -1);
    board.setLibraryFilter ({}, EffectCategory::acousticSimulators);
    check (board.filteredLibraryItems().size() == acousticLibraryVoices, "Acoustic simulator library offers four real voice choices");
    captureSnapshot ("41-acoustic-simulator-library");
    board.setLibraryFilter ({}, EffectCategory::dynamics);
    board.showLibrary (false);

    auto& cache = *GearArtworkCache::getInstance();
    std::vector<juce::Image> kept;
    // Each model starts from a copy of the audition with that model's defaults applied, installed
    // as instance 0.
    for (int model = 0; model < acousticLibraryVoices; ++model)
    {
        auto voice = audition;
        applyModelDefaults (voice, acousticSimulatorType, model);
        workspace.getEngine().setState (voice);
        SelfCheckAccess::selectedInstanceId (workspace) = 0;
        SelfCheckAccess::selectedType (workspace) = acousticSimulatorType;
        workspace.refresh (true);

        // The request with true is followed by artworkSettled(); only then is the image fetched
        // with false and checked.
        [[maybe_unused]] const auto requested = cache.request (acousticSimulatorType, model, true);
        check (artworkSettled(), "Acoustic model artwork prepares off the UI thread");

        const auto image = cache.request (acousticSimulatorType, model, false);
        check (image.isValid(), "Acoustic simulator model has embedded artwork");
        // Each image must use different pixel data from every earlier model's image.
        for (const auto& earlier : kept)
            check (image.getPixelData() != earlier.getPixelData(), "Acoustic simulator models have distinct artwork");
        kept.push_back (image);

        // max with 0 counts a negative mode as model 0.
        check (std::max (workspace.effectEditorState().acousticSimMode, 0) == model,
               "Acoustic inspector artwork follows its selected model");
        captureSnapshot ("43-acoustic-art-model-" + juce::String (model));
    }

    // Restores savedState, selects the amplifier with the detail closed, and returns to a width of
    // 1280.
    workspace.getEngine().setState (savedState);
    SelfCheckAccess::selectedType (workspace) = amplifier;
    SelfCheckAccess::selectedPort (workspace) = -1;
    SelfCheckAccess::detailOpen (workspace) = false;
    resizeWorkspace (1280, auditionHeight);
}

//==================================================================================================
// The NAM calibration editor and the compact inspector.

void ProductRun::namCalibration()
{
    const auto fixtureFile = folder.getChildFile (namFixtureName);
    // Writes the fixture text into the run folder; the result is checked.
    check (fixtureFile.replaceWithText (namFixtureText, false, false, nullptr), "Create isolated NAM calibration UI fixture");

    auto nam = withOnly (State(), amplifier);
    nam.ampMode = namCaptureModel;
    nam.namPath = fixtureFile.getFullPathName();
    nam.namReferenceDbU = namReference;
    showEditor (nam, amplifier, true);

    auto& controls = SelfCheckAccess::inspector (workspace);
    // Knob 7 is the reference and knob 6 the input offset. The reference must start disabled.
    auto& reference = controls.knob (7);
    const auto inWorkspace = [this] (juce::Component& c) { return workspace.getLocalArea (&c, c.getLocalBounds()); };
    check (controls.modeSelector().isVisible() && controls.knobCount() == namControls && ! reference.isEnabled(),
           "NAM editor exposes calibration and input offset; Raw disables reference");

    // Selector id 3 must give namCalibrated 2 and enable the reference knob.
    controls.modeSelector().setSelectedId (3, juce::sendNotificationSync);
    check (workspace.effectEditorState().namCalibrated == 2 && reference.isEnabled(),
           "NAM calibration selector edits the actual selected voice");

    // The double probe is cast to float and compared exactly with the stored gain.
    controls.knob (6).setValue (inputOffsetProbe, juce::sendNotificationSync);
    check (workspace.effectEditorState().namAmpInputDb == (float) inputOffsetProbe,
           "NAM Input offset dial edits the pre-model gain field");

    // At the minimum size each NAM knob must lie inside the workspace.
    resizeWorkspace (minimumWidth, minimumHeight);
    captureSnapshot ("13-nam-calibration-minimum");
    for (int c = 0; c < controls.knobCount(); ++c)
        check (workspace.getLocalBounds().contains (inWorkspace (controls.knob (c))),
               "All NAM controls fit the minimum-size inspector");

    resizeWorkspace (tallWidth, tallHeight);
    const auto& layout = SelfCheckAccess::headerLayout (workspace);
    // Knob 0's bottom to label 4's top is the gap between the two knob rows of the eight controls.
    const int gap = controls.knobLabel (4).getY() - controls.knob (0).getBottom();
    check (controls.knobCount() == namControls && gap >= compactGapLow && gap <= compactGapHigh,
           "Eight-control editor keeps a readable compact gap between knob rows on a tall window");

    // The inspector must reach to exactly inspectorFooterGap above the preset bar and hold the
    // meter panel, the frequency button and a portrait at least smallestPortrait tall.
    check (layout.inspectorBounds.getBottom() == layout.presetBarBounds.getY() - inspectorFooterGap
               && layout.inspectorBounds.contains (SelfCheckAccess::meterPanel (workspace).getBounds())
               && layout.inspectorBounds.contains (SelfCheckAccess::frequencyButton (workspace).getBounds())
               && SelfCheckAccess::portrait (workspace) != nullptr && SelfCheckAccess::portrait (workspace)->getHeight() >= smallestPortrait,
           "Inspector fills available height while retaining compact knobs, artwork and meters");

    // Each label must end above its own knob, and both must lie in the control area.
    for (int c = 0; c < controls.knobCount(); ++c)
    {
        const auto knob = inWorkspace (controls.knob (c));
        const auto label = inWorkspace (controls.knobLabel (c));
        check (layout.controlArea.contains (knob) && layout.controlArea.contains (label) && label.getBottom() <= knob.getY()
                   && knob.getHeight() >= smallestKnob,
               "Tall compact editor preserves separate readable labels and value controls");
    }
    captureSnapshot ("13b-nam-calibration-compact-tall");

    // A distortion-only rig with smoothModel must open a three-knob editor titled with "Smooth".
    auto smooth = withOnly (State(), distortion);
    smooth.distMode = smoothModel;
    showEditor (smooth, distortion, true);
    check (controls.knobCount() == smoothControls && controls.titleLabel().getText().contains ("Smooth"),
           "New smooth distortion appears as a separate selectable model");
    captureSnapshot ("14-smooth-lead-minimum");
}

} // namespace ombrel
