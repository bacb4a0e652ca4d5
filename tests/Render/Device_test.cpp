/*
 * Tests the GL device that keeps Direct3D 9's fixed-function model: creation and its context,
 * clears, where pixels and texels land, culling, per-vertex lighting, texture stage and alpha
 * operations, depth and blending, sampler addressing, the brightness table, buffer locks with and
 * without mapped buffers, loss and reset, refused draws, state caching, the programs that states
 * choose, textures from image files, and state checks. Each test draws into the back buffer with
 * the shared render test helpers, reads it back with Read, and checks pixels with Near against
 * values worked out from the formula under test, or a whole picture against a stored reference.
 */
#include "RenderTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using namespace rendertest;

using DeviceTest = CPRenderTest;

// Texels are RGBA in row order and must number width times height; SolidImage(2, 1, ...) gives two
// texels side by side.
PImage SolidImage(int width, int height, const std::vector<std::array<uint8_t, 4>>& texels)
{
    PImage image;
    image.width = width;
    image.height = height;
    for (const auto& t : texels)
        image.pixels.insert(image.pixels.end(), t.begin(), t.end());
    return image;
}

// Owns both buffers, so they are destroyed when the PMesh goes away; the counts are what Draw
// needs.
struct PMesh
{
    std::unique_ptr<CPDeviceVertexBuffer> vertices;
    std::unique_ptr<CPDeviceIndexBuffer> indices;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// Creates buffers of exactly the data's size, with 2 bytes per 16-bit index, and fills each
// through a lock at offset 0 with size 0, which takes the buffer from the offset to its end
// (BufferLockRanges shows Lock(60, 0) succeeding on 64 bytes).
PMesh Upload(CPDevice& device, const std::vector<PVertex>& vertices, const std::vector<uint16_t>& indices)
{
    PMesh mesh;
    mesh.vertices = device.CreateVertexBuffer(uint32_t(vertices.size() * sizeof(PVertex)));
    mesh.indices = device.CreateIndexBuffer(uint32_t(indices.size() * 2));
    EXPECT_TRUE(mesh.vertices && mesh.indices);
    void* v = mesh.vertices->Lock(0, 0);
    std::memcpy(v, vertices.data(), vertices.size() * sizeof(PVertex));
    EXPECT_EQ(mesh.vertices->Unlock(), P_OK);
    void* i = mesh.indices->Lock(0, 0);
    std::memcpy(i, indices.data(), indices.size() * 2);
    EXPECT_EQ(mesh.indices->Unlock(), P_OK);
    mesh.vertexCount = uint32_t(vertices.size());
    mesh.indexCount = uint32_t(indices.size());
    return mesh;
}

// Binds the mesh and draws it as one triangle list. The arguments follow Direct3D's order: base
// vertex 0, lowest index 0, the vertex count, start index 0, then indexCount / 3 triangles, so six
// indices give two triangles.
PStatus Draw(CPDevice& device, const PMesh& mesh)
{
    device.SetStreamSource(mesh.vertices.get());
    device.SetIndices(mesh.indices.get());
    return device.DrawIndexedPrimitive(kPtTriangleList, 0, 0, mesh.vertexCount, 0, mesh.indexCount / 3);
}

TEST_F(DeviceTest, TheContextBelongsToTheMainWindow)
{
    // The render test fixture has already made the context, and asking again keeps it and
    // succeeds.
    EXPECT_TRUE(HasGLContext());
    EXPECT_TRUE(CreateGLContext()) << "a second request keeps the context there is";
    EXPECT_TRUE(MakeGLContextCurrent());
    int32_t width = 0, height = 0;
    // The drawable has the size of the main window, which is also the size of the back buffer the
    // tests read.
    GetGLDrawableSize(width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_GE(device->GetMaxTextureSize(), 2048);
    EXPECT_EQ(device->Create(PDeviceSettings()), P_FAIL) << "created already";
    EXPECT_TRUE(device->IsCreated());
    // A second device given a zero width fails to create and names the problem in its error text.
    CPDevice other;
    PDeviceSettings bad;
    bad.width = 0;
    std::string error;
    EXPECT_EQ(other.Create(bad, &error), P_FAIL);
    EXPECT_NE(error.find("back buffer size"), std::string::npos) << error;
}

TEST_F(DeviceTest, ClearFillsTheBackBuffer)
{
    // Colours are ARGB: 0xFF336699 has red 0x33, green 0x66 and blue 0x99, which the read-back
    // picture must show at both corners.
    ASSERT_EQ(device->Clear(0xFF336699, 1.0f), P_OK);
    const auto rgba = Read();
    ASSERT_EQ(rgba.size(), size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 0, 0), 0x33, 0x66, 0x99, 0));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, kWidth - 1, kHeight - 1), 0x33, 0x66, 0x99, 0));
}

// Direct3D 9 puts pixel centres on integer coordinates: with the interface camera a quad from (10, 10) to
// (20, 20) covers exactly the pixels 10 ... 19 in both directions, and a texture drawn 1:1 at integer
// positions lands half a texel off (each pixel samples a texel corner).
TEST_F(DeviceTest, OrthographicQuadCoversExactPixels)
{
    device->Clear(0xFF000000, 1.0f);
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    ASSERT_EQ(device->BeginScene(), P_OK);
    DrawQuad(10, 10, 20, 20, 0xFFFFFFFF);
    DrawQuad(30, 5, 31, 6, 0xFFFF0000); // a single pixel at (30, 5)
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const PPixel p = PixelAt(rgba, kWidth, x, y);
            const bool inQuad = x >= 10 && x < 20 && y >= 10 && y < 20;
            const bool onDot = x == 30 && y == 5;
            // White has equal green and blue, and red and black have both at zero, so one value
            // serves green and blue for every expected colour.
            const int r = inQuad || onDot ? 255 : 0, g = inQuad ? 255 : 0;
            EXPECT_TRUE(Near(p, r, g, g, 0)) << "pixel (" << x << ", " << y << ") is " << ToString(p);
        }
}

TEST_F(DeviceTest, TexelsDrawnOneToOneWithTheHalfPixelShift)
{
    // Four texels in a row: red, green, blue, white; linear filtering.
    auto texture = MakeTexture(
        SolidImage(4, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}));
    device->Clear(0xFF000000, 1.0f);
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    device->SetTexture(0, texture.get());
    device->SetSamplerState(0, kSampMinFilter, kTexfLinear);
    device->SetSamplerState(0, kSampMagFilter, kTexfLinear);
    device->SetSamplerState(0, kSampAddressU, kTaddressClamp);
    ASSERT_EQ(device->BeginScene(), P_OK);
    DrawQuad(0, 0, 4, 1, 0xFFFFFFFF);              // integer corners: pixels sample between texels
    DrawQuad(-0.5f, 1.5f, 3.5f, 2.5f, 0xFFFFFFFF); // shifted by half a pixel: exact texels on row 2
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // Row 0, pixel 1 samples u = 0.25, the boundary of texels 0 and 1: half red, half green.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 1, 0), 128, 128, 0, 3)) << ToString(PixelAt(rgba, kWidth, 1, 0));
    // Shifted half a pixel, the quad runs from x = -0.5 to 3.5, so pixel x samples u = (x + 0.5) /
    // 4: pixel 0 samples 0.125 and pixel 2 samples 0.625, the middles of texels 0 and 2, which
    // gives pure colours.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 0, 2), 255, 0, 0, 1)) << ToString(PixelAt(rgba, kWidth, 0, 2));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 1, 2), 0, 255, 0, 1)) << ToString(PixelAt(rgba, kWidth, 1, 2));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 2, 2), 0, 0, 255, 1)) << ToString(PixelAt(rgba, kWidth, 2, 2));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 3, 2), 255, 255, 255, 1)) << ToString(PixelAt(rgba, kWidth, 3, 2));
}

