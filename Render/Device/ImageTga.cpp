// TGA reader. Our own rather than stb_image's: that one drops the alpha bit of 16-bit images and ignores
// the right-to-left origin, both of which image editors write.

#include "Render/Device/ImageLoad.h"

#include "files/FileReader.h" // Required for: LoadLittleU16, LoadLittleU32

#include <algorithm>
#include <array>
#include <cstring>

using imageload_detail::CheckImageSize;
using imageload_detail::Fail;

namespace
{
struct PTgaHeader
{
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapFirst;
    uint16_t colorMapLength;
    uint8_t colorMapDepth;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

uint8_t Expand5(uint32_t v)
{
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// One stored pixel (or colour-map entry) of `depth` bits -> RGBA. 16-bit colours carry their alpha bit as 0
// or 255; whether it counts is decided for the whole image.
std::array<uint8_t, 4> DecodeColor(const uint8_t* p, int depth, bool grey)
{
    if (grey)
    {
        if (depth == 8)
            return {p[0], p[0], p[0], 255};
        return {p[0], p[0], p[0], p[1]};
    }
    switch (depth)
    {
    case 15:
    case 16:
    {
        const uint32_t v = LoadLittleU16(p);
        const uint8_t a = (depth == 16 && (v & 0x8000)) ? 255 : 0;
        return {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31),
                depth == 15 ? uint8_t(255) : a};
    }
    case 24:
        return {p[2], p[1], p[0], 255};
    default:
        return {p[2], p[1], p[0], p[3]};
    }
}
} // namespace

bool DecodeTga(const void* data, size_t size, PImage& out, std::string* error, const PImageLimits& limits)
{
    out = PImage();
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 18)
        return Fail(error, "TGA: the header is truncated");

    PTgaHeader h;
    h.idLength = p[0];
    h.colorMapType = p[1];
    h.imageType = p[2];
    h.colorMapFirst = LoadLittleU16(p + 3);
    h.colorMapLength = LoadLittleU16(p + 5);
    h.colorMapDepth = p[7];
    h.width = LoadLittleU16(p + 12);
    h.height = LoadLittleU16(p + 14);
    h.pixelDepth = p[16];
    h.descriptor = p[17];

    const bool rle = (h.imageType & 8) != 0;
    const int kind = h.imageType & ~8;
    if (h.imageType == 0)
        return Fail(error, "TGA: the file holds no image data");
    if ((kind != 1 && kind != 2 && kind != 3) || h.imageType > 11)
        return Fail(error, "TGA: unknown image type " + std::to_string(h.imageType));
    if (h.colorMapType > 1)
        return Fail(error, "TGA: unknown colour-map type " + std::to_string(h.colorMapType));
    if (h.descriptor & 0xC0)
        return Fail(error, "TGA: interleaved images are not supported");

    const bool mapped = kind == 1;
    const bool grey = kind == 3;
    const int depth = h.pixelDepth;
    if (mapped)
    {
        if (h.colorMapType != 1)
            return Fail(error, "TGA: a colour-mapped image without a colour map");
        if (depth != 8 && depth != 16)
            return Fail(error, "TGA: colour-map indices of " + std::to_string(depth) + " bits");
        if (h.colorMapDepth != 15 && h.colorMapDepth != 16 && h.colorMapDepth != 24 && h.colorMapDepth != 32)
            return Fail(error, "TGA: colour-map entries of " + std::to_string(h.colorMapDepth) + " bits");
    }
    else if (grey)
    {
        if (depth != 8 && depth != 16)
            return Fail(error, "TGA: grey pixels of " + std::to_string(depth) + " bits");
    }
    else if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return Fail(error, "TGA: pixels of " + std::to_string(depth) + " bits");

    if (!CheckImageSize(h.width, h.height, limits, error))
        return false;

    size_t pos = 18 + size_t(h.idLength);
    std::vector<std::array<uint8_t, 4>> palette;
    if (h.colorMapType == 1)
    {
        const size_t entryBytes = (size_t(h.colorMapDepth) + 7) / 8;
        const size_t mapBytes = entryBytes * h.colorMapLength;
        if (entryBytes == 0 || entryBytes > 4)
            return Fail(error, "TGA: colour-map entries of " + std::to_string(h.colorMapDepth) + " bits");
        if (pos > size || size - pos < mapBytes)
            return Fail(error, "TGA: the colour map is truncated");
        if (mapped)
        {
            palette.resize(h.colorMapLength);
            for (size_t i = 0; i < palette.size(); ++i)
                palette[i] = DecodeColor(p + pos + i * entryBytes, h.colorMapDepth, false);
        }
        pos += mapBytes;
    }
    if (pos > size)
        return Fail(error, "TGA: the image data is missing");

