// The renderer through its own interface: render blocks filled with render objects, materials in render
// groups, the render tree walk, lights, brightness, statistics, device loss and the fallbacks, checked by
// what the frame draws and by the pixels it leaves.

#include "RendererTestSupport.h"

#include "core/ErrorBoard.h"
#include "core/Obb.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace
{
using namespace rendertest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using RendererTest = CPRendererTest;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

bool IsBlack(const PPixel& p)
{
    return Near(p, 0, 0, 0);
}

// Two objects of one material in one block are one piece: one draw call over both, the second object's
// indices shifted past the first object's vertices.
TEST_F(RendererTest, ObjectsOfOneMaterialInOneBlockAreOneDrawCall)
{
    const RefPtr<CPMaterial> material = Material(10, "flat.fx");
    const RefPtr<CPRenderObject> left = Quad(material, -6, -2, -2, 2, kRed);
    const RefPtr<CPRenderObject> right = Quad(material, 2, -2, 6, 2, kGreen);
    Dynamic().AddObject(left.Get());
    Dynamic().AddObject(right.Get());
    ASSERT_EQ(Dynamic().GetFramePieces().size(), 1u);
    const RefPtr<CPIVBlock> piece = Dynamic().GetFramePieces().front().piece;
    EXPECT_EQ(piece->indexCount, 12);
    EXPECT_EQ(piece->vertexCount, 8);

    const uint64_t drawsBefore = device->GetCounters().drawCalls;
    Frame();
    EXPECT_EQ(render->GetDrawCalls(), 1);
    EXPECT_EQ(render->GetIndicesDrawn(), 12);
    EXPECT_EQ(device->GetCounters().drawCalls - drawsBefore, 1u);

    CPDeviceIndexBuffer* indices = Dynamic().GetBuffer()->GetIndexBuffer();
    const auto* written = static_cast<const uint16_t*>(indices->Lock(uint32_t(piece->firstIndex) * 2, 24));
    ASSERT_NE(written, nullptr);
    const std::vector<uint16_t> values(written, written + 12);
    indices->Unlock();
    const uint16_t base = uint16_t(piece->firstVertex);
    EXPECT_EQ(values, (std::vector<uint16_t>{uint16_t(base + 0), uint16_t(base + 1), uint16_t(base + 2),
                                             uint16_t(base + 0), uint16_t(base + 2), uint16_t(base + 3),
                                             uint16_t(base + 4), uint16_t(base + 5), uint16_t(base + 6),
                                             uint16_t(base + 4), uint16_t(base + 6), uint16_t(base + 7)}));

    const auto rgba = Read();
    EXPECT_TRUE(Near(At(rgba, {-4, 0, 0}), 255, 0, 0)) << ToString(At(rgba, {-4, 0, 0}));
    EXPECT_TRUE(Near(At(rgba, {4, 0, 0}), 0, 255, 0)) << ToString(At(rgba, {4, 0, 0}));
}

// AddObjectTree adds a visible object and the trees of its children; an invisible object adds nothing of
// its own tree.
TEST_F(RendererTest, OnlyVisibleObjectsAndTheirVisibleDescendantsAreDrawn)
{
    const RefPtr<CPMaterial> material = Material(10, "flat.fx");
    struct PCase
    {
        const char* name;
        bool parentVisible, childVisible;
        bool parentDrawn, childDrawn;
    };
    const PCase cases[] = {
        {"both visible", true, true, true, true},
        {"visible parent, invisible child", true, false, true, false},
        {"invisible parent, visible child", false, true, false, false},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RefPtr<CPRenderObject> parent = Quad(material, -6, -2, -2, 2, kRed);
        const RefPtr<CPRenderObject> child = Quad(material, 2, -2, 6, 2, kGreen);
        ASSERT_TRUE(parent->AddChild(child));
        parent->SetVisible(c.parentVisible);
        child->SetVisible(c.childVisible);
        AddObjectTree(Dynamic(), parent.Get());
        const size_t expected = size_t(c.parentDrawn) + size_t(c.childDrawn);
        const auto& pieces = Dynamic().GetFramePieces();
        EXPECT_EQ(pieces.empty() ? 0u : pieces.front().piece->objects.size(), expected);
        Frame();
        EXPECT_EQ(render->GetIndicesDrawn(), int32_t(expected * 6));
        const auto rgba = Read();
        EXPECT_EQ(!IsBlack(At(rgba, {-4, 0, 0})), c.parentDrawn);
        EXPECT_EQ(!IsBlack(At(rgba, {4, 0, 0})), c.childDrawn);
    }
    // A single invisible object is not added at all.
    const RefPtr<CPRenderObject> hidden = Quad(material, -1, -1, 1, 1, kBlue);
    hidden->SetVisible(false);
    Dynamic().AddObject(hidden.Get());
    EXPECT_TRUE(Dynamic().GetFramePieces().empty());
}

// A piece with more indices than the block's buffer takes is never drawn; a smaller piece of the same block
// still is.
TEST_F(RendererTest, APieceLargerThanTheBufferIsNeverDrawnWhileSmallerOnesAre)
{
    const RefPtr<CPMaterial> large = Material(10, "flat.fx");
    const RefPtr<CPMaterial> small = Material(11, "flat.fx");
    const RefPtr<CPRenderBlock> block = MakeRef<CPRenderBlock>();
    ASSERT_TRUE(block->Create(16, 12));
    std::vector<RefPtr<CPRenderObject>> objects = {
        Quad(large, -6, -4, -2, -1, kRed), Quad(large, -6, -1, -2, 1, kRed), Quad(large, -6, 1, -2, 4, kRed),
        Quad(small, 2, -2, 6, 2, kGreen)};
    for (const RefPtr<CPRenderObject>& object : objects)
        block->AddObject(object.Get());
    for (int frame = 0; frame < 3; ++frame)
    {
        block->Submit();
        Frame();
        EXPECT_EQ(render->GetDrawCalls(), 1);
        EXPECT_EQ(render->GetIndicesDrawn(), 6);
        const auto rgba = Read();
        EXPECT_TRUE(IsBlack(At(rgba, {-4, 0, 0}))) << ToString(At(rgba, {-4, 0, 0}));
        EXPECT_TRUE(Near(At(rgba, {4, 0, 0}), 0, 255, 0)) << ToString(At(rgba, {4, 0, 0}));
    }
    EXPECT_FALSE(block->FindFramePiece(large.Get())->valid);
}

// The dynamic block is filled anew every frame: what it draws is what was added during that frame.
TEST_F(RendererTest, TheDynamicBlockDrawsExactlyTheObjectsOfItsFrame)
{
    const RefPtr<CPMaterial> flat = Material(10, "flat.fx");
    const RefPtr<CPMaterial> other = Material(10, "over.fx");
    const RefPtr<CPRenderObject> a = Quad(flat, -6, -2, -3, 2, kRed);
    const RefPtr<CPRenderObject> b = Quad(other, 3, -2, 6, 2, kGreen);
    const RefPtr<CPRenderObject> c = Quad(flat, -1, -1, 1, 1, kBlue);
    struct PFrame
    {
        std::vector<CPRenderObject*> added;
        bool aDrawn, bDrawn, cDrawn;
    };
    const PFrame frames[] = {
        {{a.Get(), b.Get()}, true, true, false},
        {{c.Get()}, false, false, true},
        {{}, false, false, false},
        {{b.Get(), c.Get()}, false, true, true},
    };
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        for (CPRenderObject* object : frames[i].added)
            Dynamic().AddObject(object);
        Frame();
        EXPECT_EQ(render->GetIndicesDrawn(), int32_t(frames[i].added.size() * 6));
        EXPECT_TRUE(Dynamic().GetFramePieces().empty()) << "the block is emptied after each frame";
        const auto rgba = Read();
        EXPECT_EQ(!IsBlack(At(rgba, {-5, 0, 0})), frames[i].aDrawn);
        EXPECT_EQ(!IsBlack(At(rgba, {5, 0, 0})), frames[i].bDrawn);
        EXPECT_EQ(!IsBlack(At(rgba, {0, 0, 0})), frames[i].cDrawn);
    }
}

