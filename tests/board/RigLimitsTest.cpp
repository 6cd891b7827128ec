#include "board/RigLimits.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ombrel
{
namespace
{

TEST (RigLimits, CanAddRefusesA33rdTypeAndUnknownTypes)
{
    State state;
    state.present.fill (false);
    for (int type = 0; type < 32; ++type)
        state.present[(size_t) type] = true;

    EXPECT_FALSE (rigLimits::canAdd (state, 32));   // a 33rd type
    EXPECT_TRUE (rigLimits::canAdd (state, 5));     // already present
    EXPECT_FALSE (rigLimits::canAdd (state, 36));
    EXPECT_FALSE (rigLimits::canAdd (state, -1));

    state.present[0] = false;
    EXPECT_TRUE (rigLimits::canAdd (state, 32));

    // Stored rigs may hold more; an already present type can still be placed.
    state.present.fill (true);
    EXPECT_TRUE (rigLimits::canAdd (state, 35));
    EXPECT_FALSE (rigLimits::canAdd (state, 36));
}

// The NAM pedal and an amplifier playing a capture count; a cabinet impulse response, an amplifier on a built-in
// model and a type that is not present do not. A routed rig counts its voices.
TEST (RigLimits, NamModelCountLeavesCabinetImpulseResponsesOut)
{
    constexpr int amplifier = 4, cabinet = 5, namPedal = 33;
    constexpr int namCapture = 3, impulseResponse = 2;

    const auto flat = [] (std::initializer_list<int> types, int ampMode, int cabMode) {
        State state;
        state.present.fill (false);
        for (const int type : types)
            state.present[(size_t) type] = true;
        state.ampMode = ampMode;
        state.cabMode = cabMode;
        return state;
    };

    struct Case
    {
        const char* what;
        State rig;
        int nam;
    };

    State routed;
    routed.instanceRouting = true;
    for (const auto& [type, ampMode, cabMode] : { std::tuple { amplifier, namCapture, 0 }, { amplifier, namCapture, 0 },
                                                  { cabinet, 0, impulseResponse }, { namPedal, 0, 0 }, { amplifier, 0, 0 } })
    {
        State voice;
        voice.instanceEffect = type;
        voice.ampMode = ampMode;
        voice.cabMode = cabMode;
        routed.voices.push_back (voice);
    }

    const Case cases[] {
        { "a capacity rig whose cabinet plays an impulse response", flat ({ 0, 1, 2, 3, amplifier, cabinet }, 0, impulseResponse), 0 },
        { "the amplifier on a capture, the cabinet on an impulse response", flat ({ amplifier, cabinet }, namCapture, impulseResponse), 1 },
        { "the NAM pedal and a captured amplifier", flat ({ amplifier, namPedal }, namCapture, 0), 2 },
        { "a capture model on an amplifier that is not present", flat ({ cabinet }, namCapture, impulseResponse), 0 },
        { "a routed rig of two captured amplifiers, an impulse response and the NAM pedal", routed, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (rigLimits::namModelCount (c.rig), c.nam);
    }
}

} // namespace
} // namespace ombrel
