// The geometry reader over arbitrary data: records and render-object trees, the matrix table applied, world
// matrices computed and every object written out with buffers of the sizes it reports.

#include "FuzzSupport.h"

#include "core/RefObject.h"
#include "files/FileReader.h"
#include "resources/Mesh.h"
#include "scene/RenderObject.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckFailsOnlyOnOverrun(data, size, ParseGeometryFile);
    {
        CPFileReader reader = InputReader(data, size);
        PMatrixTable matrices;
        int nodes = 0;
        RefPtr<CPRenderObject> root = ReadGeometryFile(
            reader, [&](const RefPtr<CPRenderObject>&) { ++nodes; }, &matrices);
        Check(reader.GetPosition() <= static_cast<uint32_t>(size));
        if (root)
        {
            ApplyMatrixTable(*root, matrices);
            root->SetParentMatrix(MatrixScaling(1, -1, 1));
            root->UpdateTransform();
            std::vector<RefPtr<CPRenderObject>> tree;
            root->CollectTree(tree);
            Check(static_cast<int>(tree.size()) == nodes);
            for (const RefPtr<CPRenderObject>& object : tree)
            {
                std::vector<PVertex> vertices(static_cast<size_t>(object->GetVertexCount()));
                std::vector<uint16_t> indices(static_cast<size_t>(object->GetIndexCount()));
                object->FillBuffers(vertices.data(), indices.data(), 100);
                for (uint16_t index : indices)
                    Check(static_cast<uint16_t>(index - 100) < vertices.size());
            }
        }
    }
    DestroyAllObjects(false); // a tree goes one level per collection; nothing else lives here
    return 0;
}
