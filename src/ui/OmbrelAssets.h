#pragma once

/** Artwork compiled into the program from src/ui/assets. */
namespace OmbrelAssets
{
/** The TONE3000 logo drawn inside the "Explore TONE3000" buttons: a PNG with transparency. */
extern const char* const tone3000_logo_png;
extern const int tone3000_logo_pngSize;
} // namespace OmbrelAssets
