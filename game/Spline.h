#pragma once
// Enemy formations: a spline is a path of cubic Bezier segments, read from a level file, that carries copies
// ("clones") of one render-object definition spaced along it at a fixed speed. It sleeps until the level tree
// activates it; its clones then enter play as enemies and its own task moves them every frame. A clone that
// passes the end of a path that does not loop leaves play.
//
// Also here: headings about Z and the turn-toward-a-point step that formations, seeking shots and scripts
// share.

#include "core/Math.h"
#include "game/LevelFile.h"
#include "scene/ObjUpdater.h"
#include "scene/RenderObject.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPFileReader;
class CPPerspectiveCamera;

// One cubic Bezier segment. Its length is the straight distance from the start point to the curve's end (see
// SplineSegmentLength): speeds and spacings in level files are measured in this unit.
struct PSplineSegment
{
    PVector3 start;    // P0
    PVector3 control1; // P1
    PVector3 control2; // P2
    PVector3 end;      // P3
    float length = 0.0f;
};

// B(u) = (1-u)^3 P0 + 3u(1-u)^2 P1 + 3u^2(1-u) P2 + u^3 P3.
PVector3 SplineSegmentPoint(const PSplineSegment& segment, float u);
// |B(u) - P0| at the last u of the walk u = 0.001, 0.002, ... (added up in single precision while u <= 1).
float SplineSegmentLength(const PSplineSegment& segment);

// The six fields of a spline record's header separated by "-" (PSplineHeader, game/LevelFile.h).
PSplineHeader ParseSplineHeader(std::string_view header);

// The turn from heading `current` toward heading `target`, taking the way round of the three candidates
// current - target, and that -2 pi and +2 pi, with the smallest size (ties prefer that order), limited to
// maxTurn either way.
float TurnStep(float current, float target, float maxTurn);
// The new heading of `object` turned toward `point` in the XY plane by at most maxTurn: the object's heading
// is that of its world -Y axis. The caller builds the rotation about Z from it.
float TurnToward(const CPRenderObject& object, PVector3 point, float maxTurn);

class CPSpline : public CPRenderObject
{
public:
    // Formations bigger than this are cut to it: a clone count comes from an untrusted file.
    static constexpr int32_t kMaxClones = 256;
    // The ribbon samples the path at every unit of distance, up to this many samples.
    static constexpr int32_t kMaxRibbonSamples = 16384;

    CPSpline();
    ~CPSpline() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPSpline"; }

    // A spline stands alone in the level tree: its clones are not its children.
    void CollectTree(std::vector<RefPtr<CPRenderObject>>& out) override;
    // Puts every clone into play (activated, registered as an enemy of the level) and starts the task that
    // moves them, at `priority`.
    void Activate(int32_t priority) override;
    // Takes every clone out of play and stops the task; the clones keep their places for a later Activate.
    void Deactivate() override;

    // Builds the path and the clones from one record of a level file: points are mirrored back in X, the
    // clones are loaded and placed at their starting distances. Answers true.
    bool Read(const PSplineRecord& record);
    // Reads one record from the file and builds it. False when the data ended inside the record (what was
    // read is built).
    bool Read(CPFileReader& reader);
    void SetCamera(RefPtr<CPPerspectiveCamera> camera);

    // Moves every clone by the frame's distance, turns it, draws it when the camera sees it, and takes out of
    // play the clones that passed the end of a path that does not loop.
    void UpdateFormation();
    // Takes a killed clone out of the formation (deactivated; the level's bookkeeping is the caller's).
    void RemoveObject(CPRenderObject* object);
    // Stops the formation's task and lets go of the clones, for a level that is going away.
    void ReleaseClones();

    // The point and the (not normalised) direction of the path at `distance`. False beyond the end of a path
    // that does not loop, leaving both untouched; a looping path wraps around.
    bool PointAt(float distance, PVector3& position, PVector3& tangent) const;

    const std::vector<PSplineSegment>& GetSegments() const { return m_segments; }
    float GetTotalLength() const { return m_totalLength; }
    bool IsLooping() const { return m_loop; }
    float GetSpeed() const { return m_speed; }
    int32_t GetOrientation() const { return m_orientation; }
    const std::vector<RefPtr<CPRenderObject>>& GetClones() const { return m_clones; }
    const std::vector<float>& GetDistances() const { return m_distances; }
    // Whether the formation's task runs.
    bool IsFlying() const { return static_cast<bool>(m_updater); }

private:
    // The clone's rotation about Z for its tangent `tangent` or, turning toward the player, for `maxTurn`.
    PMatrix CloneRotation(const CPRenderObject& clone, PVector3 tangent, float dt) const;
    // The path drawn as a thin strip (when "splines" is on): the spline's own mesh, in world space.
    void BuildRibbon();
    void StopUpdater();

    std::vector<PSplineSegment> m_segments;
    float m_totalLength = 0.0f;
    bool m_loop = false;
    float m_speed = 0.0f;
    int32_t m_orientation = 0;
    std::vector<RefPtr<CPRenderObject>> m_clones;
    std::vector<float> m_distances;
    RefPtr<CPPerspectiveCamera> m_camera;
    RefPtr<CPObjUpdater<CPSpline>> m_updater;
};
