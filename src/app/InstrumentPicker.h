#pragma once

#include "model/Product.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace ombrel
{
/** The full-window page on which the player chooses the edition: electric guitar, bass or acoustic.
    It is shown before any edition runs, so it paints with fixed colours that no edition translates. */
class InstrumentPicker final : public juce::Component
{
public:
    /** Called with the chosen edition. */
    std::function<void (ProductFlavor)> onPicked;
    /** Called by Cancel. */
    std::function<void()> onCancelled;

    /** With `cancellable` false there is no Cancel button: the only way on is to choose. */
    explicit InstrumentPicker (bool cancellable);
    ~InstrumentPicker() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The edition names under the pictures, in edition order. */
    static constexpr const char* editionNames[3] = { "Electric Guitar", "Bass", "Acoustic" };
    static constexpr const char* heading = "Choose your instrument";
    static constexpr const char* note
        = "Each instrument keeps its own presets and input calibration. Change it from the instrument node.";

private:
    std::array<juce::ImageButton, 3> imageButtons;
    std::array<juce::Label, 3> labels;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPicker)
};
} // namespace ombrel
