/*
 * Drives the workspace through a scripted interface check: each group sets up a rig, works real
 * controls or calls their handlers, and records every outcome through `check`. `runGroups` calls
 * the groups in a fixed order, and some rely on state an earlier one leaves, such as the library
 * category `categoryRows` picks and `libraryDismissal` expects remembered. Snapshots are written
 * as PNG files into the run folder, and `finish` writes a text report there and turns any failure
 * into a failed result. Synthetic mouse events go straight to their target with a private clock,
 * so double-click timing follows that clock.
 */
#include "app/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/MainInterfaceRunSavedToneBench.h"
#include "app/MainInterfaceRunSupport.h"
#include "app/MainInterfaceRunToneBench.h"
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
#include <set>
#include <memory>

namespace ombrel
{
using namespace mainRun;

namespace
{
// Each finish writes the report into the run folder under this name, replacing any earlier one.
const juce::String reportFileName ("ui-smoke-report.txt");
// Last line of every report.
const juce::String reportClosing ("No audio routes changed; monitoring stayed disabled.");

// JUCE's modifier flag values for the left and right mouse buttons, passed to juce::ModifierKeys.
constexpr int leftButton = 16;
constexpr int rightButton = 32;
// Each synthetic click moves the private event clock on by this many milliseconds, much less than
// a double-click timeout.
constexpr juce::int64 clickSpacingMs = 30;

// Dialog pictures are taken at 1.5 times their size. The byte counts are buffer sizes for the PNG
// file stream.
constexpr float dialogSnapshotScale = 1.5f;
constexpr int dialogSnapshotBufferBytes = 32768;

// artworkSignature draws into a picture 120 wide and 160 high. The seed starts its hash and the
// prime multiplies it at each pixel.
constexpr int signatureWidth = 120;
constexpr int signatureHeight = 160;
constexpr std::uint64_t signatureSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t signaturePrime = 0x100000001b3ull;
// A pixel with alpha above 20 counts as opaque.
constexpr juce::uint8 opaqueAlpha = 20;

/** A gap narrower than this between two nodes of a lane leaves no room to drop an effect between them. */
constexpr int readableGap = 23;

// Longest wait, in milliseconds, for the artwork cache to settle.
constexpr double artworkWaitMs = 15000.0;

/** The chain holds at most this many effect types; the editor walk makes room below it. */
constexpr int mostPresentTypes = 32;
// rangeTolerance compares slider ranges with persisted ones, valueTolerance compares values and
// readout round trips, and probeFraction is where along its range each control is set.
constexpr double rangeTolerance = 0.001;
constexpr double valueTolerance = 0.02;
constexpr double probeFraction = 0.37;

// Added to the report instead of four failures when an editor cannot take keyboard focus.
const juce::String focusSkipNote ("SKIPPED four native keyboard-focus checks: window focus is unavailable (for "
                                  "example, a locked desktop). Recheck on an unlocked desktop.");

/** Controls of the editor for the types from Vibrato (18) on. */
constexpr std::array<int, effectTypeCount - 18> expandedControlCounts { 3, 2, 3, 4, 3, 2, 3, 2, 4,
                                                                         2, 7, 3, 3, 3, 5, 4, 1, 6 };
// The table holds one count per type from this type on: type 18 reads entry 0, type 19 entry 1,
// and so on.
constexpr int firstExpandedType = 18;

// Members whose sliders stand for named choices. Their readouts must round trip at every whole
// value.
bool isNamedSelector (float State::* member)
{
    return member == &State::synthWave || member == &State::arpPattern || member == &State::stutterDivision;
}

// Compares only the enabled flags, ignoring the rest of the state.
bool sameEnabled (const State& a, const std::array<bool, effectTypeCount>& flags)
{
    return a.enabled == flags;
}

// Number of entries the effect catalogue must list. A guide must be longer than shortGuide
// characters.
constexpr int catalogueSize = 36;
constexpr int shortGuide = 60;
// How far back the previous tap is placed before the checked one.
constexpr double tapIntervalMs = 620.0;
constexpr int tunerSnapshotBufferBytes = 16384;
// Longest wait for the tuner dialog to go after Escape.
constexpr double tunerCloseWaitMs = 3000.0;

/** A picture with no more opaque pixels than this shows nothing a player could tell apart. */
constexpr int visiblePixels = 100;
// Types below this number must have a photo asset in the cache. eqProbeFraction is where each EQ
// control is set.
constexpr int photographedTypes = 9;
constexpr double eqProbeFraction = 0.61;

/** True when both images hold the same pixels (two empty images included). */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Pictures of different sizes differ at once. Otherwise pixels are compared one by one,
    // stopping at the first mismatch.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** One row of the library search table: a filter, a category, the check and the results it expects. */
struct SearchRow
{
    // text is the filter, check the message recorded, and expected the exact ordered list of
    // types.
    const char* text;
    EffectCategory category;
    const char* check;
    std::vector<int> expected;
};

juce::String snapshotNameOf (int type)
{
    // The two-digit type number counted from 1, then the lowercase type name: type 4 gives "05-"
    // followed by its name.
    return juce::String (type + 1).paddedLeft ('0', 2) + "-" + juce::String (effectTypeName (type)).toLowerCase();
}
} // namespace

//==================================================================================================
void CheckRecorder::operator() (bool passed, const juce::String& text) const
{
    // Every check is counted, and only failed ones keep their text.
    ++*count;
    if (! passed)
        failures->add (text);
}

// Holds the workspace by reference, so the run must end before the workspace does.
MainInterfaceRun::MainInterfaceRun (MainComponent& ws, juce::File runFolder) : workspace (ws), folder (std::move (runFolder))
{
}

MainInterfaceRun::~MainInterfaceRun() = default;

// Groups run in this order. Several leave a rig, window size or library state that a later group
// starts from, so reordering them can change results.
void MainInterfaceRun::runGroups()
{
    openingChecks();
    cardClicks();
    effectEditors();
    librarySidebar();
    dragInsertion();
    tempoAndTrims();
    tunerDialogChecks();
    minimumWindowAndArtwork();
    parallelToggleAndDrag();
    moveEarlierAndCrowdedPath();
    parallelLayouts();
    portEditorChecks();
    scrolledChainDrags();
    splitOutputLayouts();
    outputWires();
    legacyConversion();
    linkedOutputs();
    serialInsertionCues();
    parallelLibraryTargets();
    bankNavigation();
    presetBarChecks();
    controllerChecks();
    portMeterReadings();
    frequencyGraphs();
    pedalFrequencyDetail();
    meterTiming();
    standAloneViews();
    curatedCollections();
    toneDestinations();
    presetLibraryDialog();
    toneAssistSuggestion();
    measurementContext();
    guitarSetupInputEq();
    libraryIconAndGuitarNode();
    previewOwnership();
    undoKeys (juce::ModifierKeys::commandModifier);
    auditionAndAdoption();
    replaceMode();
    changeAndCategories();
    placementBuilder();
    savedToneRecords();
    myEffectsTiles();
    startupToolDialogs();
    expressionStaging();
    denseChainAndFinalSnapshots();
}

juce::String MainInterfaceRun::reportText() const
{
    // The first line counts all checks and failures. Failure texts come next, then notes such as
    // skipped focus checks, then the closing line.
    juce::String report;
    report << checks << " UI checks, " << failures.size() << " failures.\n";
    report << failures.joinIntoString ("\n") << "\n";
    report << notes.joinIntoString ("\n");
    report << "\n" << reportClosing << "\n";
    return report;
}

juce::Result MainInterfaceRun::finish() const
{
    const auto report = reportText();
    // The report is written with CRLF line endings, and a failed write does not change the result.
    [[maybe_unused]] const bool written = folder.getChildFile (reportFileName).replaceWithText (report, false, false, "\r\n");
    // A failed result carries the whole report as its message.
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (report);
}

//==================================================================================================
void MainInterfaceRun::sendClick (int clicks, juce::Point<float> position, bool wasDragged, int modifierFlags)
{
    // The clock moves on even without a target, so skipped clicks still space out the later ones.
    eventClock += clickSpacingMs;
    if (clickTarget == nullptr)
        return;

    const auto time = juce::Time (eventClock);
    // One event serves down, up and, for two or more clicks, double click. All share the same time
    // and click count, as if the button went down and up at once.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                  juce::ModifierKeys (modifierFlags), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, clickTarget,
                                  clickTarget, time, position, time, clicks, wasDragged);
    clickTarget->mouseDown (event);
    clickTarget->mouseUp (event);
    if (clicks >= 2)
        clickTarget->mouseDoubleClick (event);
}

