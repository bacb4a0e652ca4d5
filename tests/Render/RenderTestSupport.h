#pragma once
// Shared by the GL device tests: a headless window with a GL 3.3 context per test suite, row-vector matrix
// helpers with the formulas of the Direct3D utility library, and comparison against reference pictures.

#include "Render/Device.h"
#include "Render/ImageLoad.h"
#include "platform/GLContext.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace rendertest
{
// ---- Matrices: 4x4 row-major, row vectors (p' = p x M).
struct PMat
{
    float m[16];
};

inline PMat Identity()
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

inline PMat Multiply(const PMat& a, const PMat& b)
{
    PMat c{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i)
                c.m[r * 4 + k] += a.m[r * 4 + i] * b.m[i * 4 + k];
    return c;
}

inline PMat Translation(float x, float y, float z)
{
    PMat t = Identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

inline PMat RotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
}

inline PMat RotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
}

struct PVec
{
    float x, y, z;
};
inline PVec Sub(PVec a, PVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(PVec a, PVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline PVec Cross(PVec a, PVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline PVec Normalize(PVec a)
{
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Left-handed look-at.
inline PMat LookAtLH(PVec eye, PVec at, PVec up)
{
    const PVec z = Normalize(Sub(at, eye));
    const PVec x = Normalize(Cross(up, z));
    const PVec y = Cross(z, x);
    return {
        {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
}

// Left-handed perspective, depth 0 at the near plane and 1 at the far one.
inline PMat PerspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
    return {{xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0}};
}

inline PMat OrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf)
{
    return {{2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
             (t + b) / (b - t), zn / (zn - zf), 1}};
}

// The game's camera: from (0, 0, 14.5) to the origin, +Y down the screen, 63 degrees, 4:3.
inline PMat GameView()
{
    return LookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0});
}
inline PMat GameProjection()
{
    return PerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f);
}

// ---- Vertices and colours.
inline PRenderVertex Vertex(float x, float y, float z, uint32_t diffuse, float u = 0, float v = 0)
{
    PRenderVertex vertex{};
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.nz = 1;
    vertex.diffuse = diffuse;
    vertex.u0 = vertex.u1 = u;
    vertex.v0 = vertex.v1 = v;
    return vertex;
}

// Where a world point lands on a back buffer of width x height, in pixels from the top left.
inline void ProjectToPixel(PVec p, const PMat& view, const PMat& projection, int width, int height, int& x,
                           int& y)
{
    const PMat vp = Multiply(view, projection);
    const float cx = p.x * vp.m[0] + p.y * vp.m[4] + p.z * vp.m[8] + vp.m[12];
    const float cy = p.x * vp.m[1] + p.y * vp.m[5] + p.z * vp.m[9] + vp.m[13];
    const float cw = p.x * vp.m[3] + p.y * vp.m[7] + p.z * vp.m[11] + vp.m[15];
    x = int(std::floor((cx / cw + 1) / 2 * width));
    y = int(std::floor((1 - cy / cw) / 2 * height));
}

struct PPixel
{
    int r, g, b, a;
};

inline PPixel PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

inline bool Near(const PPixel& p, int r, int g, int b, int tolerance = 2)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

inline std::string ToString(const PPixel& p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// Checkerboard texture image: `cells` x `cells` squares of `cellSize` pixels, two colours (RGBA).
inline PImage Checkerboard(int cells, int cellSize, const uint8_t a[4], const uint8_t b[4])
{
    PImage image;
    image.width = image.height = cells * cellSize;
    image.pixels.resize(size_t(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* c = ((x / cellSize + y / cellSize) & 1) ? b : a;
            std::copy(c, c + 4, &image.pixels[(size_t(y) * image.width + x) * 4]);
        }
    return image;
}

// ---- Reference pictures in tests/fixtures/Render. KORVANE_UPDATE_REFERENCES=1 writes them anew (look at
// them before committing). Otherwise a picture matches when no more than `maxBadPixels` pixels differ by
// more than `tolerance` in a channel; a failing comparison leaves the picture beside the test binary.
inline void ExpectMatchesReference(const std::vector<uint8_t>& rgba, int width, int height,
                                   const std::string& name, int tolerance = 6, int maxBadPixels = 20)
{
    const std::string path = std::string(KORVANE_TEST_FIXTURES) + "/Render/" + name + ".png";
    const char* update = std::getenv("KORVANE_UPDATE_REFERENCES");
    if (update && std::string(update) == "1")
    {
        ASSERT_TRUE(SavePngFile(path, width, height, rgba.data())) << path;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no reference picture " << path << " (KORVANE_UPDATE_REFERENCES=1 makes it)";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    PImage reference;
    std::string error;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), reference, &error)) << error;
    ASSERT_EQ(reference.width, width);
    ASSERT_EQ(reference.height, height);
    int bad = 0, worst = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        int diff = 0;
        for (int k = 0; k < 3; ++k)
            diff = std::max(diff, std::abs(int(rgba[i + k]) - int(reference.pixels[i + k])));
        worst = std::max(worst, diff);
        bad += diff > tolerance;
    }
    if (bad > maxBadPixels)
    {
        const std::string actual = name + ".actual.png";
        SavePngFile(actual, width, height, rgba.data());
        ADD_FAILURE() << name << ": " << bad << " pixels differ from the reference (largest difference "
                      << worst << "); the picture drawn is in " << actual;
    }
}

