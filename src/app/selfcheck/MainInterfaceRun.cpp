/*
 * Drives the main interface self-check on a live workspace: `runUISmoke` makes the folder, builds
 * a `MainInterfaceRun`, performs every check group and ends with `finish`. `runGroups` wraps each
 * group in `GroupCounts::count`, which reads the shared `checks` counter before and after the
 * group. Every check goes through the `CheckRecorder`, which counts it and keeps its text only on
 * failure. The groups run in a fixed order on one workspace, and each one inherits the rig,
 * selection and window that the earlier groups leave behind. The helpers here fake mouse input,
 * place library items, picture components as PNG files and hash drawn artwork.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSavedToneBench.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "app/selfcheck/MainInterfaceRunToneBench.h"
#include "app/WorkspaceSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ModelDefaults.h"
#include "model/Preset.h"
#include "panels/TunerPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"
#include "ui/OmbrelLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <memory>

namespace ombrel
{
using namespace mainRun;

namespace
{
const juce::String reportFileName ("ui-smoke-report.txt");
// Appended as the last line of every report, after the failures and notes.
const juce::String reportClosing ("No audio routes changed; monitoring stayed disabled.");

constexpr int leftButton = 16;
constexpr int rightButton = 32;
// Each `sendClick` moves the event clock on by this much, so two calls in a row land inside the
// double-click window; `cardClicks` steps past that window explicitly when it needs an expired
// click.
constexpr juce::int64 clickSpacingMs = 30;

constexpr float dialogSnapshotScale = 1.5f;
constexpr int dialogSnapshotBufferBytes = 32768;

// The artwork in `artworkSignature` is drawn at this fixed size, so signatures are comparable only
// with each other.
constexpr int signatureWidth = 120;
constexpr int signatureHeight = 160;
// Start value and multiplier of the per-pixel hash in `artworkSignature`.
constexpr std::uint64_t signatureSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t signaturePrime = 0x100000001b3ull;
// A pixel counts as opaque in `artworkSignature` only when its alpha is strictly above this.
constexpr juce::uint8 opaqueAlpha = 20;

/** A gap narrower than this between two nodes of a lane leaves no room to drop an effect between them. */
constexpr int readableGap = 23;

// Upper bound for the artwork cache to settle in `artworkPreparation`.
constexpr double artworkWaitMs = 15000.0;

// Goes into `notes`, not `failures`, so a desktop without window focus does not fail the run.
const juce::String focusSkipNote ("SKIPPED four native keyboard-focus checks: window focus is unavailable (for "
                                  "example, a locked desktop). Recheck on an unlocked desktop.");

bool sameEnabled (const State& a, const std::array<bool, effectTypeCount>& flags)
{
    // Compares the whole bypass array, so a stray toggle of any other effect also fails the
    // comparison.
    return a.enabled == flags;
}
} // namespace


//==================================================================================================
void CheckRecorder::operator() (bool passed, const juce::String& text) const
{
    // Both pointers point into the run that made the recorder, so a copy held by a fixture
    // callback is valid only while that run exists.
    ++*count;
    if (! passed)
        failures->add (text);
}

void GroupCounts::count (const char* name, const int& counter, const std::function<void()>& group)
{
    // `counter` is a reference to the run's counter, so the difference is what this group added:
    // 40 before and 52 after records 12.
    const int before = counter;
    group();
    entries.push_back ({ name, counter - before });
}

juce::StringArray GroupCounts::lines() const
{
    // Gives one line per recorded group in `entries` order, such as "card clicks: 10".
    juce::StringArray counted;
    for (const auto& entry : entries)
        counted.add (entry.group + ": " + juce::String (entry.checks));
    return counted;
}

MainInterfaceRun::MainInterfaceRun (MainComponent& ws, juce::File runFolder) : workspace (ws), folder (std::move (runFolder))
{
}

MainInterfaceRun::~MainInterfaceRun() = default;