// Under the game camera (+Y down the screen) the triangle (-4,-2) (-1,-2) (-4,1) runs clockwise on the
// screen (right along the top, then down to the left) and (1,-2) (1,1) (4,-2) counter-clockwise (down,
// then up to the right). Culling drops the winding its state names: the default kCullCCW keeps only the
// clockwise red one, kCullCW only the counter-clockwise green one, kCullNone both.
TEST_F(DeviceTest, CullingFollowsTheWindingOnTheScreen)
{
    const PVertex clockwise[3] = {Vertex(-4, -2, 0, 0xFFFF0000), Vertex(-1, -2, 0, 0xFFFF0000),
                                  Vertex(-4, 1, 0, 0xFFFF0000)};
    const PVertex counterClockwise[3] = {Vertex(1, -2, 0, 0xFF00FF00), Vertex(1, 1, 0, 0xFF00FF00),
                                         Vertex(4, -2, 0, 0xFF00FF00)};
    int cwX, cwY, ccwX, ccwY;
    // The centroids: (-4 - 1 - 4) / 3 = -3 and (-2 - 2 + 1) / 3 = -1 for the clockwise triangle,
    // and (1 + 1 + 4) / 3 = 2 and -1 for the other. Sampled there, each pixel shows whether its
    // triangle survived culling.
    ProjectToPixel({-3, -1, 0}, GameView(), GameProjection(), kWidth, kHeight, cwX, cwY);
    ProjectToPixel({2, -1, 0}, GameView(), GameProjection(), kWidth, kHeight, ccwX, ccwY);
    // Both centroids are above the middle of the screen: world -Y is up.
    ASSERT_LT(cwY, kHeight / 2);
    // The clockwise triangle lies left of the middle and the other right of it, so the two samples
    // cannot fall on the same triangle.
    ASSERT_LT(cwX, kWidth / 2);
    ASSERT_GT(ccwX, kWidth / 2);

    struct PCase
    {
        uint32_t cullMode;
        bool clockwiseDrawn;
        bool counterClockwiseDrawn;
    };
    for (const PCase& c :
         {PCase{kCullCCW, true, false}, PCase{kCullCW, false, true}, PCase{kCullNone, true, true}})
    {
        SCOPED_TRACE("cull mode " + std::to_string(c.cullMode));
        device->Clear(0xFF000000, 1.0f);
        // Matrices and states are set again for each mode, after the clear and before the scene.
        SetMatrices(MatrixIdentity(), GameView(), GameProjection());
        device->SetRenderState(kRsLighting, 0);
        device->SetRenderState(kRsCullMode, c.cullMode);
        ASSERT_EQ(device->BeginScene(), P_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 1, clockwise), P_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 1, counterClockwise), P_OK);
        ASSERT_EQ(device->EndScene(), P_OK);
        const auto rgba = Read();
        // Red is checked where the clockwise triangle should be and green where the other should
        // be; a culled triangle leaves the black clear.
        EXPECT_TRUE(Near(PixelAt(rgba, kWidth, cwX, cwY), c.clockwiseDrawn ? 255 : 0, 0, 0));
        EXPECT_TRUE(Near(PixelAt(rgba, kWidth, ccwX, ccwY), 0, c.counterClockwiseDrawn ? 255 : 0, 0));
        // Only the default mode is also compared with a whole stored picture.
        if (c.cullMode == kCullCCW)
            ExpectMatchesReference(rgba, kWidth, kHeight, "cull_ccw");
    }
}

// Vertex lighting against its formula: a quad facing the camera (normal towards the eye), white vertex
// colours, the colour at the middle of the screen. Lighting is computed per vertex and the four corners
// (+-3, +-3, 0) are lit alike, so the middle shows what the formula gives at a corner.
TEST_F(DeviceTest, LightingFollowsTheFixedFunctionFormula)
{
    auto directional = [](PVector3 direction, PColorValue diffuse)
    {
        PLight light;
        light.type = kLightDirectional;
        light.direction = direction;
        light.diffuse = diffuse;
        return light;
    };
    auto point = [](PVector3 position, PColorValue diffuse, float a0, float a1, float a2, float range)
    {
        PLight light;
        light.type = kLightPoint;
        light.position = position;
        light.diffuse = diffuse;
        light.attenuation0 = a0;
        light.attenuation1 = a1;
        light.attenuation2 = a2;
        light.range = range;
        return light;
    };
    struct PCase
    {
        const char* name;
        std::function<void(CPDevice&)> setup;
        int r, g, b;
    };
    // A direction at 45 degrees between +X and -Z, whose cosine with the normal is sqrt(0.5),
    // about 0.707; full white then gives 255 x 0.707, about 180.
    const float diagonal = std::sqrt(0.5f);
    // A corner is sqrt(43) from a light at (0, 0, 5), which it sees at cos = 5 / sqrt(43).
    const float cornerDistance = std::sqrt(43.0f), cornerCos = 5 / cornerDistance;
    // Quadratic attenuation 1/25 at distance sqrt(43) divides the light by 43/25, so a corner gets
    // 255 x 0.762 x 25/43, about 113.
    const int quadratic = int(255 * cornerCos / (cornerDistance * cornerDistance / 25) + 0.5f);
    // Attenuation 1 + 0.2 d with d about 6.56 comes to about 2.31, so a corner keeps 0.762 / 2.31,
    // about 0.33, of the light's colour: about 84 in a full channel.
    const float linear = cornerCos / (1 + 0.2f * cornerDistance);
    // The highlight: half vector of the light (towards +Z) and the direction from a corner to the eye.
    const PVector3 toEye = Normalize(PVector3{-3, -3, 14.5f});
    // The half vector adds the unit light vector (0, 0, 1) to toEye; with the normal along +Z, N.H
    // is the z of the normalized sum.
    const float nDotH = Normalize(PVector3{toEye.x, toEye.y, toEye.z + 1}).z;
    // 0.5 is the light's specular times the material's 1, and the power 20 is the material's.
    const int highlight = int(0.5f * std::pow(nDotH, 20.0f) * 255 + 0.5f);
    const PCase cases[] = {
        {"directional light straight on",
         [&](CPDevice& d)
         {
             // Diffuse (0.5, 0.25, 1) on a white vertex at cosine 1 gives 127.5, 63.75 and 255,
             // which round to 128, 64 and 255.
             d.SetLight(0, directional({0, 0, -1}, {0.5f, 0.25f, 1, 1}));
             d.LightEnable(0, true);
         },
         128, 64, 255},
        {"directional light at 45 degrees",
         [&](CPDevice& d)
         {
             d.SetLight(0, directional({diagonal, 0, -diagonal}, {1, 1, 1, 1}));
             d.LightEnable(0, true);
         },
         180, 180, 180},
        {"light from behind gives nothing",
         [&](CPDevice& d)
         {
             // A light travelling along +Z meets the quad from behind; the negative cosine is
             // clamped to zero.
             d.SetLight(0, directional({0, 0, 1}, {1, 1, 1, 1}));
             d.LightEnable(0, true);
         },
         0, 0, 0},
        {"global ambient times the material's ambient",
         [&](CPDevice& d)
         {
             PMaterial m;
             m.ambient = {1, 0.5f, 0, 1};
             d.SetMaterial(m);
             // Global ambient 0x80 = 128 times the material's ambient (1, 0.5, 0) gives 128, 64
             // and 0.
             d.SetRenderState(kRsAmbient, 0xFF808080);
         },
         128, 64, 0},
        {"point light with quadratic attenuation, 5 away",
         [&](CPDevice& d)
         {
             d.SetLight(0, point({0, 0, 5}, {1, 1, 1, 1}, 0, 0, 1.0f / 25, 100));
             d.LightEnable(0, true);
         },
         quadratic, quadratic, quadratic},
        {"point light with linear attenuation, 5 away",
         [&](CPDevice& d)
         {
             d.SetLight(0, point({0, 0, 5}, {1, 0.5f, 0.25f, 1}, 1, 0.2f, 0, 100));
             d.LightEnable(0, true);
         },
         int(255 * linear + 0.5f), int(127.5f * linear + 0.5f), int(63.75f * linear + 0.5f)},
        {"point light out of range",
         [&](CPDevice& d)
         {
             // The range 6.5 falls just short of the corners at sqrt(43), about 6.56, so no vertex
             // is lit. The middle, interpolated from the corners, is black even though it lies
             // only 5 from the light.
             d.SetLight(0, point({0, 0, 5}, {1, 1, 1, 1}, 1, 0, 0, 6.5f));
             d.LightEnable(0, true);
         },
         0, 0, 0},
        {"a light's ambient adds to the global ambient",
         [&](CPDevice& d)
         {
             PLight light = directional({0, 0, 1}, {0, 0, 0, 0});
             // With no diffuse light, the light's 0.25 ambient (63.75) adds to the global 0x40 =
             // 64, about 128 in every channel.
             light.ambient = {0.25f, 0.25f, 0.25f, 1};
             d.SetLight(3, light);
             d.LightEnable(3, true);
             PMaterial m;
             m.ambient = {1, 1, 1, 1};
             d.SetMaterial(m);
             d.SetRenderState(kRsAmbient, 0xFF404040);
         },
         128, 128, 128},
        {"two lights add up",
         [&](CPDevice& d)
         {
             d.SetLight(0, directional({0, 0, -1}, {0.25f, 0, 0, 1}));
             // Red 0.25 + 0.25 = 0.5 and green 0 + 0.5 = 0.5, so both come to 128.
             d.SetLight(1, directional({0, 0, -1}, {0.25f, 0.5f, 0, 1}));
             d.LightEnable(0, true);
             d.LightEnable(1, true);
         },
         128, 128, 0},
        {"disabled lights give nothing",
         [&](CPDevice& d)
         {
             d.SetLight(0, directional({0, 0, -1}, {1, 1, 1, 1}));
             d.LightEnable(0, true);
             // Only the last enable counts.
             d.LightEnable(0, false);
         },
         0, 0, 0},
        {"emissive material",
         [&](CPDevice& d)
         {
             PMaterial m;
             m.emissive = {0.2f, 0.4f, 0.6f, 1};
             // Emissive needs no light: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
             d.SetMaterial(m);
         },
         51, 102, 153},
        {"diffuse from the material instead of the vertex",
         [&](CPDevice& d)
         {
             PMaterial m;
             m.diffuse = {0, 1, 0, 1};
             d.SetMaterial(m);
             // The white vertex colour is ignored, and the material's green diffuse is lit at
             // cosine 1.
             d.SetRenderState(kRsDiffuseMaterialSource, kMcsMaterial);
             d.SetLight(0, directional({0, 0, -1}, {1, 1, 1, 1}));
             d.LightEnable(0, true);
         },
         0, 255, 0},
        {"colour vertex off: sources are the material",
         [&](CPDevice& d)
         {
             PMaterial m;
             m.diffuse = {0, 0, 1, 1};
             d.SetMaterial(m);
             // With vertex colours off every source is the material, so the blue diffuse shows
             // even though the source states keep their defaults.
             d.SetRenderState(kRsColorVertex, 0);
             d.SetLight(0, directional({0, 0, -1}, {1, 1, 1, 1}));
             d.LightEnable(0, true);
         },
         0, 0, 255},
        {"specular highlight at the middle",
         [&](CPDevice& d)
         {
             PLight light = directional({0, 0, -1}, {0, 0, 0, 0});
             light.specular = {0.5f, 0.5f, 0.5f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             PMaterial m;
             m.specular = {1, 1, 1, 1};
             m.power = 20;
             d.SetMaterial(m);
             d.SetRenderState(kRsSpecularMaterialSource, kMcsMaterial);
             // Specular is added only with this state on; the next case leaves it off and gets
             // black.
             d.SetRenderState(kRsSpecularEnable, 1);
         },
         highlight, highlight, highlight},
        {"specular off: no highlight",
         [&](CPDevice& d)
         {
             PLight light = directional({0, 0, -1}, {0, 0, 0, 0});
             light.specular = {0.5f, 0.5f, 0.5f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             PMaterial m;
             m.specular = {1, 1, 1, 1};
             m.power = 20;
             d.SetMaterial(m);
             d.SetRenderState(kRsSpecularMaterialSource, kMcsMaterial);
         },
         0, 0, 0},
        {"lighting off: the vertex colour", [&](CPDevice& d) { d.SetRenderState(kRsLighting, 0); }, 255, 255,
         255},
    };
    int cx = 0, cy = 0;
    // The world origin, which is the quad's middle.
    ProjectToPixel({0, 0, 0}, GameView(), GameProjection(), kWidth, kHeight, cx, cy);
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset returns every state to its default (SimulatedLossAndResetKeepWorking checks this),
        // so each case starts alike and no light or material carries over.
        ASSERT_EQ(device->Reset(), P_OK);
        SetMatrices(MatrixIdentity(), GameView(), GameProjection());
        // No culling, so the quad is drawn whichever way its triangles wind.
        device->SetRenderState(kRsCullMode, kCullNone);
        device->SetTextureStageState(0, kTssColorOp, kTopSelectArg2); // the lit colour alone
        // The case's own states are set after the common ones, so a case may override them.
        c.setup(*device);
        device->Clear(0xFF000000, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        const PVertex quad[6] = {Vertex(-3, -3, 0, 0xFFFFFFFF), Vertex(3, -3, 0, 0xFFFFFFFF),
                                 Vertex(3, 3, 0, 0xFFFFFFFF),   Vertex(-3, -3, 0, 0xFFFFFFFF),
                                 Vertex(3, 3, 0, 0xFFFFFFFF),   Vertex(-3, 3, 0, 0xFFFFFFFF)};
        ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 2, quad), P_OK);
        ASSERT_EQ(device->EndScene(), P_OK);
        const PPixel p = PixelAt(Read(), kWidth, cx, cy);
        EXPECT_TRUE(Near(p, c.r, c.g, c.b)) << "got " << ToString(p);
    }
}

