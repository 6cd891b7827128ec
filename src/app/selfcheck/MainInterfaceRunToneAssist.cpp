/*
 * Exercises the Tone Assist and Guitar Setup panels against the ToneBench's private engine,
 * comparing engine.state() with the bench's fixture after each panel action. toneBench creates the
 * bench on first use. toneAssistSuggestion leaves a panel in handedOn, and measurementContext
 * takes that panel over and releases it. Groups that need a clean rig first call engine.setState
 * with the fixture, while previewOwnership builds its own Engine and fixture. Most checks concern
 * the State fields a preview owns: preview, Before, cancel, apply, invalidation and saving may
 * touch only those fields and must keep every edit made from outside.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/DialogFit.h"
#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "app/selfcheck/MainInterfaceRunToneBench.h"
#include "panels/GuitarSetupPanel.h"
#include "selfcheck/SelfCheckAccess.h"

#include <cmath>
#include <functional>
#include <initializer_list>

// The tone groups of the main interface run on a private engine that never reaches a device: Tone Assist's local
// suggestion and its preview, measurements that expire with their input channel or sample rate, and the guitar
// setup's input EQ, reference and levels. None of them touches the workspace's engine, bank or board.

namespace ombrel
{
using namespace mainRun;

namespace
{
// Combo-box item IDs for setSelectedId; worship and edge share the value 2 because they select in
// different boxes.
constexpr int worship = 2, edge = 2, gentle = 1;
constexpr int rock = 4, drive = 3;
// Each of these ten faders must also be within settings.bandCount, so a draft with fewer bands
// fails the bounds check.
constexpr int bandCountShown = 10;
constexpr int readableFader = 55;
constexpr int readableGraph = 96;
// Maximum viewport height, in pixels, for dialog content fitted into a 1280 by 800 area.
constexpr int shortDisplayViewport = 704;

bool within (float value, float low, float high)
{
    return value >= low && value <= high;   // a non-number fails both comparisons
}

/** Sets the first bands of the draft to `gains`, one after the other as a player would, then plays it. */
void previewBands (ToneAssistPanel& panel, std::initializer_list<double> gains)
{
    // Gains past the draft's band count are skipped silently by setBand.
    int band = 0;
    for (const auto gain : gains)
        setBand (panel.editor, band++, gain);
    panel.previewAfter();
}

/** Hands the look and feel to a private panel for its picture; the panel never keeps it. */
struct BorrowedLook
{
    // setLookAndFeel takes a non-const pointer, so the const is cast away.
    BorrowedLook (juce::Component& c, const juce::LookAndFeel& look) : component (c)
    {
        component.setLookAndFeel (const_cast<juce::LookAndFeel*> (&look));
    }
    // Declared after its panel, the guard is destroyed first, so the panel drops the workspace's
    // look before it goes.
    ~BorrowedLook() { component.setLookAndFeel (nullptr); }

    juce::Component& component;
};
} // namespace

// The bench is created once and reused until libraryIconAndGuitarNode resets it, so each group
// sees the engine state and handedOn panel left by the one before.
ToneBench& MainInterfaceRun::toneBench()
{
    if (bench == nullptr)
        bench = std::make_unique<ToneBench>();
    return *bench;
}

//==================================================================================================
// Tone Assist's suggestion, draft and preview.

