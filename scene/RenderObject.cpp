/*
 * Implements the render-object tree. UpdateTransform pushes each world matrix down to the children
 * and gathers the bounds back up. FillBuffers turns the mesh into world space, either into the
 * object's own world list or straight into the caller's buffer, steered by m_worldHoldsModel and
 * m_worldVerticesValid; TransformVertices, GetWorldVertices, EditVertices and
 * SetWorldVerticesValid keep those two flags consistent. Activation, SetAnimation and content
 * replacement hand tracks to the kernel through RunTrack, which keeps one kernel entry per track.
 * Tracks point back at their object without a count, so DropAnimations unbinds and stops them
 * before the table empties or the object dies.
 */
#include "scene/RenderObject.h"

#include "core/Kernel.h"
#include "core/SegmentQuery.h"
#include "Render/Material.h"
#include "Render/RenderBlock.h"
#include "Render/VertexTransform.h"
#include "scene/ObjectEvents.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The priority of the next level of the tree, without overflowing.
int32_t ChildPriority(int32_t priority)
{
    // Clamps instead of wrapping: INT32_MAX stays INT32_MAX rather than becoming INT32_MIN, which
    // would put a child before everything else.
    return priority < INT32_MAX ? priority + 1 : priority;
}

// Whether a held track may be used. In the final sweep objects die in any order, and a track may have gone
// before the object that lists it.
bool IsUsable(const RefPtr<CPPartAnimation>& track)
{
    // Outside shutdown a non-null track is enough; during shutdown the kernel is asked whether the
    // pointer still names a live object before anything dereferences it.
    return track && (!IsShuttingDown() || IsLiveObject(track.Get()));
}

// Puts `track` into the kernel's running list at `priority`, keeping a single entry: a track whose earlier
// entry is still listed (running, or stopped but not yet removed by the kernel) is revived in that entry
// instead of being added a second time. With `reposition` a listed track is moved to `priority`; otherwise a
// track that runs already is left as it is.
void RunTrack(const RefPtr<CPPartAnimation>& track, int32_t priority, bool reposition)
{
    // Without a kernel there is nothing to schedule, and the track stays as it is.
    if (!g_pKernel)
        return;
    // An unlisted track gets a new entry, with the priority stored before it is added.
    if (!g_pKernel->IsRunning(track.Get()))
    {
        track->SetPriority(priority);
        g_pKernel->AddTask(track);
        return;
    }
    // This is the Activate case: a track already playing keeps its place and priority.
    if (track->IsRunning() && !reposition)
        return;
    if (!track->IsRunning())
        track->Start(); // clears the pending stop request; the listed entry stays the only one
    // The new priority is stored before the suspend/resume pair, so the resumed entry carries it;
    // an unchanged priority skips the pair.
    if (track->GetPriority() != priority)
    {
        track->SetPriority(priority);
        g_pKernel->SuspendTask(track);
        g_pKernel->ResumeTask(track);
    }
}
} // namespace

CPRenderObject::CPRenderObject(std::string name) : m_name(std::move(name)) {}

CPRenderObject::~CPRenderObject()
{
    // The origin is told first, while the object is still whole.
    if (m_origin)
        m_origin->Forget(this);
    // Qualified, so this class's version runs; it stops the current track and sends
    // "delete_object" only when the object is active.
    CPRenderObject::Deactivate();
    m_vertexEffects.clear();
    if (m_parent)
        m_parent->RemoveChild(this);
    // Children held elsewhere live on, and their back pointer would otherwise point at freed
    // memory.
    for (const RefPtr<CPRenderObject>& child : m_children)
        child->m_parent = nullptr;
    // The tracks only point back at this object; one still listed in the kernel must not move it any more.
    DropAnimations();
    m_currentAnimation = nullptr;
}

void CPRenderObject::CollectTree(std::vector<RefPtr<CPRenderObject>>& out)
{
    out.emplace_back(this);
    for (const RefPtr<CPRenderObject>& child : m_children)
        child->CollectTree(out);
}

