#pragma once

#include "model/PresetCodec.h"

#include <array>
#include <vector>

namespace ombrel
{

/** The presets of one edition: 50 banks of three slots (A, B, C) and the selected bank and slot.
    Holds 150 full States, so callers keep one and pass it by reference. Message thread only. */
class PresetBank
{
public:
    static constexpr int bankCount = 50;
    static constexpr int slotCount = 3;
    static constexpr int legacyBankCount = 10;
    static constexpr int schemaVersion = 3;
    static constexpr int maximumNameLength = 80;

    /** Largest bank collection file, on reading and on writing. */
    static constexpr int fileSizeLimit = 67108864;

    /** Name of a slot that holds no rig. */
    static inline const juce::String emptyName { "Empty Rig" };

    /** Every slot from the installed factory banks of the edition, else "Empty Rig"; bank 0, slot A
        selected. An edition above 2 is taken as guitar. */
    explicit PresetBank (ProductFlavor edition = ProductFlavor::guitar);

    PresetBank (const PresetBank&) = default;
    PresetBank (PresetBank&&) noexcept = default;
    PresetBank& operator= (const PresetBank&) = default;
    PresetBank& operator= (PresetBank&&) noexcept = default;

    /** The slot's State; bank and slot are clamped into range. */
    const State& get (int bank, int slot) const;

    /** Stores a copy of a valid preset of the bank's edition into a slot, with bpm rounded to a
        whole number. The slot is untouched on failure. */
    juce::Result set (int bank, int slot, const State& state);

    void select (int bank, int slot);
    void stepBank (int delta);

    /** Replaces the three slots of a bank by the installed factory bank. */
    juce::Result restoreFactoryBank (int bank);

    /** The bank collection document of the newest layout. */
    juce::var encode() const;

    /** Writes the bank as a container, storing model paths inside the file's folder relative to it.
        On failure the file keeps its previous content. */
    juce::Result save (const juce::File& file) const;

    /** A name of 1..80 characters and a rig that passes Preset::valid. */
    static bool validSlot (const State& state);

    /** Reads a bank collection of layout 1..3 into `bank`, whose edition is the one expected.
        All or nothing: `bank` changes only on success. */
    static juce::Result decode (const juce::var& value, PresetBank& bank);

    /** Reads a bank collection file (container or plain JSON) into `bank`, turning relative model
        paths back into absolute ones. `bank` changes only on success. */
    static juce::Result load (const juce::File& file, PresetBank& bank);

    /** Every installed factory preset of the edition that is not an empty slot, in bank and slot order. */
    static std::vector<State> factoryCatalog (ProductFlavor edition);

    /** The 50 bank names of the edition; empty above 2. */
    static juce::StringArray factoryBankNames (ProductFlavor edition);

    /** Decodes the guitar, bass and acoustic factory collections of a sound library and installs
        them as a whole; on any failure the store in force stays. */
    static juce::Result installDownloadedFactories (const std::array<juce::var, 3>& collections);

    /** 150 States, bank-major. */
    std::vector<State> banks;
    ProductFlavor product = ProductFlavor::guitar;
    int selectedBank = 0;
    int selectedSlot = 0;
};

namespace detail
{
    /** Forgets the installed factory banks. For tests only: the store otherwise lives until exit. */
    void resetDownloadedFactories();
}

namespace Preset
{
    /** The installed sound library's factory presets of the edition (PresetBank::factoryCatalog). */
    std::vector<State> factoryPresets (ProductFlavor edition);

    /** The presets compiled into the program: guitar 4, bass 2, acoustic 2; empty above 2. */
    std::vector<State> modernFactoryPresets (ProductFlavor edition);

    /** Eight guitar presets built around the synth and experimental blocks; empty for other editions. */
    std::vector<State> creativePresets (ProductFlavor edition);
}

} // namespace ombrel
