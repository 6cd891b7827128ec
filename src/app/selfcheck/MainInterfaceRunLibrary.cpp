/*
 * Checks the preset and effect libraries in three groups, mostly on standalone fixtures so the
 * live banks and rig stay as they were. curatedCollections builds a RAM-only PresetBank and
 * PresetLibrary for each edition, counts any write callback with BrowserCalls, and walks the My
 * banks, Modern, genre, search and Factory views. It then uses a temporary SignalBoard to check
 * that retired and preview models are not offered. toneDestinations checks what each Tone3000Panel
 * searches, the tone card, PKCE, model URL acceptance and callback parsing. presetLibraryDialog
 * uses the workspace's own dialogs, loads a Creative sound into the live slot, applies the earlier
 * rig again and checks that changing bank slot closes the dependent dialogs.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "model/PresetCodec.h"
#include "panels/PresetLibrary.h"
#include "selfcheck/SelfCheckAccess.h"
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000Panel.h"

#include <algorithm>
#include <cmath>

// The library groups of the main interface run: private preset browsers of every edition and the effect library's
// policy for retired and unreleased effects, private TONE3000 panels with the sign-in and download helpers, and
// the workspace's own preset library dialog with preset navigation closing the dialogs that depend on the preset.

namespace ombrel
{
using namespace mainRun;

namespace
{
// Effect types as ints, because State arrays and library keys are indexed by int type.
constexpr int distortion = static_cast<int> (EffectType::distortion);
constexpr int guitarSynth = static_cast<int> (EffectType::guitarSynth);
constexpr int fixtureBank = 12;
constexpr int fixtureSlot = 2;
// Row count expected from both the My banks and Factory views.
constexpr int allSlots = PresetBank::bankCount * PresetBank::slotCount;
/** The first and last synth waves that only the owner's preview build offers. */
constexpr int firstPreviewWave = 3;
constexpr int lastPreviewWave = 8;
// Exact Load button text that both Modern and Creative views must show.
const juce::String loadDestination ("Load into current slot");

/** One edition's curated presets, the picture of its browser and a word that leaves exactly one of them. */
struct ModernEdition
{
    ProductFlavor edition;
    juce::StringArray names;
    juce::String snapshot, searchTerm;
};

// StringArray equality compares element by element, so each names list must match the browser's
// row order.
const ModernEdition modernEditions[] {
    { ProductFlavor::guitar,
      { "Modern / Glass Clean Rhythm", "Modern / Crown Praise Rhythm", "Modern / Smooth Worship Lead",
        "Modern / Chime Ambient" },
      "123-modern-curated-guitar", "lead" },
    { ProductFlavor::bass, { "Modern / Harbor Worship Foundation", "Modern / Tide Praise Pulse" },
      "124-modern-curated-bass", "pulse" },
    { ProductFlavor::acoustic, { "Modern / Natural Worship Strum", "Modern / Warm Acoustic Picking" },
      "125-modern-curated-acoustic", "picking" },
};

// The eight Creative names in expected row order.
const juce::StringArray creativeNames { "Neon Lead",      "Bitstar Runner", "Lattice Steps",  "Glitch Arcade",
                                        "Velvet Console", "Horizon Bloom",  "Undertone Bass", "Cassette Drift" };

/** Whether a block of this type with the settings of `rig` is one that no factory list may offer any more: the
    first distortion model, or a synth wave of the preview build. */
bool retiredSetting (int type, const State& rig)
{
    // Rounds to the nearest wave: 2.6 becomes 3 and counts as a preview wave, while 2.4 becomes 2
    // and does not.
    const auto wave = std::lround (rig.synthWave);
    return (type == distortion && rig.distMode == 0)
        || (type == guitarSynth && wave >= firstPreviewWave && wave <= lastPreviewWave);
}