// Draws one textured, lit sphere into the back buffer. Three tests read that picture or draw over
// it, one of them on a device first made with other settings.
class LitSceneTest : public CPRenderTest
{
protected:
    void DrawLitSphere()
    {
        std::vector<PVertex> vertices;
        std::vector<uint16_t> indices;
        MakeSphere(4.5f, 24, 32, 0xFFFFFFFF, vertices, indices);
        m_sphere = Upload(*device, vertices, indices);
        const uint8_t orange[4] = {240, 150, 40, 255}, blue[4] = {40, 70, 200, 255};
        m_texture = MakeTexture(Checkerboard(8, 16, orange, blue));

        // A turn of 0.4 about Y moves the checkerboard on the sphere's face; the lights and the
        // camera stay fixed.
        SetMatrices(MatrixRotationY(0.4f), GameView(), GameProjection());
        device->SetRenderState(kRsAmbient, 0xFF1E1E1E);
        PMaterial material;
        // A white material so that the lights' colours alone tint the texture.
        material.diffuse = material.ambient = material.specular = {1, 1, 1, 1};
        material.power = 20;
        device->SetMaterial(material);
        // Diffuse and specular come from the material, not from the vertex colours.
        device->SetRenderState(kRsDiffuseMaterialSource, kMcsMaterial);
        device->SetRenderState(kRsSpecularMaterialSource, kMcsMaterial);
        device->SetRenderState(kRsSpecularEnable, 1);

        PLight sun;
        sun.type = kLightDirectional;
        const float n = 1 / std::sqrt(3.0f);
        sun.direction = {n, n, -n}; // from the upper left, in front
        sun.diffuse = {0.9f, 0.85f, 0.8f, 1};
        sun.specular = {0.6f, 0.6f, 0.6f, 1};
        PLight lamp;
        lamp.type = kLightPoint;
        lamp.position = {6, 1, 5}; // right, a little below the middle, in front
        lamp.diffuse = {0.1f, 0.9f, 0.3f, 1};
        lamp.attenuation0 = 0.2f;
        lamp.attenuation1 = 0.1f;
        // Attenuation 0.2 + 0.1 d and a range of 30 keep the lamp reaching the whole sphere.
        lamp.range = 30;
        device->SetLight(0, sun);
        device->SetLight(1, lamp);
        device->LightEnable(0, true);
        device->LightEnable(1, true);

        device->SetTexture(0, m_texture.get());
        for (PSamplerState s : {kSampMinFilter, kSampMagFilter, kSampMipFilter})
            device->SetSamplerState(0, s, kTexfLinear);
        // The texture is modulated by the lit diffuse colour.
        device->SetTextureStageState(0, kTssColorOp, kTopModulate);
        device->SetTextureStageState(0, kTssColorArg1, kTaTexture);
        device->SetTextureStageState(0, kTssColorArg2, kTaDiffuse);

        device->Clear(0xFF000000, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        ASSERT_EQ(Draw(*device, m_sphere), P_OK);
        ASSERT_EQ(device->EndScene(), P_OK);
    }

    PMesh m_sphere;
    std::unique_ptr<CPDeviceTexture> m_texture;
};

// A textured sphere lit by a warm directional light from the upper left and a green point light on the
// right, with a specular highlight; the depth test keeps only the front half.
TEST_F(LitSceneTest, TexturedMeshWithDirectionalAndPointLight)
{
    DrawLitSphere();
    const auto rgba = Read();
    // Upper left is lit by the sun, the right edge greenish from the lamp, the bottom in shadow.
    int ux, uy, rx, ry, lx, ly;
    // Points on the front of the sphere of radius 4.5: 2.5² + 2.5² + 2.78² is about 20.25 = 4.5²,
    // and the other two check the same way. They lie at the upper left, on the right and at the
    // bottom.
    ProjectToPixel({-2.5f, -2.5f, 2.78f}, GameView(), GameProjection(), kWidth, kHeight, ux, uy);
    ProjectToPixel({4.2f, 0.6f, 1.5f}, GameView(), GameProjection(), kWidth, kHeight, rx, ry);
    ProjectToPixel({-1, 4.2f, 1.27f}, GameView(), GameProjection(), kWidth, kHeight, lx, ly);
    const PPixel upper = PixelAt(rgba, kWidth, ux, uy), right = PixelAt(rgba, kWidth, rx, ry);
    const PPixel lower = PixelAt(rgba, kWidth, lx, ly);
    // The sunlit upper left must be more than three times as bright, summed over its channels, as
    // the bottom.
    EXPECT_GT(upper.r + upper.g + upper.b, 3 * (lower.r + lower.g + lower.b))
        << ToString(upper) << ToString(lower);
    // The green lamp makes green the stronger channel on the right.
    EXPECT_GT(right.g, right.r) << ToString(right);
    ExpectMatchesReference(rgba, kWidth, kHeight, "lit_mesh");
}

// The same picture when depth is remapped in the shader instead of by glClipControl.
TEST_F(LitSceneTest, DepthRemappedInTheShaderGivesTheSamePicture)
{
    PDeviceSettings settings = DeviceSettings();
    // Without clip control the device remaps depth in its shaders, as UsesClipControl confirms
    // below.
    settings.useClipControl = false;
    ASSERT_NO_FATAL_FAILURE(CreateDevice(settings));
    EXPECT_FALSE(device->UsesClipControl());
    DrawLitSphere();
    ExpectMatchesReference(Read(), kWidth, kHeight, "lit_mesh", 6, 60);
}

// A half-transparent quad (source alpha, inverse source alpha) over the lit sphere, depth writes off.
TEST_F(LitSceneTest, AlphaBlendedQuadOverTheMesh)
{
    DrawLitSphere();
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsAlphaBlendEnable, 1);
    device->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    device->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    // Depth writes are off, so the quad leaves the depth buffer as the sphere left it.
    device->SetRenderState(kRsZWriteEnable, 0);
    device->SetTexture(0, nullptr);
    // Untextured and unlit: colour and alpha are the vertex's own.
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg2);
    device->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
    device->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
    SetMatrices(MatrixIdentity(), GameView(), GameProjection());
    // Alpha 0x80, about half, over red (255, 32, 32).
    const uint32_t red = 0x80FF2020;
    // At z = 6, in front of the sphere, whose front reaches z = 4.5.
    const PVertex quad[6] = {Vertex(-7, -1, 6, red), Vertex(2, -1, 6, red), Vertex(2, 3, 6, red),
                             Vertex(-7, -1, 6, red), Vertex(2, 3, 6, red),  Vertex(-7, 3, 6, red)};
    // The picture under the quad, kept to compute the expected blend.
    std::vector<uint8_t> before = Read();
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 2, quad), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // Over the black background the quad is half its colour; over the sphere, half and half.
    int bx, by, sx, sy;
    ProjectToPixel({-6.5f, 2.5f, 6}, GameView(), GameProjection(), kWidth, kHeight, bx, by);
    ProjectToPixel({0, 1, 6}, GameView(), GameProjection(), kWidth, kHeight, sx, sy);
    // (-6.5, 2.5) lies off the sphere, over black: 255 x 0.5 is about 128, and 32 x 0.5 is 16.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, bx, by), 128, 16, 16)) << ToString(PixelAt(rgba, kWidth, bx, by));
    const PPixel under = PixelAt(before, kWidth, sx, sy), over = PixelAt(rgba, kWidth, sx, sy);
    EXPECT_TRUE(Near(over, BlendedOver(under, red))) << ToString(under) << " -> " << ToString(over);
    ExpectMatchesReference(rgba, kWidth, kHeight, "alpha_blend");
}

