#include "board/RigLimits.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ombrel
