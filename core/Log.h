#pragma once
// The engine log: one sink, three channels. By default it writes nothing; the command line can send it to a
// file or to standard error. Messages are code page 1251 bytes; the sink writes them as UTF-8.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum PLogChannel : int
{
    kLogError = 0,    // errors
    kLogFormat = 1,   // data-format warnings
    kLogProgress = 3, // progress messages
};

// Formats and writes one record. Each record is written as "[channel] message", with a newline added when
// the message does not end with one.
void LogMessage(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sends the log to `path` ("-" for standard error). Answers false when the file can't be created.
bool LogOpen(const std::string& path);
void LogClose();

// Whether any sink takes records; callers may skip expensive formatting when it answers false.
bool LogEnabled();

// Observer for tests: receives the channel and the code page 1251 message of every record.
using PLogObserver = std::function<void(int channel, const std::string& message)>;
void LogSetObserver(PLogObserver observer);

// A line a person at the terminal must see even without a log (a script's error): "korvane: " and the code
// page 1251 `line` in UTF-8 on standard error, unless the log goes there already. The program turns these
// reports on; until then (tests, tools) they are dropped.
void ReportToTerminal(const std::string& line);
void EnableTerminalReports(bool enabled);

// Collects the records logged on channel 0 (errors) while it exists, whether or not a sink takes them; the
// log goes on as it would without it. Captures nest: every open one collects. Made and ended on one thread,
// the last made ending first.
class CPLogCapture
{
public:
    CPLogCapture();
    ~CPLogCapture();
    CPLogCapture(const CPLogCapture&) = delete;
    CPLogCapture& operator=(const CPLogCapture&) = delete;

    // The error records in the order logged, in code page 1251, without the whitespace around them (a
    // record that is only whitespace is left out).
    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    friend void LogMessage(int channel, const char* format, ...);
    std::vector<std::string> m_lines;
    CPLogCapture* m_outer = nullptr;
};