// A brightness table of level k maps j to ceil(j k / 128) (clamped), as the renderer builds it; level 64
// halves every channel.
PGammaRamp RampOfLevel(int level)
{
    PGammaRamp ramp;
    for (int j = 0; j < 256; ++j)
    {
        // Level 64 and j = 200 give 100; level 255 and j = 100 give 199.2, rounded up to 200;
        // level 255 and j = 200 give 398, clamped to 255.
        const double v = std::ceil(std::clamp(j / 255.0 * 255.0 * level / 128.0, 0.0, 255.0));
        // Entries are 16 bits wide, with the value in the high byte.
        ramp.red[j] = ramp.green[j] = ramp.blue[j] = uint16_t(int(v) << 8);
    }
    return ramp;
}

// The brightness table of the present pass applies to what the player sees.
TEST_F(DeviceTest, BrightnessTableAppliesToWhatThePlayerSees)
{
    struct PCase
    {
        int level;
        int r, g, b;
    };
    // The clear (200, 100, 51) through each level: 128 leaves it as it is, 64 halves it (25.5
    // rounds up to 26), 0 makes it black, and 255 gives 255, 200 and 102.
    for (const PCase& c :
         {PCase{128, 200, 100, 51}, PCase{64, 100, 50, 26}, PCase{0, 0, 0, 0}, PCase{255, 255, 200, 102}})
    {
        SCOPED_TRACE("level " + std::to_string(c.level));
        device->SetGammaRamp(RampOfLevel(c.level));
        device->Clear(0xFFC86433, 1.0f);
        // Read already shows the table applied, before Present.
        const PPixel p = PixelAt(Read(), kWidth, 5, 5);
        EXPECT_TRUE(Near(p, c.r, c.g, c.b, 0)) << ToString(p);
        EXPECT_EQ(device->Present(), P_OK);
    }
    // The last table set, level 255, is the one kept: its entry 255 is clamped to 255, in the high
    // byte.
    PGammaRamp kept;
    device->GetGammaRamp(kept);
    EXPECT_EQ(kept.red[255], 255 << 8);
}

// A table set after frames that bound two textures in turn (the last one left on stage 0's unit, the
// table's own binding unchanged since its last upload) still reaches the present pass, and no texture is
// written with it: a wide texture keeps its first row of texels.
TEST_F(DeviceTest, ABrightnessTableSetAfterTexturedFramesReachesThePresentPass)
{
    auto wide =
        MakeTexture(SolidImage(256, 1, std::vector<std::array<uint8_t, 4>>(256, {255, 255, 255, 255})));
    // In each frame the small texture is drawn first and the wide one last, so the wide one is
    // still bound on stage 0's unit when the frame is presented.
    auto small = MakeTexture(SolidImage(1, 1, {{255, 255, 255, 255}}));
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    auto frame = [&]
    {
        ASSERT_EQ(device->BeginScene(), P_OK);
        device->Clear(0xFF000000, 1.0f);
        device->SetTexture(0, small.get());
        DrawQuad(0, 10, 20, 20, 0xFFFFFFFF);
        device->SetTexture(0, wide.get());
        DrawQuad(-0.5f, -0.5f, 255.5f, 0.5f, 0xFFFFFFFF); // its texels one to one on row 0
        ASSERT_EQ(device->EndScene(), P_OK);
        ASSERT_EQ(device->Present(), P_OK);
    };
    frame(); // the first present sends the table made at creation
    frame();
    device->SetGammaRamp(RampOfLevel(64));
    // The table is set between frames, and both frames after it must show it.
    frame();
    frame(); // drawn with the wide texture as it is after the last present
    const auto rgba = Read();
    // White through level 64 is 255 x 64 / 128 = 127.5, rounded up to 128.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 10, 15), 128, 128, 128, 0))
        << ToString(PixelAt(rgba, kWidth, 10, 15));
    int wrong = 0;
    // Every texel of the wide texture's first row, drawn one to one, must also read at half
    // brightness.
    for (int x = 0; x < 256; ++x)
        wrong += !Near(PixelAt(rgba, kWidth, x, 0), 128, 128, 128, 0);
    EXPECT_EQ(wrong, 0) << "pixels of the wide texture's row not at half brightness";
}

// Without mapped buffers, Unlock with a byte count sends only those bytes of the locked range to GL; the rest
// keeps what it had.
TEST_F(DeviceTest, UnlockingWithAByteCountUploadsOnlyThoseBytes)
{
    PDeviceSettings settings = DeviceSettings();
    // Without mapped buffers a lock works on memory that the device uploads at Unlock.
    settings.useMappedBuffers = false;
    ASSERT_NO_FATAL_FAILURE(CreateDevice(settings));
    const std::vector<PVertex> vertices = {
        Vertex(20, 20, 0.5f, 0xFFFF0000),   Vertex(100, 20, 0.5f, 0xFFFF0000),
        Vertex(100, 100, 0.5f, 0xFFFF0000), Vertex(20, 100, 0.5f, 0xFFFF0000),
        Vertex(140, 20, 0.5f, 0xFF00FF00),  Vertex(220, 20, 0.5f, 0xFF00FF00),
        Vertex(220, 100, 0.5f, 0xFF00FF00), Vertex(140, 100, 0.5f, 0xFF00FF00)};
    const PMesh quads = Upload(*device, vertices, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    // All eight vertices turn blue in the locked memory, but only the first four are sent.
    auto* written = static_cast<PVertex*>(quads.vertices->Lock(0, 0));
    ASSERT_NE(written, nullptr);
    for (int i = 0; i < 8; ++i)
        written[i].diffuse = 0xFF0000FF;
    const uint64_t uploaded = device->GetCounters().uploadedBytes;
    ASSERT_EQ(quads.vertices->Unlock(4 * sizeof(PVertex)), P_OK);
    // The upload counter grows by exactly the byte count given.
    EXPECT_EQ(device->GetCounters().uploadedBytes - uploaded, 4 * sizeof(PVertex));
    EXPECT_EQ(quads.vertices->Unlock(0), P_INVALID_CALL) << "not locked any more";

    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(Draw(*device, quads), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // The first quad shows the upload in blue, and the second stays green because its bytes never
    // reached GL.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 60, 60), 0, 0, 255)) << ToString(PixelAt(rgba, kWidth, 60, 60));
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 180, 60), 0, 255, 0)) << ToString(PixelAt(rgba, kWidth, 180, 60));
}

// A mapped buffer is written where GL draws from. Locked without discarding, it keeps what it had; a
// discarding lock, even right after a draw from the buffer, may answer other memory but draws what was
// written into it, and what was drawn before stays as drawn.
TEST_F(DeviceTest, MappedBuffersDrawWhatEachLockWrote)
{
    const auto quad = [](float left, uint32_t colour)
    {
        return std::vector<PVertex>{Vertex(left, 20, 0.5f, colour), Vertex(left + 40, 20, 0.5f, colour),
                                    Vertex(left + 40, 100, 0.5f, colour), Vertex(left, 100, 0.5f, colour)};
    };
    PMesh mesh = Upload(*device, quad(20, 0xFFFF0000), {0, 1, 2, 0, 2, 3});
    // The test is skipped, not failed, when the driver cannot map buffers persistently.
    if (!mesh.vertices->IsMapped())
        GTEST_SKIP() << "the driver doesn't map buffers persistently";
    EXPECT_TRUE(mesh.indices->IsMapped());
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(Draw(*device, mesh), P_OK);
    // Work for the GPU, so that the locks below are likely to find it still reading the buffer.
    device->SetTransform(kTsWorld, MatrixScaling(6, 2, 1).Data());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Draw(*device, mesh), P_OK);
    // Back to identity, so the quads below land where their vertices say.
    device->SetTransform(kTsWorld, MatrixIdentity().Data());

    // Rewritten four times over in the frame, each quad further right and drawn at once.
    const uint32_t colours[4] = {0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
    for (int k = 0; k < 4; ++k)
    {
        // Quads 40 wide with left edges at 80, 140, 200 and 260; the check at x = 100 + 60k falls
        // in the middle of each.
        const std::vector<PVertex> next = quad(80.0f + 60.0f * float(k), colours[k]);
        // The third argument asks for a discarding lock.
        void* v = mesh.vertices->Lock(0, 0, true);
        ASSERT_NE(v, nullptr);
        std::memcpy(v, next.data(), next.size() * sizeof(PVertex));
        ASSERT_EQ(mesh.vertices->Unlock(), P_OK);
        ASSERT_EQ(Draw(*device, mesh), P_OK) << k;
    }
    ASSERT_EQ(device->EndScene(), P_OK);
    auto rgba = Read();
    // The first quad, drawn before the buffer was rewritten, stays red at x = 40.
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 40, 60), 255, 0, 0)) << ToString(PixelAt(rgba, kWidth, 40, 60));
    const uint8_t expected[4][3] = {{0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    for (int k = 0; k < 4; ++k)
    {
        const int x = 100 + 60 * k;
        EXPECT_TRUE(Near(PixelAt(rgba, kWidth, x, 60), expected[k][0], expected[k][1], expected[k][2]))
            << k << ": " << ToString(PixelAt(rgba, kWidth, x, 60));
    }

    // Locked without discarding: the last quad is there to change in part.
    auto* kept = static_cast<PVertex*>(mesh.vertices->Lock(0, 0));
    ASSERT_NE(kept, nullptr);
    // A plain lock answers the memory of the last write: quad k = 3, cyan, with its left edge at
    // 80 + 60 x 3 = 260.
    EXPECT_EQ(kept[0].diffuse, 0xFF00FFFFu);
    EXPECT_EQ(kept[0].position.x, 260.0f);
    // Moved 100 down to y 120 ... 200, so the check at (280, 160) falls inside it.
    for (int i = 0; i < 4; ++i)
        kept[i].position.y += 100.0f;
    ASSERT_EQ(mesh.vertices->Unlock(), P_OK);
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(Draw(*device, mesh), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    rgba = Read();
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 280, 160), 0, 255, 255))
        << ToString(PixelAt(rgba, kWidth, 280, 160));
}

