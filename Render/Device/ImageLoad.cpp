/*
 * Shared pieces of the image loaders: error reporting and size limits used by every decoder,
 * format detection by leading bytes, dispatch of DecodeImage to the per-format decoder, and
 * halving for mip chains. DecodeImage trusts DetectImageFormat only to choose a decoder; each
 * decoder checks its own signature again.
 */
#include "Render/Device/ImageLoad.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace imageload_detail
{
// Always answers false, so a decoder can write return Fail(...) in one step. The message is
// dropped when error is null.
bool Fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool CheckImageSize(int64_t width, int64_t height, const PImageLimits& limits, std::string* error)
{
    if (width <= 0 || height <= 0)
        return Fail(error,
                    "the image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    // The per-side check runs before the product, so with the default limits the product
    // multiplies sides of at most 16384 and stays within int64.
    if (width > limits.maxDimension || height > limits.maxDimension)
        return Fail(error, "the image is too large (" + std::to_string(width) + "x" + std::to_string(height) +
                               ", at most " + std::to_string(limits.maxDimension) + " a side)");
    if (width * height > limits.maxPixels)
        return Fail(error, "the image is too large (" + std::to_string(width) + "x" + std::to_string(height) +
                               ", at most " + std::to_string(limits.maxPixels) + " pixels)");
    return true;
}
} // namespace imageload_detail

namespace
{
// TGA has no magic number, so this accepts only headers whose colour-map flag, image type (offset
// 2) and bit depth (offset 16) form a combination the TGA decoder reads. Types 1 and 9 also
// require a colour map to be present.
bool LooksLikeTga(const uint8_t* p, size_t size)
{
    if (size < 18)
        return false;
    const uint8_t colorMapType = p[1];
    const uint8_t type = p[2];
    const uint8_t depth = p[16];
    if (colorMapType > 1)
        return false;
    switch (type)
    {
    case 1:
    case 9:
        return colorMapType == 1 && (depth == 8 || depth == 16);
    case 2:
    case 10:
        return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}
} // namespace

PImageFormat DetectImageFormat(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p)
        return PImageFormat::Unknown;
    // Checks with real signatures run first, and the signature-less TGA test runs last, so a file
    // that matches a signature is never taken as TGA.
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0)
        return PImageFormat::Dds;
    if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0)
        return PImageFormat::Png;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return PImageFormat::Jpg;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        return PImageFormat::Bmp;
    if (LooksLikeTga(p, size))
        return PImageFormat::Tga;
    return PImageFormat::Unknown;
}

const char* GetImageFormatName(PImageFormat format)
{
    switch (format)
    {
    case PImageFormat::Tga:
        return "TGA";
    case PImageFormat::Bmp:
        return "BMP";
    case PImageFormat::Png:
        return "PNG";
    case PImageFormat::Jpg:
        return "JPG";
    case PImageFormat::Dds:
        return "DDS";
    case PImageFormat::Unknown:
        // Unknown and any value outside the enum fall through to the shared answer below.
        break;
    }
    return "unknown";
}

bool CanHalveImage(const PImage& image)
{
    // A side of 1 counts as halvable because it stays 1. The size check also refuses an image
    // whose buffer doesn't match its sides, which the pointer arithmetic in HalveImage relies on.
    auto halves = [](int32_t side) { return side == 1 || (side > 1 && side % 2 == 0); };
    return halves(image.width) && halves(image.height) &&
           image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
}

PImage HalveImage(const PImage& image)
{
    assert(CanHalveImage(image));
    PImage half;
    half.width = std::max(image.width / 2, 1);
    half.height = std::max(image.height / 2, 1);
    half.pixels.resize(size_t(half.width) * size_t(half.height) * 4);
    // A side of 1 stays: its "pair" is the same pixel twice, which averages to itself.
    const size_t stepX = image.width > 1 ? 4 : 0;
    const size_t stepY = image.height > 1 ? size_t(image.width) * 4 : 0;
    const size_t sourceRow = size_t(image.width) * 4 * (image.height > 1 ? 2 : 1);
    for (int32_t y = 0; y < half.height; ++y)
    {
        const uint8_t* top = image.pixels.data() + size_t(y) * sourceRow;
        const uint8_t* bottom = top + stepY;
        uint8_t* out = half.pixels.data() + size_t(y) * size_t(half.width) * 4;
        for (int32_t x = 0; x < half.width; ++x, top += 2 * stepX, bottom += 2 * stepX, out += 4)
            for (size_t c = 0; c < 4; ++c)
            {
                // Rounding three times: top 0, 1 and bottom 0, 0 give an upper of 1 and a lower of
                // 0, so the output is (1 + 0 + 1) >> 1 = 1.
                const unsigned upper = (unsigned(top[c]) + top[c + stepX] + 1) >> 1;
                const unsigned lower = (unsigned(bottom[c]) + bottom[c + stepX] + 1) >> 1;
                out[c] = uint8_t((upper + lower + 1) >> 1);
            }
    }
    return half;
}

bool DecodeImage(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    // Clearing out here leaves it empty when no decoder runs.
    out = PImage();
    switch (DetectImageFormat(data, size))
    {
    case PImageFormat::Tga:
        return DecodeTga(data, size, out, error, limits);
    case PImageFormat::Bmp:
        return DecodeBmp(data, size, out, error, limits);
    case PImageFormat::Png:
        return DecodePng(data, size, out, error, limits);
    case PImageFormat::Jpg:
        return DecodeJpg(data, size, out, error, limits);
    case PImageFormat::Dds:
        return DecodeDds(data, size, out, error, limits);
    case PImageFormat::Unknown:
        break;
    }
    return imageload_detail::Fail(error, size == 0 ? "the file is empty" : "not an image format we read");
}