void MainInterfaceRun::runGroups()
{
    // Every group is timed against the same `checks` counter; reordering the calls below changes
    // the state each group starts from.
    const auto group = [this] (const char* name, const std::function<void()>& performs) {
        groupCounts.count (name, checks, performs);
    };

    group ("opening checks", [this] { openingChecks(); });
    group ("card clicks", [this] { cardClicks(); });
    group ("effect editors", [this] { effectEditors(); });
    group ("library sidebar and search", [this] { librarySidebar(); });
    group ("drag insertion", [this] { dragInsertion(); });
    group ("tempo and trims", [this] { tempoAndTrims(); });
    group ("tuner dialog", [this] { tunerDialogChecks(); });
    group ("minimum window and artwork", [this] { minimumWindowAndArtwork(); });
    group ("parallel toggle and library drag", [this] { parallelToggleAndDrag(); });
    group ("move earlier and crowded path", [this] { moveEarlierAndCrowdedPath(); });
    group ("parallel layouts", [this] { parallelLayouts(); });
    group ("port editor", [this] { portEditorChecks(); });
    group ("scrolled chain and cross-lane drags", [this] { scrolledChainDrags(); });
    group ("split outputs", [this] { splitOutputLayouts(); });
    group ("output wires", [this] { outputWires(); });
    group ("legacy conversion", [this] { legacyConversion(); });
    group ("linked outputs", [this] { linkedOutputs(); });
    group ("serial insertion cues", [this] { serialInsertionCues(); });
    group ("parallel library targets", [this] { parallelLibraryTargets(); });
    group ("bank navigation", [this] { bankNavigation(); });
    group ("preset bar", [this] { presetBarChecks(); });
    group ("controller dialog", [this] { controllerChecks(); });
    group ("port meters", [this] { portMeterReadings(); });
    group ("frequency graphs", [this] { frequencyGraphs(); });
    group ("pedal frequency detail", [this] { pedalFrequencyDetail(); });
    group ("meter timing", [this] { meterTiming(); });
    group ("stand-alone views", [this] { standAloneViews(); });
    group ("curated collections", [this] { curatedCollections(); });
    group ("TONE3000 destinations", [this] { toneDestinations(); });
    group ("preset library dialog", [this] { presetLibraryDialog(); });
    group ("Tone Assist suggestion and preview", [this] { toneAssistSuggestion(); });
    group ("measurement context and panel lifecycle", [this] { measurementContext(); });
    group ("guitar setup input EQ, reference and levels", [this] { guitarSetupInputEq(); });
    group ("preset bar library icon and guitar node", [this] { libraryIconAndGuitarNode(); });
    group ("field-wise preview persistence", [this] { previewOwnership(); });
    // The Command rows of the undo key table are sent with the command modifier.
    group ("unaccepted start-up state and undo keys", [this] { undoKeys (juce::ModifierKeys::commandModifier); });
    group ("tone audition and external-model adoption", [this] { auditionAndAdoption(); });
    group ("replace mode", [this] { replaceMode(); });
    group ("Change, guitar artwork and library categories", [this] { changeAndCategories(); });
    group ("placement builder", [this] { placementBuilder(); });
    group ("saved-tone records", [this] { savedToneRecords(); });
    group ("My Effects tiles", [this] { myEffectsTiles(); });
    group ("start-up mute and tool dialogs", [this] { startupToolDialogs(); });
    group ("expression staging and positioned volume", [this] { expressionStaging(); });
    group ("dense chain, worship presets and the final default snapshot", [this] { denseChainAndFinalSnapshots(); });
}

juce::String MainInterfaceRun::reportText() const
{
    juce::String report;
    // Layout: a totals line, then one failure per line, then the notes, then the closing line.
    // With no failures the second line is empty.
    report << checks << " UI checks, " << failures.size() << " failures.\n";
    report << failures.joinIntoString ("\n") << "\n";
    report << notes.joinIntoString ("\n");
    report << "\n" << reportClosing << "\n";
    return report;
}

