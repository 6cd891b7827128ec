/*
 * Builds the preset browser over copies of the bank, the current preset and the imported packs.
 * The constructor filters the factory catalog into the factory list, splits that list into the
 * creative and modern selections and fills both combo boxes. filter turns the chosen collection,
 * genre and search text into rows, which holds indices into that collection; every list callback
 * reaches a preset through presetAt. loadSelectedPreset and saveCurrentTags update current and the
 * bank copy first and then report through the callbacks. In the banks collection an index stands
 * for bank * slotCount + slot.
 */
#include "panels/PresetLibrary.h"

#include "model/PresetTags.h"
#include "model/ThemeColour.h"
#include "panels/LibraryDialogParts.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

namespace ombrel
{
using namespace libraryDialog;

namespace
{
constexpr int margin = 26;
constexpr int titleHeight = 40;
constexpr int filterRowHeight = 34;
constexpr int gap = 12;
constexpr int bottomBlockHeight = 160;
constexpr int rowHeight = 46;

// These type numbers index a preset's present flags and are compared with each voice's
// instanceEffect.
constexpr int distortionType = typeNumber (EffectType::distortion);
constexpr int guitarSynthType = typeNumber (EffectType::guitarSynth);

/** Two digits with a leading zero. */
juce::String twoDigits (int number)
{
    return juce::String (number).paddedLeft ('0', 2);
}

/** True when a block of this type, with the settings of `rig`, is one the factory collections leave out. */
bool excludedBlock (int type, const State& rig)
{
    if (type == distortionType)
        return rig.distMode == 0;

    if (type == guitarSynthType)
    {
        // synthWave is rounded to the nearest whole wave before the range test: 2.6 becomes 3 and
        // is excluded, while 8.5 becomes 9 and is kept.
        const auto wave = std::lround (rig.synthWave);
        return wave >= 3 && wave <= 8;
    }

    return false;
}

} // namespace

PresetLibrary::PresetLibrary (const PresetBank& b, const State& c, std::vector<State> packs)
    : bank (b), current (c), imported (std::move (packs))
{
    // Excluded presets never reach factoryPresets, and the creative and modern lists are built
    // from it, so they lack them too.
    for (auto& preset : PresetBank::factoryCatalog (bank.product))
        if (! excludedFromFactory (preset))
            factoryPresets.push_back (std::move (preset));

    for (const auto& preset : factoryPresets)
    {
        // A creative preset belongs only to the creative selection, even when it is also tagged modern.
        if (preset.tags.contains ("creative"))
            creativePresets.push_back (preset);
        else if (preset.tags.contains ("modern"))
            modernPresets.push_back (preset);
    }

    setUpLabel (title, "Preset library", 25.0f, true, textColour);
    setUpLabel (status, {}, 13.0f, false, mutedText);
    status.setJustificationType (juce::Justification::topLeft);
    setUpLabel (genreCaption, "CURRENT PRESET GENRE", 11.0f, true, mutedText);
    setUpLabel (tagsCaption, "TAGS  /  comma separated", 11.0f, true, mutedText);

    // Each item id is the Collection value, so selectedCollection can return the box's id
    // unchanged. A selection with no presets is not offered.
    collectionBox.addItem ("My 50 banks", myBanks);
    collectionBox.addItem ("Factory collection", factory);
    if (! creativePresets.empty())
        collectionBox.addItem ("Creative sounds", creative);
    if (! modernPresets.empty())
        collectionBox.addItem ("Modern curated", modern);
    if (! imported.empty())
        collectionBox.addItem ("Imported packs", importedPacks);
    // No notification, so filter does not run before the genre box and the list are ready; the
    // constructor calls it once at the end.
    collectionBox.setSelectedId (myBanks, juce::dontSendNotification);
    collectionBox.setTitle ("Collection");

    fillGenres();
    genreBox.setTitle ("Genre");

    setUpSearchField (search, "Search names, genres and tags");

    // The panel is its own list model, and the destructor clears this link.
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, productColour (0xff111827));
    list.setTitle ("Presets");

    setUpField (genreField, "Current preset genre");
    setUpField (tagsField, "Tags");
    genreField.setInputRestrictions (80);
    tagsField.setInputRestrictions (640);
    showCurrentPreset();

