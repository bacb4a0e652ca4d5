// Activation, deactivation, animation selection and the events render objects send to their scripts.

#include "core/ObjectReference.h"
#include "scene/RenderObject.h"

#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scenetest;

namespace
{
// Shares the scene fixture's kernel and fake scripts and adds a count of how many times a task
// appears in the running list.
class ActivationTest : public CPSceneTest
{
protected:
    // Entries of the kernel's running list that are `task`.
    size_t KernelEntries(const CPTask* task) const
    {
        const std::vector<CPTask*> tasks = kernel->GetRunningTasks();
        // Counting matches rather than testing membership catches a task that was added twice.
        return static_cast<size_t>(std::count(tasks.begin(), tasks.end(), task));
    }
};

TEST_F(ActivationTest, PrioritiesGrowByOnePerLevel)
{
    RefPtr<CPRenderObject> root = MakeRef<CPRenderObject>("root");
    RefPtr<CPRenderObject> child = MakeRef<CPRenderObject>("child");
    RefPtr<CPRenderObject> grandchild = MakeRef<CPRenderObject>("grandchild");
    child->AddChild(grandchild);
    root->AddChild(child);
    int n = 0;
    for (CPRenderObject* o : {root.Get(), child.Get(), grandchild.Get()})
    {
        o->AddAnimation("idle", MakeTrack({1, 1, 1}));
        o->SetScript(FakeScript(n++));
    }
    // Activation passes the priority plus one to each child, so the levels get 150, 151 and 152.
    root->Activate(150);

    EXPECT_EQ(root->GetCurrentAnimation()->GetPriority(), 150);
    EXPECT_EQ(child->GetCurrentAnimation()->GetPriority(), 151);
    EXPECT_EQ(grandchild->GetCurrentAnimation()->GetPriority(), 152);
    const std::vector<CPTask*> running = kernel->GetRunningTasks();
    ASSERT_EQ(running.size(), 3u);
    // The root's track is first in the running list and the grandchild's is last.
    EXPECT_EQ(running[0], root->GetCurrentAnimation().Get());
    EXPECT_EQ(running[2], grandchild->GetCurrentAnimation().Get());

    std::vector<int32_t> scriptPriorities;
    // Only calls with an empty command are counted, which are the activation announcements.
    for (const PScriptCall& call : ScriptCalls())
        if (call.command.empty())
            scriptPriorities.push_back(call.priority);
    EXPECT_EQ(scriptPriorities, (std::vector<int32_t>{152, 151, 150})); // children first, as they activate
    EXPECT_TRUE(grandchild->IsActive());
}

TEST_F(ActivationTest, ChildPriorityDoesNotOverflow)
{
    RefPtr<CPRenderObject> root = MakeRef<CPRenderObject>("root");
    RefPtr<CPRenderObject> child = MakeRef<CPRenderObject>("child");
    root->AddChild(child);
    child->AddAnimation("idle", MakeTrack({1, 1, 1}));
    root->Activate(INT32_MAX);
    // Adding one to INT32_MAX would overflow, so the child's priority stays at INT32_MAX.
    EXPECT_EQ(child->GetCurrentAnimation()->GetPriority(), INT32_MAX);
}

TEST_F(ActivationTest, ActivatingTwiceSendsOneEventAndTakesOneReference)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetScript(FakeScript(0));
    o->Activate(150);
    o->Activate(150);
    // The second Activate does nothing: 2 is the local RefPtr plus the single reference activation
    // takes.
    EXPECT_EQ(o->GetRefCount(), 2);
    EXPECT_EQ(Events(), (std::vector<std::string>{"add_object " + FormatObjectReference(o.Get())}));
}

TEST_F(ActivationTest, ObjectsSharingAScriptEachAnnounceThemselves)
{
    RefPtr<CPRenderObject> a = MakeRef<CPRenderObject>("a");
    RefPtr<CPRenderObject> b = MakeRef<CPRenderObject>("b");
    a->SetScript(FakeScript(3));
    b->SetScript(FakeScript(3));
    a->Activate(150);
    b->Activate(160);
    EXPECT_EQ(Events(), (std::vector<std::string>{"add_object " + FormatObjectReference(a.Get()),
                                                  "add_object " + FormatObjectReference(b.Get())}));
    // Both calls go to the same script id 3, while each event carries its own object's reference.
    for (const PScriptCall& call : ScriptCalls())
        EXPECT_EQ(call.script, FakeScript(3));
}

