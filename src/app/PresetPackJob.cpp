#include "app/PresetPackJob.h"

#include "model/PresetCodec.h"
#include "model/PresetPack.h"
#include "platform/Folders.h"

#include <juce_events/juce_events.h>

#include <system_error>

namespace ombrel
{

PresetPackOutcome runPresetPackJob (const PresetPackRequest& request)
{
    PresetPackOutcome outcome;
    outcome.exportPack = request.exportPack;

    if (request.exportPack)
    {
        outcome.result = PresetPack::write (request.packFile, request.presets, request.includeAssets);
        return outcome;
    }

    std::vector<State> imported;
    juce::File extracted;
    outcome.result = PresetPack::read (request.packFile, request.dataFolder.getChildFile ("ImportedPacks"),
                                       request.edition, imported, &extracted);

    if (outcome.result.failed())
        return outcome;

    const auto folder = request.dataFolder.getChildFile ("ImportedPresets").getChildFile (juce::Uuid().toString());
    outcome.result = platform::createFolder (folder);

    for (size_t i = 0; i < imported.size() && outcome.result.wasOk(); ++i)
        outcome.result = Preset::save (folder.getChildFile (juce::String (i) + ".ombrel"), imported[i]);

    if (outcome.result.failed())
    {
        folder.deleteRecursively();
        // Nothing refers to the extracted model files any more.
        extracted.deleteRecursively();
        return outcome;
    }

    outcome.presets = std::move (imported);
    return outcome;
}

PresetPackJob::~PresetPackJob()
{
    alive->store (false);

    // The job's files must be whole when the owner goes; its posted outcome finds the token cleared.
    if (worker.joinable())
        worker.join();
}

juce::Result PresetPackJob::start (PresetPackRequest request, Completion completion)
{
    if (running)
        return juce::Result::fail ("A preset pack is already being processed.");

    running = true;

    // A finished job's thread has posted its outcome and is ending, so this never waits for long.
    if (worker.joinable())
        worker.join();

    auto job = [this, token = alive, request = std::move (request), completion = std::move (completion)]
    {
        auto outcome = runPresetPackJob (request);

        juce::MessageManager::callAsync ([this, token, completion, outcome = std::move (outcome)]
        {
            // The owner may be gone by now: then the outcome is dropped.
            if (! token->load())
                return;

            running = false;

            if (completion)
                completion (outcome);
        });
    };

    try
    {
        worker = std::thread (std::move (job));
    }
    catch (const std::system_error&)
    {
        running = false;
        return juce::Result::fail ("Cannot start the preset pack job.");
    }

    return juce::Result::ok();
}

} // namespace ombrel
