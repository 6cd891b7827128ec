/*
 * Carries the latest meter readings into the board's port and node meters, and hands copies of
 * that state back to callers. setMeterReadings gives each of the three ports its peak, clip flag
 * and spectrum analysis, and setEffectMeterReadings does the same for each effect node. The
 * display-state getters return a default-constructed value when the index is out of range or the
 * entry is null, so callers never have to check first.
 */
#include "board/SignalBoard.h"

namespace ombrel
{

void SignalBoard::setMeterReadings (const std::array<float, 3>& peaks, const std::array<bool, 3>& clips,
                                    double dtSeconds, const SignalAnalysis& analysis)
{
    for (size_t p = 0; p < ports.size(); ++p)
    {
        if (ports[p] == nullptr)
            continue;
        auto& port = *ports[p];
        // The index p selects the port, its peak and its clip flag alike, so each port reads its
        // own slot; a null port leaves its slot unread.
        updatePortMeter (port.meter, peaks[p], clips[p], dtSeconds);
        port.spectrum.update (analysis, p, dtSeconds);
        port.repaint();
    }
}

void SignalBoard::setEffectMeterReadings (const NodeSignalReadings& readings, double dtSeconds)
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i] == nullptr)
            continue;
        // Hidden nodes still advance their meters by dtSeconds, so their state is current when
        // they show again; only the repaint is skipped for them.
        nodes[i]->meter.update (readings.nodes[i], dtSeconds);
        if (nodes[i]->isVisible())
            nodes[i]->repaint();
    }
}

MeterDisplayState SignalBoard::meterDisplayState (int port) const
{
    if (port < 0 || port >= (int) ports.size() || ports[(size_t) port] == nullptr)
        return {};
    return ports[(size_t) port]->meter;
}

SpectrumDisplayState SignalBoard::spectrumDisplayState (int port) const
{
    if (port < 0 || port >= (int) ports.size() || ports[(size_t) port] == nullptr)
        return {};
    return ports[(size_t) port]->spectrum;
}

std::array<float, 20> SignalBoard::spectrumLevels (int port) const
{
    if (port < 0 || port >= (int) ports.size() || ports[(size_t) port] == nullptr)
        return {};
    return ports[(size_t) port]->spectrum.rmsDb;
}

EffectMeterDisplayState SignalBoard::effectMeterDisplayState (int slot) const
{
    if (slot < 0 || slot >= (int) nodes.size() || nodes[(size_t) slot] == nullptr)
        return {};
    return nodes[(size_t) slot]->meter;
}

} // namespace ombrel