    search.onTextChange = [this] { filter(); };
    collectionBox.onChange = [this] { filter(); };
    genreBox.onChange = [this] { filter(); };
    load.onClick = [this] { loadSelectedPreset(); };
    saveTags.onClick = [this] { saveCurrentTags(); };
    matchLevels.onClick = [this] { callIfSet (onMatchLevels); };
    exportGuide.onClick = [this] { callIfSet (onExportGuide); };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &title, &matchLevels, &collectionBox, &genreBox, &search, &list, &load, &status, &exportGuide,
             &genreCaption, &genreField, &tagsCaption, &tagsField, &saveTags })
        addAndMakeVisible (child);

    setSize (850, 640);
    filter();
}

PresetLibrary::~PresetLibrary()
{
    // The list keeps a pointer to this panel as its model, and that pointer is cleared before the
    // panel's members are destroyed.
    list.setModel (nullptr);
}

juce::String PresetLibrary::rowLabel (int collection, int index)
{
    if (collection == creative || collection == modern)
        return twoDigits (index + 1);

    // Any other collection is numbered three per bank: index 0 gives "01A", 19 gives "07B" and 20
    // gives "07C".
    return twoDigits (index / 3 + 1) + juce::String::charToString ((juce::juce_wchar) ('A' + index % 3));
}

juce::String PresetLibrary::visibleRowLabel (int row) const
{
    // An out-of-range row gives an empty label. The label comes from the index in the whole
    // collection, so a filtered row keeps its full-collection number.
    return row >= 0 && row < (int) rows.size() ? rowLabel (selectedCollection(), rows[(size_t) row]) : juce::String();
}

bool PresetLibrary::excludedFromFactory (const State& preset)
{
    // The preset's own blocks count only when present. Each voice is tested by its instanceEffect,
    // against that voice's own settings.
    for (int type : { distortionType, guitarSynthType })
        if (preset.present[(size_t) type] && excludedBlock (type, preset))
            return true;

    for (const auto& voice : preset.voices)
        if (excludedBlock (voice.instanceEffect, voice))
            return true;

    return false;
}

int PresetLibrary::selectedCollection() const
{
    return collectionBox.getSelectedId();
}

int PresetLibrary::presetCount (int collection) const
{
    switch (collection)
    {
        case myBanks:       return (int) bank.banks.size();
        case factory:       return (int) factoryPresets.size();
        case creative:      return (int) creativePresets.size();
        case modern:        return (int) modernPresets.size();
        case importedPacks: return (int) imported.size();
        // An unknown id counts zero presets, so filter shows an empty list.
        default:            return 0;
    }
}

const State& PresetLibrary::presetAt (int collection, int index) const
{
    switch (collection)
    {
        case factory:       return factoryPresets[(size_t) index];
        case creative:      return creativePresets[(size_t) index];
        case modern:        return modernPresets[(size_t) index];
        case importedPacks: return imported[(size_t) index];
        // Banks, and any other id, decode the index into bank and slot; with three slots, index 7
        // is bank 2, slot 1.
        default:            return bank.get (index / PresetBank::slotCount, index % PresetBank::slotCount);
    }
}

void PresetLibrary::fillGenres()
{
    juce::StringArray genres;

    // Genres are gathered from every collection. Duplicates are dropped only on an exact,
    // case-sensitive match, and the list is then sorted ignoring case.
    for (int collection : { myBanks, factory, creative, modern, importedPacks })
        for (int i = 0; i < presetCount (collection); ++i)
            if (const auto& genre = presetAt (collection, i).genre; genre.isNotEmpty())
                genres.addIfNotAlreadyThere (genre);

    genres.sort (true);
    // "All genres" takes id 1 and each genre takes its sorted position plus 2, so filter treats
    // any id of 1 or less as no genre filter.
    genreBox.addItem ("All genres", 1);
    for (int i = 0; i < genres.size(); ++i)
        genreBox.addItem (genres[i], i + 2);
    genreBox.setSelectedId (1, juce::dontSendNotification);
}

void PresetLibrary::showCurrentPreset()
{
    genreField.setText (current.genre, false);
    tagsField.setText (Preset::tagText (current.tags), false);
}

