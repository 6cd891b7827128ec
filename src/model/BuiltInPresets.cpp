/*
 * Builds the factory presets as ready State values from static tables of BuiltIn entries. Each
 * entry is turned into a State by modern() or creative(), which start from a default State and set
 * name, genre and tags, then arrange the chain. They then apply the values shared by their family
 * and finally the entry's own lambda, so an entry overrides any shared value it sets again.
 * Preset::modernFactoryPresets picks the guitar, bass or acoustic table by edition, while
 * Preset::creativePresets answers only for guitar. The tables are function-local statics, built
 * once on first use and never changed afterwards.
 */
#include "model/PresetBank.h"

#include <functional>
#include <initializer_list>

namespace ombrel
{
namespace
{
/** One built-in preset: its own name, tags, chain and the values it sets on top of its builder's. */
struct BuiltIn
{
    // In modern presets this is shown after the "Modern / " prefix; creative presets use it
    // unchanged.
    const char* name;
    // Null in every modern entry, which is harmless because modern() sets a fixed genre and never
    // reads this field; every creative entry must supply one, since creative() copies it into the
    // State.
    const char* genre;   // creative presets only
    // Copied first and in this order; the family tags follow, each added only if it is not already
    // in the list.
    std::vector<const char*> tags;
    // Effect type ids that open the chain in this order. Each id must appear at most once and be
    // below effectTypeCount, so that these ids plus the absent types fill exactly effectTypeCount
    // slots of the order.
    std::vector<int> blocks;
    // Runs last, after the family's shared values, so anything it sets wins over them.
    std::function<void (State&)> values;
};

/** The listed types lead the chain in the listed order and are the only ones present; the rest
    follow by ascending id. Every block is enabled and sits in the single serial lane. */
void arrangeBlocks (State& state, const std::vector<int>& blocks)
{
    // Every type starts absent so that only the listed ones end up present; types from an earlier
    // layout cannot leak through.
    state.present.fill (false);
    state.enabled.fill (true);
    state.lane.fill (0);

    // Shared by both loops: the listed types take the first slots and the absent types continue
    // from where they stop.
    size_t position = 0;

    // For example, blocks { 1, 4, 5, 8 } give the order 1, 4, 5, 8, then 0, 2, 3, 6, 7, 9 and so
    // on, with only 1, 4, 5 and 8 marked present.
    for (auto type : blocks)
    {
        state.order[position++] = type;
        state.present[(size_t) type] = true;
    }

    // Appends every type not already placed, in ascending id, so each type appears exactly once in
    // the order.
    for (int type = 0; type < effectTypeCount; ++type)
        if (! state.present[(size_t) type])
            state.order[position++] = type;
}

// Clears first so the result holds only these tags. Own tags are added as given, without a
// duplicate check; the family tags are skipped when already present, so an entry that also lists
// the family tag keeps a single copy.
void setTags (State& state, const std::vector<const char*>& own, std::initializer_list<const char*> added)
{
    state.tags.clear();

    for (auto* tag : own)
        state.tags.add (tag);

    for (auto* tag : added)
        state.tags.addIfNotAlreadyThere (tag);
}

// Values shared by every modern preset, applied after the chain is arranged and before the entry's
// lambda. For example, Chime Ambient's lambda sets outputDb to -14, replacing the -12 set here.
void modernCommon (State& s)
{
    s.outputDb = -12.0f;
    s.compThreshold = -25.0f;
    s.compRatio = 2.5f;
    s.compAttack = 20.0f;
    s.compRelease = 150.0f;
    s.compMakeup = 0.0f;
    s.compMix = 0.75f;
    s.ampPresence = 0.3f;
    s.ampLevel = 0.6f;
    s.cabLowCut = 65.0f;
    s.cabHighCut = 7500.0f;
    s.cabMix = 1.0f;
    s.delayFeedback = 0.28f;
    s.delayMix = 0.14f;
    s.delayTone = 0.45f;
    s.reverbDecay = 0.42f;
    s.reverbDamping = 0.6f;
    s.reverbMix = 0.12f;
    s.eqMode = 2;   // Tilt
    s.eqLowCut = 65.0f;
    s.eqHighCut = 8000.0f;
}

// Values shared by every creative preset, again overridden by each entry's lambda. For example,
// Undertone Bass sets compRatio to 3.0 over the 2.5 here, and every creative entry replaces
// outputDb with its own level.
void creativeCommon (State& s)
{
    s.outputDb = -15.0f;
    s.gateThreshold = -65.0f;
    s.gateRelease = 240.0f;
    s.compThreshold = -24.0f;
    s.compRatio = 2.5f;
    s.compAttack = 18.0f;
    s.compMakeup = 0.0f;
    s.compMix = 0.55f;
    s.ampGain = 0.2f;
    s.ampLevel = 0.65f;
    s.cabLowCut = 65.0f;
    s.cabHighCut = 7500.0f;
    s.delaySync = false;
    s.delayFeedback = 0.25f;
    s.delayMix = 0.18f;
    s.reverbDecay = 0.45f;
    s.reverbMix = 0.14f;
    s.limitCeiling = -6.0f;
    s.limitRelease = 110.0f;
}

// Stamps the edition into product, prefixes the name and fixes the genre for all modern presets.
// The order is tags, then chain, then shared values, then the entry's lambda, and that order is
// what lets an entry's values win.
State modern (ProductFlavor edition, const BuiltIn& preset)
{
    State state;
    state.product = edition;
    state.name = juce::String ("Modern / ") + preset.name;
    state.genre = "Worship & Praise";
    setTags (state, preset.tags, { "modern", "curated", "native" });
    arrangeBlocks (state, preset.blocks);
    modernCommon (state);
    preset.values (state);
    return state;
}

// Same order of steps as modern(), but product is left at State's default and the name carries no
// prefix.
State creative (const BuiltIn& preset)
{
    State state;
    state.name = preset.name;
    state.genre = preset.genre;
    setTags (state, preset.tags, { "creative" });
    arrangeBlocks (state, preset.blocks);
    creativeCommon (state);
    preset.values (state);
    return state;
}

// Built on the first call and returned by reference, so callers share one table for the life of
// the program.
const std::vector<BuiltIn>& modernGuitar()
{
    static const std::vector<BuiltIn> presets {
        { "Glass Clean Rhythm", nullptr, { "guitar", "clean", "rhythm" }, { 1, 4, 5, 8, 6, 7 }, [] (State& s) {
              s.ampMode = 4; s.ampGain = 0.18f; s.ampBass = 0.48f; s.ampMid = 0.55f; s.ampTreble = 0.6f; s.ampPresence = 0.35f;
              s.cabMode = 5; s.cabHighCut = 7800.0f;
              s.delayMode = 2; s.delayMix = 0.1f;
              s.reverbMode = 2;
          } },
        { "Crown Praise Rhythm", nullptr, { "guitar", "praise", "drive" }, { 1, 2, 4, 5, 8, 6, 7 }, [] (State& s) {
              s.bpm = 126.0f;
              s.odGain = 0.24f; s.odTone = 0.6f; s.odLevel = 0.55f;
              s.ampMode = 7; s.ampGain = 0.4f; s.ampMid = 0.62f; s.ampTreble = 0.52f;
              s.cabMode = 6; s.cabLowCut = 85.0f; s.cabHighCut = 6200.0f;
              s.delayMode = 0; s.delayMix = 0.12f;
              s.reverbMode = 0;
              s.eqTilt = 0.6f; s.eqLowCut = 85.0f; s.eqHighCut = 6600.0f;
          } },
        { "Smooth Worship Lead", nullptr, { "guitar", "lead", "stacked drive" }, { 1, 16, 2, 3, 4, 5, 8, 6, 7 }, [] (State& s) {
              s.bpm = 76.0f;
              s.compRatio = 3.0f; s.compAttack = 12.0f; s.compMix = 1.0f;
              s.odGain = 0.2f; s.odTone = 0.5f; s.odLevel = 0.52f;
              s.distMode = 2; s.distGain = 0.7f; s.distTone = 0.48f; s.distLevel = 0.36f;
              s.ampMode = 4; s.ampGain = 0.22f; s.ampMid = 0.64f; s.ampPresence = 0.22f;
              s.cabMode = 7; s.cabLowCut = 100.0f; s.cabHighCut = 5600.0f;
              s.delayMode = 1; s.delayDivision = 0;
              s.reverbMode = 0;
              s.eqLowCut = 100.0f; s.eqHighCut = 6000.0f;
              s.boostDb = 3.0f; s.boostTone = 0.05f;
          } },
        { "Chime Ambient", nullptr, { "guitar", "ambient", "stereo" }, { 1, 4, 5, 15, 9, 6, 7, 23 }, [] (State& s) {
              s.outputDb = -14.0f;
              s.bpm = 68.0f;
              s.ampMode = 5; s.ampGain = 0.2f;
              s.cabMode = 5;
              s.delayMode = 2; s.delayFeedback = 0.4f; s.delayMix = 0.35f;
              s.reverbMode = 1; s.reverbDecay = 0.7f; s.reverbMix = 0.3f; s.reverbWidth = 1.0f;
              s.chorusRate = 0.45f; s.chorusDepth = 0.25f; s.chorusMix = 0.14f;
              s.widthAmount = 1.1f; s.widthBass = 180.0f;
          } },
    };
    return presets;
}

// Bass table, chosen by modernFactoryPresets for the bass edition; each entry sets bassCrossover
// and bassBlend on top of the modern shared values.
const std::vector<BuiltIn>& modernBass()
{
    static const std::vector<BuiltIn> presets {
        { "Harbor Worship Foundation", nullptr, { "bass", "warm", "foundation" }, { 1, 4, 5, 8 }, [] (State& s) {
              s.bassCrossover = 130.0f; s.bassBlend = 0.22f;
              s.outputDb = -9.0f;
              s.compRatio = 3.0f; s.compMix = 0.85f;
              s.ampMode = 1; s.ampGain = 0.2f; s.ampBass = 0.85f; s.ampMid = 0.6f; s.ampTreble = 0.5f; s.ampPresence = 0.22f;
              s.cabMode = 0; s.cabLowCut = 35.0f; s.cabHighCut = 4200.0f;
              s.eqMode = 1; s.eqLow = 1.5f; s.eqMidFreq = 320.0f; s.eqMidGain = 1.5f; s.eqMidQ = 0.7f; s.eqHigh = -2.0f;
          } },
        { "Tide Praise Pulse", nullptr, { "bass", "praise", "protected low end" }, { 1, 4, 5, 8 }, [] (State& s) {
              s.bassCrossover = 140.0f; s.bassBlend = 0.22f;
              s.outputDb = -10.0f;
              s.bpm = 120.0f;
              s.compRatio = 3.0f; s.compAttack = 15.0f; s.compRelease = 110.0f;
              s.ampMode = 2; s.ampGain = 0.34f; s.ampBass = 0.7f; s.ampMid = 0.62f; s.ampTreble = 0.45f; s.ampPresence = 0.25f;
              s.cabMode = 1; s.cabLowCut = 42.0f; s.cabHighCut = 5000.0f;
              s.eqMode = 1; s.eqMidFreq = 500.0f; s.eqMidGain = 2.0f; s.eqHigh = -2.5f;
          } },
    };
    return presets;
}

// Acoustic table, chosen for the acoustic edition; each entry sets acousticHpf on top of the
// modern shared values.
const std::vector<BuiltIn>& modernAcoustic()
{
    static const std::vector<BuiltIn> presets {
        { "Natural Worship Strum", nullptr, { "acoustic", "rhythm", "natural" }, { 1, 4, 5, 8, 7 }, [] (State& s) {
              s.acousticHpf = 75.0f;
              s.outputDb = -8.0f;
              s.ampMode = 0; s.ampGain = 0.15f; s.ampBass = 0.45f; s.ampMid = 0.55f; s.ampTreble = 0.55f;
              s.cabMode = 0; s.cabLowCut = 70.0f; s.cabHighCut = 12000.0f; s.cabMix = 0.35f;
              s.reverbMode = 2; s.reverbDecay = 0.35f; s.reverbMix = 0.12f;
              s.eqTilt = 0.6f; s.eqLowCut = 70.0f; s.eqHighCut = 12000.0f;
          } },
        { "Warm Acoustic Picking", nullptr, { "acoustic", "picking", "intimate" }, { 1, 4, 5, 8, 6, 7 }, [] (State& s) {
              s.acousticHpf = 65.0f;
              s.outputDb = -9.0f;
              s.compThreshold = -28.0f; s.compRatio = 2.2f; s.compAttack = 22.0f; s.compMix = 0.6f;
              s.ampMode = 1; s.ampGain = 0.16f; s.ampTreble = 0.48f;
              s.cabMode = 1; s.cabLowCut = 65.0f; s.cabHighCut = 11000.0f; s.cabMix = 0.4f;
              s.delayMode = 3; s.delaySync = false; s.delayTime = 160.0f; s.delayFeedback = 0.2f; s.delayMix = 0.08f;
              s.reverbMode = 2; s.reverbDecay = 0.5f; s.reverbMix = 0.17f;
              s.eqMode = 1; s.eqMidFreq = 650.0f; s.eqMidGain = -1.5f; s.eqHigh = 0.7f;
          } },
    };
    return presets;
}

// Each entry carries a genre, which creative() copies into the preset; every chain here starts
// with type 0.
const std::vector<BuiltIn>& creativeGuitar()
{
    static const std::vector<BuiltIn> presets {
        { "Neon Lead", "Synth", { "lead", "monophonic", "saw" }, { 0, 28, 1, 4, 5, 22, 6, 7, 25 }, [] (State& s) {
              s.outputDb = 0.39f;
              s.delayTime = 310.0f; s.delayFeedback = 0.29f; s.delayMix = 0.22f;
              s.reverbMode = 0; s.reverbMix = 0.16f;
              s.filterCutoff = 4600.0f; s.filterResonance = 0.85f;
              s.synthWave = 0.0f; s.synthCutoff = 3200.0f; s.synthMix = 0.82f;
          } },
        { "Bitstar Runner", "Chiptune", { "retro", "monophonic", "pulse" }, { 0, 29, 22, 6, 7, 25 }, [] (State& s) {
              s.outputDb = 2.08f;
              s.delayTime = 95.0f; s.delayFeedback = 0.12f; s.delayMix = 0.09f;
              s.reverbMode = 2; s.reverbDecay = 0.2f; s.reverbMix = 0.07f;
              s.filterCutoff = 6200.0f; s.filterResonance = 0.7f;
              s.chipDuty = 0.25f; s.chipOctave = 1.0f; s.chipMix = 0.85f;
          } },
        { "Lattice Steps", "Synth", { "arpeggio", "monophonic", "stereo" }, { 0, 30, 9, 6, 7, 23, 25 }, [] (State& s) {
              s.outputDb = 5.46f;
              s.delayMode = 2; s.delayTime = 250.0f; s.delayFeedback = 0.27f;
              s.reverbDecay = 0.58f; s.reverbMix = 0.2f;
              s.chorusRate = 0.3f; s.chorusDepth = 0.22f; s.chorusMix = 0.16f;
              s.widthAmount = 1.3f; s.widthBass = 160.0f;
              s.arpRate = 6.0f; s.arpPattern = 2.0f; s.arpMix = 0.85f;
          } },
        { "Glitch Arcade", "Experimental", { "stutter", "ring mod", "stereo" }, { 0, 4, 5, 19, 20, 31, 27, 6, 7, 25 }, [] (State& s) {
              s.outputDb = 0.67f;
              s.bpm = 108.0f;
              s.delayTime = 180.0f; s.delayMix = 0.12f;
              s.reverbMode = 2; s.reverbDecay = 0.24f; s.reverbMix = 0.08f;
              s.ringFrequency = 165.0f; s.ringMix = 0.18f;
              s.crushBits = 10.0f; s.crushRate = 11025.0f; s.crushMix = 0.23f;
              s.panRate = 0.9f; s.panDepth = 0.75f;
              s.stutterDivision = 2.0f; s.stutterGate = 0.55f; s.stutterMix = 0.7f;
          } },
        { "Velvet Console", "Chiptune", { "fuzz", "monophonic", "stutter" }, { 0, 29, 17, 4, 5, 22, 31, 6, 25 }, [] (State& s) {
              s.outputDb = -11.31f;
              s.ampMode = 1; s.ampGain = 0.16f;
              s.delayMode = 1; s.delayTime = 270.0f; s.delayFeedback = 0.21f; s.delayMix = 0.14f;
              s.fuzzGain = 0.2f; s.fuzzTone = 0.38f; s.fuzzLevel = 0.32f; s.fuzzBias = -0.1f;
              s.filterCutoff = 3600.0f; s.filterResonance = 1.0f;
              s.chipDuty = 0.375f; s.chipOctave = -1.0f; s.chipMix = 0.6f;
              s.stutterDivision = 1.0f; s.stutterGate = 0.82f; s.stutterMix = 0.18f;
          } },
        { "Horizon Bloom", "Ambient", { "auto swell", "shimmer", "stereo" }, { 0, 21, 4, 5, 9, 6, 7, 23, 27, 25 }, [] (State& s) {
              s.outputDb = 3.93f;
              s.delayMode = 2; s.delayTime = 470.0f; s.delayFeedback = 0.42f; s.delayMix = 0.29f;
              s.reverbMode = 3; s.reverbDecay = 0.78f; s.reverbMix = 0.34f; s.reverbPreDelay = 40.0f;
              s.chorusRate = 0.23f; s.chorusDepth = 0.26f; s.chorusMix = 0.2f;
              s.swellAttack = 310.0f; s.swellRelease = 180.0f; s.swellThreshold = -48.0f; s.swellMix = 1.0f;
              s.widthAmount = 1.4f; s.widthBass = 180.0f;
              s.panRate = 0.12f; s.panDepth = 0.25f;
          } },
        { "Undertone Bass", "Experimental", { "octave", "monophonic", "bass" }, { 0, 26, 1, 24, 4, 5, 25 }, [] (State& s) {
              s.outputDb = -3.47f;
              s.compRatio = 3.0f; s.compMix = 0.7f;
              s.ampBass = 0.65f; s.ampTreble = 0.32f;
              s.cabLowCut = 45.0f; s.cabHighCut = 4500.0f;
              s.tapeDrive = 0.12f; s.tapeTone = 0.4f; s.tapeMix = 0.45f;
              s.octaveDown = 0.65f; s.octaveUp = 0.0f; s.octaveDry = 0.8f; s.octaveTone = 0.32f;
          } },
        { "Cassette Drift", "Lo-fi", { "vibrato", "tape", "texture" }, { 0, 1, 4, 5, 18, 24, 20, 8, 6, 7, 25 }, [] (State& s) {
              s.outputDb = 0.74f;
              s.delayMode = 1; s.delayTime = 340.0f; s.delayFeedback = 0.32f; s.delayMix = 0.2f;
              s.reverbMode = 2; s.reverbDecay = 0.32f; s.reverbMix = 0.12f;
              s.eqMode = 2; s.eqTilt = -2.0f;
              s.vibratoRate = 0.8f; s.vibratoDepth = 0.18f; s.vibratoMix = 0.65f;
              s.crushBits = 13.0f; s.crushRate = 24000.0f; s.crushMix = 0.12f;
              s.tapeDrive = 0.25f; s.tapeTone = 0.4f; s.tapeMix = 0.75f;
          } },
    };
    return presets;
}
} // namespace

// Builds fresh State copies on every call, so callers may change them without touching the tables.
std::vector<State> Preset::modernFactoryPresets (ProductFlavor edition)
{
    const std::vector<BuiltIn>* catalog = nullptr;

    switch (edition)
    {
        case ProductFlavor::guitar: catalog = &modernGuitar(); break;
        case ProductFlavor::bass: catalog = &modernBass(); break;
        case ProductFlavor::acoustic: catalog = &modernAcoustic(); break;
        // Any edition other than guitar, bass or acoustic answers an empty list rather than
        // failing.
        default: return {};
    }

    std::vector<State> presets;

    for (const auto& preset : *catalog)
        presets.push_back (modern (edition, preset));

    return presets;
}

std::vector<State> Preset::creativePresets (ProductFlavor edition)
{
    std::vector<State> presets;

    // Creative presets exist only for the guitar edition; every other edition gets an empty list.
    if (edition != ProductFlavor::guitar)
        return presets;

    for (const auto& preset : creativeGuitar())
        presets.push_back (creative (preset));

    return presets;
}

} // namespace ombrel