void MainInterfaceRun::placeAndSelect (int type, int model)
{
    const auto audible = workspace.audibleState();
    const auto index = (size_t) type;
    // In a parallel rig the type stays on its present lane; in a serial rig it goes to lane 0.
    const int lane = audible.parallel ? audible.lane[index] : 0;
    // A type already present passes its own type as the insertion point, and a missing type passes
    // -1.
    const int before = audible.present[index] ? type : -1;
    workspace.board->placeLibraryItem ({ type, model, {} }, lane, before, false);
    workspace.board->selectNode (type);
}

void MainInterfaceRun::takeSnapshot (const juce::String& name)
{
    const auto saved = workspace.saveSnapshot (folder.getChildFile (name + ".png"), juce::File(), false);
    check (saved.wasOk(), "Snapshot " + name + ": " + saved.getErrorMessage());
}

void MainInterfaceRun::clickBoardAt (juce::Point<int> position)
{
    // Unlike sendClick, this finds the real child under a board point, converts the point to that
    // child's coordinates and uses the current time.
    auto& board = *workspace.board;
    auto* target = board.getComponentAt (position);
    check (target != nullptr, "Rig dismissal has a real mouse target");
    if (target == nullptr)
        return;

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
    // Transparent ARGB picture, so pixels the artwork leaves untouched have alpha 0 and do not
    // count as opaque.
    juce::Image image (juce::Image::ARGB, signatureWidth, signatureHeight, true);
    {
        juce::Graphics g (image);
        drawGearArtwork (g, type, model, { 0.0f, 0.0f, (float) signatureWidth, (float) signatureHeight }, -1.0);
    }

    // Each pixel's ARGB is mixed in by exclusive or and then multiplied by the prime, so both the
    // colours and their order change the result.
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
    // Returns the hash and the count of opaque pixels. Callers use them to tell drawings apart and
    // to reject near-empty ones.
    return { hash, opaque };
}

void MainInterfaceRun::checkLaneLayout (int lane, const juce::String& label)
{
    // Walks the rig's order and keeps only the present types on the given lane.
    const auto audible = workspace.audibleState();
    int counted = 0;
    bool straight = true;
    bool readableGaps = true;
    juce::Rectangle<int> previous;

    for (const auto type : audible.order)
    {
        const auto index = (size_t) type;
        if (! audible.present[index] || audible.lane[index] != lane)
            continue;

        const auto bounds = workspace.board->nodeBounds (type);
        ++counted;
        // The first node meets an empty default rectangle, so comparisons start with the second
        // node.
        if (previous.getWidth() >= 1 && previous.getHeight() >= 1)
        {
            // Centres must match exactly in integer halves. A node 100 high at y 50 and one 101
            // high at y 50 both centre at 100.
            if (bounds.getY() + bounds.getHeight() / 2 != previous.getY() + previous.getHeight() / 2)
                straight = false;
            // The gap must exceed readableGap: a previous right edge at 200 passes with the next
            // left edge at 224 and fails at 223.
            if (bounds.getX() - previous.getRight() <= readableGap)
                readableGaps = false;
        }
        previous = bounds;
    }

    // A lane with one node or none fails the row check.
    check (counted > 1 && straight, label + ": one straight row");
    check (readableGaps, label + ": readable insertion gaps");
    check (workspace.board->hasReadableNodeSizes(), label + ": readable pedals");
}

