/*
 * Round-trips small known pictures through encoders and back through the image decoders, then
 * checks the RGBA result. The encoders are the writers from ImageWriters.h and stb_image_write.
 * The formats covered are TGA, DDS, PNG, BMP and JPG, plus the mip-halving helpers. Each format
 * has a table of good variants that must all decode to the same picture. A matching table of
 * damaged files must fail with an error containing a given phrase and leave the output image
 * empty. DetectImageFormat and DecodeImage are checked alongside the per-format decoders, so
 * dispatch by signature is tested too.
 */
#include "ImageWriters.h"
#include "Render/Device/ImageLoad.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using namespace imagewriters;

// A 3 x 2 picture whose pixels all differ, with colours that 5-bit channels keep exactly.
const uint8_t kPicture[] = {
    255, 0,   0,   255, /**/ 0,   255, 0, 255, /**/ 0, 0, 255, 0,   //
    255, 255, 255, 0,   /**/ 132, 132, 0, 255, /**/ 0, 0, 0,   255, //
};

// Copies kPicture as RGBA. With alpha false, every fourth byte is forced to 255, which is what a
// format without stored alpha should decode to. For example, the third pixel (0,0,255,0) becomes
// (0,0,255,255).
std::vector<uint8_t> Picture(bool alpha)
{
    std::vector<uint8_t> p(std::begin(kPicture), std::end(kPicture));
    if (!alpha)
        for (size_t i = 3; i < p.size(); i += 4)
            p[i] = 255;
    return p;
}

// Builds a text such as "3x2: (255,0,0,255) ..." for failure messages. It reads four bytes per
// step, so it expects the pixel count to be a multiple of four.
std::string Describe(const PImage& image)
{
    std::string text = std::to_string(image.width) + "x" + std::to_string(image.height) + ":";
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        text += " (" + std::to_string(image.pixels[i]) + "," + std::to_string(image.pixels[i + 1]) + "," +
                std::to_string(image.pixels[i + 2]) + "," + std::to_string(image.pixels[i + 3]) + ")";
    return text;
}

// Uses EXPECT rather than ASSERT, so a wrong size and wrong pixels are all reported in one run.
// The pixel comparison prints the whole decoded image.
void ExpectImage(const PImage& image, int width, int height, const std::vector<uint8_t>& rgba)
{
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.pixels, rgba) << Describe(image);
}

// Writes the same 3x2 picture in every layout the writer offers, then requires an identical
// decode. The 16-bit cases keep alpha because kPicture's alphas are only 0 and 255, which fit in
// one bit. The 24- and 15-bit cases store none.
TEST(ImageTga, EveryVariantDecodesToTheSamePicture)
{
    struct PCase
    {
        const char* name;
        PTgaOptions options;
        bool alpha; // the picture's alpha survives (else it decodes opaque)
    };
    // Packs the option fields in a fixed order. In TGA numbering, type 2 is true-colour;
    // run-length coding is a separate flag.
    auto tga = [](int type, int depth, bool rle, int alphaBits, bool rightToLeft, bool topToBottom)
    {
        PTgaOptions o;
        o.type = type;
        o.depth = depth;
        o.rle = rle;
        o.alphaBits = alphaBits;
        o.rightToLeft = rightToLeft;
        o.topToBottom = topToBottom;
        return o;
    };
    // The "alpha undeclared but stored" case keeps its alpha because its fourth bytes are not all
    // zero. Contrast the all-zero case in the test further down.
    const PCase cases[] = {
        {"32-bit, bottom left", tga(2, 32, false, 8, false, false), true},
        {"32-bit, top left", tga(2, 32, false, 8, false, true), true},
        {"32-bit, bottom right", tga(2, 32, false, 8, true, false), true},
        {"32-bit, top right", tga(2, 32, false, 8, true, true), true},
        {"32-bit run-length", tga(2, 32, true, 8, false, false), true},
        {"32-bit run-length, top right", tga(2, 32, true, 8, true, true), true},
        {"32-bit, alpha undeclared but stored", tga(2, 32, false, 0, false, false), true},
        {"24-bit", tga(2, 24, false, 0, false, false), false},
        {"24-bit, top left", tga(2, 24, false, 0, false, true), false},
        {"24-bit run-length, top left", tga(2, 24, true, 0, false, true), false},
        {"16-bit with an alpha bit", tga(2, 16, false, 1, false, false), true},
        {"16-bit run-length with an alpha bit", tga(2, 16, true, 1, false, true), true},
        {"15-bit", tga(2, 15, false, 0, false, false), false},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> picture = Picture(true);
        // Every variant must also be recognised as TGA, including the right-to-left and
        // top-to-bottom orientations.
        const PBytes file = WriteTga(c.options, 3, 2, picture.data());
        EXPECT_EQ(DetectImageFormat(file.data(), file.size()), PImageFormat::Tga);
        PImage image;
        std::string error;
        // ASSERT_TRUE returns from the whole test, so a failing variant hides the ones after it.
        // The SCOPED_TRACE names which one failed.
        ASSERT_TRUE(DecodeTga(file.data(), file.size(), image, &error)) << error;
        ExpectImage(image, 3, 2, Picture(c.alpha));
    }
}

