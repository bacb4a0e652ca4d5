/*
 * Checks that a CPObjUpdater task, added to the kernel, calls the member function it was bound to
 * on an object that is not itself a task, in priority order among other tasks, until Stop. Marker
 * tasks push their priority and the bound methods push their names into g_calls, so one list
 * records the order of a whole pass.
 */
#include "scene/ObjUpdater.h"

#include "core/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by the markers and the level object, and cleared in SetUp and between passes, so each
// expectation sees only one pass.
std::vector<std::string> g_calls;

class CPLevelLike
{
public:
    virtual ~CPLevelLike() = default;
    void Draw() { g_calls.push_back("draw"); }
    // Virtual, so an updater bound to &CPLevelLike::Move reaches CPDerivedLevel's override and
    // records "derived move".
    virtual void Move() { g_calls.push_back("move"); }
};

class CPDerivedLevel : public CPLevelLike
{
public:
    void Move() override { g_calls.push_back("derived move"); }
};

class CPMarker : public CPTask
{
public:
    explicit CPMarker(int32_t priority) { SetPriority(priority); }
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPMarker"; }
    void Update() override { g_calls.push_back(std::to_string(GetPriority())); }
    int32_t GetKind() const override { return kTaskSystem; }
};

class ObjUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override
    {
        // The kernel is reset before DestroyAllObjects, so the tasks it still holds are dropped
        // first.
        kernel.reset();
        DestroyAllObjects(false);
    }
    std::unique_ptr<CPKernel> kernel = std::make_unique<CPKernel>();
};

TEST_F(ObjUpdaterTest, CallsTheBoundMethodInPriorityOrderUntilStopped)
{
    CPDerivedLevel level;
    // The first argument becomes the task's kind, as the GetKind checks show: kTaskLevel here, 0
    // for the draw updater.
    auto update = MakeRef<CPObjUpdater<CPLevelLike>>(kTaskLevel, &level, &CPLevelLike::Move);
    auto draw = MakeRef<CPObjUpdater<CPLevelLike>>(0, &level, &CPLevelLike::Draw);
    EXPECT_EQ(update->GetPriority(), kDefaultTaskPriority);
    EXPECT_EQ(update->GetClassName(), "CPObjUpdater");
    EXPECT_EQ(update->GetKind(), kTaskLevel);
    EXPECT_EQ(draw->GetKind(), 0);
    // The priorities are 20, 148, 500 and 9000. The expected order follows them, not the order of
    // AddTask.
    update->SetPriority(148);
    draw->SetPriority(500);
    kernel->AddTask(MakeRef<CPMarker>(9000));
    kernel->AddTask(draw);
    kernel->AddTask(update);
    kernel->AddTask(MakeRef<CPMarker>(20));

    kernel->RunPass();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"20", "derived move", "draw", "9000"}));

    g_calls.clear();
    // Once stopped, the updater is skipped on the next pass and the kernel no longer lists it as
    // running.
    update->Stop();
    kernel->RunPass();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"20", "draw", "9000"}));
    EXPECT_FALSE(kernel->IsRunning(update.Get()));
}
} // namespace