/** A preset that carries a retired setting, in its own rig or in one of its voices. */
bool isRetired (const State& preset)
{
    // A block in the rig counts only if it is present; each voice is judged by its own
    // instanceEffect and settings.
    const auto inRig = [&preset] (int type) { return preset.present[(size_t) type] && retiredSetting (type, preset); };
    return inRig (distortion) || inRig (guitarSynth)
        || std::any_of (preset.voices.begin(), preset.voices.end(),
                        [] (const State& voice) { return retiredSetting (voice.instanceEffect, voice); });
}

bool offers (const std::vector<LibraryItemKey>& items, int type, int model)
{
    // Matches a key with this type and model and a default third member.
    return std::find (items.begin(), items.end(), LibraryItemKey { type, model, {} }) != items.end();
}

/** The three callbacks through which a browser would change a bank or the rig, each counted and nothing more. */
struct BrowserCalls
{
    int loads = 0, selections = 0, labels = 0;

    void install (PresetLibrary& browser)
    {
        // The lambdas capture this, so the counters must stay alive for as long as the browser can
        // fire them.
        browser.onLoadIntoSlot = [this] (const State&) { ++loads; };
        browser.onSelectSlot = [this] (int, int) { ++selections; };
        browser.onTagsSaved = [this] (const juce::String&, const juce::StringArray&) { ++labels; };
    }

    // True only when nothing tried to load, select or save tags.
    bool none() const { return loads == 0 && selections == 0 && labels == 0; }
};

void chooseCollection (PresetLibrary& browser, int collection)
{
    // Synchronous notification makes the browser refilter before the next line reads its rows.
    browser.collectionBox.setSelectedId (collection, juce::sendNotificationSync);
}

void searchFor (PresetLibrary& browser, const juce::String& text)
{
    // The text is set without notification and filter() is called directly, so the list is updated
    // once and right away.
    browser.search.setText (text, false);
    browser.filter();
}

void highlightFirstRow (PresetLibrary& browser)
{
    // Scrolls to and selects only row 0; this is a highlight, which must not trigger any load
    // callback.
    browser.list.selectRow (0, false, true);
}

/** The board node that plays the type: in a rig of voices the first voice of that type, else the type's own slot. */
int nodeOf (const State& rig, int type)
{
    // In a rig of voices, returns the index of the first matching voice; if none matches, falls
    // back to the type's own node.
    if (rig.instanceRouting)
        for (size_t voice = 0; voice < rig.voices.size(); ++voice)
            if (rig.voices[voice].instanceEffect == type)
                return (int) voice;
    return type;
}
} // namespace

//==================================================================================================
// Curated collections, factory browsing and the retired-effect policy.

