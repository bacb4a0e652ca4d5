#pragma once
// Shared by the GL device and renderer tests: a headless window with a GL 3.3 context per test suite, the
// game camera's matrices, test meshes, and comparison against reference pictures.

#include "core/Math.h"
#include "Render/Device/Device.h"
#include "Render/Device/ImageLoad.h"
#include "platform/GLContext.h"
#include "platform/MainWindow.h"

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
// The game's camera: from (0, 0, 14.5) to the origin, +Y down the screen, 63 degrees, 4:3.
inline PMatrix GameView()
{
    return MatrixLookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0});
}
inline PMatrix GameProjection()
{
    return MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f);
}

// ---- Vertices and colours.
inline PVertex Vertex(float x, float y, float z, uint32_t diffuse, float u = 0, float v = 0)
{
    PVertex vertex{};
    vertex.position = {x, y, z};
    vertex.normal = {0, 0, 1};
    vertex.diffuse = diffuse;
    vertex.tex0 = vertex.tex1 = {u, v};
    return vertex;
}

// A sphere of `radius` at the origin: texture coordinates wrap once around and run from the top (v = 0)
// to the bottom, normals point out, and every triangle runs clockwise on the screen seen from +Z (with
// +Y down the screen).
inline void MakeSphere(float radius, int rings, int segments, uint32_t colour, std::vector<PVertex>& vertices,
                       std::vector<uint16_t>& indices)
{
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j)
        {
            const float theta = kPi * float(i) / float(rings), phi = 2 * kPi * float(j) / float(segments);
            PVertex v{};
            v.normal = {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
            v.position = v.normal * radius;
            v.diffuse = colour;
            v.tex0 = v.tex1 = {float(j) / float(segments), float(i) / float(rings)};
            vertices.push_back(v);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const uint16_t a = uint16_t(i * (segments + 1) + j), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

// Where a world point lands on a back buffer of width x height, in pixels from the top left.
inline void ProjectToPixel(PVector3 p, const PMatrix& view, const PMatrix& projection, int width, int height,
                           int& x, int& y)
{
    const PVector4 clip = Vec3Transform(p, view * projection);
    x = int(std::floor((clip.x / clip.w + 1) / 2 * width));
    y = int(std::floor((1 - clip.y / clip.w) / 2 * height));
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

// `colour` (0xAARRGGBB) blended over `under` by its alpha (source alpha, inverse source alpha).
inline PPixel BlendedOver(const PPixel& under, uint32_t colour)
{
    const float a = float(colour >> 24) / 255.0f;
    auto channel = [a](uint32_t source, int dest)
    { return int(float(source & 0xFF) * a + float(dest) * (1 - a) + 0.5f); };
    return {channel(colour >> 16, under.r), channel(colour >> 8, under.g), channel(colour, under.b), 255};
}

inline bool Near(const PPixel& p, const PPixel& q, int tolerance = 2)
{
    return Near(p, q.r, q.g, q.b, tolerance);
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

// Opens the headless video and a main window of width x height. Answers why not, or an empty string.
inline std::string OpenTestWindow(int width, int height)
{
    std::string error;
    if (!InitVideo(true, &error))
        return "no video: " + error;
    PWindowOptions options;
    options.title = "korvane render test";
    options.width = width;
    options.height = height;
    options.framed = true;
    if (!CreateMainWindow(options, &error))
        return "no window: " + error;
    return "";
}

// Test suites on a headless window of kWidth x kHeight, opened once for the suite; when it can't be opened
// the tests skip, saying why.
template <class Base> class CPTestWindowSuite : public Base
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    static void SetUpTestSuite() { SkipReason() = OpenTestWindow(kWidth, kHeight); }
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
};

// ---- A headless window and GL context for each suite, and a device for each test.
class CPRenderTest : public CPTestWindowSuite<::testing::Test>
{
public:
    static void SetUpTestSuite()
    {
        CPTestWindowSuite::SetUpTestSuite();
        if (!SkipReason().empty())
            return;
        std::string error;
        if (!CreateGLContext(&error))
            SkipReason() = "no OpenGL 3.3 core context: " + error;
        else
            PinGLDrivers();
    }

protected:
    void SetUp() override
    {
        if (!SkipReason().empty())
            GTEST_SKIP() << SkipReason();
        CreateDevice(DeviceSettings());
    }

    // The test window's size; a test changes what else it needs and calls CreateDevice.
    static PDeviceSettings DeviceSettings()
    {
        PDeviceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        return settings;
    }

    // Replaces the device with one made from `settings`.
    void CreateDevice(const PDeviceSettings& settings)
    {
        device.reset();
        device = std::make_unique<CPDevice>();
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

    void SetMatrices(const PMatrix& world, const PMatrix& view, const PMatrix& projection)
    {
        device->SetTransform(kTsWorld, world.Data());
        device->SetTransform(kTsView, view.Data());
        device->SetTransform(kTsProjection, projection.Data());
    }

    // The interface camera: x 0 ... width to the right, y 0 ... height down, identity view.
    void UseInterfaceCamera()
    {
        SetMatrices(MatrixIdentity(), MatrixIdentity(), MatrixOrthoOffCenterLH(0, kWidth, kHeight, 0, 0, 1));
    }

    // A quad from (x0, y0) to (x1, y1), clockwise on the screen with the interface camera, texture
    // coordinates 0 ... uMax and 0 ... vMax, normal (0, 0, 1).
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f,
                  uint32_t specular = 0, float uMax = 1, float vMax = 1)
    {
        PVertex v[6] = {Vertex(x0, y0, z, colour, 0, 0),       Vertex(x1, y0, z, colour, uMax, 0),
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
