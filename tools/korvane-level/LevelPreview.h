#pragma once
// The map "korvane-level preview" draws of a level: seen from above the play field, in game coordinates (x to
// the right, y down the picture, so the scroll runs up it), drawn on the CPU into RGBA8 pixels.
//
// Layout, which docs/tools.md describes and the tool's tests rely on: kPreviewPixelsPerUnit pixels a game
// unit (fewer for a level too large for kPreviewMaxSide pixels); the map spans every object's position, every
// formation's path and the end marker, kPreviewMarginUnits around them, rounded out to whole multiples of
// kPreviewRoundUnits; the ruler takes kPreviewRulerPixels on the left and kPreviewPadPixels pad the top and
// the bottom.

#include "game/LevelFile.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPreviewPixelsPerUnit = 8;
inline constexpr int kPreviewMaxSide = 4096;
inline constexpr float kPreviewMarginUnits = 2.0f;
inline constexpr float kPreviewRoundUnits = 10.0f;
inline constexpr int kPreviewRulerPixels = 40;
inline constexpr int kPreviewPadPixels = 8;
// The colour where nothing is drawn (0xRRGGBB, opaque).
inline constexpr uint32_t kPreviewBackground = 0x14141E;

struct PLevelPreview
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba; // rows from the top
};

// Draws the map of `level`. With a `dataDir`, an object's footprint is the boxes of the geometry its
// definition (dataDir/Data/Meshes/NAME.rdf) names, placed by the record's matrix; objects without a readable
// definition, or with no `dataDir`, are small markers. Warnings about definitions that can't be read go to
// `warnings`, one line each.
PLevelPreview DrawLevelPreview(const PLevelFile& level, const std::string& dataDir,
                               std::vector<std::string>& warnings);
