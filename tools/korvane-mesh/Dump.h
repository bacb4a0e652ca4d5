#pragma once
// The readable dump of a geometry file: korvane-mesh dump.

#include "resources/Mesh.h"

#include <cstdio>

// Prints the node tree with counts and boxes (and with `vertices` every vertex and triangle), then the matrix
// table.
void DumpGeometry(const PGeometryFile& file, bool vertices, std::FILE* out);
