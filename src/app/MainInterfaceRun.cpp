#include "app/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ModelDefaults.h"
#include "model/Preset.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>
#include <memory>

namespace ombrel
{
namespace
{
const juce::String reportFileName ("ui-smoke-report.txt");
const juce::String reportClosing ("No audio routes changed; monitoring stayed disabled.");

constexpr int leftButton = 16;
constexpr int rightButton = 32;
constexpr juce::int64 clickSpacingMs = 30;

constexpr float dialogSnapshotScale = 1.5f;
constexpr int dialogSnapshotBufferBytes = 32768;

constexpr int signatureWidth = 120;
constexpr int signatureHeight = 160;
constexpr std::uint64_t signatureSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t signaturePrime = 0x100000001b3ull;
constexpr juce::uint8 opaqueAlpha = 20;

/** A gap narrower than this between two nodes of a lane leaves no room to drop an effect between them. */
constexpr int readableGap = 23;

constexpr double artworkWaitMs = 15000.0;

/** The chain holds at most this many effect types; the editor walk makes room below it. */
constexpr int mostPresentTypes = 32;
constexpr double rangeTolerance = 0.001;
constexpr double valueTolerance = 0.02;
constexpr double probeFraction = 0.37;

const juce::String focusSkipNote ("SKIPPED four native keyboard-focus checks: window focus is unavailable (for "
                                  "example, a locked desktop). Recheck on an unlocked desktop.");

/** Controls of the editor for the types from Vibrato (18) on. */
constexpr std::array<int, effectTypeCount - 18> expandedControlCounts { 3, 2, 3, 4, 3, 2, 3, 2, 4,
                                                                         2, 7, 3, 3, 3, 5, 4, 1, 6 };
constexpr int firstExpandedType = 18;

bool isNamedSelector (float State::* member)
{
    return member == &State::synthWave || member == &State::arpPattern || member == &State::stutterDivision;
}

bool sameEnabled (const State& a, const std::array<bool, effectTypeCount>& flags)
{
    return a.enabled == flags;
}

juce::String snapshotNameOf (int type)
{
    return juce::String (type + 1).paddedLeft ('0', 2) + "-" + juce::String (effectTypeName (type)).toLowerCase();
}
} // namespace

//==================================================================================================
void CheckRecorder::operator() (bool passed, const juce::String& text) const
{
    ++*count;
    if (! passed)
        failures->add (text);
}

MainInterfaceRun::MainInterfaceRun (MainComponent& ws, juce::File runFolder) : workspace (ws), folder (std::move (runFolder))
{
}

void MainInterfaceRun::runGroups()
{
    openingChecks();
    cardClicks();
    effectEditors();
}

juce::String MainInterfaceRun::reportText() const
{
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
    [[maybe_unused]] const bool written = folder.getChildFile (reportFileName).replaceWithText (report, false, false, "\r\n");
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (report);
}

//==================================================================================================
void MainInterfaceRun::sendClick (int clicks, juce::Point<float> position, bool wasDragged, int modifierFlags)
{
    eventClock += clickSpacingMs;
    if (clickTarget == nullptr)
        return;

    const auto time = juce::Time (eventClock);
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
    const int lane = audible.parallel ? audible.lane[index] : 0;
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
    juce::Image image (juce::Image::ARGB, signatureWidth, signatureHeight, true);
    {
        juce::Graphics g (image);
        drawGearArtwork (g, type, model, { 0.0f, 0.0f, (float) signatureWidth, (float) signatureHeight }, -1.0);
    }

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
    juce::Rectangle<int> previous;

    for (const auto type : audible.order)
    {
        const auto index = (size_t) type;
        if (! audible.present[index] || audible.lane[index] != lane)
            continue;

        const auto bounds = workspace.board->nodeBounds (type);
        ++counted;
        if (previous.getWidth() >= 1 && previous.getHeight() >= 1)
        {
            if (bounds.getY() + bounds.getHeight() / 2 != previous.getY() + previous.getHeight() / 2)
                straight = false;
            if (bounds.getX() - previous.getRight() <= readableGap)
                readableGaps = false;
        }
        previous = bounds;
    }

    check (counted > 1 && straight, label + ": one straight row");
    check (readableGaps, label + ": readable insertion gaps");
    check (workspace.board->hasReadableNodeSizes(), label + ": readable pedals");
}

void MainInterfaceRun::snapshotDialog (juce::Component& dialog, const juce::String& name)
{
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, dialogSnapshotScale);
    bool written = false;
    {
        juce::FileOutputStream out (folder.getChildFile (name + ".png"), dialogSnapshotBufferBytes);
        if (out.openedOk())
        {
            // A snapshot left by an earlier run into the same folder must not keep a tail past the new image.
            out.setPosition (0);
            written = out.truncate().wasOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    check (written, "Dialog snapshot " + name);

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
    check (! workspace.engine.audioEnabled.load (std::memory_order_acquire), "Startup monitoring must be OFF");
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
    workspace.addAndMakeVisible (*editorA);
    workspace.addAndMakeVisible (*editorB);
    workspace.addAndMakeVisible (*button);
    editorA->setBounds (10, 10, 100, 30);
    editorB->setBounds (120, 10, 100, 30);
    button->setBounds (230, 10, 100, 30);

    editorA->grabKeyboardFocus();
    const bool focusAvailable = editorA->hasKeyboardFocus (true);
    if (! focusAvailable)
        notes.add (focusSkipNote);

    const auto& lookAndFeel = workspace.getLookAndFeel();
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

    check (editorA->getTopIndent() == 0, "Search text is vertically centred without a fixed top offset");

    editorB->giveAwayKeyboardFocus();
}

void MainInterfaceRun::artworkPreparation()
{
    auto& cache = *GearArtworkCache::getInstance();
    const auto edition = ProductFlavor::guitar;

    // Only the requests matter: they queue the decoding on the artwork thread.
    for (int type = 0; type < effectTypeCount; ++type)
        cache.request (type, 0, false);
    for (int type = 0; type < effectTypeCount; ++type)
        for (const auto& model : modelsForEffect (type, edition))
            cache.request (type, model.id, false);

    const bool inTime = cache.awaitSettled (artworkWaitMs);
    check (inTime && cache.stats().failed == 0, "Artwork thumbnails prepare off the UI thread");
}

void MainInterfaceRun::factoryPresetButtons()
{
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

    workspace.factoryButtons[0].onClick();
    board.animator.cancelAllAnimations (true);

    auto* card = board.getComponentAt (board.nodeBounds (amplifier).getCentre());
    const auto rig = workspace.engine.state();
    const auto* item = libraryItemInfo ({ amplifier, rig.ampMode, {} }, workspace::runningEdition());
    check (card != nullptr && item != nullptr && card->getTitle() == item->name,
           "Mouse target is the actual amplifier card");
    if (card == nullptr)
        return;

    clickTarget = card;
    eventClock = juce::Time::currentTimeMillis();
    const auto before = workspace.audibleState().enabled;
    auto toggled = before;
    toggled[(size_t) amplifier] = ! toggled[(size_t) amplifier];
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

    sendClick (3, centre, false, leftButton);
    check (flagsAre (toggled), "Triple click does not undo the double-click toggle");

    sendClick (1, centre, false, leftButton);
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "A second double click restores the effect");

    sendClick (1, { 13.0f, 13.0f }, false, leftButton);
    sendClick (2, { 13.0f, 13.0f }, false, leftButton);
    check (flagsAre (toggled), "Power hotspot double click toggles only once");

    sendClick (1, { 29.0f, 20.0f }, false, leftButton);
    sendClick (2, { 31.0f, 20.0f }, false, leftButton);
    check (flagsAre (before), "Crossing from the power hotspot into the body does not toggle twice");

    sendClick (1, centre, false, leftButton);
    sendClick (2, centre, true, leftButton);
    check (flagsAre (before), "A dragged release cannot toggle bypass");

    sendClick (1, centre, false, rightButton);
    sendClick (2, centre, false, rightButton);
    check (flagsAre (before), "Right-button double click cannot toggle bypass");
    juce::PopupMenu::dismissAllActiveMenus();

    sendClick (1, centre, false, leftButton);
    eventClock += juce::MouseEvent::getDoubleClickTimeout() + 1;
    sendClick (2, centre, false, leftButton);
    check (flagsAre (before), "An expired body click cannot authorize a toggle");

    workspace.factoryButtons[0].onClick();
}

//==================================================================================================
// Effect editor controls and readouts.

void MainInterfaceRun::effectEditors()
{
    for (int type = 0; type < effectTypeCount; ++type)
        editEffect (type);

    workspace.factoryButtons[0].onClick();
    // The catalogue the library checks read; built here as a user's export would build it.
    [[maybe_unused]] const auto catalogue = effectCatalogJSON (workspace::runningEdition());

    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    const auto audible = workspace.audibleState();
    auto bypassed = audible;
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
        if (std::count (audible.present.begin(), audible.present.end(), true) >= mostPresentTypes)
            for (int other = 0; other < effectTypeCount; ++other)
                if (other != type && audible.present[(size_t) other])
                {
                    board.removeEffect (other);
                    break;
                }
        board.placeEffect (type, 0, -1);
    }

