#pragma once
// What render blocks draw: an engine object that writes its world-space mesh into a vertex buffer and names
// the material it is drawn with. The renderer knows the objects it draws only through this; the scene's
// render object is one. Each call is made once per object and frame, never per vertex.

#include "core/Obb.h"
#include "core/RefObject.h"

#include <cstdint>
#include <vector>

class CPMaterial;
struct PVertex;

class CPDrawable : public CPRefObject
{
public:
    // An invisible object is not added to a block.
    virtual bool IsVisible() const = 0;
    // The material the object is drawn with; objects of one material in one block are drawn together.
    virtual const RefPtr<CPMaterial>& GetMaterial() const = 0;

    virtual int32_t GetVertexCount() const = 0;
    virtual int32_t GetIndexCount() const = 0;
    // Writes the world-space vertices to `vertices` and the indices plus `baseVertex` to `indices`, each
    // triangle reversed when FlipsWinding. The buffers hold GetVertexCount() vertices and GetIndexCount()
    // indices. `indices` is null when the buffer already holds them (see GetIndexStamp): only the vertices
    // are written then. Answers the number of vertices written.
    virtual int32_t FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex) = 0;
    // Names the indices FillBuffers writes: two equal stamps mean the same indices, so a buffer that holds
    // them, shifted by the same base vertex and with the same winding, needn't be written again. 0 for none.
    virtual uint64_t GetIndexStamp() const = 0;
    // Whether FillBuffers swaps the second and third index of each triangle.
    virtual bool FlipsWinding() const = 0;
    // Asks for the first bytes FillBuffers will read, so that they arrive while the object before this one is
    // written.
    virtual void PrefetchFillSource() const = 0;

    // The oriented collision boxes, drawn when the renderer is asked to show them.
    virtual const std::vector<RefPtr<CPObb>>& GetBoxes() const = 0;
};
