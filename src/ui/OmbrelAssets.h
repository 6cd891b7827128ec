#pragma once

/** Artwork compiled into the program from src/ui/assets. */
namespace OmbrelAssets
{
/** The TONE3000 logo drawn inside the "Explore TONE3000" buttons: a PNG with transparency. */
extern const char* const tone3000_logo_png;
extern const int tone3000_logo_pngSize;

/** The studio picture: the maker's logo in the rectangle (266, 372, 1156, 196) on a flat background, from which
    studioLogoArtwork cuts the logo out. */
extern const char* const quillbeck_studio_png;
extern const int quillbeck_studio_pngSize;

/** The three editions' instruments, transparent around them: the instrument picker's buttons, the sound library
    screen and the board's instrument node. */
extern const char* const guitar_input_png;
extern const int guitar_input_pngSize;
extern const char* const bass_input_png;
extern const int bass_input_pngSize;
extern const char* const acoustic_input_png;
extern const int acoustic_input_pngSize;

/** The brand picture drawn faintly behind the sign-in card. */
extern const char* const quillbeck_instruments_png;
extern const int quillbeck_instruments_pngSize;

/** The embedded picture of that name (the file name with '.' as '_', such as "guitar_input_png") and its size;
    null with a size of 0 when there is none. */
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
} // namespace OmbrelAssets
