/*
 * Reloads loose game files while the game runs. Watch starts a CPFileWatcher on the game root, and
 * each Update polls it, turns every changed path into a game path (backslashes, no leading ".\"),
 * and offers it to each reader in m_readers. Files in m_ownFiles and files the archive holds are
 * skipped. Reader errors and error lines logged during the read go to the error board. A reader
 * that succeeds and asks for a restart only sets m_restartPending, and FinishChanges runs
 * m_restartLevel once after all of the pass's changes. Paths read without error wait in
 * m_shownNext and are logged as shown at the start of the next Update, after their frame was
 * presented.
 */
#include "app/Watch.h"

#include "core/ErrorBoard.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "core/Strings.h"
#include "files/Archive.h"
#include "platform/FileWatcher.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace
{
using PClock = std::chrono::steady_clock;

// Elapsed time on the steady clock as fractional milliseconds, so the short reload times keep
// their decimals in the log.
double MillisecondsSince(PClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(PClock::now() - start).count();
}

// The archive's key of a game path: lower case, backslashes.
std::string ArchiveKey(const std::string& gamePath)
{
    // Only lowers case: the backslashes the archive key needs come from WatchGamePath, which every
    // caller here has already applied.
    return AsciiLowered(gamePath);
}

int PassCount()
{
    // 0 when no kernel exists, so the log lines can still be written.
    return g_pKernel ? static_cast<int>(g_pKernel->GetPassCount()) : 0;
}

// A reader's error as the board shows it: "FILE:LINE: message" when it starts with the file's name and a line.
void PostError(const std::string& gamePath, const std::string& error)
{
    // Without an error board the error is only in the log written by the caller.
    if (!g_pErrorBoard)
        return;
    std::string_view text = error;
    const int32_t line = TakeMessagePlace(gamePath, text);
    std::string message(text);
    // Trailing newlines, carriage returns and spaces are cut so the board shows the message on one
    // line. For example "bad token\r\n" becomes "bad token".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    g_pErrorBoard->Post(gamePath, line, message);
}
} // namespace

// Example: "./data/x.lua" becomes "data\x.lua". Every leading ".\" is removed, so "././x" becomes
// "x", but a ".\" later in the path stays.
std::string WatchGamePath(const std::string& relative)
{
    std::string path = relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    while (path.rfind(".\\", 0) == 0)
        path.erase(0, 2);
    return path;
}

CPWatchTask::CPWatchTask() = default;
CPWatchTask::~CPWatchTask() = default;

bool CPWatchTask::Watch(const std::string& root, std::string& error)
{
    auto watcher = std::make_unique<CPFileWatcher>();
    // The watcher is kept only after Start succeeds. On failure `error` holds Start's reason, and
    // any watcher already running is left as it was.
    if (!watcher->Start(root, error))
        return false;
    m_watcher = std::move(watcher);
    m_root = root;
    LogMessage(kLogProgress, "watch: the loose files of the game directory are read again when they change\n");
    return true;
}

void CPWatchTask::Update()
{
    // Runs before the watcher check because it reports the previous pass's reloads, whose frame
    // has been presented by now.
    ReportShownFiles();
    if (!m_watcher)
        return;
    for (const PFileChange& change : m_watcher->Poll())
    {
        const std::string path = WatchGamePath(change.path);
        switch (change.kind)
        {
        case PFileChange::PKind::Changed:
            ApplyChange(path);
            break;
        case PFileChange::PKind::Deleted:
            // Nothing is reloaded or cleared for a deleted file: what was loaded from it stays in
            // memory.
            LogMessage(kLogFormat, "watch: %s was deleted: the version loaded stays in use\n", path.c_str());
            break;
        case PFileChange::PKind::WatchEnded:
            LogMessage(kLogFormat, "watch: %s is no longer watched: the folder was moved or deleted\n",
                       path.empty() ? "the game directory" : path.c_str());
            break;
        case PFileChange::PKind::Overflow:
            // The watcher lost individual events, so every regular file under the root is offered
            // again rather than guessing which ones changed.
            LogMessage(kLogFormat, "watch: too many changes at once: every file is read again\n");
            ApplyAll();
            break;
        }
    }
    // Runs after the whole batch, so several changes that each ask for a restart cause only one.
    FinishChanges();
}

