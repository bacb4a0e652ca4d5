/*
 * Converts geometry files between bytes, record structs and render-object trees. ReadNode is the
 * one recursive node parser, and it reports how far it got. ParseGeometryNode turns that into a
 * plain success flag, while ReadGeometryNode still builds objects from a partly read node.
 * BuildObject turns the records into render objects from the leaves up, calling the hook after
 * each object's children are attached. The matrix table is read only after a root was built and
 * while bytes remain, then applied by object name.
 */
#include "resources/Mesh.h"

#include "core/Obb.h"
#include "core/Strings.h" // Required for: AsciiLowered
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "scene/RenderObject.h"

#include <algorithm>
#include <cstring>

namespace
{
// The smallest node record: name length, name block and four counts.
constexpr size_t kMinNodeSize = 4 + kGeometryNameSize + 4 * 4;
// The smallest matrix entry: an empty name and the values.
constexpr size_t kMinMatrixEntrySize = 4 + kMatrixEntryValues * 4;

enum class PNodeRead
{
    Complete,
    Partial, // the name was read, something after it was not
    Nothing, // not even the name
};

PNodeRead ReadNode(CPFileReader& reader, PGeometryNode& node, int depth)
{
    // An unread node is reported as Nothing, so the parent adds no child for it. Stop makes later
    // reads see no remaining bytes.
    if (depth > kMaxGeometryDepth || reader.GetRemaining() < kMinNodeSize)
    {
        reader.Stop();
        return PNodeRead::Nothing;
    }
    reader.ReadInt(); // the name length is not used
    char name[kGeometryNameSize];
    reader.Read(name, sizeof(name));
    // The name is the block up to its first zero byte; a block with no zero gives all 260 bytes.
    node.name = AsciiLowered(std::string_view(name, strnlen(name, sizeof(name))));

    int32_t count = 0;
    // The element size lets ReadCount refuse a count whose data cannot fit in the bytes left. For
    // example, 10 vertices need 480 bytes.
    if (!reader.ReadCount(sizeof(PVertex), count))
        return PNodeRead::Partial;
    node.vertices.resize(static_cast<size_t>(count));
    reader.Read(node.vertices.data(), node.vertices.size() * sizeof(PVertex));

    if (!reader.ReadCount(sizeof(uint16_t), count))
        return PNodeRead::Partial;
    node.indices.resize(static_cast<size_t>(count));
    reader.Read(node.indices.data(), node.indices.size() * sizeof(uint16_t));

    if (!reader.ReadCount(kGeometryBoxSize, count))
        return PNodeRead::Partial;
    node.boxes.resize(static_cast<size_t>(count));
    for (PGeometryBox& box : node.boxes)
    {
        // Only 32 of the 96 bytes are used: 16 bytes of centre at offset 0, then 16 bytes of
        // half-extent at offset 16.
        uint8_t record[kGeometryBoxSize];
        reader.Read(record, sizeof(record));
        std::memcpy(&box.center, record, sizeof(box.center));
        std::memcpy(&box.halfExtent, record + 16, sizeof(box.halfExtent));
    }

    // Each child needs at least kMinNodeSize bytes (4 + 260 + 16 = 280), so a child count is
    // checked against that.
    if (!reader.ReadCount(kMinNodeSize, count))
        return PNodeRead::Partial;
    node.children.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        PGeometryNode child;
        const PNodeRead read = ReadNode(reader, child, depth + 1);
        // A Partial child is kept with what it read, but any result other than Complete stops its
        // siblings and makes the parent Partial too.
        if (read != PNodeRead::Nothing)
            node.children.push_back(std::move(child));
        if (read != PNodeRead::Complete)
            return PNodeRead::Partial;
    }
    return PNodeRead::Complete;
}

void WriteNode(const PGeometryNode& node, CPFileWriter& writer)
{
    char name[kGeometryNameSize] = {};
    // The name is cut to 259 bytes so the zero-filled block keeps a terminator, and the cut length
    // is written. A 300-byte name is written as 259 bytes.
    const size_t length = std::min(node.name.size(), kGeometryNameSize - 1);
    std::memcpy(name, node.name.data(), length);
    writer.WriteInt(static_cast<int32_t>(length));
    writer.Write(name, sizeof(name));

    writer.WriteInt(static_cast<int32_t>(node.vertices.size()));
    writer.Write(node.vertices.data(), node.vertices.size() * sizeof(PVertex));
    writer.WriteInt(static_cast<int32_t>(node.indices.size()));
    writer.Write(node.indices.data(), node.indices.size() * sizeof(uint16_t));
    writer.WriteInt(static_cast<int32_t>(node.boxes.size()));
    for (const PGeometryBox& box : node.boxes)
    {
        uint8_t record[kGeometryBoxSize] = {};
        std::memcpy(record, &box.center, sizeof(box.center));
        std::memcpy(record + 16, &box.halfExtent, sizeof(box.halfExtent));
        writer.Write(record, sizeof(record));
    }
    writer.WriteInt(static_cast<int32_t>(node.children.size()));
    for (const PGeometryNode& child : node.children)
        WriteNode(child, writer);
}