// An object's indices lying where the last frame wrote them are not written again: while its index set,
// place and winding stay, a frame writes only its vertices. New indices, another order of the objects, or
// another lock of the index buffer in between (here one that zeroes it), or a world matrix that turns the
// triangles' winding write them anew.
TEST_F(RendererTest, IndicesLeftByTheLastFrameDrawWhatWritingThemAgainWould)
{
    const RefPtr<CPMaterial> flat = Material(10, "flat.fx");
    const RefPtr<CPRenderObject> a = Quad(flat, -6, -2, -2, 2, kRed);
    const RefPtr<CPRenderObject> b = Quad(flat, 2, -2, 6, 2, kGreen);
    const std::vector<uint16_t> whole = {0, 1, 2, 0, 2, 3};
    const std::vector<uint16_t> firstHalf = {0, 1, 2, 0, 1, 2};
    struct PStep
    {
        const char* what;
        bool bFirst;
        const std::vector<uint16_t>& bIndices;
        bool zeroed;
        bool aTurned;
        int32_t kept;
    };
    const PStep steps[] = {
        {"first frame", false, whole, false, false, 0},
        {"the same objects again", false, whole, false, false, 12},
        {"new indices for b", false, firstHalf, false, false, 6},
        {"b's new indices again", false, firstHalf, false, false, 12},
        {"b drawn before a", true, whole, false, false, 0},
        {"the buffer zeroed in between", true, whole, true, false, 0},
        {"and the frame after", true, whole, false, false, 12},
        {"a's winding turned", true, whole, false, true, 6},
        {"a's turned winding again", true, whole, false, true, 12},
    };
    CPIVertexBuffer& buffer = *Dynamic().GetBuffer();
    for (const PStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (b->GetIndices() != step.bIndices)
            b->SetIndices(step.bIndices);
        if (step.aTurned && !a->FlipsWinding())
        {
            // The quads are drawn with their world matrices never set; an identity one turns the winding.
            a->SetLocalMatrix(MatrixIdentity());
            a->UpdateTransform();
            ASSERT_TRUE(a->FlipsWinding());
        }
        if (step.zeroed)
        {
            CPDeviceIndexBuffer* indices = buffer.GetIndexBuffer();
            void* bytes = indices->Lock(0, 0);
            ASSERT_NE(bytes, nullptr);
            std::memset(bytes, 0, indices->GetLength());
            indices->Unlock();
        }
        for (CPRenderObject* object :
             step.bFirst ? std::vector{b.Get(), a.Get()} : std::vector{a.Get(), b.Get()})
            Dynamic().AddObject(object);
        Frame();
        EXPECT_EQ(buffer.GetKeptIndexCount(), step.kept);
        // Each quad's two triangles: the one at its (x1, y0) corner, the one at its (x0, y1) corner.
        const auto rgba = Read();
        if (!step.aTurned) // culled once turned
        {
            EXPECT_TRUE(Near(At(rgba, {-2.5f, -1.5f, 0}), 255, 0, 0));
            EXPECT_TRUE(Near(At(rgba, {-5.5f, 1.5f, 0}), 255, 0, 0));
        }
        EXPECT_TRUE(Near(At(rgba, {5.5f, -1.5f, 0}), 0, 255, 0));
        EXPECT_EQ(Near(At(rgba, {2.5f, 1.5f, 0}), 0, 255, 0), &step.bIndices == &whole);
    }
}

