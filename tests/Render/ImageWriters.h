#pragma once
// Tiny writers of every variant of the image formats the decoders read, for the decoders' tests and fuzz
// seeds: every TGA variant (grey, colour-mapped, 15/16/24/32-bit, raw or run-length, any origin), DDS
// (block-compressed or uncompressed with masks) and BMP. A fixture that only needs a picture takes the TGA
// our tools write (tools/common/Tga.h).

#include <cstdint>
#include <cstring>
#include <vector>

namespace imagewriters
{
using PBytes = std::vector<uint8_t>;

inline void Put16(PBytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void Put32(PBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// ---- TGA.
struct PTgaOptions
{
    int type = 2;      // 1 colour-mapped, 2 true colour, 3 grey
    int depth = 32;    // bits per stored pixel (or index)
    int mapDepth = 24; // bits per colour-map entry
    int mapFirst = 0;  // index of the first colour-map entry
    bool rle = false;
    int alphaBits = 8; // the descriptor's low four bits
    bool rightToLeft = false;
    bool topToBottom = false;
    int idLength = 0;
};

inline void PutTgaColor(PBytes& out, const uint8_t* rgba, int depth, bool grey)
{
    if (grey)
    {
        out.push_back(rgba[0]);
        if (depth == 16)
            out.push_back(rgba[3]);
        return;
    }
    switch (depth)
    {
    case 15:
    case 16:
        Put16(out, uint32_t(rgba[3] >= 128 && depth == 16) << 15 | uint32_t(rgba[0] >> 3) << 10 |
                       uint32_t(rgba[1] >> 3) << 5 | uint32_t(rgba[2] >> 3));
        break;
    case 24:
        out.insert(out.end(), {rgba[2], rgba[1], rgba[0]});
        break;
    default:
        out.insert(out.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
        break;
    }
}

// `rgba` holds width x height pixels, rows from the top. For colour-mapped images `palette` holds the map
// (RGBA) and `indices` the pixels' entries.
inline PBytes WriteTga(const PTgaOptions& o, int width, int height, const uint8_t* rgba,
                       const std::vector<uint8_t>& palette = {}, const std::vector<int>& indices = {})
{
    PBytes out;
    const bool mapped = o.type == 1, grey = o.type == 3;
    const int mapLength = mapped ? int(palette.size() / 4) : 0;
    out.push_back(uint8_t(o.idLength));
    out.push_back(mapped ? 1 : 0);
    out.push_back(uint8_t(o.type | (o.rle ? 8 : 0)));
    Put16(out, uint32_t(o.mapFirst));
    Put16(out, uint32_t(mapLength));
    out.push_back(uint8_t(mapped ? o.mapDepth : 0));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(width));
    Put16(out, uint32_t(height));
    out.push_back(uint8_t(o.depth));
    out.push_back(uint8_t(o.alphaBits | (o.rightToLeft ? 0x10 : 0) | (o.topToBottom ? 0x20 : 0)));
    for (int i = 0; i < o.idLength; ++i)
        out.push_back(uint8_t('a' + i % 26));
    for (int i = 0; i < mapLength; ++i)
        PutTgaColor(out, &palette[size_t(i) * 4], o.mapDepth, false);

    // The pixels in file order, each already encoded.
    std::vector<PBytes> pixels;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const int y = o.topToBottom ? row : height - 1 - row;
            const int x = o.rightToLeft ? width - 1 - col : col;
            PBytes p;
            if (mapped)
            {
                const int index = indices[size_t(y * width + x)] + o.mapFirst;
                if (o.depth == 8)
                    p.push_back(uint8_t(index));
                else
                    Put16(p, uint32_t(index));
            }
            else
                PutTgaColor(p, rgba + (size_t(y) * width + x) * 4, o.depth, grey);
            pixels.push_back(p);
        }
    if (!o.rle)
    {
        for (const PBytes& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Runs of equal pixels become run packets, the rest raw packets; packets may cross rows.
    size_t i = 0;
    while (i < pixels.size())
    {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1)
        {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k)
            out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += raw;
    }
    return out;
}

// ---- DDS.
inline constexpr uint32_t kDdpfAlphaPixels = 0x1;
inline constexpr uint32_t kDdpfFourCC = 0x4;
inline constexpr uint32_t kDdpfRgb = 0x40;
inline constexpr uint32_t kDdpfLuminance = 0x20000;

inline uint32_t FourCC(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

struct PDdsFormat
{
    uint32_t flags = kDdpfFourCC;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // R, G, B, A
};

inline PBytes WriteDds(int width, int height, const PDdsFormat& format, const PBytes& data,
                       uint32_t headerSize = 124)
{
    PBytes out = {'D', 'D', 'S', ' '};
    Put32(out, headerSize);
    Put32(out, 0x1007); // caps, height, width, pixel format
    Put32(out, uint32_t(height));
    Put32(out, uint32_t(width));
    Put32(out, 0); // pitch or linear size
    Put32(out, 0); // depth
    Put32(out, 1); // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);
    Put32(out, format.flags);
    Put32(out, format.fourCC);
    Put32(out, format.bitCount);
    for (uint32_t mask : format.masks)
        Put32(out, mask);
    Put32(out, 0x1000); // caps: texture
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ---- BMP: 24-bit or 32-bit, bottom-up.
inline PBytes WriteBmp(int width, int height, const uint8_t* rgba, int bits)
{
    const int bytes = bits / 8;
    const int stride = (width * bytes + 3) & ~3;
    PBytes out = {'B', 'M'};
    Put32(out, uint32_t(54 + stride * height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, 0); // no compression
    Put32(out, uint32_t(stride * height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int row = height - 1; row >= 0; --row)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = rgba + (size_t(row) * width + x) * 4;
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bytes == 4)
                out.push_back(p[3]);
        }
        for (int pad = width * bytes; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}
} // namespace imagewriters
