#pragma once
// The scene node: every visible thing is a tree of render objects. A render object carries a mesh (48-byte
// vertices and 16-bit triangle-list indices), a material, three matrices (parent, local, world), oriented
// collision boxes and their bounding box, drawing and game flags, a table of named animation tracks, an
// optional script and its children. Parents hold their children counted; a child's parent is a back pointer.
//
// Activation puts the current animation and the script into the kernel and tells the script
// ("add_object"); deactivation stops the animation and tells the script ("delete_object"); the current
// animation's end is passed on as "animation_end" (scene/ObjectEvents.h carries them to the script host).

#include "core/BoundingBox.h"
#include "core/FramePhases.h"
#include "core/Math.h"
#include "core/Obb.h"
#include "core/RefObject.h"
#include "core/Stamp.h"
#include "Render/Drawable.h"
#include "Render/Vertex.h"
#include "Render/VertexEffect.h"
#include "scene/ObjectOrigin.h"
#include "scene/PartAnimation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPMaterial;    // Render/Material.h
class CPRenderBlock; // Render/RenderBlock.h
class CPLuaScript;
struct PSegmentQuery; // core/SegmentQuery.h

// The kernel priority of an animation started by SetAnimation.
inline constexpr int32_t kAnimationPriority = kPhaseObjects;

class CPRenderObject : public CPDrawable
{
public:
    explicit CPRenderObject(std::string name);
    ~CPRenderObject() override;

    // The size of this base class, also for derived classes that don't answer their own.
    uint32_t GetSize() const override { return sizeof(CPRenderObject); }
    // "CPRenderObject - " and the object's name, for derived classes too.
    std::string GetClassName() const override { return "CPRenderObject - " + m_name; }

