/*
 * Builds and lays out the board's effect library panel. It keeps a list of library items, made of
 * the built-in entries plus the valid saved tones, with one card component per item at the same
 * index. It also shows a column of category buttons, listing only categories that have visible
 * items, and a ranked grid of the cards that match the chosen category and search text.
 * setSavedTones and rebuildLibraryCards recreate items and cards, refreshLibraryFilter fills
 * filteredCards and cardVisible, and layoutLibrary then places buttons, headings and cards from
 * those. The text and bounds helpers read the current target lane, insertion point and replace
 * target, and they return empty results while the library is closed or the part is hidden.
 */
#include "board/SignalBoard.h"
#include "board/BoardEdition.h"
#include "board/LaneModel.h"
#include "board/RigLimits.h"

#include "model/ModelFiles.h"
#include "model/ThemeColour.h"
#include "ui/GearArtworkCache.h"

#include <algorithm>
#include <set>

namespace ombrel
{
namespace
{
// Vertical distance from one card row to the next: cardHeight plus cardGap (128 + 10).
constexpr int cardPitch = 138;
constexpr int cardHeight = 128;
constexpr int cardGap = 10;
// Height of a group heading, used only when the cards are split into headed groups.
constexpr int headingHeight = 27;
constexpr int categoryRowHeight = 30;
// Space above both viewports that holds the header text, the search field and the close button.
constexpr int libraryHeaderHeight = 60;

// True for a valid effect-type index, which also serves as a slot index; it guards every index
// into the per-type arrays.
bool isSlot (int slot)
{
    return slot >= 0 && slot < effectTypeCount;
}

/** The library item of one saved tone of "My Effects". */
LibraryItem savedToneItem (const SavedTone& tone, ProductFlavor edition)
{
    LibraryItem item;
    const auto* rule = modelFileRule (tone.effectId);
    // A non-empty tone id in the key is what marks the item as a saved tone everywhere else. An
    // effect without a model-file rule gets model 0.
    item.key = { tone.effectId, rule != nullptr ? rule->model : 0, tone.id };
    item.name = tone.name;

    const juce::String kind = tone.effectId == typeNumber (EffectType::amplifier) ? "NAM amplifier"
                            : tone.effectId == typeNumber (EffectType::cabinet)   ? "cabinet IR"
                                                                                  : "NAM pedal";
    item.summary = "Saved " + kind;

    // Only one of creator or source is appended, and the creator wins when both are set.
    if (tone.creator.isNotEmpty())
        item.summary << " by " << tone.creator;
    else if (tone.source.isNotEmpty())
        item.summary << " / " << tone.source;

    item.help = item.summary + ".\n\nOriginal file: " + tone.originalFileName + "\nFile location: " + tone.filePath;

    if (tone.sourceUrl.isNotEmpty())
        item.help << "\nSource: " << tone.sourceUrl;

    item.category = effectInfo (tone.effectId, edition).category;
    // Marking it external sends placement through the workspace callbacks, and false compatibility
    // keeps it out of the older-preset rule in libraryItemMatches.
    item.external = true;
    item.compatibility = false;
    return item;
}

/** Display rank of a card: the open model-file entries first, then the saved tones, then the rest. */
int cardRank (const LibraryItem& item)
{
    // Saved tones are checked first because they are also external. So a saved tone ranks 1,
    // another external entry 0, and a built-in model 2.
    if (item.key.savedToneId.isNotEmpty())
        return 1;

    return item.external ? 0 : 2;
}

/** Whether the component and every parent up to the board are visible. */
bool showsOn (const juce::Component& board, const juce::Component& component)
{
    // Walks up the parents, stopping before the board, so the board's own visibility is not
    // checked.
    for (auto* c = &component; c != nullptr && c != &board; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

/** Scrolls a vertical list so that the child is in view, moving as little as possible. */
void revealInList (juce::Viewport& viewport, const juce::Component& child)
{
    const int top = child.getY();
    const int bottom = child.getBottom();
    const int viewTop = viewport.getViewPositionY();
    const int viewHeight = viewport.getViewHeight();

    // Moves the view only as far as needed. With the view at 0 and height 100, a child spanning
    // 200 to 230 moves it to 130, so the child's bottom meets the view's bottom.
    if (top < viewTop)
        viewport.setViewPosition (viewport.getViewPositionX(), top);
    else if (bottom > viewTop + viewHeight)
        viewport.setViewPosition (viewport.getViewPositionX(), bottom - viewHeight);
}
} // namespace

// Items marked for compatibility pass only under the older-preset category, and allEffects accepts
// any category. Every space-separated word of the query must appear, ignoring case, somewhere in
// the joined name, labels, summary and help. For example, "red fuzz" needs both words, and an
// empty query matches anything that passes the category rules.
bool libraryItemMatches (const LibraryItem& item, const juce::String& query, EffectCategory category, ProductFlavor edition)
{
    if (item.compatibility && category != EffectCategory::olderPresetCompatibility)
        return false;

    if (category != EffectCategory::allEffects && category != item.category)
        return false;

    const juce::String text = item.name + " " + effectTypeLabel (item.key.type, edition) + " " + item.summary + " "
                              + item.help + " " + effectCategoryLabel (item.category, edition);

    auto words = juce::StringArray::fromTokens (query.trim(), " ", "");
    words.removeEmptyStrings();

    for (const auto& word : words)
        if (! text.containsIgnoreCase (word))
            return false;

    return true;
}

//==============================================================================
void SignalBoard::setSavedTones (const std::vector<SavedTone>& tones)
{
    // Tones that fail validation are dropped, and for duplicate ids only the first tone is kept.
    std::vector<SavedTone> kept;
    std::set<juce::String> ids;

    for (const auto& tone : tones)
        if (SavedToneLibrary::validate (tone).wasOk() && ids.insert (tone.id).second)
            kept.push_back (tone);

    // Rebuilding every card is the costly part; an unchanged list needs none of it.
    if (kept == savedTones)
        return;

    // The order matters: cards are rebuilt from the new items, the filter then picks from them,
    // and layout places only the filtered cards.
    savedTones = std::move (kept);
    rebuildLibraryCards();
    refreshLibraryFilter();
    updateNodes();
    layoutLibrary();
    repaint();
}

// The returned pointer points into savedTones and stops being valid once setSavedTones replaces
// the list.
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

void SignalBoard::rebuildLibraryCards()
{
    const auto edition = boardEdition();
    // Clearing the vector destroys the old cards, which also takes them out of the viewport
    // content.
    libraryCards.clear();
    libraryItems = allLibraryItems (edition);

    for (const auto& tone : savedTones)
        libraryItems.push_back (savedToneItem (tone, edition));

    // Every card starts hidden: it is added with addChildComponent and marked false here until the
    // filter picks it.
    cardVisible.assign (libraryItems.size(), false);
    auto* content = cardViewport.getViewedComponent();

    for (const auto& item : libraryItems)
    {
        auto card = std::make_unique<SignalNode>();
        const auto key = item.key;
        card->isCard = true;
        // The type is clamped into the valid range so the card can serve as a slot index, and a
        // negative model becomes 0.
        card->type = juce::jlimit (0, effectTypeCount - 1, key.type);
        card->slot = card->type;
        card->model = juce::jmax (key.model, 0);
        card->libraryKey = key;
        card->title = libraryItemTitle (key);
        card->subtitle = libraryItemSubtitle (key);
        card->summary = item.summary;
        card->external = item.external;
        card->setTitle ("Choose " + card->title);
        card->setDescription (item.summary);
        card->setWantsKeyboardFocus (true);
        card->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        // The callbacks capture the key by value and look the item up again when used, so they
        // keep working if the item list is rebuilt.
        card->onSelect = [this, key] { addLibraryItem (key); };
        card->onInfo = [this, key] { showLibraryItemDetails (key); };
        content->addChildComponent (*card);
        libraryCards.push_back (std::move (card));
    }

    refreshVisibleCategories();
}

void SignalBoard::refreshVisibleCategories()
{
    const auto edition = boardEdition();
    visibleCategories.clear();

    for (auto& button : categoryButtons)
        button->setVisible (false);

    // Buttons follow the edition's category order. Each one shows the number of visible items in
    // its category and is hidden when that number is zero.
    for (auto category : libraryCategoryOrder (edition))
    {
        int count = 0;

        for (const auto& item : libraryItems)
            count += item.category == category && libraryItemVisible (item) ? 1 : 0;

        auto& button = *categoryButtons[(size_t) category];
        button.setItemCount (count);
        button.setVisible (count > 0);

        if (count > 0)
            visibleCategories.push_back (category);
    }

    // If no category has visible items, the guitar edition falls back to dynamics and the others
    // to amps. Otherwise a category that has become empty is replaced by the first visible one.
    if (visibleCategories.empty())
        libraryCategory = edition == ProductFlavor::guitar ? EffectCategory::dynamics : EffectCategory::amps;
    else if (std::find (visibleCategories.begin(), visibleCategories.end(), libraryCategory) == visibleCategories.end())
        libraryCategory = visibleCategories.front();
}

void SignalBoard::refreshLibraryFilter()
{
    const auto edition = boardEdition();
    // Runs first so that libraryCategory names a visible category before the cards are filtered by
    // it.
    refreshVisibleCategories();
    filteredCards.clear();
    cardVisible.assign (libraryItems.size(), false);

    const auto query = searchField.getText();

    for (int i = 0; i < (int) libraryItems.size(); ++i)
    {
        const auto& item = libraryItems[(size_t) i];

        // Only the selected category is ever shown; allEffects is never used as a filter here.
        if (! libraryItemVisible (item) || item.category != libraryCategory)
            continue;

        // Passing the item's own category leaves only the compatibility rule and the query words
        // to decide. An item that fails the word search still shows when the whole query appears
        // in its title or subtitle.
        if (! libraryItemMatches (item, query, item.category, edition)
            && ! libraryItemTitle (item.key).containsIgnoreCase (query)
            && ! libraryItemSubtitle (item.key).containsIgnoreCase (query))
            continue;

        filteredCards.push_back (i);
        cardVisible[(size_t) i] = true;
    }

    // stable_sort keeps the original item order inside each rank.
    std::stable_sort (filteredCards.begin(), filteredCards.end(), [this] (int a, int b) {
        return cardRank (libraryItems[(size_t) a]) < cardRank (libraryItems[(size_t) b]);
    });

    for (auto& button : categoryButtons)
        button->setToggleState (button->category == libraryCategory, juce::dontSendNotification);

    searchField.setTextToShowWhenEmpty ("Search " + juce::String (effectCategoryLabel (libraryCategory, edition)) + "...",
                                        productColour (0xff8b96ac));
}

void SignalBoard::layoutLibrary()
{
    const int w = getWidth();
    const auto area = libraryArea;

    libraryCloseButton.setBounds (w - 48, area.getY() + 7, 36, 36);
    // Below 780 px the search field is 260 wide; otherwise it takes a third of the width, capped
    // at 400 (900 px gives 300).
    const int searchWidth = w < 780 ? 260 : juce::jmin (w / 3, 400);
    searchField.setBounds (libraryCloseButton.getX() - searchWidth - 12, area.getY() + 9, searchWidth, 34);
    // The header text area runs from the left edge to 12 px short of the search field, and it is
    // empty while the library is closed.
    libraryHeaderBounds = libraryOpen ? juce::Rectangle<int> (area.getX() + 12, area.getY() + 4,
                                                              juce::jmax (searchField.getX() - area.getX() - 24, 0), 52)
                                      : juce::Rectangle<int>();

    // The category column is 176 px below 1056 px of width, otherwise a sixth of the width capped
    // at 204 (1200 px gives 200).
    const int column = w < 1056 ? 176 : juce::jmin (w / 6, 204);
    const int listHeight = juce::jmax (area.getHeight() - libraryHeaderHeight, 0);
    categoryViewport.setBounds (area.getX(), area.getY() + libraryHeaderHeight, column, listHeight);
    cardViewport.setBounds (area.getX() + column + 16, area.getY() + libraryHeaderHeight,
                            juce::jmax (area.getWidth() - column - 16, 0), listHeight);

    // Category rows.
    {
        auto* content = categoryViewport.getViewedComponent();
        // Each row is 30 px with 2 px of padding above and below. The scroll bar's width is taken
        // off only when the rows are taller than the viewport.
        const int height = categoryRowHeight * (int) visibleCategories.size() + 4;
        const int width = categoryViewport.getWidth()
                          - (height > categoryViewport.getHeight() ? categoryViewport.getScrollBarThickness() : 0);
        content->setSize (juce::jmax (width, 0), height);

        for (int k = 0; k < (int) visibleCategories.size(); ++k)
        {
            auto& button = *categoryButtons[(size_t) visibleCategories[(size_t) k]];
            button.setBounds (4, 2 + categoryRowHeight * k, juce::jmax (width - 8, 0), categoryRowHeight);
            // Focus order follows the visible row order, starting at 1.
            button.setExplicitFocusOrder (k + 1);
        }
    }

    // All headings start hidden; only the non-empty groups of a grouped layout show them again.
    for (auto& heading : groupHeadings)
        heading.setVisible (false);

    // While closed, only the category list is sized; cards keep their previous bounds and
    // visibility.
    if (! libraryOpen)
        return;

    const int viewWidth = cardViewport.getWidth();
    // One column below 310 px, otherwise (width + 10) / 320 columns, capped at 4. For example, 970
    // px gives 980 / 320 = 3.
    const int columns = viewWidth < 310 ? 1 : juce::jmin ((viewWidth + 10) / 320, 4);

    // Groups: one without heading, or three with headings once a saved tone is among the cards.
    std::array<std::vector<int>, 3> groups;
    // Groups are indexed by cardRank (discover, saved, built-in), so the heading array below lines
    // up with them. Without any saved tone among the cards, everything goes into group 0 with no
    // heading.
    const bool grouped = std::any_of (filteredCards.begin(), filteredCards.end(), [this] (int i) {
        return libraryItems[(size_t) i].key.savedToneId.isNotEmpty();
    });

    for (int i : filteredCards)
        groups[grouped ? (size_t) cardRank (libraryItems[(size_t) i]) : 0].push_back (i);

    // Ceiling division: 5 cards in 3 columns take 2 rows.
    const auto rowsOf = [columns] (size_t count) { return ((int) count + columns - 1) / columns; };
    int total = 0;

    for (const auto& group : groups)
        if (! group.empty())
            total += (grouped ? headingHeight : 0) + rowsOf (group.size()) * cardPitch;

    // Each row's pitch includes a trailing gap, which the last row does not need. One grouped
    // group of 2 rows gives 27 + 276 = 303, so the height is 293. No cards gives 0.
    const int contentHeight = juce::jmax (total, cardGap) - cardGap;
    const int contentWidth = viewWidth - (contentHeight > cardViewport.getHeight() ? cardViewport.getScrollBarThickness() : 0);
    cardViewport.getViewedComponent()->setSize (juce::jmax (contentWidth, 0), contentHeight);

    // Cards outside the current filter are hidden here, including cards left over from a previous
    // category.
    for (size_t k = 0; k < libraryCards.size(); ++k)
        libraryCards[k]->setVisible (k < cardVisible.size() && cardVisible[k]);

    // The gaps are shared out between columns: 980 px in 3 columns gives (980 - 20) / 3 = 320 px
    // per card.
    const int cardWidth = (contentWidth - cardGap * (columns - 1)) / columns;
    static const char* const headings[] { "DISCOVER", "SAVED BY YOU", "BUILT-IN MODELS" };
    int y = 0;

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& group = groups[g];

        if (group.empty())
            continue;

        if (grouped)
        {
            auto& heading = groupHeadings[g];
            heading.setText (headings[g], juce::dontSendNotification);
            heading.setBounds (3, y, contentWidth - 6, headingHeight);
            heading.setVisible (true);
            y += headingHeight;
        }

        for (int j = 0; j < (int) group.size(); ++j)
        {
            auto& card = *libraryCards[(size_t) group[(size_t) j]];
            // Cards fill rows left to right. With 3 columns, j = 4 lands in column 1 of row 1, at
            // x = cardWidth + 10 and one cardPitch below the group's top.
            card.setBounds ((cardWidth + cardGap) * (j % columns), y + cardPitch * (j / columns), cardWidth, cardHeight);

            // Asked now, the pictures are decoding while the panel opens instead of after its first paint.
            GearArtworkCache::getInstance()->request (card.type, card.model, false);
        }

        y += rowsOf (group.size()) * cardPitch;
    }

    // Keeps the selected category's row scrolled into view after the rows move.
    revealInList (categoryViewport, *categoryButtons[(size_t) libraryCategory]);
}

bool SignalBoard::libraryItemVisible (const LibraryItem& item) const
{
    const auto& key = item.key;

    // Distortion model 0 and guitar-synth models 1 to 8 are never listed, saved or not.
    if (key.type == typeNumber (EffectType::distortion) && key.model == 0)
        return false;

    if (key.type == typeNumber (EffectType::guitarSynth) && key.model >= 1 && key.model <= 8)
        return false;

    // Saved tones are always listed; other items depend on what the current edition offers.
    if (key.savedToneId.isNotEmpty() || isLibraryItemAvailable (key, boardEdition()))
        return true;

    // The model of the node being replaced stays reachable even where the edition no longer offers it.
    return isSlot (replaceTarget) && flatView.present[(size_t) replaceTarget]
           && nodes[(size_t) replaceTarget]->type == key.type;
}

void SignalBoard::showLibrary (bool open)
{
    // The old open state and bounds are kept so that the layout callback and the relayout below
    // run only when needed.
    const bool previous = libraryOpen;
    const auto boundsBefore = getBounds();
    libraryOpen = open;

    // Closing forgets the target lane, insertion point and replace target, so the next opening
    // starts with no target.
    if (open)
        normaliseLibraryTarget();
    else
        libraryTargetLane = libraryTargetBefore = replaceTarget = -1;

    refreshLibraryFilter();
    updateNodes();

    // The owner is told only when the open state really changed.
    if (open != previous && onLayoutChanged)
        onLayoutChanged();

    // If the callback left the board's bounds unchanged, the board is laid out here instead.
    if (getBounds() == boundsBefore)
        layoutBoard (false);

    // Focus moves only while the board is on screen. Opening focuses the current category button,
    // and closing returns focus to the board.
    if (isShowing())
    {
        if (libraryOpen)
        {
            auto& button = *categoryButtons[(size_t) libraryCategory];
            revealInList (categoryViewport, button);

            if (button.isShowing())
                button.grabKeyboardFocus();
        }
        else
        {
            grabKeyboardFocus();
        }
    }

    repaint();
}

void SignalBoard::focusLibraryCategory (EffectCategory category, bool grabFocus)
{
    // allEffects stands for the currently selected category.
    const auto shown = category == EffectCategory::allEffects ? libraryCategory : category;
    const auto index = (size_t) shown;

    if (index >= categoryButtons.size())
        return;

    auto& button = *categoryButtons[index];
    revealInList (categoryViewport, button);

    if (grabFocus && button.isShowing())
        button.grabKeyboardFocus();
}

void SignalBoard::setLibraryFilter (const juce::String& text, EffectCategory category)
{
    // The text is set without a change message, so the search field's own change handling does not
    // run; the filter is refreshed directly below.
    searchField.setText (text, false);

    // A category is taken only if it currently has visible items; any other value, or allEffects,
    // keeps the current one.
    if (category != EffectCategory::allEffects
        && std::find (visibleCategories.begin(), visibleCategories.end(), category) != visibleCategories.end())
        libraryCategory = category;

    // A new filter always starts at the top of the card list.
    cardViewport.setViewPosition (0, 0);
    refreshLibraryFilter();
    layoutLibrary();
    repaint();
}

void SignalBoard::setLibraryCategory (EffectCategory category)
{
    // Changes only the category and keeps the current search text.
    setLibraryFilter (searchField.getText(), category);
}

// Returns each effect type among the filtered cards once, in display order.
std::vector<int> SignalBoard::filteredLibraryEffects() const
{
    std::vector<int> types;

    for (int i : filteredCards)
    {
        const int type = libraryItems[(size_t) i].key.type;

        if (std::find (types.begin(), types.end(), type) == types.end())
            types.push_back (type);
    }

    return types;
}

std::vector<LibraryItemKey> SignalBoard::filteredLibraryItems() const
{
    std::vector<LibraryItemKey> keys;

    for (int i : filteredCards)
        keys.push_back (libraryItems[(size_t) i].key);

    return keys;
}

//==============================================================================
juce::String SignalBoard::libraryItemTitle (const LibraryItemKey& key) const
{
    // Keys that are not in the library get an empty title.
    const auto* item = findLibraryItem (key);

    if (item == nullptr)
        return {};

    if (key.savedToneId.isNotEmpty())
        return item->name;

    // Entries that play a model file are titled by their rule's badge instead of the item name.
    if (playsModelFile (key.type, key.model))
        return juce::String (modelFileRule (key.type)->badge) + " (TONE3000)";

    return item->name;
}

juce::String SignalBoard::libraryItemSubtitle (const LibraryItemKey& key) const
{
    // A saved tone shows its original file name. If the tone is no longer in the list, it falls
    // back to the type label like any other item.
    if (key.savedToneId.isNotEmpty())
        if (const auto* tone = savedTone (key.savedToneId))
            return tone->originalFileName;

    return isSlot (key.type) ? juce::String (effectTypeLabel (key.type, boardEdition())) : juce::String();
}

juce::String SignalBoard::libraryItemActionText (const LibraryItemKey& key) const
{
    const auto* item = findLibraryItem (key);

    if (item == nullptr)
        return {};

    const bool savedTone = key.savedToneId.isNotEmpty();

    // Replace mode is checked first, then the rig limit, then graph routing, then saved and
    // external items, and finally whether the type is already in the rig.
    if (libraryOpen && replaceTarget >= 0)
    {
        if (! canReplaceLibraryItem (key))
            return "ALREADY IN RIG";

        if (savedTone || ! item->external)
            return "REPLACE THIS EFFECT";

        return "CHOOSE " + juce::String (modelFileRule (key.type)->badge) + " TO REPLACE";
    }

    if (! rigLimits::canAdd (flatView, key.type))
        return juce::CharPointer_UTF8 ("RIG FULL \xe2\x80\x94 32 EFFECTS");

    if (graphSource.instanceRouting)
        return "+ ADD HERE";

    const bool present = isSlot (key.type) && flatView.present[(size_t) key.type];

    if (savedTone)
        return present ? "REPLACE & MOVE" : "+ ADD HERE";

    if (item->external)
        return "CHOOSE " + juce::String (modelFileRule (key.type)->badge) + "...";

    const bool targetSet = libraryTargetLane >= 0;

    // A different model of a type already in the rig replaces it. The label says "REPLACE MODEL"
    // only when the insertion point is that same node, and "REPLACE & MOVE" otherwise.
    if (present)
    {
        if (key.model >= 0 && key.model != selectedModel (flatView, key.type))
            return libraryTargetBefore == key.type ? "REPLACE MODEL" : "REPLACE & MOVE";

        return targetSet ? "MOVE HERE" : "IN RIG / DRAG TO MOVE";
    }

    return targetSet ? "+ ADD HERE" : "+ ADD TO RIG";
}

juce::String SignalBoard::libraryDestinationText() const
{
    // Empty unless the library is open with a target lane.
    if (! libraryOpen || libraryTargetLane < 0)
        return {};

    if (replaceTarget >= 0)
        return "REPLACE " + nodeTitle (replaceTarget).toUpperCase();

    if (! flatView.parallel)
        return "ADD TO SIGNAL CHAIN";

    // Lane numbers: 0 is before the split, 1 the upper path, 2 the lower path, and anything else
    // after the merge.
    switch (libraryTargetLane)
    {
        case 0:  return "ADD BEFORE THE SPLIT";
        case 1:  return flatView.splitOutputs ? "ADD TO UPPER PATH / OUT 1" : "ADD TO UPPER PATH";
        case 2:  return flatView.splitOutputs ? "ADD TO LOWER PATH / OUT 2" : "ADD TO LOWER PATH";
        default: return "ADD AFTER THE MERGE";
    }
}

juce::String SignalBoard::libraryPositionText() const
{
    if (! libraryOpen || libraryTargetLane < 0)
        return {};

    if (replaceTarget >= 0)
    {
        if (! flatView.parallel)
            return "Same position in the signal chain";

        switch (libraryTargetLane)
        {
            case 0:  return "Same position before the split";
            case 1:  return "Same position on the upper path";
            case 2:  return "Same position on the lower path";
            default: return "Same position after the merge";
        }
    }

    if (libraryTargetBefore >= 0)
        return "Before " + nodeTitle (libraryTargetBefore);

    // Finds the last present slot in chain order on the target lane (any lane in a series rig),
    // which is where a new effect would follow.
    int last = -1;

    for (int slot : flatView.order)
        if (isSlot (slot) && flatView.present[(size_t) slot]
            && (! flatView.parallel || flatView.lane[(size_t) slot] == libraryTargetLane))
            last = slot;

    if (last >= 0)
        return "After " + nodeTitle (last);

    return flatView.parallel ? "First pedal on this path" : "First pedal in the chain";
}

void SignalBoard::showLibraryItemDetails (const LibraryItemKey& key)
{
    const auto* item = findLibraryItem (key);

    if (item == nullptr)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, libraryItemTitle (key),
                                            item->summary + "\n\n" + item->help, "Close", this);
}

void SignalBoard::showEffectDetails (int node)
{
    if (! isSlot (node))
        return;

    // In graph routing the node index selects a voice, and the shown type is that voice's effect;
    // otherwise the node index is the type itself.
    const bool voice = graphSource.instanceRouting && node < (int) graphSource.voices.size();
    const int type = voice ? graphSource.voices[(size_t) node].instanceEffect : node;
    const auto edition = boardEdition();
    const auto& info = effectInfo (type, edition);

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            juce::String (info.name) + " / " + effectTypeLabel (type, edition),
                                            juce::String (info.summary) + "\n\n" + info.help, "Close", this);
}