TEST_F(DeviceTest, SimulatedLossAndResetKeepWorking)
{
    // A quad from 40 to 200 with texture coordinates from 0 to 1 over its corners, so the
    // checkerboard is stretched across it.
    std::vector<PVertex> vertices = {
        Vertex(40, 40, 0.5f, 0xFFFFFFFF, 0, 0), Vertex(200, 40, 0.5f, 0xFFFFFFFF, 1, 0),
        Vertex(200, 200, 0.5f, 0xFFFFFFFF, 1, 1), Vertex(40, 200, 0.5f, 0xFFFFFFFF, 0, 1)};
    const PMesh quad = Upload(*device, vertices, {0, 1, 2, 0, 2, 3});
    // The checks below find white at (45, 45) and red at (85, 45).
    const uint8_t white[4] = {255, 255, 255, 255}, red[4] = {255, 0, 0, 255};
    auto texture = MakeTexture(Checkerboard(4, 4, white, red));
    auto drawFrame = [&]
    {
        UseInterfaceCamera();
        device->SetRenderState(kRsLighting, 0);
        device->SetTexture(0, texture.get());
        EXPECT_EQ(device->Clear(0xFF000040, 1.0f), P_OK);
        EXPECT_EQ(device->BeginScene(), P_OK);
        EXPECT_EQ(Draw(*device, quad), P_OK);
        EXPECT_EQ(device->EndScene(), P_OK);
    };
    drawFrame();
    EXPECT_EQ(device->Present(), P_OK);
    const auto first = Read();

    device->SimulateLoss();
    EXPECT_TRUE(device->IsLost());
    // Once lost, the device asks for a reset and Present reports the loss.
    EXPECT_EQ(device->TestCooperativeLevel(), P_DEVICE_NOT_RESET);
    EXPECT_EQ(device->Present(), P_DEVICE_LOST);
    // While lost, clearing and drawing do nothing.
    EXPECT_EQ(device->Clear(0xFFFFFFFF, 1.0f), P_OK);
    EXPECT_EQ(device->BeginScene(), P_OK);
    EXPECT_EQ(Draw(*device, quad), P_OK);
    EXPECT_EQ(device->EndScene(), P_OK);
    // The back buffer is just as the first frame left it.
    EXPECT_EQ(Read(), first);

    ASSERT_EQ(device->Reset(), P_OK);
    EXPECT_FALSE(device->IsLost());
    EXPECT_EQ(device->TestCooperativeLevel(), P_OK);
    // Reset brings every state back to its default.
    EXPECT_EQ(device->GetRenderState(kRsLighting), 1u);
    EXPECT_EQ(device->GetRenderState(kRsCullMode), uint32_t(kCullCCW));
    EXPECT_EQ(device->GetTexture(0), nullptr);
    EXPECT_EQ(device->GetStreamSource(), nullptr);
    EXPECT_EQ(device->GetIndices(), nullptr);

    // drawFrame sets its states again, so the same picture comes back after the reset cleared
    // them.
    drawFrame();
    EXPECT_EQ(device->Present(), P_OK);
    EXPECT_EQ(Read(), first);
    EXPECT_TRUE(Near(PixelAt(first, kWidth, 45, 45), 255, 255, 255, 0));
    EXPECT_TRUE(Near(PixelAt(first, kWidth, 45 + 40, 45), 255, 0, 0, 0));
}

TEST_F(DeviceTest, DrawsThatWouldReadOutsideTheBuffersAreRefused)
{
    std::vector<PVertex> vertices(4, Vertex(0, 0, 0, 0xFFFFFFFF));
    // Nine indices: the third triangle, indices 6 to 8, names vertex 9 of a four-vertex buffer.
    const PMesh mesh = Upload(*device, vertices, {0, 1, 2, 0, 2, 3, 0, 1, 9});
    ASSERT_EQ(device->BeginScene(), P_OK);
    device->SetStreamSource(mesh.vertices.get());
    device->SetIndices(mesh.indices.get());
    // Two triangles from index 0 read vertices 0 to 3 only.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 2), P_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 3), P_INVALID_CALL);  // index 9
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 6, 2), P_INVALID_CALL);  // past the end
    // A base vertex of 1 moves index 3 to vertex 4, past the four there are.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 1, 0, 4, 0, 2), P_INVALID_CALL);  // base vertex
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, -1, 0, 4, 0, 1), P_INVALID_CALL); // below 0
    // A value that names no primitive type is refused too.
    EXPECT_EQ(device->DrawIndexedPrimitive(PPrimitiveType(9), 0, 0, 4, 0, 1), P_INVALID_CALL);
    EXPECT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 1, nullptr), P_INVALID_CALL);
    ASSERT_EQ(device->EndScene(), P_OK);
    // Outside a scene nothing draws.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 2), P_INVALID_CALL);
    EXPECT_EQ(device->EndScene(), P_INVALID_CALL);
    EXPECT_EQ(device->SetStreamSource(mesh.vertices.get(), 0, 32), P_INVALID_CALL);
}

// Indices whose largest value the writer gave at unlock are checked by that value, for draws inside what
// was written; a draw reaching past it, and every draw after the next lock, reads the indices again.
TEST_F(DeviceTest, IndicesWithAKnownLargestValueAreCheckedByIt)
{
    std::vector<PVertex> vertices(4, Vertex(0, 0, 0, 0xFFFFFFFF));
    const PMesh mesh = Upload(*device, vertices, {0, 1, 2, 0, 2, 3, 0, 1, 9});
    // Rewrites the third index. With vouch set, Unlock names the first 12 bytes, the first six
    // indices, and their largest value.
    auto write = [&](uint16_t third, uint16_t largest, bool vouch)
    {
        auto* i = static_cast<uint16_t*>(mesh.indices->Lock(0, 0));
        ASSERT_NE(i, nullptr);
        i[2] = third;
        EXPECT_EQ(vouch ? mesh.indices->Unlock(12, largest) : mesh.indices->Unlock(), P_OK);
    };
    ASSERT_EQ(device->BeginScene(), P_OK);
    device->SetStreamSource(mesh.vertices.get());
    device->SetIndices(mesh.indices.get());

    write(2, 3, true); // the first six indices, all below 4
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 2), P_OK);
    // Start 3 and one triangle read indices 3 to 5, inside the six vouched for.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 3, 1), P_OK);
    // Start 3 and two triangles reach index 8, past the vouched bytes, so the indices are read and
    // vertex 9 is found.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 3, 2), P_INVALID_CALL) << "index 9";
    // 1 + 3 passes the stream, so the indices are read: 1 + 2 fits, 1 + 3 doesn't.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 1, 0, 4, 0, 1), P_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 1, 0, 4, 3, 1), P_INVALID_CALL) << "1 + 3";

    write(2, 4, true); // a value past the stream refuses nothing by itself: the indices are read
    // The third index is 2 and indices 0 to 2 are all below 4, so the draw passes once the indices
    // are read.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 1), P_OK);

    write(2, 3, true);
    write(7, 3, false); // a later lock forgets the value
    // The indices are read again, and the third is now 7, past the four vertices.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 1), P_INVALID_CALL) << "index 7";
    // Indices 3 to 5 are 0, 2 and 3, all within the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 3, 1), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
}

