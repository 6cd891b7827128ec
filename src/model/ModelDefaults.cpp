/*
 * Resets an effect block's controls to the starting values of a newly chosen model, and builds the
 * JSON catalog and guide exports of an edition. applyModelDefaults checks the id with findModel
 * and modelIdOf, then dispatches by type to one helper. Most helpers store the mode and copy a row
 * of a static table indexed by model id. effectCatalogJSON runs every type through effectJSON and
 * modelJSON, and effectGuideJSON wraps that catalog with the encoded preset and float ranges.
 */
#include "model/ModelDefaults.h"

#include "model/EffectCatalog.h"
#include "model/ModelCatalog.h"
#include "model/PresetCodec.h"

namespace ombrel
{
namespace
{

// Kept as an exact ratio for levels of two thirds: guitar amplifier row 3, and model 3 in the bass
// and acoustic editions.
constexpr float twoThirds = 2.0f / 3.0f;

void distortionDefaults (State& s, int model)
{
    struct Row { float gain, tone, level; };
    static constexpr Row rows[] { { 0.4f, 0.5f, 0.5f }, { 0.5f, 0.52f, 0.34f }, { 0.65f, 0.52f, 0.25f } };

    // The mode is stored before the bounds check, so an id past the table still switches the model
    // and only leaves gain, tone and level as they were; model 1, for example, sets 0.5, 0.52 and
    // 0.34.
    s.distMode = model;
    if (model < 0 || model >= (int) std::size (rows))
        return;

    s.distGain = rows[model].gain;
    s.distTone = rows[model].tone;
    s.distLevel = rows[model].level;
}

void amplifierDefaults (State& s, int model)
{
    s.ampMode = model;

    // Bass and acoustic editions share one set of values instead of the table: gain 0.3 for model
    // 2, else 0.2; level two thirds for model 3, else 0.75; and a reset of crossover and blend.
    if (s.product == ProductFlavor::bass || s.product == ProductFlavor::acoustic)
    {
        s.ampGain = model == 2 ? 0.3f : 0.2f;
        s.ampBass = s.ampMid = s.ampTreble = s.ampPresence = 0.5f;
        s.ampLevel = model == 3 ? twoThirds : 0.75f;
        s.bassCrossover = 150.0f;
        s.bassBlend = 0.3f;
        return;
    }

    struct Row { float gain, bass, mid, treble, presence, level; };
    static constexpr Row rows[] {
        { 0.28f, 0.48f, 0.52f, 0.55f, 0.5f,  0.7f },
        { 0.32f, 0.48f, 0.55f, 0.52f, 0.5f,  0.55f },
        { 0.32f, 0.46f, 0.53f, 0.5f,  0.48f, 0.45f },
        { 0.28f, 0.5f,  0.5f,  0.5f,  0.5f,  twoThirds },
        { 0.25f, 0.5f,  0.5f,  0.52f, 0.5f,  0.65f },
        { 0.32f, 0.46f, 0.5f,  0.52f, 0.5f,  0.6f },
        { 0.35f, 0.52f, 0.5f,  0.48f, 0.45f, 0.6f },
        { 0.4f,  0.48f, 0.55f, 0.5f,  0.5f,  0.52f },
        { 0.42f, 0.5f,  0.48f, 0.48f, 0.45f, 0.45f },
    };

    // Rows follow model ids 0..8; model 3, which modelFileRules marks as the amplifier's NAM
    // capture, gets gain 0.28, every tone control at 0.5 and level two thirds.
    if (model < 0 || model >= (int) std::size (rows))
        return;

    const auto& r = rows[model];
    s.ampGain = r.gain;
    s.ampBass = r.bass;
    s.ampMid = r.mid;
    s.ampTreble = r.treble;
    s.ampPresence = r.presence;
    s.ampLevel = r.level;
}

void cabinetDefaults (State& s, int model)
{
    s.cabMode = model;

    switch ((int) s.product)
    {
        case (int) ProductFlavor::bass:
            s.cabLowCut = 25.0f;
            s.cabHighCut = 9500.0f;
            s.cabMix = model == 2 ? 1.0f : 0.85f;   // the external IR carries its own balance
            break;

        case (int) ProductFlavor::acoustic:
            s.cabLowCut = 45.0f;
            s.cabHighCut = 14000.0f;
            s.cabMix = model == 2 ? 1.0f : 0.4f;
            break;

        default:
            // Guitar cabinets pick cut values by model: 3 gives 95 and 7000, 5 gives 80 and 8000,
            // 8 gives 65 and 6200, and every other id 80 and 7000.
            s.cabLowCut = model == 3 ? 95.0f : model == 5 ? 80.0f : model == 8 ? 65.0f : 80.0f;
            s.cabHighCut = model == 3 ? 7000.0f : model == 5 ? 8000.0f : model == 8 ? 6200.0f : 7000.0f;
            s.cabMix = 1.0f;
            break;
    }
}

void delayDefaults (State& s, int model)
{
    s.delayMode = model;
    // No table here: model 3 gets feedback 0.25, mix 0.18 and tone 0.4, model 2 gets mix 0.22,
    // model 0 tone 0.6, and the remaining values fall back to 0.32, 0.18 and 0.5.
    s.delayFeedback = model == 3 ? 0.25f : 0.32f;
    s.delayMix = model == 2 ? 0.22f : 0.18f;
    s.delayTone = model == 0 ? 0.6f : model == 3 ? 0.4f : 0.5f;
}

void reverbDefaults (State& s, int model)
{
    struct Row { float decay, damping, mix, preDelay; };
    static constexpr Row rows[] {
        { 0.65f, 0.45f, 0.22f, 25.0f },
        { 0.65f, 0.45f, 0.22f, 25.0f },
        { 0.35f, 0.45f, 0.16f, 12.0f },
        { 0.75f, 0.35f, 0.2f,  25.0f },
    };

    s.reverbMode = model;
    // Width is shared by every reverb model and set even for an id past the table; rows 0 and 1
    // hold the same values.
    s.reverbWidth = 0.85f;
    if (model < 0 || model >= (int) std::size (rows))
        return;

    s.reverbDecay = rows[model].decay;
    s.reverbDamping = rows[model].damping;
    s.reverbMix = rows[model].mix;
    s.reverbPreDelay = rows[model].preDelay;
}

void wahDefaults (State& s, int model)
{
    s.wahMode = model;
    s.wahPosition = 0.5f;
    s.wahSensitivity = 0.6f;
    s.wahQ = 3.0f;
    s.wahMix = 1.0f;
}

void synthDefaults (State& s, int model)
{
    struct Row { float attackMs, releaseMs, character, motion, cutoff; };
    static constexpr Row rows[] {
        { 8.0f,   100.0f,  0.5f,  0.15f, 5000.0f },
        { 8.0f,   100.0f,  0.5f,  0.15f, 5000.0f },
        { 8.0f,   100.0f,  0.5f,  0.15f, 5000.0f },
        { 100.0f, 650.0f,  0.5f,  0.65f, 3000.0f },
        { 35.0f,  220.0f,  0.5f,  0.35f, 4200.0f },
        { 5.0f,   90.0f,   0.75f, 0.15f, 6000.0f },
        { 45.0f,  180.0f,  0.5f,  0.15f, 5000.0f },
        { 18.0f,  110.0f,  0.65f, 0.15f, 5000.0f },
        { 4.0f,   1000.0f, 0.5f,  0.15f, 3800.0f },
        { 5.0f,   70.0f,   0.5f,  0.15f, 5000.0f },
        { 3.0f,   1800.0f, 0.5f,  0.7f,  5000.0f },
        { 6.0f,   80.0f,   0.5f,  0.15f, 5000.0f },
    };

    // The id is kept as the float wave, which modelIdOf rounds back to an id, so a later pick of
    // the same model is skipped by applyModelDefaults.
    s.synthWave = (float) model;
    s.synthHarmonicsActive = true;
    s.synthMix = 1.0f;
    s.synthLevelDb = 0.0f;
    // Harmonics, mix and level are reset before this check; only the row sets the envelope,
    // character, motion and cutoff, e.g. model 3 takes attack 100, release 650, motion 0.65.
    if (model < 0 || model >= (int) std::size (rows))
        return;

    const auto& r = rows[model];
    s.synthAttackMs = r.attackMs;
    s.synthReleaseMs = r.releaseMs;
    s.synthCharacter = r.character;
    s.synthMotion = r.motion;
    s.synthCutoff = r.cutoff;
}

void powerAmpDefaults (State& s, int model)
{
    struct Row { float drive, sag; };
    static constexpr Row rows[] { { 0.25f, 0.1f }, { 0.35f, 0.55f }, { 0.3f, 0.35f }, { 0.3f, 0.15f } };

    s.powerAmpMode = model;
    // Presence, resonance and level are common to every power-amp model; the row supplies only
    // drive and sag, e.g. model 1 gets 0.35 and 0.55.
    s.powerPresence = 0.5f;
    s.powerResonance = 0.5f;
    s.powerLevel = 0.65f;
    if (model < 0 || model >= (int) std::size (rows))
        return;

    s.powerDrive = rows[model].drive;
    s.powerSag = rows[model].sag;
}

void acousticSimulatorDefaults (State& s, int model)
{
    struct Row { float body, top, air, attack; };
    static constexpr Row rows[] {
        { 0.55f, 0.55f, 0.35f, 0.45f },
        { 0.6f,  0.45f, 0.3f,  0.45f },
        { 0.4f,  0.6f,  0.35f, 0.6f },
        { 0.48f, 0.62f, 0.45f, 0.75f },
    };

    s.acousticSimMode = model;
    s.acousticSimMix = 1.0f;
    s.acousticSimLevel = -3.0f;
    if (model < 0 || model >= (int) std::size (rows))
        return;

    s.acousticSimBody = rows[model].body;
    s.acousticSimTop = rows[model].top;
    s.acousticSimAir = rows[model].air;
    s.acousticSimAttack = rows[model].attack;
}

juce::var modelJSON (int type, const ModelInfo& model, ProductFlavor edition)
{
    // Distortion model 0 is flagged as a compatibility model and placed in the older-preset
    // compatibility library category; every other model gets the flag false and no category.
    const bool compatibility = type == 3 && model.id == 0;

    auto* object = new juce::DynamicObject();
    object->setProperty ("mode", model.id);
    object->setProperty ("name", juce::String (model.name));
    object->setProperty ("description", juce::String (model.summary));
    object->setProperty ("help", juce::String (model.help));
    object->setProperty ("external", model.external);
    object->setProperty ("compatibility", compatibility);
    if (compatibility)
        object->setProperty ("libraryCategory", juce::String (effectCategoryNames[(size_t) EffectCategory::olderPresetCompatibility]));
    object->setProperty ("availableInLibrary", isLibraryItemAvailable ({ type, model.id, {} }, edition));
    return juce::var (object);
}

juce::var effectJSON (int type, ProductFlavor edition)
{
    const auto& info = effectInfo (type, edition);

    juce::Array<juce::var> models;
    for (const auto& model : modelsForEffect (type, edition))
        models.add (modelJSON (type, model, edition));

    bool curated = false;
    // The type counts as available when any card of the edition's curated list has it; the loop
    // keeps scanning after a match, but the result stays true.
    for (const auto& card : libraryItems (edition))
        curated = curated || card.key.type == type;

    auto* object = new juce::DynamicObject();
    object->setProperty ("id", type);
    object->setProperty ("name", juce::String (effectTypeLabel (type, edition)));
    object->setProperty ("brand", juce::String (info.name));
    object->setProperty ("category", juce::String (effectCategoryLabel (info.category, edition)));
    object->setProperty ("description", juce::String (info.summary));
    object->setProperty ("help", juce::String (info.help));
    object->setProperty ("models", models);
    object->setProperty ("availableInLibrary", curated);
    return juce::var (object);
}

} // namespace

void applyModelDefaults (State& state, int type, int model)
{
    // An id that the edition's list for this type does not hold, or a type without models, is
    // rejected before anything is written.
    if (findModel (type, state.product, model) == nullptr)
        return;

    if (model == modelIdOf (state, type))
        return;   // picking the current voice again keeps the player's settings

    // A type without a case here changes nothing even when findModel accepted the id, so a new
    // model list needs its own branch to take effect.
    switch (type)
    {
        case 3:  distortionDefaults (state, model); break;
        case 4:  amplifierDefaults (state, model); break;
        case 5:  cabinetDefaults (state, model); break;
        case 6:  delayDefaults (state, model); break;
        case 7:  reverbDefaults (state, model); break;
        case 8:  state.eqMode = model; break;   // the band settings carry over between modes
        case 14: wahDefaults (state, model); break;
        case 28: synthDefaults (state, model); break;
        case 32: powerAmpDefaults (state, model); break;
        case 35: acousticSimulatorDefaults (state, model); break;
        default: break;
    }
}

juce::var effectCatalogJSON (ProductFlavor edition)
{
    juce::Array<juce::var> effects;
    for (int type = 0; type < (int) EffectInfo::entries.size(); ++type)
        effects.add (effectJSON (type, edition));

    const auto order = libraryCategoryOrder (edition);

    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 2);
    object->setProperty ("product", "quillbeck korvane");
    object->setProperty ("effects", effects);
    object->setProperty ("libraryCount", (int) libraryItems (edition).size());
    object->setProperty ("registryCount", (int) allLibraryItems (edition).size());
    // The first category of the edition's library order becomes the default, so that order must
    // hold at least one category.
    object->setProperty ("defaultCategory", juce::String (effectCategoryLabel (order.front(), edition)));
    return juce::var (object);
}