    int32_t GetVertexCount() const override { return static_cast<int32_t>(m_vertices.size()); }
    int32_t GetIndexCount() const override { return static_cast<int32_t>(m_indices.size()); }
    // Appends this object, then the trees of its children in order (pre-order, depth first).
    virtual void CollectTree(std::vector<RefPtr<CPRenderObject>>& out);
    // Writes the world-space vertices (through the vertex effects, when there are any) to `vertices` and the
    // indices plus `baseVertex` to `indices`, each triangle reversed when flipWinding is set. The buffers
    // must hold GetVertexCount() vertices and GetIndexCount() indices. Writes nothing and answers 0 when the
    // object has no vertices; otherwise answers the number of vertices written.
    // `indices` may be null when the buffer already holds them (see GetIndexStamp): only the vertices are
    // written then.
    int32_t FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex) override;
    // Names the indices FillBuffers writes from (those of SetIndices and EditIndices): two equal stamps
    // mean the same indices, so a buffer that holds them, shifted by the same base vertex and with the same
    // winding, needn't be written again. 0 for none: a new stamp is made at every change, and an object
    // that writes indices of its own making (particles, stars) never has one; nor has an object whose index
    // count is not that of its index list.
    uint64_t GetIndexStamp() const override
    {
        return size_t(GetIndexCount()) == m_indices.size() ? m_indexStamp : 0;
    }
    // Whether FillBuffers swaps the second and third index of each triangle (from the sign of the world
    // matrix's determinant, set by UpdateTransform).
    bool FlipsWinding() const override { return m_flipWinding; }
    // Asks for the first bytes FillBuffers will read, so that they arrive while the object before this one is
    // written; the transform asks for the rest as it goes.
    void PrefetchFillSource() const override;
    // Called by a playing track at the end of each pass; sends "animation_end" to the script.
    virtual void OnAnimationEnd();
    // Starts the current animation at `priority`, activates the children at priority + 1, then gives the
    // script one reference on this object (returned by the script's Release), starts the script at `priority`
    // and sends it "add_object". Nothing when the object is active already.
    virtual void Activate(int32_t priority);
    // Stops the current animation, deactivates the children and sends "delete_object" to the script; the
    // script task and its reference stay. Nothing when the object is not active.
    virtual void Deactivate();
    // Makes this object a deep copy of `source`: mesh, shared material, new boxes, new tracks with the same
    // keys, copies of the children (always plain CPRenderObjects), clones of the vertex effects, matrices,
    // name, flags and the (uncounted, not started) script. The boxes, tracks, children and effects this
    // object had are replaced. Keeps active, animated, collision, param and parent. The copy leaves the
    // origin it had and is told to the source's origin.
    virtual void CopyFrom(const RefPtr<CPRenderObject>& source);

    // Whether `other`'s tree has the parts of this one: below the root, the same names in the same places.
    bool HasPartsOf(const CPRenderObject& other) const;
    // Makes this tree show `fresh`, a tree with the same parts (HasPartsOf) newly built from the files this
    // one came from; `fresh` is emptied and thrown away after. Every part takes fresh's mesh (with a new
    // index stamp), material, boxes, vertex effects and tracks, rebound to it; the parts below the root also
    // take their local matrix, visibility, collision and param. The root keeps its name, matrices,
    // visibility, collision and param. Every part keeps its script, activation, parent and children; a part
    // stays static only when both were. A part whose current animation's name is in the new table goes on
    // with the new track from the time it had reached (running when the old one ran); otherwise the new
    // table's "idle" (or none) is current and, in an active part, starts. The world matrices are not
    // recomputed here.
    void TakeBuiltContents(CPRenderObject& fresh);

    // Recomputes the world matrix, the winding flag, the boxes and the bounds of this object and of its
    // subtree (children follow their parent's world matrix). Does nothing until a matrix has been set on the
    // object.
    void UpdateTransform();
    // Recomputes the positions and normals of the world-space vertices from the model-space ones, unless the
    // world vertices are marked valid.
    void TransformVertices();
    // The nearest object from this one upwards whose script is set; the top-most ancestor when none has one.
    RefPtr<CPRenderObject> GetScriptOwner();

    // Stores `track` under `name`, replacing (and stopping, when it plays) the track stored there; marks the
    // object animated and not static. "idle" also becomes the current animation and loops. Not started here.
    void AddAnimation(const std::string& name, RefPtr<CPPartAnimation> track);
    // Makes the track stored under `name` current in this object and in every descendant (objects without it
    // get none). In an active object it restarts at time 0 at priority kAnimationPriority; selecting the
    // track that is playing restarts it in place, with one entry in the kernel.
    void SetAnimation(const std::string& name);

    // Mesh
    // Sets the model-space vertices and the world-space vertices to `vertices`.
    void SetVertices(std::vector<PVertex> vertices);
    // Sets the diffuse colour of every model-space vertex; the world-space vertices keep theirs.
    void SetModelDiffuse(uint32_t colour);
    void SetIndices(std::vector<uint16_t> indices)
    {
        m_indices = std::move(indices);
        m_indexStamp = NewStamp();
    }
    // The model-space mesh for filling in place: the vectors keep their capacity, so a mesh rebuilt every
    // frame (interface batches, texts) allocates nothing once warm. CopyVerticesToWorld when done.
    std::vector<PVertex>& EditVertices();
    std::vector<uint16_t>& EditIndices()
    {
        m_indexStamp = NewStamp();
        return m_indices;
    }
    // The world-space vertices become a copy of the model-space ones, reusing their storage.
    void CopyVerticesToWorld()
    {
        m_worldVertices = m_vertices;
        m_worldHoldsModel = false;
    }
    const std::vector<PVertex>& GetVertices() const { return m_vertices; }
    // The world-space vertices. FillBuffers writes transformed vertices straight into the buffers; the
    // world list's positions and normals are transformed, with the current world matrix, when asked for.
    const std::vector<PVertex>& GetWorldVertices();
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }

    // Matrices. Both setters mark the transform as set and the world vertices as stale.
    void SetLocalMatrix(const PMatrix& matrix);
    void SetParentMatrix(const PMatrix& matrix);
    const PMatrix& GetLocalMatrix() const { return m_localMatrix; }
    const PMatrix& GetParentMatrix() const { return m_parentMatrix; }
    const PMatrix& GetWorldMatrix() const { return m_worldMatrix; }
    bool IsTransformSet() const { return m_transformSet; }
    bool IsFlipWinding() const { return m_flipWinding; }
    // When set, TransformVertices leaves the world vertices as they are (for objects that never move): as
    // they were last drawn.
    void SetWorldVerticesValid(bool valid);
    bool IsWorldVerticesValid() const { return m_worldVerticesValid; }

    // Collision
    void AddBox(RefPtr<CPObb> box);
    const std::vector<RefPtr<CPObb>>& GetBoxes() const override { return m_boxes; }
    // The union of the world extents of the boxes and of the children's bounds, as of the last
    // UpdateTransform; empty until then and for a subtree without boxes.
    const PBoundingBox& GetBounds() const { return m_bounds; }
    void SetCollision(bool collision) { m_collision = collision; }
    bool HasCollision() const { return m_collision; }
    // Runs the query's segment against the oriented boxes of this object and its subtree, recording each
    // nearer hit in the query (hitPart, hitObject, length, hitPlane). An object with collision off, or whose
    // bounds the segment misses, is skipped with its whole subtree. Answers whether anything was recorded.
    bool HitBySegment(PSegmentQuery& query);
    // Whether the point lies in an oriented box of this object or of its subtree. False for an object with
    // collision off and for a point not strictly inside the bounds.
    bool ContainsPoint(PVector3 point) const;

    // Vertex effects: the object owns them and applies them in order in FillBuffers.
    void AddVertexEffect(std::unique_ptr<CPVertexEffect> effect);
    bool HasVertexEffects() const { return !m_vertexEffects.empty(); }
    const std::vector<std::unique_ptr<CPVertexEffect>>& GetVertexEffects() const { return m_vertexEffects; }

    // Tree
    // Appends `child` and makes this object its parent (taking it from a previous parent first). Answers
    // false, changing nothing, for a null child, this object or one of its ancestors.
    bool AddChild(RefPtr<CPRenderObject> child);
    const std::vector<RefPtr<CPRenderObject>>& GetChildren() const { return m_children; }
    CPRenderObject* GetParent() const { return m_parent; }

    // Animations
    const std::unordered_map<std::string, RefPtr<CPPartAnimation>>& GetAnimations() const
    {
        return m_animations;
    }
    const RefPtr<CPPartAnimation>& GetCurrentAnimation() const { return m_currentAnimation; }
    bool IsAnimated() const { return m_animated; }

    // Flags and the rest
    bool IsActive() const { return m_active; }
    const std::string& GetName() const { return m_name; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }
    void SetStatic(bool isStatic) { m_isStatic = isStatic; }
    bool IsStatic() const { return m_isStatic; }
    void SetParam(std::string param) { m_param = std::move(param); }
    const std::string& GetParam() const { return m_param; }
    void SetMaterial(RefPtr<CPMaterial> material);
    const RefPtr<CPMaterial>& GetMaterial() const override { return m_material; }
    // The script that receives the object's events; owned by the script manager, not counted here.
    void SetScript(CPLuaScript* script) { m_script = script; }
    CPLuaScript* GetScript() const { return m_script; }
    // Told when this object is destroyed or copied; not counted, and not copied by CopyFrom.
    void SetOrigin(IPObjectOrigin* origin) { m_origin = origin; }
    IPObjectOrigin* GetOrigin() const { return m_origin; }