TEST_F(ActivationTest, DeactivationStopsTheAnimationAndKeepsTheScriptsReference)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetScript(FakeScript(0));
    o->Deactivate(); // inactive: nothing
    EXPECT_TRUE(ScriptCalls().empty());

    o->AddAnimation("idle", MakeTrack({1, 1, 1}));
    o->Activate(150);
    o->Deactivate();
    EXPECT_FALSE(o->IsActive());
    EXPECT_TRUE(o->GetCurrentAnimation()->IsStopRequested());
    // The count stays 2, so deactivation does not release the reference taken at activation.
    EXPECT_EQ(o->GetRefCount(), 2);
    EXPECT_EQ(Events().back(), "delete_object " + FormatObjectReference(o.Get()));
    Pass(0.1f);
    // A track whose stop was requested leaves the kernel's list on the next pass.
    EXPECT_EQ(KernelEntries(o->GetCurrentAnimation().Get()), 0u);
}

TEST_F(ActivationTest, ReactivatingBeforeTheKernelRemovedTheTrackKeepsOneEntry)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->AddAnimation("idle", MakeTrack({1, 1, 1}));
    o->Activate(150);
    o->Deactivate();
    o->Activate(150);
    // The track was stopped but not yet removed, so reactivation must not add a second entry.
    EXPECT_EQ(KernelEntries(o->GetCurrentAnimation().Get()), 1u);
    Pass(0.1f);
    EXPECT_EQ(KernelEntries(o->GetCurrentAnimation().Get()), 1u);
    // 0.1 after one 0.1-second pass shows a single update; two entries would give 0.2.
    EXPECT_NEAR(o->GetCurrentAnimation()->GetSegmentTime(), 0.1f, 1e-6f); // updated once, not twice
}

TEST_F(ActivationTest, AddAnimationMarksTheObjectAndIdleBecomesCurrentAndLoops)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> fire = MakeTrack({1, 1, 1});
    o->AddAnimation("fire", fire);
    EXPECT_TRUE(o->IsAnimated());
    // Adding any animation marks the object animated and not static, even when it becomes no
    // current animation.
    EXPECT_FALSE(o->IsStatic());
    EXPECT_FALSE(o->GetCurrentAnimation());
    EXPECT_FALSE(fire->IsLooping());

    RefPtr<CPPartAnimation> idle = MakeTrack({1, 1, 1});
    // Only the exact name "idle" becomes current and loops; other names are only stored.
    o->AddAnimation("Idle", idle); // only the exact name counts
    EXPECT_FALSE(o->GetCurrentAnimation());
    o->AddAnimation("idle", idle);
    EXPECT_EQ(o->GetCurrentAnimation().Get(), idle.Get());
    EXPECT_TRUE(idle->IsLooping());
    EXPECT_FALSE(idle->IsRunning()); // starts with the next activation
}

TEST_F(ActivationTest, ReplacingAPlayingTrackStopsIt)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> first = MakeTrack({1, 1, 1});
    o->AddAnimation("idle", first);
    o->Activate(150);
    o->AddAnimation("idle", MakeTrack({1, 1, 1}));
    // Replacing the current idle track while it runs requests that the old track stop.
    EXPECT_TRUE(first->IsStopRequested());
}

TEST_F(ActivationTest, SetAnimationWithANameOnlyTheRootHasLeavesChildrenWithout)
{
    RefPtr<CPRenderObject> root = MakeRef<CPRenderObject>("root");
    RefPtr<CPRenderObject> child = MakeRef<CPRenderObject>("child");
    root->AddChild(child);
    root->AddAnimation("idle", MakeTrack({1, 1, 1}));
    child->AddAnimation("idle", MakeTrack({1, 1, 1}));
    RefPtr<CPPartAnimation> fire = MakeTrack({1, 1, 1});
    root->AddAnimation("fire", fire);
    root->Activate(160);
    RefPtr<CPPartAnimation> childIdle = child->GetCurrentAnimation();

    root->SetAnimation("fire");
    EXPECT_EQ(root->GetCurrentAnimation().Get(), fire.Get());
    // The child has no "fire" track, so it is left with no current animation and its idle track is
    // stopped.
    EXPECT_FALSE(child->GetCurrentAnimation());
    EXPECT_TRUE(childIdle->IsStopRequested());
    // A track selected while active runs at kAnimationPriority, not at the activation priority
    // 160.
    EXPECT_EQ(fire->GetPriority(), kAnimationPriority);
    EXPECT_EQ(KernelEntries(fire.Get()), 1u);
}