void MainInterfaceRun::toneAssistSuggestion()
{
    auto& tones = toneBench();
    auto& engine = tones.engine;
    const auto& fixture = tones.fixture;
    const auto measured = cleanMeasurement();

    {
        // The inner scope destroys this panel, running whatever its destructor restores, before
        // the handed-on panel is created.
        ToneAssistPanel panel (engine, false, 0);
        BorrowedLook look (panel, workspace.getLookAndFeel());
        auto& editor = panel.editor;

        check (panel.duration.getSelectedId() == 20, "Tone Assist defaults to a twenty-second capture");
        // dontSendNotification changes the selection without running the panel's callbacks; the
        // default of 20 is restored afterwards.
        panel.duration.setSelectedId (10, juce::dontSendNotification);
        check (panel.duration.getSelectedId() == 10, "Capture duration accepts ten/twenty/thirty seconds only");
        panel.duration.setSelectedId (30, juce::dontSendNotification);
        check (panel.duration.getSelectedId() == 30, "Thirty-second capture is selectable");
        panel.duration.setSelectedId (20, juce::dontSendNotification);

        panel.styleControls.style.setSelectedId (worship, juce::dontSendNotification);
        panel.styleControls.character.setSelectedId (edge, juce::dontSendNotification);
        panel.styleControls.limit.setSelectedId (gentle, juce::dontSendNotification);
        // A clean measurement must yield a suggestion and a draft while the engine still matches
        // the fixture text exactly.
        panel.acceptMeasurement (measured);

        check (panel.suggestion.ok && presetText (engine.state()) == presetText (fixture),
               "Accepted local suggestion creates a draft without changing the audible rig");
        bool capped = true;
        // The gentle limit is checked on the first six gains, each within plus or minus 3 dB
        // inclusive.
        for (size_t band = 0; band < 6; ++band)
            capped = capped && within (editor.settings.gains[band], -3.0f, 3.0f);
        check (capped, "Gentle local suggestion observes its three-dB cap");

        // The draft band moves to 2.5 dB, but the engine keeps the fixture's 1.0 until
        // previewAfter.
        setBand (editor, 0, 2.5);
        check (engine.state().assist100 == fixture.assist100, "Manual draft EQ does not alter audio before preview");

        panel.previewAfter();
        auto live = engine.state();
        check (live.assist100 == 2.5f && live.eq100 == fixture.eq100 && live.inputEq250 == fixture.inputEq250,
               "After preview alters only the dedicated Tone Assist EQ");

        // Simulates an edit made elsewhere while After plays: output goes to -19 dB and the effect
        // EQ's 100 Hz band to 5 dB.
        auto concurrent = engine.state();
        concurrent.outputDb = -19.0f;
        concurrent.eq100 = 5.0f;
        engine.setState (concurrent);
        // Saving must put back the pre-preview assist values (100 Hz at 1.0) while keeping the
        // outside -19 and 5.
        const auto saved = panel.stateForSaving (engine.state());
        check (saved.assist100 == fixture.assist100 && saved.assistLevel == fixture.assistLevel
                   && saved.outputDb == -19.0f && saved.eq100 == 5.0f,
               "Autosave excludes preview EQ while preserving unrelated concurrent edits");

        // Before puts assist100 back to 1.0 and leaves outputDb at -19.
        panel.showBefore();
        live = engine.state();
        check (live.assist100 == fixture.assist100 && live.outputDb == -19.0f,
               "Before comparison restores original EQ without restoring the entire preset");

        // The draft is previewed again so the snapshot shows it playing.
        panel.previewAfter();
        snapshotDialog (panel, "90-tone-assist-local-draft");

        const auto inside = editor.getLocalBounds();
        for (int band = 0; band < bandCountShown; ++band)
        {
            const auto& fader = editor.bandSliders[(size_t) band];
            check (band < editor.settings.bandCount && liesInside (fader.getBounds(), inside)
                       && fader.getHeight() >= readableFader,
                   "Tone Assist manual EQ control has readable bounds");
        }

        // Cancel must restore only the assist fields while keeping the outside -19 and 5.
        panel.cancel();
        live = engine.state();
        check (live.assist100 == fixture.assist100 && live.assistLevel == fixture.assistLevel && live.outputDb == -19.0f
                   && live.eq100 == 5.0f,
               "Cancel restores only owned preview fields");

        const auto before = presetText (engine.state());
        // The same readings are marked as clipped; the suggestion must turn off and the engine
        // text must stay unchanged.
        auto clipped = measured;
        clipped.clipped = true;
        panel.acceptMeasurement (clipped);
        check (! panel.suggestion.ok && presetText (engine.state()) == before,
               "Clipped capture cannot generate or apply a false recommendation");
    }

    // This panel outlives the function inside the bench, so measurementContext can continue with
    // it.
    tones.handedOn = std::make_unique<ToneAssistPanel> (engine, false, 0);
    auto& panel = *tones.handedOn;
    auto& editor = panel.editor;
    // The toggle changes without notification, so resized and repaint are called by hand to lay
    // out the advanced controls.
    editor.advancedToggle.setToggleState (true, juce::dontSendNotification);
    editor.resized();
    editor.repaint();

    // The check reads band 0, so the advanced gain acts on band 0 here; the 0.01 tolerance absorbs
    // float-to-double conversion.
    editor.gainSlider.setValue (4.2, juce::sendNotificationSync);
    // With no bands the fader reads 0 and the check fails, rather than indexing an empty slider
    // array.
    const auto firstFader = editor.settings.bandCount > 0 ? editor.bandSliders[0].getValue() : 0.0;
    check (std::abs (editor.settings.gains[0] - 4.2f) < 0.01f && std::abs (firstFader - (double) 4.2f) < 0.01,
           "Advanced gain synchronizes its main fader immediately");

    editor.frequencySlider.setValue (80.0, juce::sendNotificationSync);
    const auto caption = editor.settings.bandCount > 0 ? editor.bandButtons[0].getButtonText() : juce::String();
    check (editor.settings.frequencies[0] == 80.0f && caption == "80",
           "Advanced frequency synchronizes its band caption immediately");
    check (editor.graphArea.getHeight() >= readableGraph, "Advanced Tone Assist graph remains readable");

    // The look is borrowed only for this snapshot; the guard clears it at return while the panel
    // lives on in the bench.
    BorrowedLook look (panel, workspace.getLookAndFeel());
    snapshotDialog (panel, "98-tone-assist-advanced");
}