// While the device is lost frames are skipped (nothing presented, the frame's lights and dynamic objects
// dropped, nothing piles up); after the reset a static block is written again and draws the same picture.
TEST_F(RendererTest, AfterADeviceLossAndResetAStaticBlockDrawsTheSameAgain)
{
    const RefPtr<CPMaterial> flat = Material(10, "flat.fx");
    const RefPtr<CPMaterial> checker = Material(10, "flat.fx", {"checker.tga"});
    const RefPtr<CPRenderBlock> scenery = MakeRef<CPRenderBlock>();
    ASSERT_TRUE(scenery->Create(0, 0));
    const RefPtr<CPRenderObject> a = Quad(flat, -6, -3, -1, 3, kRed);
    const RefPtr<CPRenderObject> b = Quad(checker, 1, -3, 6, 3, 0xFFFFFFFF);
    scenery->AddObject(a.Get());
    scenery->AddObject(b.Get());
    scenery->Submit();
    Frame();
    EXPECT_EQ(render->GetDrawCalls(), 2);
    const std::vector<uint8_t> before = Read();
    ASSERT_FALSE(IsBlack(At(before, {-3, 0, 0})));

    device->SimulateLoss();
    const uint64_t presents = device->GetCounters().presents;
    const RefPtr<CPRenderObject> dynamic = Quad(flat, -1, -1, 1, 1, kBlue);
    for (int frame = 0; frame < 3; ++frame)
    {
        scenery->Submit();
        Dynamic().AddObject(dynamic.Get());
        render->AddLight(PLight{});
        Frame();
        EXPECT_EQ(render->GetLightCount(), 0);
        EXPECT_TRUE(Dynamic().GetFramePieces().empty());
    }
    EXPECT_EQ(device->GetCounters().presents, presents) << "a lost device presents nothing";
    EXPECT_TRUE(flat->GetQueue().empty()) << "pieces queued while the device is lost must not pile up";

    render->ResetDevice();
    EXPECT_TRUE(scenery->IsDirty());
    scenery->Submit();
    Frame();
    EXPECT_EQ(device->GetCounters().presents, presents + 1);
    EXPECT_EQ(render->GetDrawCalls(), 2);
    EXPECT_TRUE(Read() == before) << "the static block must draw what it drew before the loss";

    // The first frame after a reset draws that frame's dynamic objects too.
    device->SimulateLoss();
    Frame();
    render->ResetDevice();
    Dynamic().AddObject(dynamic.Get());
    Frame();
    EXPECT_FALSE(IsBlack(At(Read(), {0, 0, 0}))) << "the dynamic object is missing after the reset";
}