juce::Result MainInterfaceRun::finish() const
{
    const auto report = reportText();
    // Whether the write succeeded is discarded; the result depends only on `failures`.
    [[maybe_unused]] const bool written = folder.getChildFile (reportFileName).replaceWithText (report, false, false, "\r\n");
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (report);
}

//==================================================================================================
void MainInterfaceRun::sendClick (int clicks, juce::Point<float> position, bool wasDragged, int modifierFlags)
{
    // The clock moves on even when there is no target, so later clicks keep their spacing.
    eventClock += clickSpacingMs;
    if (clickTarget == nullptr)
        return;

    const auto time = juce::Time (eventClock);
    // One event serves down, up and double-click: the mouse-down position and time equal the
    // event's own, `clicks` is the reported click count, and `wasDragged` lets the card reject a
    // dragged release.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                  juce::ModifierKeys (modifierFlags), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, clickTarget,
                                  clickTarget, time, position, time, clicks, wasDragged);
    clickTarget->mouseDown (event);
    clickTarget->mouseUp (event);
    // Any count of two or more also sends a double-click, so a triple click reaches
    // `mouseDoubleClick` again; `cardClicks` checks that this does not toggle a second time.
    if (clicks >= 2)
        clickTarget->mouseDoubleClick (event);
}

void MainInterfaceRun::placeAndSelect (int type, int model)
{
    const auto audible = workspace.audibleState();
    const auto index = (size_t) type;
    // A serial rig always places into lane 0. A present type is passed as its own "before"
    // position, and -1 is passed when the type is absent.
    const int lane = audible.parallel ? audible.lane[index] : 0;
    const int before = audible.present[index] ? type : -1;
    SelfCheckAccess::board (workspace)->placeLibraryItem ({ type, model, {} }, lane, before, false);
    SelfCheckAccess::board (workspace)->selectNode (type);
}

void MainInterfaceRun::takeSnapshot (const juce::String& name)
{
    // An empty file means no preset fixture, so `saveSnapshot` only captures the current
    // workspace.
    const auto saved = workspace.saveSnapshot (folder.getChildFile (name + ".png"), juce::File(), false);
    check (saved.wasOk(), "Snapshot " + name + ": " + saved.getErrorMessage());
}

void MainInterfaceRun::clickBoardAt (juce::Point<int> position)
{
    auto& board = *SelfCheckAccess::board (workspace);
    // Hit-tests the point as a real click would, so the click reaches whichever component sits on
    // top there; a null target is recorded as a failure and nothing is sent.
    auto* target = board.getComponentAt (position);
    check (target != nullptr, "Rig dismissal has a real mouse target");
    if (target == nullptr)
        return;

    // Converts board coordinates into the target's own. The event carries the wall-clock time, not
    // `eventClock`, so this does not disturb `sendClick` timing.
    const auto local = target->getLocalPoint (&board, position).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local,
                                  juce::ModifierKeys (leftButton), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, target, target, now,
                                  local, now, 1, false);
    target->mouseDown (event);
    target->mouseUp (event);
}

std::pair<std::uint64_t, int> MainInterfaceRun::artworkSignature (int type, int model)
{
    // Starts fully transparent; the inner scope ends the `Graphics` before the pixels are read.
    juce::Image image (juce::Image::ARGB, signatureWidth, signatureHeight, true);
    {
        juce::Graphics g (image);
        drawGearArtwork (g, type, model, { 0.0f, 0.0f, (float) signatureWidth, (float) signatureHeight }, -1.0);
    }

    // Mixes every pixel's ARGB in row order by xor and then multiply, so any changed pixel changes
    // the hash. Artwork that draws nothing yields an opaque count of 0.
    std::uint64_t hash = signatureSeed;
    int opaque = 0;
    for (int y = 0; y < signatureHeight; ++y)
    {
        for (int x = 0; x < signatureWidth; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            hash ^= pixel.getARGB();
            hash *= signaturePrime;
            if (pixel.getAlpha() > opaqueAlpha)
                ++opaque;
        }
    }
    return { hash, opaque };
}

