#include "selfcheck/SelfCheckImages.h"

namespace ombrel
{
namespace
{
constexpr int pngBufferBytes = 16384;
}

bool writeSnapshotPng (const juce::Image& image, const juce::File& png)
{
    juce::FileOutputStream out (png, pngBufferBytes);
    if (! out.openedOk())
        return false;

    // The stream opens positioned after an existing file's content; a second run into the same folder must
    // replace the picture, not append to it.
    out.setPosition (0);
    out.truncate();
    return juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace ombrel
