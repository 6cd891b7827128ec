#include "board/SignalBoard.h"

namespace ombrel
{
// The lane-model edits, menus, add and replace flows and the effect library are built on the board's members in
// this file. Until they are, each operation leaves the board as it is and answers the neutral value.

bool SignalBoard::canSplitOutputs (const State& state)
{
    for (int t = 0; t < effectTypeCount; ++t)
        if (state.present[(size_t) t] && state.lane[(size_t) t] == 3)
            return false;

    return true;
}

bool SignalBoard::laneHasEffects (int lane) const
{
    for (int t = 0; t < effectTypeCount; ++t)
        if (flatView.present[(size_t) t] && flatView.lane[(size_t) t] == lane)
            return true;

    return false;
}

void SignalBoard::commit() {}
bool SignalBoard::canReplaceLibraryItem (const LibraryItemKey&) const { return false; }
void SignalBoard::placeEffect (int, int, int) {}
void SignalBoard::removeEffect (int) {}
void SignalBoard::createParallelBefore (int) {}
void SignalBoard::configureSimpleParallel() {}
void SignalBoard::addParallelPath() {}
void SignalBoard::setParallel (bool) {}
void SignalBoard::continueInSeries() {}
void SignalBoard::setBranchRoute (int, int) {}
void SignalBoard::setBranchLevel (int, float) {}

void SignalBoard::openNodeMenu (int) {}
void SignalBoard::openGapMenu (int) {}
void SignalBoard::openSplitMenu() {}

void SignalBoard::selectNode (int slot)
{
    if (slot < 0 || slot >= effectTypeCount)
        return;

    if (libraryOpen)
        showLibrary (false);

    selectedNode = slot;
    selectedPort = -1;

    if (onNodeSelected)
        onNodeSelected (slot);

    updateNodes();
    revealNode (slot);
}

void SignalBoard::revealNode (int) {}
void SignalBoard::beginAddAt (int, int) {}
void SignalBoard::beginReplaceEffect (int) {}
void SignalBoard::addFromLibrary (int) {}
void SignalBoard::addLibraryItem (const LibraryItemKey&) {}
void SignalBoard::requestLibraryItem (const LibraryItemKey&, int, int, bool) {}
void SignalBoard::placeLibraryItem (const LibraryItemKey&, int, int, bool) {}
void SignalBoard::requestReplacement (const LibraryItemKey&) {}
bool SignalBoard::replaceLibraryItem (const LibraryItemKey&, int) { return false; }
void SignalBoard::finishPlacement (int) {}

void SignalBoard::setSavedTones (const std::vector<SavedTone>& tones)
{
    savedTones = tones;
    updateNodes();
}

const SavedTone* SignalBoard::savedTone (const juce::String& id) const
{
    for (const auto& tone : savedTones)
        if (tone.id == id)
            return &tone;

    return nullptr;
}

const LibraryItem* SignalBoard::findLibraryItem (const LibraryItemKey& key) const
{
    for (const auto& item : libraryItems)
        if (item.key == key)
            return &item;

    return nullptr;
}

void SignalBoard::rebuildLibraryCards() {}
void SignalBoard::refreshVisibleCategories() {}
void SignalBoard::refreshLibraryFilter() {}
void SignalBoard::layoutLibrary() {}
bool SignalBoard::libraryItemVisible (const LibraryItem&) const { return false; }
void SignalBoard::showLibrary (bool) {}
void SignalBoard::focusLibraryCategory (EffectCategory, bool) {}
void SignalBoard::setLibraryFilter (const juce::String&, EffectCategory) {}
void SignalBoard::setLibraryCategory (EffectCategory) {}
std::vector<int> SignalBoard::filteredLibraryEffects() const { return {}; }
std::vector<LibraryItemKey> SignalBoard::filteredLibraryItems() const { return {}; }
juce::String SignalBoard::libraryItemTitle (const LibraryItemKey&) const { return {}; }
juce::String SignalBoard::libraryItemSubtitle (const LibraryItemKey&) const { return {}; }
juce::String SignalBoard::libraryItemActionText (const LibraryItemKey&) const { return {}; }
juce::String SignalBoard::libraryDestinationText() const { return {}; }
juce::String SignalBoard::libraryPositionText() const { return {}; }
void SignalBoard::showLibraryItemDetails (const LibraryItemKey&) {}
void SignalBoard::showEffectDetails (int) {}
bool SignalBoard::isLibraryRetargetPoint (juce::Point<int>) const { return false; }
juce::Rectangle<int> SignalBoard::libraryCategoryRowBounds (EffectCategory) const { return {}; }
juce::Rectangle<int> SignalBoard::libraryDismissBounds() const { return {}; }
juce::Rectangle<int> SignalBoard::laneViewportBounds (int) const { return {}; }
juce::Rectangle<int> SignalBoard::addButtonBounds (int) const { return {}; }
juce::Rectangle<int> SignalBoard::gapBounds (int) const { return {}; }
juce::Rectangle<int> SignalBoard::libraryCardBounds (int) const { return {}; }
juce::Rectangle<int> SignalBoard::libraryItemBounds (const LibraryItemKey&) const { return {}; }
juce::Rectangle<int> SignalBoard::libraryCloseBounds() const { return {}; }

} // namespace ombrel
