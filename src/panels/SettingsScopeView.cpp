/*
 * Puts a header strip above a wrapped panel, with two combo boxes that choose global or per-preset
 * scope for the instrument EQ and for the input trim. The constructor loads both boxes from the
 * State flags and takes over the wrapped component. It then sizes the view to the content plus the
 * header. A choice only calls onScopeChange with an index and a global flag; the view never
 * changes State itself. resized keeps the boxes at fixed spots and gives the content all the room
 * below the header.
 */
#include "panels/SettingsScopeView.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
// Both the constructor's size and resized use this, so the content always starts here; for
// example, a 600x400 content makes a 600x498 view.
constexpr int headerHeight = 98;
constexpr int globalId = 1;
constexpr int presetId = 2;
} // namespace

SettingsScopeView::SettingsScopeView (juce::Component* wrapped, const State& state) : content (wrapped)
{
    // Pairs each box with its State flag so that one loop sets up both: eqScope follows
    // guitarGlobal and trimScope follows inputGlobal.
    const std::pair<juce::ComboBox*, bool> scopes[] { { &eqScope, state.guitarGlobal }, { &trimScope, state.inputGlobal } };
    for (auto [box, global] : scopes)
    {
        box->addItem ("Global", globalId);
        box->addItem ("This preset", presetId);
        // dontSendNotification keeps the initial selection from firing onChange and reporting a
        // change nobody made.
        box->setSelectedId (global ? globalId : presetId, juce::dontSendNotification);
        // Blue for global, purple for this preset, as the ports show the two scopes.
        box->setColour (juce::ComboBox::outlineColourId, productColour (global ? 0xff65a9ff : 0xffac86ff));
        addAndMakeVisible (box);
    }
    eqScope.setTitle ("Instrument EQ scope");
    trimScope.setTitle ("Input trim scope");
    // Index 0 is the EQ and 1 is the trim; any selected id other than globalId reports per-preset.
    eqScope.onChange = [this] {
        if (onScopeChange)
            onScopeChange (0, eqScope.getSelectedId() == globalId);
    };
    trimScope.onChange = [this] {
        if (onScopeChange)
            onScopeChange (1, trimScope.getSelectedId() == globalId);
    };

    // With a null component, the view keeps its default size and shows only the header.
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        // Uses the content's current size, so the content must be sized before it is wrapped.
        setSize (content->getWidth(), content->getHeight() + headerHeight);
    }
}

SettingsScopeView::~SettingsScopeView() = default;

void SettingsScopeView::resized()
{
    eqScope.setBounds (130, 14, 150, 28);
    trimScope.setBounds (400, 14, 150, 28);
    if (content != nullptr)
        content->setBounds (0, headerHeight, getWidth(), std::max (0, getHeight() - headerHeight));
}

void SettingsScopeView::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff0f1521));
    const auto captionColour = productColour (0xfff0f2f9);
    text (g, "Instrument EQ", { 24.0f, 14.0f, 102.0f, 28.0f }, 12.0f, captionColour, juce::Justification::centredLeft, true);
    text (g, "Input trim", { 304.0f, 14.0f, 92.0f, 28.0f }, 12.0f, captionColour, juce::Justification::centredLeft, true);

    g.setColour (productColour (0xffa9b4c6));
    g.setFont (interfaceFont (12.0f, false));
    g.drawFittedText ("Global edits affect every preset that follows Global. Custom settings stay with this preset.\n"
                      "Calibration runs only when requested; results stay fixed while playing. Preset level is always "
                      "per preset.",
                      juce::Rectangle<int> (24, 48, getWidth() - 48, 42), juce::Justification::topLeft, 2);
}

} // namespace ombrel
