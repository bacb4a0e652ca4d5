/*
 * Sends each record to the test observer, to every open capture when it is an error, and to the
 * log file or standard error as "[channel] " and UTF-8 text. Nothing is formatted when none of
 * these takes the record. Open captures form a stack through m_outer, with g_logCapture on top.
 */
#include "core/Log.h"

#include "core/TextCodec.h" // Required for: Cp1251ToUtf8()
#include "core/TextUtil.h"  // Required for: Trim()

#include <cassert>
#include <cstdarg>
#include <vector>

namespace
{
FILE* g_logFile = nullptr;
bool g_logOwnsFile = false;
PLogObserver g_logObserver;
bool g_terminalReports = false;
CPLogCapture* g_logCapture = nullptr; // the innermost open capture

// A va_list can be read only once, so the first try formats a copy into 512 bytes. A longer
// result, say n = 700, is formatted again from the original into n + 1 bytes. A negative n gives
// an empty string.
std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}
} // namespace

void LogMessage(int channel, const char* format, ...)
{
    if (!g_logFile && !g_logObserver && !g_logCapture)
        return;
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);

    if (g_logObserver)
        g_logObserver(channel, message);
    if (g_logCapture && channel == kLogError)
    {
        std::string line = message;
        Trim(line);
        // The line goes to each capture from the innermost outward, so nested captures each get
        // it.
        if (!line.empty())
            for (CPLogCapture* capture = g_logCapture; capture; capture = capture->m_outer)
                capture->m_lines.push_back(line);
    }
    if (g_logFile)
    {
        std::string record = "[" + std::to_string(channel) + "] " + Cp1251ToUtf8(message);
        if (record.back() != '\n')
            record += '\n';
        std::fwrite(record.data(), 1, record.size(), g_logFile);
        std::fflush(g_logFile);
    }
}

bool LogOpen(const std::string& path)
{
    LogClose();
    if (path == "-")
    {
        // Standard error is not owned, so LogClose leaves it open.
        g_logFile = stderr;
        return true;
    }
    g_logFile = std::fopen(path.c_str(), "w");
    g_logOwnsFile = g_logFile != nullptr;
    return g_logFile != nullptr;
}

void LogClose()
{
    if (g_logOwnsFile && g_logFile)
        std::fclose(g_logFile);
    g_logFile = nullptr;
    g_logOwnsFile = false;
}

bool LogEnabled()
{
    return g_logFile || g_logObserver || g_logCapture;
}

void LogSetObserver(PLogObserver observer)
{
    g_logObserver = std::move(observer);
}

void ReportToTerminal(const std::string& line)
{
    if (!g_terminalReports || g_logFile == stderr)
        return;
    const std::string text = "korvane: " + Cp1251ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void EnableTerminalReports(bool enabled)
{
    g_terminalReports = enabled;
}

// The constructor pushes this capture on the stack and the destructor pops it, which is why the
// last one made must end first.
CPLogCapture::CPLogCapture() : m_outer(g_logCapture)
{
    g_logCapture = this;
}

CPLogCapture::~CPLogCapture()
{
    assert(g_logCapture == this);
    g_logCapture = m_outer;
}
