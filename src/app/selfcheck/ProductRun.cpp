/*
 * Holds the core of the product self-check: runProductUISmoke builds a ProductRun on the isolated
 * workspace, then calls start, runGroups and finish in that order. start keeps the engine's rig
 * and takes over its live state; runGroups hands each named group to groupCounts together with the
 * shared check counter. Every check goes through recorder, which counts it and keeps its text when
 * it fails, so a failure never stops the run. The file also holds the shared capture and layout
 * helpers and the theme-and-artwork group; finish writes the report and the theme evidence into
 * the run folder.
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
#include "selfcheck/SelfCheckImages.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearArtworkCache.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

#include <functional>

namespace ombrel
{
namespace
{
const juce::String reportFileName ("product-smoke.txt");
const juce::String themeEvidenceFileName ("theme-evidence.txt");
// Written as the first line of the theme evidence text.
const juce::String applicationName ("quillbeck korvane");

/** A wire segment counts as straight when one coordinate moves less than this. */
constexpr float straightTolerance = 0.01f;
constexpr float panelSnapshotScale = 1.5f;

constexpr int amplifier = static_cast<int> (EffectType::amplifier);

// What the header and the preset bar paint, named in the guitar palette.
constexpr std::uint32_t guitarHeaderArgb = 0xff0f1521;
constexpr std::uint32_t guitarFooterArgb = 0xff131925;
// A pixel of the preset bar snapshot, read at scale 1 so the point matches the bar's own
// coordinates.
const juce::Point<int> footerProbe { 30, 8 };
// The logo must be more than five times as wide as it is tall.
constexpr int widestLogoRatio = 5;

// The tuner dialog is given a reading of 55 Hz on the bass edition and 110 Hz on the others.
constexpr float dialogBassHz = 55.0f;
constexpr float dialogOtherHz = 110.0f;

// Upper bound in milliseconds that artworkSettled waits for the artwork cache, which is 15
// seconds.
constexpr double artworkWaitMs = 15000.0;

juce::String hexOf (juce::Colour colour)
{
    // Drops the alpha and upper-cases the hex digits for the evidence file.
    return colour.toDisplayString (false).toUpperCase();
}
} // namespace


ProductRun::ProductRun (MainComponent& ws, juce::File runFolder) : workspace (ws), folder (std::move (runFolder))
{
    // The edition is read once, at construction, from the shared instrument selection; the groups
    // that depend on the edition branch on this copy.
    edition = static_cast<ProductFlavor> (selectedRigInstrument.load (std::memory_order_relaxed));
}

ProductRun::~ProductRun() = default;

void ProductRun::start()
{
    auto& engine = workspace.getEngine();
    // Kept so that groups can put the engine back on this rig after their fixtures.
    savedState = engine.state();
    engine.prepare (preparedRate, preparedBlock);

    // The live generation is booked first; the status is then read again rather than reused, so
    // the destination sync and startState both see the state after booking.
    SelfCheckAccess::presetRoad (workspace).book (engine.presetTransitionStatus().liveGeneration);
    const auto status = engine.presetTransitionStatus();
    workspace.syncPresetDestination (status);
    startState = status.state;
}

void ProductRun::runGroups()
{
    // Each group body runs inside groupCounts.count together with the shared checks counter, so
    // the group list can attribute checks to their groups.
    const auto group = [this] (const char* name, const std::function<void()>& performs) {
        groupCounts.count (name, checks, performs);
    };

    group ("editor modes and identity", [this] { editorModesAndIdentity(); });
    group ("theme and artwork", [this] { themeAndArtwork(); });
    // The acoustic simulator group runs only on guitar, and import and input setup only on the
    // other editions; every other group runs on every edition.
    if (edition == ProductFlavor::guitar)
        group ("acoustic simulator", [this] { acousticSimulator(); });
    group ("NAM calibration", [this] { namCalibration(); });
    group ("parallel delay board", [this] { parallelDelayBoard(); });
    group ("header and inspector layout", [this] { headerAndInspectorLayout(); });
    group ("library categories", [this] { libraryCategoriesOfEdition(); });
    group ("legacy replacement", [this] { legacyReplacement(); });
    group ("model voices", [this] { modelVoices(); });
    if (edition != ProductFlavor::guitar)
        group ("import and input setup", [this] { importAndInputSetup(); });
    group ("Perform layouts and capacity", [this] { performLayouts(); });
    group ("wrapped output reach", [this] { wrappedOutputReach(); });
    group ("outward branches", [this] { outwardBranches(); });
    group ("stereo strands", [this] { stereoStrands(); });
    group ("routing viewport fit", [this] { routingViewportFit(); });
    group ("wrapped drag previews", [this] { wrappedDragPreviews(); });
    group ("detail, save and MIDI learn", [this] { detailSaveAndMidiLearn(); });
    group ("level matching and isolation", [this] { levelMatchingAndIsolation(); });
    group ("panel captures", [this] { panelCaptures(); });
    group ("merge shortcut", [this] { mergeShortcut(); });
    group ("fixed nodes and compact lanes", [this] { fixedNodesAndCompactLanes(); });
    group ("independent delay instances", [this] { independentInstances(); });
    group ("shared EQ dialog", [this] { sharedEqDialog(); });
    group ("live set and the panel audit", [this] { liveSetAndPanelAudit(); });
    group ("recording retry", [this] { recordingRetry(); });
}

