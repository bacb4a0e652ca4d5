/*
 * Draws a top-down map of a parsed level into an RGBA pixel buffer. DrawLevelPreview first reads
 * each object's definition once to get its geometry boxes, samples each spline into points, and
 * grows a bounding box from object positions, path points and the end marker's y; that box fixes
 * the scale and the image size. A CPCanvas then maps game units to pixels and draws in a fixed
 * order: scenery footprints or markers, then bonuses, the end line, the formation paths with
 * labels and arrowheads, and the ruler last. Every pixel write goes through CPCanvas::Blend, which
 * drops coordinates outside the image.
 */
#include "tools/korvane-level/LevelPreview.h"

#include "files/FileReader.h"
#include "game/LevelBranch.h"             // Required for: CPLevelBranch::IsBonusName
#include "game/Spline.h"                  // Required for: ParseSplineHeader
#include "resources/Mesh.h"               // Required for: ParseGeometryFile
#include "resources/RenderObjectLoader.h" // Required for: ParseRenderObjectDefinition
#include "tools/common/ToolMain.h"        // Required for: ReadWholeFile
#include "tools/korvane-level/LevelText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace
{
// Records with these names get no footprint and are not drawn as objects; the end record's y is
// drawn as a line instead.
constexpr const char* kEndName = "endlevel";
constexpr const char* kPlayerName = "player";
// Coordinates farther out than this are drawn (clipped) but don't stretch the map.
constexpr float kFarthest = 1.0e5f;
// Samples per cubic segment; later segments skip their first sample, so a path of n segments gives
// n*24+1 points (2 segments give 49).
constexpr int kSamplesPerSegment = 24;

// Colours are 0xRRGGBB as Blend splits them: bits 16-23 red, 8-15 green, 0-7 blue, with no alpha
// byte.
constexpr uint32_t kFootprintColour = 0x8C8072;
constexpr uint32_t kMarkerColour = 0xB4AA9A;
constexpr uint32_t kBonusColour = 0x40E060;
constexpr uint32_t kEndColour = 0xF03030;
constexpr uint32_t kRulerColour = 0xC8C8D2;
// One colour a formation, in turn.
constexpr uint32_t kPathColours[] = {0x50B4FF, 0xFFB040, 0xE070FF, 0x60F0E0, 0xFFF060};

// ---------------------------------------------------------------------------------------------------------
// A 5x7 font: digits, capitals and a few signs; lower case draws as capitals, anything else as "?".

struct PGlyph
{
    char c;
    uint8_t rows[7]; // top first, bit 4 the leftmost column
};
// Searched linearly by GlyphOf; the last entry must stay the fallback, because GlyphOf returns it
// for any character not listed.
constexpr PGlyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// One pixel wider than a glyph, leaving a blank column between characters, so a string of n
// characters spans 6n-1 pixels.
constexpr int kGlyphAdvance = 6;

// Upper-cases ASCII a-z and scans the table for the character; anything not listed gets the
// table's last entry.
const PGlyph& GlyphOf(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const PGlyph& glyph : kGlyphs)
        if (glyph.c == c)
            return glyph;
    return kGlyphs[std::size(kGlyphs) - 1];
}

// ---------------------------------------------------------------------------------------------------------
// The canvas: pixels, and the map from game units to them.

class CPCanvas
{
public:
    // (x0, y0) is the game-unit point drawn at the ruler's right edge and the top pad. The canvas
    // keeps a reference to the image, so the image must outlive it.
    CPCanvas(PLevelPreview& image, float x0, float y0, float pixelsPerUnit)
        : m_image(image), m_x0(x0), m_y0(y0), m_scale(pixelsPerUnit)
    {
    }

    // The pixel of a point in game units (its centre at whole numbers).
    float PixelX(float x) const { return kPreviewRulerPixels + (x - m_x0) * m_scale; }
    // Y is not flipped: it grows down the picture as in game units. With y0 = -10 and scale 8, y =
    // 5 lands on 8 + 15*8 = 128.
    float PixelY(float y) const { return kPreviewPadPixels + (y - m_y0) * m_scale; }
    float Scale() const { return m_scale; }

