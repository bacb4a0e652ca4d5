// Draws the program's icon, a ship emblem: the ship seen from above, nose up, on a round badge. The same
// shapes are written as an SVG and rasterised into PNGs of the usual icon sizes, laid out as an icon theme:
//   make-icons OUTDIR NAME  writes  OUTDIR/hicolor/<N>x<N>/apps/NAME.png  and
//                                   OUTDIR/hicolor/scalable/apps/NAME.svg
// The drawing lives in a 256 x 256 square; PNGs are sampled 8 x 8 times per pixel for smooth edges.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A point in drawing units of the 256 x 256 square, with x to the right and y downward, as both
// the SVG and the PNG rows use.
struct PPoint
{
    double x;
    double y;
};

// A filled circle (when `points` is empty) or a filled polygon, in one opaque colour.
struct PShape
{
    uint32_t rgb;
    std::vector<PPoint> points;
    PPoint centre = {0, 0};
    double radius = 0;
};

PShape Circle(double x, double y, double r, uint32_t rgb)
{
    // The empty point list is what Covers and Svg test to treat the shape as a circle.
    return {rgb, {}, {x, y}, r};
}

PShape Polygon(std::vector<PPoint> points, uint32_t rgb)
{
    return {rgb, std::move(points)};
}

// The polygon mirrored about the vertical centre line, points in reverse order.
PShape Mirrored(const PShape& shape)
{
    // Reversing the points after the reflection keeps the source polygon's winding sense, which
    // the reflection alone would turn the other way.
    PShape mirror = shape;
    mirror.points.assign(shape.points.rbegin(), shape.points.rend());
    for (PPoint& p : mirror.points)
        p.x = 256.0 - p.x;
    return mirror;
}

// Back to front.
std::vector<PShape> Emblem()
{
    // The left stripe and fin are named so that each can be drawn once as is and once through
    // Mirrored.
    const PShape leftStripe = Polygon({{64, 176}, {92, 150}, {98, 160}, {72, 184}}, 0xe0403a);
    const PShape leftFin = Polygon({{110, 150}, {96, 196}, {110, 190}}, 0x8e9bb0);
    std::vector<PShape> shapes = {
        Circle(128, 128, 122, 0x3fa9f5), // badge rim
        Circle(128, 128, 112, 0x0b1633), // night sky
    };
    for (const PPoint star : {PPoint{70, 82}, PPoint{188, 66}, PPoint{196, 118}, PPoint{58, 140}})
        shapes.push_back(Circle(star.x, star.y, 2.5, 0xdfe8ff));
    const std::vector<PShape> ship = {
        Polygon({{114, 180}, {142, 180}, {128, 236}}, 0xff8c1a), // engine flame
        Polygon({{120, 180}, {136, 180}, {128, 214}}, 0xffe14d),
        leftFin,
        Mirrored(leftFin),
        Polygon({{128, 72}, {216, 178}, {204, 192}, {128, 160}, {52, 192}, {40, 178}}, 0xb8c4d6), // wings
        leftStripe,
        Mirrored(leftStripe),
        Polygon({{128, 24}, {146, 80}, {148, 184}, {108, 184}, {110, 80}}, 0xeef3fa), // fuselage
        Polygon({{128, 58}, {139, 92}, {128, 106}, {117, 92}}, 0x3fa9f5),             // cockpit
    };
    // Appended after the badge and stars because a later shape paints over every earlier one, in
    // the PNGs and in the SVG alike.
    shapes.insert(shapes.end(), ship.begin(), ship.end());
    return shapes;
}

bool Covers(const PShape& shape, double x, double y)
{
    if (shape.points.empty())
    {
        const double dx = x - shape.centre.x;
        const double dy = y - shape.centre.y;
        // Squared distances avoid a square root; a point exactly on the rim counts as covered.
        return dx * dx + dy * dy <= shape.radius * shape.radius;
    }
    // Even-odd rule.
    bool inside = false;
    const std::vector<PPoint>& p = shape.points;
    // Casts a ray from (x, y) to the right and flips `inside` at each edge it crosses; the
    // straddle test keeps the divisor non-zero. For the cockpit at (128, 92), only edges 1-2 and
    // 2-3 straddle y = 92, crossing at x = 139 and x = 117. Only 139 lies right of 128, so one
    // flip: inside.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    return inside;
}

