// The render-object definition reader over arbitrary text: the section table, then its keys applied to a
// small fixed tree (a > b > c, the names the seeds use) with the loader's own steps. Animation keys are
// dropped before building, so no input makes the loader read files.

#include "FuzzSupport.h"

#include "core/Numbers.h"
#include "core/RefObject.h"
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "resources/Mesh.h"
#include "resources/RenderObjectLoader.h"
#include "scene/RenderObject.h"

#include <string_view>
#include <vector>

namespace
{
// Each node gets three vertices and one triangle, so every object built from the tree has buffers
// to fill.
PGeometryNode Node(const char* name, std::vector<PGeometryNode> children = {})
{
    PGeometryNode node;
    node.name = name;
    node.vertices.resize(3);
    node.indices = {0, 1, 2};
    node.children = std::move(children);
    return node;
}

// Built once per process through a function-local static and shared by every run: a geometry file
// with the a > b > c tree and a matrix table that translates b.
const std::vector<uint8_t>& TreeBytes()
{
    static const std::vector<uint8_t> bytes = []
    {
        PGeometryFile file;
        file.root = Node("a", {Node("b", {Node("c")})});
        file.hasMatrixTable = true;
        PNamedMatrix entry;
        entry.name = "b";
        MatrixToFileColumns(MatrixTranslation(1, 2, 3), entry.values);
        file.matrices.push_back(entry);
        CPFileWriter writer("tree");
        WriteGeometryFile(file, writer);
        return writer.GetBuffer();
    }();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = InputText(data, size);
    PRenderObjectDefinition definition = ParseRenderObjectDefinition(text);
    // Everything the parser extracts comes out of the text, so no single piece can be longer than
    // the input.
    Check(definition.geometry.size() <= size);
    for (auto& [name, section] : definition.sections)
    {
        // Section names, keys and values come out lower-cased.
        Check(!HasUpperAscii(name) && name.size() <= size);
        for (const auto& [key, value] : section)
            Check(!HasUpperAscii(key) && !HasUpperAscii(value) && key.size() + value.size() <= size);
        section.erase("animation");
    }
    {
        CPFileReader geometry("tree");
        geometry.LoadFromMemory(TreeBytes().data(), TreeBytes().size());
        RefPtr<CPRenderObject> root = CPRenderObjectLoader::BuildRenderObject(definition, geometry, 10);
        Check(root && root->GetName() == "a");
        std::vector<RefPtr<CPRenderObject>> tree;
        root->CollectTree(tree);
        // Whatever the definition says, the built tree holds exactly the three geometry nodes.
        Check(tree.size() == 3);
        for (const RefPtr<CPRenderObject>& object : tree)
        {
            // The buffers are sized from each object's own counts, so FillBuffers must stay inside
            // them.
            std::vector<PVertex> vertices(static_cast<size_t>(object->GetVertexCount()));
            std::vector<uint16_t> indices(static_cast<size_t>(object->GetIndexCount()));
            object->FillBuffers(vertices.data(), indices.data(), 0);
        }
    }
    // The result is discarded; the conversion only has to survive arbitrary text.
    TextToInt(text);
    // Destroys the objects built in this run, so the next run starts with none alive.
    DestroyAllObjects(false);
    return 0;
}
