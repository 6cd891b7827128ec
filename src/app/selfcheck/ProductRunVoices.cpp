// The product run's model and input groups: the amplifier's and the cabinet's models of the running edition, then
// a guitar preset refused on import, the input setup and the manual EQ of the bass and acoustic editions.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ModelDefaults.h"
#include "model/Preset.h"
#include "model/PresetCodec.h"
#include "panels/InstrumentSetupPanel.h"
#include "panels/ToneAssistPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearArtworkCache.h"
#include "ui/OmbrelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// Effect types as plain ints, used to index State's per-type arrays.
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int cabinet = static_cast<int> (EffectType::cabinet);


/** The bass amplifier voices with a low crossover and a drive blend ("Harbor Warm Preamp", "Tide Parallel Drive"). */
constexpr int warmModel = 1;
// Model ids for the bass edition's two amplifier voices that add a blend and a crossover control.
// They are checked only when edition is bass.
constexpr int driveModel = 2;
// Knob count expected for those two voices. Knob 6 sets the blend and knob 7 the crossover.
constexpr int crossoverControls = 8;
constexpr double blendProbe = 0.37;
constexpr double crossoverProbe = 180.0;
// Slider values go through float State fields, so reads are compared within a small margin rather
// than exactly.
constexpr double fieldTolerance = 0.001;
// The amplifier model whose editor is also captured at the minimum workspace size, in every
// edition.
constexpr int specialistModel = 1;

// The acoustic setup shows trim, low cut, polarity-related controls and two notch groups, while
// the bass setup has only the trim control.
constexpr int acousticSetupControls = 8;
constexpr int bassSetupControls = 1;
constexpr double trimProbe = -4.0;
constexpr double lowCutProbe = 95.0;
constexpr double notchCutProbe = -6.0;
// Band indices in the EQ editor's slider array. Callers check bandCount before using them, so a
// smaller editor is left alone.
constexpr int band630 = 2;
constexpr double band630Probe = -2.0;
constexpr int band4000 = 4;
constexpr double band4000Probe = -1.5;
constexpr double applyTolerance = 0.01;

// Pairs an effect type with its library category and the snapshot names captured for it.
struct ModelType
{
    int type;
    EffectCategory category;
    const char* librarySnapshot;
    const char* modelSnapshotPrefix;
};

// The two types that go through modelVoices: the amplifier, then the cabinet.
const ModelType modelTypes[] { { amplifier, EffectCategory::amps, "01-amplifier-library", "10-amplifier-" },
                               { cabinet, EffectCategory::cabinets, "02-cabinet-library", "11-cabinet-body-" } };
} // namespace

// Selecting the band and refreshing the controls comes before the value is set. The slider
// notifies synchronously, so the engine state can be read on the next line. band must be a valid
// index into bandSliders.
void ProductRun::setBandGain (AssistEqEditor& editor, int band, double gain)
{
    editor.selectedBand = band;
    editor.updateControls();
    editor.repaint();
    editor.bandSliders[(size_t) band].setValue (gain, juce::sendNotificationSync);
}

//==================================================================================================
// The amplifier's and the cabinet's models.