TEST_F(DeviceTest, ResourcesDestroyedWhileBoundAreUnboundAndMayOutliveTheDevice)
{
    std::vector<PVertex> vertices(3, Vertex(0, 0, 0, 0xFFFFFFFF));
    PMesh mesh = Upload(*device, vertices, {0, 1, 2});
    auto texture = MakeTexture(SolidImage(1, 1, {{1, 2, 3, 4}}));
    device->SetStreamSource(mesh.vertices.get());
    device->SetIndices(mesh.indices.get());
    device->SetTexture(1, texture.get());
    // Destroying bound resources unbinds them from the device.
    mesh.vertices.reset();
    texture.reset();
    EXPECT_EQ(device->GetStreamSource(), nullptr);
    EXPECT_EQ(device->GetTexture(1), nullptr);
    ASSERT_EQ(device->BeginScene(), P_OK);
    // No stream source is bound any more, so the draw is refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 3, 0, 1), P_INVALID_CALL);
    ASSERT_EQ(device->EndScene(), P_OK);

    auto survivor = device->CreateVertexBuffer(480);
    ASSERT_TRUE(survivor);
    // The vertex buffer outlives the device: it forgets the device and its GL name, but still
    // locks its own memory within its 480 bytes.
    device.reset();
    EXPECT_EQ(survivor->GetDevice(), nullptr);
    EXPECT_EQ(survivor->GetGLName(), 0u);
    void* p = survivor->Lock(0, 48);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(survivor->Unlock(), P_OK);
    EXPECT_EQ(survivor->Lock(480, 1), nullptr);
    // The index buffer, still bound when the device went, has forgotten the device too.
    EXPECT_EQ(mesh.indices->GetDevice(), nullptr);
}

TEST_F(DeviceTest, BufferLockRanges)
{
    auto buffer = device->CreateIndexBuffer(64);
    ASSERT_TRUE(buffer);
    // 64 bytes hold 32 16-bit indices.
    EXPECT_EQ(buffer->GetIndexCount(), 32u);
    // 60 + 8 = 68, which runs past the 64 bytes.
    EXPECT_EQ(buffer->Lock(60, 8), nullptr);
    // A zero size means up to the end, but offset 64 leaves nothing; Lock(60, 0) below takes the
    // last 4 bytes.
    EXPECT_EQ(buffer->Lock(64, 0), nullptr);
    EXPECT_EQ(buffer->Unlock(), P_INVALID_CALL);
    ASSERT_NE(buffer->Lock(60, 0), nullptr);
    EXPECT_EQ(buffer->Lock(0, 0), nullptr); // locked already
    EXPECT_EQ(buffer->Unlock(), P_OK);
    EXPECT_FALSE(device->CreateVertexBuffer(0));
    // 3 bytes do not make whole 16-bit indices.
    EXPECT_FALSE(device->CreateIndexBuffer(3));
}

// One texture stage operation at a time on an unlit quad: diffuse D, texture T, texture factor F.
TEST_F(DeviceTest, TextureStageOperations)
{
    // Each array holds red, green, blue and alpha as fractions: D from the vertex colour
    // 0x808040C0, T from the texel, F from the texture factor 0xFF206020, and S from the specular
    // 0xFF102030 given to DrawQuad.
    const float D[4] = {0x80 / 255.f, 0x40 / 255.f, 0xC0 / 255.f, 0x80 / 255.f};
    const float T[4] = {0x40 / 255.f, 0x80 / 255.f, 0xFF / 255.f, 0x40 / 255.f};
    const float F[4] = {0x20 / 255.f, 0x60 / 255.f, 0x20 / 255.f, 0xFF / 255.f};
    const float S[4] = {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1};
    auto texture = MakeTexture(SolidImage(1, 1, {{0x40, 0x80, 0xFF, 0x40}}));
    struct PCase
    {
        const char* name;
        uint32_t op0, arg01, arg02; // stage 0
        uint32_t op1, arg11, arg12; // stage 1
        std::function<float(int)> expected;
    };
    // Clamps to 0 ... 1 as the saturating operations do. Modulate 2x in red is 2 x 0.251 x 0.502,
    // about 0.25 or 64, while add in blue, 1 + 0.75, clamps to 255.
    auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    const PCase cases[] = {
        {"stage 0 disabled: diffuse", kTopDisable, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return D[k]; }},
        {"select texture", kTopSelectArg1, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return T[k]; }},
        {"select diffuse", kTopSelectArg2, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return D[k]; }},
        {"modulate", kTopModulate, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return T[k] * D[k]; }},
        {"modulate 2x", kTopModulate2x, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return sat(2 * T[k] * D[k]); }},
        {"modulate 4x", kTopModulate4x, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return sat(4 * T[k] * D[k]); }},
        {"add", kTopAdd, kTaTexture, kTaDiffuse, kTopDisable, 0, 0, [&](int k) { return sat(T[k] + D[k]); }},
        {"add signed", kTopAddSigned, kTaTexture, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return sat(T[k] + D[k] - 0.5f); }},
        {"subtract", kTopSubtract, kTaDiffuse, kTaTexture, kTopDisable, 0, 0,
         [&](int k) { return sat(D[k] - T[k]); }},
        {"blend by diffuse alpha", kTopBlendDiffuseAlpha, kTaTexture, kTaTFactor, kTopDisable, 0, 0,
         [&](int k) { return T[k] * D[3] + F[k] * (1 - D[3]); }},
        {"blend by texture alpha", kTopBlendTextureAlpha, kTaDiffuse, kTaTFactor, kTopDisable, 0, 0,
         [&](int k) { return D[k] * T[3] + F[k] * (1 - T[3]); }},
        {"texture factor", kTopSelectArg1, kTaTFactor, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return F[k]; }},
        {"complement", kTopSelectArg1, kTaTexture | kTaComplement, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return 1 - T[k]; }},
        {"alpha replicate", kTopSelectArg1, kTaTexture | kTaAlphaReplicate, kTaDiffuse, kTopDisable, 0, 0,
         [&](int) { return T[3]; }},
        {"specular argument", kTopSelectArg1, kTaSpecular, kTaDiffuse, kTopDisable, 0, 0,
         [&](int k) { return S[k]; }},
        {"stage 1 adds the factor to the current colour", kTopModulate, kTaTexture, kTaDiffuse, kTopAdd,
         kTaCurrent, kTaTFactor, [&](int k) { return sat(T[k] * D[k] + F[k]); }},
        {"stage 1 reads its own texture", kTopSelectArg1, kTaTFactor, kTaDiffuse, kTopModulate, kTaTexture,
         kTaCurrent, [&](int k) { return T[k] * F[k]; }},
    };
    UseInterfaceCamera();
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderState(kRsLighting, 0);
        device->SetRenderState(kRsTextureFactor, 0xFF206020);
        device->SetTexture(0, texture.get());
        // Both stages get the same texture, so stage 1's texture argument reads T too.
        device->SetTexture(1, texture.get());
        device->SetTextureStageState(0, kTssColorOp, c.op0);
        device->SetTextureStageState(0, kTssColorArg1, c.arg01);
        device->SetTextureStageState(0, kTssColorArg2, c.arg02);
        device->SetTextureStageState(1, kTssColorOp, c.op1);
        device->SetTextureStageState(1, kTssColorArg1, c.arg11);
        device->SetTextureStageState(1, kTssColorArg2, c.arg12);
        device->Clear(0xFF000000, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        DrawQuad(0, 0, 16, 16, 0x808040C0, 0.5f, 0xFF102030);
        ASSERT_EQ(device->EndScene(), P_OK);
        const PPixel p = PixelAt(Read(), kWidth, 8, 8);
        // The expected fractions are rounded to the nearest 8-bit value.
        const int r = int(c.expected(0) * 255 + 0.5f), g = int(c.expected(1) * 255 + 0.5f),
                  b = int(c.expected(2) * 255 + 0.5f);
        EXPECT_TRUE(Near(p, r, g, b))
            << "got " << ToString(p) << ", expected (" << r << ", " << g << ", " << b << ")";
    }
}

// Alpha operations and the alpha test. The colour is white and blending writes source alpha x colour,
// so the grey level shows the alpha.
TEST_F(DeviceTest, AlphaOperationsAndAlphaTest)
{
    auto texture = MakeTexture(SolidImage(1, 1, {{0xFF, 0xFF, 0xFF, 0x40}}));
    struct PCase
    {
        const char* name;
        uint32_t alphaOp, arg1, arg2;
        bool alphaTest;
        uint32_t func, ref;
        int grey; // -1: discarded by the alpha test (the red background stays)
    };
    // Modulated alpha is 0x40 x 0x80 / 255, about 0x20. The diffuse alpha 0x80 passes
    // greater-or-equal at 0x80 but not greater, and the texel's 0x40 passes less-than at 0x41.
    const PCase cases[] = {
        {"texture alpha", kTopSelectArg1, kTaTexture, kTaDiffuse, false, kCmpAlways, 0, 0x40},
        {"diffuse alpha", kTopSelectArg2, kTaTexture, kTaDiffuse, false, kCmpAlways, 0, 0x80},
        {"modulated alpha", kTopModulate, kTaTexture, kTaDiffuse, false, kCmpAlways, 0, 0x20},
        {"alpha test passes at the reference", kTopSelectArg2, kTaTexture, kTaDiffuse, true, kCmpGreaterEqual,
         0x80, 0x80},
        {"alpha test fails above the alpha", kTopSelectArg2, kTaTexture, kTaDiffuse, true, kCmpGreater, 0x80,
         -1},
        {"alpha test less", kTopSelectArg1, kTaTexture, kTaDiffuse, true, kCmpLess, 0x41, 0x40},
        {"alpha test never", kTopSelectArg1, kTaTexture, kTaDiffuse, true, kCmpNever, 0, -1},
    };
    UseInterfaceCamera();
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderState(kRsLighting, 0);
        device->SetTexture(0, texture.get());
        device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
        device->SetTextureStageState(0, kTssColorArg1, kTaTexture);
        device->SetTextureStageState(0, kTssAlphaOp, c.alphaOp);
        device->SetTextureStageState(0, kTssAlphaArg1, c.arg1);
        device->SetTextureStageState(0, kTssAlphaArg2, c.arg2);
        device->SetRenderState(kRsAlphaBlendEnable, 1);
        device->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        // With a destination factor of zero the result is the white source times its alpha, so the
        // grey level reads back the alpha, and the red background is covered unless the alpha test
        // discards the pixel.
        device->SetRenderState(kRsDestBlend, kBlendZero);
        device->SetRenderState(kRsAlphaTestEnable, c.alphaTest);
        device->SetRenderState(kRsAlphaFunc, c.func);
        device->SetRenderState(kRsAlphaRef, c.ref);
        device->Clear(0xFFFF0000, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        DrawQuad(0, 0, 16, 16, 0x80FFFFFF);
        ASSERT_EQ(device->EndScene(), P_OK);
        const PPixel p = PixelAt(Read(), kWidth, 8, 8);
        if (c.grey < 0)
            EXPECT_TRUE(Near(p, 255, 0, 0, 0)) << ToString(p);
        else
            EXPECT_TRUE(Near(p, c.grey, c.grey, c.grey)) << ToString(p);
    }
}

