/*
 * Builds the Settings button's popup menu from the current engine, history, update and rig state,
 * shows it asynchronously under the button, and sends the chosen item id to the matching workspace
 * action. buildSettingsMenu reads atomics and model state each time it runs, so ticks, enabled
 * states and texts are fixed at the moment of opening. showSettingsMenu passes the result to
 * settingsMenuChosen only while the component still exists. The SettingsItem numbers are the only
 * link between the builder and the switch, so an item added to one must be added to the other.
 */
#include "app/MainComponent.h"

#include "model/ProductBranding.h"
#include "ui/OmbrelLookAndFeel.h"

// The Settings button's menu: the workspace's tools in one place, rebuilt at every opening so its ticks, enabled
// states and texts show the state of that moment.

namespace ombrel
{

namespace
{
// Joined into the what's new label when an update is known to be available.
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");

/** The menu's item ids. They are stable: the result handler and the tests speak in them. */
enum SettingsItem : int
{
    audioSettingsItem = 1,
    controllerSettingsItem = 2,
    levelMatchItem = 3,
    presetLibraryItem = 4,
    importSlotItem = 5,
    exportSlotItem = 6,
    presetDetailsItem = 7,
    undoItem = 8,
    redoItem = 9,
    metronomeItem = 10,
    muteItem = 11,
    mappingListItem = 12,
    localLibraryItem = 13,
    acousticLiveItem = 14,
    liveSetItem = 16,
    exportPackItem = 17,
    importPackItem = 18,
    practiceItem = 19,
    privacyItem = 20,
    tourItem = 21,
    whatsNewItem = 22,
    checkUpdatesItem = 23,
    versionItem = 24
};
} // namespace

juce::PopupMenu MainComponent::buildSettingsMenu()
{
    juce::PopupMenu audio;
    // Ticked while the engine's audio flag is off, so a tick reads as muted; choosing it calls
    // toggleAudio either way.
    audio.addItem (muteItem, "Mute audio output", true, ! engine.audioEnabled.load (std::memory_order_acquire));
    audio.addItem (audioSettingsItem, "Audio devices & latency...");
    // A header, not a selectable item, showing both parallel lanes' latency in samples as read
    // when the menu is built; it does not change while the menu stays open.
    audio.addSectionHeader ("Parallel: A " + juce::String (engine.laneALatency.load (std::memory_order_acquire))
                            + " / B " + juce::String (engine.laneBLatency.load (std::memory_order_acquire))
                            + " samples");

    juce::PopupMenu midi;
    midi.addItem (controllerSettingsItem, "MIDI & expression controllers...");
    midi.addItem (mappingListItem, "Preset MIDI assignments...");

    juce::PopupMenu libraries;
    libraries.addItem (presetLibraryItem, "Preset library...");
    libraries.addItem (localLibraryItem, "My NAM & IR library...");

    // The live set window has no entry of its own elsewhere; a player looks for it among the practice tools, in
    // every edition.
    juce::PopupMenu practice;
    practice.addItem (practiceItem, "Practice & Record...");
    practice.addItem (metronomeItem, "Metronome...");
    practice.addItem (liveSetItem, "Live setlist & scenes...");

    juce::PopupMenu presetTools;
    presetTools.addItem (levelMatchItem, "Match preset levels...");
    presetTools.addItem (presetDetailsItem, "Genre & labels...");
    presetTools.addSeparator();
    presetTools.addItem (importSlotItem, "Import into current slot...");
    presetTools.addItem (exportSlotItem, "Export current slot...");
    presetTools.addItem (exportPackItem, "Export portable preset pack...");
    presetTools.addItem (importPackItem, "Import portable preset pack...");
    presetTools.addSeparator();
    // Undo is enabled only when the history index is above 0, and redo only while the index is
    // below the step count, so index 3 of 3 steps disables redo.
    presetTools.addItem (undoItem, "Undo edit    Ctrl+Z", road.history().getIndex() > 0);
    presetTools.addItem (redoItem, "Redo edit    Shift+Ctrl+Z", road.history().getIndex() < road.history().getSteps().size());

    juce::PopupMenu help;
    help.addItem (tourItem, "Quick tour...");
    // Both label variants return whatsNewItem and open showAppUpdates.
    help.addItem (whatsNewItem, account.updateState().updateAvailable ? "What's new " + middleDot + " Update available"
                                                                      : juce::String ("What's new..."));
    // Disabled while a check runs, the same condition settingsMenuChosen checks before starting
    // one.
    help.addItem (checkUpdatesItem, "Check for app updates...", ! account.updateState().checking);
    help.addSeparator();
    // Added disabled, so it shows the version but is never returned as a result.
    help.addItem (versionItem, "Korvane " + juce::String (appVersion.data(), appVersion.size()) + " beta", false);

    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    menu.addSubMenu ("Audio", audio);
    menu.addSubMenu ("MIDI & controllers", midi);
    menu.addSeparator();
    menu.addSubMenu ("Libraries", libraries);
    menu.addSubMenu ("Practice", practice);
    // The Live submenu exists only while the selected rig instrument is the acoustic flavor, so
    // acousticLiveItem can only be returned then.
    if (selectedRigInstrument.load() == ProductFlavor::acoustic)
    {
        juce::PopupMenu live;
        live.addItem (acousticLiveItem, "Acoustic live tools...");
        menu.addSubMenu ("Live", live);
    }
    menu.addSubMenu ("Preset tools", presetTools);
    menu.addSeparator();
    menu.addItem (privacyItem, "Privacy & usage...");
    menu.addSubMenu ("Help", help);
    return menu;
}

void MainComponent::showSettingsMenu()
{
    usageFeature ("settings");
    // Returns at once and the callback runs later on the message thread; the SafePointer drops the
    // result if the component was deleted while the menu was open.
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                                       [self = juce::Component::SafePointer<MainComponent> (this)] (int result) {
                                           if (self != nullptr)
                                               self->settingsMenuChosen (result);
                                       });
}

