/*
 * Builds enemy formations from spline records. Read turns each stored segment into a Bezier
 * segment with its length, loads the clone definition, places clone i at i times the spacing along
 * the path with its animation phase set, and unions the clone boxes into the single box the spline
 * is placed by. Activate registers the clones as enemies and starts a task that calls
 * UpdateFormation every frame; that advances m_distances, places each clone through PointAt and
 * CloneRotation, draws the visible ones and removes finished ones. m_clones and m_distances are
 * erased at the same index everywhere, so they stay paired.
 */
#include "game/Spline.h"

#include "core/GameSettings.h" // Required for: g_splines
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Numbers.h" // Required for: TextToFloat, TextToInt
#include "files/FileReader.h"
#include "game/Level.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/RenderObjectLoader.h"
#include "resources/Splitter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kFacingDown = 3.1415927f; // the heading of clones that keep a fixed orientation
constexpr float kFastTurn = 2.5f;         // rad/s
constexpr float kSlowTurn = 0.5f;
constexpr float kRibbonHalfWidth = 0.05f;

// The last parameter of the length walk: u = 0.001, 0.002, ... added up in single precision while u <= 1.
float LastLengthParameter()
{
    float last = 0.0f;
    // 0.001 has no exact binary form and the sum rounds at every step, so the last u kept may not
    // be exactly 1; the walk is repeated here so that value is reproduced rather than assumed.
    for (float u = 0.001f; u <= 1.0f; u += 0.001f)
        last = u;
    return last;
}

// The heading of a direction in the plane: that of (x, y) normalised.
float PlaneHeading(PVector3 direction)
{
    // Only X and Y count: Z is dropped before normalising, so the heading is that of the
    // direction's shadow in the play-field plane.
    const PVector2 d = Normalize(PVector2{direction.x, direction.y});
    return HeadingOfUnitDirection(d.x, d.y);
}

// Activates the clone's animation phase: the current track of the clone and of every descendant is moved to
// `phase`.
void SeekTree(CPRenderObject& object, float phase)
{
    // Only the current track is moved; an object with no current animation is skipped, but its
    // children are still visited.
    if (object.GetCurrentAnimation())
        object.GetCurrentAnimation()->Seek(phase);
    for (const RefPtr<CPRenderObject>& child : object.GetChildren())
        SeekTree(*child, phase);
}