void PresetLibrary::filter()
{
    const int collection = selectedCollection();
    const bool allGenres = genreBox.getSelectedId() <= 1;
    const auto genre = genreBox.getText();
    const auto query = search.getText().trim();

    rows.clear();
    for (int i = 0; i < presetCount (collection); ++i)
    {
        const auto& preset = presetAt (collection, i);

        // The test uses the box's visible text and ignores case, so a preset whose genre is "rock"
        // still matches "Rock".
        if (! allGenres && ! preset.genre.equalsIgnoreCase (genre))
            continue;

        // The search runs over name, genre and tags joined with spaces, so a query can also match
        // across the join between two fields.
        const auto text = preset.name + " " + preset.genre + " " + preset.tags.joinIntoString (" ");
        if (query.isEmpty() || text.containsIgnoreCase (query))
            rows.push_back (i);
    }

    list.updateContent();
    // After a rebuild, an old selected row would point at a different preset. So the selection is
    // cleared, and load stays disabled until selectedRowsChanged sees a valid row.
    list.deselectAllRows();
    list.repaint();
    load.setEnabled (false);
    load.setButtonText (collection == myBanks ? "Go to selected preset" : "Load into current slot");
    status.setText (juce::String ((int) rows.size()) + " presets", juce::dontSendNotification);
}

juce::StringArray PresetLibrary::filteredPresetNames() const
{
    juce::StringArray names;
    for (int index : rows)
        names.add (presetAt (selectedCollection(), index).name);
    return names;
}

bool PresetLibrary::setGenreFilter (const juce::String& genre)
{
    if (genre.isEmpty())
    {
        // A synchronous notification runs onChange, and with it filter, before this returns.
        genreBox.setSelectedId (1, juce::sendNotificationSync);
        return true;
    }

    // The search starts at index 1, which skips "All genres".
    for (int i = 1; i < genreBox.getNumItems(); ++i)
        if (genreBox.getItemText (i).equalsIgnoreCase (genre))
        {
            genreBox.setSelectedItemIndex (i, juce::sendNotificationSync);
            return true;
        }

    return false;
}

void PresetLibrary::loadSelectedPreset()
{
    const int row = list.getSelectedRow();
    if (row < 0 || row >= (int) rows.size())
        return;

    const int collection = selectedCollection();
    const int index = rows[(size_t) row];
    // current becomes the chosen preset, so the genre and tag fields now edit it.
    current = presetAt (collection, index);
    showCurrentPreset();

    if (collection == myBanks)
    {
        // A bank preset is only selected, both in the bank copy and through onSelectSlot; its
        // content is not copied anywhere.
        const int b = index / PresetBank::slotCount, s = index % PresetBank::slotCount;
        bank.select (b, s);
        if (onSelectSlot)
            onSelectSlot (b, s);
        return;
    }

    // Any other collection overwrites the selected slot of the bank copy with the chosen preset,
    // and the owner gets that preset through onLoadIntoSlot.
    bank.set (bank.selectedBank, bank.selectedSlot, current);
    if (onLoadIntoSlot)
        onLoadIntoSlot (current);
}

void PresetLibrary::saveCurrentTags()
{
    const auto genre = genreField.getText().trim();
    auto tags = Preset::parseTags (tagsField.getText());

    // Too many tags refuse the whole save and leave current unchanged; only the length of each tag
    // is cut.
    if (tags.size() > Preset::maximumTags)
    {
        status.setText ("Use up to 16 tags.", juce::dontSendNotification);
        return;
    }

    for (auto& tag : tags)
        tag = tag.substring (0, Preset::maximumTagLength);

    current.genre = genre;
    current.tags = tags;
    // The edit goes into both current and the selected slot of the bank copy, so filtering the
    // banks shows the new values.
    bank.set (bank.selectedBank, bank.selectedSlot, current);
    showCurrentPreset();

    bool known = false;
    for (int i = 1; i < genreBox.getNumItems(); ++i)
        known = known || genreBox.getItemText (i).equalsIgnoreCase (genre);
    // A genre not yet in the box is added with the next free id, so the genre filter can select it
    // at once.
    if (genre.isNotEmpty() && ! known)
        genreBox.addItem (genre, genreBox.getNumItems() + 1);

    if (onTagsSaved)
        onTagsSaved (genre, tags);

    // filter replaces the status text with a preset count, so the saved message has to be set
    // after it.
    filter();
    status.setText ("Genre and tags saved to the active preset.", juce::dontSendNotification);
}