TEST(ImageTga, GreyAndColourMapped)
{
    // Six grey pixels (r = g = b) with varied alphas. Those alphas survive only at 16 bits.
    const uint8_t grey[] = {0,   0,   0,   255, 50,  50,  50,  128, 100, 100, 100, 0,
                            150, 150, 150, 255, 200, 200, 200, 255, 255, 255, 255, 7};
    for (int depth : {8, 16})
        for (bool rle : {false, true})
        {
            SCOPED_TRACE("grey " + std::to_string(depth) + (rle ? " run-length" : ""));
            PTgaOptions o;
            o.type = 3;
            o.depth = depth;
            o.rle = rle;
            // At 16 bits each grey pixel carries an 8-bit alpha, declared here. At 8 bits there is
            // none, so the expected alphas are set to 255 below.
            o.alphaBits = depth == 16 ? 8 : 0;
            const PBytes file = WriteTga(o, 3, 2, grey);
            PImage image;
            std::string error;
            ASSERT_TRUE(DecodeTga(file.data(), file.size(), image, &error)) << error;
            std::vector<uint8_t> expected(std::begin(grey), std::end(grey));
            if (depth == 8)
                for (size_t i = 3; i < expected.size(); i += 4)
                    expected[i] = 255;
            ExpectImage(image, 3, 2, expected);
        }

    // The palette holds the same six colours as kPicture. Indices 0 to 5 in order therefore
    // rebuild the picture, and the expected decode is Picture(c.alpha).
    const std::vector<uint8_t> palette = {255, 0,   0,   255, 0,   255, 0, 255, 0, 0, 255, 0,
                                          255, 255, 255, 0,   132, 132, 0, 255, 0, 0, 0,   255};
    const std::vector<int> indices = {0, 1, 2, 3, 4, 5};
    struct PMapCase
    {
        // mapDepth is the bit size of a palette entry and indexDepth the size of each pixel's
        // index. mapFirst is passed to WriteTga as the map's first entry.
        int mapDepth, indexDepth, mapFirst;
        bool rle, alpha;
    };
    for (const PMapCase& c : {PMapCase{24, 8, 0, false, false}, PMapCase{32, 8, 0, false, true},
                              PMapCase{32, 8, 2, true, true}, PMapCase{16, 8, 0, false, true},
                              PMapCase{15, 8, 0, true, false}, PMapCase{24, 16, 5, false, false}})
    {
        SCOPED_TRACE("colour map of " + std::to_string(c.mapDepth) + " bits, indices of " +
                     std::to_string(c.indexDepth) + ", first " + std::to_string(c.mapFirst) +
                     (c.rle ? ", run-length" : ""));
        PTgaOptions o;
        o.type = 1;
        o.depth = c.indexDepth;
        o.mapDepth = c.mapDepth;
        o.mapFirst = c.mapFirst;
        o.rle = c.rle;
        // Alpha follows the palette entry size: 32-bit entries carry 8 bits, 16-bit entries carry
        // 1, and 24- and 15-bit entries none (an opaque decode).
        o.alphaBits = c.mapDepth == 32 ? 8 : c.mapDepth == 16 ? 1 : 0;
        // Five image-ID bytes follow the header, so the decoder must skip them before reading the
        // colour map.
        o.idLength = 5;
        // No RGBA data is given; the writer takes the palette and indices instead.
        const PBytes file = WriteTga(o, 3, 2, nullptr, palette, indices);
        PImage image;
        std::string error;
        ASSERT_TRUE(DecodeTga(file.data(), file.size(), image, &error)) << error;
        ExpectImage(image, 3, 2, Picture(c.alpha));
    }
}

