/*
 * Tests CPKernel's scheduling and message loop with a task that records each Update and Stop in
 * g_trace, and with a message source scripted by the test. RunPass updates running tasks in
 * ascending priority, with ties in insertion order. Tasks may be added, suspended, resumed or
 * asked to stop in the middle of a pass. Execute pumps the source's messages and runs passes while
 * heeding the global g_appActive. It ends on Quit or once no task is left, then runs its exit
 * steps in the order they were added. A removed task stays alive until CollectDeletedObjects.
 */
#include "core/GlobalTimer.h"
#include "core/Kernel.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The shared record of updates and stops that every test compares against. SetUp clears it.
std::vector<std::string> g_trace;

class CPTraceTask : public CPTask
{
public:
    CPTraceTask(std::string name, int32_t priority) : m_name(std::move(name)) { SetPriority(priority); }
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPTraceTask - " + m_name; }
    bool Start() override
    {
        // Counts Start calls, so a test can tell a resume from a restart.
        ++starts;
        return CPTask::Start();
    }
    void Update() override
    {
        g_trace.push_back(m_name);
        // Lets a test act on the kernel from inside a pass, for example to add, suspend or stop
        // tasks, or to queue messages.
        if (onUpdate)
            onUpdate();
    }
    void Stop() override
    {
        g_trace.push_back("stop " + m_name);
        CPTask::Stop();
    }
    int32_t GetKind() const override { return kTaskSystem; }
    // Set per task, so a test chooses which tasks keep running while g_appActive is false.
    bool RunsWhileInactive() const override { return whileInactive; }

    std::function<void()> onUpdate;
    int starts = 0;
    bool whileInactive = false;

private:
    std::string m_name;
};

// A scripted window: hands out queued messages, the kernel's window procedure is a lambda.
class CPScriptedMessages : public IPMessageSource
{
public:
    bool PeekMessage(PWindowMessage& message) override
    {
        // Counted even when the queue is empty, so a test can tell how often the loop looked for
        // messages, including while it waited.
        ++peeks;
        if (queue.empty())
            return false;
        message = queue.front();
        queue.pop_front();
        return true;
    }
    void DispatchMessage(const PWindowMessage& message) override
    {
        if (procedure)
            procedure(message);
    }

    std::deque<PWindowMessage> queue;
    std::function<void(const PWindowMessage&)> procedure;
    int peeks = 0;
};

class KernelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_trace.clear();
        // g_appActive is global, so it is reset both before and after each test.
        g_appActive = true;
    }
    void TearDown() override
    {
        g_appActive = true;
        owner.reset(); // the kernel's references go before the sweep, as in the game's tear-down
        DestroyAllObjects(false);
    }

    RefPtr<CPTraceTask> Task(const char* name, int32_t priority)
    {
        return MakeRef<CPTraceTask>(name, priority);
    }

    // Owned through a pointer so that TearDown can destroy the kernel before DestroyAllObjects.
    // The tests use it through the reference below.
    std::unique_ptr<CPKernel> owner = std::make_unique<CPKernel>();
    CPKernel& kernel = *owner;
};

TEST_F(KernelTest, EqualPrioritiesKeepInsertionOrder)
{
    // The task at priority 10 runs before both at 12, and the two at 12 keep the order in which
    // they were added.
    ASSERT_TRUE(kernel.AddTask(Task("12a", 12)));
    ASSERT_TRUE(kernel.AddTask(Task("10", 10)));
    ASSERT_TRUE(kernel.AddTask(Task("12b", 12)));
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"10", "12a", "12b"}));
}

TEST_F(KernelTest, AddingRunningOrNullTaskFails)
{
    auto task = Task("a", 5);
    EXPECT_FALSE(kernel.AddTask(nullptr));
    EXPECT_TRUE(kernel.AddTask(task));
    // Adding a task that is already running fails and leaves one running task.
    EXPECT_FALSE(kernel.AddTask(task));
    EXPECT_EQ(kernel.GetRunningTasks().size(), 1u);
}

TEST_F(KernelTest, ResumePutsTaskBackByPriorityWithoutStart)
{
    auto timer = Task("10", 10);
    kernel.AddTask(timer);
    kernel.AddTask(Task("12", 12));
    // The suspended task at priority 10 is skipped in the first pass. Once resumed, it runs ahead
    // of the task at 12 again, and `starts` stays 1 because resuming does not call Start.
    kernel.SuspendTask(timer);
    EXPECT_TRUE(kernel.IsSuspended(timer.Get()));
    kernel.RunPass();
    kernel.ResumeTask(timer);
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"12", "10", "12"}));
    EXPECT_EQ(timer->starts, 1);
    kernel.ResumeTask(timer); // not suspended: nothing happens
    EXPECT_EQ(kernel.GetRunningTasks().size(), 2u);
}