//==================================================================================================
// Measurements that expire with their context, the short display, Apply and invalidation.

void MainInterfaceRun::measurementContext()
{
    auto& tones = toneBench();
    auto& engine = tones.engine;
    const auto& fixture = tones.fixture;
    const auto measured = cleanMeasurement();
    // A release store to the engine's atomic input channel stands for the player switching inputs.
    const auto setChannel = [&engine] (int channel) { engine.inputChannel.store (channel, std::memory_order_release); };

    // A fresh panel is made when none was handed on, so this group does not depend on the one
    // before it.
    if (tones.handedOn == nullptr)
        tones.handedOn = std::make_unique<ToneAssistPanel> (engine, false, 0);
    auto& panel = *tones.handedOn;

    panel.acceptMeasurement (measured);
    setChannel (1);
    // refreshMeasurementContext returns false once the context has changed, and it must also clear
    // the completed reading and the suggestion.
    auto current = SelfCheckAccess::refreshMeasurementContext (panel);
    check (! current && ! panel.measurement().readings().complete && ! panel.suggestion.ok,
           "Input channel change invalidates completed Tone Assist measurements");

    panel.acceptMeasurement (measured);
    // Preparing at 44100 Hz with 64-sample blocks changes the rate; the editor's sampleRate must
    // follow it.
    engine.prepare (44100.0, 64);
    current = SelfCheckAccess::refreshMeasurementContext (panel);
    check (! current && ! panel.measurement().readings().complete && panel.editor.sampleRate == 44100.0,
           "Sample rate change invalidates completed measurements and updates the curve");

    // Channel 0 and 48000 Hz are set back before the Guitar Setup checks.
    setChannel (0);
    engine.prepare (48000.0, 64);

    {
        GuitarSetupPanel setup (engine, juce::var());
        setup.editor.advancedToggle.setToggleState (true, juce::dontSendNotification);
        setup.editor.resized();
        setup.editor.repaint();
        check (setup.editor.graphArea.getHeight() >= readableGraph, "Advanced Guitar Setup graph remains readable");

        setup.acceptMeasurement (measured);
        setChannel (1);
        current = setup.refreshMeasurementContext();
        check (! current && ! setup.measurement().readings().complete, "Guitar Setup cannot apply a measurement from another input channel");
        setChannel (0);

        // The panel is passed raw because the returned component owns it, either directly or
        // through a viewport.
        auto* tall = new ToneAssistPanel (engine, false, 0);
        std::unique_ptr<juce::Component> content (fitDialogContent (tall, &workspace, { 0, 0, 1280, 800 }));
        auto* viewport = dynamic_cast<juce::Viewport*> (content.get());
        check (viewport != nullptr && viewport->getHeight() <= shortDisplayViewport && viewport->getViewedComponent() == tall,
               "Short display keeps EQ controls reachable through a bounded viewport");
        if (viewport != nullptr)
        {
            // Scrolling by the panel's full height must bring its bottom edge into view.
            viewport->setViewPosition (0, tall->getHeight());
            check (viewport->getViewArea().getBottom() >= tall->getHeight(), "Scrolling reaches the dialog's final action row");
        }
        // A viewport owns the panel it shows; content that fitted is the panel itself.
        content.reset();
    }
    // The handed-on panel is released here, and it is also declared after the engine, so it always
    // goes before the engine it edits.
    tones.handedOn.reset();

    engine.setState (fixture);
    int applies = 0;
    {
        ToneAssistPanel applied (engine, false, 0);
        setBand (applied.editor, 0, 2.5);
        applied.previewAfter();
        // When called, the callback must see the engine back at the fixture's assist100; it then
        // applies the accepted state itself, as an owner recording undo would.
        applied.onApply = [this, &engine, &fixture, &applies] (const State& accepted) {
            check (engine.state().assist100 == fixture.assist100, "Apply restores the real before state before the owner's undo callback");
            engine.setState (accepted);
            ++applies;
        };
        applied.apply();
        check (applies == 1 && engine.state().assist100 == 2.5f && applied.stateForSaving (engine.state()).assist100 == 2.5f,
               "Applied EQ is committed and becomes persistable");
    }
    // The panel has been destroyed by now, and its destructor must not take back the applied 2.5.
    check (engine.state().assist100 == 2.5f, "Closing an applied panel does not undo the accepted EQ");

    engine.setState (fixture);
    {
        // Passing true makes this panel's band 1 write inputEq250, as the next check requires,
        // instead of the assist block.
        ToneAssistPanel input (engine, true, 0);
        setBand (input.editor, 1, 3.2);
        input.previewAfter();
        check (engine.state().inputEq250 == 3.2f && engine.state().assist100 == fixture.assist100,
               "Input-mode preview remains independent of the movable Tone Assist block");

        // Invalidation must first restore inputEq250 to the fixture's -1.
        input.invalidatePreview();
        check (engine.state().inputEq250 == fixture.inputEq250, "Preset-switch invalidation first restores the owned input preview");

        // A later preset is loaded while the panel is open, standing for a preset switch.
        auto next = fixture;
        next.name = "Next preset";
        next.inputEq250 = -4.0f;
        engine.setState (next);
        input.apply();
        check (engine.state().name == "Next preset" && engine.state().inputEq250 == -4.0f,
               "Invalidated panel cannot overwrite a later preset");
    }
    check (engine.state().inputEq250 == -4.0f, "Closing an invalidated preview leaves the new preset alone");
}