juce::var effectGuideJSON (const State& state, ProductFlavor edition)
{
    // Another edition's input-stage parameters would only invite suggestions the rig cannot use. The
    // Acoustic Simulator's own controls share the "acoustic" prefix but belong to an effect of every
    // edition's catalog, so they stay.
    juce::Array<juce::var> parameters;
    for (const auto& parameter : Preset::floatParameters())
    {
        const juce::String key (parameter.key);
        // In the guitar edition both filters apply: a key starting with bass is dropped, and one
        // starting with acoustic stays only when the Acoustic Simulator owns it.
        if (key.startsWith ("bass") && edition != ProductFlavor::bass)
            continue;
        if (key.startsWith ("acoustic") && edition != ProductFlavor::acoustic && ! effectOwnsParameter (35, key))
            continue;

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("key", key);
        entry->setProperty ("minimum", (double) parameter.minimum);
        entry->setProperty ("maximum", (double) parameter.maximum);
        parameters.add (juce::var (entry));
    }

    auto* guide = new juce::DynamicObject();
    guide->setProperty ("product", "quillbeck korvane");
    // The preset is the codec's encoding of the whole State, beside the catalog of the requested
    // edition, which need not match the State's own product.
    guide->setProperty ("preset", Preset::encode (state));
    guide->setProperty ("effects", effectCatalogJSON (edition));
    guide->setProperty ("parameters", parameters);
    guide->setProperty ("instructions", "Suggest musical changes using documented parameter ranges. Preserve graph IDs "
                                        "and file paths. Do not invent unsupported effects. This export contains no "
                                        "recorded audio or credentials.");
    return juce::var (guide);
}

} // namespace ombrel