void MainComponent::settingsMenuChosen (int result)
{
    // Slot actions act on the slot selected when the choice is made, not when the menu opened.
    const int bank = road.bank().selectedBank;
    const int slot = road.bank().selectedSlot;

    switch (result)
    {
        case audioSettingsItem: showAudioSettings(); break;
        case levelMatchItem: showLevelMatch(); break;
        case presetLibraryItem: showPresetLibrary(); break;
        // false means import and true export, both for the bank and slot read above.
        case importSlotItem: chooseSlotFile (false, bank, slot); break;
        case exportSlotItem: chooseSlotFile (true, bank, slot); break;
        case presetDetailsItem: showPresetDetails (bank, slot); break;
        case undoItem: navigateHistory (false); break;
        case redoItem: navigateHistory (true); break;
        case metronomeItem: showMetronome(); break;
        case muteItem: toggleAudio(); break;
        case controllerSettingsItem: showControllerSettings(); break;
        case mappingListItem: showMappingList(); break;
        case localLibraryItem: showLocalLibrary(); break;
        case acousticLiveItem: showAcousticLive(); break;
        case liveSetItem: showLiveSet(); break;
        case exportPackItem: choosePresetPack (true, false, -1); break;
        case importPackItem: choosePresetPack (false, false, -1); break;
        case practiceItem: showPractice(); break;
        case privacyItem: showUsagePrivacy(); break;
        case tourItem: showWelcomeTour(); break;
        case whatsNewItem: showAppUpdates(); break;
        case checkUpdatesItem:
            // Both update items show the dialog; only this one can also start a check.
            showAppUpdates();
            // The dialog's first opening may have started a check already; one check at a time.
            if (windowCallbacks.onCheckForUpdates && ! account.updateState().checking)
                windowCallbacks.onCheckForUpdates();
            break;
        default:
            // Dismissed (0) or the version line.
            break;
    }
}

} // namespace ombrel