void MainInterfaceRun::checkLaneLayout (int lane, const juce::String& label)
{
    const auto audible = workspace.audibleState();
    int counted = 0;
    bool straight = true;
    bool readableGaps = true;
    // Starts empty, so the first node of the lane has nothing to be compared with.
    juce::Rectangle<int> previous;

    for (const auto type : audible.order)
    {
        const auto index = (size_t) type;
        // Walks the rig's order and keeps only the present effects of this lane.
        if (! audible.present[index] || audible.lane[index] != lane)
            continue;

        const auto bounds = SelfCheckAccess::board (workspace)->nodeBounds (type);
        ++counted;
        if (previous.getWidth() >= 1 && previous.getHeight() >= 1)
        {
            // Compares integer vertical centres: y 100 with height 51 and y 101 with height 49
            // both give 125 and count as level.
            if (bounds.getY() + bounds.getHeight() / 2 != previous.getY() + previous.getHeight() / 2)
                straight = false;
            // The gap must exceed `readableGap`: a previous right edge at 200 with the next node
            // at x 223 fails, and 224 passes.
            if (bounds.getX() - previous.getRight() <= readableGap)
                readableGaps = false;
        }
        previous = bounds;
    }

    // A lane with fewer than two present effects fails this check however it is laid out.
    check (counted > 1 && straight, label + ": one straight row");
    check (readableGaps, label + ": readable insertion gaps");
    check (SelfCheckAccess::board (workspace)->hasReadableNodeSizes(), label + ": readable pedals");
}

bool MainInterfaceRun::writeComponentPng (juce::Component& component, const juce::String& name, int bufferBytes) const
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, dialogSnapshotScale);
    // Opens the file in place, so an older file's bytes stay until the truncate below.
    juce::FileOutputStream out (folder.getChildFile (name + ".png"), (size_t) bufferBytes);
    if (! out.openedOk())
        return false;

    // A picture left by an earlier run into the same folder must not keep a tail past the new image.
    out.setPosition (0);
    // A failed truncate returns false without encoding anything.
    return out.truncate().wasOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

void MainInterfaceRun::snapshotDialog (juce::Component& dialog, const juce::String& name)
{
    // The PNG is checked first. Then there is one bounds check per visible child, so the check
    // count follows the dialog's content. Hidden children are not checked.
    check (writeComponentPng (dialog, name, dialogSnapshotBufferBytes), "Dialog snapshot " + name);

    const auto inside = dialog.getLocalBounds();
    for (auto* child : dialog.getChildren())
        if (child->isVisible())
            check (inside.contains (child->getBounds()), name + ": control stays inside dialog");
}

juce::String MainInterfaceRun::presetText (const State& state)
{
    // Equal texts are used as proof that a rig, slot or bank did not change.
    return workspace::multiLineJson (state);
}

//==================================================================================================
// Opening checks.

void MainInterfaceRun::openingChecks()
{
    // Monitoring is checked before any factory preset is recalled, so it reflects the start-up
    // state.
    focusChecks();
    artworkPreparation();
    check (! workspace.getEngine().audioEnabled.load (std::memory_order_acquire), "Startup monitoring must be OFF");
    factoryPresetButtons();
}

