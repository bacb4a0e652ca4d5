// The OBJ importer of korvane-mesh: the normals of corners the file gives none, and nodes too big for 16-bit
// indices.

#include "tools/korvane-mesh/ObjImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// A box of half-extents a, b, c around the origin, as six quads counter-clockwise seen from outside; with
// `uvs` each quad has texture coordinates of its own.
std::string Box(float a, float b, float c, bool uvs)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string((i & 1) ? a : -a) + " " + std::to_string((i & 2) ? b : -b) + " " +
                std::to_string((i & 4) ? c : -c) + "\n";
    const int quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    if (uvs)
        for (int i = 0; i < 6; ++i)
            text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    for (int f = 0; f < 6; ++f)
    {
        text += "f";
        for (int corner = 0; corner < 4; ++corner)
            text += " " + std::to_string(quads[f][corner]) +
                    (uvs ? "/" + std::to_string(4 * f + corner + 1) : "");
        text += "\n";
    }
    return text;
}

// A flat grid of `width` x `height` positions in two triangles a cell, with the line "vn 0 0 1" first when
// `normalLine`, though no face uses it.
std::string Grid(int width, int height, bool normalLine)
{
    std::string text = normalLine ? "vn 0 0 1\n" : "";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0; x + 1 < width; ++x)
        {
            const int p = y * width + x + 1;
            text += "f " + std::to_string(p) + " " + std::to_string(p + 1) + " " +
                    std::to_string(p + width + 1) + "\nf " + std::to_string(p) + " " +
                    std::to_string(p + width + 1) + " " + std::to_string(p + width) + "\n";
        }
    return text;
}

float Sign(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

TEST(ObjImport, CornersWithoutNormalsGetTheSmoothOrTheFlatNormal)
{
    const struct
    {
        const char* name;
        std::string text;
        PObjNormals normals;
        size_t vertices;
        bool smooth;
        PVector3 halfExtent;
    } cases[] = {
        // One vertex per position: the normal of a corner is the faces' mean weighted by their areas, so a
        // long box's corners lean towards its big sides.
        {"cube", Box(1, 1, 1, false), PObjNormals::FromFile, 8, true, {1, 1, 1}},
        {"long box", Box(3, 1, 0.5f, false), PObjNormals::FromFile, 8, true, {3, 1, 0.5f}},
        // Each face's own texture coordinates split the positions, not the normals.
        {"box with uvs", Box(3, 1, 0.5f, true), PObjNormals::FromFile, 24, true, {3, 1, 0.5f}},
        {"smooth asked for",
         "vn 0 0 1\n" + Box(3, 1, 0.5f, false),
         PObjNormals::Smooth,
         8,
         true,
         {3, 1, 0.5f}},
        // A file with normals keeps each face's own for the faces without.
        {"a file with normals",
         "vn 0 0 1\n" + Box(3, 1, 0.5f, false),
         PObjNormals::FromFile,
         24,
         false,
         {3, 1, 0.5f}},
        {"flat asked for", Box(3, 1, 0.5f, false), PObjNormals::Flat, 24, false, {3, 1, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PObjImportOptions options;
        options.rootName = "box";
        options.normals = c.normals;
        PGeometryFile file;
        PTextLineError error;
        ASSERT_TRUE(ImportObj(c.text, options, file, error)) << error.line << ": " << error.message;
        EXPECT_EQ(file.root.vertices.size(), c.vertices);
        EXPECT_EQ(file.root.indices.size(), 36u);
        const PVector3 e = c.halfExtent;
        for (const PVertex& v : file.root.vertices)
        {
            const PVector3 p = v.position;
            SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
            EXPECT_NEAR(Length(v.normal), 1.0f, 1e-5f);
            if (c.smooth)
            {
                // Engine space mirrors Y, the position's sign with it.
                const PVector3 expected =
                    Normalize(PVector3{Sign(p.x) * e.y * e.z, Sign(p.y) * e.x * e.z, Sign(p.z) * e.x * e.y});
                EXPECT_NEAR(v.normal.x, expected.x, 1e-5f);
                EXPECT_NEAR(v.normal.y, expected.y, 1e-5f);
                EXPECT_NEAR(v.normal.z, expected.z, 1e-5f);
            }
            else
            {
                // The normal of one of the three sides at the corner: along one axis, outwards.
                const float along[3][2] = {{v.normal.x, p.x}, {v.normal.y, p.y}, {v.normal.z, p.z}};
                int axes = 0;
                for (const auto& [n, q] : along)
                    if (std::fabs(n) > 0.5f)
                    {
                        ++axes;
                        EXPECT_NEAR(n, Sign(q), 1e-6f);
                    }
                EXPECT_EQ(axes, 1);
            }
        }
    }
}

TEST(ObjImport, AFileWithoutFacesIsRefused)
{
    const struct
    {
        const char* name;
        const char* text;
        int line; // the file's last (the first of an empty one)
    } cases[] = {
        {"an empty file", "", 1},
        {"a point cloud", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", 4},
        {"lines only", "v 0 0 0\nv 1 0 0\no wire\nl 1 2\n", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PObjImportOptions options;
        options.rootName = "cloud";
        PGeometryFile file;
        PTextLineError error;
        EXPECT_FALSE(ImportObj(c.text, options, file, error));
        EXPECT_EQ(error.message, "no faces (\"f\" statements): the model would draw nothing");
        EXPECT_EQ(error.line, c.line);
    }
}

TEST(ObjImport, ANodeTooBigForItsIndicesSaysHowManyVerticesItsCornersMade)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* message; // "" when the node fits
        int line;            // of the face that brought the 65537th vertex
    } cases[] = {
        // 12100 positions in 23762 triangles: one vertex each, where each face's own corners would be 71286.
        {"high-poly without normals", Grid(110, 110, false), "", 0},
        // The face of the 65537th vertex: the 21846th, after 12101 lines of normals and positions.
        {"the same with normals in the file", Grid(110, 110, true),
         "node \"grid\" has 71286 vertices once its corners are split by normal and texture coordinate; at "
         "most "
         "65536 fit a node",
         12101 + 21846},
        // Each cell's first triangle brings two new positions: the 65537th comes with the 32768th cell's.
        {"too many positions", Grid(33000, 2, false),
         "node \"grid\" has 66000 vertices once its corners are split by normal and texture coordinate; at "
         "most "
         "65536 fit a node",
         66000 + 2 * 32768 - 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PObjImportOptions options;
        options.rootName = "grid";
        PGeometryFile file;
        PTextLineError error;
        const bool built = ImportObj(c.text, options, file, error);
        EXPECT_EQ(error.message, c.message);
        if (*c.message == '\0')
        {
            EXPECT_TRUE(built);
            EXPECT_EQ(file.root.vertices.size(), 12100u);
            continue;
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(error.line, c.line);
    }
}
} // namespace