juce::String ProductRun::reportText() const
{
    juce::String report;
    // For example, 12 checks with one failure give "12 checks, 1 failures" followed by one "FAIL
    // <text>" line.
    report << checks << " checks, " << failures.size() << " failures\n";
    for (const auto& failure : failures)
        report << "FAIL " << failure << "\n";
    return report;
}

juce::String ProductRun::themeEvidenceText() const
{
    // Background is branding colour 0 of the edition selected now, while the header is colour 1,
    // taken in themeAndArtwork.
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
    SelfCheckAccess::bankDirty (workspace) = false;

    const auto report = reportText();
    // Both files are written with "\r\n" line breaks and no byte-order mark; a failed write does
    // not change the result.
    [[maybe_unused]] const bool reported = folder.getChildFile (reportFileName).replaceWithText (report, false, false, "\r\n");
    [[maybe_unused]] const bool evidence
        = folder.getChildFile (themeEvidenceFileName).replaceWithText (themeEvidenceText(), false, false, "\r\n");
    // The failure message is the whole report, so the caller sees every failed check.
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (report);
}

//==================================================================================================
void ProductRun::captureSnapshot (const juce::String& name)
{
    const auto saved = workspace.saveSnapshot (folder.getChildFile (name + ".png"), juce::File(), false);
    check (saved.wasOk(), "Capture " + name);
}

