#pragma once
// Shared by the renderer tests: a started CPRender on a headless window of 320 x 240, in a scratch game
// directory holding the effects and textures the tests name, with the level camera on render group 9. Frames
// are run as the kernel would: the frame counter and the clock move on, the caller's game code adds and
// submits objects, then the renderer draws.

#include "RenderTestSupport.h"
#include "TestEffects.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "scene/RenderObject.h"
#include "tests/files/FilesTestSupport.h"
#include "tools/common/Tga.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rendertest
{
// Opaque and unlit: the first texture times the vertex colour. Also the fallback "simple.fx".
inline const std::string kFlatEffect = OnePassEffect(
    "Lighting = FALSE; ZEnable = TRUE; ZWriteEnable = TRUE; AlphaBlendEnable = FALSE; CullMode = CCW; "
    "AlphaOp[0] = SelectArg1; AlphaArg1[0] = Texture;");

// Unlit, no depth at all: what is drawn later covers what was drawn before.
inline const std::string kOverEffect =
    OnePassEffect("Lighting = FALSE; ZEnable = FALSE; ZWriteEnable = FALSE; CullMode = None;");

// Lit by the renderer's lights with the vertex colour as diffuse and ambient material, with a highlight.
inline const std::string kLitEffect =
    OnePassEffect("Lighting = TRUE; DiffuseMaterialSource = Color1; AmbientMaterialSource = Color1; "
                  "SpecularEnable = TRUE; ZEnable = TRUE; ZWriteEnable = TRUE; CullMode = CCW;");

// See-through by the vertex colour's alpha, no depth writes.
inline const std::string kAlphaEffect =
    OnePassEffect("Lighting = FALSE; ZEnable = TRUE; ZWriteEnable = FALSE; AlphaBlendEnable = TRUE; "
                  "SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; CullMode = CCW; "
                  "AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;");

// Interface elements in screen pixels: flat, point-sampled, no depth, blended by alpha.
inline const std::string kInterfaceEffect =
    OnePassEffect("Lighting = FALSE; ZEnable = FALSE; ZWriteEnable = FALSE; AlphaBlendEnable = TRUE; "
                  "SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; CullMode = None; "
                  "AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse; "
                  "MinFilter[0] = Point; MagFilter[0] = Point;");

// A misspelt state on line 6.
inline constexpr const char* kBrokenEffect = "texture tex0;\n"
                                             "technique Broken\n"
                                             "{\n"
                                             "    pass P0\n"
                                             "    {\n"
                                             "        ZEnabel = TRUE;\n"
                                             "    }\n"
                                             "}\n";

// One colour (RGBA) as an uncompressed 32-bit TGA of width x height.
inline std::string SolidTga(int width, int height, std::array<uint8_t, 4> rgba)
{
    return EncodeTga(
        width, height,
        std::vector<uint32_t>(size_t(width) * size_t(height), TgaPixel(rgba[0], rgba[1], rgba[2], rgba[3])));
}

// A checkerboard of 8 x 8 cells of 8 pixels, light grey and orange, as a 32-bit TGA.
inline std::string CheckerTga()
{
    const uint8_t grey[4] = {220, 220, 220, 255}, orange[4] = {255, 140, 20, 255};
    const PImage image = Checkerboard(8, 8, grey, orange);
    return EncodeTgaRgba(image.width, image.height, image.pixels.data());
}

class CPRendererTest : public CPTestWindowSuite<CPFilesTest>
{
protected:
    void SetUp() override
    {
        if (!SkipReason().empty())
            GTEST_SKIP() << SkipReason();
        CPFilesTest::SetUp();
        m_filesSetUp = true;
        WriteDiskFile("Data/Effects/simple.fx", kFlatEffect);
        WriteDiskFile("Data/Effects/flat.fx", kFlatEffect);
        WriteDiskFile("Data/Effects/over.fx", kOverEffect);
        WriteDiskFile("Data/Effects/lit.fx", kLitEffect);
        WriteDiskFile("Data/Effects/alpha.fx", kAlphaEffect);
        WriteDiskFile("Data/Effects/interface.fx", kInterfaceEffect);
        WriteDiskFile("Data/Effects/broken.fx", kBrokenEffect);
        WriteDiskFile("Data/Textures/white.tga", SolidTga(1, 1, {255, 255, 255, 255}));
        WriteDiskFile("Data/Textures/error.tga", SolidTga(2, 2, {255, 0, 255, 255}));
        WriteDiskFile("Data/Textures/checker.tga", CheckerTga());

        // The settings the renderer reads; their values come back when the test ends.
        const std::pair<int32_t*, int32_t> settings[] = {{&g_screenWidth, kWidth}, {&g_screenHeight, kHeight},
                                                         {&g_screenBPP, 16},       {&g_fullScreen, 0},
                                                         {&g_statistic, 0},        {&g_bboxes, 0}};
        for (const auto& [variable, value] : settings)
        {
            m_saved.emplace_back(variable, *variable);
            *variable = value;
        }
        g_frameCounter = 1000;
        g_totalTime = 0.0;
        g_deltaTime = 0.25f;

        materials = std::make_unique<CPMaterialManager>();
        render = MakeRef<CPRender>();
        if (!render->Start())
        {
            m_started = false;
            GTEST_SKIP() << "the renderer can't start (no OpenGL 3.3 core context?)";
        }
        m_started = true;
        PinGLDrivers();
        device = render->GetDevice();
        camera = MakeRef<CPPerspectiveCamera>();
        camera->LookAt({0.0f, 0.0f, 14.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
        camera->SetPerspective(1.0995574f, 10.0f, 500.0f);
        camera->Update();
        render->SetGroupCamera(kGameCameraGroup, camera);
        // A first frame, so that every test starts from a presented picture.
        Frame();
    }

    void TearDown() override
    {
        if (render && m_started)
        {
            EXPECT_EQ(device->PollGLError(), 0u);
            render->Stop();
        }
        device = nullptr;
        camera = nullptr;
        render = nullptr;
        DestroyAllObjects(false);
        materials.reset();
        for (const auto& [variable, value] : m_saved)
            *variable = value;
        if (m_filesSetUp)
            CPFilesTest::TearDown();
    }

    // One kernel pass: the clock and frame counter move on and the renderer draws what was added before.
    void Frame()
    {
        ++g_frameCounter;
        g_totalTime += g_deltaTime;
        render->Update();
    }

    // What the player sees after the last frame.
    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(device->ReadBackBuffer(rgba));
        return rgba;
    }

    // The pixel a world point lands on under the game camera.
    PPixel At(const std::vector<uint8_t>& rgba, PVector3 world) const
    {
        int x = 0, y = 0;
        ToPixel(world, x, y);
        return PixelAt(rgba, kWidth, x, y);
    }
    void ToPixel(PVector3 world, int& x, int& y) const
    {
        ProjectToPixel(world, camera->View(), camera->Projection(), kWidth, kHeight, x, y);
    }

    RefPtr<CPMaterial> Material(int32_t group, const std::string& effect,
                                const std::vector<std::string>& textures = {"white.tga"})
    {
        return materials->GetMaterial(group, effect, textures);
    }

    // A quad from (x0, y0) to (x1, y1) at depth z, running clockwise on the screen (world +Y and interface
    // +y point down), texture coordinates 0 ... 1, normal towards the camera.
    static RefPtr<CPRenderObject> Quad(const RefPtr<CPMaterial>& material, float x0, float y0, float x1,
                                       float y1, uint32_t colour, float z = 0.0f)
    {
        std::vector<PVertex> v = {Vertex(x0, y0, z, colour, 0, 0), Vertex(x1, y0, z, colour, 1, 0),
                                  Vertex(x1, y1, z, colour, 1, 1), Vertex(x0, y1, z, colour, 0, 1)};
        for (PVertex& vertex : v)
            vertex.normal = {0.0f, 0.0f, -1.0f};
        return Mesh(material, std::move(v), {0, 1, 2, 0, 2, 3});
    }

    static RefPtr<CPRenderObject> Mesh(const RefPtr<CPMaterial>& material, std::vector<PVertex> vertices,
                                       std::vector<uint16_t> indices)
    {
        RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>("test");
        object->SetVertices(std::move(vertices));
        object->SetIndices(std::move(indices));
        object->SetMaterial(material);
        return object;
    }

    CPRenderBlock& Dynamic() { return *render->GetDynamicBlock(); }

    std::unique_ptr<CPMaterialManager> materials;
    RefPtr<CPRender> render;
    CPDevice* device = nullptr;
    RefPtr<CPPerspectiveCamera> camera;

private:
    std::vector<std::pair<int32_t*, int32_t>> m_saved;
    bool m_started = false;
    bool m_filesSetUp = false;
};
} // namespace rendertest