// ---------------------------------------------------------------------------------------------------------
// Transforms and buffers

void CPRenderObject::UpdateTransform()
{
    if (!m_transformSet)
        return;
    // The parent matrix is the parent's world matrix, as pushed down at the end of this function.
    m_worldMatrix = m_localMatrix * m_parentMatrix;
    // A positive determinant sets the flag; a zero one, from a flattened scale, leaves it clear.
    m_flipWinding = MatrixDeterminant3x3(m_worldMatrix) > 0.0f;

    // The bounds restart empty and grow by each box and each child, so a subtree without boxes
    // stays empty.
    m_bounds = PBoundingBox();
    for (const RefPtr<CPObb>& box : m_boxes)
    {
        box->SetTransform(m_worldMatrix);
        box->UpdateWorld();
        m_bounds.Union(box->GetWorldBox());
    }
    // Every child follows this world matrix, even one never given a matrix of its own, because
    // transformSet is forced on; its bounds then join these.
    for (const RefPtr<CPRenderObject>& child : m_children)
    {
        child->m_worldVerticesValid = false;
        child->m_parentMatrix = m_worldMatrix;
        child->m_transformSet = true;
        child->UpdateTransform();
        m_bounds.Union(child->m_bounds);
    }
}

void CPRenderObject::TransformVertices()
{
    // Valid world vertices are kept, unless the list only holds the model copy left by
    // FillBuffers: that copy is model space and must be transformed anyway.
    if (m_worldVerticesValid && !m_worldHoldsModel)
        return;
    const PMatrix& w = m_worldMatrix;
    // The smaller count bounds the loop if the two lists ever differ in size.
    const size_t n = std::min(m_vertices.size(), m_worldVertices.size());
    const PVertex* in = m_vertices.data();
    PVertex* out = m_worldVertices.data();
    for (size_t i = 0; i < n; ++i)
    {
        // Only x, y and z of the transformed point are kept, with no divide by w.
        const PVector4 p = Vec3Transform(in[i].position, w);
        out[i].position = {p.x, p.y, p.z};
        out[i].normal = Vec3TransformNormal(in[i].normal, w);
    }
    // The list is world space again, so the next FillBuffers copies model positions into it anew.
    m_worldHoldsModel = false;
}

const std::vector<PVertex>& CPRenderObject::GetWorldVertices()
{
    if (m_worldHoldsModel)
        TransformVertices();
    return m_worldVertices;
}

std::vector<PVertex>& CPRenderObject::EditVertices()
{
    // Once transformed, the flag is clear, so the next FillBuffers copies the edited positions
    // rather than keeping the old copy.
    if (m_worldHoldsModel)
        TransformVertices(); // from the model as it is before the edit
    return m_vertices;
}

void CPRenderObject::SetWorldVerticesValid(bool valid)
{
    // A frozen list must hold world-space values, not the model copy.
    if (valid && m_worldHoldsModel)
        TransformVertices();
    m_worldVerticesValid = valid;
}

void CPRenderObject::PrefetchFillSource() const
{
    PrefetchTransformStart(m_worldVertices.data(), m_worldVertices.size());
    if (!m_indices.empty())
        __builtin_prefetch(m_indices.data());
}

