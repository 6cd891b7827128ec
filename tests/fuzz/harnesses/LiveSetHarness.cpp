/*
 * Writes the bytes as a setlist file and loads it once for each of three editions. A refused load
 * must leave a fresh set's encoding unchanged. An accepted load must give a valid set of that
 * edition that reads back from a saved copy to the same JSON text.
 */
#include "Harness.h"

#include "model/Json.h"
#include "panels/LiveSet.h"

namespace korvane::fuzz
{
void liveSet (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeScratchFile ("live-setlist.json", data, size);

    for (auto edition : { ombrel::ProductFlavor::guitar, ombrel::ProductFlavor::bass, ombrel::ProductFlavor::acoustic })
    {
        ombrel::LiveSet set;
        const auto before = ombrel::Json::toText (set.encode());
        if (ombrel::LiveSet::load (file, edition, set).failed())
        {
            require (ombrel::Json::toText (set.encode()) == before, "a refused setlist leaves the set as it was");
            continue;
        }

        require (set.valid() && set.product == edition, "a setlist read is a valid set of its edition");
        // The same copy file is overwritten on each edition's pass.
        const auto copy = scratchFolder().getChildFile ("saved-setlist.json");
        require (set.save (copy).wasOk(), "a setlist that was read is saved");
        ombrel::LiveSet again;
        require (ombrel::LiveSet::load (copy, edition, again).wasOk(), "a saved setlist reads back");
        require (ombrel::Json::toText (again.encode()) == ombrel::Json::toText (set.encode()), "a setlist survives saving and reading");
    }
}
} // namespace korvane::fuzz