void CPWatchTask::ApplyAll()
{
    std::error_code error;
    // The error_code overloads make a filesystem failure end the walk quietly instead of throwing
    // out of the task. A folder that can't be read is skipped.
    std::filesystem::recursive_directory_iterator it(m_root, std::filesystem::directory_options::skip_permission_denied,
                                                      error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error))
            ApplyChange(WatchGamePath(std::filesystem::relative(it->path(), m_root, error).string()));
}

void CPWatchTask::ApplyChange(const std::string& gamePath)
{
    // Paths in m_ownFiles are ignored, compared with IsSameGamePath rather than as plain strings.
    for (const std::string& own : m_ownFiles)
        if (IsSameGamePath(own, gamePath))
            return;
    // The archive goes first: a loose file it holds is never read, however often it is saved.
    if (FindArchiveFile(ArchiveKey(gamePath)))
    {
        LogMessage(kLogFormat, "watch: %s changed, but %s holds it and is read first: the change is not used\n",
                   gamePath.c_str(), kGameArchiveName);
        if (g_pErrorBoard)
            g_pErrorBoard->Post(gamePath, 0,
                                std::string(kGameArchiveName) +
                                    " holds this file and is read first: repack the archive or work without it");
        return;
    }

    // What the board says of the file goes with the version it was said of.
    if (g_pErrorBoard)
        g_pErrorBoard->ClearFile(gamePath);
    const PClock::time_point start = PClock::now();
    bool used = false;
    bool failed = false;
    {
        // The capture only covers this block, so only lines logged while the readers ran are taken
        // as this file's errors.
        CPLogCapture capture;
        for (const PWatchReader& reader : m_readers)
        {
            // Each reader gets its own restart flag. A restart request counts only from a reader
            // that reported no error.
            bool restart = false;
            const PReloadResult result = reader.read(gamePath, restart);
            if (!result.used)
                continue;
            used = true;
            if (!result.error.empty())
            {
                failed = true;
                LogMessage(kLogError, "watch: %s: %s\n", reader.name.c_str(), result.error.c_str());
                PostError(gamePath, result.error);
            }
            else if (restart)
                m_restartPending = true;
        }
        // What the loaders logged as errors while they read belongs to this file too.
        if (used && !failed)
            for (const std::string& line : capture.GetLines())
            {
                PostError(gamePath, line);
                failed = true;
            }
    }
    if (!used)
    {
        LogMessage(kLogProgress, "watch: %s changed; nothing in use reads it\n", gamePath.c_str());
        return;
    }
    // A file with any error is not added to m_shownNext and no reload time is logged, since the
    // new version did not fully take effect.
    if (failed)
        return;
    LogMessage(kLogProgress, "watch: %s read again in %.1f ms (pass %d)\n", gamePath.c_str(),
               MillisecondsSince(start), PassCount());
    m_shownNext.push_back(gamePath);
}

void CPWatchTask::FinishChanges()
{
    if (!m_restartPending)
        return;
    // The flag is cleared before the callback runs, so a restart that fails is not tried again on
    // every pass until another file asks for it.
    m_restartPending = false;
    // With no restart callback set, the request is dropped.
    if (!m_restartLevel)
        return;
    std::string file;
    std::string error;
    const PClock::time_point start = PClock::now();
    if (m_restartLevel(file, error))
        LogMessage(kLogProgress, "watch: the level restarted where it stood in %.1f ms (pass %d)\n",
                   MillisecondsSince(start), PassCount());
    else if (!error.empty())
    {
        LogMessage(kLogError, "watch: the level can't restart: %s\n", error.c_str());
        // `file`, filled by the callback, names what the board files the error under. A failure
        // with an empty error is not logged at all.
        PostError(file, error);
    }
}

void CPWatchTask::ReportShownFiles()
{
    // The renderer presented the last pass's frame, the first to show what was read again in it.
    if (m_shownNext.empty())
        return;
    // Time since the steady clock's epoch, so it can be set against other monotonic timestamps
    // rather than measured from the reload.
    const double now = std::chrono::duration<double, std::milli>(PClock::now().time_since_epoch()).count();
    for (const std::string& path : m_shownNext)
        LogMessage(kLogProgress, "watch: %s shown; monotonic clock after the frame: %.3f ms (pass %d)\n",
                   path.c_str(), now, PassCount() - 1);
    m_shownNext.clear();
}