TEST(ImageTga, UndeclaredAllZeroAlphaIsOpaqueAndRunsCrossRows)
{
    // Writers that store 32 bits with no alpha declared and zero in the fourth byte mean an opaque picture.
    std::vector<uint8_t> picture = Picture(true);
    // Zeroes every stored alpha while the header declares no alpha bits.
    for (size_t i = 3; i < picture.size(); i += 4)
        picture[i] = 0;
    PTgaOptions o;
    o.alphaBits = 0;
    PBytes file = WriteTga(o, 3, 2, picture.data());
    PImage image;
    ASSERT_TRUE(DecodeTga(file.data(), file.size(), image));
    // Decodes as fully opaque rather than fully transparent.
    ExpectImage(image, 3, 2, Picture(false));

    // One run packet of 8 pixels over two rows of 4.
    const PBytes run = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0, 0x87, 30, 20, 10};
    // Header: type 10 (run-length true-colour), width 4, height 2, 24 bits. 0x87 sets the run flag
    // with count 7 + 1 = 8, so the single BGR pixel 30,20,10 fills both rows as RGBA 10,20,30,255.
    ASSERT_TRUE(DecodeTga(run.data(), run.size(), image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    // All eight pixels must match, so the run must carry on past the end of the first row.
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        EXPECT_EQ((std::array<uint8_t, 4>{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
                                          image.pixels[i + 3]}),
                  (std::array<uint8_t, 4>{10, 20, 30, 255}));
}

TEST(ImageTga, BrokenFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> picture = Picture(true);
    const PBytes good = WriteTga(PTgaOptions(), 3, 2, picture.data());
    PTgaOptions rleOptions;
    rleOptions.rle = true;
    const PBytes goodRle = WriteTga(rleOptions, 3, 2, picture.data());
    // Overwrites bytes starting at offset at, on a copy taken by value, so good stays intact.
    // Nested calls patch several fields of one file.
    auto with = [&](PBytes bytes, size_t at, std::vector<uint8_t> values)
    {
        std::copy(values.begin(), values.end(), bytes.begin() + long(at));
        return bytes;
    };
    struct PCase
    {
        const char* name;
        PBytes file;
        const char* reason;
    };
    // Offsets follow the 18-byte TGA header: 1 colour-map type, 2 image type, 5 map length, 7 map
    // entry size, 12 width, 14 height, 16 pixel depth, 17 descriptor. The "huge" cases set a width
    // and height whose pixel data cannot fit in the few bytes present.
    const PCase cases[] = {
        {"empty", {}, "header is truncated"},
        {"header cut short", PBytes(good.begin(), good.begin() + 17), "header is truncated"},
        {"pixels cut short", PBytes(good.begin(), good.end() - 1), "pixel data is truncated"},
        {"run-length data cut short", PBytes(goodRle.begin(), goodRle.end() - 2),
         "run-length data is truncated"},
        {"no image data", with(good, 2, {0}), "no image data"},
        {"unknown type", with(good, 2, {4}), "unknown image type 4"},
        {"colour-mapped without a map", with(good, 2, {1}), "without a colour map"},
        {"bad colour-map type", with(good, 1, {7}), "colour-map type 7"},
        {"bad pixel depth", with(good, 16, {12}), "pixels of 12 bits"},
        {"interleaved", with(good, 17, {0x48}), "interleaved"},
        {"no width", with(good, 12, {0, 0}), "no pixels"},
        {"larger than the limit", with(good, 12, {0xFF, 0x7F}), "too large"},
        {"a huge image in a few bytes", with(with(good, 12, {0x00, 0x10}), 14, {0x00, 0x10}),
         "pixel data is truncated"},
        {"a huge run-length image in a few bytes", with(with(goodRle, 12, {0x00, 0x10}), 14, {0x00, 0x10}),
         "run-length data is truncated"},
        {"colour map past the end", with(with(with(good, 1, {1}), 5, {0xFF, 0xFF}), 7, {24}),
         "colour map is truncated"},
    };
    // A failure must name its reason and leave the image empty with width 0. A caller can then
    // never mistake the output of a failed decode for a picture.
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PImage image;
        std::string error;
        EXPECT_FALSE(DecodeTga(c.file.data(), c.file.size(), image, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.width, 0);
    }
    // The good file is 3x2. A side limit of 2 refuses its width of 3; then, with sides allowed, a
    // pixel limit of 5 refuses its 6 pixels.
    PImageLimits small;
    small.maxDimension = 2;
    PImage image;
    std::string error;
    EXPECT_FALSE(DecodeTga(good.data(), good.size(), image, &error, small));
    EXPECT_NE(error.find("at most 2 a side"), std::string::npos) << error;
    small.maxDimension = 100;
    small.maxPixels = 5;
    EXPECT_FALSE(DecodeTga(good.data(), good.size(), image, &error, small));
    EXPECT_NE(error.find("at most 5 pixels"), std::string::npos) << error;
}

// ---- DDS.

PBytes Block565(uint16_t c0, uint16_t c1, uint32_t indices)
{
    // Lays out one 8-byte DXT1 colour block: the two 5:6:5 endpoints, then the 32-bit index word
    // with 2 bits per texel.
    PBytes b;
    Put16(b, c0);
    Put16(b, c1);
    Put32(b, indices);
    return b;
}

// The first four texels (the block's top row) of a 4 x 4 image.
std::vector<uint8_t> TopRow(const PImage& image)
{
    // Takes the first 16 bytes, four RGBA texels. Callers first check that the width is 4, so
    // these bytes are the top row.
    return std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 16);
}

// Moves rgba into the image without checking that its size matches width × height × 4.
PImage MakeImage(int width, int height, std::vector<uint8_t> rgba)
{
    PImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(rgba);
    return image;
}