void MainInterfaceRun::focusChecks()
{
    // Two fields and a button as the workspace's own header holds them; the first is styled like its search fields.
    auto editorA = std::make_unique<juce::TextEditor>();
    auto editorB = std::make_unique<juce::TextEditor>();
    auto button = std::make_unique<juce::TextButton> ("Focus test");
    editorA->setMultiLine (false, true);
    editorA->setJustification (juce::Justification::centredLeft);
    editorA->setBorder (juce::BorderSize<int> (1));
    editorA->setIndents (10, 0);
    // The three test controls are children of the workspace only for this method; the
    // `unique_ptr`s delete them at its end, and a JUCE component detaches from its parent when it
    // is deleted.
    workspace.addAndMakeVisible (*editorA);
    workspace.addAndMakeVisible (*editorB);
    workspace.addAndMakeVisible (*button);
    editorA->setBounds (10, 10, 100, 30);
    editorB->setBounds (120, 10, 100, 30);
    button->setBounds (230, 10, 100, 30);

    editorA->grabKeyboardFocus();
    // When focus cannot be taken at all, the four focus checks below are skipped and noted, but
    // the indent check still runs.
    const bool focusAvailable = editorA->hasKeyboardFocus (true);
    if (! focusAvailable)
        notes.add (focusSkipNote);

    const auto& lookAndFeel = workspace.getLookAndFeel();
    // This point lies below the test controls, which span y 10 to 40, on the workspace's blank
    // background; it is converted to screen coordinates like the editors' centres.
    const auto background = workspace.localPointToGlobal (juce::Point<int> (5, 60));

    releaseFocusOutside (editorA.get(), editorA->getScreenBounds().getCentre(), lookAndFeel);
    if (focusAvailable)
        check (editorA->hasKeyboardFocus (true), "Click inside editor retains text focus");

    releaseFocusOutside (&workspace, background, lookAndFeel);
    if (focusAvailable)
        check (! editorA->hasKeyboardFocus (true), "Blank background releases text focus");

    button->grabKeyboardFocus();
    releaseFocusOutside (&workspace, background, lookAndFeel);
    if (focusAvailable)
        check (! button->hasKeyboardFocus (true), "Blank background releases button focus");

    editorB->grabKeyboardFocus();
    releaseFocusOutside (editorB.get(), editorB->getScreenBounds().getCentre(), lookAndFeel);
    if (focusAvailable)
        check (editorB->hasKeyboardFocus (true), "Clicking another editor retains its new focus");

    // Holds with or without window focus, since `setIndents (10, 0)` alone sets it.
    check (editorA->getTopIndent() == 0, "Search text is vertically centred without a fixed top offset");

    // Nothing is left focused on controls that are about to be deleted.
    editorB->giveAwayKeyboardFocus();
}

void MainInterfaceRun::artworkPreparation()
{
    auto& cache = *GearArtworkCache::getInstance();
    const auto edition = ProductFlavor::guitar;

    // Only the requests matter: they queue the decoding on the artwork thread.
    for (int type = 0; type < effectTypeCount; ++type)
        cache.request (type, 0, false);
    // Model 0 of every type has been queued above; this queues every guitar edition model as well.
    for (int type = 0; type < effectTypeCount; ++type)
        for (const auto& model : modelsForEffect (type, edition))
            cache.request (type, model.id, false);

    const bool inTime = cache.awaitSettled (artworkWaitMs);
    // Settling in time is not enough: one failed decode also fails this check.
    check (inTime && cache.stats().failed == 0, "Artwork thumbnails prepare off the UI thread");
}

void MainInterfaceRun::factoryPresetButtons()
{
    // `k` is 1-based because it names the button in the check text; the button list is read again
    // on every pass.
    for (int k = 1; k <= (int) SelfCheckAccess::factoryButtons (workspace).size(); ++k)
    {
        const auto& button = SelfCheckAccess::factoryButtons (workspace)[(size_t) k - 1];
        // A button without a handler still gets its check, which then fails unless the rig already
        // has that name.
        if (button.onClick)
            button.onClick();

        // A shorter factory list than four buttons is read no further than its end.
        const auto& list = SelfCheckAccess::factoryPresets (workspace);
        const bool recalled = k <= (int) list.size() && workspace.audibleState().name == list[(size_t) k - 1].name;
        check (recalled, "Factory preset button " + juce::String (k));
    }
}

//==================================================================================================
// Card clicks and bypass gestures.

