/*
 * Holds the fixed catalog of selectable models for each effect type number and answers three
 * questions about it: which models a type offers in a given product edition, which row carries a
 * given id, and which id a State currently selects for a type. modelsForEffect picks a static
 * table by type number, and also by edition for types 4 and 5. findModel scans that table for a
 * matching id, and modelIdOf reads the State field that belongs to the type. A caller can chain
 * them by passing modelIdOf's result as findModel's id, so both switches handle the same set of
 * type numbers.
 */
#include "model/ModelCatalog.h"

#include "model/State.h"

#include <cmath>

namespace ombrel
{
namespace
{

// Amplifier table for type 4 in editions other than bass and acoustic. Each row gives an id, a
// name, a one-line summary, a longer description and a final flag. Here the flag is set only on id
// 3, the one row whose text speaks of loading a file. Lookups go by id, not by array position, and
// findModel returns the first match, so every id must stay unique within its table or later rows
// become unreachable.
const ModelInfo amps[] {
    { 0, "Zuvedo Clean", "Open, responsive clean tone.",
      "The original Quillbeck clean amplifier. Gain adds gentle breakup; this voice and its stored settings remain unchanged in older presets.",
      false },
    { 1, "Zuvedo Edge", "Warm edge-of-breakup response.",
      "The original Quillbeck edge amplifier, with a broader gain range and mid-forward breakup. Its original DSP is preserved.",
      false },
    { 2, "Zuvedo Lead", "Smooth saturated leads.",
      "The original Quillbeck two-stage lead voice. Keep the cabinet after it to shape the upper harmonics.",
      false },
    { 3, "NAM Amplifier", "Load an external amplifier capture.",
      "Loads a mono .nam model at its required sample rate. Gain trims the model input; tone controls are post-model EQ. Amp-only captures need a cabinet; amp-and-cab captures usually do not. No capture is bundled.",
      true },
    { 4, "Glass Clean", "High-headroom, scooped clarity.",
      "An original clean voicing with broad bass, a gentle mid scoop and a bright preamp shelf. A single high-headroom stage preserves pick dynamics and accepts drive pedals well.",
      false },
    { 5, "Chime Class A", "Bell-like mids and bright breakup.",
      "An original Class-A-inspired voicing: bright pre-emphasis, asymmetric saturation and soft dynamic sag. This is an algorithmic design, not a measured circuit or branded amp capture.",
      false },
    { 6, "Tweed Breakup", "Small-amp warmth and soft sag.",
      "An original low-headroom voice with rounded top end, asymmetric two-stage breakup and a slower recovery after hard notes. Lower Gain for touch-responsive rhythm.",
      false },
    { 7, "Crown Crunch", "Focused mids and classic crunch.",
      "An original cascaded crunch voice with interstage bass control and a mid-focused tone stack. It keeps rhythm chords tighter than the softer small-amp voicing.",
      false },
    { 8, "Obsidian High Gain", "Tight bass and dense saturation.",
      "An original multi-stage high-gain voice. Interstage filtering tightens the lows before further clipping; a darker final roll-off reduces fizz. Pair it with a closed cabinet and moderate input gain.",
      false },
};

// Cabinet table for type 5 in the default edition. The flagged file-loading row keeps id 2 in the
// middle of the array, and ids still run 0 to 8 in array order.
const ModelInfo cabinets[] {
    { 0, "Open 2x12", "Airy, balanced open-back character.",
      "The original Quillbeck open 2x12 procedural impulse response. It is a designed speaker voicing, not a capture of commercial hardware.",
      false },
    { 1, "Closed 4x12", "Focused low end and solid mids.",
      "The original Quillbeck closed 4x12 procedural impulse response, preserved for existing presets.",
      false },
    { 2, "External WAV IR", "Load your own speaker response.",
      "Loads a mono or stereo WAV impulse response, up to 500 ms. Its sample rate is converted during preparation. Use an IR you are entitled to use; no third-party cabinet capture is bundled.",
      true },
    { 3, "Compact 1x10", "Lean lows, quick and bright mids.",
      "An original compact-speaker response with a higher bass roll-off, a narrow upper-mid focus and short close reflections. Useful when a small, clear guitar sound should leave space for bass.",
      false },
    { 4, "Vintage 1x12", "Rounded highs and woody body.",
      "An original warm single-speaker response with broad low mids and a soft high-frequency roll-off. A small baffle reflection adds texture without a room-reverb tail.",
      false },
    { 5, "Blue 2x12", "Open chime and detailed upper mids.",
      "An original bright dual-speaker response with airy upper mids and alternating open-back reflections. Designed to complement clean and bell-like breakup voices.",
      false },
    { 6, "Modern 2x12", "Compact punch with controlled fizz.",
      "An original tight closed dual-speaker response: a focused bass resonance, restrained low mids and a smoother presence notch.",
      false },
    { 7, "Vintage 4x12", "Thick, woody rock mids.",
      "An original large closed-speaker response with broad low-mid body, a pronounced midrange shoulder and layered short cabinet reflections.",
      false },
    { 8, "Modern 4x12", "Deep thump and a darker top.",
      "An original large closed-speaker response with a lower resonant peak, a stronger low-mid scoop and a steep final treble roll-off for saturated rhythm sounds.",
      false },
};

// Amplifier table for type 4 in the bass edition. The same State field selects from this table and
// from the default one, so a stored id can name a different model, or none, once the edition
// changes. For example, id 8 names a row in the default table, but findModel finds nothing for it
// here because this table ends at id 3.
const ModelInfo bassAmps[] {
    { 0, "Anchor Clean DI", "Clean, full-range bass foundation.",
      "An original high-headroom bass preamp. Use it directly or follow it with a bass cabinet. No commercial amplifier capture is bundled.",
      false },
    { 1, "Harbor Warm Preamp", "Rounded harmonics and firm lows.",
      "An original bass-specific warm preamp. Crossover and Blend keep a clean low foundation while adding harmonics above it. This is an algorithmic voicing, not a measured tube circuit.",
      false },
    { 2, "Tide Parallel Drive", "Drive above a protected low band.",
      "Crossover divides the bass signal. The low band stays clean while Blend adds high-band distortion. Use moderate gain first; external drive blocks outside this amp do not share its low-band protection.",
      false },
    { 3, "NAM Bass Amplifier", "Load a compatible bass capture.",
      "Loads an external mono .nam capture at its required sample rate. Choose a bass-appropriate capture. Its embedded cabinet, if any, is not removed by the app.",
      true },
};

// Bass cabinet table for type 5. The array order is 0, 1, 3, 2, which puts the flagged external
// entry last while it keeps id 2. Index 2 of the span therefore holds id 3, so code that walks the
// span must read each row's id rather than use its index.
const ModelInfo bassCabinets[] {
    { 0, "Deep 1x15", "Rounded low end and broad body.",
      "An original algorithmic bass cabinet voice with deep, broad body. It is not a measured speaker capture.",
      false },
    { 1, "Punch 4x10", "Focused attack and clear bass mids.",
      "An original algorithmic bass cabinet voice shaped for articulate attack and midrange definition. Speaker naming describes design intent, not captured hardware.",
      false },
    { 3, "Tight 8x10", "Controlled weight and firm attack.",
      "An original algorithmic bass cabinet voice for tight low end and dense playing. It does not claim a particular commercial cabinet.",
      false },
    { 2, "External Bass IR", "Load a bass cabinet WAV response.",
      "Loads your own licensed mono/stereo WAV IR up to 500 ms, resampled during preparation. Choose a bass cabinet response and check the cuts and wet/dry blend.",
      true },
};

// Amplifier table for type 4 in the acoustic edition. Ids 0 to 3 are in array order, and the flag
// is on id 3.
const ModelInfo acousticAmps[] {
    { 0, "Natural Preamp", "Clean pickup detail and headroom.",
      "An original full-range acoustic preamp. Preserve pick dynamics with moderate gain and use the dedicated input high-pass, polarity and manual notches when needed.",
      false },
    { 1, "Warm Preamp", "Soft warmth for intimate playing.",
      "An original gentle acoustic voicing. It adds broad warmth without claiming to reconstruct the sound of a microphone or a particular guitar body.",
      false },
    { 2, "Clear Preamp", "Open detail for rhythmic strumming.",
      "An original acoustic voicing focused on clarity and pick definition. Start with restrained treble when the pickup already sounds bright.",
      false },
    { 3, "NAM Acoustic Preamp", "Load a compatible acoustic capture.",
      "Loads an external mono .nam capture at its required sample rate. The capture must suit an acoustic signal; its author determines what equipment is included.",
      true },
};

// Body table for type 5 in the acoustic edition. It uses the same 0, 1, 3, 2 ordering as the bass
// cabinets, so the flagged row with id 2 comes last and index 2 holds id 3.
const ModelInfo acousticBodies[] {
    { 0, "Natural Body", "Subtle, balanced body shaping.",
      "An original algorithmic acoustic-body voicing with dry blend. It is not a measured guitar-body IR, microphone reconstruction or personalized pickup profile.",
      false },
    { 1, "Warm Body", "Rounded body and softer upper mids.",
      "An original body voicing for a warmer pickup sound. Blend keeps the direct attack; listen for phase interaction before increasing the wet amount.",
      false },
    { 3, "Clear Body", "Lean body with open detail.",
      "An original body voicing designed to retain acoustic clarity. Its response is designed, not captured from commercial hardware or a named instrument.",
      false },
    { 2, "External Acoustic IR", "Load a suitable body or pickup IR.",
      "Loads a licensed mono/stereo WAV IR up to 500 ms. Acoustic IRs are pickup- and instrument-dependent; a generic electric speaker IR is not an acoustic-body replacement. Check phase and blend.",
      true },
};

// Power-stage table for type 32. It is shared by every edition, and none of its four rows is
// flagged.
const ModelInfo powers[] {
    { 0, "Clean Solid", "Firm, high-headroom power stage.",
      "An optional original power-stage model with little sag and a fast, controlled response. Place after a preamp or pedal model and before a cabinet. A complete amp model usually already includes its power-stage character.",
      false },
    { 1, "Warm Class A", "Soft compression and warm harmonics.",
      "An optional original single-ended-inspired power stage with asymmetric saturation and slower sag. Drive changes saturation; Sag changes supply-like envelope compression. This is not a component-level tube simulation.",
      false },
    { 2, "British Push-Pull", "Mid punch and lively breakup.",
      "An optional original push-pull-inspired power stage with firmer bipolar clipping and a resonant low end. Presence and Resonance shape its feedback-like frequency response.",
      false },
    { 3, "Modern Punch", "Tight attack and broad headroom.",
      "An optional original power stage with tight input bass, restrained sag and a deeper low-frequency resonance. Start with Drive low behind a highly saturated preamp.",
      false },
};

// Drive table for type 3, read through State's distMode. Ids 0 to 2 are in array order.
const ModelInfo drives[] {
    { 0, "Forge Distortion (Legacy)", "The original saturated Forge voice.",
      "The original two-stage Forge distortion, previously labeled Drive. Gain, Tone and Level retain the same sound and stored values in old presets.",
      false },
    { 1, "Forge High Gain", "Tighter, heavier multi-stage distortion.",
      "A separate original high-gain topology with pre-emphasis, interstage bass filtering, three clipping stages and final fizz control. The controls remain Gain, Tone and Level.",
      false },
    { 2, "Forge Smooth Lead", "Progressive saturation with focused, smooth highs.",
      "An original two-stage lead distortion with a logarithmic gain sweep, bass shaping before clipping and interstage treble control. No clean blend. Level feeds the next block: keep it moderate before an amp capture. Legacy Forge presets retain their original DSP.",
      false },
};

// Single-row table for type 33. For that type modelIdOf returns the constant 0, which is this
// row's id, so findModel with that id finds this row for any State and any edition.
const ModelInfo zodod[] {
    { 0, "NAM Zodod", "An independent external pedal capture.",
      "Loads a separate mono .nam capture before or after other blocks. Input and Output are level trims; Mix blends dry and captured audio. Use a pedal capture before an amplifier, or choose placement to suit the capture contents. This does not turn an amp-and-cab capture into a distortion pedal.",
      true },
};

// Delay table for type 6, shared by every edition, with ids 0 to 3 in order.
const ModelInfo delays[] {
    { 0, "Echo Digital", "Clear, precise repeats.",
      "Clean digital repeats with optional tempo sync. Tone controls the feedback brightness. Keep Mix modest for rhythmic support.",
      false },
    { 1, "Echo Tape", "Warm repeats with gentle movement.",
      "A tape-inspired delay with darker, gently modulated repeats. It is an original algorithm, not a capture of a physical tape machine.",
      false },
    { 2, "Echo Ping-Pong", "Repeats alternate left and right.",
      "A stereo delay that bounces repeats between outputs. Use stereo monitoring to hear the motion; a mono output cannot reproduce left-right placement.",
      false },
    { 3, "Echo Analog", "Dark, soft-edged repeats.",
      "An analog-inspired filtered delay. Repeated echoes lose high frequencies for a softer background, useful for slapback and warm rhythm textures.",
      false },
};

// Reverb table for type 7, shared by every edition, with ids 0 to 3 in order.
const ModelInfo reverbs[] {
    { 0, "Bloom Plate", "Dense, smooth studio ambience.",
      "An original plate-inspired reverb with a dense tail. Pre-delay separates the pick attack from the ambience.",
      false },
    { 1, "Bloom Hall", "Spacious, sustained ambience.",
      "A larger hall-inspired reverb. Decay controls the tail and Width spreads the ambience across stereo outputs.",
      false },
    { 2, "Bloom Room", "Compact, close reflections.",
      "A shorter room-inspired space for dry rhythm, clean passages and natural depth. Start with a low Mix to retain a close guitar sound.",
      false },
    { 3, "Bloom Shimmer", "Airy octave-up ambience.",
      "A diffuse reverb with an octave-up texture in its tail. It is an ambient effect, not a clean polyphonic pitch shifter.",
      false },
};

// Equalizer table for type 8. The band frequencies named in the first description are text only,
// and nothing in this code reads them.
const ModelInfo equalizers[] {
    { 0, "Prism Graphic 6", "Six fixed bands for quick shaping.",
      "Gain bands at 100, 250, 630, 1600, 4000 and 8000 Hz. These six band gains are independent of the dedicated input EQ. Graphic mode has no separate output-level control.",
      false },
    { 1, "Prism Studio", "Shelves and a focused parametric mid.",
      "Low and high shelves surround a sweepable mid band. Mid Q narrows or broadens the mid correction; use small changes before increasing Level.",
      false },
    { 2, "Prism Tilt", "One broad tilt with useful cuts.",
      "Tilt balances bass against treble around Pivot. Low Cut and High Cut constrain the extremes. Positive tilt brightens the tone.",
      false },
};

// Wah table for type 14, read through State's wahMode. It has two rows.
const ModelInfo wahs[] {
    { 0, "Vowel Manual Wah", "Sweep the filter with a pedal or knob.",
      "Position sets the wah frequency and can be assigned to an expression pedal. Q changes resonance; Mix retains some dry attack.",
      false },
    { 1, "Vowel Auto Wah", "A filter sweep that follows your playing.",
      "The input envelope moves the wah filter. Sensitivity changes the response to picking strength, so input gain and pickup output affect the sweep.",
      false },
};

// Synth table for type 28, which has twelve rows and is the largest table. Each long description
// is two adjacent string literals, which the language joins into one string. The first literal
// repeats the summary, and the second is one of two shared paragraphs, either the monophonic text
// or the polyphonic text. Changing a shared paragraph means editing every row that carries it. Row
// ids are matched against the rounded synthWave value from modelIdOf.
const ModelInfo synths[] {
    { 0, "Neon Saw", "Bright saw lead.",
      "Bright saw lead."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 1, "Neon Square", "Hollow square lead.",
      "Hollow square lead."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 2, "Neon Triangle", "Soft rounded lead.",
      "Soft rounded lead."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 3, "Silk Strings", "Slow attack and softly detuned strings.",
      "Slow attack and softly detuned strings."
          " Polyphonic synthesis for up to six harmonic note groups, not a sampled instrument. Put before drive, amp, delay and reverb. Play clean chords or single notes; Cutoff controls brightness and Blend mixes dry guitar. Allow a short analysis response (roughly 50-90 ms). Dense low chords and octave-doubled notes may merge; clean input improves tracking.",
      false },
    { 4, "Solo Violin", "Bowed-style attack and focused harmonics.",
      "Bowed-style attack and focused harmonics."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 5, "Chapel Organ", "Stable additive drawbar-style harmonics.",
      "Stable additive drawbar-style harmonics."
          " Polyphonic synthesis for up to six harmonic note groups, not a sampled instrument. Put before drive, amp, delay and reverb. Play clean chords or single notes; Cutoff controls brightness and Blend mixes dry guitar. Allow a short analysis response (roughly 50-90 ms). Dense low chords and octave-doubled notes may merge; clean input improves tracking.",
      false },
    { 6, "Sunburst Brass", "Swelling warm synth brass.",
      "Swelling warm synth brass."
          " Polyphonic synthesis for up to six harmonic note groups, not a sampled instrument. Put before drive, amp, delay and reverb. Play clean chords or single notes; Cutoff controls brightness and Blend mixes dry guitar. Allow a short analysis response (roughly 50-90 ms). Dense low chords and octave-doubled notes may merge; clean input improves tracking.",
      false },
    { 7, "Beacon Trumpet", "Brighter articulated harmonic lead.",
      "Brighter articulated harmonic lead."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 8, "Cinema Hit", "A decaying orchestral-style accent.",
      "A decaying orchestral-style accent."
          " Polyphonic synthesis for up to six harmonic note groups, not a sampled instrument. Put before drive, amp, delay and reverb. Play clean chords or single notes; Cutoff controls brightness and Blend mixes dry guitar. Allow a short analysis response (roughly 50-90 ms). Dense low chords and octave-doubled notes may merge; clean input improves tracking.",
      false },
    { 9, "Pixel Pulse", "Narrow pulse for retro melodies.",
      "Narrow pulse for retro melodies."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
    { 10, "Pixel Bell", "Inharmonic bell partials with a bright strike and soft decay.",
      "Inharmonic bell partials with a bright strike and soft decay."
          " Polyphonic synthesis for up to six harmonic note groups, not a sampled instrument. Put before drive, amp, delay and reverb. Play clean chords or single notes; Cutoff controls brightness and Blend mixes dry guitar. Allow a short analysis response (roughly 50-90 ms). Dense low chords and octave-doubled notes may merge; clean input improves tracking.",
      false },
    { 11, "Console Bass", "Rounded fundamental and restrained odd harmonics for retro bass lines.",
      "Rounded fundamental and restrained odd harmonics for retro bass lines."
          " Original monophonic synthesis, not a sampled instrument. Put before drive, amp, delay and reverb. Play one clear note at a time; overlapping notes favour a stable dominant harmonic group. Cutoff controls brightness and Blend mixes dry guitar. Muting between repeated notes retriggers the envelope.",
      false },
};

// Acoustic simulator table for type 35, read through acousticSimMode. It is the same in every
// edition and has four unflagged rows.
const ModelInfo acousticSimulators[] {
    { 0, "Acoustic Dreadnought", "Balanced body and open strumming.",
      "An original electric-to-acoustic simulation with a balanced resonant body. Body, Top, Air and Attack shape the response; Pickup selects single-coil or humbucker correction. Use clean electric input and direct output, without electric amp/cab blocks. Not a measured guitar capture or an exact microphone reconstruction.",
      false },
    { 1, "Acoustic Jumbo", "Deeper body and rounded strumming.",
      "An original electric-to-acoustic simulation with lower cavity modes and a fuller low-mid response. Use clean electric input, choose the matching Pickup setting and keep Body moderate to avoid boom. Direct output; not a measured commercial guitar or an exact microphone reconstruction.",
      false },
    { 2, "Acoustic Parlor", "Focused body and articulate picking.",
      "An original electric-to-acoustic simulation with smaller-body resonances and a leaner low end. Designed for clear fingerstyle and picked parts from clean electric input. Choose the matching Pickup setting and use direct output; not a measured guitar or an exact microphone reconstruction.",
      false },
    { 3, "Acoustic Parlor Pick", "More pick detail for single-note parts.",
      "An experimental acoustic-style voice for melodic picking. Short body diffusion and transient-shaped upper partials alter the attack and decay instead of relying on EQ alone. Attack controls this extra pick character. Uses the original playing signal with no pitch tracking or added noise; it is not an exact acoustic reconstruction. Use clean input and direct output.",
      false },
};

// Wraps a table in a span without copying its rows. N is deduced from the array reference, so
// adding or removing a row changes the span's length without any count to update.
template <size_t N>
std::span<const ModelInfo> list (const ModelInfo (&rows)[N]) noexcept
{
    // The span points at an array with static storage duration, so it stays valid for the whole
    // run of the program.
    return { rows, N };
}

} // namespace

// Returns the models offered for an effect type number, or an empty span for any type not listed
// below. Edition matters only for types 4 and 5: bass and acoustic get their own tables, and every
// other edition falls through to the default table.
std::span<const ModelInfo> modelsForEffect (int type, ProductFlavor edition) noexcept
{
    // These type numbers must stay in step with the switch in modelIdOf. A type added to only one
    // switch either offers no models or has no way to read its current selection.
    switch (type)
    {
        case 3:  return list (drives);
        // Type 4 with a bass edition yields bassAmps, with an acoustic edition yields
        // acousticAmps, and with any other edition yields amps.
        case 4:  return edition == ProductFlavor::bass     ? list (bassAmps)
                      : edition == ProductFlavor::acoustic ? list (acousticAmps)
                                                           : list (amps);
        // Type 5 follows the same three-way choice as type 4, using the cabinet and body tables.
        case 5:  return edition == ProductFlavor::bass     ? list (bassCabinets)
                      : edition == ProductFlavor::acoustic ? list (acousticBodies)
                                                           : list (cabinets);
        case 6:  return list (delays);
        case 7:  return list (reverbs);
        case 8:  return list (equalizers);
        case 14: return list (wahs);
        case 28: return list (synths);
        case 32: return list (powers);
        case 33: return list (zodod);
        case 35: return list (acousticSimulators);
        // An empty span makes findModel's loop run zero times, so findModel returns nullptr for an
        // unknown type.
        default: return {};
    }
}

// Finds the first row with the given id in the table for this type and edition by a linear scan of
// at most twelve rows. It returns nullptr when the type is unknown or no row has the id. For
// example, type 4, bass edition and id 8 give nullptr.
const ModelInfo* findModel (int type, ProductFlavor edition, int id) noexcept
{
    // The span is a temporary, but its elements live in static storage. The address returned below
    // therefore outlives this call.
    for (const auto& model : modelsForEffect (type, edition))
        if (model.id == id)
            return &model;

    // Reached for an empty span, or when no row's id equals the id being looked up.
    return nullptr;
}

// Reads the model id that a State selects for an effect type, without regard to edition: one field
// serves all three tables of type 4, and likewise for type 5. Every row id in the tables is zero
// or more. The -1 returned for unlisted types therefore matches no row, and findModel then gives
// nullptr.
int modelIdOf (const State& state, int type) noexcept
{
    switch (type)
    {
        // distMode selects from the drive table used for type 3.
        case 3:  return state.distMode;
        case 4:  return state.ampMode;
        case 5:  return state.cabMode;
        case 6:  return state.delayMode;
        case 7:  return state.reverbMode;
        case 8:  return state.eqMode;
        case 14: return state.wahMode;
        case 28:
        {
            // std::round takes halves away from zero; a value beyond any model id names no model.
            const float wave = state.synthWave;
            // The magnitude check also keeps the float-to-int conversion within range. For
            // example, 2.5 gives 3, 2.49 gives 2 and -0.5 gives -1, while NaN, infinities and
            // magnitudes of 1000 or more give -1.
            return std::isfinite (wave) && std::abs (wave) < 1000.0f ? (int) std::round (wave) : -1;
        }
        case 32: return state.powerAmpMode;
        // The type 33 table has a single row with id 0, so no State field is read for this type.
        case 33: return 0;
        case 35: return state.acousticSimMode;
        // -1 matches no row id in any table, so findModel returns nullptr for it.
        default: return -1;
    }
}

} // namespace ombrel
