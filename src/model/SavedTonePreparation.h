#pragma once

#include "model/SavedTone.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace ombrel
{

/** Copies one model file into "My Effects" on its own thread ("Prepare saved tone"), with a record of
    where it came from, and hands the filled SavedTone back on the message thread. Each saved model
    lies in Models/<sha256 of the model>-<sha256 of its provenance text>/ beside "saved-tones.json",
    so saving the same model with the same provenance twice reuses the first copy. The registry itself
    is not touched here: the workspace adds the tone on the message thread. */
class SavedTonePreparation : public juce::Thread
{
public:
    struct Request
    {
        juce::File model;               // the ".nam", or ".wav" for a cabinet IR
        juce::File modelsFolder;        // "Models" beside "saved-tones.json"
        int effectType = 4;             // 4 NAM amplifier, 5 cabinet IR, 33 NAM pedal
        juce::String name;              // as the user typed it
        juce::String originalFileName;
    };

    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        SavedTone tone;                 // meaningful only on success
    };

    using Completion = std::function<void (Outcome)>;

    static constexpr juce::int64 maximumModelSize = 67108864;
    static constexpr juce::int64 maximumSidecarSize = 4194304;

    /** Takes over the request and callback; the caller starts the thread. */
    SavedTonePreparation (Request request, Completion completion);

    /** Tells the job to stop at its next cancel check and waits for it. An outcome the job already
        posted is dropped rather than delivered to a callback whose owner may be gone. */
    ~SavedTonePreparation() override;

    void run() override;

    /** The whole job, on the calling thread. Every failure leaves `modelsFolder` as it was. An empty
        cancel check is never consulted. */
    static Outcome prepare (const Request& request, const std::function<bool()>& cancelled);

private:
    Request request;
    Completion completion;
    // Shared with outcomes in flight on the message queue; cleared when this object goes away.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

} // namespace ombrel
