#pragma once
// Image files decoded from memory into RGBA8: TGA, BMP, PNG, JPG and DDS. Every input is untrusted: a
// decoder reads only inside the buffer it is given, refuses images beyond the limits before it allocates
// their pixels, and answers false with a reason instead of crashing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decoded pixels: width x height, 4 bytes per pixel in the order R, G, B, A, rows from top to bottom.
struct PImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// What a decoder accepts. Larger images are refused before any pixel memory is taken.
struct PImageLimits
{
    int32_t maxDimension = 16384;
    int64_t maxPixels = int64_t(4096) * 4096;
};

enum class PImageFormat
{
    Unknown,
    Tga,
    Bmp,
    Png,
    Jpg,
    Dds,
};

// Recognises the format by the file's first bytes. TGA has no signature: it is what a plausible TGA header
// that is none of the others gives.
PImageFormat DetectImageFormat(const void* data, size_t size);
const char* GetImageFormatName(PImageFormat format);

// Decodes any of the formats above. On failure `out` is left empty and `error` (when given) says why.
bool DecodeImage(const void* data, size_t size, PImage& out, std::string* error = nullptr,
                 const PImageLimits& limits = {});

// The decoders of one format each, for callers that know the format (and for the fuzz targets).
// TGA: 8-bit grey, 16-bit grey and alpha, colour-mapped (8 or 16-bit indices into a 15/16/24/32-bit map),
// 15/16/24/32-bit true colour, each raw or run-length encoded, with any of the four origins.
bool DecodeTga(const void* data, size_t size, PImage& out, std::string* error = nullptr,
               const PImageLimits& limits = {});
// DDS: DXT1, DXT2/DXT3, DXT4/DXT5 and uncompressed 16/24/32-bit RGB(A), 8-bit luminance and 16-bit
// luminance-alpha. Only the top level of the first surface is read; callers rebuild the mip chain.
bool DecodeDds(const void* data, size_t size, PImage& out, std::string* error = nullptr,
               const PImageLimits& limits = {});
bool DecodeBmp(const void* data, size_t size, PImage& out, std::string* error = nullptr,
               const PImageLimits& limits = {});
bool DecodePng(const void* data, size_t size, PImage& out, std::string* error = nullptr,
               const PImageLimits& limits = {});
bool DecodeJpg(const void* data, size_t size, PImage& out, std::string* error = nullptr,
               const PImageLimits& limits = {});

// Whether `image` can be halved into the next level of a mip chain: each side even, or 1 (which stays 1).
bool CanHalveImage(const PImage& image);
// The next level of a mip chain, for an image CanHalveImage accepts: every pixel is the mean of its 2 x 2
// block, the two pixels of each row averaged first and then the two rows, each step rounding halves up.
// This is the box filter GL drivers apply to exact halvings (Mesa's llvmpipe byte for byte), so a chain made
// here looks as one the driver would make.
PImage HalveImage(const PImage& image);

// Encodes RGBA8 pixels (rows from the top) as a PNG file. Answers false when the file can't be written.
bool SavePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba);
// The same PNG in memory; empty on failure.
std::vector<uint8_t> EncodePng(int32_t width, int32_t height, const uint8_t* rgba);

namespace imageload_detail
{
// Shared by the decoders: refuses sizes outside the limits, with the reason.
bool CheckImageSize(int64_t width, int64_t height, const PImageLimits& limits, std::string* error);
bool Fail(std::string* error, const std::string& reason);
} // namespace imageload_detail