int PresetLibrary::getNumRows()
{
    return (int) rows.size();
}

void PresetLibrary::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    // Selected rows take one colour, and the rest alternate between two so that odd and even rows
    // differ.
    g.fillAll (productColour (selected ? 0xff293f62 : row % 2 == 1 ? 0xff171f2e : 0xff111827));

    const auto& preset = presetAt (selectedCollection(), rows[(size_t) row]);
    const auto h = (float) height;
    const auto middle = (float) width / 2.0f;

    // The row label takes 14 to 59 px, the name runs from 70 px to the middle, and the details run
    // from middle + 10 to 14 px short of the right edge.
    text (g, visibleRowLabel (row), { 14.0f, 0.0f, 45.0f, h }, 14.0f, productColour (0xff83baff),
          juce::Justification::centredLeft, true);
    text (g, preset.name, { 70.0f, 0.0f, juce::jmax (0.0f, middle - 70.0f), h }, 14.0f, productColour (0xffeef3ff),
          juce::Justification::centredLeft, true);

    juce::StringArray details;
    if (preset.genre.isNotEmpty())
        details.add (preset.genre);
    // A tag equal to the genre, ignoring case, is skipped, so it is not shown twice.
    for (const auto& tag : preset.tags)
        if (! tag.equalsIgnoreCase (preset.genre))
            details.add (tag);
    text (g, details.joinIntoString (" / "),
          { middle + 10.0f, 0.0f, juce::jmax (0.0f, (float) width - 14.0f - middle - 10.0f), h }, 12.0f,
          productColour (0xff9eacc1), juce::Justification::centredLeft, false);
}

void PresetLibrary::selectedRowsChanged (int lastRowSelected)
{
    const bool valid = lastRowSelected >= 0 && lastRowSelected < (int) rows.size();
    load.setEnabled (valid);

    if (! valid)
        return;

    const auto& preset = presetAt (selectedCollection(), rows[(size_t) lastRowSelected]);
    // The status shows the genre, when set, and the tempo rounded: 119.6 shows as "120 BPM".
    status.setText ((preset.genre.isNotEmpty() ? preset.genre + "  /  " : juce::String())
                        + juce::String (juce::roundToInt (preset.bpm)) + " BPM",
                    juce::dontSendNotification);
}

void PresetLibrary::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The click before a double-click has already selected the row, so loadSelectedPreset finds
    // it.
    loadSelectedPreset();
}

void PresetLibrary::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff161e2c));
}

void PresetLibrary::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (titleHeight);
    matchLevels.setBounds (top.removeFromRight (160).withSizeKeepingCentre (160, 32));
    title.setBounds (top);
    area.removeFromTop (gap);

    auto filters = area.removeFromTop (filterRowHeight);
    collectionBox.setBounds (filters.removeFromLeft (180));
    filters.removeFromLeft (10);
    genreBox.setBounds (filters.removeFromLeft (180));
    filters.removeFromLeft (10);
    search.setBounds (filters);
    area.removeFromTop (gap);

    // The bottom block is set aside first, so the list takes whatever height remains between the
    // filters and that block.
    auto bottom = area.removeFromBottom (bottomBlockHeight);
    list.setBounds (area.withTrimmedBottom (gap));

    bottom.removeFromTop (6);
    auto actions = bottom.removeFromTop (40);
    load.setBounds (actions.removeFromLeft (240));
    exportGuide.setBounds (actions.removeFromRight (165));
    actions.reduce (14, 0);
    status.setBounds (actions.withTrimmedTop (4));

    bottom.removeFromTop (24);
    auto captions = bottom.removeFromTop (20);
    auto fields = bottom.removeFromTop (36);
    // The tag fields and their captions give up the same 120 + 12 px on the right, so each caption
    // stays over its field.
    saveTags.setBounds (fields.removeFromRight (120));
    captions.removeFromRight (120);
    fields.removeFromRight (12);
    captions.removeFromRight (12);
    genreCaption.setBounds (captions.removeFromLeft (240));
    genreField.setBounds (fields.removeFromLeft (240));
    captions.removeFromLeft (12);
    fields.removeFromLeft (12);
    tagsCaption.setBounds (captions);
    tagsField.setBounds (fields);
}

} // namespace ombrel
