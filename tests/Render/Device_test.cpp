#include "RenderTestSupport.h"

namespace
{
using namespace rendertest;

class DeviceTest : public CPRenderTest
{
protected:
    // A quad from (x0, y0) to (x1, y1) in interface pixels, unlit, in one colour.
    void DrawInterfaceQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f)
    {
        const PRenderVertex v[6] = {Vertex(x0, y0, z, colour, 0, 0), Vertex(x1, y0, z, colour, 1, 0),
                                    Vertex(x1, y1, z, colour, 1, 1), Vertex(x0, y0, z, colour, 0, 0),
                                    Vertex(x1, y1, z, colour, 1, 1), Vertex(x0, y1, z, colour, 0, 1)};
        ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 2, v), P_OK);
    }
};

TEST_F(DeviceTest, ClearFillsTheBackBuffer)
{
    ASSERT_EQ(device->Clear(0xFF336699, 1.0f), P_OK);
    const auto rgba = Read();
    ASSERT_EQ(rgba.size(), size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 0, 0), 0x33, 0x66, 0x99, 0));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, kWidth - 1, kHeight - 1), 0x33, 0x66, 0x99, 0));
}

// The interface camera maps pixel (x, y) to the pixel whose centre Direct3D 9 puts at integer coordinates:
// a quad from (10, 10) to (20, 20) covers exactly the pixels 10 ... 19 in both directions.
TEST_F(DeviceTest, OrthographicQuadCoversExactPixels)
{
    device->Clear(0xFF000000, 1.0f);
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsCullMode, kCullNone);
    ASSERT_EQ(device->BeginScene(), P_OK);
    DrawInterfaceQuad(10, 10, 20, 20, 0xFFFFFFFF);
    DrawInterfaceQuad(30, 5, 31, 6, 0xFFFF0000); // a single pixel at (30, 5)
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const PPixel p = PixelAt(rgba, kWidth, x, y);
            const bool inQuad = x >= 10 && x < 20 && y >= 10 && y < 20;
            const bool onDot = x == 30 && y == 5;
            const int r = inQuad || onDot ? 255 : 0, g = inQuad ? 255 : 0;
            EXPECT_TRUE(Near(p, r, g, g, 0)) << "pixel (" << x << ", " << y << ") is " << ToString(p);
        }
}
} // namespace