bool MainInterfaceRun::writeComponentPng (juce::Component& component, const juce::String& name, int bufferBytes) const
{
    // The snapshot covers the whole component and its children, at dialogSnapshotScale.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, dialogSnapshotScale);
    juce::FileOutputStream out (folder.getChildFile (name + ".png"), (size_t) bufferBytes);
    if (! out.openedOk())
        return false;

    // A picture left by an earlier run into the same folder must not keep a tail past the new image.
    out.setPosition (0);
    return out.truncate().wasOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

void MainInterfaceRun::snapshotDialog (juce::Component& dialog, const juce::String& name)
{
    // After the picture, every visible direct child must lie inside the dialog's local bounds.
    check (writeComponentPng (dialog, name, dialogSnapshotBufferBytes), "Dialog snapshot " + name);

    const auto inside = dialog.getLocalBounds();
    for (auto* child : dialog.getChildren())
        if (child->isVisible())
            check (inside.contains (child->getBounds()), name + ": control stays inside dialog");
}

juce::String MainInterfaceRun::presetText (const State& state)
{
    return workspace::multiLineJson (state);
}

//==================================================================================================
// Opening checks.

void MainInterfaceRun::openingChecks()
{
    focusChecks();
    artworkPreparation();
    // Monitoring must still be off after startup and the focus and artwork checks.
    check (! workspace.engine.audioEnabled.load (std::memory_order_acquire), "Startup monitoring must be OFF");
    factoryPresetButtons();
}

void MainInterfaceRun::focusChecks()
{
    // Two fields and a button as the workspace's own header holds them; the first is styled like its search fields.
    auto editorA = std::make_unique<juce::TextEditor>();
    auto editorB = std::make_unique<juce::TextEditor>();
    auto button = std::make_unique<juce::TextButton> ("Focus test");
    // editorA takes the single-line, left-centred layout of a search field: a 1-pixel border, a
    // left indent of 10 and a top indent of 0.
    editorA->setMultiLine (false, true);
    editorA->setJustification (juce::Justification::centredLeft);
    editorA->setBorder (juce::BorderSize<int> (1));
    editorA->setIndents (10, 0);
    workspace.addAndMakeVisible (*editorA);
    workspace.addAndMakeVisible (*editorB);
    workspace.addAndMakeVisible (*button);
    editorA->setBounds (10, 10, 100, 30);
    editorB->setBounds (120, 10, 100, 30);
    button->setBounds (230, 10, 100, 30);

    editorA->grabKeyboardFocus();
    // Without keyboard focus the focus checks mean nothing. Those four are then skipped and a note
    // is added.
    const bool focusAvailable = editorA->hasKeyboardFocus (true);
    if (! focusAvailable)
        notes.add (focusSkipNote);

    const auto& lookAndFeel = workspace.getLookAndFeel();
    // A point on the workspace's own background, left of and below the test controls, which span y
    // 10 to 40.
    const auto background = workspace.localPointToGlobal (juce::Point<int> (5, 60));

    // A click inside the focused editor must keep its focus.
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

    // Runs even without focus: the top indent set to 0 must still be 0.
    check (editorA->getTopIndent() == 0, "Search text is vertically centred without a fixed top offset");

    editorB->giveAwayKeyboardFocus();
}

void MainInterfaceRun::artworkPreparation()
{
    auto& cache = *GearArtworkCache::getInstance();
    // The guitar edition's model list is requested, whatever edition is running.
    const auto edition = ProductFlavor::guitar;

    // Only the requests matter: they queue the decoding on the artwork thread.
    for (int type = 0; type < effectTypeCount; ++type)
        cache.request (type, 0, false);
    for (int type = 0; type < effectTypeCount; ++type)
        for (const auto& model : modelsForEffect (type, edition))
            cache.request (type, model.id, false);

    // awaitSettled waits up to artworkWaitMs. A timeout or any failed decode fails the check.
    const bool inTime = cache.awaitSettled (artworkWaitMs);
    check (inTime && cache.stats().failed == 0, "Artwork thumbnails prepare off the UI thread");
}

void MainInterfaceRun::factoryPresetButtons()
{
    // Button k is the k-th factory button, read at index k - 1.
    for (int k = 1; k <= (int) workspace.factoryButtons.size(); ++k)
    {
        const auto& button = workspace.factoryButtons[(size_t) k - 1];
        if (button.onClick)
            button.onClick();

        // A shorter factory list than four buttons is read no further than its end.
        const auto& list = workspace.factoryPresets;
        const bool recalled = k <= (int) list.size() && workspace.audibleState().name == list[(size_t) k - 1].name;
        check (recalled, "Factory preset button " + juce::String (k));
    }
}

//==================================================================================================
// Card clicks and bypass gestures.

void MainInterfaceRun::cardClicks()
{
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    auto& board = *workspace.board;

    // Starts from the first factory preset with animations completed, so card bounds are final.
    workspace.factoryButtons[0].onClick();
    board.animator.cancelAllAnimations (true);

    auto* card = board.getComponentAt (board.nodeBounds (amplifier).getCentre());
    const auto rig = workspace.engine.state();
    // The card's title must equal the library name of the amplifier model the engine runs now.
    const auto* item = libraryItemInfo ({ amplifier, rig.ampMode, {} }, workspace::runningEdition());
    check (card != nullptr && item != nullptr && card->getTitle() == item->name,
           "Mouse target is the actual amplifier card");
    if (card == nullptr)
        return;

    clickTarget = card;
    // The private clock starts at now, and sendClick advances it by 30 ms each time.
    eventClock = juce::Time::currentTimeMillis();
    const auto before = workspace.audibleState().enabled;
    auto toggled = before;
    toggled[(size_t) amplifier] = ! toggled[(size_t) amplifier];
    // Selecting node 0 first makes it observable that the single click selects the amplifier.
    board.selectNode (0);

    const auto centre = card->getLocalBounds().getCentre().toFloat();
    const auto flagsAre = [this] (const std::array<bool, effectTypeCount>& expected) {
        return sameEnabled (workspace.audibleState(), expected);
    };

    sendClick (1, centre, false, leftButton);
    check (workspace.selectedType == amplifier && flagsAre (before),
           "Single click selects the card without changing bypass");

    sendClick (2, centre, false, leftButton);
    check (flagsAre (toggled) && ! workspace.powerSwitch.getToggleState(),
           "Double click bypasses exactly one effect and updates its editor");

    // A third click in the same sequence must not toggle again.
    sendClick (3, centre, false, leftButton);
    check (flagsAre (toggled), "Triple click does not undo the double-click toggle");

    sendClick (1, centre, false, leftButton);
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "A second double click restores the effect");

    // A point near the card's top-left corner, on its power hotspot.
    sendClick (1, { 13.0f, 13.0f }, false, leftButton);
    sendClick (2, { 13.0f, 13.0f }, false, leftButton);
    check (flagsAre (toggled), "Power hotspot double click toggles only once");

    // The press lands at x 29 and the second click at x 31. Starting from the toggled flags, one
    // toggle must bring back the original flags, not two.
    sendClick (1, { 29.0f, 20.0f }, false, leftButton);
    sendClick (2, { 31.0f, 20.0f }, false, leftButton);
    check (flagsAre (before), "Crossing from the power hotspot into the body does not toggle twice");

    sendClick (1, centre, false, leftButton);
    // The second click is marked as dragged.
    sendClick (2, centre, true, leftButton);
    check (flagsAre (before), "A dragged release cannot toggle bypass");

    sendClick (1, centre, false, rightButton);
    sendClick (2, centre, false, rightButton);
    check (flagsAre (before), "Right-button double click cannot toggle bypass");
    // The right-button clicks may open a menu, which is dismissed before going on.
    juce::PopupMenu::dismissAllActiveMenus();

    sendClick (1, centre, false, leftButton);
    // The clock jumps past the double-click timeout, so the second click comes too late to pair
    // with the first.
    eventClock += juce::MouseEvent::getDoubleClickTimeout() + 1;
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "An expired body click cannot authorize a toggle");

    workspace.factoryButtons[0].onClick();
}