// The node's triangles without those that name a vertex the node doesn't have, and without an unfinished
// last triangle.
std::vector<uint16_t> UsableTriangles(const PGeometryNode& node)
{
    std::vector<uint16_t> out;
    out.reserve(node.indices.size());
    const size_t vertexCount = node.vertices.size();
    // The bound k + 3 <= size drops one or two trailing indices. With 7 indices, two triangles are
    // checked and index 6 is ignored.
    for (size_t k = 0; k + 3 <= node.indices.size(); k += 3)
    {
        const uint16_t* t = &node.indices[k];
        if (t[0] < vertexCount && t[1] < vertexCount && t[2] < vertexCount)
            out.insert(out.end(), t, t + 3);
    }
    return out;
}

RefPtr<CPRenderObject> BuildObject(PGeometryNode& node, const PGeometryNodeHook& onNode)
{
    RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>(node.name);
    // Triangles are filtered before the vertices are moved out, because UsableTriangles reads the
    // vertex count. Moving first would drop every triangle.
    object->SetIndices(UsableTriangles(node));
    object->SetVertices(std::move(node.vertices));
    object->SetModelDiffuse(0xFFFFFFFFu);
    for (const PGeometryBox& box : node.boxes)
        object->AddBox(MakeRef<CPObb>(PVector3{box.center.x, box.center.y, box.center.z},
                                      PVector3{box.halfExtent.x, box.halfExtent.y, box.halfExtent.z}));
    // Children are built before the hook runs, so the hook always sees a finished subtree.
    for (PGeometryNode& child : node.children)
        object->AddChild(BuildObject(child, onNode));
    if (onNode)
        onNode(object);
    return object;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// File records

bool ParseGeometryNode(CPFileReader& reader, PGeometryNode& node, int depth)
{
    // Both Partial and Nothing become false.
    return ReadNode(reader, node, depth) == PNodeRead::Complete;
}

bool ParseMatrixEntries(CPFileReader& reader, std::vector<PNamedMatrix>& entries)
{
    int32_t count = 0;
    // Each entry takes at least 52 bytes (an empty name's length plus 12 floats), which bounds the
    // count.
    if (!reader.ReadCount(kMinMatrixEntrySize, count))
        return false;
    entries.reserve(entries.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        PNamedMatrix entry;
        entry.name = AsciiLowered(reader.ReadString());
        for (float& v : entry.values)
            v = reader.ReadFloat();
        // The check comes after the whole entry is read, so a cut entry is never added.
        if (reader.IsOverrun())
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

bool ParseGeometryFile(CPFileReader& reader, PGeometryFile& file)
{
    // The file is reset so a failed read leaves no data from an earlier one.
    file = PGeometryFile();
    file.header0 = reader.ReadInt();
    file.header1 = reader.ReadInt();
    if (!ParseGeometryNode(reader, file.root))
        return false;
    if (reader.GetRemaining() == 0)
        return true;
    // The flag is set before the entries are parsed, so WriteGeometryFile writes a count even when
    // the table is empty or was cut.
    file.hasMatrixTable = true;
    return ParseMatrixEntries(reader, file.matrices);
}

void WriteGeometryFile(const PGeometryFile& file, CPFileWriter& writer)
{
    writer.WriteInt(file.header0);
    writer.WriteInt(file.header1);
    WriteNode(file.root, writer);
    if (!file.hasMatrixTable)
        return;
    writer.WriteInt(static_cast<int32_t>(file.matrices.size()));
    for (const PNamedMatrix& entry : file.matrices)
    {
        writer.WriteString(entry.name);
        for (float v : entry.values)
            writer.WriteFloat(v);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Render objects

RefPtr<CPRenderObject> ReadGeometryNode(CPFileReader& reader, const PGeometryNodeHook& onNode)
{
    PGeometryNode node;
    // A Partial node is still built; only Nothing gives no object.
    if (ReadNode(reader, node, 1) == PNodeRead::Nothing)
        return nullptr;
    return BuildObject(node, onNode);
}

PMatrixTable ReadMatrixTable(CPFileReader& reader)
{
    std::vector<PNamedMatrix> entries;
    // The result is ignored: entries read before a failure still go into the table.
    ParseMatrixEntries(reader, entries);
    PMatrixTable table;
    for (const PNamedMatrix& entry : entries)
        if (AllFinite(entry.values, kMatrixEntryValues))
            table[entry.name] = MatrixFromFileColumns(entry.values);
    return table;
}

RefPtr<CPRenderObject> ReadGeometryFile(CPFileReader& reader, const PGeometryNodeHook& onNode,
                                        PMatrixTable* matrices)
{
    // Both header integers are read and dropped.
    reader.ReadInt();
    reader.ReadInt();
    RefPtr<CPRenderObject> root = ReadGeometryNode(reader, onNode);
    if (matrices)
    {
        // The table is cleared first so a failed read leaves none of its earlier entries.
        matrices->clear();
        if (root && reader.GetRemaining() > 0)
            *matrices = ReadMatrixTable(reader);
    }
    return root;
}

void ApplyMatrixTable(CPRenderObject& root, const PMatrixTable& table)
{
    if (table.empty())
        return;
    std::vector<RefPtr<CPRenderObject>> tree;
    root.CollectTree(tree);
    for (const RefPtr<CPRenderObject>& object : tree)
    {
        // Object names and table names were both lower-cased when read, so an exact lookup
        // matches.
        auto it = table.find(object->GetName());
        if (it != table.end())
            object->SetLocalMatrix(it->second);
    }
}
