#pragma once
// Wavefront OBJ to geometry records: the importer of korvane-mesh.

#include "core/TextUtil.h" // Required for: PTextLineError
#include "resources/Mesh.h"

#include <cstdint>
#include <string>
#include <vector>

// The normal of a face corner that has none in the file.
enum class PObjNormals
{
    FromFile, // Smooth when the file has no "vn" line at all, Flat when it has some
    Smooth,   // the area-weighted mean of the faces around its position: corners of a position are shared
    Flat,     // its face's own normal: every face has corners of its own
};

struct PObjImportOptions
{
    std::string rootName;          // name of the root node
    uint32_t colour = 0xFFFFFFFFu; // diffuse colour of vertices without an OBJ colour; its alpha for all
    bool boxes = true;             // one collision box per node from the extent of its vertices
    float scale = 1.0f;            // applied to positions
    PObjNormals normals = PObjNormals::FromFile;
    std::vector<PNamedMatrix> matrices;
};

// Builds a geometry file from OBJ text. Geometry before the first "o" or "g" line belongs to the root; each
// object or group name (lower-cased) is a child of the root, and a name met again continues that child. A
// name with slashes is a path: "turret/barrel" is the node barrel below the node turret (made empty when the
// file names it nowhere else); a path nests at most kMaxGeometryDepth - 1 levels below the root, as deep as
// the game reads. Positions and normals are mirrored in Y and texture v becomes 1 - v (see docs/tools.md);
// the order of each face's corners is kept. Polygons are cut into triangle fans. Corners without normals get
// one as `options.normals` says. A corner is one vertex per node for each position, texture coordinate and
// normal it has; a node holds at most 65536 (its indices are 16-bit). Answers false and fills `error` for
// input it can't use.
bool ImportObj(const std::string& text, const PObjImportOptions& options, PGeometryFile& file,
               PTextLineError& error);

// Parses "NAME=X,Y,Z" or "NAME=X,Y,Z,YAW,PITCH,ROLL" (angles in degrees) into a named matrix.
bool ParseMatrixOption(const std::string& text, PNamedMatrix& entry);
