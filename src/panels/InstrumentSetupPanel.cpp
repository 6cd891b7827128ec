/*
 * Builds the input page for the acoustic or the bass edition, chosen once from the product in the
 * engine's State at construction. addControl binds each slider to a float member of State through
 * a pointer-to-member. Slider moves, the polarity toggle and the EQ editor each pass a small
 * change function to commit. commit applies it to a fresh copy of the engine's State and hands the
 * result on. Acoustic adds a low cut, two notch groups, a polarity toggle and a live tools button.
 */
#include "panels/InstrumentSetupPanel.h"

#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "panels/AssistMeasurement.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int margin = 24;
constexpr int panelWidth = 940;
constexpr int acousticHeight = 780;
constexpr int bassHeight = 640;
constexpr int controlRowHeight = 70;
constexpr int labelHeight = 21;
constexpr int sliderHeight = 36;
constexpr int notchGroupHeight = 104;
constexpr int notchGroupGap = 16;
/** Room the acoustic control row keeps for the polarity toggle. */
constexpr int polarityRoom = 200;
/** Controls 3 to 8 sit in the notch groups under short labels; their sliders keep the full names. */
constexpr const char* notchLabels[] { "Frequency", "Width (Q)", "Cut" };
} // namespace

InstrumentSetupPanel::InstrumentSetupPanel (Engine& e)
    : acoustic (e.state().product == ombrel::acoustic),
      engine (e)
{
    assistUI::styleLabel (title, 26.0f, true);
    assistUI::styleLabel (description, 13.0f, false);
    assistUI::styleLabel (sectionLabel, 12.0f, true);
    title.setText (acoustic ? "Acoustic input / Body & feedback" : "Bass input / EQ", juce::dontSendNotification);
    description.setText (acoustic ? "Remove rumble, then cut a ringing frequency gently. Polarity can help on stage; "
                                    "it does not guarantee feedback suppression."
                                  : "Set input headroom and shape the direct bass here. Warm/Drive amp voices have "
                                    "their own low crossover and drive blend.",
                         juce::dontSendNotification);
    sectionLabel.setText ("INPUT EQ / BEFORE THE EFFECT CHAIN", juce::dontSendNotification);
    for (auto* l : { &title, &description, &sectionLabel })
        addAndMakeVisible (l);

    // The call order fixes the indices resized relies on: 0 is trim, 1 is low cut, and 2 to 7 are
    // the two notch triples.
    addControl ("Input trim", &State::inputDb, -24.0, 24.0, 0.1, " dB");
    if (acoustic)
    {
        addControl ("Low cut", &State::acousticHpf, 20.0, 250.0, 1.0, " Hz");
        addControl ("Notch 1 frequency", &State::acousticNotch1Freq, 40.0, 2000.0, 1.0, " Hz");
        addControl ("Notch 1 width (Q)", &State::acousticNotch1Q, 1.0, 20.0, 0.1, "");
        addControl ("Notch 1 cut", &State::acousticNotch1Gain, -18.0, 0.0, 0.1, " dB");
        addControl ("Notch 2 frequency", &State::acousticNotch2Freq, 40.0, 2000.0, 1.0, " Hz");
        addControl ("Notch 2 width (Q)", &State::acousticNotch2Q, 1.0, 20.0, 0.1, "");
        addControl ("Notch 2 cut", &State::acousticNotch2Gain, -18.0, 0.0, 0.1, " dB");
        for (int i = 2; i < controlCount; ++i)
            controls[(size_t) i].label.setText (notchLabels[(i - 2) % 3], juce::dontSendNotification);

        // Stored as a float, where 0.5 or more counts as on; the toggle writes back exactly 1 or
        // 0.
        polarityToggle.setToggleState (engine.state().acousticPolarity >= 0.5f, juce::dontSendNotification);
        polarityToggle.setColour (juce::ToggleButton::textColourId, assistUI::textColour());
        polarityToggle.setColour (juce::ToggleButton::tickColourId, assistUI::accentColour());
        polarityToggle.onClick = [this] {
            const auto on = polarityToggle.getToggleState();
            commit ([on] (State& s) { s.acousticPolarity = on ? 1.0f : 0.0f; });
        };
        assistUI::styleButton (liveToolsButton, false);
        liveToolsButton.onClick = [this] {
            if (onOpenLiveTools)
                onOpenLiveTools();
        };
        addAndMakeVisible (polarityToggle);
        addAndMakeVisible (liveToolsButton);
    }

    editor.setSampleRate (assistUI::displaySampleRate (engine.sampleRate.load()));
    editor.showCurve (ParametricEq::read (engine.state(), true));
    editor.onChange = [this] (const ParametricEq::Settings& curve) {
        // The curve is captured by reference, which holds because commit calls the change before
        // returning.
        commit ([&curve] (State& s) { ParametricEq::write (s, curve, true); });
    };
    addAndMakeVisible (editor);

    setSize (panelWidth, acoustic ? acousticHeight : bassHeight);
}

InstrumentSetupPanel::~InstrumentSetupPanel() = default;

