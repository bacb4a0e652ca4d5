#pragma once
// The spatial tree over the objects of a level: each node bounds the objects of its subtree, holds their
// static geometry merged into render blocks (one block when small enough; see SetObjects and Split), and
// lists the dynamic objects (splines, animated parts) it wakes and puts to sleep as the scroll brings it
// within reach. Leaves also keep the level's bonuses and hand them to the player when the player's ship
// touches one.

#include "core/BoundingBox.h"
#include "core/FramePhases.h"
#include "core/RefObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CPPerspectiveCamera;
class CPRenderBlock;
class CPRenderObject;
struct PSegmentQuery;

class CPLevelBranch : public CPRefObject
{
public:
    // A merged block holds fewer vertices than this, unless it holds a single object that alone has more.
    static constexpr int32_t kMaxMergedVertices = 12000;
    // A node partly in view is drawn through its children when it holds more indices than this.
    static constexpr int32_t kRefineIndexCount = 2000;
    // Nodes at this depth are not split further (the root is depth 0), which bounds what a file can make the
    // tree cost.
    static constexpr int32_t kMaxDepth = 64;
    // The player touches a bonus when one of these points around it is inside the ship.
    static constexpr float kBonusReach = 0.27f;
    // The kernel priority dynamic objects are woken with.
    static constexpr int32_t kWakePriority = kPhaseObjects;

    CPLevelBranch();
    ~CPLevelBranch() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPLevelBranch"; }

    // Stores the objects, bounds them, sorts their trees into static and dynamic objects and merges the
    // static geometry into one render block when it holds fewer than kMaxMergedVertices vertices. An object
    // is placed by its bounds; one without collision boxes by the extent of its vertices (or, without those,
    // by its position).
    void SetObjects(std::vector<RefPtr<CPRenderObject>> objects);
    // Builds the subtree: the objects are halved at the middle of their centres along the axis they spread
    // most, until they can't be separated. Leaves then collect their bonuses (objects named "bonus_..."), and
    // a leaf whose static geometry is too big for one block spreads it over several, each under
    // kMaxMergedVertices (an object bigger than that alone gets a block of its own): every static object of
    // a leaf is drawn. A bigger node with children is drawn through them.
    void Split(int32_t depth = 0);
    // Submits what the camera sees: the merged blocks of nodes in view, dynamic objects to the renderer's
    // dynamic block.
    void Draw(const CPPerspectiveCamera& camera);
    // Wakes the dynamic objects of the leaves within `range` (plus their half-height) of `position`, hands
    // the bonuses the player touches to the script "player", and puts nodes that went out of reach to sleep.
    void Reach(float position, float range);
    // Deactivates the node's dynamic objects (which are those of its whole subtree).
    void Sleep();
    // Runs the query's segment against the scenery; answers whether anything was hit.
    bool Query(PSegmentQuery& query);
    // Merges the static geometry of every node that holds merged blocks again, from the objects' meshes as
    // they are now (merged blocks are written once: a mesh read again while the game runs shows only after
    // this). The nodes' vertex and index counts follow.
    void MergeStaticObjectsAgain();
    // Lets go of everything the subtree holds at once. A released tree is otherwise freed one level per
    // collection, which at shut-down leaves the deep part of a big level for the final sweep.
    void Dismantle();

    const PBoundingBox& GetBounds() const { return m_bounds; }
    const std::vector<RefPtr<CPRenderObject>>& GetObjects() const { return m_objects; }
    const std::vector<RefPtr<CPRenderObject>>& GetStaticObjects() const { return m_staticObjects; }
    const std::vector<RefPtr<CPRenderObject>>& GetDynamicObjects() const { return m_dynamicObjects; }
    const std::vector<RefPtr<CPRenderObject>>& GetBonuses() const { return m_bonuses; }
    CPLevelBranch* GetLeft() const { return m_left.Get(); }
    CPLevelBranch* GetRight() const { return m_right.Get(); }
    const std::vector<RefPtr<CPRenderBlock>>& GetMergedBlocks() const { return m_mergedBlocks; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    bool IsActive() const { return m_active; }

    // Whether an object of this name is a bonus: the first "_"-separated field of the name is "bonus".
    static bool IsBonusName(const std::string& name);
    // The box an object is placed by (see SetObjects).
    static PBoundingBox PlacementBox(CPRenderObject& object);

private:
    void SetObjects(std::vector<RefPtr<CPRenderObject>> objects, std::vector<PBoundingBox> boxes);
    // Merges the static objects, in order, into blocks of fewer than kMaxMergedVertices vertices each (an
    // object that alone has more gets a block of its own).
    void MergeStaticObjects();
    // m_vertexCount and m_indexCount from the meshes of the static objects.
    void CountStaticGeometry();
    // The merged blocks and the dynamic objects, for the renderer.
    void Submit();
    // Hands every bonus of this leaf the player touches to the script "player", once.
    void PickUpBonuses();

    PBoundingBox m_bounds;
    std::vector<RefPtr<CPRenderBlock>> m_mergedBlocks;
    RefPtr<CPLevelBranch> m_left;
    RefPtr<CPLevelBranch> m_right;
    std::vector<RefPtr<CPRenderObject>> m_objects;
    std::vector<PBoundingBox> m_objectBoxes; // parallel to m_objects
    std::vector<RefPtr<CPRenderObject>> m_bonuses;
    std::vector<PVector3> m_bonusPositions;
    std::vector<RefPtr<CPRenderObject>> m_dynamicObjects;
    std::vector<RefPtr<CPRenderObject>> m_staticObjects;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    bool m_active = false;
};
