#pragma once
// Shared by the image decoder fuzz targets: a decoder run over arbitrary bytes must either refuse them
// with a reason and no pixels, or give exactly width x height RGBA pixels within the limits.

#include "FuzzSupport.h"

#include "Render/Device/ImageLoad.h"

namespace imagefuzz
{
using PDecoder = bool (*)(const void*, size_t, PImage&, std::string*, const PImageLimits&);

inline void Run(PDecoder decoder, const uint8_t* data, size_t size)
{
    // Smaller limits than the game's keep each run fast; the checks before allocation are the same.
    PImageLimits limits;
    limits.maxDimension = 4096;
    limits.maxPixels = int64_t(1) << 16;
    PImage image;
    std::string error;
    if (decoder(data, size, image, &error, limits))
    {
        Check(image.width > 0 && image.height > 0);
        Check(image.width <= limits.maxDimension && image.height <= limits.maxDimension);
        Check(int64_t(image.width) * image.height <= limits.maxPixels);
        Check(image.pixels.size() == size_t(image.width) * size_t(image.height) * 4);
    }
    else
    {
        Check(!error.empty());
        Check(image.pixels.empty() && image.width == 0 && image.height == 0);
    }
}
} // namespace imagefuzz