void InstrumentSetupPanel::addControl (const char* name, float State::*member, double min, double max, double step,
                                       const char* suffix)
{
    // Calls beyond the array's size are ignored instead of writing past it.
    if (controlCount >= (int) controls.size())
        return;
    auto& control = controls[(size_t) controlCount++];
    control.member = member;

    assistUI::styleLabel (control.label, 11.0f, false);
    control.label.setText (name, juce::dontSendNotification);

    auto& slider = control.slider;
    slider.setName (name);
    slider.setTitle (name);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 96, 20);
    slider.setRange (min, max, step);
    slider.setTextValueSuffix (suffix);
    // Set without notification, so filling in the panel does not commit anything.
    slider.setValue (engine.state().*member, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, assistUI::accentColour());
    slider.setColour (juce::Slider::textBoxTextColourId, assistUI::textColour());
    // The slider reference stays valid because controls is a member array of this panel.
    slider.onValueChange = [this, &slider, member] {
        const auto value = (float) slider.getValue();
        commit ([member, value] (State& s) { s.*member = value; });
    };

    addAndMakeVisible (control.label);
    addAndMakeVisible (slider);
}

void InstrumentSetupPanel::commit (const std::function<void (State&)>& change)
{
    // Always from the engine's present State, so a change made elsewhere since is not lost.
    auto s = engine.state();
    change (s);
    if (onCommit)
        onCommit (s);
    else
        engine.setState (s);
}

void InstrumentSetupPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto titleRow = area.removeFromTop (36);
    if (acoustic)
        liveToolsButton.setBounds (titleRow.removeFromRight (std::min (215, titleRow.getWidth())).withSizeKeepingCentre (
            std::min (215, titleRow.getWidth()), 30));
    title.setBounds (titleRow);
    area.removeFromTop (7);
    description.setBounds (area.removeFromTop (46));
    area.removeFromTop (7);

    const auto placeControl = [] (Control& c, juce::Rectangle<int> cell) {
        // The label cell is 24 px, with the top 3 trimmed, leaving a 21 px label.
        c.label.setBounds (cell.removeFromTop (labelHeight + 3).withTrimmedTop (3));
        c.slider.setBounds (cell.removeFromTop (std::min (sliderHeight, cell.getHeight())));
    };

    auto row = area.removeFromTop (controlRowHeight);
    // At the 892 px inner width, acoustic gives (892 - 200) / 2 = 346 px per control; bass gives
    // 446.
    const auto part = acoustic ? (row.getWidth() - polarityRoom) / 2 : row.getWidth() / 2;
    placeControl (controls[0], row.removeFromLeft (part).withTrimmedRight (20));
    if (acoustic)
    {
        auto lowCut = row.removeFromLeft (part);
        placeControl (controls[1], lowCut);
        row.removeFromLeft (8);
        // Polarity takes the rest of the row, 892 - 346 - 346 - 8 = 192 px, shifted down to line
        // up with the sliders.
        polarityToggle.setBounds (row.withTrimmedTop (21).withHeight (30));

        area.removeFromTop (10);
        auto groups = area.removeFromTop (notchGroupHeight);
        // (892 - 16) / 2 = 438 px per notch group.
        const auto groupWidth = (groups.getWidth() - notchGroupGap) / 2;
        notchGroups[0] = groups.removeFromLeft (groupWidth);
        groups.removeFromLeft (notchGroupGap);
        notchGroups[1] = groups.withWidth (groupWidth);
        for (size_t g = 0; g < notchGroups.size(); ++g)
        {
            // The top 35 px stay free for the "NOTCH n" heading that paint draws.
            auto inner = notchGroups[g].withTrimmedTop (35).withTrimmedLeft (12).withTrimmedRight (12);
            // Inner width 438 - 24 = 414, so each third is (414 - 24) / 3 = 130 px.
            const auto third = (inner.getWidth() - 2 * 12) / 3;
            for (int k = 0; k < 3; ++k)
            {
                // Group g holds controls 2 + 3g to 4 + 3g; for example, g = 1, k = 0 is "Notch 2
                // frequency".
                auto& c = controls[2 + g * 3 + (size_t) k];
                auto cell = inner.removeFromLeft (third);
                inner.removeFromLeft (12);
                c.label.setBounds (cell.removeFromTop (labelHeight));
                c.slider.setBounds (cell.removeFromTop (std::min (sliderHeight, cell.getHeight())));
            }
        }
    }

    area.removeFromTop (8);
    sectionLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (6);
    // The editor takes what is left: 416 px for acoustic (780 high) and 390 px for bass (640
    // high).
    editor.setBounds (area);
}

void InstrumentSetupPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff141c2b));
    // Bass has no notch groups to draw.
    if (! acoustic)
        return;

    for (size_t i = 0; i < notchGroups.size(); ++i)
    {
        const auto box = notchGroups[i].toFloat();
        g.setColour (productColour (0xff191e2a));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (productColour (0xff303746));
        g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
        // The heading sits inside the 35 px strip that resized leaves above each group's controls.
        text (g, "NOTCH " + juce::String ((int) i + 1), box.withTrimmedLeft (12.0f).withTrimmedTop (7.0f).withHeight (20.0f),
              12.0f, assistUI::textColour(), juce::Justification::centredLeft, true);
    }
}

} // namespace ombrel
