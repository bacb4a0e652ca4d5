#include "app/WindowProc.h"
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class WindowProcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer = MakeRef<CPGlobalTimer>(GetSystemClock());
        timer->SetPriority(10);
        kernel->AddTask(timer);
    }
    void TearDown() override
    {
        g_appActive = true;
        timer = nullptr;
        kernel.reset();
        DestroyAllObjects(false);
    }

    std::unique_ptr<CPKernel> kernel = std::make_unique<CPKernel>();
    RefPtr<CPGlobalTimer> timer;
};

TEST_F(WindowProcTest, MinimiseAndDeactivateFreezeTheClockRestoreAndActivateResume)
{
    const struct
    {
        PWindowMessage message;
        bool active;
    } steps[] = {
        {{PMessageType::Size, kSizeMinimized}, false}, {{PMessageType::Size, kSizeRestored}, true},
        {{PMessageType::Activate, 0}, false},          {{PMessageType::Activate, 1}, true},
        {{PMessageType::Size, kSizeHidden}, false},    {{PMessageType::Size, kSizeMaximized}, true},
    };
    for (const auto& step : steps)
    {
        MainWindowProcedure(step.message);
        EXPECT_EQ(g_appActive, step.active);
        EXPECT_EQ(kernel->IsRunning(timer.Get()), step.active);
        EXPECT_EQ(kernel->IsSuspended(timer.Get()), !step.active);
    }
}

TEST_F(WindowProcTest, CloseStopsEveryTask)
{
    MainWindowProcedure({PMessageType::Close, 0});
    EXPECT_TRUE(timer->IsStopRequested());
}
} // namespace
