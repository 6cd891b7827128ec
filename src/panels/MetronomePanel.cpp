/*
 * Builds the metronome dialog. Each control starts from one of the engine's metronome atomics and
 * writes every change straight back to it, with no copy kept in the panel. The layout is a title,
 * a description, the on toggle, and three rows each holding a label and a control.
 */
#include "panels/MetronomePanel.h"

#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int margin = 28;
constexpr int labelColumn = 145;
// Each row is 44 px tall, and its control is 32 px tall, centred in the row with 6 px above and
// below.
constexpr int rowHeight = 44;
constexpr int controlHeight = 32;
} // namespace

MetronomePanel::MetronomePanel (Engine& e) : engine (e)
{
    const auto textColour = productColour (0xfff0f2f9);
    // Gives each label the same colour, no border and its own text, font size and weight, and adds
    // it to the panel.
    const auto setUpLabel = [&] (juce::Label& label, const juce::String& text, float points, bool bold) {
        label.setText (text, juce::dontSendNotification);
        label.setFont (interfaceFont (points, bold));
        label.setColour (juce::Label::textColourId, textColour);
        label.setBorderSize ({});
        addAndMakeVisible (label);
    };
    setUpLabel (title, "Metronome", 26.0f, true);
    setUpLabel (description,
                "Follows the rig tempo. Beat 1 is accented. Mute silences the click and guitar together. "
                "Start at a low click level.",
                14.0f, false);
    description.setJustificationType (juce::Justification::topLeft);
    setUpLabel (beatsLabel, "Beats per bar", 14.0f, false);
    setUpLabel (destinationLabel, "Click destination", 14.0f, false);
    setUpLabel (levelLabel, "Click level", 14.0f, false);

    // Item ids equal the beat counts 1 to 12, so the selected id is the value written to the
    // engine.
    for (int beats = 1; beats <= 12; ++beats)
        beatsBox.addItem (juce::String (beats), beats);
    beatsBox.setTitle ("Beats per bar");
    // The ids are the engine's routing value plus one: routing 0 is "Both outputs" at id 1, and
    // routing 2 is "Out 2 only" at id 3.
    destinationBox.addItem ("Both outputs", 1);
    destinationBox.addItem ("Out 1 only", 2);
    destinationBox.addItem ("Out 2 only", 3);
    destinationBox.setTitle ("Click destination");

    // The click level runs from -48 to -6 dB in 1 dB steps.
    levelSlider.setRange (-48.0, -6.0, 1.0);
    levelSlider.setTextValueSuffix (" dB");
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 28);
    levelSlider.setTitle ("Click level");

    // Starting values without notification: opening the panel writes nothing.
    clickToggle.setToggleState (engine.metronomeEnabled.load(), juce::dontSendNotification);
    beatsBox.setSelectedId (engine.metronomeBeatsPerBar.load(), juce::dontSendNotification);
    // Routing is stored from 0 in the engine and shown from id 1 in the box.
    destinationBox.setSelectedId (engine.metronomeRouting.load() + 1, juce::dontSendNotification);
    levelSlider.setValue (engine.metronomeLevelDb.load(), juce::dontSendNotification);

    // Handlers are installed only after the starting values are set, so only the user's changes
    // reach the engine.
    clickToggle.onClick = [this] { engine.metronomeEnabled = clickToggle.getToggleState(); };
    beatsBox.onChange = [this] { engine.metronomeBeatsPerBar = beatsBox.getSelectedId(); };
    destinationBox.onChange = [this] { engine.metronomeRouting = destinationBox.getSelectedId() - 1; };
    levelSlider.onValueChange = [this] { engine.metronomeLevelDb = (float) levelSlider.getValue(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &clickToggle, &beatsBox, &destinationBox, &levelSlider })
        addAndMakeVisible (c);
    setSize (560, 340);
}

void MetronomePanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
}

void MetronomePanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    title.setBounds (area.removeFromTop (38));
    description.setBounds (area.removeFromTop (48));
    area.removeFromTop (8);
    clickToggle.setBounds (area.removeFromTop (32).withWidth (160));
    area.removeFromTop (12);

    const auto row = [&] (juce::Label& label, juce::Component& control) {
        auto line = area.removeFromTop (rowHeight);
        label.setBounds (line.removeFromLeft (labelColumn));
        // The control takes the row's full remaining width, and its height is fixed at
        // controlHeight.
        control.setBounds (line.withSizeKeepingCentre (line.getWidth(), controlHeight));
    };
    row (beatsLabel, beatsBox);
    row (destinationLabel, destinationBox);
    row (levelLabel, levelSlider);
    // row() stretched both boxes across the remaining width; these calls shrink them to fixed
    // widths and keep their top-left corners.
    beatsBox.setSize (120, controlHeight);
    destinationBox.setSize (200, controlHeight);
}

} // namespace ombrel