// The clone's bounds, or the point where it is when it has no collision boxes.
PBoundingBox CloneBox(const CPRenderObject& clone)
{
    // A point box lets the union in Read and the camera test in UpdateFormation still work for a
    // clone with no collision boxes.
    if (!clone.GetBounds().IsEmpty())
        return clone.GetBounds();
    const PVector3 p = WorldPosition(clone);
    return PBoundingBox::FromMinMax(p, p);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Segments, headers and headings

PVector3 SplineSegmentPoint(const PSplineSegment& s, float u)
{
    // Bernstein form of the cubic: u = 0 gives start, u = 1 gives end, and u = 0.5 weights the
    // four points 1/8, 3/8, 3/8, 1/8.
    const float v = 1.0f - u;
    return s.start * (v * v * v) + s.control1 * (3.0f * u * v * v) + s.control2 * (3.0f * u * u * v) +
           s.end * (u * u * u);
}

float SplineSegmentLength(const PSplineSegment& segment)
{
    // Computed once, on the first call, and shared by every segment. The result is the straight
    // chord from start to the curve's end, not the arc length, so a curved segment counts shorter
    // than the path it draws.
    static const float kLast = LastLengthParameter();
    return Length(SplineSegmentPoint(segment, kLast) - segment.start);
}

PSplineHeader ParseSplineHeader(std::string_view text)
{
    // Splitting stops at the first missing token, so a short header leaves the remaining fields as
    // empty strings.
    std::string fields[6];
    CPSplitter splitter(text, '-', false);
    for (std::string& field : fields)
        if (!splitter.NextToken(field))
            break;
    PSplineHeader header;
    header.definition = fields[0];
    header.count = TextToInt(fields[1]);
    header.spacing = TextToFloat(fields[2]);
    header.speed = TextToFloat(fields[3]);
    header.orientation = TextToInt(fields[4]);
    header.phaseStep = TextToFloat(fields[5]);
    return header;
}

float TurnStep(float current, float target, float maxTurn)
{
    // Example: current 3.0, target -3.0 give candidates 6.0, about -0.283 and about 12.28; the
    // second is smallest, so the turn goes the short way across the wrap. With maxTurn 0.1 the
    // result is -0.1.
    const float candidates[3] = {current - target, current - target - kTwoPi, current - target + kTwoPi};
    float d = candidates[0];
    for (float candidate : {candidates[1], candidates[2]})
        if (std::fabs(candidate) < std::fabs(d))
            d = candidate;
    // Strictly greater: when |d| equals maxTurn, ±maxTurn is returned, which has the same size.
    if (maxTurn > std::fabs(d))
        return d;
    // A zero difference counts as positive here, but only when maxTurn is zero or less, since
    // otherwise the branch above returns 0.
    return d >= 0.0f ? maxTurn : -maxTurn;
}

float TurnToward(const CPRenderObject& object, PVector3 point, float maxTurn)
{
    const PVector3 p = WorldPosition(object);
    // The point one unit along local -Y; taking the world position away below leaves the world
    // direction of -Y, with the translation cancelled.
    const PVector4 f4 = Vec3Transform({0.0f, -1.0f, 0.0f}, object.GetWorldMatrix());
    const float current = PlaneHeading(PVector3{f4.x, f4.y, f4.z} - p);
    const float target = PlaneHeading(point - p);
    // TurnStep measures current minus target, so subtracting it moves the heading toward the
    // target: 3.0 - (-0.1) gives 3.1.
    return current - TurnStep(current, target, maxTurn);
}

// ---------------------------------------------------------------------------------------------------------
// The spline

CPSpline::CPSpline() : CPRenderObject("CPSpline")
{
    m_collision = false;
    m_isStatic = false;
}

CPSpline::~CPSpline()
{
    // The task calls back into this object; in the final sweep it may have gone first.
    if (m_updater && (!IsShuttingDown() || IsLiveObject(m_updater.Get())))
        m_updater->Stop();
}

void CPSpline::CollectTree(std::vector<RefPtr<CPRenderObject>>& out)
{
    out.emplace_back(this);
}

bool CPSpline::Read(CPFileReader& reader)
{
    PSplineRecord record;
    const bool whole = ReadSplineRecord(reader, record);
    Read(record);
    return whole;
}

bool CPSpline::Read(const PSplineRecord& record)
{
    // With the "splines" setting off, the spline is invisible and the ribbon below is not built.
    m_visible = g_splines != 0;
    m_collision = false;

    const PSplineHeader header = ParseSplineHeader(record.header);
    m_loop = record.loop != 0;
    m_speed = header.speed;
    m_orientation = header.orientation;
    m_segments.clear();
    m_segments.reserve(record.segments.size());
    // Reset before summing, so reading a second record replaces the path instead of adding to its
    // length.
    m_totalLength = 0.0f;
    for (const PSplineSegmentRecord& stored : record.segments)
    {
        PSplineSegment segment;
        segment.start = SplinePointOf(stored.start);
        segment.end = SplinePointOf(stored.end);
        segment.control1 = SplinePointOf(stored.control1);
        segment.control2 = SplinePointOf(stored.control2);
        segment.length = SplineSegmentLength(segment);
        m_totalLength += segment.length;
        m_segments.push_back(segment);
    }

    // The ribbon is only ever seen with "splines" on; without it the spline needs no mesh.
    if (m_visible)
        BuildRibbon();

    RefPtr<CPRenderObject> clonedFrom;
    if (g_pRenderObjectLoader)
        clonedFrom =
            g_pRenderObjectLoader->LoadRenderObjectFile(header.definition + ".rdf", kEngineGroupBase);

    // A negative count from the file gives no clones.
    const int32_t count = std::clamp(header.count, 0, kMaxClones);
    m_clones.clear();
    m_distances.clear();
    m_bounds = PBoundingBox();
    PVector3 position;
    PVector3 tangent;
    for (int32_t i = 0; i < count; ++i)
    {
        // Example: spacing 2 and phaseStep 0.25 put clones at distances 0, 2, 4 with phases 0,
        // 0.25, 0.5.
        const float distance = static_cast<float>(i) * header.spacing;
        const float phase = static_cast<float>(i) * header.phaseStep;
        RefPtr<CPRenderObject> clone = MakeRef<CPRenderObject>("clone");
        clone->CopyFrom(clonedFrom);
        PointAt(distance, position, tangent); // beyond the end: the previous clone's place
        const PVector3 along = Normalize(tangent);
        // Only kOrientAlongPath starts along the tangent; every other mode starts facing
        // kFacingDown, and the turning modes change it only once the task runs.
        const PMatrix rotation = MatrixRotationZ(
            m_orientation == kOrientAlongPath ? HeadingOfUnitDirection(along.x, along.y) : kFacingDown);
        clone->SetParentMatrix(rotation * MatrixTranslation(position.x, position.y, position.z));
        clone->UpdateTransform();
        // Taken after UpdateTransform, so the box is in world space at the clone's starting place.
        m_bounds.Union(CloneBox(*clone));
        SeekTree(*clone, phase);
        m_clones.push_back(std::move(clone));
        m_distances.push_back(distance);
    }

    // The level tree places and wakes the spline by this box: its clones at their starting places.
    m_boxes.clear();
    // With no clones, or clones with empty boxes, the bounds stay empty and the spline gets no
    // box.
    if (!m_bounds.IsEmpty())
        m_boxes.push_back(MakeRef<CPObb>(m_bounds.center, m_bounds.halfExtent));
    // The spline itself sits at identity, so ribbon vertices built in world coordinates draw where
    // the path is.
    SetParentMatrix(MatrixIdentity());
    UpdateTransform();
    return true;
}

void CPSpline::SetCamera(RefPtr<CPPerspectiveCamera> camera)
{
    m_camera = std::move(camera);
}

bool CPSpline::PointAt(float distance, PVector3& position, PVector3& tangent) const
{
    if (!m_loop && distance > m_totalLength)
        return false;
    // Example: total 10 and distance 23 give 3; distance 20 gives fmod 0, which is moved to 10,
    // the end of the last segment.
    if (m_loop && m_totalLength > 0.0f && distance > m_totalLength)
    {
        // Repeated subtraction of the length, done at once: the result lies in (0, totalLength].
        distance = std::fmod(distance, m_totalLength);
        if (distance == 0.0f)
            distance = m_totalLength;
    }
    // Each segment's length is taken off until the rest fits. Example: lengths 4 and 6 with
    // distance 7 give the second segment with 3, so u = 0.5.
    for (const PSplineSegment& segment : m_segments)
    {
        if (distance <= segment.length)
        {
            const float u = segment.length > 0.0f ? distance / segment.length : 0.0f;
            position = SplineSegmentPoint(segment, u);
            // A forward difference. At u = 1 it evaluates the cubic at 1.001, just past the
            // segment's end point.
            tangent = SplineSegmentPoint(segment, u + 0.001f) - position;
            return true;
        }
        distance -= segment.length;
    }
    return true;
}

PMatrix CPSpline::CloneRotation(const CPRenderObject& clone, PVector3 tangent, float dt) const
{
    // Without a level the turning modes turn toward the origin.
    const PVector3 player = g_pLevel ? g_pLevel->playerPosition : PVector3{};
    switch (m_orientation)
    {
    case kOrientAlongPath:
    {
        const PVector3 t = Normalize(tangent);
        return MatrixRotationZ(HeadingOfUnitDirection(t.x, t.y));
    }
    case kOrientTurnFast:
        // The largest turn scales with the frame time: at dt 0.02 it is 0.05 rad for the fast mode
        // and 0.01 rad for the slow one.
        return MatrixRotationZ(TurnToward(clone, player, dt * kFastTurn));
    case kOrientTurnSlow:
        return MatrixRotationZ(TurnToward(clone, player, dt * kSlowTurn));
    default:
        return MatrixRotationZ(kFacingDown);
    }
}

void CPSpline::Activate(int32_t priority)
{
    // A copy is walked, so the loop holds even if m_clones changes during the calls.
    const std::vector<RefPtr<CPRenderObject>> clones = m_clones;
    for (const RefPtr<CPRenderObject>& clone : clones)
    {
        clone->Activate(priority);
        if (g_pLevel)
            g_pLevel->AddEnemy(this, clone.Get());
    }
    // Stopping any earlier task first keeps a second Activate from leaving two tasks moving the
    // same clones.
    StopUpdater();
    // The task keeps a raw pointer to this spline; the destructor and StopUpdater stop it.
    m_updater = MakeRef<CPObjUpdater<CPSpline>>(kTaskLevel, this, &CPSpline::UpdateFormation);
    m_updater->SetPriority(priority);
    if (g_pKernel)
        g_pKernel->AddTask(m_updater);
}

void CPSpline::Deactivate()
{
    const std::vector<RefPtr<CPRenderObject>> clones = m_clones;
    for (const RefPtr<CPRenderObject>& clone : clones)
    {
        clone->Deactivate();
        if (g_pLevel)
            g_pLevel->DropEnemy(this, clone.Get());
    }
    StopUpdater();
}

void CPSpline::StopUpdater()
{
    if (!m_updater)
        return;
    m_updater->Stop();
    m_updater = nullptr;
}

void CPSpline::UpdateFormation()
{
    const float dt = g_deltaTime;
    CPRenderBlock* dynamicBlock = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    // No increment in the header: after an erase, i stays put and the next clone moves into slot
    // i.
    for (size_t i = 0; i < m_clones.size();)
    {
        // Holding a reference keeps the clone alive across the erase below.
        const RefPtr<CPRenderObject> clone = m_clones[i];
        // Example: speed 5 at dt 0.02 adds 0.1 per frame.
        m_distances[i] += dt * m_speed;
        PVector3 position;
        PVector3 tangent;
        // Past the end of the path the clone stays where it was for its last frame.
        if (PointAt(m_distances[i], position, tangent))
        {
            clone->SetParentMatrix(CloneRotation(*clone, tangent, dt) *
                                   MatrixTranslation(position.x, position.y, position.z));
            clone->UpdateTransform();
        }
        // Without a camera or a render block, clones still move but are not drawn.
        if (dynamicBlock && m_camera)
        {
            const PBoundingBox box = CloneBox(*clone);
            if (m_camera->ClassifyBox(box.min, box.max) != kBoxOutside)
                AddObjectTree(*dynamicBlock, clone.Get());
        }
        // This test comes after drawing, so a clone that leaves play is still drawn once more, at
        // its last place.
        if (m_distances[i] > m_totalLength)
        {
            if (m_loop)
                m_distances[i] -= m_totalLength;
            else
            {
                if (g_pLevel)
                    g_pLevel->DropEnemy(this, clone.Get());
                clone->Deactivate();
                m_clones.erase(m_clones.begin() + static_cast<std::ptrdiff_t>(i));
                m_distances.erase(m_distances.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
}

void CPSpline::RemoveObject(CPRenderObject* object)
{
    // A linear search; only the first match is removed, and an unknown object changes nothing.
    for (size_t i = 0; i < m_clones.size(); ++i)
    {
        if (m_clones[i].Get() != object)
            continue;
        const RefPtr<CPRenderObject> clone = m_clones[i];
        clone->Deactivate();
        m_clones.erase(m_clones.begin() + static_cast<std::ptrdiff_t>(i));
        m_distances.erase(m_distances.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void CPSpline::ReleaseClones()
{
    // The task is stopped first so UpdateFormation no longer runs over the vectors being cleared.
    // The clones are not deactivated here.
    StopUpdater();
    m_clones.clear();
    m_distances.clear();
}

void CPSpline::BuildRibbon()
{
    // Written as a negated test, so a NaN length also builds nothing.
    if (!(m_totalLength > 1.0f))
        return;
    // One walk along the segments: `before` is the path distance where segment `s` starts.
    std::vector<PVector3> samples;
    size_t s = 0;
    float before = 0.0f;
    // Samples lie at whole distances 1, 2, ... strictly below the total. Example: a total of 4.5
    // samples at 1, 2, 3 and 4.
    for (int32_t k = 1; k <= kMaxRibbonSamples && static_cast<float>(k) < m_totalLength; ++k)
    {
        const float distance = static_cast<float>(k);
        // The distances only grow, so s only moves forward and the segments are walked once in
        // all.
        while (s < m_segments.size() && distance - before > m_segments[s].length)
            before += m_segments[s++].length;
        if (s == m_segments.size())
            break;
        const PSplineSegment& segment = m_segments[s];
        samples.push_back(
            SplineSegmentPoint(segment, segment.length > 0.0f ? (distance - before) / segment.length : 0.0f));
    }
    // A total of 2 or less leaves at most one sample. Example: 1.5 samples only at 1, so no strip
    // is made.
    if (samples.size() < 2)
        return;

    // A strip across the path in the play-field plane: two vertices per sample, two triangles per step.
    std::vector<PVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(samples.size() * 2);
    // 16-bit indices: kMaxRibbonSamples gives at most 32768 vertices, so 2k + 3 always fits.
    indices.reserve((samples.size() - 1) * 6);
    for (size_t k = 0; k < samples.size(); ++k)
    {
        // A central difference for inner samples; the first and last samples use one-sided
        // differences.
        const PVector3 along = samples[std::min(k + 1, samples.size() - 1)] - samples[k > 0 ? k - 1 : 0];
        // (x, y) turned by 90 degrees to (-y, x), then scaled to the half width, so the strip is
        // 0.1 wide.
        const PVector2 across = Normalize(PVector2{-along.y, along.x}) * kRibbonHalfWidth;
        for (float side : {-1.0f, 1.0f})
        {
            PVertex v;
            v.position = {samples[k].x + side * across.x, samples[k].y + side * across.y, samples[k].z};
            v.normal = {0.0f, 0.0f, 1.0f};
            v.diffuse = 0xFFFFFFFFu;
            // U is 0 on one edge and 1 on the other; V counts samples along the path.
            v.tex0 = {side > 0.0f ? 1.0f : 0.0f, static_cast<float>(k)};
            vertices.push_back(v);
        }
        if (k + 1 < samples.size())
        {
            const auto a = static_cast<uint16_t>(2 * k);
            // The vertices a and a+1 belong to this sample and a+2 and a+3 to the next; the two
            // triangles (a, a+1, a+3) and (a, a+3, a+2) cover the quad between them.
            const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                                      a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)};
            indices.insert(indices.end(), quad, quad + 6);
        }
    }
    SetVertices(std::move(vertices));
    SetIndices(std::move(indices));
    if (g_pMaterialManager)
        SetMaterial(g_pMaterialManager->GetMaterial(10, "test.fx", {"error.tga"}));
}