// Each 2 x 2 block's two rows are averaged first, then the two results, rounding halves up at each step:
// the levels the driver would make. The rounded mean of all four, or columns first, differ in places.
TEST(ImageMips, HalvingAveragesRowsThenTheirResultsRoundingUp)
{
    struct PCase
    {
        const char* name;
        PImage image;
        PImage half;
    };
    // For example, in the 4x2 case the first block's reds 10,20 / 30,40 give 15 and 35, then 25.
    // The second block's reds 200,100 / 0,0 give 150 and 0, then 75. Its alphas 0,0 / 0,255 give 0
    // and 128, then 64.
    const PCase cases[] = {
        // Red: rows 1 and 0 give 1 (the mean 0.25 would give 0); green: 2 and 3 give 3 (the mean 2); alpha:
        // 0 and 2 give 1 (columns first would give 2).
        {"2x2", MakeImage(2, 2, {0, 1, 2, 0, 1, 2, 2, 0, 0, 2, 3, 1, 0, 3, 3, 3}),
         MakeImage(1, 1, {1, 3, 3, 1})},
        {"4x2, each block to its own pixel",
         MakeImage(4, 2, {10, 0, 0, 0, 20, 0, 0, 0, 200, 0, 0, 0, 100, 0, 0, 0, //
                          30, 0, 0, 0, 40, 0, 0, 0, 0,   0, 0, 0, 0,   0, 0, 255}),
         MakeImage(2, 1, {25, 0, 0, 0, 75, 0, 0, 64})},
        {"a row of 1 keeps its height",
         MakeImage(4, 1, {0, 0, 0, 0, 1, 1, 1, 1, 7, 7, 7, 7, 255, 255, 255, 255}),
         MakeImage(2, 1, {1, 1, 1, 1, 131, 131, 131, 131})},
        {"a column of 1 keeps its width", MakeImage(1, 4, {0, 0, 0, 0, 1, 1, 1, 1, 9, 9, 9, 9, 2, 2, 2, 2}),
         MakeImage(1, 2, {1, 1, 1, 1, 6, 6, 6, 6})},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each sample image has even sides or a side of one, so halving must be allowed before the
        // result is compared.
        ASSERT_TRUE(CanHalveImage(c.image));
        const PImage half = HalveImage(c.image);
        ExpectImage(half, c.half.width, c.half.height, c.half.pixels);
    }
}

TEST(ImageMips, OnlyEvenSidesOrSidesOfOneHalve)
{
    struct PCase
    {
        int width, height;
        size_t bytes;
        bool halves;
    };
    // A side must be even or 1, and the byte count must equal width × height × 4. For example, 2x2
    // with only 12 bytes is refused, and so is a width of 0.
    const PCase cases[] = {
        {2, 2, 16, true},  {1, 1, 4, true},   {8, 1, 32, true}, {6, 4, 96, true},
        {3, 2, 24, false}, {2, 5, 40, false}, {0, 2, 0, false}, {2, 2, 12, false}, // pixels missing
    };
    for (const PCase& c : cases)
    {
        PImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.resize(c.bytes);
        EXPECT_EQ(CanHalveImage(image), c.halves)
            << c.width << "x" << c.height << ", " << c.bytes << " bytes";
    }
}

TEST(ImageDds, BlockCompressedFormats)
{
    // Texel i of the top row uses index i: the two endpoints and the two colours between them.
    const uint32_t ramp = 0 | 1 << 2 | 2 << 4 | 3 << 6;
    // The ramp puts the 2-bit indices 0,1,2,3 in the low byte, texel 0 in the lowest bits, so the
    // top row walks through all four colours. The other rows use index 0.
    struct PCase
    {
        const char* name;
        const char* fourCC;
        PBytes block;
        std::vector<uint8_t> topRow;
    };
    // Each 4-bit alpha is scaled by 17, so the nibbles 0, 1, 8 and 15 give 0, 17, 136 and 255, the
    // alphas in the expected row.
    PBytes dxt3Alpha = {0x10, 0xF8, 0, 0, 0, 0, 0, 0}; // top row alpha nibbles 0, 1, 8, 15
    PBytes dxt3 = dxt3Alpha;
    const PBytes colour = Block565(0xF800, 0x001F, ramp);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    // DXT5: endpoints 255 and 0; texels use indices 0, 1, 2, 7 (eight-value mode).
    PBytes dxt5 = {255, 0, 0 | 1 << 3 | 2 << 6, (2 >> 2) | 7 << 1, 0, 0, 0, 0};
    // Indices are 3 bits each from the third byte on; the third texel's index spans two bytes.
    // Since 255 > 0, the eight-value mode interpolates in sevenths. Index 2 gives (6·255)/7 ≈ 219
    // and index 7 gives 255/7 ≈ 36.
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    // DXT5 with endpoints 0 < 200: six values between, then 0 and 255 (indices 6 and 7).
    PBytes dxt5six = {0, 200, 6 | 7 << 3 | 1 << 6, 0, 0, 0, 0, 0};
    // The texels use indices 6, 7, 1 and 0, giving alphas 0, 255, 200 and 0.
    dxt5six.insert(dxt5six.end(), colour.begin(), colour.end());
    // When endpoint 0 is larger, DXT1 uses four colours, so red-to-blue thirds give (170,0,85) and
    // (85,0,170). When it is smaller, there are three colours: the midpoint (127,0,127) and index
    // 3 as transparent black.
    const PCase cases[] = {
        {"DXT1, four colours",
         "DXT1",
         Block565(0xF800, 0x001F, ramp),
         {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}},
        {"DXT1, three colours and transparent",
         "DXT1",
         Block565(0x001F, 0xF800, ramp),
         {0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 0}},
        {"DXT3", "DXT3", dxt3, {255, 0, 0, 0, 0, 0, 255, 17, 170, 0, 85, 136, 85, 0, 170, 255}},
        {"DXT5, eight alphas", "DXT5", dxt5, {255, 0, 0, 255, 0, 0, 255, 0, 170, 0, 85, 219, 85, 0, 170, 36}},
        {"DXT5, six alphas and the extremes",
         "DXT5",
         dxt5six,
         {255, 0, 0, 0, 0, 0, 255, 255, 170, 0, 85, 200, 85, 0, 170, 0}},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PDdsFormat format;
        format.fourCC = FourCC(c.fourCC);
        // A 4x4 image is exactly one block. Decoding through DecodeImage checks that the DDS
        // signature is dispatched.
        const PBytes file = WriteDds(4, 4, format, c.block);
        EXPECT_EQ(DetectImageFormat(file.data(), file.size()), PImageFormat::Dds);
        PImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), image, &error)) << error;
        ASSERT_EQ(image.width, 4);
        EXPECT_EQ(TopRow(image), c.topRow) << Describe(image);
    }
}

