#pragma once

#include <cmath>

// Lengths of RTF (twips, 1/1440 inch) and of the text document's layout
// (pixels of 1/96 inch).
namespace VRtfUnits {
inline constexpr double kTwipsPerPixel = 15.0;
inline double TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
inline int PixelsToTwips(double pixels) { return int(std::lround(pixels * kTwipsPerPixel)); }
} // namespace VRtfUnits