// At most 30 lights per frame; the count starts from 0 again in the next frame.
TEST_F(RendererTest, ThirtyLightsAFrameAndNoneCarriedOver)
{
    for (int i = 0; i < 31; ++i)
    {
        PLight light;
        light.type = kLightPoint;
        light.diffuse = {float(i) / 100.0f, 0.0f, 0.0f, 1.0f};
        light.range = 10;
        render->AddLight(light);
    }
    EXPECT_EQ(render->GetLightCount(), 30);
    Frame();
    EXPECT_EQ(render->GetLightCount(), 0);
    for (uint32_t i = 0; i < kMaxLights; ++i)
    {
        EXPECT_TRUE(device->IsLightEnabled(i)) << i;
        PLight light;
        device->GetLight(i, light);
        EXPECT_FLOAT_EQ(light.diffuse.r, float(i) / 100.0f) << i;
    }
    render->AddLight(PLight{});
    Frame();
    EXPECT_TRUE(device->IsLightEnabled(0));
    for (uint32_t i = 1; i < kMaxLights; ++i)
        EXPECT_FALSE(device->IsLightEnabled(i)) << i;
    Frame();
    EXPECT_FALSE(device->IsLightEnabled(0));
}

// A frame with nothing queued still clears the back buffer and presents.
TEST_F(RendererTest, AnEmptyFrameClearsAndPresents)
{
    const RefPtr<CPRenderObject> quad = Quad(Material(10, "flat.fx"), -6, -4, 6, 4, kRed);
    Dynamic().AddObject(quad.Get());
    Frame();
    ASSERT_FALSE(IsBlack(At(Read(), {0, 0, 0})));
    const uint64_t presents = device->GetCounters().presents;
    Frame();
    EXPECT_EQ(device->GetCounters().presents, presents + 1);
    EXPECT_EQ(render->GetDrawCalls(), 0);
    const auto rgba = Read();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_TRUE(IsBlack(PixelAt(rgba, kWidth, x, y))) << x << ", " << y;
}

// A material not drawn for more than 10 frames leaves the render tree, and its group later too; queued
// again, the material registers itself again and draws.
TEST_F(RendererTest, UnusedMaterialsArePrunedAfterTenFramesAndComeBack)
{
    const RefPtr<CPMaterial> material = Material(150, "flat.fx");
    const RefPtr<CPRenderObject> quad = Quad(material, -2, -2, 2, 2, kRed);
    const size_t groups = render->CountGroups();
    Dynamic().AddObject(quad.Get());
    Frame();
    EXPECT_TRUE(render->HasMaterialRecord(material.Get()));
    EXPECT_TRUE(material->IsRegistered());
    EXPECT_EQ(render->CountGroups(), groups + 1);
    for (int frame = 1; frame <= 10; ++frame)
    {
        Frame();
        EXPECT_TRUE(render->HasMaterialRecord(material.Get())) << frame << " frames unused";
    }
    Frame();
    EXPECT_FALSE(render->HasMaterialRecord(material.Get())) << "11 frames unused";
    EXPECT_FALSE(material->IsRegistered());
    // The group outlives its last material by another 10 frames.
    for (int frame = 0; frame < 11; ++frame)
        Frame();
    EXPECT_EQ(render->CountGroups(), groups);

    Dynamic().AddObject(quad.Get());
    Frame();
    EXPECT_TRUE(material->IsRegistered());
    EXPECT_TRUE(render->HasMaterialRecord(material.Get()));
    EXPECT_EQ(render->GetDrawCalls(), 1);
    EXPECT_TRUE(Near(At(Read(), {0, 0, 0}), 255, 0, 0));
}