TEST_F(KernelTest, StopRequestedDuringPassRemovesLaterTaskWithoutUpdate)
{
    auto late = Task("late", 20);
    auto early = Task("early", 10);
    // `early` runs first at priority 10 and asks `late` to stop. `late` is then stopped in the
    // same pass without its Update ever running.
    early->onUpdate = [&] { late->RequestStop(); };
    kernel.AddTask(early);
    kernel.AddTask(late);
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"early", "stop late"}));
    EXPECT_EQ(kernel.GetRunningTasks().size(), 1u);
}

TEST_F(KernelTest, TaskAddedBehindCurrentRunsInSamePass)
{
    auto adder = Task("adder", 10);
    adder->onUpdate = [&]
    {
        // "behind" has the adder's priority and goes behind it, so it runs in this same pass.
        // "front" at priority 5 sits ahead of the current task, so it first runs in the next pass.
        kernel.AddTask(Task("behind", 10));
        kernel.AddTask(Task("front", 5));
        // Clearing the hook keeps the second pass from adding yet more tasks.
        adder->onUpdate = nullptr;
    };
    kernel.AddTask(adder);
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"adder", "behind"}));
    g_trace.clear();
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"front", "adder", "behind"}));
}

TEST_F(KernelTest, SuspendDuringPassIsSafe)
{
    auto a = Task("a", 10);
    auto b = Task("b", 20);
    // `a` suspends itself during its own Update. The pass still goes on to `b`, and `a` ends up
    // suspended and not running.
    a->onUpdate = [&] { kernel.SuspendTask(a); };
    kernel.AddTask(a);
    kernel.AddTask(b);
    kernel.RunPass();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(kernel.IsSuspended(a.Get()));
    EXPECT_FALSE(kernel.IsRunning(a.Get()));
}

TEST_F(KernelTest, CloseEndsLoopAfterStoppingEveryTaskAndRunsExitSteps)
{
    CPScriptedMessages messages;
    // On Close, the window procedure queues Quit and stops every task. The trace shows "stop a"
    // once, and Execute returns 0 before the exit steps' record is checked.
    messages.procedure = [&](const PWindowMessage& m)
    {
        if (m.type == PMessageType::Close)
        {
            messages.queue.push_back({PMessageType::Quit, 0});
            kernel.KillAllTasks();
        }
    };
    kernel.SetMessageSource(&messages);
    int passes = 0;
    auto a = Task("a", 10);
    a->onUpdate = [&]
    {
        if (++passes == 3)
            messages.queue.push_back({PMessageType::Close, 0});
    };
    kernel.AddTask(a);
    std::vector<std::string> exits;
    kernel.AddExitStep([&] { exits.push_back("materials"); });
    kernel.AddExitStep([&] { exits.push_back("config"); });

    EXPECT_EQ(kernel.Execute(), 0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "a", "a", "stop a"}));
    EXPECT_EQ(exits, (std::vector<std::string>{"materials", "config"}));
}

TEST_F(KernelTest, InactiveApplicationUpdatesNothingAndZeroesDelta)
{
    CPScriptedMessages messages;
    kernel.SetMessageSource(&messages);
    auto a = Task("a", 10);
    int inactivePasses = 0;
    messages.procedure = [&](const PWindowMessage& m)
    {
        if (m.type == PMessageType::Activate)
            g_appActive = m.param == 1;
    };
    a->onUpdate = [&] { a->RequestStop(); };
    messages.queue.push_back({PMessageType::Activate, 0});
    for (int i = 0; i < 3; ++i)
        messages.queue.push_back({PMessageType::SetCursor, 0});
    messages.queue.push_back({PMessageType::Activate, 1});
    kernel.AddTask(a);
    g_deltaTime = 1.0f;
    a->onUpdate = [&]
    {
        inactivePasses = messages.peeks;
        a->RequestStop();
    };
    kernel.Execute();
    // g_deltaTime was 1.0 before Execute and is 0 afterwards, since the kernel zeroes the delta
    // while the application is inactive.
    EXPECT_EQ(g_deltaTime, 0.0f);
    EXPECT_EQ(inactivePasses, 5); // updated only after the fifth message made the window active again
}