TEST_F(ActivationTest, SetAnimationOnAnInactiveObjectSelectsWithoutStarting)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> fire = MakeTrack({1, 1, 1});
    o->AddAnimation("fire", fire);
    o->SetAnimation("fire");
    EXPECT_EQ(o->GetCurrentAnimation().Get(), fire.Get());
    EXPECT_EQ(KernelEntries(fire.Get()), 0u);
    o->Activate(170);
    // A track selected while inactive waits in place, then starts at the activation's priority.
    EXPECT_EQ(fire->GetPriority(), 170);
    EXPECT_EQ(KernelEntries(fire.Get()), 1u);
}

TEST_F(ActivationTest, SelectingThePlayingTrackRestartsItInPlace)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> fire = MakeTrack({1, 1, 1, 1});
    o->AddAnimation("fire", fire);
    o->Activate(150);
    o->SetAnimation("fire");
    Pass(1.5f);
    EXPECT_EQ(fire->GetSegment(), 1);

    o->SetAnimation("fire");
    // Reselecting the playing track rewinds it to segment 0 and time 0 and keeps its single kernel
    // entry.
    EXPECT_EQ(fire->GetSegment(), 0);
    EXPECT_EQ(fire->GetSegmentTime(), 0.0f);
    EXPECT_TRUE(fire->IsRunning());
    EXPECT_EQ(KernelEntries(fire.Get()), 1u);
    Pass(0.25f);
    EXPECT_NEAR(fire->GetSegmentTime(), 0.25f, 1e-6f);
}

TEST_F(ActivationTest, RestartingATrackThatEndedThisPassKeepsOneEntry)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> fire = MakeTrack({1, 1, 1});
    o->AddAnimation("fire", fire);
    o->Activate(150);
    o->SetAnimation("fire");
    // A non-looping track that ends requests its own stop; reselecting it must not leave a
    // duplicate entry once the kernel has removed the stop.
    Pass(5.0f); // ends and stops itself; the kernel removes it on its next visit
    EXPECT_TRUE(fire->IsStopRequested());
    o->SetAnimation("fire");
    EXPECT_EQ(KernelEntries(fire.Get()), 1u);
    Pass(0.5f);
    EXPECT_EQ(KernelEntries(fire.Get()), 1u);
    EXPECT_NEAR(fire->GetSegmentTime(), 0.5f, 1e-6f);
}

TEST_F(ActivationTest, IdleLoopTellsTheScriptAtEveryWrap)
{
    RefPtr<CPCountingObject> o = MakeRef<CPCountingObject>("o");
    RefPtr<CPPartAnimation> idle = MakeTrack({1, 1, 1, 0});
    idle->SetTarget(o.Get());
    o->AddAnimation("idle", idle);
    o->SetScript(FakeScript(0));
    o->Activate(150);
    for (int i = 0; i < 10; ++i)
        Pass(0.5f); // a pass takes a little over two seconds: two wraps in five
    // Each wrap calls the target's end handler and sends one animation_end event, and the track
    // keeps running.
    EXPECT_EQ(o->ends, 2);
    const std::string end = "animation_end " + FormatObjectReference(o.Get());
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), end), 2);
    EXPECT_TRUE(idle->IsRunning());
}

TEST_F(ActivationTest, DestroyedObjectIsNoLongerMovedByItsTrack)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    RefPtr<CPPartAnimation> idle = MakeTrack({1, 1, 1});
    idle->SetTarget(o.Get());
    o->AddAnimation("idle", idle);
    o->Activate(150);
    o = nullptr;
    // Dropping the local reference and collecting deleted objects clears the track's target.
    CollectDeletedObjects();
    EXPECT_EQ(idle->GetTarget(), nullptr);
    Pass(0.5f); // would write into the freed object otherwise
    // With no target, the next pass takes the track out of the kernel's list.
    EXPECT_EQ(KernelEntries(idle.Get()), 0u);
}
} // namespace