void MainInterfaceRun::curatedCollections()
{
    const auto& lookAndFeel = workspace.getLookAndFeel();
    // Live bank and rig captured so the final check can prove the fixtures did not touch them.
    const auto liveBank = bankText (SelfCheckAccess::presetRoad (workspace).bank());
    const auto liveRig = presetText (workspace.audibleState());

    for (const auto& edition : modernEditions)
    {
        PresetBank personal (edition.edition);
        // Selecting the fixture slot first makes the selection part of personalText and
        // currentText.
        personal.select (fixtureBank, fixtureSlot);
        auto current = personal.get (fixtureBank, fixtureSlot);
        current.name = "Untouched personal fixture";
        check (personal.set (fixtureBank, fixtureSlot, current).wasOk(), "Prepare RAM-only personal bank fixture");
        const auto personalText = bankText (personal);
        const auto currentText = presetText (current);

        PresetLibrary browser (personal, current, {});
        // setLookAndFeel needs a non-const pointer; it is reset to nullptr before the browser goes
        // out of scope.
        browser.setLookAndFeel (const_cast<juce::LookAndFeel*> (&lookAndFeel));
        BrowserCalls calls;
        calls.install (browser);
        // A fresh browser opens on My banks and lists every slot.
        check (browser.filteredPresetNames().size() == allSlots, "Preset library starts in My banks; Modern is opt-in");

        chooseCollection (browser, PresetLibrary::modern);
        check (browser.filteredPresetNames() == edition.names && browser.load.getButtonText() == loadDestination,
               "Modern curated has the exact separate 4/2/2 instrument collection and explicit Load destination");
        // setGenreFilter returns whether the genre was accepted; an unchanged list shows that
        // every Modern preset carries that genre.
        check (browser.setGenreFilter ("Worship & Praise") && browser.filteredPresetNames() == edition.names,
               "Modern collection participates in the genre filter");
        highlightFirstRow (browser);
        snapshotDialog (browser, edition.snapshot);

        searchFor (browser, edition.searchTerm);
        const auto found = browser.filteredPresetNames();
        // Each edition's term is picked so that exactly one curated row remains.
        check (found.size() == 1 && found[0].containsIgnoreCase (edition.searchTerm),
               "Modern collection search narrows the actual instrument rows");

        // Clears search and genre so the Factory list reflects only the retirement policy.
        searchFor (browser, {});
        browser.setGenreFilter ({});
        chooseCollection (browser, PresetLibrary::factory);
        juce::StringArray offered;
        // Expected list: the edition's factory catalog in catalog order, minus every preset that
        // isRetired flags.
        for (const auto& preset : PresetBank::factoryCatalog (edition.edition))
            if (! isRetired (preset))
                offered.add (preset.name);
        check (browser.filteredPresetNames() == offered,
               "Factory browsing omits retired presets while preserving personal bank contents");

        chooseCollection (browser, PresetLibrary::myBanks);
        // Four separate proofs that no write happened: no callbacks fired, the browser's bank and
        // current state are unchanged, and the fixture bank is unchanged.
        check (browser.filteredPresetNames().size() == allSlots && calls.none()
                   && bankText (SelfCheckAccess::libraryBank (browser)) == personalText
                   && presetText (SelfCheckAccess::libraryCurrentState (browser)) == currentText
                   && bankText (personal) == personalText,
               "Browsing, highlighting, genre and search preserve all bank data, selection and active preset");
        browser.setLookAndFeel (nullptr);
    }

    {
        // Separate board added to the workspace only for layout and snapshots; it is removed
        // before it is destroyed at the end of the block.
        SignalBoard board;
        board.setLookAndFeel (const_cast<juce::LookAndFeel*> (&lookAndFeel));
        board.setVisible (true);
        workspace.addChildComponent (board);
        board.setBounds (50, 50, 1120, 500);
        int edits = 0;
        board.onStateEdited = [&edits] (const State&) { ++edits; };

        const auto modern = Preset::modernFactoryPresets (ProductFlavor::guitar).front();
        board.setState (modern, amplifier);
        board.beginAddAt (beforeSplit, -1);
        // Read after beginAddAt, when the library has built its category list.
        const auto& categories = board.visibleCategories;
        check (std::find (categories.begin(), categories.end(), EffectCategory::olderPresetCompatibility) == categories.end(),
               "Retired effects have no discovery folder");

        // Square wave 1 lies below the preview range, and distMode 0 is the retired distortion
        // model, so the rig holds one ordinary and one retired setting.
        auto legacy = modern;
        legacy.present[(size_t) guitarSynth] = true;
        legacy.synthWave = 1.0f;
        legacy.present[(size_t) distortion] = true;
        legacy.distMode = 0;
        board.setState (legacy, guitarSynth);
        board.beginReplaceEffect (guitarSynth);
        board.setLibraryFilter ({}, EffectCategory::synthAndGames);
        auto items = board.filteredLibraryItems();
        // Synth models below the first preview wave are the released ones; exactly one must be
        // offered.
        check (std::count_if (items.begin(), items.end(),
                              [] (const LibraryItemKey& key) { return key.type == guitarSynth && key.model < firstPreviewWave; })
                   == 1,
               "Replacing a square-wave Neon still offers exactly one Neon pedal");
        // Each preview wave from firstPreviewWave to lastPreviewWave must be absent.
        for (int model = firstPreviewWave; model <= lastPreviewWave; ++model)
            check (! offers (items, guitarSynth, model), "Unreleased orchestral voices are limited to the owner preview build");

        board.beginReplaceEffect (distortion);
        board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
        items = board.filteredLibraryItems();
        // No edit callback and an unchanged distMode show that opening the replace view did not
        // rewrite the saved drive.
        check (! offers (items, distortion, 0) && edits == 0 && board.flatView.distMode == 0,
               "Replacing a legacy saved drive never advertises the retired effect or rewrites its sound");

        snapshotDialog (board, "126-retired-and-preview-library-policy");
        // Focus is released before removal so the temporary board does not keep keyboard focus
        // once it is detached.
        board.giveAwayKeyboardFocus();
        workspace.removeChildComponent (&board);
        board.setLookAndFeel (nullptr);
    }

    check (bankText (SelfCheckAccess::presetRoad (workspace).bank()) == liveBank && presetText (workspace.audibleState()) == liveRig,
           "Modern and compatibility UI fixtures leave the live banks and audible rig untouched");
}