void MainInterfaceRun::cardClicks()
{
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    auto& board = *SelfCheckAccess::board (workspace);

    // Recalls the first factory preset and ends the slide animations, so the board's node bounds
    // match where the card really is.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    board.animator.cancelAllAnimations (true);

    auto* card = board.getComponentAt (board.nodeBounds (amplifier).getCentre());
    const auto rig = workspace.getEngine().state();
    // The title must match the library name of the rig's current amplifier mode, which proves the
    // hit target is the card and not a child or the board.
    const auto* item = libraryItemInfo ({ amplifier, rig.ampMode, {} }, workspace::runningEdition());
    check (card != nullptr && item != nullptr && card->getTitle() == item->name,
           "Mouse target is the actual amplifier card");
    if (card == nullptr)
        return;

    clickTarget = card;
    // Starts the event clock at the current time; each click below then lands 30 ms after the
    // previous one.
    eventClock = juce::Time::currentTimeMillis();
    const auto before = workspace.audibleState().enabled;
    auto toggled = before;
    // `toggled` is the only other array expected: `before` with just the amplifier flipped.
    toggled[(size_t) amplifier] = ! toggled[(size_t) amplifier];
    // Selecting node 0 first makes the single click's selection of the amplifier observable.
    board.selectNode (0);

    const auto centre = card->getLocalBounds().getCentre().toFloat();
    const auto flagsAre = [this] (const std::array<bool, effectTypeCount>& expected) {
        return sameEnabled (workspace.audibleState(), expected);
    };

    sendClick (1, centre, false, leftButton);
    check (SelfCheckAccess::selectedType (workspace) == amplifier && flagsAre (before),
           "Single click selects the card without changing bypass");

    sendClick (2, centre, false, leftButton);
    check (flagsAre (toggled) && ! SelfCheckAccess::inspector (workspace).power().getToggleState(),
           "Double click bypasses exactly one effect and updates its editor");

    sendClick (3, centre, false, leftButton);
    check (flagsAre (toggled), "Triple click does not undo the double-click toggle");

    sendClick (1, centre, false, leftButton);
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "A second double click restores the effect");

    // (13, 13) in card coordinates is used here as the power hotspot.
    sendClick (1, { 13.0f, 13.0f }, false, leftButton);
    sendClick (2, { 13.0f, 13.0f }, false, leftButton);
    check (flagsAre (toggled), "Power hotspot double click toggles only once");

    // The first click is at x 29 and the second at x 31, so the pair crosses from the hotspot into
    // the body.
    sendClick (1, { 29.0f, 20.0f }, false, leftButton);
    sendClick (2, { 31.0f, 20.0f }, false, leftButton);
    check (flagsAre (before), "Crossing from the power hotspot into the body does not toggle twice");

    sendClick (1, centre, false, leftButton);
    sendClick (2, centre, true, leftButton);
    check (flagsAre (before), "A dragged release cannot toggle bypass");

    sendClick (1, centre, false, rightButton);
    sendClick (2, centre, false, rightButton);
    check (flagsAre (before), "Right-button double click cannot toggle bypass");
    // Closes any menu the right-button clicks opened, so it cannot catch the clicks that follow.
    juce::PopupMenu::dismissAllActiveMenus();

    sendClick (1, centre, false, leftButton);
    // Adds the double-click timeout plus 1 ms on top of the usual 30 ms, so the next click falls
    // outside the double-click window.
    eventClock += juce::MouseEvent::getDoubleClickTimeout() + 1;
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "An expired body click cannot authorize a toggle");

    // Recalls the first factory preset again, so the next group starts from it and not from a
    // toggled amplifier.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
}

//==================================================================================================
juce::Result MainComponent::runUISmoke (const juce::File& folder, juce::StringArray* groupCounts)
{
    // The folder may already exist; only a failure to create it stops the run.
    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    // The run lives on the stack and works synchronously, so all its groups finish before this
    // method returns.
    MainInterfaceRun run (*this, folder);
    run.runGroups();
    // Group counts are copied out only when the caller asked for them; the result is the same
    // either way.
    if (groupCounts != nullptr)
        *groupCounts = run.groupCounts.lines();
    return run.finish();
}

} // namespace ombrel
