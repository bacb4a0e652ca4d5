/*
 * Checks how the main window procedure turns window messages into the game's active state. A
 * window counts as active only while it is neither minimised nor hidden and has the focus; each
 * change of that state must suspend or resume the global timer task in the kernel, and going
 * inactive must hand the input devices back. The fixture adds the timer to a fresh kernel before
 * each test and resets the globals and the window state afterwards, so tests don't leak state into
 * one another.
 */
#include "app/WindowProc.h"
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "Input/NInput.h"
#include "platform/SystemClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Counts how often the input task gave the devices back.
class CPReleaseCounter final : public IPInputDevice
{
public:
    explicit CPReleaseCounter(int* releases) : m_releases(releases) {}
    bool Open(std::string&, std::string&) override { return true; }
    // Only a deactivation counts: SetActive(true) adds 0, so the count measures how many times the
    // devices were let go.
    void SetActive(bool active) override { *m_releases += active ? 0 : 1; }
    bool ReadMouse(PMouseState&) override { return false; }
    bool ReadKeyboard(PKeyState&) override { return false; }

private:
    int* m_releases;
};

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
        // The window procedure changes these globals, so they go back to an active, unminimised
        // window before the next test.
        g_appActive = true;
        ResetMainWindowState();
        timer = nullptr;
        kernel.reset();
        DestroyAllObjects(false);
    }

    std::unique_ptr<CPKernel> kernel = std::make_unique<CPKernel>();
    RefPtr<CPGlobalTimer> timer;
};

TEST_F(WindowProcTest, MinimiseAndDeactivateFreezeTheClockRestoreAndActivateResume)
{
    // Each row is a message and the active state expected right after it.
    const struct
    {
        PWindowMessage message;
        bool active;
    } steps[] = {
        {{PMessageType::Size, kSizeMinimized}, false},
        {{PMessageType::Size, kSizeRestored}, true},
        {{PMessageType::Activate, 0}, false},
        {{PMessageType::Activate, 1}, true},
        {{PMessageType::Size, kSizeHidden}, false},
        {{PMessageType::Size, kSizeMaximized}, true},
        // Focus given to a minimised window, or a window restored without the focus, stays idle.
        {{PMessageType::Size, kSizeMinimized}, false},
        {{PMessageType::Activate, 1}, false},
        {{PMessageType::Activate, 0}, false},
        {{PMessageType::Size, kSizeRestored}, false},
        {{PMessageType::Activate, 1}, true},
    };
    for (const auto& step : steps)
    {
        MainWindowProcedure(step.message);
        EXPECT_EQ(g_appActive, step.active);
        // Running and suspended must always be opposite, so the timer is never left in both states
        // or in neither.
        EXPECT_EQ(kernel->IsRunning(timer.Get()), step.active);
        EXPECT_EQ(kernel->IsSuspended(timer.Get()), !step.active);
    }
}

TEST_F(WindowProcTest, LosingTheFocusGivesTheMouseBackAtOnce)
{
    int releases = 0;
    {
        // No task runs while the game is inactive: the window procedure itself has the input let go.
        RefPtr<CNInput> input = MakeRef<CNInput>(std::make_unique<CPReleaseCounter>(&releases));
        MainWindowProcedure({PMessageType::Activate, 0});
        EXPECT_EQ(releases, 1);
        // A second release comes even though the game is already inactive: minimising lets the
        // input go again.
        MainWindowProcedure({PMessageType::Size, kSizeMinimized});
        EXPECT_EQ(releases, 2);
        // Regaining the focus adds nothing, because SetActive(true) counts 0.
        MainWindowProcedure({PMessageType::Activate, 1});
        EXPECT_EQ(releases, 2);
    }
    // The input was released when its block ended; it is destroyed here, before TearDown destroys
    // everything else.
    CollectDeletedObjects();
}

TEST_F(WindowProcTest, CloseStopsEveryTask)
{
    MainWindowProcedure({PMessageType::Close, 0});
    // Close only asks the tasks to stop; it does not remove them.
    EXPECT_TRUE(timer->IsStopRequested());
}
} // namespace
