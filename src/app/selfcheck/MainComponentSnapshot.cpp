#include "app/MainComponent.h"

#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/PresetCodec.h"
#include "platform/Folders.h"
#include "ui/GearArtworkCache.h"

namespace ombrel
{
namespace
{
constexpr double artworkWaitMs = 15000.0;
constexpr float snapshotScale = 1.5f;
constexpr int snapshotBufferBytes = 16384;

const juce::String artworkTimeoutText ("Timed out preparing artwork for the UI snapshot");

/** Waits until the shared artwork cache has nothing left to load. A picture that failed to decode would leave a
    stand-in in the image, so it fails the snapshot as a timeout would. */
juce::Result awaitArtwork()
{
    auto& cache = *GearArtworkCache::getInstance();
    return cache.awaitSettled (artworkWaitMs) && cache.stats().failed == 0 ? juce::Result::ok()
                                                                           : juce::Result::fail (artworkTimeoutText);
}
} // namespace

juce::Result MainComponent::saveSnapshot (const juce::File& png, const juce::File& presetFixture, bool openInspector)
{
    if (presetFixture != juce::File())
    {
        if (! isolated)
            return juce::Result::fail ("Preset fixtures require an automated run");

        State fixture;
        const auto edition = static_cast<ProductFlavor> (selectedRigInstrument.load (std::memory_order_relaxed));
        if (const auto loaded = Preset::loadForProduct (presetFixture, fixture, edition); loaded.failed())
            return loaded;

        // The fixture plays even when the bank refuses it (a name the bank does not take, for one).
        [[maybe_unused]] const auto stored = road.storeSelected (fixture);
        engine.setState (fixture);
        refresh (true);
        resized();
        detailOpen = openInspector;

        if (openInspector)
        {
            int node = selectedNodeSlot();
            for (size_t voice = 0; voice < fixture.voices.size(); ++voice)
            {
                if (fixture.voices[voice].instanceEffect == static_cast<int> (EffectType::delay))
                {
                    node = static_cast<int> (voice);
                    break;
                }
            }
            board->selectNode (node);
        }

        resized();
    }

    if (platform::createFolder (png.getParentDirectory()).failed())
        return juce::Result::fail ("Cannot create snapshot directory");

    // Nodes still sliding to their places would be caught half-way.
    board->animator.cancelAllAnimations (true);

    if (isolated)
        if (const auto ready = awaitArtwork(); ready.failed())
            return ready;

    const auto image = createComponentSnapshot (getLocalBounds(), true, snapshotScale);

    juce::FileOutputStream out (png, snapshotBufferBytes);
    if (! out.openedOk())
        return juce::Result::fail ("Cannot open snapshot file");

    // An older, larger file at the same path must not keep its tail.
    out.setPosition (0);
    out.truncate();

    if (! juce::PNGImageFormat().writeImageToStream (image, out))
        return juce::Result::fail ("Could not encode snapshot");

    return juce::Result::ok();
}
} // namespace ombrel
