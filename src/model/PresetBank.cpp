/*
 * Keeps the 150 preset slots of one edition, checks every State that enters a slot, and converts a
 * whole bank to and from a document and a container file. A process-wide store, filled only by
 * installDownloadedFactories, holds the decoded factory banks of all three editions; the
 * constructor, restoreFactoryBank, factoryCatalog and factoryBankNames read it and fall back to
 * empty slots or built-in names while it is empty. Saving copies the bank and makes model paths
 * relative before writing. Loading decodes into a fresh bank and replaces the caller's bank only
 * when every step passed.
 */
#include "model/PresetBank.h"

#include "model/BinaryDocument.h"
#include "model/JsonKinds.h"
#include "model/ModelPaths.h"
#include "model/Product.h"
#include "platform/Folders.h"

#include <cmath>
#include <memory>

namespace ombrel
{
namespace
{
constexpr int slotsPerBank = PresetBank::slotCount;
// 50 banks times 3 slots gives 150 States in one flat vector.
constexpr int slotTotal = PresetBank::bankCount * PresetBank::slotCount;

// One message for every structural fault in decode, so a caller cannot tell which check failed.
const juce::String invalidCollection (
    "Invalid Quillbeck bank collection (50 banks, 3 slots each; legacy 10-bank collections supported).");

using EditionSlots = std::vector<State>;   // 150 States, bank-major
using FactoryStore = std::array<EditionSlots, 3>;

/** The factory banks of the installed sound library; empty until one is installed. */
std::unique_ptr<FactoryStore>& downloadedFactoryBanks()
{
    // A null pointer means no sound library is installed; installDownloadedFactories replaces it
    // as a whole and detail::resetDownloadedFactories clears it.
    static std::unique_ptr<FactoryStore> store;
    return store;
}

ProductFlavor clampEdition (ProductFlavor edition)
{
    // Editions 0, 1 and 2 pass through; any other value, such as 7 or -1, becomes guitar, so the
    // bank's product can always index the three-entry store.
    return edition >= 0 && edition <= 2 ? edition : ProductFlavor::guitar;
}

State emptySlot (ProductFlavor edition)
{
    State state;
    state.product = edition;
    state.name = PresetBank::emptyName;
    // No effect block is marked present, so an empty slot carries no effect chain.
    state.present.fill (false);
    return state;
}

int index (int bank, int slot)
{
    // Bank-major layout: bank 2, slot 1 gives 2 * 3 + 1 = 7.
    return bank * slotsPerBank + slot;
}

juce::String editionId (ProductFlavor edition)
{
    // The identity's id is copied with its explicit length, so no terminator is needed.
    const auto id = productIdentity (edition).id;
    return juce::String (id.data(), id.size());
}

bool nameFits (const State& state)
{
    // Only the upper limit is checked here: an 81-character name fails.
    return state.name.length() <= PresetBank::maximumNameLength;
}
} // namespace

void detail::resetDownloadedFactories()
{
    downloadedFactoryBanks().reset();
}

PresetBank::PresetBank (ProductFlavor edition)
    : product (clampEdition (edition))
{
    // A copy of the installed edition's 150 States, else 150 empty slots of this edition.
    if (const auto& store = downloadedFactoryBanks())
        banks = (*store)[(size_t) product];
    else
        banks.assign (slotTotal, emptySlot (product));
}

const State& PresetBank::get (int bank, int slot) const
{
    // Both indices are clamped rather than refused: get (99, -1) returns bank 49, slot A.
    return banks[(size_t) index (juce::jlimit (0, bankCount - 1, bank), juce::jlimit (0, slotCount - 1, slot))];
}

juce::Result PresetBank::set (int bank, int slot, const State& state)
{
    // Unlike get, out-of-range indices are refused instead of clamped, so a write never lands in a
    // neighbouring slot.
    if (bank < 0 || bank >= bankCount || slot < 0 || slot >= slotCount)
        return juce::Result::fail ("Bank or preset slot is out of range.");

    if (state.product != product)
        return juce::Result::fail ("This preset belongs to a different Quillbeck instrument mode.");

    if (! validSlot (state))
        return juce::Result::fail ("Invalid preset. Bank preset names must contain 1-80 characters.");

    auto& stored = banks[(size_t) index (bank, slot)];
    stored = state;
    // Only the stored copy is rounded; std::round takes a half away from zero, so 120.5 is kept as
    // 121.
    stored.bpm = std::round (stored.bpm);
    return juce::Result::ok();
}

void PresetBank::select (int bank, int slot)
{
    selectedBank = juce::jlimit (0, bankCount - 1, bank);
    selectedSlot = juce::jlimit (0, slotCount - 1, slot);
}

void PresetBank::stepBank (int delta)
{
    // Widened so that a huge delta cannot overflow before the clamp.
    selectedBank = (int) juce::jlimit<juce::int64> (0, bankCount - 1, (juce::int64) selectedBank + delta);
}

juce::Result PresetBank::restoreFactoryBank (int bank)
{
    if (bank < 0 || bank >= bankCount)
        return juce::Result::fail ("Bank is out of range.");

    const auto& store = downloadedFactoryBanks();

    if (store == nullptr)
        return juce::Result::fail ("Download your sound library before restoring a factory bank.");

    const auto& factory = (*store)[(size_t) product];

    // Only the three slots of that bank are copied; the selection and every other bank stay as
    // they are.
    for (int slot = 0; slot < slotCount; ++slot)
        banks[(size_t) index (bank, slot)] = factory[(size_t) index (bank, slot)];

    return juce::Result::ok();
}

bool PresetBank::validSlot (const State& state)
{
    return nameFits (state) && Preset::valid (state);
}

juce::var PresetBank::encode() const
{
    // The object is owned by the var built from it at the end.
    auto* document = new juce::DynamicObject();
    document->setProperty ("product", editionId (product));
    document->setProperty ("bankSchemaVersion", schemaVersion);
    document->setProperty ("selectedBank", selectedBank);
    document->setProperty ("selectedSlot", selectedSlot);

    juce::Array<juce::var> bankList;
    // Always the newest layout: 50 banks of three slots, whatever layout the bank was read from.
    bankList.ensureStorageAllocated (bankCount);

    for (int bank = 0; bank < bankCount; ++bank)
    {
        juce::Array<juce::var> slots;

        for (int slot = 0; slot < slotCount; ++slot)
            slots.add (Preset::encode (banks[(size_t) index (bank, slot)]));

        bankList.add (juce::var (std::move (slots)));
    }

    document->setProperty ("banks", juce::var (std::move (bankList)));
    return juce::var (document);
}

// Every check runs against locals and a separate bank; `bank` is assigned only at the very end.
juce::Result PresetBank::decode (const juce::var& value, PresetBank& bank)
{
    using namespace jsonKind;

    if (! isObject (value))
        return juce::Result::fail (invalidCollection);

    const auto& productValue = value["product"];
    const auto& versionValue = value["bankSchemaVersion"];
    const auto& bankValue = value["selectedBank"];
    const auto& slotValue = value["selectedSlot"];

    if (! isString (productValue) || ! isInt (versionValue) || ! isInt (bankValue) || ! isInt (slotValue))
        return juce::Result::fail (invalidCollection);

    const auto version = toInt (versionValue);

    // Layouts 1 to 3 are accepted; a layout newer than this code is refused.
    if (version < 1 || version > schemaVersion)
        return juce::Result::fail (invalidCollection);

    // Collections before layout 3 were written by the guitar edition only.
    const auto productText = productValue.toString();
    auto edition = ProductFlavor::guitar;

    // Layouts 1 and 2 accept only the two legacy product texts and always mean the guitar edition.
    if (version < 3)
    {
        if (productText != "Ombrel" && productText != "guitar")
            return juce::Result::fail (invalidCollection);
    }
    else if (! productFromId (productText.toStdString(), edition))
    {
        return juce::Result::fail (invalidCollection);
    }

    // The expected edition is the one of the bank passed in.
    if (edition != bank.product)
        return juce::Result::fail ("This bank collection belongs to a different Quillbeck instrument mode.");

    // Layout 1 holds 10 banks, later layouts 50; the selected bank must lie among the stored ones,
    // so selectedBank 12 in a layout 1 document fails.
    const int storedBanks = version == 1 ? legacyBankCount : bankCount;
    const auto selected = toInt (bankValue);
    const auto selectedSlotValue = toInt (slotValue);
    const auto* bankList = value["banks"].getArray();

    if (selected < 0 || selected >= storedBanks || selectedSlotValue < 0 || selectedSlotValue >= slotCount
        || bankList == nullptr || bankList->size() != storedBanks)
        return juce::Result::fail (invalidCollection);

    // Banks a legacy collection does not hold come from a fresh bank of the edition.
    PresetBank decoded (edition);

    // Only the stored banks are read; for a 10-bank collection, banks 10 to 49 keep what the
    // constructor put there, factory or empty.
    for (int b = 0; b < storedBanks; ++b)
    {
        const auto* slots = bankList->getReference (b).getArray();

        if (slots == nullptr || slots->size() != slotCount)
            return juce::Result::fail (invalidCollection);

        for (int slot = 0; slot < slotCount; ++slot)
        {
            auto& target = decoded.banks[(size_t) index (b, slot)];

            // Any slot that fails to decode, belongs to another edition or fails validSlot rejects
            // the whole collection.
            if (Preset::decodeForProduct (slots->getReference (slot), target, edition).failed()
                || ! validSlot (target))
                return juce::Result::fail (invalidCollection);
        }
    }

    decoded.selectedBank = selected;
    decoded.selectedSlot = selectedSlotValue;
    bank = std::move (decoded);
    return juce::Result::ok();
}

juce::Result PresetBank::save (const juce::File& file) const
{
    // The path rewriting works on a copy, so this bank keeps its absolute paths.
    auto stored = *this;
    const auto folder = file.getParentDirectory();

    for (auto& state : stored.banks)
    {
        // Every one of the 150 slots must be valid and of this edition before anything touches the
        // disk.
        if (! validSlot (state) || state.product != product)
            return juce::Result::fail ("Cannot save an invalid bank preset.");

        modelPaths::storeRelative (state, folder);
    }

    if (! folder.isDirectory() && platform::createFolder (folder).failed())
        return juce::Result::fail ("Cannot create the bank collection folder.");

    // The container goes to a temporary file beside the target first, so a failed write leaves the
    // previous collection whole.
    if (! BinaryDocument::write (file, stored.encode(), fileSizeLimit))
        return juce::Result::fail ("Could not write the bank collection.");

    return juce::Result::ok();
}

juce::Result PresetBank::load (const juce::File& file, PresetBank& bank)
{
    // The size is checked before reading, so an oversized file is never taken into memory.
    if (! file.existsAsFile() || file.getSize() > fileSizeLimit)
        return juce::Result::fail ("Bank collection is missing or too large (maximum 64 MB).");

    juce::var document;
    // The limit is passed again so the reader also stops at it.
    auto result = BinaryDocument::read (file, document, fileSizeLimit);

    if (result.failed())
        return result;

    // A fresh bank of the caller's edition makes decode demand that same edition.
    PresetBank loaded (bank.product);
    result = decode (document, loaded);

    if (result.failed())
        return result;

    // Paths are turned back into absolute ones only after the whole collection decoded.
    for (auto& state : loaded.banks)
        modelPaths::resolve (state, file, true);

    bank = std::move (loaded);
    return juce::Result::ok();
}

std::vector<State> PresetBank::factoryCatalog (ProductFlavor edition)
{
    std::vector<State> catalog;
    const auto& store = downloadedFactoryBanks();

    // An unknown edition or an empty store gives an empty catalog.
    if (edition < 0 || edition > 2 || store == nullptr)
        return catalog;

    for (const auto& state : (*store)[(size_t) edition])
        if (state.name != emptyName)
            catalog.push_back (state);

    return catalog;
}

juce::StringArray PresetBank::factoryBankNames (ProductFlavor edition)
{
    juce::StringArray names;

    if (edition < 0 || edition > 2)
        return names;

    // With a library installed, each bank is named by the genre of its slot A, or "User n" with n
    // one above the bank index when slot A is empty: bank index 4 gives "User 5".
    if (const auto& store = downloadedFactoryBanks())
    {
        const auto& factory = (*store)[(size_t) edition];

        for (int b = 0; b < bankCount; ++b)
        {
            const auto& slotA = factory[(size_t) index (b, 0)];
            names.add (slotA.name == emptyName ? "User " + juce::String (b + 1) : slotA.genre);
        }

        return names;
    }

    if (edition == ProductFlavor::guitar)
    {
        // 16 styles with three banks each make 48 names; Practice and Soundscapes bring the list
        // to the 50 banks.
        static const char* const styles[] = { "Worship", "Praise", "Pop", "Metal", "Rock'n'Roll", "Blues",
                                              "Funk", "Jazz", "Ambient", "Indie", "Alternative", "Classic Rock",
                                              "Country", "Soul", "Gospel", "Progressive" };

        for (const auto* style : styles)
            for (int n = 1; n <= 3; ++n)
                names.add (juce::String (style) + " " + juce::String (n));

        names.add ("Practice");
        names.add ("Soundscapes");
        return names;
    }

    if (edition == ProductFlavor::bass)
        names.addArray (juce::StringArray { "Foundation", "Praise", "Worship", "Color" });
    else
        names.addArray (juce::StringArray { "Natural", "Praise", "Worship" });

    // The rest are numbered from one above the bank index: acoustic has three names, so bank index
    // 3 becomes "User 4", up to "User 50".
    for (int b = names.size(); b < bankCount; ++b)
        names.add ("User " + juce::String (b + 1));

    return names;
}

juce::Result PresetBank::installDownloadedFactories (const std::array<juce::var, 3>& collections)
{
    // A new store is built aside; the one in force is left as is until all three editions decoded.
    auto store = std::make_unique<FactoryStore>();

    for (int e = 0; e < 3; ++e)
    {
        const auto edition = static_cast<ProductFlavor> (e);
        // The bank's constructor reads the current store, so a 10-bank collection takes its banks
        // 10 to 49 from the previous library or from empty slots.
        PresetBank bank (edition);

        if (decode (collections[(size_t) e], bank).failed() || bank.product != edition)
            return juce::Result::fail ("Downloaded sound library has an invalid instrument bank.");

        (*store)[(size_t) e] = std::move (bank.banks);
    }

    // The new store replaces the old one in a single assignment.
    downloadedFactoryBanks() = std::move (store);
    return juce::Result::ok();
}

std::vector<State> Preset::factoryPresets (ProductFlavor edition)
{
    return PresetBank::factoryCatalog (edition);
}

} // namespace ombrel