//==================================================================================================
// The guitar setup's input EQ, Undo setup, the saved reference, matching and the levels.

void MainInterfaceRun::guitarSetupInputEq()
{
    auto& tones = toneBench();
    auto& engine = tones.engine;
    const auto& fixture = tones.fixture;
    const auto measured = cleanMeasurement();
    // Worked example: band 0 goes from -28 to -25 and band 4 from -49 to -52 against the saved
    // reference, so matching must give inputEq100 -3 and inputEq4000 +3.
    auto hotterLowsQuieterHighs = measured;
    (*hotterLowsQuieterHighs.eqBandDb)[0] += 3.0f;
    (*hotterLowsQuieterHighs.eqBandDb)[4] -= 3.0f;

    engine.setState (fixture);
    GuitarSetupPanel setup (engine, juce::var());
    BorrowedLook look (setup, workspace.getLookAndFeel());
    check (setup.duration.getSelectedId() == 20, "Guitar Setup defaults to twenty seconds");

    setup.acceptMeasurement (measured);
    // With fewer than five bands nothing is set, and the check fails.
    if (setup.editor.settings.bandCount > 4)
        setBand (setup.editor, 4, 3.4);
    auto live = engine.state();
    // No previewAfter comes before this check, so a Guitar Setup fader must reach the live input
    // EQ at once.
    check (live.inputEq4000 == 3.4f && live.eqMode == fixture.eqMode && live.eq100 == fixture.eq100
               && live.order == fixture.order,
           "Manual input EQ never repurposes or moves Prism");

    auto concurrent = engine.state();
    concurrent.outputDb = -27.0f;
    concurrent.eq100 = 5.0f;
    engine.setState (concurrent);
    // Undo setup must revert only the input EQ, keeping the outside -27 and 5.
    setup.undoSetup();
    live = engine.state();
    check (live.inputEq4000 == fixture.inputEq4000 && live.outputDb == -27.0f && live.eq100 == 5.0f,
           "Setup Undo leaves untouched master and pedal edits intact");

    juce::var reference;
    setup.onReferenceSaved = [&reference] (const juce::var& saved) { reference = saved; };
    setup.saveMeasuredReference();
    // getArray is null when bands is not an array; otherwise it must hold six entries.
    const auto* bands = reference["bands"].getArray();
    check (bands != nullptr && bands->size() == 6, "Guitar reference stores measured six-band data");

    setup.acceptMeasurement (hotterLowsQuieterHighs);
    setup.matchReference();
    live = engine.state();
    check (live.inputEq100 == -3.0f && live.inputEq4000 == 3.0f && live.eqMode == fixture.eqMode && live.eq100 == 5.0f,
           "Reference matching writes independent input EQ and preserves the effect-chain EQ");

    setup.acceptMeasurement (measured);
    setup.styleControls.style.setSelectedId (rock, juce::dontSendNotification);
    setup.styleControls.character.setSelectedId (drive, juce::dontSendNotification);
    setup.styleControls.limit.setSelectedId (gentle, juce::dontSendNotification);
    // With rock, drive and gentle, the input gains must differ from the fixture while assist100
    // stays put.
    setup.generateInputSuggestion();
    live = engine.state();
    const auto inputGains = [] (const State& s) {
        return std::array<float, 6> { s.inputEq100, s.inputEq250, s.inputEq630, s.inputEq1600, s.inputEq4000, s.inputEq8000 };
    };
    check (inputGains (live) != inputGains (fixture) && live.assist100 == fixture.assist100,
           "Guitar Setup local suggestion changes input correction only");

    setup.acceptMeasurement (measured);
    // The trim becomes the suggested -3 dB; the master must then stay unchanged, because the
    // measurement predates the trim.
    setup.applyInputTrim();
    const auto master = engine.state().outputDb;
    setup.applyMasterLevel();
    check (engine.state().inputDb == -3.0f && engine.state().outputDb == master,
           "Changing input trim requires a fresh live-output measurement");

    setup.acceptMeasurement (measured);
    // A fresh measurement lets the master take its suggested -18 dB.
    setup.applyMasterLevel();
    check (engine.state().outputDb == -18.0f, "Measured live-rig headroom suggestion updates the master");

    snapshotDialog (setup, "91-guitar-setup-input-eq");
    // reference is declared after setup and so destroyed first; the callback that points at it is
    // cleared before either goes.
    setup.onReferenceSaved = nullptr;
}

