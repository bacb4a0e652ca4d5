#include "Sound/QuietBackends.h"

#include "core/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h> // Required for: fcntl()
#include <mutex>
#include <utility>
#include <string>
#include <sys/mman.h> // Required for: memfd_create()
#include <unistd.h>   // Required for: dup2(), pread(), ftruncate()

namespace
{
// libasound's error handler (snd_lib_error_handler_t) and its setter, as its header declares them.
using PAlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                   const char* format, ...);
using PSetAlsaErrorHandler = int (*)(PAlsaErrorHandler handler);

void AlsaErrorToLog(const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (!LogEnabled() || !format)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (error)
        LogMessage(kLogProgress, "ALSA: %s:%d (%s) %s (error %d)\n", file ? file : "?", line,
                   function ? function : "?", text, error);
    else
        LogMessage(kLogProgress, "ALSA: %s:%d (%s) %s\n", file ? file : "?", line, function ? function : "?",
                   text);
}
// What standard error receives while a CPStderrToLog lives: made once, emptied after each guard.
int g_stderrSpill = -1;
std::mutex g_stderrMutex;
// The most text of one guard that goes to the log; the rest is counted.
constexpr size_t kMaxLoggedStderr = 4096;
} // namespace

void QuietSoundBackends()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // OpenAL Soft reads its level when it opens its first device.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The library stays loaded: OpenAL Soft's own dlopen of it then finds this copy, handler and all.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    if (auto set = reinterpret_cast<PSetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(AlsaErrorToLog);
}

CPStderrToLog::CPStderrToLog(std::string name) : m_name(std::move(name))
{
    g_stderrMutex.lock();
    std::fflush(stderr);
    if (g_stderrSpill < 0)
        g_stderrSpill = memfd_create("korvane-stderr", MFD_CLOEXEC);
    if (g_stderrSpill < 0)
        return;
    m_savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_savedStderr >= 0 && dup2(g_stderrSpill, STDERR_FILENO) < 0)
    {
        close(m_savedStderr);
        m_savedStderr = -1;
    }
}

CPStderrToLog::~CPStderrToLog()
{
    if (m_savedStderr >= 0)
    {
        std::fflush(stderr);
        dup2(m_savedStderr, STDERR_FILENO);
        close(m_savedStderr);
        // Standard error shared the memory file's position: its end is how much was written.
        const off_t written = lseek(g_stderrSpill, 0, SEEK_CUR);
        std::string text(static_cast<size_t>(std::max<off_t>(0, std::min<off_t>(written, kMaxLoggedStderr))),
                         '\0');
        const ssize_t got = pread(g_stderrSpill, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (ftruncate(g_stderrSpill, 0) != 0 || lseek(g_stderrSpill, 0, SEEK_SET) != 0)
        {
            close(g_stderrSpill); // a fresh one next time
            g_stderrSpill = -1;
        }
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                LogMessage(kLogProgress, "%s: %.*s\n", m_name.c_str(), static_cast<int>(end - start),
                           text.data() + start);
            start = end + 1;
        }
        if (written > static_cast<off_t>(text.size()))
            LogMessage(kLogProgress, "%s: ... and %lld bytes more\n", m_name.c_str(),
                       static_cast<long long>(written) - static_cast<long long>(text.size()));
    }
    g_stderrMutex.unlock();
}