    // Moves each channel of the pixel toward the colour by alpha, p + (c - p)*alpha rounded: p =
    // 100, c = 200, alpha 0.35 gives 135; alpha 1 replaces it. Coordinates outside the image are
    // ignored, the canvas's only clipping, and the pixel's alpha byte is left as the background
    // fill set it.
    void Blend(int x, int y, uint32_t colour, float alpha = 1.0f)
    {
        if (x < 0 || y < 0 || x >= m_image.width || y >= m_image.height)
            return;
        // Rows are width*4 bytes, top row first, in R, G, B, A order.
        uint8_t* p = &m_image.rgba[(static_cast<size_t>(y) * m_image.width + x) * 4];
        const uint8_t rgb[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                static_cast<uint8_t>(colour)};
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<uint8_t>(std::lround(p[i] + (rgb[i] - p[i]) * alpha));
    }

    // A dot of `radius` pixels around a pixel position.
    void Dot(float px, float py, int radius, uint32_t colour)
    {
        // Fills the disc x*x + y*y <= r*r + r around the rounded centre; the extra r rounds out
        // small discs: radius 1 covers the whole 3x3 square, and radius 3 takes (3,1) but not
        // (3,2).
        const int cx = Round(px), cy = Round(py);
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius + radius)
                    Blend(cx + x, cy + y, colour);
    }

    // A line between pixel positions, `radius` pixels to each side.
    void Line(float ax, float ay, float bx, float by, uint32_t colour, int radius = 0)
    {
        // Steps once per pixel along the longer axis so the line has no gaps: (0,0) to (10,3)
        // takes 10 steps, 11 samples.
        const float dx = bx - ax, dy = by - ay;
        const float length = std::max(std::fabs(dx), std::fabs(dy));
        // Lines far off the picture (a corrupt level) are not walked pixel by pixel.
        if (!(length < 4.0f * kPreviewMaxSide))
            return;
        // At least one step, so a zero-length line still plots its point.
        const int steps = std::max(1, static_cast<int>(std::ceil(length)));
        for (int i = 0; i <= steps; ++i)
        {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            if (radius == 0)
                Blend(Round(ax + dx * t), Round(ay + dy * t), colour);
            else
                Dot(ax + dx * t, ay + dy * t, radius, colour);
        }
    }

    // Fills the convex polygon of pixel positions (in either turning order).
    void FillConvex(const std::vector<std::pair<float, float>>& points, uint32_t colour, float alpha)
    {
        // Scanline fill: for each pixel row between the top and bottom vertices, every edge that
        // spans the row gives an x, and the row is filled from the least to the greatest. Only
        // these extremes are kept, which is why vertex order doesn't matter and why the shape must
        // be convex.
        if (points.size() < 3)
            return;
        float top = points[0].second, bottom = top;
        for (const auto& p : points)
        {
            top = std::min(top, p.second);
            bottom = std::max(bottom, p.second);
        }
        // Rows are clipped to the image; ceil and floor keep only rows whose pixel centre lies
        // inside the span.
        const int y0 = std::max(0, static_cast<int>(std::ceil(top)));
        const int y1 = std::min(m_image.height - 1, static_cast<int>(std::floor(bottom)));
        for (int y = y0; y <= y1; ++y)
        {
            float left = 1e30f, right = -1e30f;
            for (size_t i = 0; i < points.size(); ++i)
            {
                const auto& a = points[i];
                // The modulo closes the polygon with the edge from the last point back to the
                // first.
                const auto& b = points[(i + 1) % points.size()];
                const float fy = static_cast<float>(y);
                // Both ends are inclusive, so a vertex exactly on the row is met by its two edges;
                // that only repeats an x, which min and max absorb.
                if ((a.second <= fy && b.second >= fy) || (b.second <= fy && a.second >= fy))
                {
                    // A horizontal edge lying on the row takes t = 0 (a's x) here and adds b's x
                    // below, so its whole length is filled.
                    const float t = a.second == b.second ? 0.0f : (fy - a.second) / (b.second - a.second);
                    const float x = a.first + (b.first - a.first) * t;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    if (a.second == b.second)
                    {
                        left = std::min(left, b.first);
                        right = std::max(right, b.first);
                    }
                }
            }
            // Pixel centres inside [left, right]: left 3.2 and right 7.9 fill pixels 4 to 7.
            const int x0 = std::max(0, static_cast<int>(std::ceil(left)));
            const int x1 = std::min(m_image.width - 1, static_cast<int>(std::floor(right)));
            for (int x = x0; x <= x1; ++x)
                Blend(x, y, colour, alpha);
        }
    }

    // Text with its top left corner at a pixel.
    void Text(int x, int y, const std::string& text, uint32_t colour)
    {
        for (const char c : text)
        {
            // Bit 4 of a row is column 0, so column c tests bit 4-c.
            const PGlyph& glyph = GlyphOf(c);
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int column = 0; column < kGlyphWidth; ++column)
                    if (glyph.rows[row] >> (kGlyphWidth - 1 - column) & 1)
                        Blend(x + column, y + row, colour);
            x += kGlyphAdvance;
        }
    }

    static int Round(float v)
    {
        // Far-off positions (a corrupt level) land off the picture, never overflow.
        return static_cast<int>(std::lround(std::clamp(v, -1.0e6f, 1.0e6f)));
    }

