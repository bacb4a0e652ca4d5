// The log's captures: the error records logged while one is open, nested ones included, with the log itself
// going on as before.
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using PLines = std::vector<std::string>;

TEST(LogCaptureTest, CollectsTheErrorRecordsLoggedWhileOpen)
{
    // Each case logs with an outer capture open; `inner` marks the records logged with a second one open too.
    const struct
    {
        const char* what;
        bool observed; // a sink takes the records as well
        PLines outer;
        PLines inner;
    } cases[] = {
        {"with no sink", false, {"before", "in the inner one", "after"}, {"in the inner one"}},
        {"beside an observer", true, {"before", "in the inner one", "after"}, {"in the inner one"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, std::string>> observed;
        if (c.observed)
            LogSetObserver([&](int channel, const std::string& message)
                           { observed.emplace_back(channel, message); });
        LogMessage(kLogError, "not captured");
        PLines outer, inner;
        {
            CPLogCapture outerCapture;
            EXPECT_TRUE(LogEnabled());
            LogMessage(kLogError, "\nbefore\n\n");
            LogMessage(kLogFormat, "a warning");
            LogMessage(kLogProgress, "progress");
            LogMessage(kLogError, " \n ");
            {
                CPLogCapture innerCapture;
                LogMessage(kLogError, "in the %s one", "inner");
                inner = innerCapture.GetLines();
            }
            LogMessage(kLogError, "after");
            outer = outerCapture.GetLines();
        }
        EXPECT_EQ(outer, c.outer);
        EXPECT_EQ(inner, c.inner);
        EXPECT_EQ(LogEnabled(), c.observed);
        LogSetObserver(nullptr);
        // The observer saw every record as it was logged.
        if (c.observed)
        {
            ASSERT_EQ(observed.size(), 7u);
            EXPECT_EQ(observed[1], std::make_pair(int(kLogError), std::string("\nbefore\n\n")));
            EXPECT_EQ(observed[2].first, int(kLogFormat));
        }
    }
}
} // namespace
