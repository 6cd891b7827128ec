#pragma once

#include "model/Product.h"

namespace ombrel
{

/** The edition the board and its controls draw for: the running workspace's, guitar for any value outside 0..2. */
inline ProductFlavor boardEdition() noexcept
{
    const int flavor = selectedRigInstrument.load (std::memory_order_relaxed);
    return flavor >= 0 && flavor <= 2 ? (ProductFlavor) flavor : ProductFlavor::guitar;
}

} // namespace ombrel