TEST(ImageDds, SizesThatAreNotMultiplesOfFour)
{
    // 5 x 3: two blocks across, one down; the second block is solid blue, cut to one column.
    PBytes blocks = Block565(0xF800, 0xF800, 0);
    // In the first block both endpoints are red, and in the second both are blue, with all indices
    // 0. Five columns need two blocks across; only the second block's first column lands in the
    // image.
    const PBytes blue = Block565(0x001F, 0x001F, 0);
    blocks.insert(blocks.end(), blue.begin(), blue.end());
    PDdsFormat format;
    format.fourCC = FourCC("DXT1");
    const PBytes file = WriteDds(5, 3, format, blocks);
    PImage image;
    ASSERT_TRUE(DecodeDds(file.data(), file.size(), image));
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    // Pixel (row 2, column 3) is at byte (2·5 + 3)·4 = 52. Column 4 comes from the second block,
    // checked on its blue byte.
    EXPECT_EQ(image.pixels[(2 * 5 + 3) * 4], 255) << "row 2, column 3 is red";
    EXPECT_EQ(image.pixels[(2 * 5 + 4) * 4 + 2], 255) << "row 2, column 4 is blue";
}

TEST(ImageDds, UncompressedFormats)
{
    struct PCase
    {
        const char* name;
        PDdsFormat format;
        PBytes pixel; // one pixel, stored
        std::array<uint8_t, 4> rgba;
    };
    // Builds an uncompressed pixel format from flags, a bit count and the red, green, blue and
    // alpha masks in that order.
    auto masked = [](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        PDdsFormat f;
        f.flags = flags;
        f.bitCount = bits;
        f.masks[0] = r;
        f.masks[1] = g;
        f.masks[2] = b;
        f.masks[3] = a;
        return f;
    };
    // Stored bytes are little-endian, so 30,20,10,40 is 0x280A141E: the red mask 0xFF0000 gives 10
    // and blue 0xFF gives 30. X8R8G8B8 has an alpha mask but no alpha flag, so it decodes opaque.
    // In A1R5G5B5, bytes E0 03 are 0x03E0: full green, with the alpha bit clear.
    const PCase cases[] = {
        {"A8R8G8B8",
         masked(kDdpfRgb | kDdpfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
         {30, 20, 10, 40},
         {10, 20, 30, 40}},
        {"X8R8G8B8",
         masked(kDdpfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
         {30, 20, 10, 40},
         {10, 20, 30, 255}},
        {"A8B8G8R8",
         masked(kDdpfRgb | kDdpfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u),
         {30, 20, 10, 40},
         {30, 20, 10, 40}},
        {"R8G8B8", masked(kDdpfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0), {30, 20, 10}, {10, 20, 30, 255}},
        {"R5G6B5", masked(kDdpfRgb, 16, 0xF800, 0x7E0, 0x1F, 0), {0x1F, 0xF8}, {255, 0, 255, 255}},
        {"A1R5G5B5",
         masked(kDdpfRgb | kDdpfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
         {0xE0, 0x03},
         {0, 255, 0, 0}},
        {"L8", masked(kDdpfLuminance, 8, 0xFF, 0, 0, 0), {77}, {77, 77, 77, 255}},
        {"A8L8",
         masked(kDdpfLuminance | kDdpfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00),
         {77, 99},
         {77, 77, 77, 99}},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PBytes file = WriteDds(1, 1, c.format, c.pixel);
        PImage image;
        std::string error;
        ASSERT_TRUE(DecodeDds(file.data(), file.size(), image, &error)) << error;
        EXPECT_EQ(image.pixels, std::vector<uint8_t>(c.rgba.begin(), c.rgba.end())) << Describe(image);
    }
}

TEST(ImageDds, BrokenFilesAreRefusedWithAReason)
{
    PDdsFormat dxt1;
    dxt1.fourCC = FourCC("DXT1");
    // An 8x8 DXT1 image is 2x2 blocks of 8 bytes, hence 32 bytes of zeros.
    const PBytes good = WriteDds(8, 8, dxt1, PBytes(32, 0));
    // Writes a 32-bit value little-endian over a copy of good.
    auto patch32 = [&](size_t at, uint32_t value)
    {
        PBytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    struct PCase
    {
        const char* name;
        PBytes file;
        const char* reason;
    };
    // Offsets follow the DDS layout after the 4-byte signature: header size at 4, height at 12,
    // width at 16, pixel-format flags at 80, FourCC at 84. The header is 124 bytes, so the file is
    // 128 bytes before pixels and a 100-byte cut is truncated.
    const PCase cases[] = {
        {"no signature", PBytes{'D', 'D', 'X', ' '}, "signature"},
        {"header cut short", PBytes(good.begin(), good.begin() + 100), "header is truncated"},
        {"wrong header size", patch32(4, 100), "header size is 100"},
        {"blocks cut short", PBytes(good.begin(), good.end() - 1), "pixel data is truncated"},
        {"huge image, few bytes", patch32(12, 16000), "pixel data is truncated"},
        {"larger than the limit", patch32(16, 100000), "too large"},
        {"no height", patch32(12, 0), "no pixels"},
        {"DX10 header", patch32(84, FourCC("DX10")), "DX10"},
        {"unknown compression", patch32(84, FourCC("ATI2")), "unsupported pixel format 'ATI2'"},
        {"no pixel format", patch32(80, 0), "unknown pixel format"},
        {"odd bit count",
         WriteDds(
             1, 1,
             []
             {
                 PDdsFormat f;
                 f.flags = kDdpfRgb;
                 f.bitCount = 12;
                 return f;
             }(),
             PBytes(4, 0)),
         "pixels of 12 bits"},
        {"uncompressed cut short",
         WriteDds(
             4, 4,
             []
             {
                 PDdsFormat f;
                 f.flags = kDdpfRgb;
                 f.bitCount = 32;
                 return f;
             }(),
             PBytes(63, 0)),
         "pixel data is truncated"},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PImage image;
        std::string error;
        EXPECT_FALSE(DecodeDds(c.file.data(), c.file.size(), image, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// ---- PNG and BMP (through stb_image) and JPG (through libjpeg-turbo).

void AppendTo(void* context, void* data, int size)
{
    // Callback for stb's write-to-function API: appends each chunk of encoded bytes to the PBytes
    // passed as context.
    auto* out = static_cast<PBytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST(ImageStb, PngAndBmpDecodeExactly)
{
    const std::vector<uint8_t> picture = Picture(true);
    const PBytes png = EncodePng(3, 2, picture.data());
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(DetectImageFormat(png.data(), png.size()), PImageFormat::Png);
    PImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image, &error)) << error;
    ExpectImage(image, 3, 2, picture);

    // A 24-bit BMP stores no alpha and decodes opaque; a 32-bit one keeps kPicture's alphas.
    for (int bits : {24, 32})
    {
        SCOPED_TRACE("BMP of " + std::to_string(bits) + " bits");
        const PBytes bmp = WriteBmp(3, 2, picture.data(), bits);
        EXPECT_EQ(DetectImageFormat(bmp.data(), bmp.size()), PImageFormat::Bmp);
        ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), image, &error)) << error;
        ExpectImage(image, 3, 2, Picture(bits == 32));
    }
}

TEST(ImageJpg, BaselineDecodesClose)
{
    // A flat 16x16 colour keeps JPG's lossy coding close to the source, so a small tolerance is
    // enough.
    std::vector<uint8_t> flat(16 * 16 * 4);
    for (size_t i = 0; i < flat.size(); i += 4)
    {
        flat[i] = 200;
        flat[i + 1] = 100;
        flat[i + 2] = 50;
        flat[i + 3] = 255;
    }
    PBytes jpg;
    // Quality 100 with 4 input components. JPG stores no alpha, so the decoded alpha must come
    // back as 255.
    ASSERT_TRUE(stbi_write_jpg_to_func(AppendTo, &jpg, 16, 16, 4, flat.data(), 100));
    EXPECT_EQ(DetectImageFormat(jpg.data(), jpg.size()), PImageFormat::Jpg);
    PImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(jpg.data(), jpg.size(), image, &error)) << error;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    EXPECT_NEAR(image.pixels[0], 200, 3);
    EXPECT_NEAR(image.pixels[1], 100, 3);
    EXPECT_NEAR(image.pixels[2], 50, 3);
    EXPECT_EQ(image.pixels[3], 255);
}

// A progressive file made by libjpeg-turbo's encoder: 24 x 16, red = 10 x, green = 15 y, blue = 128.
TEST(ImageJpg, ProgressiveFilesAndBrokenOnes)
{
    // Reads the fixture from the test-fixtures directory; ASSERT_FALSE below stops the test if the
    // file is missing.
    std::ifstream file(std::string(KORVANE_TEST_FIXTURES) + "/Render/progressive.jpg", std::ios::binary);
    const PBytes jpg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(jpg.empty());
    PImage image;
    std::string error;
    ASSERT_TRUE(DecodeJpg(jpg.data(), jpg.size(), image, &error)) << error;
    ASSERT_EQ(image.width, 24);
    ASSERT_EQ(image.height, 16);
    // Row 8, column 12: red 10·12 = 120, green 15·8 = 120, blue 128.
    const size_t at = (size_t(8) * 24 + 12) * 4;
    EXPECT_NEAR(image.pixels[at], 120, 12);
    EXPECT_NEAR(image.pixels[at + 1], 120, 12);
    EXPECT_NEAR(image.pixels[at + 2], 128, 12);
    EXPECT_EQ(image.pixels[at + 3], 255);

    // A file cut short fails, whichever scan it ends in: it would draw the missing ones grey.
    for (size_t cut : {jpg.size() - 2, jpg.size() / 2, size_t(200), size_t(4)})
    {
        // Cuts run from dropping only the two-byte end marker down to 4 bytes, inside the headers.
        // Each one must fail with a message and no pixels.
        SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
        EXPECT_FALSE(DecodeJpg(jpg.data(), cut, image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
    }

    // A frame header claiming 20000 x 20000 is refused before decoding.
    PBytes huge = jpg;
    // Finds the first baseline or progressive frame header (FF C0 or FF C2). Its height sits
    // big-endian at i+5 and its width at i+7; the loop bound keeps i+8 inside the buffer.
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2))
        {
            huge[i + 5] = huge[i + 7] = 0x4E;
            huge[i + 6] = huge[i + 8] = 0x20;
            break;
        }
    EXPECT_FALSE(DecodeJpg(huge.data(), huge.size(), image, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // Ten bytes: a start-of-image marker, then junk. The error must begin with the "JPG: " prefix.
    EXPECT_FALSE(DecodeJpg("\xFF\xD8\xFFgarbage", 10, image, &error));
    EXPECT_EQ(error.rfind("JPG: ", 0), 0u) << error;
}

// A damaged baseline file fails with the decoder's warning as the reason, where the decoder alone would draw
// the lost blocks grey or shifted. Damage that decodes without a warning (flipped bits inside a segment)
// can't be told from a picture.
TEST(ImageJpg, DamagedFilesFailWithTheReason)
{
    // A gradient with an XOR pattern in blue gives the encoder real detail, so the scan is long
    // enough to damage in its middle.
    std::vector<uint8_t> picture(32 * 32 * 4);
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 32; ++x)
        {
            uint8_t* p = &picture[(y * 32 + x) * 4];
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(y * 8);
            p[2] = uint8_t((x ^ y) * 8);
            p[3] = 255;
        }
    PBytes jpg;
    ASSERT_TRUE(stbi_write_jpg_to_func(AppendTo, &jpg, 32, 32, 4, picture.data(), 90));
    size_t scan = 0;
    // Locates the first start-of-scan marker (FF DA); the entropy-coded data follows it.
    for (size_t i = 2; i + 1 < jpg.size() && !scan; ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    // Halfway between the scan marker and the end of the file. withMarker overwrites two bytes
    // there with a marker.
    const size_t middle = scan + (jpg.size() - scan) / 2;
    auto withMarker = [&](uint8_t marker)
    {
        PBytes file = jpg;
        file[middle] = 0xFF;
        file[middle + 1] = marker;
        return file;
    };
    PBytes junk = jpg;
    // Three zero bytes just before the scan marker, which the decoder reports as extraneous bytes.
    junk.insert(junk.begin() + long(scan), {0, 0, 0});

    PImage image;
    std::string error;
    // The undamaged file must decode, so every failure below comes from the damage alone.
    ASSERT_TRUE(DecodeJpg(jpg.data(), jpg.size(), image, &error)) << error;
    EXPECT_EQ(image.pixels.size(), size_t(32) * 32 * 4);

    struct PCase
    {
        const char* name;
        PBytes file;
        const char* reason;
    };
    const PCase cases[] = {
        {"cut in the middle of the scan", PBytes(jpg.begin(), jpg.begin() + long(middle)),
         "JPG: Premature end of JPEG file"},
        {"end marker missing", PBytes(jpg.begin(), jpg.end() - 2), "JPG: Premature end of JPEG file"},
        {"cut in the headers", PBytes(jpg.begin(), jpg.begin() + long(scan) / 2), "JPG: "},
        {"end marker inside the scan", withMarker(0xD9),
         "JPG: Corrupt JPEG data: premature end of data segment"},
        {"restart marker the file doesn't have", withMarker(0xD3),
         "JPG: Corrupt JPEG data: premature end of data segment"},
        {"junk before the scan", junk, "JPG: Corrupt JPEG data: 3 extraneous bytes before marker 0xda"},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), image, &error));
        // rfind with position 0 tests that the message starts with the expected reason.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// stb_image reads zeros past the end of a BMP: every row it reads must be in the file, or the file fails.
TEST(ImageStb, BmpCutShortIsRefused)
{
    const std::vector<uint8_t> picture = Picture(true);
    struct PCase
    {
        const char* name;
        int bits;
        size_t cut;         // bytes taken off the end
        const char* reason; // nullptr: decodes to the picture
    };
    // 3 pixels a row: 9 bytes and 3 of padding at 24 bits, 12 and none at 32; 78 bytes in all.
    const PCase cases[] = {
        {"whole", 24, 0, nullptr},
        {"padding of the last row missing", 24, 3, nullptr},
        {"last pixel byte missing", 24, 4, "BMP: corrupt data: the pixel data is truncated (74 of 75"},
        {"last byte missing", 32, 1, "BMP: corrupt data: the pixel data is truncated (77 of 78"},
        {"no pixels at all", 32, 24, "BMP: corrupt data: the pixel data is truncated (54 of 78"},
        {"header cut short", 24, 40, "BMP: corrupt data: the header is truncated"},
        {"file header only", 24, 78 - 14, "BMP: corrupt data: the header is truncated"},
    };
    // At 24 bits a row is 9 bytes plus 3 of padding, so pixel data ends at byte 54 + 12 + 9 = 75.
    // A 3-byte cut still decodes, while a 4-byte cut leaves 74 of 75.
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PBytes bmp = WriteBmp(3, 2, picture.data(), c.bits);
        PImage image;
        std::string error;
        const bool ok = DecodeImage(bmp.data(), bmp.size() - c.cut, image, &error);
        if (!c.reason)
        {
            ASSERT_TRUE(ok) << error;
            ExpectImage(image, 3, 2, Picture(c.bits == 32));
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// A BMP whose height is negative keeps its rows top-down: the same picture as the bottom-up file.
TEST(ImageStb, TopDownBmpDecodesAsTheBottomUpOne)
{
    for (const int bits : {24, 32})
    {
        SCOPED_TRACE(bits);
        // Starts from the bottom-up file, whose 54-byte header puts pixel rows at offset 54.
        const PBytes bottomUp = WriteBmp(3, 2, Picture(true).data(), bits);
        PBytes topDown = bottomUp;
        const int32_t height = -2;
        // Offset 22 holds the info header's height; a negative value marks top-down rows. memcpy
        // writes it in host byte order.
        std::memcpy(topDown.data() + 22, &height, 4);
        const size_t stride = 12; // 3 pixels and the padding to 4 bytes, at both depths
        // Swaps the two 12-byte rows, so the file's first row is now the picture's top row.
        std::copy(bottomUp.begin() + 54, bottomUp.begin() + 54 + stride, topDown.begin() + 54 + stride);
        std::copy(bottomUp.begin() + 54 + stride, bottomUp.end(), topDown.begin() + 54);
        PImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(topDown.data(), topDown.size(), image, &error)) << error;
        ExpectImage(image, 3, 2, Picture(bits == 32));
        // In a top-down file the missing bytes belong to the picture's bottom row, which must
        // still be refused.
        EXPECT_FALSE(DecodeImage(topDown.data(), topDown.size() - 4, image, &error)) << "cut short";
    }
}

TEST(ImageStb, BrokenFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> picture = Picture(true);
    const PBytes png = EncodePng(3, 2, picture.data());
    const PBytes bmp = WriteBmp(3, 2, picture.data(), 24);
    PImage image;
    std::string error;

    // Half a PNG must fail with some message.
    EXPECT_FALSE(DecodePng(png.data(), png.size() / 2, image, &error)) << "cut in half";
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodePng(bmp.data(), bmp.size(), image, &error)) << "a BMP is not a PNG";
    EXPECT_NE(error.find("no signature"), std::string::npos) << error;
    EXPECT_FALSE(DecodeBmp(bmp.data(), 20, image, &error)) << "header cut short";

    // A PNG whose header claims 17000 x 1000: refused before any pixel memory is taken.
    PBytes huge = png;
    // Width and height are stored big-endian in the IHDR chunk at offsets 16 and 20.
    const uint8_t width[4] = {0, 0, 0x42, 0x68}, height[4] = {0, 0, 0x03, 0xE8};
    std::copy(width, width + 4, huge.begin() + 16);
    std::copy(height, height + 4, huge.begin() + 20);
    EXPECT_FALSE(DecodePng(huge.data(), huge.size(), image, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // Within the limits but with far too little data behind the header: a clean failure.
    const uint8_t large[4] = {0, 0, 0x0F, 0xA0};
    // Sets a width and height that pass the size check while far too little compressed data
    // follows. This must fail without leaving pixels behind.
    std::copy(large, large + 4, huge.begin() + 16);
    std::copy(large, large + 4, huge.begin() + 20);
    EXPECT_FALSE(DecodePng(huge.data(), huge.size(), image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(image.pixels.empty());

    // A GIF signature is not a format DecodeImage reads. A null pointer with size 0 gets the fixed
    // empty-file message.
    EXPECT_FALSE(DecodeImage("GIF89a", 6, image, &error));
    EXPECT_NE(error.find("not an image format we read"), std::string::npos) << error;
    EXPECT_FALSE(DecodeImage(nullptr, 0, image, &error));
    EXPECT_EQ(error, "the file is empty");
}
} // namespace