protected:
    bool m_active = false;
    std::unordered_map<std::string, RefPtr<CPPartAnimation>> m_animations;
    RefPtr<CPPartAnimation> m_currentAnimation;
    PBoundingBox m_bounds;
    std::vector<RefPtr<CPObb>> m_boxes;
    std::vector<std::unique_ptr<CPVertexEffect>> m_vertexEffects;
    std::vector<PVertex> m_vertices;
    std::vector<uint16_t> m_indices; // changed only through SetIndices and EditIndices, which renew the stamp
    uint64_t m_indexStamp = 0;       // see GetIndexStamp
    std::vector<PVertex> m_worldVertices; // same count as m_vertices
    // The positions and normals of m_worldVertices are a copy of the model-space ones, the source FillBuffers
    // transforms into the buffers from (one list to read instead of two); TransformVertices makes them
    // world-space again. Whatever replaces the world list whole clears it.
    bool m_worldHoldsModel = false;
    PMatrix m_parentMatrix;
    PMatrix m_localMatrix;
    PMatrix m_worldMatrix;
    bool m_worldVerticesValid = false;
    bool m_transformSet = false;
    RefPtr<CPMaterial> m_material;
    std::vector<RefPtr<CPRenderObject>> m_children;
    CPRenderObject* m_parent = nullptr;
    std::string m_name;
    bool m_visible = true;
    bool m_isStatic = true;
    bool m_flipWinding = false;
    CPLuaScript* m_script = nullptr;
    bool m_animated = false;
    bool m_collision = true;
    std::string m_param;
    IPObjectOrigin* m_origin = nullptr;

private:
    void TakePartContents(CPRenderObject& fresh, bool isRoot);
    // Removes `child` from m_children (its parent pointer is the caller's business).
    void RemoveChild(const CPRenderObject* child);
    // Stops every track, unbinds the tracks bound to this object and empties the table.
    void DropAnimations();
};

// Adds the object to the block and, when it is visible, its children's trees.
void AddObjectTree(CPRenderBlock& block, CPRenderObject* object);

// Where the object's origin is in world space.
inline PVector3 WorldPosition(const CPRenderObject& object)
{
    const PVector4 p = Vec3Transform({0.0f, 0.0f, 0.0f}, object.GetWorldMatrix());
    return {p.x, p.y, p.z};
}
