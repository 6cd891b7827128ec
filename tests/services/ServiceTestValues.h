#pragma once

#include "services/ServiceConfig.h"

#include <juce_core/juce_core.h>

/** Well-formed values of the maker's service that several tests share. */
namespace korvane::test::service_values
{
inline const juce::String token43 ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-Z");
inline const juce::String userId ("4f1c2b7e-9a3d-4b8e-a1c2-0123456789ab"); ///< also a valid avatar name
inline const juce::String avatarPath ("/api/v1/avatars/4f1c2b7e-9a3d-4b8e-a1c2-0123456789ab.webp");
inline const juce::String digest64 ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

/** The service origin followed by path. */
inline juce::URL serviceUrl (const juce::String& path)
{
    return juce::URL (ombrel::serviceOrigin() + path);
}
} // namespace korvane::test::service_values