TEST_F(DeviceTest, DepthStates)
{
    struct PCase
    {
        const char* name;
        uint32_t zEnable, zWrite, zFunc;
        float clearDepth;
        bool nearFirst;
        uint32_t expected; // colour at the overlap
    };
    const uint32_t nearColour = 0xFF00FF00, farColour = 0xFFFF0000;
    // The quads overlap from 10 to 20, where pixel (15, 15) is sampled; the near quad is at depth
    // 0.25 and the far one at 0.75. Without depth writes the buffer stays at the clear value of 1,
    // so the far quad also passes LessEqual and overdraws. With Greater against a clear of 0, both
    // pass and the far one, drawn second and deeper, wins.
    const PCase cases[] = {
        {"near first, far hidden", kZbTrue, 1, kCmpLessEqual, 1, true, nearColour},
        {"far first, near over it", kZbTrue, 1, kCmpLessEqual, 1, false, nearColour},
        {"depth off: the last one drawn", kZbFalse, 1, kCmpLessEqual, 1, true, farColour},
        {"no depth writes: the far one overdraws", kZbTrue, 0, kCmpLessEqual, 1, true, farColour},
        {"greater: the far one passes", kZbTrue, 1, kCmpGreater, 0, true, farColour},
        {"greater against a far clear: nothing passes", kZbTrue, 1, kCmpGreater, 1, true, 0xFF000000},
    };
    UseInterfaceCamera();
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderState(kRsLighting, 0);
        device->SetRenderState(kRsZEnable, c.zEnable);
        device->SetRenderState(kRsZWriteEnable, c.zWrite);
        device->SetRenderState(kRsZFunc, c.zFunc);
        device->Clear(0xFF000000, c.clearDepth);
        ASSERT_EQ(device->BeginScene(), P_OK);
        if (c.nearFirst)
        {
            DrawQuad(0, 0, 20, 20, nearColour, 0.25f);
            DrawQuad(10, 10, 30, 30, farColour, 0.75f);
        }
        else
        {
            DrawQuad(10, 10, 30, 30, farColour, 0.75f);
            DrawQuad(0, 0, 20, 20, nearColour, 0.25f);
        }
        ASSERT_EQ(device->EndScene(), P_OK);
        const PPixel p = PixelAt(Read(), kWidth, 15, 15);
        // The expected ARGB colour split into its red, green and blue bytes.
        EXPECT_TRUE(
            Near(p, int((c.expected >> 16) & 255), int((c.expected >> 8) & 255), int(c.expected & 255), 0))
            << ToString(p);
    }
}

TEST_F(DeviceTest, BlendFactorsAndOperations)
{
    struct PCase
    {
        const char* name;
        uint32_t src, dst, op;
        int r, g, b; // source (200, 100, 50, alpha 64) over destination (40, 80, 160)
    };
    const float a = 64 / 255.0f;
    // Source (200, 100, 50) over destination (40, 80, 160): one plus one gives 240, 180 and 210;
    // destination colour times zero gives 200 x 40 / 255, about 31, in each channel; reverse
    // subtract takes the source from the destination and clamps, giving 0, 0 and 110; max picks
    // 200, 100 and 160.
    const PCase cases[] = {
        {"one, one: add", kBlendOne, kBlendOne, kBlendOpAdd, 240, 180, 210},
        {"source alpha, inverse source alpha", kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd,
         int(200 * a + 40 * (1 - a) + 0.5f), int(100 * a + 80 * (1 - a) + 0.5f),
         int(50 * a + 160 * (1 - a) + 0.5f)},
        {"both source alpha ignores the destination state", kBlendBothSrcAlpha, kBlendOne, kBlendOpAdd,
         int(200 * a + 40 * (1 - a) + 0.5f), int(100 * a + 80 * (1 - a) + 0.5f),
         int(50 * a + 160 * (1 - a) + 0.5f)},
        {"destination colour, zero: multiply", kBlendDestColor, kBlendZero, kBlendOpAdd, 31, 31, 31},
        {"reverse subtract", kBlendOne, kBlendOne, kBlendOpRevSubtract, 0, 0, 110},
        {"max", kBlendOne, kBlendOne, kBlendOpMax, 200, 100, 160},
    };
    UseInterfaceCamera();
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderState(kRsLighting, 0);
        device->SetRenderState(kRsAlphaBlendEnable, 1);
        device->SetRenderState(kRsSrcBlend, c.src);
        device->SetRenderState(kRsDestBlend, c.dst);
        device->SetRenderState(kRsBlendOp, c.op);
        device->SetTextureStageState(0, kTssColorOp, kTopSelectArg2);
        device->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
        // The destination (40, 80, 160).
        device->Clear(0xFF2850A0, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        // The source: alpha 0x40 = 64 over (200, 100, 50).
        DrawQuad(0, 0, 16, 16, 0x40C86432);
        ASSERT_EQ(device->EndScene(), P_OK);
        const PPixel p = PixelAt(Read(), kWidth, 8, 8);
        EXPECT_TRUE(Near(p, c.r, c.g, c.b)) << ToString(p);
    }
}

TEST_F(DeviceTest, SamplerAddressingAndFiltering)
{
    // Two texels: red on the left, blue on the right. The quad spans u = 0 ... 2 over 64 pixels.
    auto texture = MakeTexture(SolidImage(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}));
    struct PCase
    {
        const char* name;
        uint32_t address;
        uint32_t filter;
        bool blueAt1_25, blueAt1_75; // u = 1.25 and u = 1.75
    };
    const PCase cases[] = {
        {"wrap", kTaddressWrap, kTexfPoint, false, true},
        {"mirror", kTaddressMirror, kTexfPoint, true, false},
        {"clamp", kTaddressClamp, kTexfPoint, true, true},
    };
    UseInterfaceCamera();
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderState(kRsLighting, 0);
        device->SetTexture(0, texture.get());
        device->SetSamplerState(0, kSampAddressU, c.address);
        device->SetSamplerState(0, kSampMinFilter, c.filter);
        device->SetSamplerState(0, kSampMagFilter, c.filter);
        device->Clear(0xFF000000, 1.0f);
        ASSERT_EQ(device->BeginScene(), P_OK);
        // u runs from 0 to 2 over 64 pixels, so pixel 40 samples u = 1.25 and pixel 56 samples u =
        // 1.75. Wrap reads these at 0.25 (red) and 0.75 (blue), mirror at 0.75 (blue) and 0.25
        // (red), and clamp reads the right texel, blue, for both.
        DrawQuad(0, 0, 64, 4, 0xFFFFFFFF, 0.5f, 0, 2, 1);
        ASSERT_EQ(device->EndScene(), P_OK);
        const auto rgba = Read();
        EXPECT_EQ(PixelAt(rgba, kWidth, 40, 1).b > 128, c.blueAt1_25)
            << ToString(PixelAt(rgba, kWidth, 40, 1));
        EXPECT_EQ(PixelAt(rgba, kWidth, 56, 1).b > 128, c.blueAt1_75)
            << ToString(PixelAt(rgba, kWidth, 56, 1));
    }
    // Linear filtering blends the two texels where they meet (u = 0.5 is pixel 16).
    device->SetSamplerState(0, kSampMagFilter, kTexfLinear);
    device->SetSamplerState(0, kSampAddressU, kTaddressClamp);
    ASSERT_EQ(device->BeginScene(), P_OK);
    DrawQuad(0, 0, 64, 4, 0xFFFFFFFF, 0.5f, 0, 2, 1);
    ASSERT_EQ(device->EndScene(), P_OK);
    // Pixel 16 samples u = 0.5, the boundary of the two texels, so it is half red and half blue.
    const PPixel middle = PixelAt(Read(), kWidth, 16, 1);
    EXPECT_TRUE(Near(middle, 128, 0, 128, 3)) << ToString(middle);
}

