#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace ombrel
{

/** The tempo field's look: a dark rounded field whose outline turns to the first accent while the field has the
    keyboard focus. */
class TempoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

/** The live strip under the board: the selected bank, its three preset slots, the tempo with Tap, and the
    buttons that open the controller settings, the tuner and the preset library. It holds no preset data: it
    reports each request through its callbacks and shows what the workspace pushes back (`setState`,
    `setTempo`); it never changes its own bank or slot selection. */
class PresetBar : public juce::Component
{
public:
    /** The slot menu's actions; the value is the menu item id - 1. */
    enum class SlotAction : int
    {
        browseLibrary = 0,
        renamePreset,
        editDetails,
        importPreset,
        exportPreset,
        matchLevels,
        copyPreset,
        pastePreset
    };

    /** One of the bar's six square buttons: the bank steps, Tap, and the three that open other tools. */
    class ControlButton : public juce::Button
    {
    public:
        enum class Kind : int
        {
            nextBank = 0,
            previousBank,
            tapTempo,
            controllerSettings,
            openTuner,
            presetLibrary
        };

        /** How a held button repeats its click: the wait before the first repeat, the interval of the next
            ones, and the shortest interval they speed up to while the button stays held. A negative first wait
            means the button does not repeat. */
        struct RepeatTiming
        {
            int firstWaitMs = -1;
            int intervalMs = 0;
            int fastestMs = -1;
        };

        explicit ControlButton (Kind);

        bool keyPressed (const juce::KeyPress&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        /** Whether the Tap button shows its light: held down, on the beat, or within its flash. */
        bool tapLit (bool down) const;

        const Kind kind;
        const RepeatTiming repeat;  // given to the framework's button as its repeat speed
        bool beatLit = false;       // Tap only: the beat indicator
        double flashUntilMs = 0.0;  // Tap only: end of the flash on `nowMs`; 0 for none
        /** Tap only: the clock of the flash, in milliseconds; tests put their own here. */
        std::function<double()> nowMs { &juce::Time::getMillisecondCounterHiRes };

        JUCE_DECLARE_NON_COPYABLE (ControlButton)
    };

    /** The card of one preset slot: a click selects it, the slot menu opens on a right-click, Ctrl+click or
        Shift+F10, and Return, F2 or a double-click rename it in place. */
    class SlotButton : public juce::Button
    {
    public:
        SlotButton (PresetBar& bar, int slot);

        /** Shows the pushed name and selection; a bank change or another name closes an open rename unreported. */
        void setState (const juce::String& newName, bool isSelected, bool bankChanged);

        /** Opens the name editor over the card with the name (cut to 80 characters) selected. */
        void beginEditing();

        /** Closes the name editor; with `commit`, a changed, non-empty name is reported to the bar. */
        void finishEditing (bool commit, bool restoreFocus);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        PresetBar& bar;
        const int slot;
        juce::String name;
        juce::TextEditor editor;
        bool selected = false;
        bool editing = false;

        JUCE_DECLARE_NON_COPYABLE (SlotButton)
    };

    /** The tempo field: up to three digits, committed on Return or when it loses the focus, stepped by the Up and
        Down arrows, restored by Escape. */
    class TempoEditor : public juce::TextEditor
    {
    public:
        explicit TempoEditor (PresetBar& bar);
        ~TempoEditor() override;

        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

        PresetBar& bar;
        TempoLookAndFeel lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE (TempoEditor)
    };

    PresetBar();
    ~PresetBar() override;

    /** Shows the bank (clamped 0..49), the selected slot (clamped 0..2) and the three slot names. */
    void setState (int bank, int slot, const std::array<juce::String, 3>& names);

    /** Stores the tempo (clamped 30..240), shown unless the tempo field has the keyboard focus, and the beat
        flag; also ends an expired tap flash, so the workspace's tick drives it. */
    void setTempo (int bpm, bool beat);

    /** Asks for the next (direction >= 1) or previous (<= -1) bank; 0 does nothing. Closes open renames first. */
    void stepBank (int direction);

    /** Asks for slot 0..2; any other value is ignored. */
    void selectSlot (int slot);

    /** Opens the in-place name editor of slot 0..2; any other value is ignored. */
    void beginSlotRename (int slot);

    void triggerTap();
    void triggerControllers();
    void triggerTuner();
    void triggerLibrary();

    /** Runs a slot menu action for slot 0..2: Rename opens the editor, Paste needs `canPaste`, the rest are
        reported. */
    void triggerSlotAction (int slot, SlotAction action);

    /** Opens the slot menu of slot 0..2 under its card; the choice arrives later. */
    void showSlotMenu (int slot);

    /** Takes over the tempo field's text: empty keeps the tempo, a number is clamped to 30..240; a change is
        reported. */
    void commitTempoEdit();

    /** Reports a rename of a slot. */
    void finishRename (int slot, const juce::String& name);

    juce::Rectangle<int> getSlotBounds (int slot) const;
    juce::Rectangle<int> getBankStepBounds (bool next) const;
    juce::Rectangle<int> getTempoBounds() const;
    juce::Rectangle<int> getTapBounds() const;
    juce::Rectangle<int> getControllerBounds() const;
    juce::Rectangle<int> getTunerBounds() const;
    juce::Rectangle<int> getLibraryBounds() const;

    /** The accent of slot 0..2 (the edition's first accent); transparent black for any other slot. */
    juce::Colour getSlotAccent (int slot) const;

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

    std::array<std::unique_ptr<SlotButton>, 3> slotButtons;
    std::unique_ptr<ControlButton> nextBankButton;
    std::unique_ptr<ControlButton> previousBankButton;
    std::unique_ptr<ControlButton> tapButton;
    std::unique_ptr<ControlButton> controllersButton;
    std::unique_ptr<ControlButton> tunerButton;
    std::unique_ptr<ControlButton> libraryButton;
    std::unique_ptr<TempoEditor> tempoEditor;
    juce::Rectangle<int> bankArea, slotsArea, tempoArea;
    int bank = 0;
    int slot = 0;
    int tempo = 72;
    bool beatLit = false;
    bool canPaste = false;   // a preset has been copied, so pasting is offered

private:
    void cancelRenames();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace ombrel