// Groups are drawn in ascending order: group 150 after group 10 and before the interface of group 200;
// groups without a camera use the last camera set before them (the game camera of group 9 for 10 and 150).
TEST_F(RendererTest, GroupsDrawInAscendingOrderWithTheLastCameraBeforeThem)
{
    const RefPtr<CPRenderObject> back = Quad(Material(10, "over.fx"), -6, -4, 6, 4, kRed);
    const RefPtr<CPRenderObject> middle = Quad(Material(150, "over.fx"), -3, -2, 3, 2, kGreen);
    const RefPtr<CPRenderObject> front =
        Quad(Material(kInterfaceGroup, "interface.fx"), 150, 110, 170, 130, kBlue);
    // Added front to back, so that the order comes from the groups alone.
    Dynamic().AddObject(front.Get());
    Dynamic().AddObject(middle.Get());
    Dynamic().AddObject(back.Get());
    Frame();
    EXPECT_EQ(render->GetDrawCalls(), 3);
    const auto rgba = Read();
    EXPECT_TRUE(Near(PixelAt(rgba, kWidth, 160, 120), 0, 0, 255))
        << ToString(PixelAt(rgba, kWidth, 160, 120));
    EXPECT_TRUE(Near(At(rgba, {-2.5f, -1.5f, 0}), 0, 255, 0)) << ToString(At(rgba, {-2.5f, -1.5f, 0}));
    EXPECT_TRUE(Near(At(rgba, {-3.5f, -1.5f, 0}), 255, 0, 0)) << ToString(At(rgba, {-3.5f, -1.5f, 0}));
    EXPECT_TRUE(Near(At(rgba, {-5.5f, 3.5f, 0}), 255, 0, 0)) << ToString(At(rgba, {-5.5f, 3.5f, 0}));
}

// Inside a render group the effects draw in the order they entered the group, and the materials of an
// effect in the order they registered (the order their pieces were first queued), whatever the addresses
// of the objects: the materials are made in one order and registered in others. Three quads without depth,
// each pair overlapping alone somewhere, show the whole draw order: the later one covers the earlier.
TEST_F(RendererTest, InsideAGroupDrawsFollowTheOrderOfRegistration)
{
    WriteDiskFile("Data/Effects/over2.fx", kOverEffect);
    WriteDiskFile("Data/Textures/white2.tga", SolidTga(1, 1, {255, 255, 255, 255}));
    // a and c share an effect; b has one of its own.
    enum
    {
        kA,
        kB,
        kC
    };
    struct PCase
    {
        std::array<int, 3> registered; // the order their objects are added to the frame
        std::array<int, 3> drawn;
    };
    const PCase cases[] = {
        {{kA, kB, kC}, {kA, kC, kB}},
        {{kC, kB, kA}, {kC, kA, kB}},
        {{kB, kA, kC}, {kB, kA, kC}},
        {{kB, kC, kA}, {kB, kC, kA}},
    };
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    const std::array<int, 3> rgb[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    int32_t group = 20;
    for (const PCase& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(group - 20));
        // A fresh group for each case, so that each registers anew. The materials are made c, b, a.
        const RefPtr<CPMaterial> c3 = Material(group, "over.fx", {"white2.tga"});
        const RefPtr<CPMaterial> b = Material(group, "over2.fx");
        const RefPtr<CPMaterial> materials[3] = {Material(group, "over.fx"), b, c3};
        ++group;
        // a: left and middle; b: right and middle; c: the lower half, across.
        const RefPtr<CPRenderObject> quads[3] = {Quad(materials[kA], -6, -4, 2, 4, colours[kA]),
                                                 Quad(materials[kB], -2, -4, 6, 4, colours[kB]),
                                                 Quad(materials[kC], -6, 0, 6, 4, colours[kC])};
        for (int i : c.registered)
            Dynamic().AddObject(quads[i].Get());
        Frame();
        ASSERT_EQ(render->GetDrawCalls(), 3);
        const auto rgba = Read();
        auto drawnAfter = [&](int first, int second)
        {
            const auto position = [&](int i) { return std::find(c.drawn.begin(), c.drawn.end(), i); };
            return position(first) > position(second) ? first : second;
        };
        // Where only two quads overlap, the later one shows.
        const std::pair<PVector3, int> probes[] = {{{0, -2, 0}, drawnAfter(kA, kB)},
                                                   {{-4, 2, 0}, drawnAfter(kA, kC)},
                                                   {{4, 2, 0}, drawnAfter(kB, kC)}};
        for (const auto& [where, top] : probes)
        {
            const PPixel p = At(rgba, where);
            EXPECT_TRUE(Near(p, rgb[top][0], rgb[top][1], rgb[top][2])) << ToString(p);
        }
    }
}

