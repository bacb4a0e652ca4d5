#pragma once
// The one picture file our tools, content generators and test fixtures write: an uncompressed 32-bit
// true-colour TGA with 8 alpha bits whose rows run from the top. Header only and free of the engine, so that
// the generators built for this machine can use it without linking anything.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The file of a `width` x `height` picture whose pixels (0xAARRGGBB, top row first) are `pixels`.
inline std::string EncodeTga(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>((width >> 8) & 0xFF);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>((height >> 8) & 0xFF);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, top row first
    bytes.reserve(bytes.size() + pixels.size() * 4);
    for (const uint32_t pixel : pixels)
        for (int shift = 0; shift < 32; shift += 8) // B, G, R, A
            bytes += static_cast<char>((pixel >> shift) & 0xFF);
    return bytes;
}

// 0xAARRGGBB from four channel bytes.
constexpr uint32_t TgaPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           b;
}

// The file of a picture given as RGBA bytes, four a pixel, top row first.
inline std::string EncodeTgaRgba(int width, int height, const uint8_t* rgba)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = TgaPixel(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    return EncodeTga(width, height, pixels);
}

// Writes EncodeTga's file to `path`, replacing it. False when it can't be written.
inline bool WriteTgaFile(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    const std::string bytes = EncodeTga(width, height, pixels);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
