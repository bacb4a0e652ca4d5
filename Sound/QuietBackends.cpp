#include "Sound/QuietBackends.h"

#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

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
