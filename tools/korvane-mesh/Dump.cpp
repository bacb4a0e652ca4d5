/*
 * Writes a geometry file as indented text. DumpGeometry prints the two header values and then
 * hands the root to DumpNode. DumpNode walks the node tree depth first, printing each node's
 * counts, warnings about indices, its boxes and, when asked, every vertex and triangle. The matrix
 * table is printed last: each matrix appears as a position and angles in degrees when
 * DecomposeRigidMatrix accepts it, and as four rows of numbers otherwise. Floats go through
 * FormatShortFloat and names through Printable.
 */
#include "Dump.h"

#include "resources/Animation.h"    // Required for: DecomposeRigidMatrix
#include "tools/common/TextParse.h" // Required for: FormatShortFloat, Printable

#include <cinttypes>
#include <string>

namespace
{
constexpr float kDegrees = 180.0f / kPi;

std::string Triple(float a, float b, float c)
{
    return FormatShortFloat(a) + " " + FormatShortFloat(b) + " " + FormatShortFloat(c);
}

void DumpNode(const PGeometryNode& node, bool vertices, int depth, std::FILE* out)
{
    // Two spaces per level, so a node at depth 2 is indented by four spaces and its detail lines
    // by six.
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    size_t brokenTriangles = 0;
    // A triangle counts once however many of its corners are out of range, which is why the inner
    // loop breaks. Only whole triples are checked: with 7 indices, two triangles are checked and
    // the 1 left over is reported separately.
    for (size_t k = 0; k + 3 <= node.indices.size(); k += 3)
        for (size_t j = 0; j < 3; ++j)
            if (node.indices[k + j] >= node.vertices.size())
            {
                ++brokenTriangles;
                break;
            }
    std::fprintf(out, "%snode \"%s\": %zu vertices, %zu indices (%zu triangles), %zu boxes, %zu children\n",
                 indent.c_str(), Printable(node.name).c_str(), node.vertices.size(), node.indices.size(),
                 node.indices.size() / 3, node.boxes.size(), node.children.size());
    // Leftover indices are reported but never printed as a triangle.
    if (node.indices.size() % 3 != 0)
        std::fprintf(out, "%s  warning: %zu indices left over after the last whole triangle\n",
                     indent.c_str(), node.indices.size() % 3);
    if (brokenTriangles)
        std::fprintf(out, "%s  warning: %zu triangles name vertices the node does not have\n", indent.c_str(),
                     brokenTriangles);
    for (size_t i = 0; i < node.boxes.size(); ++i)
    {
        const PGeometryBox& box = node.boxes[i];
        std::fprintf(out, "%s  box %zu: centre %s half-extent %s\n", indent.c_str(), i,
                     Triple(box.center.x, box.center.y, box.center.z).c_str(),
                     Triple(box.halfExtent.x, box.halfExtent.y, box.halfExtent.z).c_str());
    }
    // Without `vertices`, only the summary, warnings and boxes of each node are printed.
    if (vertices)
    {
        for (size_t i = 0; i < node.vertices.size(); ++i)
        {
            const PVertex& v = node.vertices[i];
            // Colours print as eight zero-padded upper-case hexadecimal digits, and each texture
            // set prints as its two coordinates.
            std::fprintf(out,
                         "%s  vertex %zu: position %s normal %s diffuse %08" PRIX32 " specular %08" PRIX32
                         " uv %s %s uv2 %s %s\n",
                         indent.c_str(), i, Triple(v.position.x, v.position.y, v.position.z).c_str(),
                         Triple(v.normal.x, v.normal.y, v.normal.z).c_str(), v.diffuse, v.specular,
                         FormatShortFloat(v.tex0.x).c_str(), FormatShortFloat(v.tex0.y).c_str(),
                         FormatShortFloat(v.tex1.x).c_str(), FormatShortFloat(v.tex1.y).c_str());
        }
        // Numbers triangles from 0 by index triple, printing the raw indices even when the warning
        // above found them out of range.
        for (size_t k = 0; k + 3 <= node.indices.size(); k += 3)
            std::fprintf(out, "%s  triangle %zu: %u %u %u\n", indent.c_str(), k / 3, node.indices[k],
                         node.indices[k + 1], node.indices[k + 2]);
    }
    // Children follow their parent's own lines one level deeper, so the indentation shows the
    // tree. The recursion is as deep as the tree.
    for (const PGeometryNode& child : node.children)
        DumpNode(child, vertices, depth + 1, out);
}
} // namespace

void DumpGeometry(const PGeometryFile& file, bool vertices, std::FILE* out)
{
    std::fprintf(out, "header %d %d\n", file.header0, file.header1);
    DumpNode(file.root, vertices, 0, out);
    // Without a matrix table the dump ends here; an empty table still prints "matrices: 0".
    if (!file.hasMatrixTable)
    {
        std::fprintf(out, "no matrix table\n");
        return;
    }
    std::fprintf(out, "matrices: %zu\n", file.matrices.size());
    for (const PNamedMatrix& entry : file.matrices)
    {
        const PMatrix m = MatrixFromFileColumns(entry.values);
        PVector3 position;
        PVector3 ypr;
        // kDegrees turns the decomposed radians into degrees, so pi/2 prints as 90.
        if (DecomposeRigidMatrix(m, position, ypr))
            std::fprintf(out, "  \"%s\": position %s ypr %s\n", Printable(entry.name).c_str(),
                         Triple(position.x, position.y, position.z).c_str(),
                         Triple(ypr.x * kDegrees, ypr.y * kDegrees, ypr.z * kDegrees).c_str());
        else
        {
            // For a matrix that does not decompose, only the first three columns of each of the
            // four rows are printed: twelve numbers on one line, rows separated by spaces.
            std::string rows;
            for (int r = 0; r < 4; ++r)
                rows += (r ? " " : "") + Triple(m.m[r][0], m.m[r][1], m.m[r][2]);
            std::fprintf(out, "  \"%s\": matrix %s\n", Printable(entry.name).c_str(), rows.c_str());
        }
    }
}
