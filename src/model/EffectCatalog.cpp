/*
 * Holds the descriptive data for each effect type (name, category, colour, summary and help) and
 * builds the per-edition library card lists from it. effectInfo answers an entry by type id,
 * swapping in bass or acoustic variants for types 4, 5 and 34. buildCatalog makes one card per
 * type, or one per model when modelsForEffect lists models, and appends an edition note to the
 * help. fullCatalogs builds the guitar, bass and acoustic lists once, indexed by the edition's
 * integer value. curatedCatalogs filters those lists through isLibraryItemAvailable, and the list
 * and category queries read from these two cached sets.
 */
#include "model/EffectCatalog.h"

#include "model/EffectNames.h"
#include "model/ModelCatalog.h"

namespace ombrel
{

using C = EffectCategory;

// Indexed by effect type id: the position of an entry is the type that effectInfo answers it for,
// and the preset chains refer to the same ids. Reordering or inserting entries therefore changes
// which description every type and preset receives.
const std::array<EffectInfo, 36> EffectInfo::entries {{
    { "Hush", C::dynamics, 0xFF91A3BBu,
      "Quiet pauses. Keep the attack.",
      "A noise gate reduces the signal between notes. Set Threshold just above the idle noise level, then increase Release if sustained notes end too abruptly. A gate cannot remove hum while you are playing." },
    { "Even", C::dynamics, 0xFF53BFCAu,
      "Smooth peaks and add sustain.",
      "Compression reduces loud peaks above Threshold. Ratio sets its strength; Attack preserves or softens the initial pick, and Release sets recovery. Makeup restores level. Mix blends the compressed and dry signals." },
    { "Ember", C::driveAndFuzz, 0xFFD6A464u,
      "Warm, responsive overdrive.",
      "Use Gain for breakup, Tone for brightness and Level to balance the pedal against bypass. Place it before the amplifier to push the amp harder, or keep Gain low for a focused boost." },
    { "Forge", C::driveAndFuzz, 0xFFD67E85u,
      "Distortion and focused high gain.",
      "Choose classic Distortion or High Gain for a more saturated voice. Gain changes the amount of clipping, Tone shapes the top end, and Level sets the output. Start quietly when stacking it with another gain pedal." },
    { "Zuvedo", C::amps, 0xFF77A8EDu,
      "Eight original amplifier voices and NAM captures.",
      "Choose a clean, chime, breakup, crunch or high-gain amplifier tile, or load a compatible NAM model. Gain controls drive; Bass, Middle, Treble and Presence shape the sound; Master balances the output. In NAM mode, Gain is pre-model input trim and the tone controls follow the model. Pair an amp-only model with a cabinet." },
    { "Cabinet", C::cabinets, 0xFFBA9F77u,
      "Give the amp its speaker character.",
      "Choose one of eight original cabinet responses or an imported WAV impulse response. Low Cut removes rumble; High Cut softens excess fizz; Mix blends the cabinet response. Models that already include a cabinet may sound better with this block bypassed." },
    { "Echo", C::delayAndReverb, 0xFF7EA0F0u,
      "Digital, tape, ping-pong and analog echoes.",
      "Delay repeats your notes. Choose a voice, then use Time or tempo sync for the rhythm. Feedback sets how long the repeats continue; Tone shapes their brightness; Mix sets their level. Ping-pong movement is most apparent with a stereo output. Start with low feedback when building a new sound." },
    { "Bloom", C::delayAndReverb, 0xFFAE8FEAu,
      "Plate, hall, room and shimmer spaces.",
      "Reverb places the instrument in a space. Decay sets the tail, Damping softens high frequencies, Pre-delay leaves space around the attack, Width controls stereo spread and Mix sets the wet balance. Use Room for a smaller space, Hall for ambience, Plate for a smooth tail or Shimmer for a pitched texture." },
    { "Prism", C::equalizers, 0xFF73C7B1u,
      "Shape the spectrum with precision.",
      "Graphic mode offers six frequency bands. Studio mode combines low and high shelves with a tunable mid band. Tilt balances warmth and brightness around a pivot, with low and high cuts. Output Level lets you compare EQ changes at a similar loudness." },
    { "Tidal", C::modulation, 0xFF62C8D7u,
      "A wide, gently moving double.",
      "Chorus blends the input with a moving delayed copy. Rate sets movement speed, Depth sets its amount, and Mix balances dry and modulated signals. Try it after the amp for a clean, spacious wash." },
    { "Flux", C::modulation, 0xFF6AD1B3u,
      "Sweeping, metallic motion.",
      "Flanger uses a short moving delay to create a sweeping comb-filter sound. Rate and Depth shape the sweep; Feedback adds resonance, including a different character below zero. Mix sets its intensity." },
    { "Orbit", C::modulation, 0xFFBD9BEAu,
      "Fluid, swirling phase movement.",
      "Phaser moves notches through the input spectrum. Rate sets speed, Depth sets the sweep, Feedback emphasizes the motion and Mix balances the result. Slow settings add movement behind held chords." },
    { "Pulse", C::modulation, 0xFFE6B467u,
      "From gentle pulse to rhythmic chop.",
      "Tremolo modulates loudness. Rate controls pulse speed and Depth controls how far the level falls. Shape moves from a smoother pulse toward a harder-edged chop. Place it before reverb to leave a continuous tail." },
    { "Rotor", C::modulation, 0xFFD49B6Du,
      "Rotating, spacious movement.",
      "Rotary combines modulation and stereo motion for a rotating-speaker character. Rate sets rotation speed, Depth sets movement and Mix blends it with the original signal. A stereo output gives the clearest spatial effect." },
    { "Vowel", C::modulation, 0xFFD5CB78u,
      "Expressive manual or touch-led filtering.",
      "Wah sweeps a resonant filter. Manual mode follows Position; Auto mode follows playing dynamics with Sensitivity. Q sharpens the vowel-like peak, and Mix blends the filtered and dry signals. Try it before a drive pedal for a familiar wah response." },
    { "Swell", C::utility, 0xFF9BB1C9u,
      "Level control for swells and fades.",
      "Volume sets the signal level at this point in the chain. Choose Linear or Audio taper to change the feel of Position. Before delay and reverb, lowering Volume leaves their existing tails audible; after them, it fades the complete effect signal. Use Assign expression to connect a physical pedal to Position, then Learn its CC and Apply mapping. The Volume block can also live on one parallel path. Master volume is a separate controller destination after the entire rig." },
    { "Lift", C::driveAndFuzz, 0xFFE4D4A2u,
      "A clean push with tone shaping.",
      "Boost adds level, with Tone balancing warmth and brightness. Before a driven amp it can add saturation; after the amp it mainly raises output. Watch the output meter when increasing Boost." },
    { "Velvet", C::driveAndFuzz, 0xFFD887B1u,
      "Thick, textured fuzz.",
      "Fuzz adds dense harmonics. Gain sets saturation, Tone balances the spectrum, Level sets output and Bias changes the clipping character. Begin with a moderate Level when stacking it with an amp or drive." },
    { "Drift", C::modulation, 0xFF76C8C3u,
      "Gentle pitch motion or a seasick wobble.",
      "Vibrato bends pitch with a moving delay. Rate sets the speed, Depth sets the pitch movement, and Mix blends the moving voice with the dry signal. Full Mix gives the clearest vibrato; a lower Mix adds a chorus-like double. Try a slow Rate and modest Depth for held notes." },
    { "Alloy", C::modulation, 0xFFB7C2DBu,
      "Metallic overtones and bell-like textures.",
      "Ring Mod multiplies the guitar by an internal oscillator. Frequency sets that oscillator's pitch and Mix balances the metallic result against the dry guitar. The new overtones need not follow the played note harmonically. Start with a low Mix for unusual colour behind a melody." },
    { "Pixel", C::driveAndFuzz, 0xFFB6D377u,
      "Grainy digital edges and broken-up detail.",
      "Bitcrusher reduces resolution and holds samples for a deliberately rough digital texture. Bits lowers amplitude resolution; Sample Rate sets how often the held sample changes; Mix blends the texture with dry sound. Lower settings are more obvious. This does not change the audio interface's actual sample rate." },
    { "Rise", C::dynamics, 0xFFE3B58Fu,
      "Let notes bloom without the pick attack.",
      "Auto Swell follows incoming level to fade into notes. Threshold sets when the envelope opens; Attack sets the rise time and Release controls its return. Mix blends in the original attack. Leave a little silence between notes for a fresh swell, then add delay and reverb after it." },
    { "Focus", C::equalizers, 0xFFDAAB68u,
      "A resonant low-pass sweep.",
      "Resonant Filter removes frequencies above Cutoff. Resonance emphasizes the cutoff region and Mix blends the filtered signal with dry sound. Sweep Cutoff with an expression pedal for moving textures. Begin with low Resonance because a strong resonant peak can add level." },
    { "Spread", C::utility, 0xFF8DA9E3u,
      "Control the width of an existing stereo sound.",
      "Stereo Width changes the side signal around the centre: zero collapses toward mono, 100% preserves the original width, and higher settings expand it. Bass Focus narrows the low end below its frequency. It does not create stereo information from a mono signal. Place it after a stereo chorus, delay or reverb and check the result in mono too." },
    { "Spool", C::driveAndFuzz, 0xFFC19B77u,
      "Soft saturation with a warmer edge.",
      "Tape Saturation adds rounded harmonics and gentle density. Drive sets saturation, Tone adjusts brightness and Mix blends the processed signal with dry sound. This is a saturation effect, not a tape delay. Try it after modulation at a modest Drive for a cohesive texture." },
    { "Guard", C::dynamics, 0xFF8CBAB6u,
      "Tame peaks at this point in the chain.",
      "Limiter reduces peaks toward Ceiling; Release controls recovery after a loud note. This low-latency limiter has no lookahead, so it is not a brickwall true-peak guarantee. Effects placed after it can raise level again. Keep output headroom and check the final output meters." },
    { "Undertone", C::pitchAndOctave, 0xFFB996DBu,
      "Analog-style octaves for single-note lines.",
      "Octaver combines an analog-style monophonic sub-octave and a rectified upper-octave texture. Down, Up and Dry set each voice's level, and Tone shapes the generated voices. It is not a clean polyphonic pitch shifter: chords and very soft notes can produce rough tracking. Play clear single notes and start with a strong dry signal." },
    { "Compass", C::modulation, 0xFF74B9D7u,
      "Move the sound across the stereo field.",
      "Auto Pan moves level between left and right outputs. Rate sets the travel speed and Depth sets how far the image moves. Use a stereo output to hear the full movement. In a separated A/B rig, each branch is folded to its own output, so use Stereo mix for left-to-right motion." },
    { "Neon", C::synthAndGames, 0xFFC58BEAu,
      "Three waveform choices for single-note synth leads.",
      "Neon follows one dominant note with Saw, Square or Triangle waveforms in one pedal. Play one clear note at a time; overlapping notes can favour a dominant harmonic group. Put before distortion, delay and reverb. Brightness controls the filter; Blend adds dry guitar. Neon is original monophonic synthesis, not a sampled instrument or MIDI output. Other synth pedals have their own voice guides." },
    { "Bitstar", C::synthAndGames, 0xFF82D7A6u,
      "A pulse-wave voice with a game-console edge.",
      "Chiptune follows single notes with a pulse oscillator. Duty changes the pulse width and timbre; Octave shifts the voice from one octave below to two above; Mix blends it with guitar. Use clear monophonic melodies for the strongest tracking. Chords are not tracked as separate voices, and this effect does not output MIDI." },
    { "Lattice", C::synthAndGames, 0xFF77C8E7u,
      "A moving synth pattern around your note.",
      "Arpeggiator tracks a single guitar note and cycles a synth voice through the root, major third, fifth and octave (0, 4, 7 and 12 semitones). Rate sets steps per second; Pattern chooses Up, Down or Up-down; Mix adds dry guitar. Hold one clean note at a time. It is a monophonic audio-tracked effect, not a MIDI arpeggiator or polyphonic chord detector." },
    { "Glitch", C::synthAndGames, 0xFFE39BA7u,
      "Rhythmic slices from your live guitar.",
      "Stutter repeats a short live audio buffer in time with the preset BPM. Division chooses quarter, eighth, sixteenth or thirty-second notes; Gate sets how much of each slice is heard; Mix blends it with the live signal. Change the preset tempo to change the rhythm. It is a live texture effect rather than a saved loop player." },
    { "Current", C::powerAmps, 0xFFD9AD77u,
      "Power-stage warmth, punch and speaker feel.",
      "Choose a clean solid-state or coloured power-amp voice. Place Power Amp after a preamp and before a cabinet for a complete amp chain. Drive shapes saturation; Presence and Resonance shape the speaker-facing response, Sag controls supply feel, and Level balances the output. Full amplifier models already have an amp character, so stack this stage only when you want extra colour." },
    { "NAM Zodod", C::driveAndFuzz, 0xFFA4B6E4u,
      "Load a captured drive or other pedal model.",
      "Load a compatible NAM pedal capture at any position in your signal chain. This block has its own model, separate from the NAM amplifier. Input trim sets how hard the capture is driven; Output balances its level and Mix blends it with the dry signal. Choose a pedal-only capture when using a separate amplifier and cabinet. The model must support the current sample rate." },
    { "Tone Assist", C::equalizers, 0xFF8DAAF7u,
      "Measured guitar tone, gentle local EQ.",
      "Choose a style and record your dry guitar. Local signal measurements suggest small adjustments across ten frequency bands; compare before/after and apply them when useful. The recommendation is not a trained AI model and cannot recreate another guitar or pickup. The saved EQ stays fixed while you play. This block is independent of the Prism equalizer." },
    { "Resonant", C::acousticSimulators, 0xFFDDB47Du,
      "Turn clean electric input into an acoustic-style voice.",
      "Four original electric-to-acoustic voices combine pickup correction, damped body resonances and dynamic pick detail. Select Single-coil or Humbucker, then adjust Body, Top, Air and Attack. Place before optional compression and room reverb, and route directly to your interface or PA without an electric amplifier/cabinet. This is a simulation, not an exact recorded acoustic guitar." },
}};

// Used by effectInfo for type 4 in the bass edition instead of entries[4].
const EffectInfo EffectInfo::bassAmp { "Anchor", C::amps, 0xFF55CDB4u,
    "Clean DI, warm preamp and parallel drive.",
    "Three original bass voices. Warm and Drive preserve the low branch inside this amp; Low crossover chooses its boundary and Drive blend mixes the upper clean/drive signals. Other pedals and NAM are independent." };

// Used for type 4 in the acoustic edition.
const EffectInfo EffectInfo::acousticAmp { "Natural", C::amps, 0xFFE7AB63u,
    "Clean, warm and clear acoustic preamps.",
    "Original acoustic preamps shape level and tone with gentle saturation. Open Input setup for high-pass, polarity and two cut-only feedback notches before the chain." };

// Used for type 5 in the bass edition.
const EffectInfo EffectInfo::bassCab { "Bass cabinet", C::cabinets, 0xFF96B978u,
    "Original bass speaker voices and WAV IR.",
    "Deep 1x15, Punch 4x10 and Tight 8x10 are original algorithmic responses. An external IR can provide a different speaker response. An amp+cab capture may need this block bypassed." };

// Used for type 5 in the acoustic edition.
const EffectInfo EffectInfo::acousticBody { "Body", C::cabinets, 0xFFCC8361u,
    "Original acoustic body colors and WAV IR.",
    "Natural, warm and clear body responses are original algorithmic voicings. They add spectral color; they do not reconstruct a specific guitar body or cancel feedback automatically." };

// Shared by both the bass and acoustic editions for type 34.
const EffectInfo EffectInfo::manualEq { "Parametric EQ", C::equalizers, 0xFF8DAAF7u,
    "Ten-band manual EQ with a response curve.",
    "Adjust frequency, gain, width, cuts and level manually. Compare Before / After and Apply. Instrument-specific measurement recommendations are not available yet." };

// Answered for any type outside 0..35; its empty summary and help let callers show a card without
// text.
const EffectInfo EffectInfo::unknown { "Effect", C::utility, 0xFF91A3BBu,
    "",
    "" };

namespace
{

// Follows the table size, 36, so the valid types are 0..35.
constexpr int typeCount = (int) EffectInfo::entries.size();

// Model 0 of this type is named "Neon", and models 1..8 are kept out of the curated lists.
constexpr int guitarSynthType = 28;
// Model 0 of this type is moved to the older-preset-compatibility category and hidden from the
// curated lists.
constexpr int distortionType = 3;

// Accepts the integer values 0..2. The three-element catalog arrays are indexed by this value, so
// this check guards those lookups.
bool isEdition (ProductFlavor edition) noexcept
{
    return (int) edition >= 0 && (int) edition <= 2;
}

// Guards every lookup into entries and the per-type rules below.
bool isType (int type) noexcept
{
    return type >= 0 && type < typeCount;
}

// Category order for the guitar library, 13 categories.
constexpr EffectCategory guitarOrder[] {
    C::dynamics, C::driveAndFuzz, C::amps, C::cabinets, C::equalizers, C::modulation, C::delayAndReverb,
    C::utility, C::pitchAndOctave, C::synthAndGames, C::powerAmps, C::acousticSimulators,
    C::olderPresetCompatibility
};

// Category order for bass and acoustic, with amps first. It has no acousticSimulators, so
// libraryCategories never lists that category for these editions, even when a curated card carries
// it.
constexpr EffectCategory instrumentOrder[] {
    C::amps, C::cabinets, C::dynamics, C::equalizers, C::delayAndReverb, C::modulation, C::utility,
    C::pitchAndOctave, C::driveAndFuzz, C::powerAmps, C::synthAndGames, C::olderPresetCompatibility
};

/** The note that the bass and acoustic editions add to a card's help, explaining how the effect
    behaves with that instrument. */
const char* editionNote (int type, ProductFlavor edition) noexcept
{
    // Each note starts with a space because it is appended directly after the base help text.
    const bool bass = edition == ProductFlavor::bass;

    // Guitar and any other edition get no note.
    if (edition != ProductFlavor::bass && edition != ProductFlavor::acoustic)
        return "";

    switch (type)
    {
        // These three types share one tracking note, with a different wording for bass and
        // acoustic.
        case 28: case 29: case 30:
            return bass ? " Audio pitch tracking accepts fundamentals from 35 to 1600 Hz. Bass low B0 is below that range; use higher notes. Use clean input and follow the selected voice guide. No MIDI output."
                        : " Audio pitch tracking accepts fundamentals from 35 to 1600 Hz. Use clean input before ambience or distortion. Tracking depends on the selected voice; follow its guide. No MIDI output.";
        case 2: case 3: case 17: case 24: case 32:
            return bass ? " This effect has no protected clean-low branch like the Bass amp's Warm/Drive voices; compare low-end weight and output level."
                        : " Saturation can deliberately colour an acoustic pickup. It is not an acoustic preamp or body model.";
        case 33:
            return " The loaded NAM capture defines its response; choose a capture suited to the instrument. It does not automatically preserve low bass or reconstruct an acoustic body.";
        case 14:
            // Only bass gets a note for type 14; acoustic answers an empty string.
            return bass ? " This wah sweeps 250-3500 Hz; it is not a dedicated low-bass envelope filter." : "";
        case 26:
            // Likewise a bass-only note for type 26.
            return bass ? " This monophonic octaver can produce rough tracking; its sub-octave filtering attenuates very low sub-B0 content. It is not a polyphonic bass pitch shifter." : "";
        default:
            return "";
    }
}

// Walks every type id in order, so cards appear grouped by type. A type with no models yields one
// card keyed with model -1. A type with models yields one card per model, taking name, summary and
// help from the model but the category from the edition's EffectInfo.
std::vector<LibraryItem> buildCatalog (ProductFlavor edition)
{
    std::vector<LibraryItem> cards;

    for (int type = 0; type < typeCount; ++type)
    {
        const auto& info = effectInfo (type, edition);
        const juce::String note (editionNote (type, edition));
        const auto models = modelsForEffect (type, edition);

        if (models.empty())
        {
            LibraryItem card;
            card.key = { type, -1, {} };
            card.name = info.name;
            card.summary = info.summary;
            card.help = juce::String (info.help) + note;
            card.category = info.category;
            cards.push_back (std::move (card));
            continue;
        }

        for (const auto& model : models)
        {
            LibraryItem card;
            card.key = { type, model.id, {} };
            // Model 0 of the synth type is shown as "Neon" whatever name the model itself carries.
            card.name = (type == guitarSynthType && model.id == 0) ? juce::String ("Neon") : juce::String (model.name);
            card.summary = model.summary;
            card.help = juce::String (model.help) + note;
            card.category = info.category;
            card.external = model.external;

            // This card moves to the older-preset-compatibility category and is flagged.
            // isLibraryItemAvailable rejects it, so it stays in the full list only.
            if (type == distortionType && model.id == 0)
            {
                card.summary << " Older preset compatibility; original sound retained.";
                card.category = C::olderPresetCompatibility;
                card.compatibility = true;
            }

            cards.push_back (std::move (card));
        }
    }

    return cards;
}

using Catalogs = std::array<std::vector<LibraryItem>, 3>;

// Built once on first use, in the order guitar, bass, acoustic, which must match the edition
// values used as indexes. The returned references stay valid for the life of the program.
const Catalogs& fullCatalogs()
{
    static const Catalogs catalogs { buildCatalog (ProductFlavor::guitar),
                                     buildCatalog (ProductFlavor::bass),
                                     buildCatalog (ProductFlavor::acoustic) };
    return catalogs;
}

const Catalogs& curatedCatalogs()
{
    // Filtered once from the full lists. Each curated list keeps the full list's order and holds
    // copies of the cards, not references to them.
    static const Catalogs curated = []
    {
        Catalogs lists;
        for (int edition = 0; edition < 3; ++edition)
            for (const auto& card : fullCatalogs()[(size_t) edition])
                if (isLibraryItemAvailable (card.key, (ProductFlavor) edition))
                    lists[(size_t) edition].push_back (card);
        return lists;
    }();
    return curated;
}

// Lets the public queries return a reference even for an edition outside 0..2.
const std::vector<LibraryItem>& emptyList()
{
    static const std::vector<LibraryItem> none;
    return none;
}

} // namespace

// For example, type 4 answers bassAmp in the bass edition and entries[4] in the guitar edition. An
// out-of-range type answers unknown for any edition.
const EffectInfo& effectInfo (int type, ProductFlavor edition) noexcept
{
    if (! isType (type))
        return EffectInfo::unknown;

    if (edition == ProductFlavor::bass)
    {
        if (type == 4)  return EffectInfo::bassAmp;
        if (type == 5)  return EffectInfo::bassCab;
        if (type == 34) return EffectInfo::manualEq;
    }
    else if (edition == ProductFlavor::acoustic)
    {
        if (type == 4)  return EffectInfo::acousticAmp;
        if (type == 5)  return EffectInfo::acousticBody;
        if (type == 34) return EffectInfo::manualEq;
    }

    return EffectInfo::entries[(size_t) type];
}

// Overrides only the names listed here and falls back to the generic type name for everything
// else. Bass type 5 therefore keeps the generic name, although effectInfo gives it the bassCab
// entry.
const char* effectTypeLabel (int type, ProductFlavor edition) noexcept
{
    const bool instrument = edition == ProductFlavor::bass || edition == ProductFlavor::acoustic;

    if (type == 4 && edition == ProductFlavor::bass)     return "Bass amp";
    if (type == 4 && edition == ProductFlavor::acoustic) return "Preamp";
    if (type == 5 && edition == ProductFlavor::acoustic) return "Body / IR";
    if (type == 34 && instrument)                        return "Parametric EQ";

    return effectTypeName (type);
}

// Edition-specific names take precedence. A category value outside the names table falls back to
// the first name instead of indexing out of range.
const char* effectCategoryLabel (EffectCategory category, ProductFlavor edition) noexcept
{
    const auto value = (int) category;

    if (edition == ProductFlavor::bass)
    {
        if (category == C::amps)     return "Amps & DI";
        if (category == C::cabinets) return "Bass Cabinets";
    }
    else if (edition == ProductFlavor::acoustic)
    {
        if (category == C::amps)         return "Preamps";
        if (category == C::cabinets)     return "Body & IR";
        if (category == C::driveAndFuzz) return "Tone & Texture";
    }

    if (value < 0 || value >= (int) effectCategoryNames.size())
        return effectCategoryNames[0];

    return effectCategoryNames[(size_t) value];
}

// The span views static arrays, so it stays valid after the call returns.
std::span<const EffectCategory> libraryCategoryOrder (ProductFlavor edition) noexcept
{
    if (edition == ProductFlavor::bass || edition == ProductFlavor::acoustic)
        return instrumentOrder;

    return guitarOrder;
}

// Full list, which still includes the hidden compatibility cards.
const std::vector<LibraryItem>& allLibraryItems (ProductFlavor edition)
{
    return isEdition (edition) ? fullCatalogs()[(size_t) edition] : emptyList();
}

// Curated list, holding only the cards isLibraryItemAvailable accepts.
const std::vector<LibraryItem>& libraryItems (ProductFlavor edition)
{
    return isEdition (edition) ? curatedCatalogs()[(size_t) edition] : emptyList();
}

// Checks the rules in order: valid edition and type, then a real model, then the hidden voices,
// then the per-edition rules. For example, an acoustic key {2, -1} with no saved tone passes the
// model check if type 2 has no models, skips the guitar, saved-tone and type 35 rules, and is then
// rejected by the last line.
bool isLibraryItemAvailable (const LibraryItemKey& key, ProductFlavor edition)
{
    if (! isEdition (edition) || ! isType (key.type))
        return false;

    // Treats the synth type's model -1 as model 0, matching the card that buildCatalog creates for
    // it.
    const int model = (key.type == guitarSynthType && key.model == -1) ? 0 : key.model;
    const auto models = modelsForEffect (key.type, edition);

    // A type without models accepts only model -1; a type with models needs a model that findModel
    // can find.
    if (models.empty() ? model != -1 : findModel (key.type, edition, model) == nullptr)
        return false;

    // The legacy distortion voice and the synth voices that are only reachable from older presets.
    if (key.type == distortionType && model == 0)
        return false;
    // Synth models 1..8 are never available, even in the guitar edition.
    if (key.type == guitarSynthType && model >= 1 && model <= 8)
        return false;

    // Past the hidden voices, guitar accepts everything.
    if (edition == ProductFlavor::guitar)
        return true;
    // In the bass and acoustic editions a key carrying a saved tone id is accepted before the type
    // 35 and acoustic exclusions are checked.
    if (key.savedToneId.isNotEmpty())
        return true;
    if (key.type == 35)
        return false;
    if (edition == ProductFlavor::bass)
        return true;

    // Acoustic excludes types 2, 3, 17 and 32, the same types that get the saturation note in
    // editionNote.
    return key.type != 2 && key.type != 3 && key.type != 17 && key.type != 32;
}

// Searches the full list rather than the curated one, so hidden compatibility cards still resolve.
// Answers a pointer into the static list, or null for an unknown key or an invalid edition.
const LibraryItem* libraryItemInfo (const LibraryItemKey& key, ProductFlavor edition)
{
    auto wanted = key;
    if (wanted.type == guitarSynthType && wanted.model == -1)
        wanted.model = 0;

    for (const auto& card : allLibraryItems (edition))
        if (card.key == wanted)
            return &card;

    return nullptr;
}

// Answers each category in the edition's order that holds at least one curated card; the break
// keeps each category to one entry. For example, olderPresetCompatibility is never listed, because
// its only card, distortion model 0, is filtered out of the curated lists.
std::vector<EffectCategory> libraryCategories (ProductFlavor edition)
{
    std::vector<EffectCategory> categories;
    const auto& curated = libraryItems (edition);

    for (auto category : libraryCategoryOrder (edition))
        for (const auto& card : curated)
            if (card.category == category)
            {
                categories.push_back (category);
                break;
            }

    return categories;
}

} // namespace ombrel
