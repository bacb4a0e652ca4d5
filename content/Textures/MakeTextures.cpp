// Draws every texture of the demo game into Data/Textures: the explosions' atlas, the star field's atlas, the
// glow of shots and particles, the hulls of the ship, of each enemy kind and of each boss, the scenery and the
// sky of each level and the colours of the bonuses. Every picture comes from code and a fixed seed, so a
// build makes the same bytes every time.
//
// usage: make-textures TEXTURE_FOLDER

#include "tools/common/Tga.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

struct PColour
{
    float r = 0, g = 0, b = 0, a = 1; // 0 ... 1
};

PColour Mix(PColour x, PColour y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

PColour Scale(PColour c, float k)
{
    return {c.r * k, c.g * k, c.b * k, c.a};
}

PColour Rgb(int r, int g, int b, float a = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// A small generator of our own, so the pictures never depend on the C library's rand().
class PRandom
{
public:
    explicit PRandom(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    float Next() // 0 ... 1
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<float>(m_state >> 8) / 16777216.0f;
    }

private:
    uint32_t m_state;
};

class PImage
{
public:
    PImage(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height)) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    PColour& At(int x, int y) { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    // The picture as a TGA file, each channel rounded to a byte.
    bool Write(const std::string& path) const
    {
        const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        std::vector<uint32_t> pixels;
        pixels.reserve(m_pixels.size());
        for (const PColour& c : m_pixels)
            pixels.push_back(TgaPixel(byte(c.r), byte(c.g), byte(c.b), byte(c.a)));
        return WriteTgaFile(path, m_width, m_height, pixels);
    }

private:
    int m_width;
    int m_height;
    std::vector<PColour> m_pixels;
};

// Smooth value noise over a grid of `cells` cells that wraps around, so tiled textures have no seams.
class PNoise
{
public:
    PNoise(int cells, uint32_t seed) : m_cells(cells), m_values(size_t(cells) * size_t(cells))
    {
        PRandom random(seed);
        for (float& v : m_values)
            v = random.Next();
    }
    float At(float u, float v) const // u, v in cells
    {
        const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        const float fx = Smooth(u - x0), fy = Smooth(v - y0);
        const float a = Value(x0, y0), b = Value(x0 + 1, y0), c = Value(x0, y0 + 1), d = Value(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

private:
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    float Value(int x, int y) const
    {
        x = ((x % m_cells) + m_cells) % m_cells;
        y = ((y % m_cells) + m_cells) % m_cells;
        return m_values[size_t(y) * size_t(m_cells) + size_t(x)];
    }
    int m_cells;
    std::vector<float> m_values;
};

// Noise summed over four octaves, 0 ... 1, wrapping over the picture (u, v from 0 to 1).
float Fractal(const std::vector<PNoise>& octaves, float u, float v)
{
    float sum = 0, weight = 0, amplitude = 1;
    int cells = 4;
    for (const PNoise& noise : octaves)
    {
        sum += amplitude * noise.At(u * cells, v * cells);
        weight += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / weight;
}

std::vector<PNoise> Octaves(uint32_t seed)
{
    std::vector<PNoise> octaves;
    for (int i = 0, cells = 4; i < 4; ++i, cells *= 2)
        octaves.emplace_back(cells, seed + static_cast<uint32_t>(i) * 977u);
    return octaves;
}

// --- The explosions' atlas: 4 x 4 frames of 64 x 64 pixels, played row by row. A hot white core swells
// into an orange ball, breaks up into ragged flame and fades into thin smoke. Alpha carries the brightness
// (the explosion effect adds colour x alpha).
PImage Explosion()
{
    constexpr int kCell = 64;
    PImage image(4 * kCell, 4 * kCell);
    PRandom random(11);
    struct PLump
    {
        float k, a, p;
    };
    std::vector<PLump> lumps;
    for (float k : {3.0f, 5.0f, 7.0f, 11.0f})
        lumps.push_back({k, 0.3f + 0.7f * random.Next(), 2 * kPi * random.Next()});
    for (int frame = 0; frame < 16; ++frame)
    {
        const int row = frame / 4, column = frame % 4;
        const float t = frame / 15.0f;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
            {
                const float dx = x + 0.5f - kCell / 2.0f, dy = y + 0.5f - kCell / 2.0f;
                const float r = std::hypot(dx, dy) / (kCell / 2.0f);
                const float angle = std::atan2(dy, dx);
                float edge = 0.25f + 0.7f * (1 - (1 - t) * (1 - t));
                float ragged = 0;
                for (const PLump& lump : lumps)
                    ragged += lump.a * std::sin(lump.k * angle + lump.p);
                edge *= 1 + t * 0.25f * ragged;
                PColour c{0, 0, 0, 0};
                if (r < edge && r < 0.97f && x > 0 && y > 0 && x < kCell - 1 && y < kCell - 1)
                {
                    const float inner = 1 - r / edge;
                    const float heat = std::max(0.0f, 1 - t * 1.2f) * std::sqrt(inner);
                    const float value = std::pow(inner, 0.6f) * std::pow(1 - t, 1.3f);
                    if (heat > 0.6f)
                        c = Rgb(255, 250, 220);
                    else if (heat > 0.25f)
                        c = Rgb(255, 170, 60);
                    else
                        c = t < 0.7f ? Rgb(200, 90, 40) : Rgb(120, 110, 100);
                    c.a = std::min(1.0f, value * 1.4f);
                }
                image.At(column * kCell + x, row * kCell + y) = c;
            }
    }
    return image;
}

// --- The star field's atlas: 4 x 4 cells of 32 x 32 pixels. Cells 0 to 11 are common stars, soft dots of a
// few colours and sizes, dimmer towards the end of the table; cells 12 to 15 come up rarely: bright stars with
// a cross of rays. Alpha carries the brightness.
PImage Stars()
{
    constexpr int kCell = 32;
    struct PStar
    {
        PColour colour;
        float radius, peak, rays;
    };
    const PStar stars[16] = {
        {Rgb(255, 255, 255), 6.0f, 1.00f, 0}, {Rgb(200, 220, 255), 5.6f, 1.00f, 0},
        {Rgb(255, 240, 200), 5.6f, 0.95f, 0}, {Rgb(255, 255, 255), 5.0f, 0.90f, 0},
        {Rgb(180, 200, 255), 5.0f, 0.85f, 0}, {Rgb(255, 210, 170), 5.0f, 0.80f, 0},
        {Rgb(255, 255, 255), 4.4f, 0.75f, 0}, {Rgb(210, 230, 255), 4.4f, 0.70f, 0},
        {Rgb(255, 190, 160), 4.2f, 0.65f, 0}, {Rgb(255, 255, 255), 3.8f, 0.60f, 0},
        {Rgb(200, 210, 255), 3.8f, 0.55f, 0}, {Rgb(255, 230, 210), 3.5f, 0.50f, 0},
        {Rgb(255, 255, 255), 5.0f, 1.00f, 15}, {Rgb(190, 215, 255), 4.8f, 1.00f, 15},
        {Rgb(255, 235, 190), 4.8f, 1.00f, 14}, {Rgb(255, 200, 200), 5.2f, 1.00f, 15},
    };
    PImage image(4 * kCell, 4 * kCell);
    for (int k = 0; k < 16; ++k)
    {
        const PStar& star = stars[k];
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
            {
                const float dx = x + 0.5f - kCell / 2.0f, dy = y + 0.5f - kCell / 2.0f;
                float a = star.peak * std::exp(-(dx * dx + dy * dy) / (2 * star.radius * star.radius));
                if (star.rays > 0)
                    for (const auto& [along, across] : {std::pair{std::fabs(dx), std::fabs(dy)},
                                                        std::pair{std::fabs(dy), std::fabs(dx)}})
                        if (along < star.rays)
                        {
                            const float fall = 1 - along / star.rays;
                            a += 0.8f * fall * fall * std::exp(-across * across / 1.5f);
                        }
                a = std::min(a, 1.0f);
                if (x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1 || a < 1.0f / 255)
                    a = 0;
                PColour c = star.colour;
                c.a = a;
                image.At((k % 4) * kCell + x, (k / 4) * kCell + y) = c;
            }
    }
    return image;
}

// A round glow: white, alpha falling from the middle to the edge (shots, particles and the bonus gems).
PImage Glow(int size, PColour colour, float power)
{
    PImage image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float r = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f) / (size / 2.0f);
            PColour c = colour;
            c.a = r >= 1 ? 0 : std::pow(1 - r, power);
            image.At(x, y) = c;
        }
    return image;
}

// A plain colour (the magenta that marks a missing texture, flat tints).
PImage Plain(int size, PColour colour)
{
    PImage image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = colour;
    return image;
}

// A hull: plates of `base` with dark seams, a few rivets, some wear and a band of `accent` across the middle.
// The corner texel (0, 0), which untextured models sample, is the base colour.
PImage Hull(PColour base, PColour accent, uint32_t seed, int plates = 4)
{
    constexpr int kSize = 64;
    PImage image(kSize, kSize);
    const std::vector<PNoise> wear = Octaves(seed);
    PRandom random(seed);
    std::vector<float> shade(size_t(plates * plates));
    for (float& s : shade)
        s = 0.85f + 0.25f * random.Next();
    const int plate = kSize / plates;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int px = x / plate, py = y / plate;
            const int ix = x % plate, iy = y % plate;
            PColour c = Scale(base, shade[size_t(py * plates + px)]);
            const float band = std::fabs(y + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
            if (band < 0.18f)
                c = Mix(c, accent, 0.85f);
            c = Scale(c, 0.8f + 0.35f * Fractal(wear, x / float(kSize), y / float(kSize)));
            if (ix == 0 || iy == 0)
                c = Scale(c, 0.45f);
            else if ((ix == 3 || ix == plate - 3) && (iy == 3 || iy == plate - 3))
                c = Mix(c, Rgb(235, 235, 235), 0.6f);
            c.a = 1;
            image.At(x, y) = c;
        }
    image.At(0, 0) = base;
    return image;
}

// Rock and crystal surfaces: noise between two colours, with cracks where the noise crosses a level.
PImage Surface(PColour dark, PColour light, uint32_t seed, float cracks)
{
    constexpr int kSize = 64;
    PImage image(kSize, kSize);
    const std::vector<PNoise> noise = Octaves(seed);
    const std::vector<PNoise> veins = Octaves(seed + 101);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float u = x / float(kSize), v = y / float(kSize);
            PColour c = Mix(dark, light, Fractal(noise, u, v));
            if (std::fabs(Fractal(veins, u, v) - 0.5f) < cracks)
                c = Scale(c, 0.55f);
            c.a = 1;
            image.At(x, y) = c;
        }
    image.At(0, 0) = Mix(dark, light, 0.6f);
    return image;
}

// A level's sky, tiled behind the play field far below it: a nebula of two colours over black with faint
// stars of its own. It wraps around, so tiles placed edge to edge show no seam.
PImage Sky(PColour first, PColour second, uint32_t seed)
{
    constexpr int kSize = 256;
    PImage image(kSize, kSize);
    const std::vector<PNoise> cloud = Octaves(seed);
    const std::vector<PNoise> tint = Octaves(seed + 55);
    PRandom random(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float u = x / float(kSize), v = y / float(kSize);
            float density = Fractal(cloud, u, v);
            density = std::clamp((density - 0.42f) * 2.2f, 0.0f, 1.0f);
            density *= density;
            PColour c = Scale(Mix(first, second, Fractal(tint, u, v)), 0.55f * density);
            c.a = 1;
            image.At(x, y) = c;
        }
    for (int i = 0; i < 160; ++i)
    {
        const int x = static_cast<int>(random.Next() * kSize) % kSize;
        const int y = static_cast<int>(random.Next() * kSize) % kSize;
        const float bright = 0.25f + 0.5f * random.Next();
        PColour& c = image.At(x, y);
        c = Mix(c, Rgb(255, 255, 255), bright);
    }
    return image;
}

struct PTexture
{
    const char* name;
    PImage image;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-textures TEXTURE_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const PTexture textures[] = {
        {"explosion.tga", Explosion()},
        {"star_small_.tga", Stars()},
        {"glow.tga", Glow(32, Rgb(255, 255, 255), 1.6f)},
        {"error.tga", Plain(32, Rgb(255, 0, 255))},
        // The player's ship and the parts every model shares.
        {"hull.tga", Hull(Rgb(167, 188, 230), Rgb(60, 110, 220), 1)},
        {"enemy.tga", Hull(Rgb(200, 70, 40), Rgb(140, 49, 28), 2, 2)},
        // One hull per enemy kind, so each reads at a glance.
        {"hull_dart.tga", Hull(Rgb(220, 90, 60), Rgb(255, 200, 60), 3)},
        {"hull_saucer.tga", Hull(Rgb(150, 200, 90), Rgb(40, 90, 40), 4, 8)},
        {"hull_hornet.tga", Hull(Rgb(230, 190, 60), Rgb(40, 30, 20), 5)},
        {"hull_brute.tga", Hull(Rgb(120, 110, 130), Rgb(200, 60, 60), 6, 2)},
        {"hull_mine.tga", Hull(Rgb(90, 90, 100), Rgb(255, 60, 40), 7, 8)},
        // The bosses.
        {"boss1.tga", Hull(Rgb(170, 80, 60), Rgb(240, 200, 80), 8, 4)},
        {"boss2.tga", Hull(Rgb(80, 120, 170), Rgb(230, 80, 200), 9, 4)},
        {"boss3.tga", Hull(Rgb(70, 70, 80), Rgb(255, 40, 30), 10, 8)},
        // Scenery: rocks (level 1), wreckage (level 2), crystals (level 3).
        {"rock.tga", Surface(Rgb(50, 55, 60), Rgb(125, 140, 150), 12, 0.02f)},
        {"metal.tga", Hull(Rgb(110, 100, 90), Rgb(160, 90, 40), 13, 2)},
        {"crystal.tga", Surface(Rgb(40, 120, 110), Rgb(150, 255, 220), 14, 0.015f)},
        // The skies.
        {"sky1.tga", Sky(Rgb(40, 80, 200), Rgb(120, 60, 200), 21)},
        {"sky2.tga", Sky(Rgb(200, 60, 40), Rgb(160, 40, 160), 22)},
        {"sky3.tga", Sky(Rgb(40, 180, 90), Rgb(200, 200, 40), 23)},
        // The bonuses: armour green, weapon orange, life red.
        {"bonus_armor.tga", Glow(32, Rgb(80, 255, 120), 0.9f)},
        {"bonus_weapon.tga", Glow(32, Rgb(255, 170, 40), 0.9f)},
        {"bonus_life.tga", Glow(32, Rgb(255, 70, 110), 0.9f)},
    };
    for (const PTexture& texture : textures)
    {
        const std::string path = folder + "/" + texture.name;
        if (!texture.image.Write(path))
        {
            std::fprintf(stderr, "make-textures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
