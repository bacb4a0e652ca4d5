#include "core/StartupTimes.h"

#include "core/Log.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace
{
using ::testing::HasSubstr;
using ::testing::StartsWith;

class StartupTimesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogSetObserver([this](int channel, const std::string& message)
                       { records.push_back(std::to_string(channel) + " " + message); });
    }
    void TearDown() override { LogSetObserver(nullptr); }

    std::vector<std::string> records;
};

// The renderer reports at every present; only the first one is start-up, and it goes to the log once.
TEST_F(StartupTimesTest, TheFirstFrameLogsThePhasesOnce)
{
    BeginStartupTimes();
    MarkStartupPhase("archive");
    MarkStartupPhase("window");
    ReportStartupTimes("drawing");
    ReportStartupTimes("drawing");
    MarkStartupPhase("too late");
    ReportStartupTimes("drawing");

    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0], StartsWith("3 Start-up: "));
    EXPECT_THAT(records[0], HasSubstr(" ms from the program's entry to its first frame (archive "));
    EXPECT_THAT(records[0], HasSubstr(", window "));
    EXPECT_THAT(records[0], HasSubstr(", drawing "));
    EXPECT_THAT(records[0], HasSubstr(" ms); monotonic clock at the first frame: "));
    EXPECT_THAT(records[0], ::testing::Not(HasSubstr("too late")));
}

// Programs that never start the clock (the tools, tests that draw frames) log nothing.
TEST_F(StartupTimesTest, NothingIsLoggedWithoutABeginning)
{
    MarkStartupPhase("window");
    ReportStartupTimes("drawing");
    EXPECT_TRUE(records.empty());
}
} // namespace
