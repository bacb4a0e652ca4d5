#pragma once
// Geometry files ("Data\Meshes"): a tree of named nodes, each with a triangle mesh, oriented collision boxes
// and child nodes, optionally followed by a table of named matrices.
//
// File: int32 header0, int32 header1 (neither used), the root node, then - only when bytes remain - an int32
// matrix count and the entries. Node: int32 name length (not used), the name as a 260-byte block (text up to
// the first zero byte), int32 vertex count and 48-byte vertices (Render/Vertex.h), int32 index count and
// uint16 indices (a triangle list), int32 box count and 96-byte box records (bytes 0-15: the box centre x, y,
// z and one unused float; 16-31: the half-extent likewise; 32-95 unused), int32 child count and the child
// nodes. Matrix entry: a string (object name) and 12 float32 in the column layout of MatrixFromFileColumns.
// Names are lower-cased when read. Integers and floats are little-endian.
//
// The files are untrusted. A count that is negative or larger than the bytes left, or nesting deeper than
// kMaxGeometryDepth, ends the reading there: what was read before stays, the reader is left at the end of its
// data (overrun) and the matrix table is not read.

#include "core/Math.h"
#include "core/RefObject.h"
#include "Render/Vertex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CPFileReader;
class CPFileWriter;
class CPRenderObject;

inline constexpr size_t kGeometryNameSize = 260;
inline constexpr size_t kGeometryBoxSize = 96;
inline constexpr size_t kMatrixEntryValues = 12;
// The deepest node level read (the root is level 1).
inline constexpr int kMaxGeometryDepth = 64;

// ---------------------------------------------------------------------------------------------------------
// The file as records (for the tools and for the reader below)

struct PGeometryBox
{
    PVector4 center;     // x, y, z in the owner's model space; w unused
    PVector4 halfExtent; // likewise
};

struct PGeometryNode
{
    std::string name;
    std::vector<PVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<PGeometryBox> boxes;
    std::vector<PGeometryNode> children;
};

struct PNamedMatrix
{
    std::string name;
    float values[kMatrixEntryValues] = {}; // as stored; MatrixFromFileColumns makes the matrix
};

struct PGeometryFile
{
    int32_t header0 = 0;
    int32_t header1 = 0;
    PGeometryNode root;
    bool hasMatrixTable = false;
    std::vector<PNamedMatrix> matrices; // in file order; names may repeat
};

// Reads one node record and its subtree at nesting level `depth` (1 for a root). Answers false when the data
// ended early or was inconsistent; `node` then holds what was read up to that point.
bool ParseGeometryNode(CPFileReader& reader, PGeometryNode& node, int depth = 1);
// Reads a matrix count and the complete entries that follow. False when the data ended early or the count
// was inconsistent (the entries read before stay).
bool ParseMatrixEntries(CPFileReader& reader, std::vector<PNamedMatrix>& entries);
// Reads a whole geometry file. False when any part was cut or inconsistent.
bool ParseGeometryFile(CPFileReader& reader, PGeometryFile& file);
// Appends the file's bytes to `writer` (names longer than 259 bytes are cut).
void WriteGeometryFile(const PGeometryFile& file, CPFileWriter& writer);

// ---------------------------------------------------------------------------------------------------------
// Building render objects

// Called for each object made from a node, after its children are attached (so children come first).
using PGeometryNodeHook = std::function<void(const RefPtr<CPRenderObject>& object)>;
using PMatrixTable = std::unordered_map<std::string, PMatrix>;

// Reads one node record into a tree of render objects. Each object gets the node's vertices as its
// model-space and world-space vertices, with the model-space diffuse colours set to white (the world-space
// ones, which are drawn, keep the file's), the node's triangles (a triangle naming a vertex the node doesn't
// have is dropped, and so is an unfinished last triangle), one CPObb per box record and its children. Answers
// none when not even the node's name could be read; a node cut short keeps what was read.
RefPtr<CPRenderObject> ReadGeometryNode(CPFileReader& reader, const PGeometryNodeHook& onNode = {});
// Reads a matrix table: name -> matrix, a later entry replacing an earlier one of the same name. Entries with
// values that are not finite are left out.
PMatrixTable ReadMatrixTable(CPFileReader& reader);
// Reads a whole geometry file: the two header integers, the root node and, when bytes remain, the matrix
// table into `matrices` (when given). Answers none as ReadGeometryNode does.
RefPtr<CPRenderObject> ReadGeometryFile(CPFileReader& reader, const PGeometryNodeHook& onNode = {},
                                        PMatrixTable* matrices = nullptr);
// Gives every object of the tree whose name is in `table` that matrix as its local matrix.
void ApplyMatrixTable(CPRenderObject& root, const PMatrixTable& table);
