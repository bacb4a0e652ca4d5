// Pictures the renderer draws from render objects, materials, blocks and the render tree, compared with
// reference pictures in tests/fixtures/Render (KORVANE_UPDATE_REFERENCES=1 writes them anew; look at them
// before committing) and spot-checked pixel by pixel.

#include "RendererTestSupport.h"

namespace
{
using namespace rendertest;

using RenderPicturesTest = CPRendererTest;

// A warm directional light from the upper left, in front.
PLight Sun()
{
    PLight sun;
    sun.type = kLightDirectional;
    const float n = 1 / std::sqrt(3.0f);
    sun.direction = {n, n, -n};
    sun.diffuse = {0.9f, 0.85f, 0.8f, 1};
    sun.specular = {0.6f, 0.6f, 0.6f, 1};
    return sun;
}

// A green point light on the right, a little below the middle, in front.
PLight Lamp()
{
    PLight lamp;
    lamp.type = kLightPoint;
    lamp.position = {6, 1, 5};
    lamp.diffuse = {0.1f, 0.9f, 0.3f, 1};
    lamp.attenuation0 = 0.2f;
    lamp.attenuation1 = 0.1f;
    lamp.range = 30;
    return lamp;
}

// A sphere of radius 4, white, checker-textured, turned 0.4 radians about Y: lit by the sun from the upper
// left and the green lamp on the right, with a highlight; then a half-transparent red quad just in front of
// it, over its lower left (group 11, drawn after the sphere's group 10; the level camera's near plane is
// 10 units from the eye, at z = 4.5).
TEST_F(RenderPicturesTest, TexturedLitMeshAndAnAlphaBlendedQuadOverIt)
{
    std::vector<PVertex> vertices;
    std::vector<uint16_t> indices;
    MakeSphere(4, 24, 32, 0xFFFFFFFF, vertices, indices);
    const PMatrix turn = MatrixRotationY(0.4f);
    for (PVertex& v : vertices)
    {
        v.position = Vec3TransformCoord(v.position, turn);
        v.normal = Vec3TransformNormal(v.normal, turn);
    }
    const RefPtr<CPRenderObject> sphere =
        Mesh(Material(10, "lit.fx", {"checker.tga"}), std::move(vertices), std::move(indices));

    Dynamic().AddObject(sphere.Get());
    render->AddLight(Sun());
    render->AddLight(Lamp());
    Frame();
    const auto lit = Read();
    const PPixel upper = At(lit, {-2.2f, -2.2f, 2.5f}), right = At(lit, {3.7f, 0.5f, 1.3f});
    const PPixel lower = At(lit, {-0.9f, 3.7f, 1.1f});
    EXPECT_GT(upper.r + upper.g + upper.b, 3 * (lower.r + lower.g + lower.b))
        << ToString(upper) << ToString(lower);
    EXPECT_GT(right.g, right.r) << ToString(right);
    EXPECT_TRUE(Near(PixelAt(lit, kWidth, 5, 5), 0, 0, 0));
    ExpectMatchesReference(lit, kWidth, kHeight, "renderer_lit_mesh");

    const uint32_t red = 0x80FF2020;
    const RefPtr<CPRenderObject> glass = Quad(Material(11, "alpha.fx"), -7, -1, 2, 3, red, 4.25f);
    Dynamic().AddObject(sphere.Get());
    Dynamic().AddObject(glass.Get());
    render->AddLight(Sun());
    render->AddLight(Lamp());
    Frame();
    const auto blended = Read();
    // Over the black background the quad is half its colour; over the sphere, half and half.
    EXPECT_TRUE(Near(At(blended, {-6.5f, 2.5f, 4.25f}), 128, 16, 16))
        << ToString(At(blended, {-6.5f, 2.5f, 4.25f}));
    const PPixel under = At(lit, {0, 1, 4.25f}), over = At(blended, {0, 1, 4.25f});
    EXPECT_TRUE(Near(over, BlendedOver(under, red))) << ToString(under) << " -> " << ToString(over);
    ExpectMatchesReference(blended, kWidth, kHeight, "renderer_alpha_over_mesh");
}

// Group 200 is drawn with the interface camera: x from 0 to the screen width, y from the top down, one
// unit a pixel. A quad from (40, 30) to (120, 90) covers exactly the pixels 40 ... 119 and 30 ... 89; a
// half-transparent red one over its corner in group 201 blends with it.
TEST_F(RenderPicturesTest, InterfaceQuadsAtExactPixels)
{
    const RefPtr<CPRenderObject> panel =
        Quad(Material(kInterfaceGroup, "interface.fx"), 40, 30, 120, 90, 0xFFFFFFFF);
    const RefPtr<CPRenderObject> marker =
        Quad(Material(kInterfaceGroup + 1, "interface.fx"), 100, 70, 160, 120, 0x80FF0000);
    Dynamic().AddObject(panel.Get());
    Dynamic().AddObject(marker.Get());
    Frame();
    const auto rgba = Read();
    struct PProbe
    {
        int x, y;
        int r, g, b;
    };
    const PProbe probes[] = {
        {40, 30, 255, 255, 255},  {119, 30, 255, 255, 255}, {40, 89, 255, 255, 255}, {39, 30, 0, 0, 0},
        {40, 29, 0, 0, 0},        {120, 50, 0, 0, 0},       {60, 90, 0, 0, 0},       {99, 69, 255, 255, 255},
        {100, 70, 255, 127, 127}, {119, 89, 255, 127, 127}, {120, 89, 128, 0, 0},    {159, 119, 128, 0, 0},
        {160, 119, 0, 0, 0},      {159, 120, 0, 0, 0},
    };
    for (const PProbe& p : probes)
    {
        const PPixel pixel = PixelAt(rgba, kWidth, p.x, p.y);
        EXPECT_TRUE(Near(pixel, p.r, p.g, p.b)) << p.x << ", " << p.y << ": " << ToString(pixel);
    }
    ExpectMatchesReference(rgba, kWidth, kHeight, "renderer_interface");
}

// Under the game camera (+Y down the screen) the triangle (-4,-2) (-1,-2) (-4,1) runs clockwise on the
// screen and (1,-2) (1,1) (4,-2) counter-clockwise. The effect culls counter-clockwise faces: only the red
// clockwise one is drawn. An object whose transform is set has every triangle written reversed (its world
// matrix doesn't mirror), so there the green one shows instead.
TEST_F(RenderPicturesTest, CullingOfAClockwiseAndACounterClockwiseTriangle)
{
    const RefPtr<CPMaterial> flat = Material(10, "flat.fx");
    const RefPtr<CPRenderObject> clockwise = Mesh(
        flat, {Vertex(-4, -2, 0, 0xFFFF0000), Vertex(-1, -2, 0, 0xFFFF0000), Vertex(-4, 1, 0, 0xFFFF0000)},
        {0, 1, 2});
    const RefPtr<CPRenderObject> counterClockwise =
        Mesh(flat, {Vertex(1, -2, 0, 0xFF00FF00), Vertex(1, 1, 0, 0xFF00FF00), Vertex(4, -2, 0, 0xFF00FF00)},
             {0, 1, 2});
    const PVector3 clockwiseCentre = {-3, -1, 0}, counterClockwiseCentre = {2, -1, 0};

    Dynamic().AddObject(clockwise.Get());
    Dynamic().AddObject(counterClockwise.Get());
    Frame();
    auto rgba = Read();
    EXPECT_TRUE(Near(At(rgba, clockwiseCentre), 255, 0, 0)) << ToString(At(rgba, clockwiseCentre));
    EXPECT_TRUE(Near(At(rgba, counterClockwiseCentre), 0, 0, 0))
        << ToString(At(rgba, counterClockwiseCentre));
    ExpectMatchesReference(rgba, kWidth, kHeight, "renderer_cull");

    for (const RefPtr<CPRenderObject>& object : {clockwise, counterClockwise})
    {
        object->SetLocalMatrix(MatrixIdentity());
        object->UpdateTransform();
        ASSERT_TRUE(object->IsFlipWinding());
        Dynamic().AddObject(object.Get());
    }
    Frame();
    rgba = Read();
    EXPECT_TRUE(Near(At(rgba, clockwiseCentre), 0, 0, 0)) << ToString(At(rgba, clockwiseCentre));
    EXPECT_TRUE(Near(At(rgba, counterClockwiseCentre), 0, 255, 0))
        << ToString(At(rgba, counterClockwiseCentre));
}

// SetFade(0.5): every channel of what the player sees at half its value, rounded up.
TEST_F(RenderPicturesTest, HalfBrightness)
{
    const RefPtr<CPRenderObject> white = Quad(Material(10, "flat.fx"), -7, -4, -2.5f, 4, 0xFFFFFFFF);
    const RefPtr<CPRenderObject> orange = Quad(Material(10, "flat.fx"), -2, -4, 2, 4, 0xFFFFC864);
    const RefPtr<CPRenderObject> checker =
        Quad(Material(10, "flat.fx", {"checker.tga"}), 2.5f, -4, 7, 4, 0xFFFFFFFF);
    for (const RefPtr<CPRenderObject>& object : {white, orange, checker})
        Dynamic().AddObject(object.Get());
    render->SetFade(0.5f);
    Frame();
    const auto rgba = Read();
    EXPECT_TRUE(Near(At(rgba, {-5, 0, 0}), 128, 128, 128, 0)) << ToString(At(rgba, {-5, 0, 0}));
    EXPECT_TRUE(Near(At(rgba, {0, 0, 0}), 128, 100, 50, 0)) << ToString(At(rgba, {0, 0, 0}));
    ExpectMatchesReference(rgba, kWidth, kHeight, "renderer_fade_half");
}
} // namespace