// True over a visible lane-end control inside its lane viewport, or over a visible node in the rig
// inside its lane viewport, except the node's close corner.
bool SignalBoard::isLibraryRetargetPoint (juce::Point<int> point) const
{
    const int lanes = laneCount();

    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto& control = *laneEndControls[(size_t) lane];

        if (showsOn (*this, control) && laneViewports[(size_t) lane]->getBounds().contains (point)
            && getLocalArea (&control, control.getLocalBounds()).contains (point))
            return true;
    }

    for (int t = 0; t < effectTypeCount; ++t)
    {
        if (! flatView.present[(size_t) t] || ! showsOn (*this, *nodes[(size_t) t]))
            continue;

        // A node's remove corner is no target: a click there only closes the library, never removes the effect.
        const auto& node = *nodes[(size_t) t];
        if (laneViewports[(size_t) laneOf (t)]->getBounds().contains (point) && nodeBounds (t).contains (point)
            && node.zoneAt (node.getLocalPoint (this, point)) != SignalNode::Zone::closeCorner)
            return true;
    }

    return false;
}

//==============================================================================
juce::Rectangle<int> SignalBoard::libraryCategoryRowBounds (EffectCategory category) const
{
    const int c = (int) category;

    // Only category values 1 to 13 are answered, and only while the library is open.
    if (c < 1 || c > 13 || ! libraryOpen)
        return {};

    const auto& button = *categoryButtons[(size_t) c];
    return showsOn (*this, button) ? getLocalArea (&button, button.getLocalBounds()) : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::libraryDismissBounds() const
{
    return libraryOpen ? dismissArea->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::laneViewportBounds (int lane) const
{
    // Lanes 0 to 3 are answered; any other lane gives an empty rectangle.
    return lane >= 0 && lane <= 3 ? laneViewports[(size_t) lane]->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::addButtonBounds (int lane) const
{
    if (lane < 0 || lane > 3)
        return {};

    const auto& control = *laneEndControls[(size_t) lane];
    return showsOn (*this, control) ? getLocalArea (&control, control.getLocalBounds()) : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::gapBounds (int type) const
{
    if (! isSlot (type))
        return {};

    const auto& gap = *gapControls[(size_t) type];
    return showsOn (*this, gap) ? getLocalArea (&gap, gap.getLocalBounds()) : juce::Rectangle<int>();
}

// Returns the first showing card of the type in ranked display order.
juce::Rectangle<int> SignalBoard::libraryCardBounds (int type) const
{
    if (! libraryOpen)
        return {};

    for (int i : filteredCards)
    {
        const auto& card = *libraryCards[(size_t) i];

        if (libraryItems[(size_t) i].key.type == type && showsOn (*this, card))
            return getLocalArea (&card, card.getLocalBounds());
    }

    return {};
}

juce::Rectangle<int> SignalBoard::libraryItemBounds (const LibraryItemKey& key) const
{
    if (! libraryOpen)
        return {};

    // Cards and items share indices, so card i belongs to item i.
    for (size_t i = 0; i < libraryItems.size(); ++i)
    {
        const auto& card = *libraryCards[i];

        if (libraryItems[i].key == key && showsOn (*this, card))
            return getLocalArea (&card, card.getLocalBounds());
    }

    return {};
}

juce::Rectangle<int> SignalBoard::libraryCloseBounds() const
{
    return libraryOpen ? libraryCloseButton.getBounds() : juce::Rectangle<int>();
}

} // namespace ombrel
