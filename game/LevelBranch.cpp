/*
 * Builds and uses a level's spatial tree. SetObjects bounds a node's objects, sorts their whole
 * object trees into static and dynamic lists, counts the static geometry and may merge it into
 * render blocks. Split then halves the objects recursively and lets each leaf gather its bonuses;
 * it relies on the boxes and counts SetObjects stored, so SetObjects must come first. Draw, Reach
 * and Query walk the finished tree for the camera, the scroll position and segment tests.
 * Dismantle tears the tree down without recursion.
 */
#include "game/LevelBranch.h"

#include "core/SegmentQuery.h"
#include "game/Level.h"
#include "game/Spline.h"
#include "Render/Camera.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/Splitter.h"
#include "scene/RenderObject.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{

// Hides the object and every descendant. PickUpBonuses skips hidden bonuses, so this is what keeps
// a bonus from being handed over twice.
void HideTree(CPRenderObject& object)
{
    object.SetVisible(false);
    for (const RefPtr<CPRenderObject>& child : object.GetChildren())
        HideTree(*child);
}

// Caps a 64-bit sum at INT32_MAX so it fits the int32 counts; for example 3,000,000,000 becomes
// 2,147,483,647.
int32_t ClampCount(int64_t count)
{
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// Axis 0 is x, 1 is y, and any other value is z.
float Axis(const PVector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
} // namespace

bool CPLevelBranch::IsBonusName(const std::string& name)
{
    CPSplitter splitter(name, '_', false);
    std::string first;
    return splitter.NextToken(first) && first == "bonus";
}

CPLevelBranch::CPLevelBranch() = default;

CPLevelBranch::~CPLevelBranch() = default;

// Tries three sources in order: the object's own bounds, then the world vertices of its whole
// tree, then a zero-size box at its world position. TransformVertices is called first so the world
// vertices match the current transforms.
PBoundingBox CPLevelBranch::PlacementBox(CPRenderObject& object)
{
    if (!object.GetBounds().IsEmpty())
        return object.GetBounds();
    PBoundingBox box;
    std::vector<RefPtr<CPRenderObject>> tree;
    object.CollectTree(tree);
    for (const RefPtr<CPRenderObject>& member : tree)
    {
        member->TransformVertices();
        for (const PVertex& v : member->GetWorldVertices())
            box.Union(PBoundingBox::FromMinMax(v.position, v.position));
    }
    if (box.IsEmpty())
    {
        const PVector3 p = WorldPosition(object);
        box = PBoundingBox::FromMinMax(p, p);
    }
    return box;
}

void CPLevelBranch::SetObjects(std::vector<RefPtr<CPRenderObject>> objects)
{
    std::vector<PBoundingBox> boxes;
    boxes.reserve(objects.size());
    for (const RefPtr<CPRenderObject>& object : objects)
        boxes.push_back(PlacementBox(*object));
    SetObjects(std::move(objects), std::move(boxes));
}

// `boxes` must be parallel to `objects`, because Split indexes both with the same index. The merge
// runs only for a non-empty total under kMaxMergedVertices. A bigger node gets no blocks here;
// Split gives blocks to leaves, and Draw reaches big nodes through their children.
void CPLevelBranch::SetObjects(std::vector<RefPtr<CPRenderObject>> objects, std::vector<PBoundingBox> boxes)
{
    m_objects = std::move(objects);
    m_objectBoxes = std::move(boxes);
    m_bounds = PBoundingBox();
    for (const PBoundingBox& box : m_objectBoxes)
        m_bounds.Union(box);

    std::vector<RefPtr<CPRenderObject>> collected;
    for (const RefPtr<CPRenderObject>& object : m_objects)
        object->CollectTree(collected);
    m_staticObjects.clear();
    m_dynamicObjects.clear();
    for (RefPtr<CPRenderObject>& object : collected)
        (object->IsStatic() ? m_staticObjects : m_dynamicObjects).push_back(std::move(object));
    CountStaticGeometry();

    m_mergedBlocks.clear();
    if (m_vertexCount > 0 && m_vertexCount < kMaxMergedVertices)
        MergeStaticObjects();
}

// Greedy packing in list order. A block is closed before object i once adding it would reach the
// limit. Example with 5000, 6000 and 4000 vertices: 11000 stays open, 15000 closes the block,
// giving blocks {5000, 6000} and {4000}. The `i > first` test lets one object of 13000 fill a
// block alone.
void CPLevelBranch::MergeStaticObjects()
{
    m_mergedBlocks.clear();
    size_t first = 0;
    int64_t vertices = 0;
    int64_t indices = 0;
    const auto closeBlock = [&](size_t end)
    {
        RefPtr<CPRenderBlock> block = MakeRef<CPRenderBlock>();
        block->Create(ClampCount(vertices), ClampCount(indices));
        for (size_t i = first; i < end; ++i)
            block->AddObject(m_staticObjects[i].Get());
        m_mergedBlocks.push_back(std::move(block));
        first = end;
        vertices = 0;
        indices = 0;
    };
    for (size_t i = 0; i < m_staticObjects.size(); ++i)
    {
        const int64_t count = m_staticObjects[i]->GetVertexCount();
        if (i > first && vertices + count >= kMaxMergedVertices)
            closeBlock(i);
        vertices += count;
        indices += m_staticObjects[i]->GetIndexCount();
    }
    if (first < m_staticObjects.size())
        closeBlock(m_staticObjects.size());
}

void CPLevelBranch::CountStaticGeometry()
{
    int64_t vertices = 0;
    int64_t indices = 0;
    for (const RefPtr<CPRenderObject>& object : m_staticObjects)
    {
        vertices += object->GetVertexCount();
        indices += object->GetIndexCount();
    }
    m_vertexCount = ClampCount(vertices);
    m_indexCount = ClampCount(indices);
}

// Every node recounts its geometry, but only nodes that already hold blocks merge again. Each old
// block is reset before its replacement is built.
void CPLevelBranch::MergeStaticObjectsAgain()
{
    CountStaticGeometry();
    if (!m_mergedBlocks.empty())
    {
        for (const RefPtr<CPRenderBlock>& block : m_mergedBlocks)
            block->Reset(); // its pieces hold the objects too
        MergeStaticObjects();
    }
    if (m_left)
        m_left->MergeStaticObjectsAgain();
    if (m_right)
        m_right->MergeStaticObjectsAgain();
}

// Uses the low and high object centres and picks the axis with the largest spread; ties go to x,
// then y. Example: y centres 0, 4 and 10 give a middle of 5, so {10} goes left and {0, 4} go
// right. If every centre lies at or below the middle, one side is empty and the node stays a leaf.
void CPLevelBranch::Split(int32_t depth)
{
    if (m_objects.size() >= 2 && depth < kMaxDepth)
    {
        PVector3 low = m_objectBoxes.front().center;
        PVector3 high = low;
        for (const PBoundingBox& box : m_objectBoxes)
        {
            low = Vec3Minimize(low, box.center);
            high = Vec3Maximize(high, box.center);
        }
        const PVector3 middle = (low + high) / 2.0f;
        const PVector3 spread = high - low;
        const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;

        std::vector<RefPtr<CPRenderObject>> first, second;
        std::vector<PBoundingBox> firstBoxes, secondBoxes;
        for (size_t i = 0; i < m_objects.size(); ++i)
        {
            const bool above = Axis(m_objectBoxes[i].center, axis) > Axis(middle, axis);
            (above ? first : second).push_back(m_objects[i]);
            (above ? firstBoxes : secondBoxes).push_back(m_objectBoxes[i]);
        }
        if (!first.empty() && !second.empty())
        {
            m_left = MakeRef<CPLevelBranch>();
            m_left->SetObjects(std::move(first), std::move(firstBoxes));
            m_right = MakeRef<CPLevelBranch>();
            m_right->SetObjects(std::move(second), std::move(secondBoxes));
            m_left->Split(depth + 1);
            m_right->Split(depth + 1);
            return;
        }
    }

    // Only leaves get here. Bonus positions are taken once, at split time.
    for (const RefPtr<CPRenderObject>& object : m_objects)
    {
        if (!IsBonusName(object->GetName()))
            continue;
        m_bonuses.push_back(object);
        m_bonusPositions.push_back(WorldPosition(*object));
    }
    // A leaf too big for one block still gets several, so all its static objects are drawn.
    if (m_vertexCount >= kMaxMergedVertices)
        MergeStaticObjects();
}

// Dynamic objects are submitted only while a renderer exists.
void CPLevelBranch::Submit()
{
    for (const RefPtr<CPRenderBlock>& block : m_mergedBlocks)
        block->Submit();
    CPRenderBlock* dynamicBlock = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    if (dynamicBlock)
        for (const RefPtr<CPRenderObject>& object : m_dynamicObjects)
            dynamicBlock->AddObject(object.Get());
}

// The left child is drawn recursively and the right child by looping. Fully visible nodes with
// blocks are drawn whole; partly visible nodes are refined when large. A node with no children
// always submits its own contents.
void CPLevelBranch::Draw(const CPPerspectiveCamera& camera)
{
    for (CPLevelBranch* node = this; node;)
    {
        switch (camera.ClassifyBox(node->m_bounds.min, node->m_bounds.max))
        {
        case kBoxOutside:
            return;
        case kBoxInside:
            // Wholly in view: the node's own blocks when it has them, else its children's.
            if (node->m_mergedBlocks.empty() && node->m_left)
            {
                node->m_left->Draw(camera);
                node = node->m_right.Get();
                continue;
            }
            break;
        default:
            // A node too big for blocks of its own is drawn through its children, however few its indices.
            if ((node->m_indexCount > kRefineIndexCount || node->m_vertexCount >= kMaxMergedVertices) &&
                node->m_left)
            {
                node->m_left->Draw(camera);
                node = node->m_right.Get();
                continue;
            }
            break;
        }
        node->Submit();
        return;
    }
}

// Example: a centre y of 30, a half-height of 5 and a range of 10. Position 16 gives 14 < 15 and
// is in reach; position 14 gives 16 and is not. A leaf wakes its objects only when it turns
// active, but it checks bonuses on every call while in reach.
void CPLevelBranch::Reach(float position, float range)
{
    const bool withinReach = range + m_bounds.halfExtent.y > std::fabs(position - m_bounds.center.y);
    if (withinReach)
    {
        if (m_left)
        {
            m_left->Reach(position, range);
            m_right->Reach(position, range);
        }
        else
        {
            if (!m_active)
            {
                // A copy is walked, so the loop does not depend on the list staying the same while
                // objects are activated.
                const std::vector<RefPtr<CPRenderObject>> waking = m_dynamicObjects;
                for (const RefPtr<CPRenderObject>& object : waking)
                    object->Activate(kWakePriority);
            }
            PickUpBonuses();
        }
        m_active = true;
        return;
    }
    if (!m_active)
        return;
    if (m_left)
    {
        m_left->Sleep();
        m_right->Sleep();
    }
    else
        Sleep();
    m_active = false;
}

// Tests the bonus position and four points kBonusReach away from it along x and y. The command
// argument is the name followed by ",x,y,z", e.g. "bonus_a,1.000000,2.500000,0.000000".
void CPLevelBranch::PickUpBonuses()
{
    if (!g_pLevel)
        return;
    for (size_t i = 0; i < m_bonuses.size(); ++i)
    {
        CPRenderObject& bonus = *m_bonuses[i];
        if (!bonus.IsVisible())
            continue;
        const PVector3 p = m_bonusPositions[i];
        const PVector3 around[5] = {
            p, p + PVector3{kBonusReach, 0.0f, 0.0f}, p - PVector3{kBonusReach, 0.0f, 0.0f},
            p + PVector3{0.0f, kBonusReach, 0.0f}, p - PVector3{0.0f, kBonusReach, 0.0f}};
        if (!std::any_of(std::begin(around), std::end(around),
                         [](PVector3 point) { return g_pLevel->IsPointInPlayer(point); }))
            continue;
        char numbers[192];
        std::snprintf(numbers, sizeof numbers, ",%f,%f,%f", static_cast<double>(p.x),
                      static_cast<double>(p.y), static_cast<double>(p.z));
        if (g_pScriptManager)
            g_pScriptManager->SendCommandByName("player", "bonus", bonus.GetName() + numbers);
        HideTree(bonus);
    }
}

void CPLevelBranch::Sleep()
{
    const std::vector<RefPtr<CPRenderObject>> sleeping = m_dynamicObjects;
    for (const RefPtr<CPRenderObject>& object : sleeping)
        object->Deactivate();
}

// Subtrees whose bounds the segment misses are skipped.
bool CPLevelBranch::Query(PSegmentQuery& query)
{
    if (!m_bounds.SegmentOverlaps(query.origin, query.direction, query.length))
        return false;
    if (m_left)
    {
        // Both sides are asked: the nearest hit may lie in the second.
        const bool left = m_left->Query(query);
        const bool right = m_right->Query(query);
        return left || right;
    }
    // Every object is tested rather than stopping at the first hit, since a later object may lie
    // nearer.
    bool hit = false;
    for (const RefPtr<CPRenderObject>& object : m_objects)
        if (object->HitBySegment(query))
            hit = true;
    return hit;
}

// A breadth-first list replaces recursion. Each node's children are moved into the list before it
// is cleared, and the list keeps every node alive until the loop ends, this one included.
void CPLevelBranch::Dismantle()
{
    // The root's dynamic objects are those of the whole tree.
    for (const RefPtr<CPRenderObject>& object : m_dynamicObjects)
        if (auto* spline = dynamic_cast<CPSpline*>(object.Get()))
            spline->ReleaseClones();
    std::vector<RefPtr<CPLevelBranch>> nodes{RefPtr<CPLevelBranch>(this)};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        CPLevelBranch& node = *nodes[i];
        if (node.m_left)
        {
            nodes.push_back(std::move(node.m_left));
            nodes.push_back(std::move(node.m_right));
        }
        node.m_left = nullptr;
        node.m_right = nullptr;
        // Blocks are reset before being dropped, because their pieces also hold the objects.
        for (const RefPtr<CPRenderBlock>& block : node.m_mergedBlocks)
            block->Reset(); // its pieces hold the objects too
        node.m_mergedBlocks.clear();
        node.m_objects.clear();
        node.m_objectBoxes.clear();
        node.m_bonuses.clear();
        node.m_bonusPositions.clear();
        node.m_dynamicObjects.clear();
        node.m_staticObjects.clear();
        node.m_vertexCount = 0;
        node.m_indexCount = 0;
    }
}