    const size_t bytesPerPixel = (size_t(depth) + 7) / 8;
    const size_t pixelCount = size_t(h.width) * h.height;
    const size_t remaining = size - pos;
    // Refuse what can't be there before taking the memory: a raw image needs every byte, a run-length one at
    // least one packet (one header byte and one pixel) per 128 pixels.
    if (!rle && remaining / bytesPerPixel < pixelCount)
        return Fail(error, "TGA: the pixel data is truncated");
    if (rle && remaining / (1 + bytesPerPixel) < (pixelCount + 127) / 128)
        return Fail(error, "TGA: the run-length data is truncated");

    auto toRgba = [&](const uint8_t* src) -> std::array<uint8_t, 4>
    {
        if (!mapped)
            return DecodeColor(src, depth, grey);
        const int32_t index = (depth == 8 ? src[0] : LoadLittleU16(src)) - int32_t(h.colorMapFirst);
        if (index < 0 || index >= int32_t(palette.size()))
            return {0, 0, 0, 255};
        return palette[size_t(index)];
    };

    // Each pixel goes straight to its place in the picture: the file's rows run bottom to top unless the
    // descriptor says top to bottom, its columns left to right unless it says right to left.
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const bool topToBottom = (h.descriptor & 0x20) != 0;
    std::vector<uint8_t> pixels(pixelCount * 4);
    size_t fileRow = 0, fileColumn = 0;
    auto put = [&](const std::array<uint8_t, 4>& px)
    {
        const size_t row = topToBottom ? fileRow : h.height - 1 - fileRow;
        const size_t column = rightToLeft ? h.width - 1 - fileColumn : fileColumn;
        std::memcpy(&pixels[(row * h.width + column) * 4], px.data(), 4);
        if (++fileColumn == h.width)
        {
            fileColumn = 0;
            ++fileRow;
        }
    };
    if (!rle && !mapped && !grey && !rightToLeft && (depth == 24 || depth == 32))
    {
        // Raw true colour, as most tools write it: row by row, with blue and red swapped in a loop the
        // compiler can do many pixels at a time.
        const size_t rowBytes = size_t(h.width) * bytesPerPixel;
        for (size_t row = 0; row < h.height; ++row)
        {
            const uint8_t* src = p + pos + row * rowBytes;
            uint8_t* dst = &pixels[(topToBottom ? row : h.height - 1 - row) * size_t(h.width) * 4];
            if (depth == 32)
                for (size_t x = 0; x < h.width; ++x)
                {
                    dst[x * 4 + 0] = src[x * 4 + 2];
                    dst[x * 4 + 1] = src[x * 4 + 1];
                    dst[x * 4 + 2] = src[x * 4 + 0];
                    dst[x * 4 + 3] = src[x * 4 + 3];
                }
            else
                for (size_t x = 0; x < h.width; ++x)
                {
                    dst[x * 4 + 0] = src[x * 3 + 2];
                    dst[x * 4 + 1] = src[x * 3 + 1];
                    dst[x * 4 + 2] = src[x * 3 + 0];
                    dst[x * 4 + 3] = 255;
                }
        }
    }
    else if (!rle)
    {
        for (size_t i = 0; i < pixelCount; ++i)
            put(toRgba(p + pos + i * bytesPerPixel));
    }
    else
    {
        size_t i = 0;
        while (i < pixelCount)
        {
            if (pos >= size)
                return Fail(error, "TGA: the run-length data is truncated");
            const uint8_t packet = p[pos++];
            const size_t count = size_t(packet & 0x7F) + 1;
            // A packet running past the last pixel is cut: some writers pad the final packet.
            const size_t take = std::min(count, pixelCount - i);
            if (packet & 0x80)
            {
                if (size - pos < bytesPerPixel)
                    return Fail(error, "TGA: the run-length data is truncated");
                const auto value = toRgba(p + pos);
                pos += bytesPerPixel;
                for (size_t k = 0; k < take; ++k)
                    put(value);
                i += take;
            }
            else
            {
                if ((size - pos) / bytesPerPixel < count)
                    return Fail(error, "TGA: the run-length data is truncated");
                for (size_t k = 0; k < take; ++k)
                    put(toRgba(p + pos + k * bytesPerPixel));
                i += take;
                pos += count * bytesPerPixel;
            }
        }
    }

    // The alpha of 16 and 32-bit pixels (and of such colour maps) counts when the header declares alpha
    // bits, or when the writer left them undeclared but stored some: an all-zero channel with no alpha bits
    // declared is padding, and the image is opaque.
    const int storedDepth = mapped ? h.colorMapDepth : depth;
    const bool mayHaveAlpha = (storedDepth == 16 && !grey) || storedDepth == 32;
    if (mayHaveAlpha && (h.descriptor & 0x0F) == 0)
    {
        bool anyAlpha = false;
        for (size_t k = 3; k < pixels.size() && !anyAlpha; k += 4)
            anyAlpha = pixels[k] != 0;
        if (!anyAlpha)
            for (size_t k = 3; k < pixels.size(); k += 4)
                pixels[k] = 255;
    }

    out.width = h.width;
    out.height = h.height;
    out.pixels = std::move(pixels);
    return true;
}