// Mesa unloads its driver when the context goes; LeakSanitizer then no longer sees the driver's globals and
// reports the one-time allocations they held as leaks. Pinning the loaded driver keeps those roots.
inline void PinGLDrivers()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// ---- A headless window and GL context for each suite, and a device for each test.
class CPRenderTest : public ::testing::Test
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    static void SetUpTestSuite()
    {
        SkipReason().clear();
        std::string error;
        if (!InitVideo(true, &error))
        {
            SkipReason() = "no video: " + error;
            return;
        }
        PWindowOptions options;
        options.title = "korvane render test";
        options.width = kWidth;
        options.height = kHeight;
        options.framed = true;
        if (!CreateMainWindow(options, &error))
        {
            SkipReason() = "no window: " + error;
            return;
        }
        if (!CreateGLContext(&error))
            SkipReason() = "no OpenGL 3.3 core context: " + error;
        else
            PinGLDrivers();
    }

    static void TearDownTestSuite()
    {
        DestroyGLContext();
        ShutdownVideo();
    }

protected:
    static std::string& SkipReason()
    {
        static std::string reason;
        return reason;
    }

    void SetUp() override
    {
        if (!SkipReason().empty())
            GTEST_SKIP() << SkipReason();
        device = std::make_unique<CPDevice>();
        PDeviceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        std::string error;
        ASSERT_EQ(device->Create(settings, &error), P_OK) << error;
    }

    void TearDown() override
    {
        if (device)
            EXPECT_EQ(device->PollGLError(), 0u);
        device.reset();
    }

    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(device->ReadBackBuffer(rgba));
        return rgba;
    }

    void SetMatrices(const PMat& world, const PMat& view, const PMat& projection)
    {
        device->SetTransform(kTsWorld, world.m);
        device->SetTransform(kTsView, view.m);
        device->SetTransform(kTsProjection, projection.m);
    }

    // The interface camera: x 0 ... width to the right, y 0 ... height down, identity view.
    void UseInterfaceCamera()
    {
        SetMatrices(Identity(), Identity(), OrthoOffCenterLH(0, kWidth, kHeight, 0, 0, 1));
    }

    // A quad from (x0, y0) to (x1, y1), clockwise on the screen with the interface camera, texture
    // coordinates 0 ... uMax and 0 ... vMax, normal (0, 0, 1).
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f,
                  uint32_t specular = 0, float uMax = 1, float vMax = 1)
    {
        PRenderVertex v[6] = {Vertex(x0, y0, z, colour, 0, 0),       Vertex(x1, y0, z, colour, uMax, 0),
                              Vertex(x1, y1, z, colour, uMax, vMax), Vertex(x0, y0, z, colour, 0, 0),
                              Vertex(x1, y1, z, colour, uMax, vMax), Vertex(x0, y1, z, colour, 0, vMax)};
        for (auto& vertex : v)
            vertex.specular = specular;
        ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 2, v), P_OK);
    }

    std::unique_ptr<CPDeviceTexture> MakeTexture(const PImage& image)
    {
        std::string error;
        auto texture = device->CreateTexture(image, &error);
        EXPECT_TRUE(texture) << error;
        return texture;
    }

    std::unique_ptr<CPDevice> device;
};
} // namespace rendertest
