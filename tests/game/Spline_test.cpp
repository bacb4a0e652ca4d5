// Splines and formations: segment lengths, path evaluation, headers, headings and the turn step, clones
// placed at their starting distances, and formations flying, looping, leaving and going to sleep.

#include "core/GameSettings.h"
#include "core/Kernel.h"
#include "tests/game/LevelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace leveltest;

namespace
{
// The length is worked out from the four points, so each test segment is complete as a reader
// would build it.
PSplineSegment Segment(PVector3 start, PVector3 control1, PVector3 control2, PVector3 end)
{
    PSplineSegment segment;
    segment.start = start;
    segment.control1 = control1;
    segment.control2 = control2;
    segment.end = end;
    segment.length = SplineSegmentLength(segment);
    return segment;
}

// Whether two headings name the same direction.
::testing::AssertionResult SameHeading(float a, float b)
{
    // std::remainder by a full turn brings the difference into [-pi, pi], so headings a whole
    // number of turns apart match; for example, -pi/2 against 3pi/2 differs by -2pi, which leaves
    // 0.
    const float difference = std::remainder(a - b, 6.2831855f);
    if (std::fabs(difference) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not the heading " << b;
}

// The forward direction is the object's local -Y axis moved into the world, minus the object's
// position. With a translation alone it is (0, -1), which is heading 0.
float Heading(const CPRenderObject& object)
{
    const PVector3 p = WorldPosition(object);
    const PVector4 f = Vec3Transform({0, -1, 0}, object.GetWorldMatrix());
    return HeadingOfUnitDirection(f.x - p.x, f.y - p.y);
}

TEST(SplineSegment, LengthIsTheStraightDistanceToTheCurvesEnd)
{
    // The last parameter is 0.9999907, not 1.
    EXPECT_NEAR(Segment({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}).length, 3.0f * 0.9999907f, 1e-5f);
    // A bulging curve is no longer than the chord.
    EXPECT_NEAR(Segment({0, 0, 0}, {0, 5, 0}, {3, 5, 0}, {3, 0, 0}).length, 3.0f, 1e-3f);
    // An S that comes back to its start has (almost) no length.
    EXPECT_LT(Segment({0, 0, 0}, {4, 4, 0}, {-4, -4, 0}, {0, 0, 0}).length, 1e-3f);
}

TEST(SplineHeader, SixFieldsSeparatedByDashes)
{
    const struct
    {
        const char* text;
        const char* definition;
        int32_t count;
        float spacing, speed;
        int32_t orientation;
        float phaseStep;
    } cases[] = {
        {"enemy-3-2-1.5-1-0.25", "enemy", 3, 2, 1.5f, 1, 0.25f},
        {" ship - 5 - 2,5 - x - 7 - ", "ship", 5, 2, 0, 7, 0}, // trimmed; atof stops at the comma
        {"drone-4", "drone", 4, 0, 0, 0, 0},                   // missing fields read 0
        {"", "", 0, 0, 0, 0, 0},
        {"big-99999999999-1-1-3-1", "big", INT32_MAX, 1, 1, 3, 1},
    };
    for (const auto& c : cases)
    {
        const PSplineHeader header = ParseSplineHeader(c.text);
        EXPECT_EQ(header.definition, c.definition) << c.text;
        EXPECT_EQ(header.count, c.count) << c.text;
        EXPECT_FLOAT_EQ(header.spacing, c.spacing) << c.text;
        EXPECT_FLOAT_EQ(header.speed, c.speed) << c.text;
        EXPECT_EQ(header.orientation, c.orientation) << c.text;
        EXPECT_FLOAT_EQ(header.phaseStep, c.phaseStep) << c.text;
    }
}

// The step is subtracted from the current heading. Tracing 0.1 toward 6.2: 0.1 - 6.2 = -6.1, plus
// a full turn gives about 0.183, which is within a limit of 1 and is taken whole, but is cut to
// 0.1 under a limit of 0.1. Likewise 3 toward -3 gives 6, minus a turn, about -0.283.
TEST(SplineHeading, TurnStepTakesTheShortWayRoundAndIsLimited)
{
    const struct
    {
        float current, target, maxTurn, step;
    } cases[] = {
        {0.1f, 6.2f, 1.0f, 0.1f - 6.2f + 6.2831855f}, // through 0, not the long way round
        {0.1f, 6.2f, 0.1f, 0.1f},
        {1.0f, 1.2f, 0.5f, -0.2f}, // within reach: the whole difference
        {2.0f, 1.0f, 0.5f, 0.5f},  // limited
        {1.0f, 2.0f, 0.5f, -0.5f},
        {3.0f, -3.0f, 10.0f, 6.0f - 6.2831855f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TurnStep(c.current, c.target, c.maxTurn), c.step, 1e-5f)
            << c.current << " -> " << c.target;
}

TEST(SplineHeading, TurnTowardAnswersTheNewHeadingOfTheObjectsMinusYAxis)
{
    RefPtr<CPRenderObject> ship = MakeRef<CPRenderObject>("ship");
    ship->SetParentMatrix(MatrixTranslation(2, 2, 0)); // heading 0: facing -Y
    ship->UpdateTransform();
    EXPECT_NEAR(TurnToward(*ship, {5, 2, 0}, 0.1f), 0.1f, 1e-5f); // toward +X: heading pi/2
    EXPECT_NEAR(TurnToward(*ship, {5, 2, 0}, 3.0f), kPi / 2, 1e-5f);
    EXPECT_NEAR(TurnToward(*ship, {-1, 2, 0}, 3.0f), -kPi / 2, 1e-5f); // toward -X
    EXPECT_NEAR(TurnToward(*ship, {2, -5, 0}, 3.0f), 0.0f, 1e-5f);     // already facing it
    ship->SetParentMatrix(MatrixRotationZ(3.0f) * MatrixTranslation(2, 2, 0));
    ship->UpdateTransform();
    // Heading 3 (nearly +Y), the point a little to the -X side of +Y (heading 3.24): turning on past pi.
    EXPECT_NEAR(TurnToward(*ship, {2.0f - 1.0f, 2.0f + 10.0f, 0}, 0.05f), 3.05f, 1e-4f);
    // The test's reference is dropped before every object is destroyed.
    ship = nullptr;
    DestroyAllObjects(false);
}

// Registers a level script named enemy, the script that enemy.rdf names, and a script manager that
// loads the list, so that formation clones of the enemy definition can be built with their script.
class SplineTest : public CPLevelTest
{
protected:
    void SetUp() override
    {
        CPLevelTest::SetUp();
        WriteList("enemy t_level\n");
        WriteScript("enemy", "while true do Update() end");
        new CPScriptManager();
        ASSERT_TRUE(g_pScriptManager->LoadScriptList());
    }
    void TearDown() override
    {
        // Reset because RibbonOnlyWithSplinesOn turns splines on, and later tests expect ribbons
        // off.
        g_splines = 0;
        CPLevelTest::TearDown();
    }

    // The spline is read from a record built by StraightSpline, so the file's mirrored X goes
    // through Read as in a level file.
    static RefPtr<CPSpline> MakeSpline(const std::string& header, const std::vector<PVector3>& points,
                                       bool loop = false)
    {
        RefPtr<CPSpline> spline = MakeRef<CPSpline>();
        EXPECT_TRUE(spline->Read(StraightSpline(header, points, loop)));
        return spline;
    }

    static std::vector<float> CloneXs(const CPSpline& spline)
    {
        std::vector<float> xs;
        for (const RefPtr<CPRenderObject>& clone : spline.GetClones())
            xs.push_back(std::round(WorldPosition(*clone).x * 1000.0f) / 1000.0f);
        return xs;
    }
};

// The loop is about 4 long, so a distance of 10.5 wraps to 10.5 - 2 * 4 = 2.5.
TEST_F(SplineTest, PointAtWalksTheSegmentsAndWrapsALoop)
{
    // Two segments of (almost) 2 along +X: the file's mirrored X is undone.
    RefPtr<CPSpline> spline = MakeSpline("enemy-0-0-0-0-0", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, true);
    EXPECT_NEAR(spline->GetTotalLength(), 4.0f, 1e-3f);
    PVector3 p, t;
    ASSERT_TRUE(spline->PointAt(10.5f, p, t));
    EXPECT_NEAR(p.x, 2.5f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_GT(t.x, 0.0f) << "the tangent points along the path";
    ASSERT_TRUE(spline->PointAt(1.0f, p, t));
    EXPECT_NEAR(p.x, 1.0f, 1e-3f);

    RefPtr<CPSpline> open = MakeSpline("enemy-0-0-0-0-0", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    p = {7, 7, 7};
    EXPECT_FALSE(open->PointAt(4.5f, p, t));
    EXPECT_EQ(p, (PVector3{7, 7, 7})) << "beyond the end the outputs are untouched";
    ASSERT_TRUE(open->PointAt(3.0f, p, t));
    EXPECT_NEAR(p.x, 3.0f, 1e-3f);

    // No segments: true, nothing written.
    RefPtr<CPSpline> empty = MakeSpline("enemy-0-0-0-0-0", {}, true);
    p = {7, 7, 7};
    EXPECT_TRUE(empty->PointAt(3.0f, p, t));
    EXPECT_EQ(p, (PVector3{7, 7, 7}));
}

// Header: five clones, spacing 2, speed 1. Their distances are 0, 2, 4, 6 and 8 on a path of about
// 5, so the clones at 6 and 8 are placed where the one at 4 stands. Orientation 0 turns them to
// face +Y.
TEST_F(SplineTest, ClonesBeyondTheEndTakeThePreviousPlace)
{
    RefPtr<CPSpline> spline = MakeSpline("enemy-5-2-1-0-0", {{0, 0, 0}, {5, 0, 0}});
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{0, 2, 4, 4, 4}));
    EXPECT_EQ(spline->GetDistances(), (std::vector<float>{0, 2, 4, 6, 8}));
    EXPECT_EQ(spline->GetClones()[0]->GetName(), "enemy");
    EXPECT_FALSE(spline->GetClones()[0]->IsActive());
    // Fixed orientation: turned half round (facing +Y).
    EXPECT_TRUE(SameHeading(Heading(*spline->GetClones()[0]), kPi));

    // The spline's box is its clones' boxes at their starting places.
    EXPECT_EQ(spline->GetName(), "CPSpline");
    EXPECT_EQ(spline->GetClassName(), "CPSpline");
    EXPECT_FALSE(spline->HasCollision());
    EXPECT_FALSE(spline->IsStatic());
    // The clones stand from x = 0 to x = 4, each with a box of half-extent 0.5, which gives a span
    // of -0.5 to 4.5.
    EXPECT_NEAR(spline->GetBounds().min.x, -0.5f, 1e-4f);
    EXPECT_NEAR(spline->GetBounds().max.x, 4.5f, 1e-4f);
    EXPECT_NEAR(spline->GetBounds().halfExtent.y, 0.5f, 1e-4f);
    std::vector<RefPtr<CPRenderObject>> tree;
    spline->CollectTree(tree);
    EXPECT_EQ(tree.size(), 1u) << "the clones are not the spline's children";
}

// Orientation 1 turns each clone along its path's tangent. Heading 0 faces -Y and the headings
// grow toward +X, so +X is pi/2 and -X is -pi/2.
TEST_F(SplineTest, AlongThePathClonesFaceTheirTangent)
{
    const struct
    {
        PVector3 to;
        float heading;
    } cases[] = {{{5, 0, 0}, kPi / 2}, {{0, 5, 0}, kPi}, {{0, -5, 0}, 0.0f}, {{-5, 0, 0}, -kPi / 2}};
    for (const auto& c : cases)
    {
        RefPtr<CPSpline> spline = MakeSpline("enemy-1-0-1-1-0", {{0, 0, 0}, c.to});
        EXPECT_TRUE(SameHeading(Heading(*spline->GetClones()[0]), c.heading)) << c.to.x << "," << c.to.y;
    }
}

TEST_F(SplineTest, UntrustedHeadersAreBounded)
{
    // The count of two billion is capped at kMaxClones.
    RefPtr<CPSpline> spline = MakeSpline("enemy-2000000000-0-1-0-0", {{0, 0, 0}, {5, 0, 0}});
    EXPECT_EQ(spline->GetClones().size(), static_cast<size_t>(CPSpline::kMaxClones));

    // A definition that doesn't load: empty clones, placed all the same, and a box around where they are.
    spline = MakeSpline("ghost-2-1-1-0-0", {{0, 3, 0}, {5, 3, 0}});
    ASSERT_EQ(spline->GetClones().size(), 2u);
    EXPECT_EQ(spline->GetClones()[0]->GetVertexCount(), 0);
    // Spacing 1 gives starting distances 0 and 1, so the box is centred halfway between them on
    // the line y = 3.
    EXPECT_NEAR(spline->GetBounds().center.x, 0.5f, 1e-3f);
    EXPECT_NEAR(spline->GetBounds().center.y, 3.0f, 1e-3f);
}

TEST_F(SplineTest, RibbonOnlyWithSplinesOn)
{
    RefPtr<CPSpline> hidden = MakeSpline("enemy-0-0-0-0-0", {{0, 0, 0}, {10, 0, 0}});
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(hidden->GetVertexCount(), 0);

    g_splines = 1;
    // With a path length of 10 there are 9 samples and 8 gaps between them: 9 * 2 = 18 vertices
    // and 8 * 2 triangles * 3 = 48 indices. The ribbon's edges lie 0.05 to either side of the
    // path.
    RefPtr<CPSpline> shown = MakeSpline("enemy-0-0-0-0-0", {{0, 0, 0}, {10, 0, 0}});
    EXPECT_TRUE(shown->IsVisible());
    // Samples at 1 ... 9: two vertices each, two triangles between neighbours.
    EXPECT_EQ(shown->GetVertexCount(), 18);
    EXPECT_EQ(shown->GetIndexCount(), 48);
    EXPECT_NEAR(shown->GetVertices()[0].position.x, 1.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(shown->GetVertices()[0].position.y), 0.05f, 1e-4f);
}

TEST_F(SplineTest, FormationFliesAndClonesLeaveAtTheEndOfTheirPath)
{
    // Header: three clones, spacing 1, speed 2, so they start at 0, 1 and 2 on a path just under
    // 4.
    RefPtr<CPSpline> spline = MakeSpline("enemy-3-1-2-0-0", {{0, 0, 0}, {4, 0, 0}});
    spline->Activate(150);
    EXPECT_TRUE(spline->IsFlying());
    EXPECT_EQ(level->GetEnemies().size(), 3u);
    EXPECT_EQ(level->CountLiveFormations(), 1u);
    EXPECT_TRUE(spline->GetClones()[0]->IsActive());

    Run(1, 0.5f); // speed 2: one unit
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{1, 2, 3}));
    // The last clone (2 + 1 > 4 after one more second) leaves first.
    Run(1, 0.5f);
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{2, 3}));
    EXPECT_EQ(level->GetEnemies().size(), 2u);
    // Two more units: the clone at 3 reaches 4 and leaves, then the clone at 4 reaches 5 and
    // leaves, so none is left.
    Run(2, 0.5f);
    EXPECT_TRUE(spline->GetClones().empty());
    EXPECT_TRUE(level->GetEnemies().empty());
    EXPECT_EQ(level->CountLiveFormations(), 0u)
        << "no clone alive: the formation no longer holds the end back";
    EXPECT_TRUE(spline->IsFlying()) << "it stays active, empty, until put to sleep";
}

