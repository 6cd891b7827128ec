#pragma once

#include "ui/GearArtworkCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace korvane::test
{

/** The PNG file of a picture of `width` x `height` px in one colour, written by the framework's encoder. */
inline juce::MemoryBlock pngPicture (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Installs `artwork` as the sound library's pictures: every slot of the process-wide cache starts empty. */
inline ombrel::GearArtworkCache& freshCache (std::map<juce::String, juce::MemoryBlock> artwork = {})
{
    auto& cache = *ombrel::GearArtworkCache::getInstance();
    cache.installContentArtwork (std::move (artwork));
    return cache;
}

/** Waits on the cache's activity until `done` holds, at most `ms` milliseconds. */
inline bool waitForCache (const std::function<bool()>& done, int ms = 20000)
{
    auto& cache = *ombrel::GearArtworkCache::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        cache.activity.wait (20);
    }
    return true;
}

/** Waits until the loader has nothing queued or loading. */
inline bool waitUntilSettled (int ms = 20000)
{
    return waitForCache ([] { return ombrel::GearArtworkCache::getInstance()->stats().pending == 0; }, ms);
}

} // namespace korvane::test
