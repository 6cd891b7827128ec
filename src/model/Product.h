#pragma once

#include <atomic>
#include <string_view>

namespace ombrel
{

struct State;

/** The edition a workspace, preset or setting belongs to. Stored as a plain int in rigs and settings, so
    a value outside 0..2 can occur in data read from outside; every table lookup treats it as guitar. */
enum ProductFlavor : int
{
    guitar = 0,
    bass = 1,
    acoustic = 2
};

/** Fixed identity texts of one edition. */
struct ProductIdentity
{
    ProductFlavor flavor;
    std::string_view id;               // "guitar", "bass", "acoustic": written into presets and banks as "product"
    std::string_view displayName;
    std::string_view applicationName;
    std::string_view storageName;      // folder name of the edition's settings and data
    std::string_view bundleIdentifier;
};

/** One record per edition, in flavour order. */
extern const ProductIdentity productIdentities[3];

/** The identity record of an edition; a value outside 0..2 gives the guitar record. */
const ProductIdentity& productIdentity (int flavor) noexcept;

/** The edition of the running workspace (0..2). Only the main window writes it; any thread may read it. */
extern std::atomic<int> selectedRigInstrument;

/** Which parts of a preset follow the global input settings instead of the preset's own values. */
struct SettingsScope
{
    /** The preset with the members covered by each of its set scope flags taken from `global`:
        guitarGlobal the instrument input EQ, inputGlobal the input trim, outputGlobal the two output
        levels, mutes and link. Every other member, the flags included, stays the preset's. */
    static State resolve (State preset, const State& global);
};

} // namespace ombrel