TEST_F(SplineTest, LoopingFormationWrapsAndSleepKeepsThePlaces)
{
    // Header: two clones, spacing 2, speed 2, on a loop of about 4; they start at 0 and 2.
    RefPtr<CPSpline> spline = MakeSpline("enemy-2-2-2-0-0", {{0, 0, 0}, {4, 0, 0}}, true);
    spline->Activate(150);
    Run(3, 0.5f); // three units: 3 and 5 -> 1
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{3, 1}));
    EXPECT_EQ(level->GetEnemies().size(), 2u);

    spline->Deactivate();
    EXPECT_FALSE(spline->IsFlying());
    EXPECT_TRUE(level->GetEnemies().empty());
    EXPECT_EQ(level->CountLiveFormations(), 0u);
    EXPECT_FALSE(spline->GetClones()[0]->IsActive());
    Run(2, 0.5f);
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{3, 1})) << "asleep: nothing moves";

    spline->Activate(150);
    Run(1, 0.5f);
    // Reactivation keeps the places: 3 + 1 = 4 wraps to 0, and 1 + 1 gives 2.
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{0, 2}));
    EXPECT_EQ(level->GetEnemies().size(), 2u);
    // Activating twice leaves one task: one more pass moves by one unit, not two.
    spline->Activate(150);
    Run(1, 0.5f);
    EXPECT_EQ(CloneXs(*spline), (std::vector<float>{1, 3}));
}

