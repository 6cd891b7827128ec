/*
 * Builds the live preset bar: the bank number with up and down steppers and a library button,
 * three preset slots A to C with in-place rename and a popup of preset actions, a tempo field with
 * a tap button, and buttons for the controller set-up and the tuner. The bar does not change
 * presets or tempo itself. It forwards each user action to its on… callbacks, and the owner
 * reports the outcome back through setState and setTempo. SlotButton and TempoEditor reach the bar
 * through a stored reference. Open renames are discarded whenever the bank changes, a name changes
 * from outside, or the bar is destroyed.
 */
#include "board/PresetBar.h"

#include "model/Product.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
// The tempo range is in whole beats per minute, and every tempo that is set, typed or stepped is
// clamped into it.
constexpr int minimumTempo = 30;
constexpr int maximumTempo = 240;
// The maximum length of a preset name, applied both to typing and to the committed text.
constexpr int nameLimit = 80;
// How long the tap button stays lit after a tap.
constexpr double tapFlashMs = 150.0;

constexpr std::uint32_t fieldFill = 0xff0e141f;
constexpr std::uint32_t edge = 0xff303949;
constexpr std::uint32_t panelFill = 0xff131925;
constexpr std::uint32_t accentOne = 0xff65a9ff;
constexpr std::uint32_t accentTwo = 0xffac86ff;

/** Colour `index` of the running edition's branding: 5 text, 6 muted text, 7 first accent, 8 second accent. */
juce::Colour branding (int index)
{
    // The branding is looked up again on every call, so colours follow whichever edition is
    // selected when the bar paints.
    return juce::Colour (productBranding (selectedRigInstrument.load()).colours[(size_t) index]);
}

// Slot 0 gives "A", slot 1 "B" and slot 2 "C".
juce::String slotLetter (int slot) { return juce::String::charToString ((juce::juce_wchar) ('A' + slot)); }

/** Every bold text of the bar: one line in `area`, ending in an ellipsis when it does not fit. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
               juce::Colour colour, juce::Justification justification)
{
    g.setFont (interfaceFont (height, true));
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

/** The set-up both in-place editors share: one line, everything selected on focus, the bar's colours. */
void styleEditor (juce::TextEditor& editor, float height)
{
    editor.setMultiLine (false, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setSelectAllWhenFocused (true);
    editor.setScrollbarsShown (false);
    editor.setPopupMenuEnabled (true);
    editor.setFont (interfaceFont (height, true));
    editor.setColour (juce::TextEditor::backgroundColourId, productColour (fieldFill));
    editor.setColour (juce::TextEditor::textColourId, branding (5));
    editor.setColour (juce::TextEditor::outlineColourId, productColour (edge));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, branding (7));
    editor.setColour (juce::TextEditor::highlightColourId, branding (7).withAlpha (0.3f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, branding (5));
    editor.setColour (juce::CaretComponent::caretColourId, branding (7));
}

bool isPlainKey (const juce::KeyPress& key, int keyCode)
{
    // The key must match exactly with no modifier held, so Shift+Space or Ctrl+Return fall through
    // to the default handling.
    return key.getKeyCode() == keyCode && ! key.getModifiers().isAnyModifierKeyDown();
}

/** A press that asks for the popup menu: the right button, or a left press with Ctrl held. */
bool isPopupClick (const juce::MouseEvent& event)
{
    return event.mods.isPopupMenu() || (event.mods.isLeftButtonDown() && event.mods.isCtrlDown());
}

/** Two buttons stacked in `area`: the upper one's height, and the gap before the lower one. */
void stackTwo (juce::Rectangle<int> area, juce::Component& upper, juce::Component& lower)
{
    constexpr int gap = 6;
    // The two buttons share the height minus a 6 px gap: 80 px gives 37 + 6 + 37. When the area is
    // shorter than the gap, (4 - 6) / 2 is negative and clamps to 0.
    const int height = juce::jmax (0, juce::jmin (area.getHeight(), (area.getHeight() - gap) / 2));
    upper.setBounds (area.removeFromTop (height));
    area.removeFromTop (juce::jmin (gap, area.getHeight()));
    // The lower button is clipped to whatever height remains after the gap.
    lower.setBounds (area.removeFromTop (juce::jmin (height, area.getHeight())));
}

juce::Rectangle<int> cut (juce::Rectangle<int>& area, int width, bool fromLeft)
{
    // The requested width is clamped to what is left, so a request of 200 from an 80 px area takes
    // all 80 and leaves an empty area instead of a negative one.
    width = juce::jlimit (0, area.getWidth(), width);
    return fromLeft ? area.removeFromLeft (width) : area.removeFromRight (width);
}

struct ControlSpec
{
    const char* name;
    const char* tooltip;
    int focusOrder;
};

// The constructor reads each row as controlSpecs[(int) kind], so the rows must stay in the order
// of ControlButton::Kind. Focus orders 1 to 2 and 6 to 10 leave 3 to 5 for the three slots.
constexpr ControlSpec controlSpecs[] {
    { "Next bank", "Next bank", 1 },
    { "Previous bank", "Previous bank", 2 },
    { "Tap tempo", "Tap repeatedly in time to set the tempo", 7 },
    { "Controller settings", "Set up a foot controller", 8 },
    { "Open tuner", "Open the tuner", 9 },
    { "Preset library", "Browse the preset library for the selected slot", 10 },
};
} // namespace