// With "bboxes" on the collision boxes of the queued objects are drawn in green when the walk reaches the
// second group with a camera (the interface), with the game camera's matrices: over group 10, under what
// the interface draws. The states they change are put back.
TEST_F(RendererTest, DebugBoxesAreDrawnAtTheSecondCameraGroup)
{
    g_bboxes = 1;
    const RefPtr<CPRenderObject> ship = Quad(Material(10, "flat.fx"), -5, -5, 5, 5, kRed);
    ship->AddBox(MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{3, 3, 3}));
    // An interface panel over the lower half of the screen.
    const RefPtr<CPRenderObject> panel =
        Quad(Material(kInterfaceGroup + 1, "interface.fx"), 0, kHeight / 2, kWidth, kHeight, kBlue);
    const uint32_t lighting = device->GetRenderState(kRsLighting);
    const uint32_t colourOp = device->GetTextureStageState(0, kTssColorOp);
    Dynamic().AddObject(ship.Get());
    Dynamic().AddObject(panel.Get());
    Frame();
    // Is some pixel within one of `world`'s pixel green?
    auto greenNear = [&](const std::vector<uint8_t>& rgba, PVector3 world)
    {
        int x = 0, y = 0;
        ToPixel(world, x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Near(PixelAt(rgba, kWidth, x + dx, y + dy), 0, 255, 0))
                    return true;
        return false;
    };
    const auto rgba = Read();
    EXPECT_TRUE(greenNear(rgba, {-3, -1.5f, 3})) << "the near face's left edge, over the red quad";
    EXPECT_TRUE(greenNear(rgba, {1.5f, -3, -3})) << "the far face's top edge";
    EXPECT_FALSE(greenNear(rgba, {-3, 1.5f, 3})) << "under the interface panel";
    EXPECT_TRUE(Near(At(rgba, {0, -1.5f, 0}), 255, 0, 0));
    EXPECT_EQ(device->GetRenderState(kRsLighting), lighting);
    EXPECT_EQ(device->GetTextureStageState(0, kTssColorOp), colourOp);

    g_bboxes = 0;
    Dynamic().AddObject(ship.Get());
    Frame();
    EXPECT_FALSE(greenNear(Read(), {-3, -1.5f, 3}));
}

// The statistics line appears once more than a second has been counted, with the frames per second over
// that time and the previous frame's triangles and draw calls. A frame with nothing queued still shows it.
TEST_F(RendererTest, StatisticsLineShowsThePreviousFramesCounters)
{
    g_statistic = 1;
    g_deltaTime = 0.25f; // the set-up's frame counted 0.25 s already
    const RefPtr<CPMaterial> flat = Material(10, "flat.fx");
    const RefPtr<CPMaterial> over = Material(11, "over.fx");
    const RefPtr<CPRenderObject> a = Quad(flat, -6, 1, -3, 4, kRed);
    const RefPtr<CPRenderObject> b = Quad(flat, -2, 1, 1, 4, kRed);
    const RefPtr<CPRenderObject> c = Quad(over, 2, 1, 5, 4, kGreen);
    for (int frame = 0; frame < 3; ++frame)
    {
        Dynamic().AddObject(a.Get());
        Dynamic().AddObject(b.Get());
        Dynamic().AddObject(c.Get());
        Frame();
        EXPECT_EQ(render->GetStatisticsText(), "") << "after " << (frame + 2) * 0.25 << " s";
    }
    EXPECT_EQ(render->GetDrawCalls(), 2);
    EXPECT_EQ(render->GetIndicesDrawn(), 18);
    const auto rgba = Read();
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < kWidth; ++x)
            lit += !IsBlack(PixelAt(rgba, kWidth, x, y));
    EXPECT_EQ(lit, 0) << "no statistics line before a second has passed";

    Frame(); // 1.25 s over 5 frames, nothing queued
    EXPECT_EQ(render->GetStatisticsText(), "FPS: 4.00 (320x240x16), polygons = 6, DrawPrimitive = 2");
    EXPECT_EQ(render->GetDrawCalls(), 0);
    ExpectMatchesReference(Read(), kWidth, kHeight, "renderer_statistics");

    // The line stays until the next second is full.
    g_deltaTime = 0.5f;
    Frame();
    EXPECT_EQ(render->GetStatisticsText(), "FPS: 4.00 (320x240x16), polygons = 6, DrawPrimitive = 2");
    Frame();
    Frame();
    EXPECT_EQ(render->GetStatisticsText(), "FPS: 2.00 (320x240x16), polygons = 0, DrawPrimitive = 0");

    g_statistic = 0;
    Frame();
    EXPECT_TRUE(IsBlack(PixelAt(Read(), kWidth, 30, 8)));
}

