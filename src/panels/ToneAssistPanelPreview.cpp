// The Tone Assist panel's hold on the live rig: which State it edits, and previews that come out exactly.

#include "panels/ToneAssistPanel.h"

#include "engine/Engine.h"
#include "model/Preset.h"

namespace ombrel
{
State ToneAssistPanel::readState() const
{
    auto root = engine.state();
    if (! inputMode && voice > 0)
        if (const auto* edited = midiDestination (root, voice))
            return *edited;
    return root;
}

State ToneAssistPanel::fullState (const State& edited) const
{
    if (inputMode || voice < 1)
        return edited;

    auto root = engine.state();
    auto* target = midiDestination (root, voice);
    // Without the voice the panel edits the root State (readState fell back to it), and that is what
    // goes to the engine: dropping the edit would let Apply report a change that never happened.
    if (target == nullptr)
        return edited;
    ParametricEq::write (*target, ParametricEq::read (edited, false), false);
    return root;
}

State ToneAssistPanel::withoutPreview (State edited) const
{
    if (! previewLive)
        return edited;
    const auto restored = ParametricEq::restoreOwned (ParametricEq::read (edited, inputMode),
                                                      ParametricEq::read (previewState, inputMode),
                                                      ParametricEq::read (beforeState, inputMode));
    ParametricEq::write (edited, restored, inputMode);
    return edited;
}

State ToneAssistPanel::stateForSaving (const State& full) const
{
    if (voice > 0 && ! inputMode && full.instanceRouting)
    {
        auto copy = full;
        if (auto* edited = midiDestination (copy, voice))
        {
            *edited = withoutPreview (*edited);
            return copy;
        }
    }
    // The root State is the edited one: voice 0, input mode, or a voice whose step is gone.
    return withoutPreview (full);
}

void ToneAssistPanel::writePreview (const ParametricEq::Settings& curve)
{
    auto live = readState();
    // Before always means the present rig without this panel's preview, edits made elsewhere included.
    ParametricEq::write (beforeState, ParametricEq::read (stateForSaving (live), inputMode), inputMode);
    ParametricEq::write (live, curve, inputMode);
    engine.setState (fullState (live));
    previewState = live;
    previewLive = true;
    if (onPreviewChanged)
        onPreviewChanged();
}

void ToneAssistPanel::auditionDraft()
{
    writePreview (draft());
}

void ToneAssistPanel::restorePreview()
{
    if (! previewLive)
    {
        showingAfter = false;
        return;
    }

    const auto live = readState();
    const auto saved = stateForSaving (live);
    ParametricEq::write (beforeState, ParametricEq::read (saved, inputMode), inputMode);
    // A preview the engine already lost (a preset change, an undo) needs no write, and must get none:
    // it would put back a State the rig has left.
    if (ParametricEq::read (live, inputMode) != ParametricEq::read (saved, inputMode))
    {
        engine.setState (fullState (saved));
        if (onPreviewChanged)
            onPreviewChanged();
    }
    previewLive = false;
    showingAfter = false;
}

void ToneAssistPanel::previewAfter()
{
    if (! rigCurrent || session.isMeasuring())
        return;
    showingAfter = true;
    writePreview (draft());
    updateButtons();

    if (! inputMode)
    {
        const auto edited = readState();
        constexpr auto toneAssistEq = typeIndex (EffectType::toneAssistEq);
        if (! edited.present[toneAssistEq] || ! edited.enabled[toneAssistEq])
            setStatus ("This EQ block is bypassed in the rig. Apply the curve, then enable the block to hear it.");
    }
}

void ToneAssistPanel::showBefore()
{
    if (! rigCurrent || session.isMeasuring())
        return;
    restorePreview();
    updateButtons();
}

void ToneAssistPanel::apply()
{
    if (! rigCurrent || session.isMeasuring())
        return;

    auto s = readState();
    ParametricEq::write (s, draft(), inputMode);
    restorePreview();
    beforeState = s;
    const auto full = fullState (s);
    if (onApply)
        onApply (full);
    else
        engine.setState (full);

    setStatus ("EQ applied. The curve stays fixed while you play.");
    updateButtons();
    if (onClose)
        onClose();
}

void ToneAssistPanel::reset()
{
    if (! rigCurrent || session.isMeasuring())
        return;

    ParametricEq::Settings flat;
    if (! inputMode)
    {
        flat.frequencies = ParametricEq::octaveCentres;
        flat.bandCount = ParametricEq::maxBands;
    }
    editor.showCurve (flat);
    compensation.setValue (0.0, juce::dontSendNotification);
    if (showingAfter)
        writePreview (draft());
    updateButtons();
}

void ToneAssistPanel::invalidatePreview()
{
    session.cancel();
    restorePreview();
    rigCurrent = false;
    previewLive = false;
    showingAfter = false;
    updateButtons();
    setStatus ("The rig changed. Reopen Tone Assist for the current preset.");
}

void ToneAssistPanel::cancel()
{
    session.cancel();
    restorePreview();
    updateButtons();
    if (onClose)
        onClose();
}

ParametricEq::Settings ToneAssistPanel::draft() const
{
    auto curve = editor.settings;
    curve.outputDb = inputMode ? 0.0f : (float) compensation.getValue();
    return curve;
}

} // namespace ombrel