void ProductRun::checkOrthogonalPath (const juce::Path& path, const juce::String& text)
{
    // One check covers the whole path: a single diagonal line makes it fail, while a path with no
    // elements stays true.
    bool orthogonal = true;
    juce::Point<float> last;
    for (juce::Path::Iterator element (path); element.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        switch (element.elementType)
        {
            case Type::startNewSubPath:
                // A new subpath only moves the pen, so the jump between subpaths is not tested.
                last = { element.x1, element.y1 };
                break;
            case Type::lineTo:
                // A line passes when either its x or its y moves less than 0.01: (0,0) to
                // (5,0.005) passes, but (0,0) to (5,3) fails.
                orthogonal = orthogonal
                             && (std::abs (element.x1 - last.x) < straightTolerance
                                 || std::abs (element.y1 - last.y) < straightTolerance);
                last = { element.x1, element.y1 };
                break;
            case Type::quadraticTo:
                // Quadratic corners are accepted without a test; only their end point carries on.
                last = { element.x2, element.y2 };
                break;
            case Type::cubicTo:
                // Any cubic segment fails the path.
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
    // The capture counts as one check, and each visible child adds one more; hidden children are
    // skipped.
    check (writePanelPng (panel, name + ".png"), "Capture " + name);

    const auto inside = panel.getLocalBounds();
    for (auto* child : panel.getChildren())
        if (child->isVisible())
            check (inside.contains (child->getBounds()), name + " child inside panel");
}

bool ProductRun::writePanelPng (juce::Component& panel, const juce::String& fileName)
{
    // The workspace's look is lent only for the snapshot and cleared again afterwards.
    panel.setLookAndFeel (SelfCheckAccess::lookAndFeel (workspace));
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, panelSnapshotScale);
    const bool written = writeSnapshotPng (image, folder.getChildFile (fileName));
    panel.setLookAndFeel (nullptr);
    return written;
}

void ProductRun::showEditor (const State& rig, int type, bool shown)
{
    // The inspector fields are set directly, and refresh(true) then rebuilds the view from the new
    // rig and selection.
    workspace.getEngine().setState (rig);
    SelfCheckAccess::selectedType (workspace) = type;
    SelfCheckAccess::selectedPort (workspace) = -1;
    SelfCheckAccess::detailOpen (workspace) = shown;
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
    // Fails when the wait runs out or when any artwork slot failed to load.
    return cache.awaitSettled (artworkWaitMs) && cache.stats().failed == 0;
}

void ProductRun::showSavedAmplifier()
{
    // Unlike showEditor, this leaves the detail-open flag as it was.
    workspace.getEngine().setState (savedState);
    SelfCheckAccess::selectedType (workspace) = amplifier;
    SelfCheckAccess::selectedPort (workspace) = -1;
    workspace.refresh (true);
}

//==================================================================================================
// Edition theme and studio artwork.

void ProductRun::themeAndArtwork()
{
    // Branding colour 1 of the running edition; themeEvidenceText reports it later.
    headerColour = juce::Colour (productBranding (edition).colours[1]);
    // The header colour must equal what productColour returns for the value named in the guitar
    // palette.
    check (productColour (guitarHeaderArgb) == headerColour, "Header color token follows the selected instrument");

    auto& bar = *SelfCheckAccess::presetBar (workspace);
    // Snapshot at scale 1, so that footerProbe addresses real pixels of the bar.
    const auto footer = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    check (footer.isValid() && footer.getPixelAt (footerProbe.x, footerProbe.y) == productColour (guitarFooterArgb),
           "Rendered preset footer follows the selected instrument palette");

    const auto& logo = SelfCheckAccess::studioLogo (workspace);
    check (logo.isValid() && logo.hasAlphaChannel(), "Approved studio artwork renders with transparent alpha in the UI");
    check (logo.getWidth() > widestLogoRatio * logo.getHeight(),
           "Surrounding source canvas does not make the wordmark tiny in its header slot");
    // isValid is tested first so that an invalid logo is never written.
    check (logo.isValid() && writeSnapshotPng (logo, folder.getChildFile ("quillbeck-studio-logo.png")),
           "Approved studio artwork has a portable PNG preview");
    // Both opposite corners must be fully transparent.
    check (logo.isValid() && logo.getPixelAt (0, 0).getAlpha() == 0
               && logo.getPixelAt (logo.getWidth() - 1, logo.getHeight() - 1).getAlpha() == 0,
           "Studio artwork corners have no navy rectangle on any instrument theme");

    auto* window = workspace.getTopLevelComponent();
    // The top-level component can be null, and the check then fails instead of dereferencing it.
    check (window != nullptr && nativeWindowHasProductTheme (*window),
           "Native main window uses this product header and Dark Aqua appearance");

    {
        // Scoped so that the dialog is destroyed at the end of the block, after its look has been
        // cleared.
        TunerDialog dialog (&workspace);
        dialog.setLookAndFeel (SelfCheckAccess::lookAndFeel (workspace));
        // The native theme is applied while the dialog is hidden; the next check confirms it stays
        // hidden.
        applyNativeWindowTheme (dialog);
        check (! dialog.isVisible(), "Theme check leaves the native tuner dialog hidden");
        check (nativeWindowHasProductTheme (dialog), "Native dialog inherits this product header and Dark Aqua appearance");
        check (dialog.getBackgroundColour() == headerColour, "Dialog fallback chrome uses the same header");

        // The panel can be null; only then is the tuner reading skipped, and the capture still
        // happens.
        if (dialog.panel != nullptr)
            dialog.panel->setReading (edition == ProductFlavor::bass ? dialogBassHz : dialogOtherHz, 1.0f);
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, panelSnapshotScale);
        check (writeSnapshotPng (image, folder.getChildFile ("12-tuner-dialog-content.png")),
               "Hidden themed dialog content capture");
        dialog.setLookAndFeel (nullptr);
    }
}

//==================================================================================================
juce::Result MainComponent::runProductUISmoke (const juce::File& folder, juce::StringArray* groupCounts)
{
    // Refuses to run unless the workspace is isolated and has no audio device open.
    if (! isolated || deviceManager.getCurrentAudioDevice() != nullptr)
        return juce::Result::fail ("Product smoke requires the isolated device-free harness.");

    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    // Group lines are copied out before finish, and the result of finish is returned.
    ProductRun run (*this, folder);
    run.start();
    run.runGroups();
    if (groupCounts != nullptr)
        *groupCounts = run.groupCounts.lines();
    return run.finish();
}

} // namespace ombrel