//==================================================================================================
// TONE3000 destinations, the selected tone's card and the sign-in and download helpers.

void MainInterfaceRun::toneDestinations()
{
    // The search format follows the panel's IR mode: "ir" for impulse responses, otherwise "nam".
    const auto format = [] (const Tone3000Panel& panel) { return juce::String (panel.isIRMode() ? "ir" : "nam"); };
    const auto destination = [&format] (const Tone3000Panel& panel, const char* gear, const char* kind) {
        return SelfCheckAccess::toneGearKind (panel) == gear && format (panel) == kind;
    };

    {
        // The two boolean arguments choose the destination, as the three checks below expect: the
        // first for the cabinet and the third for the pedal.
        Tone3000Panel amp (false, {}, false, ProductFlavor::guitar);
        Tone3000Panel cab (true, {}, false, ProductFlavor::guitar);
        Tone3000Panel pedal (false, {}, true, ProductFlavor::guitar);
        check (destination (amp, "amp", "nam"), "TONE3000 amp destination searches NAM amps");
        check (destination (cab, "cab", "ir"), "TONE3000 cabinet destination searches IR cabinets");
        check (destination (pedal, "zodod", "nam"), "TONE3000 pedal destination searches NAM pedals");

        pedal.setLookAndFeel (&workspace.getLookAndFeel());
        const auto inside = pedal.getLocalBounds();
        check (SelfCheckAccess::toneHeaderLogo (pedal).isValid()
                   && liesInside (SelfCheckAccess::toneHeaderLogoBounds (pedal), inside),
               "TONE3000 uses the official logo inside its header");
        snapshotDialog (pedal, "94-tone3000-pedal");

        juce::var tone;
        // Only the filled tone matters; the parse result is deliberately ignored.
        [[maybe_unused]] const auto parsed = Json::parse (R"({ "title": "Quillbeck test capture / UI fixture",
            "gear": "zodod", "format": "nam", "license": "Test fixture only",
            "description": "A local UI fixture for creator attribution and layout. No catalogue download or authentication is claimed.",
            "user": { "username": "quillbeck-test", "display_name": "Quillbeck UI Fixture" } })",
                                                          tone);
        pedal.setTonePresentation (tone, {}, {});
        const auto card = SelfCheckAccess::toneFormatText (pedal);
        check (SelfCheckAccess::toneCreatorText (pedal).contains ("@quillbeck-test") && card.contains ("NAM")
                   && card.contains ("Test fixture only") && liesInside (SelfCheckAccess::toneAvatarBounds (pedal), inside),
               "Selected tone preserves creator and license with an in-bounds avatar fallback");
        snapshotDialog (pedal, "96-tone3000-selected-fixture");

        // With no tone at all, the card must state that the creator is missing and not reuse the
        // previous attribution.
        pedal.setTonePresentation ({}, {}, {});
        check (SelfCheckAccess::toneCreatorText (pedal) == "Creator not provided",
               "Missing creator metadata remains explicit and does not invent attribution");
        pedal.setLookAndFeel (nullptr);
    }

    // The example of RFC 7636, appendix B.
    check (Tone3000Panel::pkceChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")
               == "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
           "OAuth PKCE matches the RFC7636 test vector");

    const auto& host = tone3000WebHost();
    // Only https on the exact TONE3000 host with a model API path is accepted. Plain http, a host
    // that merely begins with that name, a foreign host and a non-model path are all rejected.
    const struct
    {
        juce::String url;
        bool accepted;
    } urls[] { { "https://" + host + "/api/v1/models/123/download", true },
               { "http://" + host + "/api/v1/models/123", false },
               { "https://" + host + ".example.net/api/v1/models/123", false },
               { "https://models.example.org/api/v1/models/123", false },
               { "https://" + host + "/settings", false } };
    for (const auto& row : urls)
        check (Tone3000Panel::validModelURL (juce::URL (row.url), {}) == row.accepted,
               row.accepted ? "Authenticated model URL accepted" : "Foreign or insecure model URL rejected");

    check (Tone3000Panel::callbackValue ("/callback?state=valid&code=123", "state") == "valid",
           "OAuth callback reads exact parameter");
    // A repeated parameter yields an empty value instead of picking one of the copies.
    check (Tone3000Panel::callbackValue ("/callback?state=one&state=two", "state").isEmpty(),
           "OAuth callback rejects duplicate state");
}

