#pragma once

#include "model/ModelFiles.h"
#include "model/State.h"

namespace ombrel::rigLimits
{

/** At most this many of the 36 effect types can be placed on one rig from the signal board. Stored
    presets with more present types still load and validate. */
inline constexpr int maxPresentTypes = 32;

/** At most this many NAM models run in one rig. */
inline constexpr int maxNamModels = 8;

/** What the player reads when a rig has no room for another effect type. */
inline constexpr const char* fullRigMessage =
    "This rig has reached the 32-effect limit. Remove an effect or use Change FX. Bypassed effects still occupy a "
    "slot. You can use up to 8 NAM models; cabinet IRs count as effects, not NAM models.";

/** True when the signal board may add a block of this type: a type already present can always be
    placed again; a new one only while fewer than 32 types are present. */
inline bool canAdd (const State& state, int type) noexcept
{
    if (type < 0 || type >= effectTypeCount)
        return false;

    if (state.present[(size_t) type])
        return true;

    int presentCount = 0;
    for (bool present : state.present)
        presentCount += present ? 1 : 0;

    return presentCount < maxPresentTypes;
}

/** The NAM models the rig runs: the NAM pedal, and the amplifier while it plays a NAM capture (in a routed rig,
    each voice that does). A cabinet playing an impulse response is an effect, not a NAM model. */
inline int namModelCount (const State& state) noexcept
{
    int count = 0;
    if (state.instanceRouting)
    {
        for (const auto& voice : state.voices)
            count += playsNamCapture (voice.instanceEffect, voice.ampMode) ? 1 : 0;
        return count;
    }

    for (const auto& rule : modelFileRules)
        count += state.present[typeIndex (rule.type)] && playsNamCapture (typeNumber (rule.type), state.ampMode) ? 1 : 0;
    return count;
}

} // namespace ombrel::rigLimits
