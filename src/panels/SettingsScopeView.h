#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/State.h"

namespace ombrel
{

/** The header above a setup panel that chooses, for the instrument EQ and for the input trim
    separately, whether the values are global or belong to the current preset. It owns the panel.

    A choice is only reported (onScopeChange); the owner applies it and rebuilds the dialog, so the
    header and the panel always show one State. */
class SettingsScopeView : public juce::Component
{
public:
    /** Takes ownership of `content`; the two choices show the State's scope flags. */
    SettingsScopeView (juce::Component* content, const State& state);
    ~SettingsScopeView() override;

    /** (which: 0 instrument EQ, 1 input trim; global) */
    std::function<void (int, bool)> onScopeChange;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Component> content;
    juce::ComboBox eqScope, trimScope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsScopeView)
};

} // namespace ombrel