    check (workspace.parameterCount >= 1, "Effect exposes working controls: " + name);

    if (type >= firstExpandedType)
    {
        check (workspace.parameterCount == expandedControlCounts[index - firstExpandedType],
               "Expanded effect control count: " + name);
        check (workspace.audibleState().enabled[index], "Newly inserted effect starts active: " + name);

        bool selectorShown = false;
        if (type == static_cast<int> (EffectType::guitarSynth))
            selectorShown = workspace.effectEditorState().synthWave <= 2.0f;
        else if (type == static_cast<int> (EffectType::namZodod) || type == static_cast<int> (EffectType::acousticSimulator))
            selectorShown = true;
        check (workspace.modeBox.isVisible() == selectorShown,
               "Neon, NAM calibration and acoustic body expose their selectors");
    }

    const bool wasEnabled = workspace.audibleState().enabled[index];
    workspace.powerSwitch.onClick();
    check (workspace.audibleState().enabled[index] != wasEnabled, "Bypass " + juce::String (type));
    workspace.powerSwitch.onClick();

    checkControls (type);

    if (type == static_cast<int> (EffectType::volume))
    {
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
    for (int c = 0; c < workspace.parameterCount && c < (int) workspace.parameters.size(); ++c)
    {
        auto& control = workspace.parameters[(size_t) c];
        auto& slider = control.slider;
        const auto controlName = slider.getName();

        bool persisted = false;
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

        const auto remembered = slider.getValue();
        slider.setValue (slider.getMinimum() + probeFraction * (slider.getMaximum() - slider.getMinimum()),
                         juce::sendNotificationSync);
        const auto audible = workspace.audibleState();
        check (control.member != nullptr && std::abs (audible.*(control.member) - slider.getValue()) < valueTolerance,
               "Parameter " + control.label.getText());
        slider.setValue (remembered, juce::sendNotificationSync);

        if (type < firstExpandedType)
            continue;

        const auto value = slider.getValue();
        check (std::abs (slider.getValueFromText (slider.getTextFromValue (value)) - value) < valueTolerance,
               "Expanded effect readout round trip: " + controlName);

        if (! isNamedSelector (control.member))
            continue;
        for (int i = (int) slider.getMinimum(); i <= (int) slider.getMaximum(); ++i)
            check (slider.getValueFromText (slider.getTextFromValue (i)) == (double) i,
                   "Named selector readout round trip: " + controlName);
    }
}

void MainInterfaceRun::checkModelVoices (int type)
{
    const auto models = modelsForEffect (type, ProductFlavor::guitar);
    for (const auto& model : models)
    {
        if (model.external)
            continue;

        placeAndSelect (type, model.id);
        check (modelIdOf (workspace.audibleState(), type) == model.id, "Library voice " + juce::String (model.name));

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

    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    check (! workspace.audibleState().delaySync, "Delay free time");

    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    workspace.divisionBox.setSelectedId (3, juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    check (audible.delaySync && audible.delayDivision == 2, "Delay dotted eighth sync");
}

//==================================================================================================
juce::Result MainComponent::runUISmoke (const juce::File& folder)
{
    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    MainInterfaceRun run (*this, folder);
    run.runGroups();
    return run.finish();
}

} // namespace ombrel