int32_t CPRenderObject::FillBuffers(PVertex* vertices, uint16_t* indices, int32_t baseVertex)
{
    // An object with no world vertices writes no indices either.
    if (m_worldVertices.empty())
        return 0;
    const size_t n = m_worldVertices.size();
    // Effects read world space, so the list is transformed first. The first effect reads the list
    // and writes the buffer; each later one works on the buffer in place. With two effects: A goes
    // list to buffer, then B goes buffer to buffer.
    if (!m_vertexEffects.empty())
    {
        TransformVertices();
        m_vertexEffects.front()->Apply(vertices, m_worldVertices.data(), n);
        for (size_t i = 1; i < m_vertexEffects.size(); ++i)
            m_vertexEffects[i]->Apply(vertices, vertices, n);
    }
    else if (!m_worldVerticesValid && m_vertices.size() == n)
    {
        // Straight into the buffer, from one list: the world list lends its positions and normals to a
        // copy of the model's, and is transformed for itself only when someone reads it.
        if (!m_worldHoldsModel)
        {
            // Copied only once: while the flag stays set, later frames reuse the copy. Fields
            // other than position and normal, such as the diffuse colour, come from the world
            // list.
            for (size_t i = 0; i < n; ++i)
            {
                m_worldVertices[i].position = m_vertices[i].position;
                m_worldVertices[i].normal = m_vertices[i].normal;
            }
            m_worldHoldsModel = true;
        }
        TransformVertexRange(vertices, m_worldVertices.data(), n, m_worldMatrix);
    }
    else
    {
        // Taken for frozen vertices, where TransformVertices returns at once and the frozen values
        // are copied, and for lists of unequal size.
        TransformVertices();
        std::memcpy(vertices, m_worldVertices.data(), n * sizeof(PVertex));
    }
    // A null index pointer means the buffer already holds these indices (equal stamps), so only
    // the vertices are written.
    if (indices)
        WriteShiftedIndices(indices, m_indices.data(), m_indices.size(), static_cast<uint32_t>(baseVertex),
                            m_flipWinding);
    return static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------------------------------------
// Activation and animations

void CPRenderObject::OnAnimationEnd()
{
    SendObjectEvent(m_script, "animation_end", this);
}

void CPRenderObject::Activate(int32_t priority)
{
    // Repeated calls do nothing, so a track or script is never started twice.
    if (m_active)
        return;
    m_active = true;
    // With reposition off, a track already playing keeps its priority.
    if (m_currentAnimation)
        RunTrack(m_currentAnimation, priority, false);
    // The loop runs over a copy, so changes made to m_children while a child activates cannot
    // invalidate it.
    const std::vector<RefPtr<CPRenderObject>> children = m_children;
    for (const RefPtr<CPRenderObject>& child : children)
        child->Activate(ChildPriority(priority));
    if (m_script)
    {
        HoldObjectForScript(this); // given back by the script's Release
        StartObjectScript(m_script, priority);
        SendObjectEvent(m_script, "add_object", this);
    }
}

void CPRenderObject::Deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    // Checked with IsUsable because the destructor reaches this during shutdown.
    if (IsUsable(m_currentAnimation))
        m_currentAnimation->Stop();
    const std::vector<RefPtr<CPRenderObject>> children = m_children;
    for (const RefPtr<CPRenderObject>& child : children)
        child->Deactivate();
    SendObjectEvent(m_script, "delete_object", this);
}

void CPRenderObject::AddAnimation(const std::string& name, RefPtr<CPPartAnimation> track)
{
    m_animated = true;
    m_isStatic = false;
    // This inserts an entry when the name is new; a null track leaves an empty entry.
    RefPtr<CPPartAnimation>& entry = m_animations[name];
    // A replaced track that plays would go on moving the object from the kernel.
    if (entry && entry != track && entry->IsRunning())
        entry->Stop();
    entry = track;
    // Only "idle" becomes current, and it is never started here; Activate or SetAnimation does
    // that.
    if (name == "idle")
    {
        if (m_currentAnimation && m_currentAnimation != track && m_currentAnimation->IsRunning())
            m_currentAnimation->Stop();
        m_currentAnimation = track;
        if (track)
            track->SetLoop(true);
    }
}