//==================================================================================================
// The preset library dialog, creative sounds and preset navigation.

void MainInterfaceRun::presetLibraryDialog()
{
    using Tool = ToolWindows::Tool;
    // A reference to the tool windows, so each find sees the windows currently open.
    const auto& tools = SelfCheckAccess::tools (workspace);

    workspace.showPresetLibrary();
    check (tools.find (Tool::presetLibrary) != nullptr, "Preset library opens");

    if (auto* dialog = tools.find (Tool::presetLibrary))
    {
        auto* content = dialog->getContentComponent();
        if (content != nullptr)
            snapshotDialog (*content, "59-preset-library");
        auto* browser = dynamic_cast<PresetLibrary*> (content);
        check (browser != nullptr, "Preset dialog owns the real searchable library");

        if (browser != nullptr)
        {
            // Live bank; its selection and contents are snapshotted so the Creative view can be
            // shown to leave them alone.
            auto& bank = SelfCheckAccess::presetRoad (workspace).bank();
            const auto before = workspace.audibleState();
            const auto rigText = presetText (before);
            const auto bankBefore = bankText (bank);
            const int selectedBank = bank.selectedBank, selectedSlot = bank.selectedSlot;

            chooseCollection (*browser, PresetLibrary::creative);
            check (browser->filteredPresetNames() == creativeNames,
                   "Creative sounds lists all eight examples separately from the 150 bank slots");
            check (browser->load.getButtonText() == loadDestination, "Creative examples explain the destination of Load");
            highlightFirstRow (*browser);
            check (presetText (workspace.audibleState()) == rigText && bankText (bank) == bankBefore,
                   "Browsing and highlighting a Creative sound does not overwrite the active rig");

            searchFor (*browser, "Bitstar");
            check (browser->filteredPresetNames() == juce::StringArray ("Bitstar Runner"),
                   "Creative collection can be searched by name");
            // The search also matches tags, not just names.
            searchFor (*browser, "monophonic");
            const auto tagged = browser->filteredPresetNames();
            check (tagged.contains ("Neon Lead") && tagged.contains ("Undertone Bass") && ! tagged.contains ("Glitch Arcade"),
                   "Creative collection can be searched by musical tags");
            searchFor (*browser, {});
            check (browser->setGenreFilter ("Synth")
                       && browser->filteredPresetNames() == juce::StringArray ("Neon Lead", "Lattice Steps"),
                   "Creative genres participate in the library filter");
            browser->setGenreFilter ({});
            chooseCollection (*browser, PresetLibrary::factory);
            // Switching to Factory after Creative must still list every factory row.
            check (browser->filteredPresetNames().size() == allSlots, "Creative examples leave the 150 factory collection unchanged");

            chooseCollection (*browser, PresetLibrary::creative);
            highlightFirstRow (*browser);
            snapshotDialog (*browser, "70-creative-sounds-library");

            // Load writes into the currently selected slot, so the selection must not move and
            // that slot must now hold the sound.
            browser->loadSelectedPreset();
            const auto loaded = workspace.audibleState();
            check (loaded.name == "Neon Lead" && loaded.present[(size_t) guitarSynth] && loaded.enabled[(size_t) guitarSynth]
                       && bank.selectedBank == selectedBank && bank.selectedSlot == selectedSlot
                       && bank.get (selectedBank, selectedSlot).name == "Neon Lead",
                   "Creative Load activates the synth in the current bank slot");
            State decoded;
            // Encoding to JSON and decoding back must give the same text form, so no part of the
            // graph or controls is lost.
            check (Preset::decode (Preset::encode (loaded), decoded).wasOk() && presetText (decoded) == presetText (loaded),
                   "Loaded synth example preserves its complete graph and controls in JSON");

            // Neon Lead may be built from voices, so the node is found through nodeOf rather than
            // by type.
            SelfCheckAccess::board (workspace)->selectNode (nodeOf (loaded, guitarSynth));
            takeSnapshot ("71-creative-neon-lead");
            // Applies the rig captured before the load, so later groups start from the earlier
            // sound; the slot keeps the loaded name.
            workspace.applyPreset (before, -1, -1);
        }
    }

    // Selecting another slot must close the preset library; each later selectBankSlot uses a
    // different slot.
    workspace.selectBankSlot (1, 0);
    check (tools.find (Tool::presetLibrary) == nullptr, "Preset navigation dismisses stale metadata editor");

    workspace.showGuitarSetup();
    check (tools.find (Tool::inputSetup) != nullptr, "Guitar setup opens");
    if (auto* dialog = tools.find (Tool::inputSetup))
        if (auto* content = dialog->getContentComponent())
            snapshotDialog (*content, "60-guitar-setup");
    workspace.selectBankSlot (2, 0);
    check (tools.find (Tool::inputSetup) == nullptr, "Preset navigation dismisses calibration and its old Undo snapshot");

    SelfCheckAccess::board (workspace)->selectNode (amplifier);
    workspace.showToneBrowser (-1, -1, -1, false, -1, 0);
    check (tools.find (Tool::toneBrowser) != nullptr, "TONE3000 library opens at amplifier");
    if (auto* dialog = tools.find (Tool::toneBrowser))
        if (auto* content = dialog->getContentComponent())
            snapshotDialog (*content, "61-tone3000-library");
    workspace.selectBankSlot (3, 0);
    // The audition's saved rig must also be dropped, not just its window.
    check (tools.find (Tool::toneBrowser) == nullptr && ! SelfCheckAccess::presetRoad (workspace).rigBeforeAudition().has_value(),
           "Preset navigation cancels pending tone audition");

    workspace.showAudioSettings();
    if (auto* dialog = tools.find (Tool::audio))
    {
        if (auto* content = dialog->getContentComponent())
            snapshotDialog (*content, "62-audio-setup");
        // Closed explicitly, since no preset navigation follows to close it.
        SelfCheckAccess::tools (workspace).close (Tool::audio);
    }
}

} // namespace ombrel