private:
    PLevelPreview& m_image;
    float m_x0, m_y0, m_scale;
};

// ---------------------------------------------------------------------------------------------------------
// What is drawn

struct PFootprint
{
    std::string rootName;            // the geometry's root node: the game tells a bonus by it
    std::vector<PGeometryBox> boxes; // of every node, in the definition's model space
};

// Appends a node's boxes and then its children's, depth first; only boxes are copied here, and the
// placement is applied per corner when drawing.
void CollectBoxes(const PGeometryNode& node, std::vector<PGeometryBox>& boxes)
{
    boxes.insert(boxes.end(), node.boxes.begin(), node.boxes.end());
    for (const PGeometryNode& child : node.children)
        CollectBoxes(child, boxes);
}

// The footprint of the definition NAME.rdf in `dataDir`, or none (with a warning) when it can't be read.
std::optional<PFootprint> ReadFootprint(const std::string& dataDir, const std::string& name,
                                        std::vector<std::string>& warnings)
{
    // The .rdf and the geometry file it names are both looked up under this folder.
    const std::string folder = dataDir + "/Data/Meshes/";
    std::string text;
    if (!ReadWholeFile(folder + name + ".rdf", text))
    {
        warnings.push_back(folder + name + ".rdf: can't be read; the object is drawn as a marker");
        return std::nullopt;
    }
    // The geometry path from the definition may use backslashes; they become slashes before the
    // read.
    std::string geometry = ParseRenderObjectDefinition(text).geometry;
    std::replace(geometry.begin(), geometry.end(), '\\', '/');
    std::string bytes;
    PGeometryFile file;
    if (geometry.empty() || !ReadWholeFile(folder + geometry, bytes))
    {
        warnings.push_back(folder + name + ".rdf: its geometry \"" + geometry +
                           "\" can't be read; the object is drawn as a marker");
        return std::nullopt;
    }
    // The bytes are already in memory; the reader is handed them along with the file's path.
    CPFileReader reader(folder + geometry);
    reader.LoadFromMemory(bytes.data(), bytes.size());
    if (!ParseGeometryFile(reader, file))
    {
        warnings.push_back(folder + geometry +
                           ": not a whole geometry file; the object is drawn as a marker");
        return std::nullopt;
    }
    PFootprint footprint;
    footprint.rootName = file.root.name;
    CollectBoxes(file.root, footprint.boxes);
    return footprint;
}

// The convex hull of a few points, by gift wrapping (at most as many points as it is given).
std::vector<std::pair<float, float>> ConvexHull(const std::vector<std::pair<float, float>>& points)
{
    // Gift wrapping: starts from the least point in pair order (least x, then least y), which lies
    // on the hull, and from each hull point takes as next the point that leaves no other point
    // with a negative cross product.
    std::vector<std::pair<float, float>> hull;
    if (points.empty())
        return hull;
    const size_t count = points.size();
    // std::pair compares x first, then y, so this is the leftmost point, the topmost among equals.
    const size_t start = static_cast<size_t>(std::min_element(points.begin(), points.end()) - points.begin());
    size_t current = start;
    do
    {
        hull.push_back(points[current]);
        const auto& a = points[current];
        size_t next = (current + 1) % count;
        for (size_t i = 0; i < count; ++i)
        {
            const float cross = (points[next].first - a.first) * (points[i].second - a.second) -
                                (points[next].second - a.second) * (points[i].first - a.first);
            // A point on the negative side of a -> next replaces next; after the scan no point
            // lies on that side.
            if (cross < 0.0f)
                next = i;
        }
        current = next;
    } while (current != start && hull.size() < count);
    return hull;
}