// The error board's lines are drawn over the frame, top-left on a dark backing in the upper half; without a
// board, or with an empty one, the frame is exactly as it was.
TEST_F(RendererTest, ErrorBoardLinesAreDrawnTopLeftOverTheFrame)
{
    const RefPtr<CPRenderObject> quad = Quad(Material(10, "flat.fx"), -30, -30, 30, 30, kRed);
    const auto frame = [&]
    {
        Dynamic().AddObject(quad.Get());
        Frame();
        return Read();
    };
    const std::vector<uint8_t> plain = frame();
    ASSERT_TRUE(Near(PixelAt(plain, kWidth, 1, 1), 255, 0, 0)) << ToString(PixelAt(plain, kWidth, 1, 1));

    // How many pixels of the upper and the lower half differ from the plain frame.
    const auto changed = [&](const std::vector<uint8_t>& rgba)
    {
        std::pair<int, int> count;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!Near(PixelAt(rgba, kWidth, x, y), PixelAt(plain, kWidth, x, y)))
                    ++(y < kHeight / 2 ? count.first : count.second);
        return count;
    };
    const struct
    {
        const char* what;
        int posts;
        bool dismissed;
        bool drawn;
    } cases[] = {
        {"an empty board", 0, false, false},
        {"one line", 1, false, true},
        {"more lines than fit", 60, false, true},
        {"dismissed lines", 3, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgba;
        {
            CPErrorBoard board;
            for (int i = 0; i < c.posts; ++i)
                board.Post("Data\\Scripts\\enemy.lua", i + 1, "attempt to call a nil value");
            if (c.dismissed)
                board.Dismiss();
            rgba = frame();
        }
        const auto [upper, lower] = changed(rgba);
        EXPECT_EQ(lower, 0);
        if (!c.drawn)
        {
            EXPECT_EQ(rgba, plain);
            continue;
        }
        // The backing darkens the corner; the text is lighter than the backing around it.
        const PPixel corner = PixelAt(rgba, kWidth, 1, 1);
        EXPECT_LT(corner.r, 128) << ToString(corner);
        int lighter = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < kWidth; ++x)
                lighter += PixelAt(rgba, kWidth, x, y).g > 64;
        EXPECT_GT(lighter, 50);
        EXPECT_GT(upper, 1000);
    }
    // Without a board the frame is as before.
    EXPECT_EQ(frame(), plain);
}

// SetFade picks a level of the brightness table: 128 times the value, at most 128.
TEST_F(RendererTest, SetFadeScalesTheBrightness)
{
    const RefPtr<CPRenderObject> quad = Quad(Material(10, "flat.fx"), -6, -4, 6, 4, 0xFFFFC864);
    struct PCase
    {
        float fade;
        int level;
        int r, g, b;
    };
    const PCase cases[] = {
        {0.0f, 0, 0, 0, 0},         {0.5f, 64, 128, 100, 50},   {0.25f, 32, 64, 50, 25},
        {1.0f, 128, 255, 200, 100}, {2.0f, 128, 255, 200, 100}, {-1.0f, 0, 0, 0, 0},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE("SetFade(" + std::to_string(c.fade) + ")");
        render->SetFade(c.fade);
        EXPECT_EQ(render->GetBrightnessLevel(), c.level);
        Dynamic().AddObject(quad.Get());
        Frame();
        const PPixel p = At(Read(), {0, 0, 0});
        EXPECT_TRUE(Near(p, c.r, c.g, c.b, 1)) << ToString(p);
    }
}

