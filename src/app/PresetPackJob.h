#pragma once

#include "model/State.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ombrel
{

/** One export or import of a portable preset pack, as the main window hands it to its worker. */
struct PresetPackRequest
{
    bool exportPack = false;
    juce::File packFile;                // the pack to write, or to read
    juce::File dataFolder;              // the edition's data folder
    bool includeAssets = false;         // export: the user may redistribute the model files
    ProductFlavor edition = ProductFlavor::guitar;  // import: the running edition
    std::vector<State> presets;         // export: the presets to pack
};

struct PresetPackOutcome
{
    juce::Result result = juce::Result::ok();
    bool exportPack = false;
    std::vector<State> presets;         // import: the imported presets
};

/** The body of a pack job, on the calling thread. An export writes the pack. An import reads it into
    "ImportedPacks" and saves the presets as "ImportedPresets/<uuid>/<index>.ombrel"; when a save
    fails, neither that preset folder nor the pack's extracted model files are left behind, so no
    half-imported pack stays on disk. */
PresetPackOutcome runPresetPackJob (const PresetPackRequest& request);

/** Runs one pack job at a time on a one-shot worker thread and hands the outcome back on the message
    thread. Message thread only. Destroying it while a job runs waits for the job to finish and drops
    its outcome, so quitting never cuts an import off half-way. */
class PresetPackJob
{
public:
    using Completion = std::function<void (PresetPackOutcome)>;

    PresetPackJob() = default;
    ~PresetPackJob();
    PresetPackJob (const PresetPackJob&) = delete;
    PresetPackJob& operator= (const PresetPackJob&) = delete;

    /** Starts the job, or refuses with "A preset pack is already being processed." while one runs. */
    juce::Result start (PresetPackRequest request, Completion completion);

    bool isRunning() const noexcept { return running; }

private:
    bool running = false;
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

} // namespace ombrel