//==================================================================================================
// Field by field ownership of a preview.

void MainInterfaceRun::previewOwnership()
{
    // The group uses its own engine, whose fixture also sets assist250 to -1, apart from the
    // bench.
    Engine engine;
    State fixture;
    fixture.present[(size_t) EffectType::toneAssistEq] = true;
    fixture.enabled[(size_t) EffectType::toneAssistEq] = true;
    fixture.assist100 = 1.0f;
    fixture.assist250 = -1.0f;
    fixture.assistLevel = -0.5f;
    engine.setState (fixture);

    /** Someone else changes the rig while the panel is open. */
    const auto editOutside = [&engine] (const std::function<void (State&)>& change) {
        auto rig = engine.state();
        change (rig);
        engine.setState (rig);
    };
    // Expected state: the owned 100 and 630 Hz bands are back at 1.0 and 0.0, while the outside
    // edits of -4 at 250 Hz and -2 on the level are kept.
    const auto keepsOutsideEdit = [&engine] {
        const auto live = engine.state();
        return live.assist100 == 1.0f && live.assist250 == -4.0f && live.assist630 == 0.0f && live.assistLevel == -2.0f;
    };

    {
        ToneAssistPanel panel (engine, false, 0);
        // The panel now owns the 100, 250 and 630 Hz assist fields, playing 2, 3 and 4 dB.
        previewBands (panel, { 2.0, 3.0, 4.0 });

        // The edits come after the preview, so the 250 Hz band and the level belong to the outside
        // edit from here on.
        editOutside ([] (State& rig) {
            rig.assist250 = -4.0f;
            rig.assistLevel = -2.0f;
            rig.outputDb = -19.0f;
        });
        const auto saved = panel.stateForSaving (engine.state());
        check (saved.assist100 == 1.0f && saved.assist250 == -4.0f && saved.assist630 == 0.0f && saved.assistLevel == -2.0f
                   && saved.outputDb == -19.0f,
               "Preview autosave restores owned bands but preserves independently edited bands and level");
        check (engine.state().assist100 == 2.0f && engine.state().assist630 == 4.0f,
               "Filtering a save does not interrupt the audible preview");

        panel.showBefore();
        check (keepsOutsideEdit(), "Before comparison removes each owned preview field without undoing an external band");
        panel.previewAfter();
        panel.cancel();
        // After re-previewing and cancelling, the outside -4 must survive, so the baseline must
        // have taken it in.
        check (keepsOutsideEdit(), "Repeated Before/After comparison retains the updated per-field restoration baseline");

        // Edited while cancel has left no preview active; invalidating the next preview must keep
        // it at -3.
        editOutside ([] (State& rig) { rig.assist4000 = -3.0f; });
        panel.previewAfter();
        panel.invalidatePreview();
        const auto live = engine.state();
        check (live.assist4000 == -3.0f && live.assist250 == -4.0f && live.outputDb == -19.0f,
               "Invalidation preserves EQ edits made while no preview is active");
    }

    engine.setState (fixture);
    {
        ToneAssistPanel panel (engine, false, 0);
        previewBands (panel, { 2.0, 3.0 });
        editOutside ([] (State& rig) { rig.assist250 = -5.0f; });
        // An edit of the draft while After plays writes a new preview, and with it a new baseline.
        setBand (panel.editor, 2, 4.0);
        const auto saved = panel.stateForSaving (engine.state());
        // The saved 250 Hz band holds the adopted -5, not the fixture's -1 or the draft's 3.
        check (saved.assist250 == -5.0f && saved.assist100 == fixture.assist100 && saved.assist630 == fixture.assist630,
               "Editing an active draft adopts external changes into its restoration baseline");

        panel.onApply = [this, &engine, &fixture] (const State& accepted) {
            check (engine.state().assist250 == -5.0f && engine.state().assist100 == fixture.assist100,
                   "Apply supplies undo with the field-wise committed state before accepting the draft");
            engine.setState (accepted);
        };
        panel.apply();
        // Apply writes the whole draft, so the draft's 3.0 replaces the outside -5.
        check (engine.state().assist250 == 3.0f && engine.state().assist630 == 4.0f,
               "Explicit Apply commits the selected draft after preserving the correct undo state");
    }

    engine.setState (fixture);
    {
        ToneAssistPanel panel (engine, true, 0);
        previewBands (panel, { 2.0, 3.0 });
        editOutside ([] (State& rig) {
            rig.inputEq250 = -4.0f;
            rig.assistLevel = -3.0f;
        });
        const auto saved = panel.stateForSaving (engine.state());
        // inputEq100 returns to the default 0 while the outside -4 at 250 Hz and the level of -3
        // survive.
        check (saved.inputEq100 == 0.0f && saved.inputEq250 == -4.0f && saved.assistLevel == -3.0f,
               "Input preview persistence uses field-wise ownership without touching the pedal EQ level");
    }
    // The panel's scope has ended, so its destructor has already restored the owned input gains.
    const auto live = engine.state();
    check (live.inputEq100 == 0.0f && live.inputEq250 == -4.0f && live.assistLevel == -3.0f,
           "Closing an input preview restores owned gains while retaining an external input-EQ edit");
}

} // namespace ombrel