void CPRenderObject::SetAnimation(const std::string& name)
{
    const RefPtr<CPPartAnimation> previous = m_currentAnimation;
    const RefPtr<CPPartAnimation> next = m_animations[name]; // an unknown name stores an empty entry
    // An active object selecting the track that already plays does not stop it. RunTrack with
    // reposition then revives it in its one entry at kAnimationPriority, after Seek(0) has put it
    // back to the start.
    const bool restartInPlace = m_active && previous && previous == next;
    if (previous && !restartInPlace)
        previous->Stop();
    m_currentAnimation = next;
    if (m_active && next)
    {
        next->Seek(0.0f);
        RunTrack(next, kAnimationPriority, true);
    }
    // Every descendant gets the same name; one without that track ends up with an empty current
    // animation.
    const std::vector<RefPtr<CPRenderObject>> children = m_children;
    for (const RefPtr<CPRenderObject>& child : children)
        child->SetAnimation(name);
}

void CPRenderObject::DropAnimations()
{
    for (auto& [name, track] : m_animations)
    {
        // Tracks already destroyed during shutdown are skipped.
        if (!IsUsable(track))
            continue;
        if (track->IsRunning())
            track->Stop();
        // A track bound to another object keeps that binding.
        if (track->GetTarget() == this)
            track->SetTarget(nullptr);
    }
    m_animations.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Copying

void CPRenderObject::CopyFrom(const RefPtr<CPRenderObject>& sourceRef)
{
    const RefPtr<CPRenderObject> source = sourceRef; // the source may be one of the children replaced below
    // Copying onto itself would clear the very lists it reads from.
    if (!source || source.Get() == this)
        return;

    m_vertices = source->m_vertices;
    m_worldVertices = source->m_worldVertices;
    m_worldHoldsModel = source->m_worldHoldsModel;
    m_indices = source->m_indices;
    m_indexStamp = source->m_indexStamp;
    m_material = source->m_material;

    m_boxes.clear();
    for (const RefPtr<CPObb>& box : source->m_boxes)
        m_boxes.push_back(MakeRef<CPObb>(box->GetCenter(), box->GetHalfExtent()));

    if (m_currentAnimation && m_currentAnimation->IsRunning())
        m_currentAnimation->Stop();
    m_currentAnimation = nullptr;
    DropAnimations();
    for (const auto& [name, track] : source->m_animations)
    {
        if (!track)
            continue; // an empty entry left by selecting an unknown name
        // CopyKeys gives an unbound, non-looping track; AddAnimation makes "idle" loop and current
        // again.
        RefPtr<CPPartAnimation> copy = track->CopyKeys();
        copy->SetTarget(this);
        AddAnimation(name, copy);
    }

    // The old children are detached; any still held elsewhere keep no pointer to this object.
    for (const RefPtr<CPRenderObject>& child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
    for (const RefPtr<CPRenderObject>& sourceChild : source->m_children)
    {
        RefPtr<CPRenderObject> child = MakeRef<CPRenderObject>(sourceChild->m_name);
        // The parent is set before the recursive copy, so the child's subtree is built under its
        // final parent.
        child->m_parent = this;
        child->CopyFrom(sourceChild);
        m_children.push_back(std::move(child));
    }

    m_vertexEffects.clear();
    for (const std::unique_ptr<CPVertexEffect>& effect : source->m_vertexEffects)
        m_vertexEffects.push_back(effect->Clone());

    m_parentMatrix = source->m_parentMatrix;
    m_localMatrix = source->m_localMatrix;
    m_worldMatrix = source->m_worldMatrix;
    m_worldVerticesValid = false;
    // Forcing transformSet lets the UpdateTransform below recompute world matrices, winding, boxes
    // and bounds for the new subtree.
    m_transformSet = true;
    m_name = source->m_name;
    m_visible = source->m_visible;
    m_isStatic = source->m_isStatic;
    m_flipWinding = source->m_flipWinding;
    m_script = source->m_script;
    UpdateTransform();

    // The old origin is cleared before it is told, and the source's origin then hears of the copy.
    if (IPObjectOrigin* previous = std::exchange(m_origin, nullptr))
        previous->Forget(this);
    if (source->m_origin)
        source->m_origin->Copied(*source, *this);
}

bool CPRenderObject::HasPartsOf(const CPRenderObject& other) const
{
    // The root's own name is not compared, and order matters: children [a, b] against [b, a]
    // answers false.
    if (m_children.size() != other.m_children.size())
        return false;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->m_name != other.m_children[i]->m_name ||
            !m_children[i]->HasPartsOf(*other.m_children[i]))
            return false;
    return true;
}

void CPRenderObject::TakeBuiltContents(CPRenderObject& fresh)
{
    // Checked only in builds where assert is active.
    assert(HasPartsOf(fresh));
    TakePartContents(fresh, true);
}

void CPRenderObject::TakePartContents(CPRenderObject& fresh, bool isRoot)
{
    m_vertices = std::move(fresh.m_vertices);
    m_worldVertices = std::move(fresh.m_worldVertices);
    m_worldHoldsModel = fresh.m_worldHoldsModel;
    // The world list came from fresh, so it is marked stale and gets transformed with this
    // object's matrices.
    m_worldVerticesValid = false;
    m_indices = std::move(fresh.m_indices);
    m_indexStamp = fresh.m_indexStamp;
    m_material = fresh.m_material;
    m_boxes = std::move(fresh.m_boxes);
    m_vertexEffects = std::move(fresh.m_vertexEffects);
    // Static only when both were static.
    m_isStatic = m_isStatic && fresh.m_isStatic;
    // The root keeps its placement in the scene; only parts below it take fresh's layout.
    if (!isRoot)
    {
        m_localMatrix = fresh.m_localMatrix;
        m_transformSet = m_transformSet || fresh.m_transformSet;
        m_visible = fresh.m_visible;
        m_collision = fresh.m_collision;
        m_param = fresh.m_param;
    }

    // Where the current animation was, to go on from there with the new keys.
    std::string currentName;
    float elapsed = 0.0f;
    bool wasRunning = false;
    int32_t priority = kAnimationPriority;
    if (IsUsable(m_currentAnimation))
    {
        // The name is found by pointer; if several names hold the same track, whichever the map
        // visits last is used.
        for (const auto& [name, track] : m_animations)
            if (track == m_currentAnimation)
                currentName = name;
        const std::vector<float>& durations = m_currentAnimation->GetDurations();
        // The time reached is the sum of the finished segments plus the time into the current one.
        // For durations [0.5, 0.25, ...], segment 2 and segment time 0.1, it is 0.85.
        for (int32_t i = 0; i < m_currentAnimation->GetSegment() && size_t(i) < durations.size(); ++i)
            elapsed += durations[size_t(i)];
        elapsed += m_currentAnimation->GetSegmentTime();
        wasRunning = m_currentAnimation->IsRunning();
        priority = m_currentAnimation->GetPriority();
        if (wasRunning)
            m_currentAnimation->Stop();
    }
    m_currentAnimation = nullptr;
    DropAnimations();
    for (const auto& [name, track] : fresh.m_animations)
    {
        if (!track)
            continue;
        track->SetTarget(this);
        AddAnimation(name, track);
    }
    // Emptied so fresh's destructor, which drops its table, cannot stop the tracks now held here.
    fresh.m_animations.clear();
    fresh.m_currentAnimation = nullptr;
    m_animated = fresh.m_animated;
    const auto kept = currentName.empty() ? m_animations.end() : m_animations.find(currentName);
    if (kept != m_animations.end() && kept->second)
    {
        m_currentAnimation = kept->second;
        // Seek walks past the end as an update would, so a time longer than the new keys wraps on
        // a loop or ends the pass.
        m_currentAnimation->Seek(elapsed);
        if (m_active && wasRunning)
            RunTrack(m_currentAnimation, priority, false);
    }
    else if (m_active && m_currentAnimation)
        RunTrack(m_currentAnimation, priority, false);

    // Parts are paired by index; extra children on either side are left alone.
    for (size_t i = 0; i < m_children.size() && i < fresh.m_children.size(); ++i)
        m_children[i]->TakePartContents(*fresh.m_children[i], false);
}

RefPtr<CPRenderObject> CPRenderObject::GetScriptOwner()
{
    CPRenderObject* object = this;
    // Walks up to the first object with a script, or to the top of the tree.
    while (!object->m_script && object->m_parent)
        object = object->m_parent;
    return RefPtr<CPRenderObject>(object);
}

// ---------------------------------------------------------------------------------------------------------
// Collision

bool CPRenderObject::HitBySegment(PSegmentQuery& query)
{
    // A miss on the bounds skips the whole subtree.
    if (!m_collision || !m_bounds.SegmentOverlaps(query.origin, query.direction, query.length))
        return false;
    bool hit = false;
    // No early exit: every box is tested, so each nearer hit can shorten the query.
    for (const RefPtr<CPObb>& box : m_boxes)
        if (box->IntersectSegment(query.origin, query.direction, query.length, query.hitPlane))
            hit = true;
    if (hit)
    {
        query.hitPart = this;
        query.hitObject = GetScriptOwner();
    }
    // Children are tested after this object; a nearer hit in a child overwrites hitPart and
    // hitObject.
    for (const RefPtr<CPRenderObject>& child : m_children)
        if (child->HitBySegment(query))
            hit = true;
    return hit;
}

bool CPRenderObject::ContainsPoint(PVector3 point) const
{
    if (!m_collision || !m_bounds.ContainsPoint(point))
        return false;
    for (const RefPtr<CPObb>& box : m_boxes)
        if (box->ContainsPoint(point))
            return true;
    for (const RefPtr<CPRenderObject>& child : m_children)
        if (child->ContainsPoint(point))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Setters

void CPRenderObject::SetVertices(std::vector<PVertex> vertices)
{
    // Copied before the move, since the move empties `vertices`.
    m_worldVertices = vertices;
    m_vertices = std::move(vertices);
    m_worldVerticesValid = false;
    m_worldHoldsModel = false;
}

void CPRenderObject::SetModelDiffuse(uint32_t colour)
{
    for (PVertex& v : m_vertices)
        v.diffuse = colour;
}

void CPRenderObject::SetLocalMatrix(const PMatrix& matrix)
{
    m_localMatrix = matrix;
    m_transformSet = true;
    m_worldVerticesValid = false;
}

void CPRenderObject::SetParentMatrix(const PMatrix& matrix)
{
    m_parentMatrix = matrix;
    m_transformSet = true;
    m_worldVerticesValid = false;
}

void CPRenderObject::AddBox(RefPtr<CPObb> box)
{
    if (box)
        m_boxes.push_back(std::move(box));
}

void CPRenderObject::AddVertexEffect(std::unique_ptr<CPVertexEffect> effect)
{
    if (!effect)
        return;
    m_vertexEffects.push_back(std::move(effect));
    m_isStatic = false;
}

void CPRenderObject::SetMaterial(RefPtr<CPMaterial> material)
{
    m_material = std::move(material);
}

bool CPRenderObject::AddChild(RefPtr<CPRenderObject> child)
{
    if (!child)
        return false;
    // Walks from this object up through its ancestors; adding any of them as a child would make a
    // cycle.
    for (const CPRenderObject* up = this; up; up = up->m_parent)
        if (up == child.Get())
            return false;
    // The child is taken from its old parent first, so it is never listed twice.
    if (child->m_parent)
        child->m_parent->RemoveChild(child.Get());
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return true;
}

void CPRenderObject::RemoveChild(const CPRenderObject* child)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const RefPtr<CPRenderObject>& c) { return c.Get() == child; });
    // Only the first matching entry is erased; the child's parent pointer is not touched.
    if (it != m_children.end())
        m_children.erase(it);
}

void AddObjectTree(CPRenderBlock& block, CPRenderObject* object)
{
    if (!object)
        return;
    block.AddObject(object);
    // An invisible object is still added itself, but its children are skipped.
    if (!object->IsVisible())
        return;
    for (const RefPtr<CPRenderObject>& child : object->GetChildren())
        AddObjectTree(block, child.Get());
}