//==================================================================================================
// Effect editor controls and readouts.

void MainInterfaceRun::effectEditors()
{
    // Each type in turn is selected, placed if missing, probed and photographed.
    for (int type = 0; type < effectTypeCount; ++type)
        editEffect (type);

    workspace.factoryButtons[0].onClick();
    // The catalogue the library checks read; built here as a user's export would build it.
    [[maybe_unused]] const auto catalogue = effectCatalogJSON (workspace::runningEdition());

    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    const auto audible = workspace.audibleState();
    auto bypassed = audible;
    // The amplifier is forced present but bypassed for the snapshot. The saved state then goes
    // back and the view is refreshed.
    bypassed.present[(size_t) amplifier] = true;
    bypassed.enabled[(size_t) amplifier] = false;
    workspace.engine.setState (bypassed);
    workspace.board->selectNode (amplifier);
    takeSnapshot ("76-bypass-state");
    workspace.engine.setState (audible);
    workspace.refresh (true);
}

void MainInterfaceRun::editEffect (int type)
{
    const auto index = (size_t) type;
    const juce::String name (effectTypeName (type));
    auto& board = *workspace.board;

    board.selectNode (type);
    check (workspace.selectedType == type, "Select effect " + juce::String (type));

    if (const auto audible = workspace.audibleState(); ! audible.present[index])
    {
        // At the limit of 32 present types, the first other present type is removed to make room.
        if (std::count (audible.present.begin(), audible.present.end(), true) >= mostPresentTypes)
            for (int other = 0; other < effectTypeCount; ++other)
                if (other != type && audible.present[(size_t) other])
                {
                    board.removeEffect (other);
                    break;
                }
        // Placed on lane 0 with no insertion point.
        board.placeEffect (type, 0, -1);
    }

    check (workspace.parameterCount >= 1, "Effect exposes working controls: " + name);

    if (type >= firstExpandedType)
    {
        // For example, type 20 must show expandedControlCounts[2], which is 3.
        check (workspace.parameterCount == expandedControlCounts[index - firstExpandedType],
               "Expanded effect control count: " + name);
        check (workspace.audibleState().enabled[index], "Newly inserted effect starts active: " + name);

        bool selectorShown = false;
        // The synth shows its selector only while its wave value is 2 or below, and the NAM and
        // acoustic simulator types always show one. Every other expanded type must show none.
        if (type == static_cast<int> (EffectType::guitarSynth))
            selectorShown = workspace.effectEditorState().synthWave <= 2.0f;
        else if (type == static_cast<int> (EffectType::namZodod) || type == static_cast<int> (EffectType::acousticSimulator))
            selectorShown = true;
        check (workspace.modeBox.isVisible() == selectorShown,
               "Neon, NAM calibration and acoustic body expose their selectors");
    }

    const bool wasEnabled = workspace.audibleState().enabled[index];
    // The power switch is clicked twice: once to see bypass flip, once to restore it.
    workspace.powerSwitch.onClick();
    check (workspace.audibleState().enabled[index] != wasEnabled, "Bypass " + juce::String (type));
    workspace.powerSwitch.onClick();

    checkControls (type);

    if (type == static_cast<int> (EffectType::volume))
    {
        // Mode box id 1 must store curve 0 and id 2 curve 1, which leaves the rig on curve 1.
        workspace.modeBox.setSelectedId (1, juce::sendNotificationSync);
        check (workspace.audibleState().volumeCurve == 0, "Volume taper control");
        workspace.modeBox.setSelectedId (2, juce::sendNotificationSync);
        check (workspace.audibleState().volumeCurve == 1, "Volume taper control");
    }

    checkModelVoices (type);

    if (type == static_cast<int> (EffectType::delay))
        checkDelaySync();

    takeSnapshot (snapshotNameOf (type));
}

void MainInterfaceRun::checkControls (int type)
{
    const auto& rows = Preset::floatParameters();
    // Only the controls in use are checked, never more than the parameters array holds.
    for (int c = 0; c < workspace.parameterCount && c < (int) workspace.parameters.size(); ++c)
    {
        auto& control = workspace.parameters[(size_t) c];
        auto& slider = control.slider;
        const auto controlName = slider.getName();

        bool persisted = false;
        // The control's member must appear among the persisted float rows, and a match must carry
        // the same range within 0.001.
        for (const auto& row : rows)
        {
            if (row.member != control.member)
                continue;
            persisted = true;
            check (std::abs (slider.getMinimum() - row.minimum) < rangeTolerance
                       && std::abs (slider.getMaximum() - row.maximum) < rangeTolerance,
                   "Editor uses persisted range: " + controlName);
        }
        check (persisted, "Editor parameter is persistable: " + controlName);

        // For example, a control ranging from -24 to 24 is set to -24 + 0.37 × 48 = -6.24, and the
        // audible state must hold that within 0.02.
        probeControl (c, probeFraction, "Parameter ");

        // Readout round trips are checked only for expanded types.
        if (type < firstExpandedType)
            continue;

        const auto value = slider.getValue();
        check (std::abs (slider.getValueFromText (slider.getTextFromValue (value)) - value) < valueTolerance,
               "Expanded effect readout round trip: " + controlName);

        if (! isNamedSelector (control.member))
            continue;
        // Every whole value in a named selector's range must survive conversion to text and back
        // exactly.
        for (int i = (int) slider.getMinimum(); i <= (int) slider.getMaximum(); ++i)
            check (slider.getValueFromText (slider.getTextFromValue (i)) == (double) i,
                   "Named selector readout round trip: " + controlName);
    }
}