bool Finite(PVector3 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Cubic Bezier in Bernstein form: u = 0 gives p[0], u = 1 gives p[3], u = 0.5 gives (p0 + 3p1 +
// 3p2 + p3)/8.
PVector3 Bezier(const PVector3 p[4], float u)
{
    const float v = 1.0f - u;
    return p[0] * (v * v * v) + p[1] * (3.0f * u * v * v) + p[2] * (3.0f * u * u * v) + p[3] * (u * u * u);
}

// The path of a formation as points, segment after segment.
std::vector<PVector3> SamplePath(const PSplineRecord& spline)
{
    std::vector<PVector3> points;
    for (const PSplineSegmentRecord& s : spline.segments)
    {
        const PVector3 p[4] = {SplinePointOf(s.start), SplinePointOf(s.control1), SplinePointOf(s.control2),
                               SplinePointOf(s.end)};
        // After the first segment sampling starts at i = 1, dropping each later segment's start
        // sample; if that start differs from the previous end, the drawn path joins them by a
        // straight line.
        for (int i = points.empty() ? 0 : 1; i <= kSamplesPerSegment; ++i)
            points.push_back(Bezier(p, static_cast<float>(i) / kSamplesPerSegment));
    }
    return points;
}

// Starts inverted (x0 above x1) so the first Add sets both ends; x0 > x1 afterwards means nothing
// was added. A point with |x| or |y| at or beyond kFarthest, or a NaN, is not added.
struct PBounds
{
    float x0 = kFarthest, y0 = kFarthest, x1 = -kFarthest, y1 = -kFarthest;

    void Add(float x, float y)
    {
        if (!(std::fabs(x) < kFarthest && std::fabs(y) < kFarthest))
            return;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

// Outward rounding to multiples of 10: RoundDown(-3) is -10, RoundDown(23) is 20, RoundUp(23) is
// 30.
float RoundDown(float v)
{
    return std::floor(v / kPreviewRoundUnits) * kPreviewRoundUnits;
}

float RoundUp(float v)
{
    return std::ceil(v / kPreviewRoundUnits) * kPreviewRoundUnits;
}

std::string TickText(float units)
{
    // Ruler labels are whole units: -20.0 gives "-20".
    return std::to_string(static_cast<long>(std::lround(units)));
}
} // namespace

PLevelPreview DrawLevelPreview(const PLevelFile& level, const std::string& dataDir,
                               std::vector<std::string>& warnings)
{
    // The footprints, each definition read once.
    std::map<std::string, std::optional<PFootprint>> footprints;
    // Without a data folder no definitions are read, so each object is a marker or a bonus dot
    // decided by its record name. The map also keeps failures (nullopt), so an unreadable
    // definition warns once however many times it is placed.
    if (!dataDir.empty())
        for (const PLevelObject& object : level.objects)
            if (object.name != kEndName && object.name != kPlayerName && !footprints.count(object.name))
                footprints[object.name] = ReadFootprint(dataDir, object.name, warnings);

    std::vector<std::vector<PVector3>> paths;
    for (const PSplineRecord& spline : level.splines)
        paths.push_back(SamplePath(spline));

    PBounds bounds;
    // Only the first end record with a finite y counts; slot 7 is where StoreEndMarker writes y.
    std::optional<float> endY;
    for (const PLevelObject& object : level.objects)
    {
        if (object.name == kEndName)
        {
            if (!endY && std::isfinite(object.transform[7]))
                endY = object.transform[7];
            continue;
        }
        // The position is row 3 of the placement; x and y place it on the map and z is dropped for
        // the view from above.
        const PMatrix placement = ObjectPlacementOf(object.transform);
        bounds.Add(placement.m[3][0], placement.m[3][1]);
    }
    for (const std::vector<PVector3>& path : paths)
        for (const PVector3& p : path)
            bounds.Add(p.x, p.y);
    // The end line spans the map, so only its y matters; x = 0 is added with it.
    if (endY)
        bounds.Add(0.0f, *endY);
    // Nothing added: the origin is used, which the margin and rounding below turn into a 20-unit
    // square from -10 to 10.
    if (bounds.x0 > bounds.x1)
        bounds.Add(0.0f, 0.0f);

    // Example: objects over x 3..47 and y -5..120 give x0 = 0, x1 = 50, y0 = -10, y1 = 130.
    const float x0 = RoundDown(bounds.x0 - kPreviewMarginUnits);
    const float x1 = RoundUp(bounds.x1 + kPreviewMarginUnits);
    const float y0 = RoundDown(bounds.y0 - kPreviewMarginUnits);
    const float y1 = RoundUp(bounds.y1 + kPreviewMarginUnits);
    const float longest = std::max(x1 - x0, y1 - y0);
    const float room = static_cast<float>(kPreviewMaxSide - kPreviewRulerPixels - 2 * kPreviewPadPixels);
    // At most 8 pixels a unit, less when the longest side would not fit the room left inside
    // kPreviewMaxSide: the 140 units above fit at 8, a 1000-unit level gets 4.04.
    const float scale = std::min(static_cast<float>(kPreviewPixelsPerUnit), room / longest);

    PLevelPreview image;
    // The +1 gives the last unit line its own pixel: the example above is 40 + 400 + 1 = 441 wide
    // and 16 + 1120 + 1 = 1137 tall.
    image.width = kPreviewRulerPixels + static_cast<int32_t>(std::lround((x1 - x0) * scale)) + 1;
    image.height = 2 * kPreviewPadPixels + static_cast<int32_t>(std::lround((y1 - y0) * scale)) + 1;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4)
    {
        image.rgba[i] = static_cast<uint8_t>(kPreviewBackground >> 16);
        image.rgba[i + 1] = static_cast<uint8_t>(kPreviewBackground >> 8);
        image.rgba[i + 2] = static_cast<uint8_t>(kPreviewBackground);
        // Opaque, and Blend never touches the alpha byte, so the whole picture stays opaque.
        image.rgba[i + 3] = 255;
    }
    CPCanvas canvas(image, x0, y0, scale);

    // Scenery first, so that everything else is drawn over it; bonuses above the scenery.
    for (int pass = 0; pass < 2; ++pass)
        for (const PLevelObject& object : level.objects)
        {
            // Objects whose transform holds a non-finite number are not drawn at all; their
            // placement can't be mapped.
            if (object.name == kEndName || object.name == kPlayerName || !AllFinite(object.transform, 12))
                continue;
            const auto found = footprints.find(object.name);
            const PFootprint* footprint =
                found != footprints.end() && found->second ? &*found->second : nullptr;
            // Bonus or not is told by the geometry's root node name when a footprint was read,
            // otherwise by the record's definition name.
            const bool bonus = CPLevelBranch::IsBonusName(footprint ? footprint->rootName : object.name);
            // Pass 0 keeps only scenery and pass 1 only bonuses.
            if (bonus != (pass == 1))
                continue;
            const PMatrix placement = ObjectPlacementOf(object.transform);
            const float px = canvas.PixelX(placement.m[3][0]);
            const float py = canvas.PixelY(placement.m[3][1]);
            if (footprint)
                for (const PGeometryBox& box : footprint->boxes)
                {
                    // The box's eight corners seen from above; their outline is the footprint.
                    std::vector<std::pair<float, float>> corners;
                    for (int k = 0; k < 8; ++k)
                    {
                        // Bits 0, 1 and 2 of k choose the sign on x, y and z: k = 5 is (+x, -y,
                        // +z).
                        const PVector3 corner{box.center.x + (k & 1 ? box.halfExtent.x : -box.halfExtent.x),
                                              box.center.y + (k & 2 ? box.halfExtent.y : -box.halfExtent.y),
                                              box.center.z + (k & 4 ? box.halfExtent.z : -box.halfExtent.z)};
                        // Corners go through the full placement (scale, rotation, position) and
                        // are then projected by dropping z.
                        const PVector3 p = Vec3TransformCoord(corner, placement);
                        // One non-finite corner drops the box, since fewer than 8 corners are not
                        // filled.
                        if (!Finite(p))
                            break;
                        corners.emplace_back(canvas.PixelX(p.x), canvas.PixelY(p.y));
                    }
                    if (corners.size() == 8)
                        canvas.FillConvex(ConvexHull(corners), bonus ? kBonusColour : kFootprintColour,
                                          bonus ? 0.8f : 0.35f);
                }
            // A bonus always gets a dot; scenery with a footprint gets nothing more, and scenery
            // without one a small X.
            if (bonus)
                canvas.Dot(px, py, 3, kBonusColour);
            else if (!footprint)
            {
                canvas.Line(px - 2, py - 2, px + 2, py + 2, kMarkerColour);
                canvas.Line(px - 2, py + 2, px + 2, py - 2, kMarkerColour);
            }
        }

    // The end marker: a line across the map at its y.
    if (endY)
    {
        const float py = canvas.PixelY(*endY);
        // Three pixels thick from the ruler's edge to the right border; the label sits its height
        // plus 3 pixels above it.
        canvas.Line(kPreviewRulerPixels, py, static_cast<float>(image.width - 1), py, kEndColour, 1);
        canvas.Text(kPreviewRulerPixels + 2, CPCanvas::Round(py) - kGlyphHeight - 3, "END", kEndColour);
    }

    // The formations: the path, a dot at its start, an arrowhead at its end, "COUNT KIND" by the start.
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::vector<PVector3>& path = paths[i];
        if (path.empty())
            continue;
        // Colours repeat after five formations.
        const uint32_t colour = kPathColours[i % std::size(kPathColours)];
        // Only pieces with a non-finite end are skipped, so a bad point breaks the path locally.
        for (size_t k = 1; k < path.size(); ++k)
            if (Finite(path[k - 1]) && Finite(path[k]))
                canvas.Line(canvas.PixelX(path[k - 1].x), canvas.PixelY(path[k - 1].y),
                            canvas.PixelX(path[k].x), canvas.PixelY(path[k].y), colour, 1);
        const PVector3 first = path.front();
        if (!Finite(first))
            continue;
        const float sx = canvas.PixelX(first.x), sy = canvas.PixelY(first.y);
        canvas.Dot(sx, sy, 3, colour);
        // paths was filled in the order of level.splines, so index i names the same spline in
        // both.
        const PSplineHeader header = ParseSplineHeader(level.splines[i].header);
        canvas.Text(CPCanvas::Round(sx) + 6, CPCanvas::Round(sy) - 3,
                    std::to_string(header.count) + " " + header.definition, colour);
        // The arrowhead points along the last piece of the path that has a length.
        const PVector3 end = path.back();
        // Walks back from the next-to-last point to the first one at least half a pixel from the
        // end, so repeated end points don't give a zero direction; nothing is drawn when the end
        // is not finite.
        for (size_t k = path.size() - 1; k-- > 0 && Finite(end);)
        {
            const float dx = canvas.PixelX(end.x) - canvas.PixelX(path[k].x);
            const float dy = canvas.PixelY(end.y) - canvas.PixelY(path[k].y);
            const float length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0.5f))
                continue;
            const float ux = dx / length, uy = dy / length;
            const float ex = canvas.PixelX(end.x), ey = canvas.PixelY(end.y);
            constexpr float kBack = 9.0f, kSide = 5.0f;
            // (-uy, ux) is perpendicular to the direction, so the two strokes reach 9 pixels back
            // and 5 to each side of the tip.
            canvas.Line(ex, ey, ex - ux * kBack - uy * kSide, ey - uy * kBack + ux * kSide, colour, 1);
            canvas.Line(ex, ey, ex - ux * kBack + uy * kSide, ey - uy * kBack - ux * kSide, colour, 1);
            break;
        }
    }

    // The ruler along the scroll: a tick every ten units (every hundred and so on when they would crowd),
    // numbered in game units.
    const float rulerX = kPreviewRulerPixels - 4.0f;
    canvas.Line(rulerX, canvas.PixelY(y0), rulerX, canvas.PixelY(y1), kRulerColour);
    float step = kPreviewRoundUnits;
    // Ticks start 10 units apart and widen tenfold until at least two glyph heights (14 pixels)
    // apart: at 8 pixels a unit 10 units is 80 pixels and stays; at 1 pixel a unit it becomes 100.
    while (step * scale < 2.0f * kGlyphHeight)
        step *= 10.0f;
    for (float y = std::ceil(y0 / step) * step; y <= y1; y += step)
    {
        const float py = canvas.PixelY(y);
        canvas.Line(rulerX - 4, py, rulerX, py, kRulerColour);
        const std::string text = TickText(y);
        // Labels are right-aligned to end 7 pixels left of the ruler and centred on their tick.
        canvas.Text(static_cast<int>(rulerX) - 6 - kGlyphAdvance * static_cast<int>(text.size()),
                    CPCanvas::Round(py) - kGlyphHeight / 2, text, kRulerColour);
    }
    return image;
}