//==============================================================================
void TempoLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The tempo field's rounded background, inset by half a pixel so its edge lands on pixel
    // centres.
    g.setColour (productColour (fieldFill));
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f), 6.0f);
}

void TempoLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline switches to the accent while the editor or any of its children has focus.
    g.setColour (productColour (editor.hasKeyboardFocus (true) ? accentOne : edge));
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f), 6.0f, 1.0f);
}

//==============================================================================
PresetBar::ControlButton::ControlButton (Kind k)
    : juce::Button (controlSpecs[(int) k].name),
      kind (k),
      repeat (k == Kind::nextBank || k == Kind::previousBank ? RepeatTiming { 500, 180, 100 } : RepeatTiming {})
{
    // The bank steppers auto-repeat when held: 500 ms before the first repeat, then 180 ms,
    // speeding up to every 100 ms. Other kinds keep RepeatTiming's defaults and set a repeat speed
    // only when its firstWaitMs is not negative.
    const auto& spec = controlSpecs[(int) k];
    setTitle (spec.name);
    setTooltip (spec.tooltip);
    setExplicitFocusOrder (spec.focusOrder);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (repeat.firstWaitMs >= 0)
        setRepeatSpeed (repeat.firstWaitMs, repeat.intervalMs, repeat.fastestMs);
}

