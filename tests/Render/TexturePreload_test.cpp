#include "Render/TexturePreload.h"

#include "Render/Device/Device.h" // Required for: MakeTextureMipLevels()
#include "tests/TestSupport.h"
#include "tools/common/Tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TexturePreloadTest = CPScratchDirTest;

std::string Tga(int width, int height)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 40), uint8_t(255 - i * 20), uint8_t(i * 7), uint8_t(128 + i)});
    return EncodeTgaRgba(width, height, rgba.data());
}

// The worker reads and decodes as a texture load does: the pictures it hands out are what DecodeImage and
// MakeTextureMipLevels make of the file. What it can't read or decode is left to the load: no picture and
// no message, so that the load reports it in its own time.
TEST_F(TexturePreloadTest, HandsOutWhatTheLoadWouldDecodeAndLeavesFailuresToIt)
{
    WriteDiskFile("Data/Textures/square.tga", Tga(4, 2));
    WriteDiskFile("Data/Textures/odd.tga", Tga(3, 2));
    WriteDiskFile("Data/Textures/junk.tga", std::string_view("not a picture"));
    struct PCase
    {
        const char* name;
        bool decoded;
        size_t mipLevels;
    };
    const PCase cases[] = {
        {"square.tga", true, 2}, // 2 x 1, 1 x 1
        {"odd.tga", true, 0},    // the driver makes the levels of a side that is no power of two
        {"junk.tga", false, 0},
        {"missing.tga", false, 0},
    };
    CPTexturePreload preload;
    preload.Start({"square.tga", "odd.tga", "junk.tga", "missing.tga"});
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PDecodedTexture texture;
        ASSERT_EQ(preload.Take(c.name, texture), c.decoded);
        if (!c.decoded)
            continue;
        const std::string file = ReadDiskFile(std::string("Data/Textures/") + c.name);
        PImage expected;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), expected));
        EXPECT_EQ(texture.image.width, expected.width);
        EXPECT_EQ(texture.image.height, expected.height);
        EXPECT_EQ(texture.image.pixels, expected.pixels);
        const std::vector<PImage> mips = MakeTextureMipLevels(expected);
        ASSERT_EQ(texture.mips.size(), c.mipLevels);
        for (size_t i = 0; i < mips.size(); ++i)
            EXPECT_EQ(texture.mips[i].pixels, mips[i].pixels) << "level " << i + 1;
    }
    EXPECT_TRUE(log.empty()) << log.front().second;
}

TEST_F(TexturePreloadTest, EachPictureIsHandedOutOnceAndOnlyWhenAskedFor)
{
    WriteDiskFile("Data/Textures/a.tga", Tga(2, 2));
    WriteDiskFile("Data/Textures/b.tga", Tga(2, 2));
    CPTexturePreload preload;
    preload.Start({"a.tga"});
    PDecodedTexture texture;
    EXPECT_FALSE(preload.Take("b.tga", texture)) << "not asked for";
    EXPECT_TRUE(preload.Take("a.tga", texture));
    EXPECT_FALSE(preload.Take("a.tga", texture)) << "taken already";
    // A new start drops what the last one decoded; after Finish nothing is left.
    preload.Start({"a.tga", "b.tga"});
    preload.Finish();
    EXPECT_FALSE(preload.Take("b.tga", texture));
}
} // namespace
