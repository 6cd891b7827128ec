#pragma once

#include "engine/Engine.h"
#include "model/CalibrationReadings.h"
#include "model/EffectNames.h"
#include "model/State.h"
#include "panels/AssistEqEditor.h"
#include "panels/ToneAssistPanel.h"
#include "selfcheck/SelfCheckAccess.h"

#include <memory>

namespace ombrel
{
/** The private engine the tone groups of the main interface run work on, never attached to a device, with the
    fixture rig they hand it again and again, and the Tone Assist panel one group hands on to the next. */
struct ToneBench
{
    ToneBench()
    {
        fixture.present[(size_t) EffectType::toneAssistEq] = true;
        fixture.enabled[(size_t) EffectType::toneAssistEq] = true;
        fixture.assist100 = 1.0f;
        fixture.assistLevel = -0.5f;
        fixture.inputEq250 = -1.0f;
        fixture.eqMode = 1;
        fixture.eq100 = 4.0f;
        engine.setState (fixture);
    }

    Engine engine;
    /** The default rig with the Tone Assist EQ on, small assist and input EQ gains, and the Equalizer block's
        own mode and band set (the block itself absent). */
    State fixture;
    /** Destroyed before the engine it edits. */
    std::unique_ptr<ToneAssistPanel> handedOn;
};

namespace mainRun
{
/** A finished, clean measurement of a dry guitar phrase. */
inline CalibrationReadings cleanMeasurement()
{
    CalibrationReadings r;
    r.measuring = false;
    r.complete = true;
    r.signalValid = true;
    r.clipped = false;
    r.progress = 1.0f;
    r.inputRmsDb = -22.0f;
    r.inputPeakDb = -9.0f;
    r.suggestedInputTrimDb = -3.0f;
    r.suggestedOutputDb = -18.0f;
    r.output1RmsDb = -20.0f;
    r.output2RmsDb = -21.0f;
    r.output1PeakDb = -8.0f;
    r.output2PeakDb = -9.0f;
    r.eqBandDb = std::array<float, 6> { -28.0f, -27.0f, -32.0f, -40.0f, -49.0f, -58.0f };
    r.octaveBandDb = { -47.0f, -38.0f, -33.0f, -31.0f, -34.0f, -37.0f, -42.0f, -48.0f, -54.0f, -64.0f };
    return r;
}

/** Moves the band's fader as a player would, after selecting the band; nothing when the draft has no such band. */
inline void setBand (AssistEqEditor& editor, int band, double gainDb)
{
    if (editor.settings.bandCount <= band)
        return;
    editor.selectedBand = band;
    editor.updateControls();
    editor.repaint();
    editor.bandSliders[(size_t) band].setValue (gainDb, juce::sendNotificationSync);
}
} // namespace mainRun
} // namespace ombrel