void ProductRun::modelVoices()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);
    auto& controls = SelfCheckAccess::inspector (workspace);
    auto& cache = *GearArtworkCache::getInstance();
    // Builtin models of the non-guitar editions must have artwork that is distinct from each other
    // and get a snapshot each; the guitar edition skips both.
    const bool ownArtwork = edition != ProductFlavor::guitar;

    for (const auto& kind : modelTypes)
    {
        const int type = kind.type;
        const auto models = modelsForEffect (type, edition);

        // Opens the library in replace mode when the type is already on the board, otherwise as an
        // add at the start of lane 0.
        if (engine.state().present[(size_t) type])
            board.beginReplaceEffect (type);
        else
            board.beginAddAt (0, -1);
        check (board.libraryOpen, "Model library is visibly open before capture");

        board.setLibraryCategory (kind.category);
        const auto items = board.filteredLibraryItems();
        // The count must match this edition's model list, and every listed item must be one of
        // those models.
        check (items.size() == models.size(), "Library exposes only product-specific model voices");
        for (const auto& item : items)
            check (std::any_of (models.begin(), models.end(), [&item] (const ModelInfo& m) { return m.id == item.model; }),
                   "Every library model belongs to this product");
        check (board.categoryViewport.getRight() <= board.cardViewport.getX(), "Library keeps category sidebar separate");
        captureSnapshot (kind.librarySnapshot);
        board.showLibrary (false);

        std::vector<juce::Image> kept;
        for (const auto& model : models)
        {
            // External models get no editor, artwork or range checks here.
            if (model.external)
                continue;

            // Each model starts from savedState with its defaults applied and its pedal forced
            // present and enabled. It is selected with no port (-1) so the inspector shows that
            // effect's editor after the refresh.
            auto voice = savedState;
            applyModelDefaults (voice, type, model.id);
            voice.present[(size_t) type] = true;
            voice.enabled[(size_t) type] = true;
            engine.setState (voice);
            SelfCheckAccess::selectedType (workspace) = type;
            SelfCheckAccess::selectedPort (workspace) = -1;
            workspace.refresh (true);

            check (controls.titleLabel().getText() == model.name, "Editor uses the product model name");
            // For each knob, finds the float preset parameter bound to the same State member and
            // requires the slider's range to equal the range preset import accepts. Knobs with no
            // member are skipped.
            for (int c = 0; c < controls.knobCount(); ++c)
            {
                const auto member = controls.knobMember (c);
                const auto& slider = controls.knob (c);
                for (const auto& row : Preset::floatParameters())
                    if (member != nullptr && row.member == member)
                        check (slider.getMinimum() == (double) row.minimum && slider.getMaximum() == (double) row.maximum,
                               "Product editor range matches accepted preset metadata");
            }

            // The first request's result is discarded; artworkSettled runs before the second
            // request's image is checked.
            [[maybe_unused]] const auto requested = cache.request (type, model.id, false);
            const bool settled = artworkSettled();
            const auto image = cache.request (type, model.id, false);
            check (settled && image.isValid(), "Product artwork preparation completes");

            if (ownArtwork)
            {
                // Compares this image's pixel-data pointer with those of the images kept for
                // earlier models of the same type.
                for (const auto& earlier : kept)
                    check (image.getPixelData() != earlier.getPixelData(), "Builtin instrument models have distinct artwork");
                kept.push_back (image);
                captureSnapshot (kind.modelSnapshotPrefix + juce::String (model.id));
            }

            if (edition == ProductFlavor::bass && type == amplifier && (model.id == warmModel || model.id == driveModel))
            {
                check (controls.knobCount() == crossoverControls, "Warm and Drive expose low crossover and drive blend");
                controls.knob (6).setValue (blendProbe, juce::sendNotificationSync);
                check (std::abs (engine.state().bassBlend - blendProbe) < fieldTolerance,
                       "Bass blend control changes its actual State field");
                controls.knob (7).setValue (crossoverProbe, juce::sendNotificationSync);
                check (std::abs (engine.state().bassCrossover - crossoverProbe) < fieldTolerance,
                       "Bass crossover control changes its actual State field");
            }

            // Captures the specialist editor at the minimum window size, then restores the resting
            // size for the models that follow.
            if (type == amplifier && model.id == specialistModel)
            {
                resizeWorkspace (minimumWidth, minimumHeight);
                captureSnapshot ("03-specialist-controls-minimum");
                workspace.setSize (restingWidth, restingHeight);
            }
        }
    }

    // Leaves the workspace showing the saved amplifier after the model states above replaced the
    // engine's state.
    showSavedAmplifier();
}

//==================================================================================================
// A guitar preset refused on import, the input setup and the manual EQ.