TEST_F(KernelTest, WhileInactiveOnlyTheTasksThatAskRunAndSeeNoTimePass)
{
    CPScriptedMessages messages;
    kernel.SetMessageSource(&messages);
    messages.procedure = [&](const PWindowMessage& m)
    {
        if (m.type == PMessageType::Activate)
            g_appActive = m.param == 1;
    };
    messages.queue = {{PMessageType::Activate, 0},
                      {PMessageType::SetCursor, 0},
                      {PMessageType::SetCursor, 0},
                      {PMessageType::Activate, 1}};
    // `stream` may run while inactive and is updated in each of the four passes before `game`
    // first runs. The deltas it records show that no time passes for it while inactive.
    auto stream = Task("stream", 5);
    stream->whileInactive = true;
    std::vector<float> deltas;
    stream->onUpdate = [&] { deltas.push_back(g_deltaTime); };
    auto game = Task("game", 10);
    // Stopping everything from `game`'s first Update ends the loop. The stops follow priority
    // order, stream before game.
    game->onUpdate = [&] { kernel.KillAllTasks(); };
    kernel.AddTask(stream);
    kernel.AddTask(game);
    g_deltaTime = 1.0f;
    kernel.Execute();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"stream", "stream", "stream", "stream", "game",
                                                 "stop stream", "stop game"}));
    ASSERT_EQ(deltas.size(), 4u);
    EXPECT_EQ(deltas[0], 0.0f);
    EXPECT_EQ(deltas[2], 0.0f);
}

TEST_F(KernelTest, QuitWhileInactiveStillEndsLoop)
{
    CPScriptedMessages messages;
    kernel.SetMessageSource(&messages);
    messages.procedure = [&](const PWindowMessage& m)
    {
        if (m.type == PMessageType::Activate)
            g_appActive = false;
        if (m.type == PMessageType::Close)
        {
            messages.queue.push_back({PMessageType::Quit, 0});
            kernel.KillAllTasks();
        }
    };
    // The window goes inactive before Close arrives, so no task is ever updated. The Quit queued
    // by the Close handler still ends the loop, and the stops come in priority order.
    messages.queue = {{PMessageType::Activate, 0}, {PMessageType::Close, 0}};
    kernel.AddTask(Task("a", 10));
    kernel.AddTask(Task("b", 20));
    kernel.Execute();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"stop a", "stop b"}));
    EXPECT_TRUE(kernel.GetRunningTasks().empty());
}

TEST_F(KernelTest, LoopEndsWhenTheLastTaskEndsAsTheWindowGoesInactive)
{
    // A window that, if the loop kept waiting, would be closed after 50 looks at it.
    struct CPPatientMessages : CPScriptedMessages
    {
        bool PeekMessage(PWindowMessage& message) override
        {
            // At the 50th look the queue gets a Quit, which would end a loop that kept waiting for
            // messages while inactive.
            if (peeks == 50)
                queue.push_back({PMessageType::Quit, 0});
            return CPScriptedMessages::PeekMessage(message);
        }
    } messages;
    kernel.SetMessageSource(&messages);
    RefPtr<CPTraceTask> last = Task("last", 10);
    last->onUpdate = [&]
    {
        kernel.KillAllTasks();
        g_appActive = false; // the focus goes in the same pass
    };
    kernel.AddTask(last);
    kernel.Execute();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"last", "stop last"}));
    // Fewer than 5 looks shows that the loop ended by itself once no task was left, rather than
    // waiting on the inactive window until the Quit came.
    EXPECT_LT(messages.peeks, 5);
}

TEST_F(KernelTest, RemovedTaskIsDestroyedAtCollection)
{
    // A raw pointer is kept so the test can ask whether the object is still alive after ownership
    // passes to the RefPtr.
    auto* raw = new CPTraceTask("a", 10);
    kernel.AddTask(RefPtr<CPTask>(raw));
    EXPECT_TRUE(IsLiveObject(raw));
    raw->RequestStop();
    // The pass removes the stopped task, but the object stays alive until CollectDeletedObjects
    // sweeps it.
    kernel.RunPass();
    EXPECT_TRUE(IsLiveObject(raw));
    CollectDeletedObjects();
    EXPECT_FALSE(IsLiveObject(raw));
}
} // namespace