// A fade set in the middle of a run darkens the next frame. The frames before it drew two textures each, so
// the last texture bound is on a stage's unit, and the brightness table had been sent once since the
// textures were made (as the game's first frame sends it): the table must still reach its own texture, and
// no texture of the frame may be written with it.
TEST_F(RendererTest, AFadeSetAfterTexturedFramesDarkensTheNextFrame)
{
    const RefPtr<CPRenderObject> plain = Quad(Material(10, "flat.fx"), -6, -4, -1, 4, 0xFFFFFFFF);
    const RefPtr<CPRenderObject> checker =
        Quad(Material(10, "flat.fx", {"checker.tga"}), 1, -4, 6, 4, 0xFFFFFFFF);
    auto drawFrame = [&]
    {
        Dynamic().AddObject(plain.Get());
        Dynamic().AddObject(checker.Get());
        Frame();
    };
    render->SetFade(1.0f);
    for (int frame = 0; frame < 3; ++frame)
        drawFrame();
    const auto before = Read();
    ASSERT_TRUE(Near(At(before, {-3.5f, 0, 0}), 255, 255, 255, 0)) << ToString(At(before, {-3.5f, 0, 0}));

    render->SetFade(0.5f);
    drawFrame();
    const auto after = Read();
    EXPECT_TRUE(Near(At(after, {-3.5f, 0, 0}), 128, 128, 128, 0)) << ToString(At(after, {-3.5f, 0, 0}));
    // Every pixel of the checkerboard at half its value, rounded up: the texture kept its texels.
    int wrong = 0;
    for (size_t i = 0; i < before.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            wrong += after[i + k] != (before[i + k] + 1) / 2;
    EXPECT_EQ(wrong, 0);

    render->SetFade(1.0f);
    drawFrame();
    EXPECT_TRUE(Read() == before) << "back to full brightness";
}

// A missing effect draws with "simple.fx" and a missing texture with "error.tga", each miss logged by the
// file layer; an effect that doesn't compile logs where and why, and "simple.fx" takes its place; a texture
// that doesn't decode logs where, and "error.tga" takes its place.
TEST_F(RendererTest, MissingAndBrokenFilesDrawWithTheFallbacks)
{
    errors.clear();
    const RefPtr<CPMaterial> missing = Material(10, "nothing.fx", {"gone.tga"});
    EXPECT_EQ(missing->GetEffect()->GetName(), "simple.fx");
    EXPECT_EQ(missing->GetTextureSet()->GetTexture(0)->GetName(), "error.tga");
    // The file layer lower-cases the paths it is given.
    EXPECT_THAT(errors, ElementsAre("File - data\\effects\\nothing.fx not found\n",
                                    "File - data\\textures\\gone.tga not found\n"));

    errors.clear();
    const RefPtr<CPMaterial> broken = Material(11, "broken.fx");
    EXPECT_EQ(broken->GetEffect()->GetName(), "simple.fx");
    EXPECT_NE(broken->GetEffect(), missing->GetEffect())
        << "a new effect is loaded in the broken one's place";
    ASSERT_EQ(errors.size(), 2u);
    // The source is named as in the repository, wherever the build ran.
    EXPECT_THAT(errors[0], StartsWith("DXError if Render/Effect on line "));
    EXPECT_EQ(errors[1], "broken.fx: line 6: unknown state 'ZEnabel'");

    errors.clear();
    WriteDiskFile("Data/Textures/junk.tga", std::string_view("not a picture"));
    const RefPtr<CPMaterial> junk = Material(12, "flat.fx", {"junk.tga"});
    EXPECT_EQ(junk->GetTextureSet()->GetTexture(0)->GetName(), "error.tga");
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors[0], StartsWith("DXError if Render/Texture on line "));

    const RefPtr<CPRenderObject> a = Quad(missing, -6, -2, -2, 2, 0xFFFFFFFF);
    const RefPtr<CPRenderObject> b = Quad(broken, 2, -2, 6, 2, kGreen);
    Dynamic().AddObject(a.Get());
    Dynamic().AddObject(b.Get());
    Frame();
    const auto rgba = Read();
    EXPECT_TRUE(Near(At(rgba, {-4, 0, 0}), 255, 0, 255)) << ToString(At(rgba, {-4, 0, 0}));
    EXPECT_TRUE(Near(At(rgba, {4, 0, 0}), 0, 255, 0)) << ToString(At(rgba, {4, 0, 0}));
}

// A texture the material manager preloaded is made from the preloaded file: here the file is gone from the
// disk by the time the texture is asked for. The worker decodes in the order asked, so taking the second
// file means the first is decoded.
TEST_F(RendererTest, TexturesTakeTheFilesTheManagerPreloaded)
{
    WriteDiskFile("Data/Textures/early.tga", SolidTga(2, 2, {0, 255, 0, 255}));
    WriteDiskFile("Data/Textures/late.tga", SolidTga(2, 2, {0, 0, 255, 255}));
    materials->PreloadTextures({"early.tga", "late.tga"});
    RefPtr<CPTexture> late = materials->GetTexture("late.tga");
    std::filesystem::remove("Data/Textures/early.tga");

    RefPtr<CPTexture> early = materials->GetTexture("early.tga");
    EXPECT_EQ(early->GetName(), "early.tga");
    EXPECT_NE(early->GetDeviceTexture(), nullptr);
    EXPECT_NE(late->GetDeviceTexture(), nullptr);
    materials->FinishTexturePreload();
}

// A preloaded texture is read from the archive on the worker, quietly; a loose file the archive hides is
// named all the same, once, when the texture is taken.
TEST_F(RendererTest, PreloadedTextureNamesTheLooseFileTheArchiveHides)
{
    const std::string packed = SolidTga(1, 1, {0, 255, 0, 255});
    WriteDiskFile(kGameArchiveName,
                  CPTestArchive().Folder("Data", 1).Folder("Textures", 1).File("hidden.tga", packed).Bytes());
    WriteDiskFile("Data/Textures/hidden.tga", SolidTga(1, 1, {255, 0, 0, 255}));
    ASSERT_EQ(OpenGameArchive(), P_OK);
    log.clear();
    materials->PreloadTextures({"hidden.tga"});
    EXPECT_NE(materials->GetTexture("hidden.tga")->GetDeviceTexture(), nullptr);
    materials->FinishTexturePreload();
    EXPECT_EQ(log, (std::vector<std::pair<int, std::string>>{
                       {kLogFormat, "Data/Textures/hidden.tga on the disk is not read: korvane.dat holds "
                                    "data\\textures\\hidden.tga and is read first\n"}}));
}
} // namespace
