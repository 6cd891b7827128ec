#pragma once

#include <array>
#include <optional>

namespace ombrel
{

/** A snapshot of one timed measurement of the instrument input, as the engine reports it.

    The engine names this record Engine::CalibrationReadings; it lives here, below the engine, so the
    GUI-free tone tools (ToneAssist::suggest) can read it without depending on the engine. Only
    `measuring` and `progress` are current at all times; every other value holds its default until
    the measurement is `complete`. Levels are 20 log10 of the linear value floored at 1e-6 (-120 dB). */
struct CalibrationReadings
{
    bool measuring = false;     // requested or running
    bool complete = false;      // finished; the values below are filled
    bool signalValid = false;   // input peak above -45 dBFS and input RMS above -65 dBFS
    bool clipped = false;       // an input sample reached full scale
    float progress = 0.0f;      // 0..1 of the requested duration; 1 when complete

    float inputRmsDb = -120.0f;
    float inputPeakDb = -120.0f;
    float suggestedInputTrimDb = 0.0f;  // puts the input peak at -12 dBFS, -24..24; 0 unless signalValid
    float suggestedOutputDb = -12.0f;   // preset output level that puts the rig's output peak at -6 dBFS

    float output1RmsDb = -120.0f;
    float output2RmsDb = -120.0f;
    float output1PeakDb = -120.0f;
    float output2PeakDb = -120.0f;

    /** Input RMS in the bands around 100, 250, 630, 1600, 4000 and 8000 Hz; present once the
        measurement is complete, together with the octave levels. */
    std::optional<std::array<float, 6>> eqBandDb;
    /** Input RMS in the ten octave bands 31.25 .. 16000 Hz. */
    std::array<float, 10> octaveBandDb { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f,
                                         -120.0f, -120.0f, -120.0f, -120.0f, -120.0f };
};

} // namespace ombrel
