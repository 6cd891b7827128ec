#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "model/Preset.h"
#include "panels/LevelMatchPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// Level matching writes new output levels into the stored banks. It is all or nothing: the banks in memory and
// on disk change together or not at all, and a copy of the file from before is kept first, for undo as well as
// for apply.

namespace ombrel
{
namespace
{

/** Copies the bank file beside itself under a time-stamped name that no earlier backup holds. */
bool backUpBanks (const juce::File& bankFile)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto backup = workspace::freeBackupName (bankFile.getParentDirectory(),
                                                   "preset-banks-before-level-match-" + stamp, "-");
    return bankFile.copyFileTo (backup);
}

} // namespace

juce::Result MainComponent::applyMatchedLevels (const std::vector<LevelMatchPanel::Row>& rows, bool undo)
{
    if (road.requested() != 0)
        return juce::Result::fail ("Wait for the preset to finish preparing, then apply again.");

    // The banks on disk could not be read at start, and the workspace promised to leave that file alone.
    if (storageUnavailable)
        return juce::Result::fail (
            "Automatic saving is disabled because the preset banks could not be read. No levels were changed.");

    auto& bank = road.bank();
    bank.set (bank.selectedBank, bank.selectedSlot, bankState());

    // A level measured on one rig means nothing for another: every measured slot must still hold what was measured.
    for (const auto& row : rows)
    {
        if (! row.result.ok)
            continue;
        const auto& expected = undo ? row.result.matched : row.result.current;
        if (workspace::multiLineJson (bank.get (row.bank, row.slot)) != workspace::multiLineJson (expected))
            return juce::Result::fail ("A measured preset changed. Record and measure again before applying.");
    }

    if (! isolated && bankFile.existsAsFile() && ! backUpBanks (bankFile))
        return juce::Result::fail ("The backup could not be saved. No levels were changed.");

    auto working = bank;
    auto stored = storedBank != nullptr ? *storedBank : bank;
    bool selectedChanged = false;
    for (const auto& row : rows)
    {
        if (! row.result.ok)
            continue;
        const auto& target = undo ? row.result.current : row.result.matched;
        if (auto set = working.set (row.bank, row.slot, target); set.failed())
            return set;
        if (auto set = stored.set (row.bank, row.slot, target); set.failed())
            return set;
        selectedChanged = selectedChanged || (row.bank == bank.selectedBank && row.slot == bank.selectedSlot);
    }

    if (! isolated)
        if (auto saved = stored.save (bankFile); saved.failed())
            return saved;

    if (storedBank != nullptr)
        storedBank->banks = std::move (stored.banks);
    bank.banks = std::move (working.banks);
    bankDirty = true;

    if (selectedChanged)
        applyPreset (bank.get (bank.selectedBank, bank.selectedSlot), -1, -1);
    return juce::Result::ok();
}

void MainComponent::showLevelMatch()
{
    if (tools.bringToFront (Tool::levelMatch))
        return;

    if (road.requested() != 0)
    {
        setMessage ("Wait for the preset to finish preparing first.", false);
        return;
    }

    road.storeSelected (bankState());

    auto* panel = new LevelMatchPanel (deviceManager, engine, road.bank());
    panel->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    panel->onReadBank = [self] {
        if (self == nullptr)
            return PresetBank();
        auto& bank = self->road.bank();
        bank.set (bank.selectedBank, bank.selectedSlot, self->bankState());
        return bank;
    };
    panel->onApplyLevels = [self] (const std::vector<LevelMatchPanel::Row>& rows, bool undo) {
        if (self == nullptr)
            return juce::Result::fail ("The backup could not be saved. No levels were changed.");
        return self->applyMatchedLevels (rows, undo);
    };

    tools.open (Tool::levelMatch, [&] {
        return launchWorkspaceDialog (panel, "quillbeck korvane / Match preset levels");
    });
}

} // namespace ombrel