bool PresetBar::ControlButton::keyPressed (const juce::KeyPress& key)
{
    // Space clicks an enabled button only when no modifier is held; every other key goes to the
    // Button's own handling.
    if (isPlainKey (key, juce::KeyPress::spaceKey) && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::Button::keyPressed (key);
}

bool PresetBar::ControlButton::tapLit (bool down) const
{
    // The tap disc lights while the button is pressed, while the beat is on, or until the flash
    // time set by the last tap has passed.
    return down || beatLit || nowMs() < flashUntilMs;
}

void PresetBar::ControlButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool tap = kind == Kind::tapTempo;
    const auto accent = productColour (tap ? accentTwo : accentOne);
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    // The tap button's outline follows the press; the other buttons' outlines follow keyboard
    // focus.
    const bool outlineLit = tap ? down : hasKeyboardFocus (false);

    g.setColour (down ? accent.withAlpha (0.18f) : highlighted ? accent.withAlpha (0.09f) : productColour (fieldFill));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (outlineLit ? accent : productColour (edge));
    g.drawRoundedRectangle (bounds, 6.0f, outlineLit ? 1.5f : 1.0f);

    const auto centre = getLocalBounds().toFloat().getCentre();

    switch (kind)
    {
        case Kind::nextBank:
        case Kind::previousBank:
        {
            // The chevron's tip points the way the bank moves: up for the next bank, down for the previous.
            const float tipY = kind == Kind::nextBank ? centre.y - 2.25f : centre.y + 2.25f;
            const float armY = kind == Kind::nextBank ? centre.y + 2.25f : centre.y - 2.25f;
            juce::Path chevron;
            chevron.startNewSubPath (centre.x - 4.5f, armY);
            chevron.lineTo (centre.x, tipY);
            chevron.lineTo (centre.x + 4.5f, armY);
            g.setColour (branding (5).withAlpha (highlighted ? 1.0f : 0.78f));
            g.strokePath (chevron, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }

        case Kind::tapTempo:
        {
            const bool lit = tapLit (down);
            // The disc sits 14 px above the centre, a 32 px ring around a 22 px fill, with the
            // "TAP" caption 12 px below the centre.
            const auto disc = centre.translated (0.0f, -14.0f);
            const auto accentColour = branding (8);
            g.setColour (accentColour.withAlpha (lit ? 0.75f : 0.2f));
            g.drawEllipse (juce::Rectangle<float> (32.0f, 32.0f).withCentre (disc), 1.4f);
            g.setColour (lit ? accentColour.brighter (0.25f) : accentColour.withAlpha (0.28f));
            g.fillEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (disc));
            drawText (g, "TAP", { 0.0f, centre.y + 12.0f, (float) getWidth(), 18.0f }, 11.5f, branding (5),
                      juce::Justification::centred);
            break;
        }

        case Kind::controllerSettings:
        case Kind::openTuner:
            drawText (g, kind == Kind::openTuner ? "Tuner" : "Controllers", getLocalBounds().toFloat(), 11.5f,
                      branding (5).withAlpha (0.88f), juce::Justification::centred);
            break;

        case Kind::presetLibrary:
        {
            constexpr float tileWidth = 5.0f, tileHeight = 7.0f, gap = 2.0f;
            // Lays out a 3 by 2 grid of tiles centred on the button: 3 * 5 + 2 * 2 = 19 px wide
            // and 2 * 7 + 2 = 16 px tall.
            const float left = centre.x - (3.0f * tileWidth + 2.0f * gap) / 2.0f;
            const float top = centre.y - (2.0f * tileHeight + gap) / 2.0f;
            g.setColour (branding (5).withAlpha (highlighted ? 1.0f : 0.85f));

            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 3; ++column)
                    g.fillRoundedRectangle (left + (float) column * (tileWidth + gap),
                                            top + (float) row * (tileHeight + gap), tileWidth, tileHeight, 1.25f);
            break;
        }
    }
}

//==============================================================================
PresetBar::SlotButton::SlotButton (PresetBar& owner, int index)
    : juce::Button ("Preset " + slotLetter (index)), bar (owner), slot (index)
{
    setTitle (getName());
    setDescription ("Choose this preset. Right-click or press Shift+F10 for preset actions. Press Return or "
                    "double-click to rename.");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setClickingTogglesState (false);
    // A click only asks the bar to select the slot; the button shows itself selected once setState
    // reports it.
    onClick = [this] { bar.selectSlot (slot); };

    styleEditor (editor, 17.0f);
    editor.setName ("Name of preset " + slotLetter (index));
    // The rename field accepts at most nameLimit characters.
    editor.setInputRestrictions (nameLimit);
    editor.setBorder (juce::BorderSize<int> (5, 7, 5, 7));
    // Return commits and gives focus back to the slot, Escape discards, and losing focus commits
    // without taking focus back.
    editor.onReturnKey = [this] { finishEditing (true, true); };
    editor.onEscapeKey = [this] { finishEditing (false, true); };
    editor.onFocusLost = [this] { finishEditing (true, false); };
    addChildComponent (editor);
}

void PresetBar::SlotButton::setState (const juce::String& newName, bool isSelected, bool bankChanged)
{
    // A bank change or a name arriving from outside discards an open rename, so the typed text
    // cannot land on a different preset.
    if (bankChanged || newName != name)
        finishEditing (false, false);

    name = newName;
    selected = isSelected;
    setToggleState (selected, juce::dontSendNotification);
    setTooltip (name + "\nRight-click for preset actions. Double-click or Return renames; Space selects.");
    setTitle ("Preset " + slotLetter (slot) + ": " + name);
    repaint();
}