void ProductRun::importAndInputSetup()
{
    auto& engine = workspace.getEngine();
    const bool acoustic = edition == ProductFlavor::acoustic;

    {
        // The saved preset is relabelled as a guitar preset and decoded for this edition into
        // target. Both the failure and an unchanged target.product are required, so a refused
        // import leaves target intact.
        auto guitarPreset = savedState;
        guitarPreset.product = ProductFlavor::guitar;
        auto target = savedState;
        const auto imported = Preset::decodeForProduct (Preset::encode (guitarPreset), target, edition);
        check (imported.failed() && target.product == edition, "Cross-product import fails transactionally");
    }

    {
        // Scoped so the setup panel is destroyed before the engine is reset and the tone-assist
        // panel is built.
        InstrumentSetupPanel setup (engine);
        setup.setLookAndFeel (SelfCheckAccess::lookAndFeel (workspace));
        auto& controls = setup.controls;
        check (setup.controlCount == (acoustic ? acousticSetupControls : bassSetupControls),
               "Input setup exposes the correct instrument controls");

        // Control 0 is the instrument trim in both editions; -4 dB must land in inputDb.
        controls[0].slider.setValue (trimProbe, juce::sendNotificationSync);
        check (engine.state().inputDb == (float) trimProbe, "Instrument trim control is functional");

        if (acoustic)
        {
            // The toggle changes without notification and onClick is then called directly, so the
            // handler runs exactly once.
            setup.polarityToggle.setToggleState (true, juce::dontSendNotification);
            if (setup.polarityToggle.onClick)
                setup.polarityToggle.onClick();
            controls[1].slider.setValue (lowCutProbe, juce::sendNotificationSync);
            controls[4].slider.setValue (notchCutProbe, juce::sendNotificationSync);
            const auto edited = engine.state();
            check (edited.acousticPolarity == 1.0f && edited.acousticHpf == (float) lowCutProbe
                       && edited.acousticNotch1Gain == (float) notchCutProbe,
                   "Acoustic polarity, HPF and notch edit actual fields");

            const auto groups = SelfCheckAccess::notchGroups (setup);
            // Controls 2 to 4 must sit in the first notch group and 5 to 7 in the second:
            // frequency, Q and cut of each notch.
            for (size_t c = 2; c < 8; ++c)
                check (groups[c < 5 ? 0 : 1].contains (controls[c].slider.getBounds()),
                       "Each notch frequency, Q and cut stay in one visible group");
        }

        // The 630 band is set only when the editor has at least three bands, but the check after
        // it runs regardless.
        if (setup.editor.settings.bandCount >= 3)
            setBandGain (setup.editor, band630, band630Probe);
        check (engine.state().inputEq630 == (float) band630Probe, "Instrument setup edits independent Input EQ");

        for (int c = 0; c < setup.controlCount; ++c)
            check (setup.getLocalBounds().contains (controls[c].slider.getBounds()), "Instrument setup control fits its panel");

        check (writePanelPng (setup, "04-instrument-input.png"), "Instrument input panel capture");
    }

    // Resets the engine so that the setup edits above do not reach the tone-assist panel.
    engine.setState (savedState);
    ToneAssistPanel manual (engine, false, 0);
    manual.startMeasurement();
    // Starting a measurement outside the guitar edition must leave the readings incomplete and
    // produce no suggestion.
    check (! manual.measurement().readings().complete && ! manual.suggestion.ok, "Guitar recommendations are not enabled for other instruments");

    if (manual.editor.settings.bandCount >= 5)
        setBandGain (manual.editor, band4000, band4000Probe);
    check (writePanelPng (manual, "08-manual-parametric-eq.png"), "Manual parametric EQ capture");

    // Applying the manual EQ must carry the 4000 band's -1.5 into the workspace's effect editor
    // state, within 0.01.
    manual.apply();
    check (std::abs (workspace.effectEditorState().assist4000 - band4000Probe) < applyTolerance,
           "Manual parametric EQ remains applicable");
}

} // namespace ombrel
