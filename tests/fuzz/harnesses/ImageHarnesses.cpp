#include "Harness.h"

#include "platform/PngImage.h"
#include "platform/WebpImage.h"
#include "services/ServiceTransport.h"

namespace korvane::fuzz
{
void png (const std::uint8_t* data, std::size_t size)
{
    constexpr int largestSide = 4096;
    const auto image = ombrel::platform::png::decode (data, size, largestSide);
    if (image.isValid())
        require (image.getWidth() <= largestSide && image.getHeight() <= largestSide, "a decoded picture is within its bound");
}

void webp (const std::uint8_t* data, std::size_t size)
{
    // Every caller reads the canvas size first and decodes only a picture of a size it takes (4096 pixels a
    // side at most): the decoder itself clears a canvas of whatever size the file declares.
    constexpr int largestSide = 4096;
    ombrel::platform::webp::Info info;
    if (ombrel::platform::webp::readInfo (data, size, info) && info.width <= largestSide && info.height <= largestSide)
    {
        const auto image = ombrel::platform::webp::decodeFirstFrame (data, size);
        if (image.isValid())
            require (image.getWidth() == info.width && image.getHeight() == info.height,
                     "a decoded WebP has the canvas size it declares");
    }

    const auto avatar = ombrel::account_detail::decodeAvatar ({ data, size });
    if (avatar.isValid())
        require (avatar.getWidth() == 100 && avatar.getHeight() == 100, "an avatar is 100 by 100");
}
} // namespace korvane::fuzz