TEST_F(DeviceTest, FillModesAndLineLists)
{
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsFillMode, kFillWireframe);
    device->Clear(0xFF000000, 1.0f);
    ASSERT_EQ(device->BeginScene(), P_OK);
    DrawQuad(10, 10, 50, 50, 0xFFFFFFFF);
    device->SetRenderState(kRsFillMode, kFillSolid);
    const PVertex line[2] = {Vertex(60, 20, 0.5f, 0xFF00FF00), Vertex(100, 20, 0.5f, 0xFF00FF00)};
    ASSERT_EQ(device->DrawPrimitiveUP(kPtLineList, 1, line), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    const auto rgba = Read();
    // (35, 20) is inside the quad but on neither an edge nor the diagonal from (10, 10) to (50,
    // 50).
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 35, 20), 0, 0, 0, 0)) << "the inside of a wireframe quad is empty";
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 30, 30), 255, 255, 255, 0)) << "its diagonal is an edge";
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 10, 30), 255, 255, 255, 0)) << "its left edge is drawn";
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 80, 20), 0, 255, 0, 0)) << "the line is drawn";
}

TEST_F(DeviceTest, RepeatedDrawsMakeNoRedundantGLCalls)
{
    std::vector<PVertex> vertices = {Vertex(0, 0, 0.5f, 0xFFFFFFFF), Vertex(10, 0, 0.5f, 0xFFFFFFFF),
                                     Vertex(10, 10, 0.5f, 0xFFFFFFFF)};
    const PMesh mesh = Upload(*device, vertices, {0, 1, 2});
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    ASSERT_EQ(device->BeginScene(), P_OK);
    ASSERT_EQ(Draw(*device, mesh), P_OK);
    // Counted after the first draw, so only the calls in the loop are measured.
    const PDeviceCounters before = device->GetCounters();
    for (int i = 0; i < 5; ++i)
    {
        device->SetRenderState(kRsLighting, 0); // the same value again
        ASSERT_EQ(Draw(*device, mesh), P_OK);
    }
    const PDeviceCounters after = device->GetCounters();
    ASSERT_EQ(device->EndScene(), P_OK);
    EXPECT_EQ(after.drawCalls - before.drawCalls, 5u) << "one GL draw per call";
    // Setting a state to the value it already has reaches GL as nothing: no state change and no
    // uniform upload.
    EXPECT_EQ(after.glStateChanges, before.glStateChanges);
    EXPECT_EQ(after.uniformUploads, before.uniformUploads);

    // A change uploads again, once.
    ASSERT_EQ(device->BeginScene(), P_OK);
    // The texture factor is a uniform, so one change is uploaded once for the two draws after it.
    device->SetRenderState(kRsTextureFactor, 0xFF112233);
    ASSERT_EQ(Draw(*device, mesh), P_OK);
    ASSERT_EQ(Draw(*device, mesh), P_OK);
    ASSERT_EQ(device->EndScene(), P_OK);
    EXPECT_EQ(device->GetCounters().uniformUploads, after.uniformUploads + 1);
}

// The states that choose code paths pick a program; everything else reaches the program it has. A program is
// made once for its states, and states that differ only in what no code path reads share it.
TEST_F(DeviceTest, ProgramsFollowTheStatesThatChooseCodePaths)
{
    auto texture = MakeTexture(SolidImage(1, 1, {{0x40, 0x80, 0xFF, 0x40}}));
    struct PCase
    {
        const char* name;
        std::function<void()> change;
        // New programs over the case's two draws. The second draw uses what the first built, so a
        // change never counts more than once.
        uint64_t newPrograms;
    };
    const PCase cases[] = {
        {"the texture factor is a value", [&] { device->SetRenderState(kRsTextureFactor, 0xFF123456); }, 0},
        {"the alpha reference is a value", [&] { device->SetRenderState(kRsAlphaRef, 0x33); }, 0},
        {"the texture coordinate set is a value",
         [&] { device->SetTextureStageState(0, kTssTexCoordIndex, 1); }, 0},
        {"another colour operation", [&] { device->SetTextureStageState(0, kTssColorOp, kTopAdd); }, 1},
        {"back to modulate", [&] { device->SetTextureStageState(0, kTssColorOp, kTopModulate); }, 0},
        {"an argument the operation reads",
         [&] { device->SetTextureStageState(0, kTssColorArg2, kTaTFactor); }, 1},
        {"select reads its first argument only",
         [&]
         {
             device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
             device->SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
         },
         1},
        {"the unread second argument changes",
         [&] { device->SetTextureStageState(0, kTssColorArg2, kTaSpecular); }, 0},
        {"the second stage runs", [&] { device->SetTextureStageState(1, kTssColorOp, kTopAdd); }, 1},
        {"the first stage off ends the cascade: the second is not read",
         [&] { device->SetTextureStageState(0, kTssColorOp, kTopDisable); }, 1},
        {"so its operation changes nothing",
         [&] { device->SetTextureStageState(1, kTssColorOp, kTopSubtract); }, 0},
        {"the alpha test on", [&] { device->SetRenderState(kRsAlphaTestEnable, 1); }, 1},
        {"its function", [&] { device->SetRenderState(kRsAlphaFunc, kCmpGreater); }, 1},
        {"the alpha test off: its function is not read",
         [&]
         {
             device->SetRenderState(kRsAlphaTestEnable, 0);
             device->SetRenderState(kRsAlphaFunc, kCmpLess);
         },
         0},
        {"lighting on", [&] { device->SetRenderState(kRsLighting, 1); }, 1},
        {"specular on", [&] { device->SetRenderState(kRsSpecularEnable, 1); }, 1},
    };
    UseInterfaceCamera();
    device->SetRenderState(kRsLighting, 0);
    device->SetTexture(0, texture.get());
    device->SetTextureStageState(0, kTssColorOp, kTopModulate);
    ASSERT_EQ(device->BeginScene(), P_OK);
    // Builds the starting program before any counting begins.
    DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
    // Cases run in order, each from the state the last one left, so the counts hold only in this
    // order; for example, going back to modulate builds nothing because that program already
    // exists.
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint64_t before = device->GetCounters().programsBuilt;
        c.change();
        DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
        DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
        EXPECT_EQ(device->GetCounters().programsBuilt - before, c.newPrograms);
    }
    ASSERT_EQ(device->EndScene(), P_OK);
}

TEST_F(DeviceTest, TexturesComeFromImageFilesWithAFullMipChain)
{
    const uint8_t a[4] = {10, 20, 30, 255}, b[4] = {200, 210, 220, 255};
    const PImage image = Checkerboard(3, 10, a, b); // 30 x 30
    const std::vector<uint8_t> png = EncodePng(image.width, image.height, image.pixels.data());
    std::string error;
    auto texture = device->CreateTextureFromFileInMemory(png.data(), png.size(), &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->GetWidth(), 30);
    EXPECT_EQ(texture->GetHeight(), 30);
    EXPECT_EQ(texture->GetLevelCount(), 5); // 30, 15, 7, 3, 1

    // Not image data; sizeof includes the closing zero.
    const uint8_t junk[] = "not an image at all";
    EXPECT_FALSE(device->CreateTextureFromFileInMemory(junk, sizeof junk, &error));
    EXPECT_FALSE(error.empty());
    PImage tooLarge;
    // One texel wider than the largest size the device allows; an empty image is refused too.
    tooLarge.width = device->GetMaxTextureSize() + 1;
    tooLarge.height = 1;
    tooLarge.pixels.resize(size_t(tooLarge.width) * 4);
    EXPECT_FALSE(device->CreateTexture(tooLarge, &error));
    EXPECT_FALSE(device->CreateTexture(PImage(), &error));
}

TEST_F(DeviceTest, StateValidation)
{
    PLight light;
    light.direction = {0, 0, 0};
    EXPECT_EQ(device->SetLight(0, light), P_INVALID_CALL) << "a directional light needs a direction";
    light.direction = {0, 0, 1};
    // Light indices run from 0 to kMaxLights - 1.
    EXPECT_EQ(device->SetLight(kMaxLights, light), P_INVALID_CALL);
    EXPECT_EQ(device->SetLight(kMaxLights - 1, light), P_OK);
    EXPECT_EQ(device->LightEnable(kMaxLights, true), P_INVALID_CALL);
    EXPECT_EQ(device->SetRenderState(PRenderState(kRenderStateCount), 1), P_INVALID_CALL);
    EXPECT_EQ(device->SetTextureStageState(kMaxTextureStages, kTssColorOp, kTopAdd), P_INVALID_CALL);
    EXPECT_EQ(device->SetSamplerState(0, PSamplerState(kSamplerStateCount), 0), P_INVALID_CALL);
    // A transform state value the device does not take is refused.
    EXPECT_EQ(device->SetTransform(PTransformState(7), MatrixIdentity().Data()), P_INVALID_CALL);
    // Stages past the two the pipeline draws keep their states.
    EXPECT_EQ(device->SetTextureStageState(5, kTssColorOp, kTopAdd), P_OK);
    EXPECT_EQ(device->GetTextureStageState(5, kTssColorOp), uint32_t(kTopAdd));
    // Defaults as Direct3D has them.
    EXPECT_EQ(device->GetRenderState(kRsZFunc), uint32_t(kCmpLessEqual));
    EXPECT_EQ(device->GetTextureStageState(0, kTssColorOp), uint32_t(kTopModulate));
    EXPECT_EQ(device->GetTextureStageState(1, kTssColorOp), uint32_t(kTopDisable));
    EXPECT_EQ(device->GetTextureStageState(1, kTssTexCoordIndex), 1u);
    EXPECT_EQ(device->GetSamplerState(0, kSampMinFilter), uint32_t(kTexfPoint));
}
} // namespace