TEST_F(SplineTest, KilledCloneLeavesItsFormation)
{
    // Three clones start at 0, 1 and 2; the middle one, at 1, is removed, so the distances of 0
    // and 2 that remain belong to the other two.
    RefPtr<CPSpline> spline = MakeSpline("enemy-3-1-1-0-0", {{0, 0, 0}, {4, 0, 0}});
    spline->Activate(150);
    RefPtr<CPRenderObject> middle = spline->GetClones()[1];
    level->RemoveEnemy(middle.Get());
    EXPECT_FALSE(middle->IsActive());
    EXPECT_EQ(spline->GetClones().size(), 2u);
    EXPECT_EQ(spline->GetDistances(), (std::vector<float>{0, 2}));
    EXPECT_EQ(level->GetEnemies().size(), 2u);
    EXPECT_EQ(level->CountLiveFormations(), 1u);
    level->RemoveEnemy(middle.Get()); // again: nothing
    // After the first call clones[0] names the clone at 2, so these two calls remove both of the
    // remaining clones.
    level->RemoveEnemy(spline->GetClones()[0].Get());
    level->RemoveEnemy(spline->GetClones()[0].Get());
    EXPECT_EQ(level->CountLiveFormations(), 0u);
}

TEST_F(SplineTest, TurningClonesFaceThePlayerAtTheirRate)
{
    const struct
    {
        int32_t mode;
        float rate;
    } cases[] = {{kOrientTurnFast, 2.5f}, {kOrientTurnSlow, 0.5f}};
    for (const auto& c : cases)
    {
        // The mode sits in the orientation field, with no spacing or speed, so the clone stays at
        // the origin while it turns.
        RefPtr<CPSpline> spline =
            MakeSpline("enemy-1-0-0-" + std::to_string(c.mode) + "-0", {{0, 0, 0}, {0, -4, 0}});
        // Facing +Y (heading pi) at the origin; the player to the -X side (heading 3 pi / 2).
        level->playerPosition = {-10, 0, 0};
        spline->Activate(150);
        Run(1, 0.1f);
        // The player's heading is greater than the clone's, so the clone turns by its rate times
        // 0.1 seconds: pi + 0.25 fast, pi + 0.05 slow.
        EXPECT_TRUE(SameHeading(Heading(*spline->GetClones()[0]), kPi + 0.1f * c.rate)) << c.mode;
        // Deactivated so that only the next case's formation is live while it runs.
        spline->Deactivate();
    }
}
} // namespace
