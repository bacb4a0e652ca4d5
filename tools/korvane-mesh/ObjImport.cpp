#include "ObjImport.h"

#include "core/Numbers.h" // Required for: ParseWholeFloat, ParseWholeInteger
#include "core/Strings.h" // Required for: AsciiLowered
#include "tools/common/TextParse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

namespace
{
constexpr size_t kMaxNodeVertices = 65536; // indices are 16-bit

bool ParseIndex(const std::string& text, long& value)
{
    long long index = 0;
    if (!ParseWholeInteger(text, LONG_MIN, LONG_MAX, index) || index == 0)
        return false;
    value = static_cast<long>(index);
    return true;
}

struct PObjCorner
{
    long position = -1; // 0-based indices, -1 when absent
    long tex = -1;
    long normal = -1;
};

struct PObjFace
{
    size_t node = 0;        // index in the build list
    int line = 0;           // of its "f" statement
    size_t firstCorner = 0; // in the list of all corners
    size_t cornerCount = 0;
};

struct PNodeBuild
{
    PGeometryNode node;
    size_t parent = 0; // index in the build list; the root's is unused
    // (position, tex, normal) -> vertex. A corner without a normal takes the smooth normal of its position
    // (key -1, shared by every face) or the flat normal of its face (key -face number, its own).
    std::map<std::tuple<long, long, long>, size_t> vertexOf;
    int overflowLine = 0; // the face that made the node pass kMaxNodeVertices; 0 while it fits
};

uint8_t ToByte(float channel)
{
    const float clamped = std::fmin(std::fmax(channel, 0.0f), 1.0f);
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

// OBJ space (right-handed, Y up on screen) to engine space (Y down on screen): mirror Y.
PVector3 ToEngine(PVector3 v)
{
    return {v.x, -v.y, v.z};
}

// The smooth normal of each position in engine space: the sum of the normals of the faces around it, each
// weighted by the face's area (the sum of the cross products of its fan's triangles), normalised. Zero where
// no face touches the position or the faces cancel out.
std::vector<PVector3> SmoothNormals(const std::vector<PVector3>& positions,
                                    const std::vector<PObjFace>& faces,
                                    const std::vector<PObjCorner>& faceCorners)
{
    std::vector<PVector3> sums(positions.size());
    for (const PObjFace& face : faces)
    {
        const PObjCorner* corners = faceCorners.data() + face.firstCorner;
        const PVector3 a = positions[static_cast<size_t>(corners[0].position)];
        PVector3 area;
        for (size_t i = 1; i + 1 < face.cornerCount; ++i)
            area = area + Cross(positions[static_cast<size_t>(corners[i].position)] - a,
                                positions[static_cast<size_t>(corners[i + 1].position)] - a);
        for (size_t i = 0; i < face.cornerCount; ++i)
        {
            PVector3& sum = sums[static_cast<size_t>(corners[i].position)];
            sum = sum + area;
        }
    }
    for (PVector3& sum : sums)
        sum = ToEngine(Normalize(sum));
    return sums;
}
} // namespace

bool ImportObj(const std::string& text, const PObjImportOptions& options, PGeometryFile& file,
               PTextLineError& error)
{
    std::vector<PVector3> positions;
    std::vector<uint32_t> colours; // per position: its OBJ colour, or the default
    std::vector<PVector2> texCoords;
    std::vector<PVector3> normals;
    std::vector<PNodeBuild> nodes(1); // nodes[0] is the root
    nodes[0].node.name = AsciiLowered(options.rootName);
    std::map<std::string, size_t> nodeOf;
    size_t current = 0;
    std::vector<PObjFace> faces;
    std::vector<PObjCorner> faceCorners;

    auto statement = [&](const std::vector<std::string>& w, int lineNumber)
    {
        const std::string& keyword = w[0];
        if (keyword == "v")
        {
            if (w.size() != 4 && w.size() != 5 && w.size() != 7)
                return FailAtLine(error, lineNumber, "\"v\" needs x y z (optionally w, or r g b)");
            PVector3 p;
            if (!ParseWholeFloat(w[1], p.x) || !ParseWholeFloat(w[2], p.y) || !ParseWholeFloat(w[3], p.z))
                return FailAtLine(error, lineNumber, "a vertex coordinate is not a number");
            p = p * options.scale;
            const float scaled[3] = {p.x, p.y, p.z};
            if (!AllFinite(scaled, 3))
                return FailAtLine(error, lineNumber, "the vertex is too large once scaled");
            positions.push_back(p);
            uint32_t colour = options.colour;
            if (w.size() == 7)
            {
                float r, g, b;
                if (!ParseWholeFloat(w[4], r) || !ParseWholeFloat(w[5], g) || !ParseWholeFloat(w[6], b))
                    return FailAtLine(error, lineNumber, "a vertex colour is not a number");
                colour = (options.colour & 0xFF000000u) | (uint32_t{ToByte(r)} << 16) |
                         (uint32_t{ToByte(g)} << 8) | ToByte(b);
            }
            colours.push_back(colour);
        }
        else if (keyword == "vt")
        {
            if (w.size() < 2 || w.size() > 4)
                return FailAtLine(error, lineNumber, "\"vt\" needs u and v");
            PVector2 t;
            if (!ParseWholeFloat(w[1], t.x) || (w.size() > 2 && !ParseWholeFloat(w[2], t.y)))
                return FailAtLine(error, lineNumber, "a texture coordinate is not a number");
            texCoords.push_back({t.x, 1.0f - t.y});
        }
        else if (keyword == "vn")
        {
            PVector3 n;
            if (w.size() != 4 || !ParseWholeFloat(w[1], n.x) || !ParseWholeFloat(w[2], n.y) ||
                !ParseWholeFloat(w[3], n.z))
                return FailAtLine(error, lineNumber, "\"vn\" needs three numbers");
            normals.push_back(ToEngine(Normalize(n)));
        }
        else if (keyword == "o" || keyword == "g")
        {
            if (w.size() < 2)
            {
                current = 0; // an unnamed group: back to the root
                return true;
            }
            // "a/b" is the node b below the node a; nodes named on the way are made when missing. The game
            // reads no node below kMaxGeometryDepth (the root is level 1).
            const std::string path = AsciiLowered(w[1]);
            std::string prefix;
            size_t parent = 0;
            int depth = 0;
            std::istringstream parts(path);
            std::string name;
            while (std::getline(parts, name, '/'))
            {
                if (name.empty())
                    continue;
                if (++depth >= kMaxGeometryDepth)
                    return FailAtLine(error, lineNumber,
                                      "\"" + w[1].substr(0, 40) + "...\" nests deeper than " +
                                          std::to_string(kMaxGeometryDepth - 1) + " levels below the root");
                if (name.size() >= kGeometryNameSize)
                    return FailAtLine(error, lineNumber,
                                      "the name \"" + name + "\" is longer than 259 bytes");
                prefix += "/" + name;
                auto [it, added] = nodeOf.try_emplace(prefix, nodes.size());
                if (added)
                {
                    nodes.emplace_back();
                    nodes.back().node.name = name;
                    nodes.back().parent = parent;
                }
                parent = it->second;
            }
            current = parent;
        }
        else if (keyword == "f")
        {
            if (w.size() < 4)
                return FailAtLine(error, lineNumber, "a face needs at least three corners");
            std::vector<PObjCorner> corners;
            for (size_t i = 1; i < w.size(); ++i)
            {
                PObjCorner corner;
                long* fields[3] = {&corner.position, &corner.tex, &corner.normal};
                const size_t counts[3] = {positions.size(), texCoords.size(), normals.size()};
                std::string part;
                std::istringstream parts(w[i]);
                for (int f = 0; f < 3 && std::getline(parts, part, '/'); ++f)
                {
                    if (part.empty() && f > 0)
                        continue;
                    long index = 0;
                    if (!ParseIndex(part, index))
                        return FailAtLine(error, lineNumber, "bad face corner \"" + w[i] + "\"");
                    const long count = static_cast<long>(counts[f]);
                    const long resolved = index > 0 ? index - 1 : count + index;
                    if (resolved < 0 || resolved >= count)
                        return FailAtLine(error, lineNumber,
                                          "face corner \"" + w[i] + "\" refers to a missing entry");
                    *fields[f] = resolved;
                }
                corners.push_back(corner);
            }

            faces.push_back({current, lineNumber, faceCorners.size(), corners.size()});
            faceCorners.insert(faceCorners.end(), corners.begin(), corners.end());
        }
        else if (keyword == "usemtl" || keyword == "mtllib" || keyword == "s" || keyword == "l" ||
                 keyword == "p" || keyword == "vp")
        {
            // Materials come from the object's definition file; lines, points and smoothing groups are not
            // drawn.
        }
        else
            return FailAtLine(error, lineNumber, "unknown statement \"" + keyword + "\"");
        return true;
    };
    int lastLine = 0;
    if (!ForEachStatement(text, statement, lastLine))
        return false;
    // Points and lines are not drawn: a file of them alone (a point cloud, an empty file) would make a model
    // that shows nothing.
    if (faces.empty())
        return FailAtLine(error, std::max(lastLine, 1), "no faces (\"f\" statements): the model would draw nothing");

    const bool smooth = options.normals == PObjNormals::Smooth ||
                        (options.normals == PObjNormals::FromFile && normals.empty());
    std::vector<PVector3> smoothNormals;
    if (smooth)
        smoothNormals = SmoothNormals(positions, faces, faceCorners);
    for (size_t f = 0; f < faces.size(); ++f)
    {
        const PObjFace& face = faces[f];
        const PObjCorner* corners = faceCorners.data() + face.firstCorner;
        PNodeBuild& build = nodes[face.node];
        // The flat normal of the face: the right-handed normal of its first three corners.
        const PVector3 flat =
            ToEngine(Normalize(Cross(positions[static_cast<size_t>(corners[1].position)] -
                                         positions[static_cast<size_t>(corners[0].position)],
                                     positions[static_cast<size_t>(corners[2].position)] -
                                         positions[static_cast<size_t>(corners[0].position)])));
        const long faceNumber = static_cast<long>(f) + 1;
        std::vector<size_t> faceVertices;
        for (size_t c = 0; c < face.cornerCount; ++c)
        {
            const PObjCorner& corner = corners[c];
            const size_t p = static_cast<size_t>(corner.position);
            const long normalKey = corner.normal >= 0 ? corner.normal : smooth ? -1 : -faceNumber;
            const auto key = std::make_tuple(corner.position, corner.tex, normalKey);
            auto found = build.vertexOf.find(key);
            if (found == build.vertexOf.end())
            {
                if (build.node.vertices.size() == kMaxNodeVertices && build.overflowLine == 0)
                    build.overflowLine = face.line;
                PVertex v;
                v.position = ToEngine(positions[p]);
                if (corner.normal >= 0)
                    v.normal = normals[static_cast<size_t>(corner.normal)];
                else if (smooth && Length(smoothNormals[p]) > 0.0f)
                    v.normal = smoothNormals[p];
                else
                    v.normal = flat; // also where the faces around a position cancel out
                v.diffuse = colours[p];
                v.specular = 0;
                if (corner.tex >= 0)
                    v.tex0 = texCoords[static_cast<size_t>(corner.tex)];
                v.tex1 = v.tex0;
                found = build.vertexOf.emplace(key, build.node.vertices.size()).first;
                build.node.vertices.push_back(v);
            }
            faceVertices.push_back(found->second);
        }
        // Indices past the 16-bit range only occur in a node that fails below.
        for (size_t i = 1; i + 1 < faceVertices.size(); ++i)
            for (size_t corner : {faceVertices[0], faceVertices[i], faceVertices[i + 1]})
                build.node.indices.push_back(static_cast<uint16_t>(corner));
    }
    const PNodeBuild* tooBig = nullptr;
    for (const PNodeBuild& build : nodes)
        if (build.overflowLine != 0 && (!tooBig || build.overflowLine < tooBig->overflowLine))
            tooBig = &build;
    if (tooBig)
        return FailAtLine(
            error, tooBig->overflowLine,
            "node \"" + tooBig->node.name + "\" has " + std::to_string(tooBig->node.vertices.size()) +
                " vertices once its corners are split by normal and texture coordinate; at most " +
                std::to_string(kMaxNodeVertices) + " fit a node");

    for (PNodeBuild& build : nodes)
    {
        PGeometryNode& node = build.node;
        if (!options.boxes || node.vertices.empty())
            continue;
        PVector3 lo = node.vertices[0].position;
        PVector3 hi = lo;
        for (const PVertex& v : node.vertices)
        {
            lo = Vec3Minimize(lo, v.position);
            hi = Vec3Maximize(hi, v.position);
        }
        const PVector3 c = (lo + hi) * 0.5f;
        const PVector3 e = (hi - lo) * 0.5f;
        node.boxes.push_back({{c.x, c.y, c.z, 0.0f}, {e.x, e.y, e.z, 0.0f}});
    }

    // Children are attached deepest first, so that each node is complete when it moves into its parent; a
    // node always comes after its parent in the list, and siblings keep the order in which they were named.
    std::vector<std::vector<size_t>> childrenOf(nodes.size());
    for (size_t i = 1; i < nodes.size(); ++i)
        childrenOf[nodes[i].parent].push_back(i);
    for (size_t i = nodes.size(); i-- > 0;)
        for (size_t child : childrenOf[i])
            nodes[i].node.children.push_back(std::move(nodes[child].node));
    file = PGeometryFile();
    file.root = std::move(nodes[0].node);
    file.hasMatrixTable = !options.matrices.empty();
    file.matrices = options.matrices;
    return true;
}

bool ParseMatrixOption(const std::string& text, PNamedMatrix& entry)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    entry.name = AsciiLowered(text.substr(0, equals));
    if (entry.name.size() >= kGeometryNameSize)
        return false;
    std::vector<float> numbers;
    std::istringstream parts(text.substr(equals + 1));
    std::string part;
    while (std::getline(parts, part, ','))
    {
        float value = 0.0f;
        if (!ParseWholeFloat(part, value))
            return false;
        numbers.push_back(value);
    }
    if (numbers.size() != 3 && numbers.size() != 6)
        return false;
    const float toRadians = kPi / 180.0f;
    PMatrix m = MatrixTranslation(numbers[0], numbers[1], numbers[2]);
    if (numbers.size() == 6)
        m = MatrixRotationYawPitchRoll(numbers[3] * toRadians, numbers[4] * toRadians,
                                       numbers[5] * toRadians) *
            m;
    MatrixToFileColumns(m, entry.values);
    return true;
}
