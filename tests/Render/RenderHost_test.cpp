/*
 * Tests that submitting a render block reports its frame to the global render host. A recording
 * host stands in for the host and stores one string per call. A counted drawable supplies a chosen
 * material, index count and visibility. Each case builds a fresh host, materials and block, runs a
 * number of frames of Reset, AddObject and Submit, and then compares the whole call list. The
 * fixture clears the global host after every test.
 */
#include "Render/RenderHost.h"

#include "Render/Drawable.h"
#include "Render/Material.h"
#include "Render/RenderBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes one line per call it gets.
class CPRecordingHost final : public IPRenderHost
{
public:
    // With no device, nothing is drawn; the test only looks at the recorded calls.
    CPDevice* GetDevice() const override { return nullptr; }
    void RegisterMaterial(CPMaterial* material) override
    {
        calls.push_back("register " + material->GetName());
    }
    void AddDebugBoxes(const CPIVBlock& piece) override
    {
        // The count is the piece's total: two objects of material b with 6 indices each are
        // recorded as 12.
        calls.push_back("boxes of " + std::to_string(piece.indexCount) + " indices");
    }
    void AddToUpdateList(CPRenderBlock*) override { calls.push_back("update"); }

    std::vector<std::string> calls;
};

class CPCountedDrawable final : public CPDrawable
{
public:
    CPCountedDrawable(RefPtr<CPMaterial> material, int32_t indices, bool visible)
        : m_material(std::move(material)), m_indices(indices), m_visible(visible)
    {
    }
    // Reports the size of the test drawable itself, as sizeof gives it.
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPCountedDrawable"; }
    bool IsVisible() const override { return m_visible; }
    const RefPtr<CPMaterial>& GetMaterial() const override { return m_material; }
    // The vertex count equals the index count, so a drawable with 0 indices also has 0 vertices.
    int32_t GetVertexCount() const override { return m_indices; }
    int32_t GetIndexCount() const override { return m_indices; }
    // Writes no vertices or indices; only the host calls matter to these tests.
    int32_t FillBuffers(PVertex*, uint16_t*, int32_t) override { return 0; }
    uint64_t GetIndexStamp() const override { return 0; }
    bool FlipsWinding() const override { return false; }
    void PrefetchFillSource() const override {}
    const std::vector<RefPtr<CPObb>>& GetBoxes() const override { return m_boxes; }

private:
    RefPtr<CPMaterial> m_material;
    int32_t m_indices;
    bool m_visible;
    std::vector<RefPtr<CPObb>> m_boxes;
};

class RenderHostTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Clears the global host so that no later test reaches a host that was a local of this
        // one.
        SetRenderHost(nullptr);
        DestroyAllObjects(false);
    }
};

// A submitted block asks the host for a refresh, and each of its pieces with indices is queued on its
// material, shown to the host for the box display and, the first time, entered into the render tree.
TEST_F(RenderHostTest, SubmittedBlocksHandTheHostTheirFrame)
{
    struct PObject
    {
        const char* material;
        int32_t indices;
        bool visible;
    };
    const struct
    {
        const char* what;
        std::vector<PObject> objects;
        int32_t frames;
        std::vector<std::string> calls;
    } cases[] = {
        {"one object", {{"a", 3, true}}, 1, {"update", "boxes of 3 indices", "register a"}},
        {"the objects of one material are one piece, materials in the order they came",
         {{"b", 6, true}, {"a", 3, true}, {"b", 6, true}},
         1,
         {"update", "boxes of 12 indices", "register b", "boxes of 3 indices", "register a"}},
        {"a material registers once",
         {{"a", 3, true}},
         2,
         {"update", "boxes of 3 indices", "register a", "update", "boxes of 3 indices"}},
        {"a piece without indices is not queued", {{"a", 0, true}}, 1, {"update"}},
        {"an invisible object is not added", {{"a", 3, false}}, 1, {"update"}},
    };
    for (const auto& c : cases)
    {
        // Failures are labelled with the case's description.
        SCOPED_TRACE(c.what);
        CPRecordingHost host;
        SetRenderHost(&host);
        // The materials are new for each case, so each starts unregistered. The "registers once"
        // case depends on this.
        RefPtr<CPMaterial> a = MakeRef<CPMaterial>(10, nullptr, nullptr, "a");
        RefPtr<CPMaterial> b = MakeRef<CPMaterial>(10, nullptr, nullptr, "b");
        RefPtr<CPRenderBlock> block = MakeRef<CPRenderBlock>();
        for (int32_t frame = 0; frame < c.frames; ++frame)
        {
            // Reset empties the block, so the second frame holds only that frame's objects.
            block->Reset();
            // Picks the material by its first letter. Objects share the same material reference,
            // so objects of one material merge into one piece.
            for (const PObject& object : c.objects)
                block->AddObject(MakeRef<CPCountedDrawable>(object.material[0] == 'a' ? a : b, object.indices,
                                                            object.visible)
                                     .Get());
            block->Submit();
        }
        // The order of the calls is checked as well as their content.
        EXPECT_EQ(host.calls, c.calls);
        SetRenderHost(nullptr);
    }
}

TEST_F(RenderHostTest, WithoutAHostNothingIsQueuedAndThereIsNoDevice)
{
    RefPtr<CPMaterial> material = MakeRef<CPMaterial>(10, nullptr, nullptr, "a");
    RefPtr<CPRenderBlock> block = MakeRef<CPRenderBlock>();
    block->AddObject(MakeRef<CPCountedDrawable>(material, 3, true).Get());
    block->Submit();
    // Without a host, Submit queues nothing on the material and registers nothing.
    EXPECT_TRUE(material->GetQueue().empty());
    EXPECT_FALSE(material->IsRegistered());
    EXPECT_EQ(GetRenderDevice(), nullptr);
}
} // namespace
