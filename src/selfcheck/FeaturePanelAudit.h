#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ombrel
{

/** Drives the practice panel and the live set panel off-screen, on an engine of its own that never opens an audio
    device, and hands each of its 65 checks to the caller in a fixed order. It works in a fixture folder of its own
    inside `folder` and removes it again; the nine practice snapshots stay in `folder`. Only a fixture folder that
    cannot be made, a backing track that cannot be written or one that does not become ready end it early.
    Message thread; it never returns to the message loop. An empty `report` throws `std::bad_function_call`. */
class FeaturePanelAudit
{
public:
    static void run (const std::function<void (bool ok, const juce::String& text)>& report, const juce::File& folder);
};

} // namespace ombrel
