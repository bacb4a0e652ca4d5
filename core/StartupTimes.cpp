/*
 * Records the steady clock at the start and at each phase's end in one function-local record, then
 * logs one progress line in which each phase is measured from the end of the previous one.
 * BeginStartupTimes must run first; marks made after the report are dropped, and only the first
 * report logs.
 */
#include "core/StartupTimes.h"

#include "core/Log.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using PClock = std::chrono::steady_clock;

struct PPhase
{
    const char* name;
    PClock::time_point end;
};

struct PStartupTimes
{
    bool begun = false;
    bool reported = false;
    PClock::time_point begin;
    std::vector<PPhase> phases;
};

PStartupTimes& Times()
{
    static PStartupTimes times;
    return times;
}

double Milliseconds(PClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Answers an empty text when nothing has begun. Otherwise the total is the last end minus the
// begin: with marks at 10 ms and 25 ms it gives "25.0 ms ... (a 10.0, b 15.0 ms)".
std::string FormatStartupTimes()
{
    const PStartupTimes& t = Times();
    if (!t.begun || t.phases.empty())
        return "";
    char number[128];
    std::snprintf(number, sizeof number, "%.1f", Milliseconds(t.phases.back().end - t.begin));
    std::string text =
        std::string("Start-up: ") + number + " ms from the program's entry to its first frame (";
    PClock::time_point start = t.begin;
    for (size_t i = 0; i < t.phases.size(); ++i)
    {
        std::snprintf(number, sizeof number, "%s%s %.1f", i ? ", " : "", t.phases[i].name,
                      Milliseconds(t.phases[i].end - start));
        text += number;
        start = t.phases[i].end;
    }
    // The clock's own reading lets a program that started this one measure from the process's start.
    std::snprintf(number, sizeof number, " ms); monotonic clock at the first frame: %.3f ms",
                  Milliseconds(t.phases.back().end.time_since_epoch()));
    return text + number;
}
} // namespace

void BeginStartupTimes()
{
    PStartupTimes& t = Times();
    // A fresh record also clears the reported flag, so a second begin allows a new report.
    t = PStartupTimes();
    t.begun = true;
    t.begin = PClock::now();
}

void MarkStartupPhase(const char* name)
{
    PStartupTimes& t = Times();
    // Only the name's pointer is kept, so the text must live until the report is formatted.
    if (t.begun && !t.reported)
        t.phases.push_back({name, PClock::now()});
}

void ReportStartupTimes(const char* lastPhase)
{
    PStartupTimes& t = Times();
    if (!t.begun || t.reported)
        return;
    t.phases.push_back({lastPhase, PClock::now()});
    // Set before logging, so later marks and reports return early.
    t.reported = true;
    LogMessage(kLogProgress, "%s", FormatStartupTimes().c_str());
}
