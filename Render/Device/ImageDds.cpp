// DDS reader: the top level of the first surface, block-compressed (DXT1 ... DXT5) or uncompressed, decoded
// in software to RGBA8.

#include "Render/Device/ImageLoad.h"

#include "files/FileReader.h" // Required for: LoadLittleU16, LoadLittleU32

#include <array>
#include <cstdio>
#include <cstring>

using imageload_detail::CheckImageSize;
using imageload_detail::Fail;

namespace
{
// Decodes a DDS file in three steps: it checks the signature and header size, bounds the declared
// size with CheckImageSize, and then takes one of two paths. FourCC files are cut into 4x4 blocks,
// each expanded by the block helpers into 16 texels and copied into the image. Other files are
// read pixel by pixel, with one PChannel per channel mask scaling each field to 8 bits. Pixel
// memory is sized only after the truncation check of the chosen path passes.
constexpr uint32_t kDdpfAlphaPixels = 0x1;
constexpr uint32_t kDdpfAlpha = 0x2;
constexpr uint32_t kDdpfFourCC = 0x4;
constexpr uint32_t kDdpfRgb = 0x40;
constexpr uint32_t kDdpfLuminance = 0x20000;

// The 4-byte magic plus the fixed 124-byte header; pixel data starts right after it.
constexpr size_t kHeaderBytes = 4 + 124;

// Packs four characters little-endian, the first in the lowest byte, so the result compares
// directly with the 32-bit field read from the file.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Builds the format code's text for error messages, with bytes outside printable ASCII shown as
// '?' so a garbage code can't put control characters into the message.
std::string FourCCText(uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
    {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

using PRgba = std::array<uint8_t, 4>;

// Widens 5:6:5 to 8 bits by repeating the top bits in the low ones, so the maximum maps to 255.
// Example: r = 31 gives 248 | 7 = 255, and r = 16 gives 128 | 4 = 132.
PRgba Color565(uint16_t v)
{
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255};
}

// The colour half of a block: 2 endpoints and 16 two-bit indices. `fourColors` forces the four-colour
// mode that DXT3 and DXT5 always use.
void DecodeColorBlock(const uint8_t* block, bool fourColors, PRgba out[16])
{
    const uint16_t c0 = LoadLittleU16(block);
    const uint16_t c1 = LoadLittleU16(block + 2);
    PRgba palette[4] = {Color565(c0), Color565(c1), {}, {}};
    // Four-colour mode sets the two extra entries one third and two thirds of the way between the
    // endpoints, rounded. Endpoints 255 and 0 give (510 + 1) / 3 = 170 and (255 + 1) / 3 = 85.
    // With c0 <= c1 and no forcing, index 2 is the midpoint and index 3 is transparent black.
    if (fourColors || c0 > c1)
    {
        for (int k = 0; k < 3; ++k)
        {
            palette[2][k] = uint8_t((2 * palette[0][k] + palette[1][k] + 1) / 3);
            palette[3][k] = uint8_t((palette[0][k] + 2 * palette[1][k] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    }
    else
    {
        for (int k = 0; k < 3; ++k)
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) / 2);
        palette[2][3] = 255;
        palette[3] = {0, 0, 0, 0};
    }
    // Texel i takes bits 2i and 2i+1, so texel 0 is the lowest pair, in row-major order within the
    // block.
    const uint32_t bits = LoadLittleU32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(bits >> (2 * i)) & 3];
}

void DecodeExplicitAlpha(const uint8_t* block, PRgba out[16])
{
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
        out[i][3] = uint8_t(a * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, PRgba out[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t values[8] = {a0, a1};
    // With a0 > a1 there are six interpolated steps. Example: a0 = 255, a1 = 0, k = 1 gives (1530
    // + 3) / 7 = 219. Otherwise there are four steps plus the fixed values 0 and 255.
    if (a0 > a1)
        for (uint32_t k = 1; k < 7; ++k)
            values[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    else
    {
        for (uint32_t k = 1; k < 5; ++k)
            values[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // The 16 three-bit indices fill 48 bits, assembled little-endian from bytes 2...7.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        out[i][3] = uint8_t(values[(bits >> (3 * i)) & 7]);
}

// One channel of a masked pixel value, scaled to 8 bits.
struct PChannel
{
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;

    // The shift is the position of the lowest set bit, and max is the mask moved down to bit 0. A
    // zero mask leaves max at 0, so Get answers the fallback.
    explicit PChannel(uint32_t m) : mask(m)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        max = mask >> shift;
    }
    uint8_t Get(uint32_t v, uint8_t fallback) const
    {
        if (!max)
            return fallback;
        // Rescales with rounding. For mask 0xF800, shift is 11 and max is 31: field 31 gives (7905
        // + 15) / 31 = 255, and field 16 gives (4080 + 15) / 31 = 132.
        return uint8_t((uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
    }
};
} // namespace

bool DecodeDds(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    out = PImage();
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 4 || std::memcmp(p, "DDS ", 4) != 0)
        return Fail(error, "DDS: no \"DDS \" signature");
    if (size < kHeaderBytes)
        return Fail(error, "DDS: the header is truncated");
    const uint8_t* hdr = p + 4;
    if (LoadLittleU32(hdr) != 124)
        return Fail(error, "DDS: the header size is " + std::to_string(LoadLittleU32(hdr)) + ", not 124");
    const uint32_t height = LoadLittleU32(hdr + 8);
    const uint32_t width = LoadLittleU32(hdr + 12);
    // The pixel-format sub-header starts at offset 72. Its flags, FourCC, bit count and the four
    // channel masks follow at steps of 4.
    const uint8_t* pf = hdr + 72;
    const uint32_t pfFlags = LoadLittleU32(pf + 4);
    const uint32_t fourCC = LoadLittleU32(pf + 8);
    const uint32_t bitCount = LoadLittleU32(pf + 12);

    // Bounding the size here keeps w * h and every product below it far from overflow.
    if (!CheckImageSize(width, height, limits, error))
        return false;
    const size_t w = width, h = height;
    const uint8_t* src = p + kHeaderBytes;
    const size_t available = size - kHeaderBytes;

    if (pfFlags & kDdpfFourCC)
    {
        size_t blockBytes = 0;
        int mode = 0; // 1 DXT1, 3 DXT3 (explicit alpha), 5 DXT5 (interpolated alpha)
        switch (fourCC)
        {
        case FourCC('D', 'X', 'T', '1'):
            blockBytes = 8;
            mode = 1;
            break;
        case FourCC('D', 'X', 'T', '2'):
        case FourCC('D', 'X', 'T', '3'):
            blockBytes = 16;
            mode = 3;
            break;
        case FourCC('D', 'X', 'T', '4'):
        case FourCC('D', 'X', 'T', '5'):
            blockBytes = 16;
            mode = 5;
            break;
        case FourCC('D', 'X', '1', '0'):
            return Fail(error, "DDS: files with the DX10 header are not supported");
        default:
            return Fail(error, "DDS: unsupported pixel format '" + FourCCText(fourCC) + "'");
        }
        const size_t blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
        // Division rather than multiplication keeps the check free of overflow. Edge blocks round
        // up: a width of 5 needs 2 blocks across.
        if (available / blockBytes < blocksX * blocksY)
            return Fail(error, "DDS: the pixel data is truncated");
        out.width = int32_t(w);
        out.height = int32_t(h);
        out.pixels.resize(w * h * 4);
        PRgba texels[16];
        for (size_t by = 0; by < blocksY; ++by)
            for (size_t bx = 0; bx < blocksX; ++bx)
            {
                const uint8_t* block = src + (by * blocksX + bx) * blockBytes;
                if (mode == 1)
                    DecodeColorBlock(block, false, texels);
                else
                {
                    // In DXT3 and DXT5 the alpha half comes first and the colour half second.
                    // Colour is decoded first because it writes all four channels, and the alpha
                    // decoder then overwrites only channel 3.
                    DecodeColorBlock(block + 8, true, texels);
                    if (mode == 3)
                        DecodeExplicitAlpha(block, texels);
                    else
                        DecodeInterpolatedAlpha(block, texels);
                }
                // Texels of edge blocks beyond the image's width or height are dropped.
                for (size_t y = 0; y < 4 && by * 4 + y < h; ++y)
                    for (size_t x = 0; x < 4 && bx * 4 + x < w; ++x)
                        std::memcpy(&out.pixels[((by * 4 + y) * w + bx * 4 + x) * 4],
                                    texels[y * 4 + x].data(), 4);
            }
        return true;
    }

    const bool rgb = (pfFlags & kDdpfRgb) != 0;
    const bool luminance = (pfFlags & kDdpfLuminance) != 0;
    // A format counts as alpha-only only when neither the RGB nor the luminance flag is set.
    const bool alphaOnly = (pfFlags & kDdpfAlpha) != 0 && !rgb && !luminance;
    if (!rgb && !luminance && !alphaOnly)
        return Fail(error, "DDS: unknown pixel format (flags " + Hex(pfFlags) + ")");
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Fail(error, "DDS: pixels of " + std::to_string(bitCount) + " bits");
    const size_t bytesPerPixel = bitCount / 8;
    // Divides rather than multiplies to check that w * h pixels of bytesPerPixel each fit in the
    // data after the header.
    if (available / bytesPerPixel / w < h)
        return Fail(error, "DDS: the pixel data is truncated");

    const PChannel r(LoadLittleU32(pf + 16)), g(LoadLittleU32(pf + 20)), b(LoadLittleU32(pf + 24));
    // The alpha mask is read only when an alpha flag is set. Otherwise a zero mask makes every
    // alpha the fallback 255.
    const PChannel a((pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) ? LoadLittleU32(pf + 28) : 0);
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.pixels.resize(w * h * 4);
    for (size_t i = 0; i < w * h; ++i)
    {
        const uint8_t* px = src + i * bytesPerPixel;
        uint32_t v = 0;
        for (size_t k = 0; k < bytesPerPixel; ++k)
            v |= uint32_t(px[k]) << (8 * k);
        uint8_t* dst = &out.pixels[i * 4];
        if (alphaOnly)
        {
            dst[0] = dst[1] = dst[2] = 0;
            dst[3] = a.Get(v, 255);
        }
        else if (luminance)
        {
            // Luminance takes the red mask's field into all three colour channels.
            dst[0] = dst[1] = dst[2] = r.Get(v, 0);
            dst[3] = a.Get(v, 255);
        }
        else
        {
            dst[0] = r.Get(v, 0);
            dst[1] = g.Get(v, 0);
            dst[2] = b.Get(v, 0);
            dst[3] = a.Get(v, 255);
        }
    }
    return true;
}