void PresetBar::SlotButton::beginEditing()
{
    if (! isEnabled())
        return;

    editing = true;
    // The editor starts with the current name, cut to the limit, fully selected.
    editor.setText (name.substring (0, nameLimit), juce::dontSendNotification);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void PresetBar::SlotButton::finishEditing (bool commit, bool restoreFocus)
{
    if (! editing)
        return;

    // The text is read before the editor is hidden, then trimmed and cut to the name limit.
    const auto text = editor.getText().trim().substring (0, nameLimit);
    // editing is cleared before the editor is hidden and focus is moved. When the editor loses
    // focus, onFocusLost calls back into this method, and the early return stops that second call
    // from committing again.
    editing = false;
    editor.setVisible (false);

    if (restoreFocus && isShowing())
        grabKeyboardFocus();

    repaint();

    // Empty or unchanged names are dropped. The slot's own name changes only when setState later
    // brings the new one.
    if (commit && text.isNotEmpty() && text != name)
        bar.finishRename (slot, text);
}

void PresetBar::SlotButton::mouseDown (const juce::MouseEvent& event)
{
    // A popup press opens the slot menu and is not passed on, so the button is not pressed;
    // mouseUp skips the same press, so no click follows.
    if (isPopupClick (event))
    {
        bar.showSlotMenu (slot);
        return;
    }

    juce::Button::mouseDown (event);
}

void PresetBar::SlotButton::mouseUp (const juce::MouseEvent& event)
{
    if (isPopupClick (event))
        return;

    juce::Button::mouseUp (event);
}

void PresetBar::SlotButton::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Only a plain left double-click starts a rename; a Ctrl double-click counts as a popup click.
    if (event.mods.isLeftButtonDown() && ! isPopupClick (event))
        beginEditing();
}