void MainInterfaceRun::probeControl (int control, double fraction, const juce::String& text)
{
    auto& parameter = workspace.parameters[(size_t) control];
    auto& slider = parameter.slider;
    // The old value goes back with a notification afterwards, so the rig returns to its earlier
    // state.
    const auto remembered = slider.getValue();
    slider.setValue (slider.getMinimum() + fraction * (slider.getMaximum() - slider.getMinimum()), juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    // A control without a member fails this check.
    check (parameter.member != nullptr && std::abs (audible.*(parameter.member) - slider.getValue()) < valueTolerance,
           text + parameter.label.getText());
    slider.setValue (remembered, juce::sendNotificationSync);
}

void MainInterfaceRun::checkModelVoices (int type)
{
    const auto models = modelsForEffect (type, ProductFlavor::guitar);
    for (const auto& model : models)
    {
        // External models are skipped, so only built-in ones are placed.
        if (model.external)
            continue;

        placeAndSelect (type, model.id);
        check (modelIdOf (workspace.audibleState(), type) == model.id, "Library voice " + juce::String (model.name));

        // A selector is expected always for NAM and the acoustic simulator, and for the guitar
        // synth only on models 0 to 2.
        const bool selectorExpected = type == static_cast<int> (EffectType::namZodod)
                                      || (type == static_cast<int> (EffectType::guitarSynth) && model.id < 3)
                                      || type == static_cast<int> (EffectType::acousticSimulator);
        check (workspace.modeBox.isVisible() == selectorExpected,
               "Library instruments retain only waveform, NAM calibration and acoustic body selectors");
    }
}

void MainInterfaceRun::checkDelaySync()
{
    auto& toggle = workspace.tempoSyncToggle;

    // The toggle state is set without a notification and onClick is then called directly, so the
    // handler reads the chosen state exactly once.
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    check (! workspace.audibleState().delaySync, "Delay free time");

    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    // Division id 3 must store division 2, which the check names as a dotted eighth.
    workspace.divisionBox.setSelectedId (3, juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    check (audible.delaySync && audible.delayDivision == 2, "Delay dotted eighth sync");
}

//==================================================================================================
// Effect catalogue, library sidebar and search.

void MainInterfaceRun::finishAnimations()
{
    // Completing every animation puts cards at their final bounds for the next measurement.
    workspace.board->animator.cancelAllAnimations (true);
}

void MainInterfaceRun::librarySidebar()
{
    catalogueChecks();
    categoryRows();
    libraryDismissal();
    librarySearch();
    // The library closes and animations finish, so later groups start from a closed library.
    workspace.board->showLibrary (false);
    finishAnimations();
}

void MainInterfaceRun::catalogueChecks()
{
    const auto edition = workspace::runningEdition();
    const auto catalogue = effectCatalogJSON (edition);
    const auto* effects = catalogue.getProperty ("effects", {}).getArray();
    check (effects != nullptr && effects->size() == catalogueSize, "Machine-readable catalogue contains every effect");

    for (int type = 0; type < effectTypeCount; ++type)
    {
        const auto& info = effectInfo (type, edition);
        // Every type needs a name other than "Effect", a summary, and a help text over 60
        // characters.
        check (juce::String (info.name) != "Effect" && juce::String (info.summary).isNotEmpty()
                   && juce::String (info.help).length() > shortGuide,
               "Effect has an original name, description and guide: " + juce::String (effectTypeName (type)));
    }
}

void MainInterfaceRun::categoryRows()
{
    auto& board = *workspace.board;
    // Opens the library at lane 0 with no insertion point.
    board.beginAddAt (0, -1);
    check (board.libraryCategory == EffectCategory::dynamics
               && board.filteredLibraryEffects() == std::vector<int> { 0, 1, 21, 25 },
           "Effect library opens with Dynamics selected instead of every pedal");
    check (board.categoryViewport.getRight() < board.cardViewport.getX(),
           "Category sidebar is separate from the pedal results on its right");

    // The rig text is kept so that category clicks can be shown to leave the rig alone.
    const auto rig = presetText (workspace.audibleState());
    auto* row = dynamic_cast<juce::Button*> (
        board.getComponentAt (board.libraryCategoryRowBounds (EffectCategory::driveAndFuzz).getCentre()));
    check (row != nullptr, "Drive category is a directly clickable sidebar row");
    if (row != nullptr && row->onClick)
        row->onClick();

    check (board.libraryCategory == EffectCategory::driveAndFuzz
               && board.filteredLibraryEffects() == std::vector<int> { 33, 2, 3, 16, 17, 20, 24 }
               && presetText (workspace.audibleState()) == rig,
           "Clicking the category row only changes the right-hand list");

    if (row != nullptr)
    {
        // The key goes to the row as the keyboard focus would deliver it.
        static_cast<juce::Component*> (row)->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        check (board.libraryCategory == EffectCategory::amps && board.filteredLibraryEffects() == std::vector<int> { 4 },
               "Keyboard Down moves to the next category and updates its results");
        // Back to Drive and Fuzz for the snapshot and for libraryDismissal, which expects this
        // category to be remembered.
        board.setLibraryCategory (EffectCategory::driveAndFuzz);
    }
    takeSnapshot ("74-category-sidebar-drive");

    for (const int width : { 1120, 1920 })
    {
        workspace.setSize (width, 850);
        finishAnimations();
        const auto inside = board.getLocalBounds();
        const auto sidebar = board.categoryViewport.getBounds();
        const auto results = board.cardViewport.getBounds();
        // A hidden sidebar or hidden results cannot overlap, so only two visible areas are tested
        // for intersection.
        const bool apart = ! isVisibleArea (sidebar) || ! isVisibleArea (results) || ! sidebar.intersects (results);
        check (inside.contains (sidebar) && inside.contains (results) && apart,
               "Sidebar and results stay separate at width " + juce::String (width));
    }
    // Back to the 1280 by 850 window that later groups use.
    workspace.setSize (1280, 850);
}

void MainInterfaceRun::libraryDismissal()
{
    auto& board = *workspace.board;
    const auto rig = presetText (workspace.audibleState());

    // With the library open, a click at the centre of port 0 must only dismiss it.
    clickBoardAt (board.portBounds (0).getCentre());
    check (! board.libraryOpen && workspace.selectedPort < 0 && presetText (workspace.audibleState()) == rig,
           "Clicking Input outside the library dismisses without changing the rig or selecting the port");

    board.beginAddAt (0, -1);
    check (board.libraryCategory == EffectCategory::driveAndFuzz, "Reopening remembers the selected sidebar category");

    finishAnimations();
    constexpr int gate = static_cast<int> (EffectType::gate);
    const auto gateBounds = board.nodeBounds (gate);
    // A point 15 left of the gate node's right edge and 13 below its top, over its remove icon.
    clickBoardAt ({ gateBounds.getRight() - 15, gateBounds.getY() + 13 });
    const auto audible = workspace.audibleState();
    check (! board.libraryOpen && audible.present[(size_t) gate] && presetText (audible) == rig,
           "An outside click over a remove icon only dismisses the library");

    board.beginAddAt (0, -1);
    auto* add = dynamic_cast<juce::Button*> (board.getComponentAt (board.addButtonBounds (0).getCentre()));
    check (add != nullptr, "Inline Add remains reachable while the library is open");
    if (add != nullptr && add->onClick)
        add->onClick();
    check (board.libraryOpen, "Intentional Add keeps the library open for retargeting");
}

void MainInterfaceRun::librarySearch()
{
    auto& board = *workspace.board;

    std::set<int> reachable;
    // Categories 1 to 13 together must reach every type, and the All row must not show in the
    // sidebar.
    for (int category = 1; category <= 13; ++category)
    {
        board.setLibraryFilter ({}, static_cast<EffectCategory> (category));
        for (const auto type : board.filteredLibraryEffects())
            reachable.insert (type);
    }
    check ((int) reachable.size() == effectTypeCount && ! isVisibleArea (board.libraryCategoryRowBounds (EffectCategory::allEffects)),
           "All effects remain reachable through categories without an All sidebar row");

    const auto searchRow = [this, &board] (const SearchRow& row) {
        board.setLibraryFilter (row.text, row.category);
        check (board.filteredLibraryEffects() == row.expected, row.check);
    };

    searchRow ({ "", EffectCategory::pitchAndOctave, "Pitch and Octave category exposes Undertone", { 26 } });
    takeSnapshot ("67-library-pitch-category");

    // Expected lists are exact and ordered. An unmatched phrase expects an empty list.
    const SearchRow rows[] {
        { "", EffectCategory::modulation, "Modulation category includes the original and expanded voices",
          { 9, 10, 11, 12, 13, 14, 18, 19, 27 } },
        { "stereo existing", EffectCategory::utility, "Library search finds Stereo Width by its documented function", { 23 } },
        { "zzzz-no-pedal-match", EffectCategory::allEffects, "An unmatched library phrase is safe", {} },
        { "limiter", EffectCategory::dynamics, "Effect names find expanded library entries", { 25 } },
    };
    for (const auto& row : rows)
        searchRow (row);

    board.setLibraryFilter ({}, EffectCategory::modulation);
    takeSnapshot ("68-library-modulation-category");
    searchRow ({ "", EffectCategory::synthAndGames, "Synth and Games category contains all four audio effects",
                 { 28, 29, 30, 31 } });
    takeSnapshot ("69-library-synth-games-category");
    // Leaves the filter empty on All effects.
    board.setLibraryFilter ({}, EffectCategory::allEffects);
}

//==================================================================================================
// Drag insertion, parallel paths and inline add.

void MainInterfaceRun::dragInsertion()
{
    livePreview();
    parallelDrops();
    inlineAdd();
}

void MainInterfaceRun::livePreview()
{
    constexpr int compressor = static_cast<int> (EffectType::compressor);
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    auto& board = *workspace.board;

    const auto before = workspace.audibleState();
    const auto compressorBounds = board.nodeBounds (compressor);
    const auto ampCentre = board.nodeBounds (amplifier).getCentre();
    // Drags type 0 to 15 pixels left of the amplifier's centre.
    const auto drag = boardDrag (board, 0, { ampCentre.x - 15, ampCentre.y });

    board.itemDragEnter (drag);
    check (board.dropLane >= 0 && isVisibleArea (board.previewSlotBounds), "Dragging opens a real insertion slot");
    check (board.animator.isAnimating() && board.nodeDestinationBounds (compressor) != compressorBounds,
           "Neighbouring cards shift during drag before drop");
    const auto during = workspace.audibleState();
    // Only the preview moves: the order and lanes of the audible state stay as before.
    check (during.order == before.order && during.lane == before.lane, "Drag preview leaves audio graph unchanged");
    takeSnapshot ("19-live-drag-gap");

    board.itemDragExit (drag);
    finishAnimations();
    check (board.dropLane < 0 && board.nodeBounds (compressor) == compressorBounds,
           "Cancelled drag restores original card positions");
}

void MainInterfaceRun::parallelDrops()
{
    // Lane 2 is Path B in these checks.
    constexpr auto lanePathB = 2;
    constexpr int reverb = static_cast<int> (EffectType::reverb);
    auto& board = *workspace.board;

    board.addParallelPath();
    auto audible = workspace.audibleState();
    check (audible.parallel && audible.lane[(size_t) EffectType::cabinet] == 0 && audible.lane[(size_t) EffectType::delay] == 1
               && audible.splitOutputs && audible.routeA == 1 && audible.routeB == 2 && audible.branchBLevel == 1.0f
               && audible.branchALevel == 1.0f,
           "Add Parallel creates separate A/Out1 and B/Out2 with unity branch levels");
    takeSnapshot ("20-add-parallel");

    const auto split = workspace.audibleState();
    // Reverb is dragged to the centre of Path B's lane. Entering only previews, and the drop moves
    // it.
    const auto toPathB = boardDrag (board, reverb, board.laneBounds[lanePathB].getCentre());
    board.itemDragEnter (toPathB);
    check (workspace.audibleState().lane == split.lane, "Cross-path preview leaves routing unchanged until drop");
    board.itemDropped (toPathB);
    audible = workspace.audibleState();
    check (audible.lane[(size_t) reverb] == lanePathB && audible.branchALevel == 1.0f && audible.branchBLevel == 1.0f,
           "First B-path drop keeps each separate output at unity");
    takeSnapshot ("21-simple-parallel");

    // Resets to the first factory preset, a serial rig, before dropping below the chain.
    workspace.factoryButtons[0].onClick();
    finishAnimations();
    const auto belowChain = boardDrag (board, reverb, board.parallelZoneBounds.getCentre());
    board.itemDragEnter (belowChain);
    check (! workspace.audibleState().parallel && board.dropLane >= 0,
           "Below-chain preview offers parallel without changing sound");
    takeSnapshot ("22-create-parallel-preview");
    board.itemDropped (belowChain);
    audible = workspace.audibleState();
    check (audible.parallel && audible.lane[(size_t) reverb] == lanePathB, "Dropping below the chain creates Path B");
}

void MainInterfaceRun::inlineAdd()
{
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    constexpr int equalizer = static_cast<int> (EffectType::equalizer);
    constexpr int delay = static_cast<int> (EffectType::delay);
    auto& board = *workspace.board;

    workspace.factoryButtons[0].onClick();
    finishAnimations();
    check (isVisibleArea (board.addButtonBounds (0)), "Serial line has an inline add button");

    // Insertion point before the amplifier on lane 0.
    board.beginAddAt (0, amplifier);
    check (board.libraryOpen, "Inline add opens the pedal library");
    board.addFromLibrary (equalizer);
    auto audible = workspace.audibleState();
    // The EQ must sit directly before the amplifier in the order.
    const auto eq = std::find (audible.order.begin(), audible.order.end(), equalizer);
    check (audible.present[(size_t) equalizer] && eq != audible.order.end() && std::next (eq) != audible.order.end()
               && *std::next (eq) == amplifier,
           "Library click inserts EQ at the requested gap before amp");
    finishAnimations();
    check (! board.libraryOpen && isVisibleArea (board.gapBounds (amplifier)),
           "Insertion closes library and keeps a clickable gap");
    takeSnapshot ("24-inline-insert-eq");

    // Splitting before the amplifier must leave the EQ on lane 0 and put the amplifier on lane 1.
    board.createParallelBefore (amplifier);
    const auto split = workspace.audibleState();
    check (split.parallel && split.lane[(size_t) equalizer] == 0 && split.lane[(size_t) amplifier] == 1 && split.splitOutputs
               && split.branchBLevel == 1.0f,
           "Gap parallel command creates separate outputs at the chosen connection");

    // A second split and an extra path must leave lanes and order unchanged.
    board.createParallelBefore (static_cast<int> (EffectType::overdrive));
    board.addParallelPath();
    audible = workspace.audibleState();
    check (audible.lane == split.lane && audible.order == split.order, "Only one parallel split is allowed");

    finishAnimations();
    check (isVisibleArea (board.addButtonBounds (1)) && isVisibleArea (board.addButtonBounds (2)),
           "Both parallel paths expose inline add buttons");

    // Lane 2 with no insertion point.
    board.beginAddAt (2, -1);
    board.addFromLibrary (delay);
    audible = workspace.audibleState();
    check (audible.lane[(size_t) delay] == 2 && audible.branchBLevel == 1.0f,
           "Path B add button targets Path B and activates its first effect");
    finishAnimations();
    takeSnapshot ("25-inline-parallel-add");
    workspace.factoryButtons[0].onClick();
}

//==================================================================================================
// Effect movement, whole-BPM tempo, tap tempo and trims.

void MainInterfaceRun::tempoAndTrims()
{
    const auto before = workspace.audibleState();

    // Moves the effect at order position 0 to position 7 and back. The first move must still be
    // animating when checked.
    workspace.moveEffect (0, 7);
    check (workspace.audibleState().order[7] == before.order[0], "Move first effect to last");
    check (workspace.board->animator.isAnimating(), "Effect movement animates before settling");
    workspace.moveEffect (7, 0);
    check (workspace.audibleState().order == before.order, "Restore chain order");
    finishAnimations();

    auto& tempo = workspace.tempoSlider;
    // 96.5 must store 97 and show no decimal point.
    tempo.setValue (96.5, juce::sendNotificationSync);
    check (workspace.audibleState().bpm == 97.0f && ! tempo.getTextFromValue (tempo.getValue()).contains ("."),
           "Tempo uses whole BPM");

    // The previous tap is placed 620 ms back, about 96.8 beats per minute for one beat, so a whole
    // result shows the tap rounds.
    workspace.lastTapMs = juce::Time::getMillisecondCounterHiRes() - tapIntervalMs;
    workspace.tapTempo (0.0);
    const auto bpm = workspace.audibleState().bpm;
    check (bpm == std::round (bpm), "Tap tempo rounds to whole BPM");

    workspace.inputTrimSlider.setValue (-4.0, juce::sendNotificationSync);
    workspace.outputSlider.setValue (-20.0, juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    check (audible.inputDb == -4.0f && audible.outputDb == -20.0f, "Input/output trim controls");
}

//==================================================================================================
// Tuner dialog.

void MainInterfaceRun::tunerDialogChecks()
{
    auto& engine = workspace.engine;
    // The open tuner dialog is looked up each time, because closing destroys it.
    const auto tuner = [this] { return SelfCheckAccess::tools (workspace).find<TunerDialog> (ToolWindows::Tool::tuner); };
    // The header tuner button opens the tuner in mode 0, which mutes.
    workspace.tunerButton.onClick();
    check (engine.tunerMute.load(), "Tuner mutes effect output");
    check (tuner() != nullptr && tuner()->isVisible(), "Tuner opens a separate dialog");

    auto* panel = tuner() != nullptr ? tuner()->panel : nullptr;
    bool written = false;
    if (panel != nullptr)
    {
        // A fixed reading of 440 at full confidence for the snapshot.
        panel->setReading (440.0f, 1.0f);
        written = writeComponentPng (*panel, "17-tuner-dialog", tunerSnapshotBufferBytes);
    }
    check (written, "Tuner dialog snapshot");

    // Mode 1 is dry input (bypass on, mute off), and mode 2 is the full rig (both off).
    if (panel != nullptr)
        panel->setOutputMode (1);
    check (engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner dry bypass output");
    if (panel != nullptr)
        panel->setOutputMode (2);
    check (! engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner keep effects output");

    if (auto* open = tuner())
    {
        // The dialog asks its owner to close it once its own handler has returned: that message is delivered here.
        open->escapeKeyPressed();
        // The close is posted, so the message loop runs in 5 ms slices until the dialog is gone or
        // 3 seconds pass.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + tunerCloseWaitMs;
        while (tuner() != nullptr && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    check (tuner() == nullptr, "Escape closes tuner dialog");
    // The flags the tuner found when this group opened it, both off, must be back.
    check (! engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner close restores output state");

    // With bypass on before opening, closing must turn bypass back on, even though opening
    // switched to mode 0.
    engine.tunerBypass.store (true);
    workspace.showTuner();
    workspace.closeTuner();
    check (engine.tunerBypass.load(), "Tuner close restores prior dry bypass");

    engine.tunerBypass.store (false);
    workspace.factoryButtons[0].onClick();
    workspace.board->selectNode (static_cast<int> (EffectType::amplifier));
}

//==================================================================================================
// Minimum window and artwork distinctness.

void MainInterfaceRun::minimumWindowAndArtwork()
{
    minimumWindow();
    artworkOfAllTypes();
    modelSnapshots();
    delayAndReverbModes();
    equalizerModels();
}

void MainInterfaceRun::minimumWindow()
{
    workspace.setMessage ("UI smoke test  /  Audio monitoring remains off.", false);
    // The minimum window size. Every visible, non-empty child must fit inside it.
    workspace.setSize (1120, 800);

    const auto inside = workspace.getLocalBounds();
    for (auto* child : workspace.getChildren())
        if (child->isVisible() && child->getWidth() >= 1 && child->getHeight() >= 1)
            check (inside.contains (child->getBounds()), "Visible control out of bounds: " + child->getName());

    for (int c = 0; c < workspace.parameterCount && c < (int) workspace.parameters.size(); ++c)
    {
        auto& slider = workspace.parameters[(size_t) c].slider;
        const auto name = slider.getName();
        // The knob face (the height minus the readout text, or the width, whichever is smaller)
        // must reach smallestKnob.
        check (std::min (slider.getHeight() - knobTextHeight, slider.getWidth()) >= smallestKnob,
               "Minimum usable rotary control size: " + name);
        const auto value = slider.getValue();
        check (std::abs (slider.getValueFromText (slider.getTextFromValue (value)) - value) <= valueTolerance,
               "Display value round trip: " + name);
    }

    takeSnapshot ("09-minimum-window");
    workspace.setSize (1280, 850);
}

void MainInterfaceRun::artworkOfAllTypes()
{
    auto& cache = *GearArtworkCache::getInstance();
    std::vector<std::uint64_t> seen;
    for (int type = 0; type < effectTypeCount; ++type)
    {
        const juce::String name (effectTypeName (type));
        // Only types below 9 are checked for a photo asset.
        if (type < photographedTypes)
            check (cache.request (type, 0, false).isValid(), "Original photo asset: " + name);

        const auto [hash, opaque] = artworkSignature (type, 0);
        // Each drawing needs more than 100 opaque pixels and a hash that no earlier type produced.
        check (opaque > visiblePixels && std::find (seen.begin(), seen.end(), hash) == seen.end(),
               "Visible distinct hardware artwork: " + name);
        seen.push_back (hash);
    }

    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    constexpr int cabinet = static_cast<int> (EffectType::cabinet);
    check (cache.request (amplifier, 1, false).isValid() && cache.request (amplifier, 2, false).isValid()
               && cache.request (cabinet, 1, false).isValid(),
           "Distinct amp and cabinet voice assets");
}

void MainInterfaceRun::modelSnapshots()
{
    struct Row
    {
        int type, model;
        const char* snapshot;
    };
    // Rows for models 1 and 2 use the type that the preceding model 0 row selected, so each type's
    // model 0 row must come first.
    const Row rows[] { { 4, 0, "10a-amp-clean" },
                       { 4, 1, "10b-amp-edge" },
                       { 4, 2, "10c-amp-lead" },
                       { 5, 0, "10d-cab-open212" },
                       { 5, 1, "10e-cab-closed412" } };

    for (const auto& row : rows)
    {
        if (row.model == 0)
            workspace.board->selectNode (row.type);
        placeAndSelect (workspace.selectedType, row.model);
        takeSnapshot (row.snapshot);
    }
}

void MainInterfaceRun::delayAndReverbModes()
{
    auto& cache = *GearArtworkCache::getInstance();
    for (const int type : { static_cast<int> (EffectType::delay), static_cast<int> (EffectType::reverb) })
    {
        workspace.board->selectNode (type);
        const auto first = cache.request (type, 0, false);
        const auto second = cache.request (type, 1, false);
        // The cached pictures of the first two models must both load and differ pixel by pixel.
        check (first.isValid() && second.isValid() && ! samePixels (first, second), "Distinct delay/reverb mode artwork");

        std::vector<std::uint64_t> seen;
        // i counts 1 to 4 for the names, and the model is i - 1.
        for (int i = 1; i <= 4; ++i)
        {
            const auto [hash, opaque] = artworkSignature (type, i - 1);
            check (opaque > visiblePixels && std::find (seen.begin(), seen.end(), hash) == seen.end(),
                   "Distinct rendered voice " + juce::String (effectTypeName (type)) + " " + juce::String (i));
            seen.push_back (hash);
            placeAndSelect (type, i - 1);
            takeSnapshot ("23-effect-" + juce::String (type) + "-mode-" + juce::String (i));
        }
    }
}

void MainInterfaceRun::equalizerModels()
{
    constexpr int equalizer = static_cast<int> (EffectType::equalizer);
    auto& cache = *GearArtworkCache::getInstance();
    workspace.board->selectNode (equalizer);

    for (int i = 1; i <= 3; ++i)
    {
        const int model = i - 1;
        placeAndSelect (equalizer, model);
        // Models 0 and 1 must show six controls and model 2 five.
        check (workspace.parameterCount == (model < 2 ? 6 : 5), "EQ parameter layout " + juce::String (i));
        check (cache.request (equalizer, model, false).isValid(), "Distinct EQ photo " + juce::String (i));

        for (int c = 0; c < workspace.parameterCount && c < (int) workspace.parameters.size(); ++c)
            probeControl (c, eqProbeFraction, "EQ parameter ");
        takeSnapshot ("18-eq-model-" + juce::String (i));
    }
}

//==================================================================================================
juce::Result MainComponent::runUISmoke (const juce::File& folder)
{
    // A folder that cannot be created ends the run before any check.
    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    // The run lives only for this call, and its result is the one finish returns.
    MainInterfaceRun run (*this, folder);
    run.runGroups();
    return run.finish();
}

} // namespace ombrel
