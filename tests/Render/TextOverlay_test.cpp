/*
 * Tests the text overlay on a headless GL device: each test gets a fresh device from CPRenderTest,
 * then a 16-point font from kStatisticsFontPath, draws between BeginScene and EndScene, reads the
 * back buffer and counts lit pixels inside rectangles. The checks cover where glyphs land,
 * clipping to the given rectangle, line breaks, text colour, Cyrillic text in cp1251, the device
 * states being put back after drawing, and the failure on a missing font.
 */
#include "RenderTestSupport.h"

#include "Render/TextOverlay.h"
#include "core/TextCodec.h"

namespace
{
using namespace rendertest;

class TextOverlayTest : public CPRenderTest
{
protected:
    void SetUp() override
    {
        CPRenderTest::SetUp();
        // The base SetUp may skip the test or fail while creating the device; in either case there
        // is no device to make a font on.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(text.Create(*device, kStatisticsFontPath, 16, &error)) << error;
    }
    void TearDown() override
    {
        // Released before the base tear-down, which polls for GL errors and then drops the device.
        text.Release();
        CPRenderTest::TearDown();
    }

    // Pixels brighter than the background inside [x0, x1) x [y0, y1).
    static int CountLit(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                lit += PixelAt(rgba, kWidth, x, y).g > 64;
        return lit;
    }

    CPTextOverlay text;
};

// The statistics line as the renderer draws it: white, at (20, 0), clipped to (20, 0) - (1000, 600).
TEST_F(TextOverlayTest, StatisticsLineIsDrawn)
{
    const std::string line = "FPS: 60.00 (320x240x32), 12";
    device->Clear(0xFF000000, 1.0f);
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(text.DrawText({20, 0, 1000, 600}, line, 0xFFFFFFFF), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // With the rectangle starting at x = 20, a width between 200 and 300 (kWidth - 20) means the
    // line fits the window.
    const int width = text.MeasureLine(line), height = text.GetLineHeight();
    EXPECT_GT(width, 200);
    EXPECT_LT(width, kWidth - 20);
    EXPECT_GE(height, 16);
    EXPECT_LE(height, 20);
    EXPECT_GT(CountLit(rgba, 20, 0, 20 + width, height), 300) << "the glyphs are there";
    EXPECT_EQ(CountLit(rgba, 0, 0, 20, kHeight), 0) << "nothing left of the rectangle";
    EXPECT_EQ(CountLit(rgba, 0, height, kWidth, kHeight), 0) << "nothing below the line";
    // The 'F' starts the line with a vertical stem in the first glyph cell.
    EXPECT_GT(CountLit(rgba, 20, 0, 20 + width / int(line.size()), height), 12);
    ExpectMatchesReference(rgba, kWidth, kHeight, "statistics_text");
}

TEST_F(TextOverlayTest, ColourClippingLinesAndCyrillic)
{
    device->Clear(0xFF000000, 1.0f);
    ASSERT_EQ(device->BeginScene(), P_OK);
    // The rectangle is 50 pixels wide, narrower than twenty W's, so the first line is cut at x =
    // 60; "\n" puts "second" one line height below.
    ASSERT_EQ(text.DrawText({10, 40, 60, 600}, "WWWWWWWWWWWWWWWWWWWW\nsecond", 0xFF00FF00), P_OK);
    ASSERT_EQ(text.DrawText({10, 120, 300, 600}, "Счёт: 100"_cp1251, 0xFFFF00FF), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    const int line = text.GetLineHeight();
    EXPECT_GT(CountLit(rgba, 10, 40, 60, 40 + line), 50);
    // Rows 0 to 120 hold both green lines; the magenta text begins at y = 120.
    EXPECT_EQ(CountLit(rgba, 60, 0, kWidth, 120), 0) << "clipped at the right edge";
    EXPECT_GT(CountLit(rgba, 10, 40 + line, 60, 40 + 2 * line), 20) << "the second line";
    // Green text is green only.
    bool onlyGreen = true;
    for (int y = 40; y < 40 + line; ++y)
        for (int x = 10; x < 60; ++x)
            onlyGreen = onlyGreen && PixelAt(rgba, kWidth, x, y).r == 0 && PixelAt(rgba, kWidth, x, y).b == 0;
    EXPECT_TRUE(onlyGreen);
    // Cyrillic letters have glyphs (magenta: red and blue lit).
    int magenta = 0;
    for (int y = 120; y < 120 + line; ++y)
        for (int x = 10; x < 10 + 4 * 10; ++x)
            magenta += PixelAt(rgba, kWidth, x, y).r > 64 && PixelAt(rgba, kWidth, x, y).b > 64;
    EXPECT_GT(magenta, 40);
}

TEST_F(TextOverlayTest, LeavesTheDeviceStatesAsTheyWere)
{
    // One cell of one pixel, both colours equal: a 1 x 1 texture.
    auto texture = MakeTexture(Checkerboard(1, 1, std::array<uint8_t, 4>{1, 2, 3, 4}.data(),
                                            std::array<uint8_t, 4>{1, 2, 3, 4}.data()));
    device->SetTexture(0, texture.get());
    device->SetRenderState(kRsSrcBlend, kBlendDestColor);
    device->SetSamplerState(0, kSampMinFilter, kTexfLinear);
    const PMatrix view = GameView();
    device->SetTransform(kTsView, view.Data());
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(text.DrawText({0, 0, 100, 100}, "text", 0xFFFFFFFF), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    EXPECT_EQ(device->GetTexture(0), texture.get());
    EXPECT_EQ(device->GetRenderState(kRsSrcBlend), uint32_t(kBlendDestColor));
    // States the test did not set must also read as it expects them: depth test on, lighting on,
    // blending off.
    EXPECT_EQ(device->GetRenderState(kRsZEnable), uint32_t(kZbTrue));
    EXPECT_EQ(device->GetRenderState(kRsLighting), 1u);
    EXPECT_EQ(device->GetRenderState(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(device->GetSamplerState(0, kSampMinFilter), uint32_t(kTexfLinear));
    float m[16];
    device->GetTransform(kTsView, m);
    EXPECT_EQ(std::vector<float>(m, m + 16), std::vector<float>(view.Data(), view.Data() + 16));
}

TEST_F(TextOverlayTest, AMissingFontIsAnError)
{
    CPTextOverlay other;
    std::string error;
    EXPECT_FALSE(other.Create(*device, "/nonexistent/font.ttf", 16, &error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_FALSE(other.IsCreated());
    // An overlay whose Create failed refuses to draw.
    EXPECT_EQ(other.DrawText({0, 0, 10, 10}, "x", 0xFFFFFFFF), P_INVALID_CALL);
}
} // namespace