bool PresetBar::SlotButton::keyPressed (const juce::KeyPress& key)
{
    // A disabled slot consumes no keys, not even the menu or rename shortcuts.
    if (! isEnabled())
        return false;

    // Shift+F10 opens the menu whatever other modifiers are held.
    if (key.getKeyCode() == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
    {
        bar.showSlotMenu (slot);
        return true;
    }

    if (isPlainKey (key, juce::KeyPress::returnKey) || isPlainKey (key, juce::KeyPress::F2Key))
    {
        beginEditing();
        return true;
    }

    if (isPlainKey (key, juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return juce::Button::keyPressed (key);
}

void PresetBar::SlotButton::resized()
{
    // The rename field starts just under the letter badge, at y 31, and leaves 9 px at each side
    // and 10 px at the bottom.
    editor.setBounds (9, 31, juce::jmax (0, getWidth() - 18), juce::jmax (0, getHeight() - 41));
}

void PresetBar::SlotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto accent = bar.getSlotAccent (slot);
    const auto bounds = getLocalBounds().toFloat();
    const float width = bounds.getWidth(), height = bounds.getHeight();

    // Hover blends 5.5 % of the accent into the fill; a press blends a further 10 %.
    auto fill = selected ? accent.withAlpha (0.105f) : productColour (fieldFill);
    if (highlighted || down)
        fill = fill.interpolatedWith (accent, 0.055f);
    if (down)
        fill = fill.interpolatedWith (accent, 0.10f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds.reduced (0.5f), 8.0f);
    g.setColour (selected ? accent.withAlpha (0.62f) : productColour (edge).withAlpha (0.7f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (bounds.reduced (2.0f), 6.0f, 1.5f);
    }

    // The letter badge is fixed at the top left; its bottom edge at 31 px is where the rename
    // field begins.
    const juce::Rectangle<float> badge (13.0f, 10.0f, 24.0f, 21.0f);
    g.setColour (accent.withAlpha (selected ? 0.2f : 0.08f));
    g.fillRoundedRectangle (badge, 4.0f);
    drawText (g, slotLetter (slot), badge, 12.0f, accent, juce::Justification::centred);

    if (selected)
        drawText (g, "SELECTED", { 47.0f, badge.getY(), juce::jmax (0.0f, width - 13.0f - 47.0f), badge.getHeight() },
                  9.5f, accent, juce::Justification::centredRight);

    if (! editing)
        drawText (g, name, { 14.0f, 34.0f, juce::jmax (0.0f, width - 28.0f), juce::jmax (0.0f, height - 47.0f) }, 17.0f,
                  branding (5).withAlpha (selected ? 1.0f : 0.79f), juce::Justification::centredLeft);

    // The selected slot gets a thicker, stronger accent bar along its bottom.
    const float barHeight = selected ? 2.5f : 1.0f;
    g.setColour (accent.withAlpha (selected ? 0.9f : 0.16f));
    g.fillRoundedRectangle (13.0f, height - 9.0f - barHeight, juce::jmax (0.0f, width - 26.0f), barHeight, 1.0f);
}

//==============================================================================
PresetBar::TempoEditor::TempoEditor (PresetBar& owner) : bar (owner)
{
    styleEditor (*this, 25.0f);
    setLookAndFeel (&lookAndFeel);
    setIndents (0, 0);
    setJustification (juce::Justification::centred);
    // Only three digits can be typed, so any typed value lies between 0 and 999 before clamping.
    setInputRestrictions (3, "0123456789");
    setName ("Tempo in beats per minute");
    setTitle ("Tempo");
    setDescription ("Enter a whole number from 30 to 240. Up and down arrows change one beat per minute.");
    setTooltip ("Tempo: 30-240 BPM. Type a value, or use the up and down arrow keys.");
    setBorder (juce::BorderSize<int> (4, 5, 4, 5));
    setExplicitFocusOrder (6);

    // Return and focus loss both commit; Escape puts the bar's current tempo back in the field
    // without committing.
    onReturnKey = [this] { bar.commitTempoEdit(); };
    onFocusLost = [this] { bar.commitTempoEdit(); };
    onEscapeKey = [this] {
        setText (juce::String (bar.tempo), juce::dontSendNotification);
        selectAll();
    };
}

// The look and feel is detached before the editor's own lookAndFeel member is destroyed.
PresetBar::TempoEditor::~TempoEditor() { setLookAndFeel (nullptr); }

void PresetBar::TempoEditor::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    // a is half of the height beyond 54 px, but at least 8. At a height of 80 it is 13, so "BPM"
    // sits 13 px down, above the number.
    const int a = juce::jmax (8, (getHeight() - 54) / 2);
    drawText (g, "BPM", { 0.0f, (float) a, (float) getWidth(), 14.0f }, 10.0f, branding (6), juce::Justification::centred);
}

bool PresetBar::TempoEditor::keyPressed (const juce::KeyPress& key)
{
    const bool up = isPlainKey (key, juce::KeyPress::upKey);

    if (! up && ! isPlainKey (key, juce::KeyPress::downKey))
        return juce::TextEditor::keyPressed (key);

    const auto text = getText().trim();
    // An empty field steps from the bar's tempo; otherwise it steps from the typed value.
    const int value = text.isEmpty() ? bar.tempo : text.getIntValue();
    // Each arrow moves one BPM and is clamped, so Up at 240 stays at 240. The step is committed at
    // once, and commitTempoEdit reports it only if the tempo changed.
    setText (juce::String (juce::jlimit (minimumTempo, maximumTempo, value + (up ? 1 : -1))), juce::dontSendNotification);
    bar.commitTempoEdit();
    selectAll();
    return true;
}

void PresetBar::TempoEditor::resized()
{
    // The number sits low in the field, under the "BPM" caption drawn over it.
    const int a = juce::jmax (8, (getHeight() - 54) / 2);
    // The top border is a + 22, so at a height of 80 the text area starts 35 px down, below the
    // caption drawn in paintOverChildren.
    const juce::BorderSize<int> border (a + 22, 5, a, 5);

    // The border is set only when it differs; an unchanged border goes straight to the base
    // layout.
    if (getBorder() != border)
        setBorder (border);
    else
        juce::TextEditor::resized();
}

//==============================================================================
PresetBar::PresetBar()
{
    setName ("Live presets and tempo");
    // As a keyboard focus container, the bar's Tab order follows the explicit focus orders 1 to 10
    // given to its children.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    for (int i = 0; i < 3; ++i)
    {
        slotButtons[(size_t) i] = std::make_unique<SlotButton> (*this, i);
        // The slots take focus orders 3, 4 and 5, between the bank steppers and the tempo field.
        slotButtons[(size_t) i]->setExplicitFocusOrder (3 + i);
        addAndMakeVisible (*slotButtons[(size_t) i]);
    }

    nextBankButton = std::make_unique<ControlButton> (ControlButton::Kind::nextBank);
    previousBankButton = std::make_unique<ControlButton> (ControlButton::Kind::previousBank);
    tapButton = std::make_unique<ControlButton> (ControlButton::Kind::tapTempo);
    controllersButton = std::make_unique<ControlButton> (ControlButton::Kind::controllerSettings);
    tunerButton = std::make_unique<ControlButton> (ControlButton::Kind::openTuner);
    libraryButton = std::make_unique<ControlButton> (ControlButton::Kind::presetLibrary);

    // Each button only calls the matching bar method; the bar then decides what to report.
    nextBankButton->onClick = [this] { stepBank (1); };
    previousBankButton->onClick = [this] { stepBank (-1); };
    tapButton->onClick = [this] { triggerTap(); };
    controllersButton->onClick = [this] { triggerControllers(); };
    tunerButton->onClick = [this] { triggerTuner(); };
    libraryButton->onClick = [this] { triggerLibrary(); };

    for (auto* button : { nextBankButton.get(), previousBankButton.get(), tapButton.get(), controllersButton.get(),
                          tunerButton.get(), libraryButton.get() })
        addAndMakeVisible (*button);

    tempoEditor = std::make_unique<TempoEditor> (*this);
    tempoEditor->setText (juce::String (tempo), juce::dontSendNotification);
    addAndMakeVisible (*tempoEditor);

    // Placeholder names and bank and slot 0 stay on show until the owner calls setState.
    setState (0, 0, { "Clean", "Praise", "Ambient" });
}

PresetBar::~PresetBar()
{
    // Open renames are discarded while every button still exists, before any child is destroyed.
    cancelRenames();
    tempoEditor.reset();
    libraryButton.reset();
    tunerButton.reset();
    controllersButton.reset();
    tapButton.reset();
    previousBankButton.reset();
    nextBankButton.reset();

    for (auto& button : slotButtons)
        button.reset();
}

void PresetBar::setState (int newBank, int newSlot, const std::array<juce::String, 3>& names)
{
    // The bank is clamped to 0..49 and shown as 01..50; the slot is clamped to 0..2.
    newBank = juce::jlimit (0, 49, newBank);
    const bool bankChanged = newBank != bank;
    bank = newBank;
    slot = juce::jlimit (0, 2, newSlot);

    for (int i = 0; i < 3; ++i)
        slotButtons[(size_t) i]->setState (names[(size_t) i], i == slot, bankChanged);

    repaint();
}

void PresetBar::setTempo (int bpm, bool beat)
{
    tempo = juce::jlimit (minimumTempo, maximumTempo, bpm);

    // While the tempo field has focus, the incoming tempo does not overwrite what the user is
    // typing.
    if (! tempoEditor->hasKeyboardFocus (true))
        tempoEditor->setText (juce::String (tempo), juce::dontSendNotification);

    beatLit = beat;

    // The tap button repaints only when the beat state actually changes.
    if (tapButton->beatLit != beat)
    {
        tapButton->beatLit = beat;
        tapButton->repaint();
    }

    // While a tap flash is pending, each call repaints the tap button. Once the time has passed
    // the flash is cleared, so the last repaint draws it unlit and later calls stop repainting.
    if (tapButton->flashUntilMs > 0.0)
    {
        tapButton->repaint();

        if (tapButton->nowMs() >= tapButton->flashUntilMs)
            tapButton->flashUntilMs = 0.0;
    }
}

void PresetBar::cancelRenames()
{
    for (auto& button : slotButtons)
        if (button != nullptr)
            button->finishEditing (false, false);
}

void PresetBar::stepBank (int direction)
{
    if (direction == 0)
        return;

    // Open renames are discarded before the bank changes, so their text cannot be applied to a
    // preset in the new bank.
    cancelRenames();

    // Any direction is reduced to one step: 5 sends 1 and -3 sends -1.
    if (onBankStep)
        onBankStep (direction > 0 ? 1 : -1);
}

void PresetBar::selectSlot (int slotToSelect)
{
    if (slotToSelect >= 0 && slotToSelect <= 2 && onSlotSelected)
        onSlotSelected (slotToSelect);
}

void PresetBar::beginSlotRename (int slotToRename)
{
    if (slotToRename >= 0 && slotToRename <= 2)
        slotButtons[(size_t) slotToRename]->beginEditing();
}

void PresetBar::triggerTap()
{
    // The flash is timed from the tap itself, so the disc lights at once even before any beat
    // arrives.
    tapButton->flashUntilMs = tapButton->nowMs() + tapFlashMs;
    tapButton->repaint();

    if (onTap)
        onTap();
}

void PresetBar::triggerControllers()
{
    if (onControllers)
        onControllers();
}

void PresetBar::triggerTuner()
{
    if (onTuner)
        onTuner();
}

void PresetBar::triggerLibrary()
{
    // The library button always acts on the currently selected slot.
    if (slot >= 0 && slot <= 2 && onSlotAction)
        onSlotAction (slot, SlotAction::browseLibrary);
}

void PresetBar::triggerSlotAction (int target, SlotAction action)
{
    if (target < 0 || target > 2)
        return;

    // Rename is handled inside the bar and never reported. Paste is dropped while canPaste is
    // false.
    if (action == SlotAction::renamePreset)
    {
        beginSlotRename (target);
        return;
    }

    if (action == SlotAction::pastePreset && ! canPaste)
        return;

    if (onSlotAction)
        onSlotAction (target, action);
}

void PresetBar::showSlotMenu (int target)
{
    if (target < 0 || target > 2)
        return;

    // Each item id becomes a SlotAction as id - 1, so the ids must follow the SlotAction values.
    // Item 2 is handled in the bar as a rename, and paste is shown greyed out unless canPaste is
    // set.
    juce::PopupMenu menu;
    menu.addSectionHeader ("Preset " + slotLetter (target));
    menu.addItem (1, "Browse preset library...");
    menu.addItem (2, "Rename");
    menu.addItem (3, "Edit genre and tags...");
    menu.addSeparator();
    menu.addItem (7, "Copy preset");
    menu.addItem (8, "Paste preset", canPaste);
    menu.addItem (4, "Import preset...");
    menu.addItem (5, "Export preset...");
    menu.addSeparator();
    menu.addItem (6, "Match preset levels...");

    // The choice arrives later; the bar may be gone by then.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (slotButtons[(size_t) target].get()),
                        [safeBar = juce::Component::SafePointer<PresetBar> (this), target] (int result) {
                            // A result of 0 means the menu was dismissed; ids outside 1..8 are
                            // ignored.
                            if (result <= 0 || result > 8 || safeBar == nullptr)
                                return;

                            if (result == 2)
                            {
                                safeBar->beginSlotRename (target);
                                return;
                            }

                            // canPaste is checked again when the choice arrives, since it may have
                            // changed while the menu was open.
                            if (result == 8 && ! safeBar->canPaste)
                                return;

                            if (safeBar->onSlotAction)
                                safeBar->onSlotAction (target, static_cast<SlotAction> (result - 1));
                        });
}

void PresetBar::commitTempoEdit()
{
    const auto text = tempoEditor->getText().trim();
    const int previous = tempo;
    // An empty field keeps the previous tempo; any other value is clamped, so "15" becomes 30 and
    // "999" becomes 240.
    tempo = text.isEmpty() ? tempo : juce::jlimit (minimumTempo, maximumTempo, text.getIntValue());
    // The field is rewritten with the tempo that was kept, so it shows the clamped value instead
    // of what was typed.
    tempoEditor->setText (juce::String (tempo), juce::dontSendNotification);

    // The owner hears about the tempo only when it actually changed.
    if (tempo != previous && onTempoChanged)
        onTempoChanged (tempo);
}

void PresetBar::finishRename (int target, const juce::String& name)
{
    if (onSlotNameChanged)
        onSlotNameChanged (target, name);
}

juce::Rectangle<int> PresetBar::getSlotBounds (int target) const
{
    // An index outside 0..2 gives an empty rectangle instead of reading past the three slots.
    return target >= 0 && target <= 2 ? slotButtons[(size_t) target]->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> PresetBar::getBankStepBounds (bool next) const
{
    return (next ? nextBankButton : previousBankButton)->getBounds();
}

juce::Rectangle<int> PresetBar::getTempoBounds() const { return tempoEditor->getBounds(); }
juce::Rectangle<int> PresetBar::getTapBounds() const { return tapButton->getBounds(); }
juce::Rectangle<int> PresetBar::getControllerBounds() const { return controllersButton->getBounds(); }
juce::Rectangle<int> PresetBar::getTunerBounds() const { return tunerButton->getBounds(); }
juce::Rectangle<int> PresetBar::getLibraryBounds() const { return libraryButton->getBounds(); }

juce::Colour PresetBar::getSlotAccent (int target) const
{
    // All three slots share the edition's first accent; an index outside 0..2 gets a transparent
    // colour.
    return target >= 0 && target <= 2 ? branding (7) : juce::Colours::transparentBlack;
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (productColour (panelFill));
    g.fillRoundedRectangle (panel, 12.0f);
    g.setColour (productColour (edge).withAlpha (0.85f));
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);

    // The number stops short of the library button, 73 px into the bank area.
    const auto numberWidth = (float) juce::jlimit (0, bankArea.getWidth(), 70);
    drawText (g, "BANK", bankArea.toFloat().withHeight (14.0f).withWidth (numberWidth), 10.0f, branding (6),
              juce::Justification::centredLeft);
    // The zero-based bank is shown from 1 with two digits, so bank 4 reads "05".
    drawText (g, juce::String (bank + 1).paddedLeft ('0', 2),
              { (float) bankArea.getX(), (float) bankArea.getY() + 14.0f, numberWidth,
                juce::jmax (0.0f, (float) bankArea.getHeight() - 14.0f) },
              34.0f, branding (5), juce::Justification::centredLeft);

    // The divider sits 10 px right of the slots, inside the 20 px gap that resized leaves before
    // the tempo area.
    const float dividerX = (float) slotsArea.getRight() + 10.0f;
    const float top = (float) getLocalBounds().getY() + 20.0f, bottom = (float) getLocalBounds().getBottom() - 20.0f;
    // A bar shorter than 40 px draws no divider.
    if (bottom > top)
    {
        g.setColour (productColour (edge).withAlpha (0.65f));
        g.drawLine (dividerX, top, dividerX, bottom, 1.0f);
    }
}

void PresetBar::resized()
{
    // Inside a 14 by 12 px margin, the layout takes the bank area from the left and the button
    // column and tempo area from the right, and gives the rest to the slots. A 1000 px wide bar
    // leaves 972 - 156 - 16 - 108 - 12 - 174 - 20 = 486 px for the slots.
    auto area = getLocalBounds().reduced (14, 12);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    bankArea = cut (area, 156, true);
    cut (area, 16, true);
    auto column = cut (area, 108, false);
    cut (area, 12, false);
    tempoArea = cut (area, 174, false);
    cut (area, 20, false);
    slotsArea = area;

    auto steps = bankArea;
    // The bank steppers are stacked in the rightmost 34 px of the bank area.
    stackTwo (cut (steps, 34, false), *nextBankButton, *previousBankButton);
    // The library button is a 36 px square 73 px into the bank area, vertically centred and
    // clipped to that area.
    libraryButton->setBounds (juce::Rectangle<int> (bankArea.getX() + 73, bankArea.getCentreY() - 18, 36, 36)
                                  .getIntersection (bankArea));

    auto slots = slotsArea;
    // The slots share the width minus two 6 px gaps, and the third takes whatever remains: 486 px
    // gives 158 + 6 + 158 + 6 + 158.
    const int slotWidth = juce::jmax (0, (slots.getWidth() - 12) / 3);
    for (int i = 0; i < 3; ++i)
    {
        slotButtons[(size_t) i]->setBounds (i < 2 ? cut (slots, slotWidth, true) : slots);
        if (i < 2)
            cut (slots, 6, true);
    }

    auto tempoRow = tempoArea;
    // Within the 174 px tempo area, the editor takes 84 px on the left and the tap button 78 px on
    // the right, leaving 12 px between them.
    tempoEditor->setBounds (cut (tempoRow, 84, true));
    tapButton->setBounds (cut (tempoRow, 78, false));

    // The controller and tuner buttons are stacked in the rightmost column.
    stackTwo (column, *controllersButton, *tunerButton);
}

} // namespace ombrel
