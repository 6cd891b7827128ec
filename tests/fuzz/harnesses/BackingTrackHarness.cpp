#include "Harness.h"

#include "engine/PracticePlayer.h"

#include <cmath>

namespace korvane::fuzz
{
void backingTrack (const std::uint8_t* data, std::size_t size)
{
    // One player for the process, as the engine keeps one; it runs at a device rate unlike most tracks'.
    static auto& player = []() -> ombrel::PracticePlayer&
    {
        static ombrel::PracticePlayer p;
        p.prepare (44100.0);
        return p;
    }();

    // The framework picks a reader by the file's name, so the bytes go under each name the practice panel
    // offers to open. Each file has a name of its own: the player decodes a file again only when it is another.
    static int count = 0;
    for (const char* extension : { ".wav", ".aiff", ".aif", ".flac", ".mp3", ".ogg" })
    {
        const auto name = "track-" + juce::String (++count) + extension;
        const auto file = writeScratchFile (name.toRawUTF8(), data, size);
        player.load (file, 0.75f);

        // The player answers on its own thread; a hang is the fuzzer's time limit to catch.
        auto info = player.info();
        while (info.state == ombrel::PracticePlayer::preparing)
        {
            juce::Thread::sleep (1);
            info = player.info();
        }
        file.deleteFile();

        if (info.state == ombrel::PracticePlayer::failed)
        {
            require (info.error.isNotEmpty(), "a refused track says why");
            continue;
        }

        require (info.state == ombrel::PracticePlayer::ready && std::isfinite (info.duration) && info.duration > 0.0,
                 "a track read is ready and lasts");
        for (const auto point : info.overview)
            require (point >= 0.0f && point <= 4.0f, "the waveform overview stays within its scale");

        // The audio thread takes the rendition and plays a little of it.
        player.playing = true;
        player.begin (true);
        for (int i = 0; i < 256; ++i)
        {
            float left = 0.0f, right = 0.0f;
            player.tick (left, right);
            require (std::isfinite (left) && std::isfinite (right), "a track plays finite samples");
        }
        player.playing = false;
        player.begin (false);
    }
}
} // namespace korvane::fuzz
