#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace ombrel
{

/** The live strip under the board: the selected bank, its three preset slots and the bank steps. It holds no
    preset data: it reports each request through its callbacks and shows what the workspace pushes back. */
class PresetBar : public juce::Component
{
public:
    /** The slot menu's actions; the value is the menu item id - 1. */
    enum class SlotAction
    {
        browseLibrary = 0,
        rename,
        editGenreAndTags,
        importPreset,
        exportPreset,
        matchLevels,
        copyPreset,
        pastePreset
    };

    PresetBar();
    ~PresetBar() override;

    /** Shows the bank (clamped 0..49), the selected slot (clamped 0..2) and the three slot names. */
    void setState (int bank, int slot, const std::array<juce::String, 3>& names);

    /** Shows the tempo (clamped 30..240) and whether the beat indicator is lit. */
    void setTempo (int bpm, bool beat);

    /** Opens the in-place name editor of a slot. */
    void beginSlotRename (int slot);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Callbacks set by the workspace; each is skipped while empty.
    std::function<void (int delta)> onBankStep;
    std::function<void (int slot)> onSlotSelected;
    std::function<void (int slot, const juce::String& name)> onSlotNameChanged;
    std::function<void()> onTap;
    std::function<void (int bpm)> onTempoChanged;
    std::function<void()> onControllers;
    std::function<void()> onTuner;
    std::function<void (int slot, SlotAction)> onSlotAction;

    std::array<std::unique_ptr<juce::TextButton>, 3> slotButtons;
    std::unique_ptr<juce::TextButton> nextBankButton;
    std::unique_ptr<juce::TextButton> previousBankButton;
    juce::Rectangle<int> bankArea, slotsArea, tempoArea;
    int bank = 0;
    int slot = 0;
    int tempo = 72;
    bool beatLit = false;
    bool canPaste = false;   // a preset has been copied, so pasting is offered

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace ombrel