// The emblem as RGBA bytes of `size` x `size` pixels.
std::vector<uint8_t> Rasterise(const std::vector<PShape>& shapes, int size)
{
    constexpr int kSamples = 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    // Drawing units per pixel. At 32 px this is 8, so a pixel's 8 x 8 samples land on the centres
    // of its 64 units; at 256 px it is 1.
    const double scale = 256.0 / size;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    const double x = (px + (sx + 0.5) / kSamples) * scale;
                    const double y = (py + (sy + 0.5) / kSamples) * scale;
                    const PShape* top = nullptr;
                    for (const PShape& shape : shapes)
                        if (Covers(shape, x, y))
                            top = &shape;
                    if (!top)
                        continue;
                    ++covered;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (top->rgb >> (16 - 8 * c)) & 0xff;
                }
            uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = covered ? static_cast<uint8_t>(std::lround(sum[c] / covered)) : 0;
            // Alpha is the covered share of 64 samples: 48 covered gives lround(191.25) = 191. A
            // pixel no shape touches stays all zeros.
            out[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
        }
    return pixels;
}

std::string Svg(const std::vector<PShape>& shapes)
{
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                      "viewBox=\"0 0 256 256\">\n";
    char line[512];
    for (const PShape& shape : shapes)
    {
        if (shape.points.empty())
        {
            std::snprintf(line, sizeof line, "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"#%06x\"/>\n",
                          shape.centre.x, shape.centre.y, shape.radius, shape.rgb);
            svg += line;
            continue;
        }
        svg += "  <polygon points=\"";
        for (size_t i = 0; i < shape.points.size(); ++i)
        {
            std::snprintf(line, sizeof line, "%s%g,%g", i ? " " : "", shape.points[i].x, shape.points[i].y);
            svg += line;
        }
        // %06x pads the colour to six hex digits, so 0x0b1633 becomes "#0b1633".
        std::snprintf(line, sizeof line, "\" fill=\"#%06x\"/>\n", shape.rgb);
        svg += line;
    }
    return svg + "</svg>\n";
}

bool MakeDirs(const std::string& path)
{
    // Searching from index 1 skips the leading '/' of an absolute path, so no empty prefix is
    // tried. Each later '/' ends the next prefix, and npos makes the last prefix the whole path:
    // "out/hicolor/32x32/apps" checks "out", "out/hicolor", "out/hicolor/32x32", then all of it.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1))
    {
        const std::string part = path.substr(0, at);
        struct stat info = {};
        if (stat(part.c_str(), &info) != 0 && mkdir(part.c_str(), 0755) != 0)
            return false;
        if (at == std::string::npos)
            return true;
    }
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose runs whenever the file opened, and its result counts, since buffered bytes are only
    // flushed there.
    return (file ? std::fclose(file) == 0 : false) && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make-icons OUTDIR NAME\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/hicolor/";
    const std::string name = argv[2];
    const std::vector<PShape> shapes = Emblem();
    // Sizes are made in turn, and the first failure ends the run, leaving the sizes already
    // written.
    for (const int size : {32, 48, 64, 128, 256})
    {
        const std::string dir = root + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        const std::vector<uint8_t> pixels = Rasterise(shapes, size);
        // The row stride is size * 4 bytes, RGBA pixels packed with no padding.
        if (!MakeDirs(dir) ||
            !stbi_write_png((dir + "/" + name + ".png").c_str(), size, size, 4, pixels.data(), size * 4))
        {
            std::fprintf(stderr, "make-icons: cannot write %s/%s.png\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    // The SVG is written only after every PNG succeeded.
    const std::string dir = root + "scalable/apps";
    if (!MakeDirs(dir) || !WriteText(dir + "/" + name + ".svg", Svg(shapes)))
    {
        std::fprintf(stderr, "make-icons: cannot write %s/%s.svg\n", dir.c_str(), name.c_str());
        return 1;
    }
    return 0;
}
