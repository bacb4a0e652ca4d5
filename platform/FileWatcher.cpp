#include "platform/FileWatcher.h"

#include "core/Log.h"

#include <sys/inotify.h> // Required for: inotify_init1(), inotify_add_watch(), inotify_rm_watch()
#include <unistd.h>      // Required for: read(), close()

#include <algorithm>
#include <cerrno>
#include <climits> // Required for: NAME_MAX
#include <cstring> // Required for: std::memcpy, std::strerror, strnlen
#include <filesystem>
#include <utility>

namespace
{
// Every folder gets the same events: a second watch of a folder replaces the mask of the first one. The
// events of a folder itself count only for the root; the others end through their parent's events.
constexpr uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Bytes of one read: room for many records, and always for the longest one.
constexpr size_t kReadBufferSize = 64 * 1024;
static_assert(kReadBufferSize >= sizeof(inotify_event) + NAME_MAX + 1);
// A Poll reads at most this many buffers, so a writer faster than the reader can't hold it.
constexpr int kMaxReadsPerPoll = 64;

std::string JoinPath(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// Calls `drop` for `folder`'s own entry of `map` and every entry below it (all of them for the root "") and
// erases them.
template <class Map, class Drop> void EraseTree(Map& map, const std::string& folder, Drop drop)
{
    if (folder.empty())
    {
        for (auto& entry : map)
            drop(entry);
        map.clear();
        return;
    }
    if (auto it = map.find(folder); it != map.end())
    {
        drop(*it);
        map.erase(it);
    }
    const std::string prefix = folder + "/";
    auto it = map.lower_bound(prefix);
    while (it != map.end() && it->first.starts_with(prefix))
    {
        drop(*it);
        it = map.erase(it);
    }
}
} // namespace

bool SplitInotifyRecords(std::span<const uint8_t> bytes, std::vector<PInotifyRecord>& records)
{
    size_t offset = 0;
    while (offset < bytes.size())
    {
        if (bytes.size() - offset < sizeof(inotify_event))
            return false;
        inotify_event header;
        std::memcpy(&header, bytes.data() + offset, sizeof(header));
        const size_t nameOffset = offset + sizeof(header);
        if (header.len > bytes.size() - nameOffset)
            return false;
        const char* name = reinterpret_cast<const char*>(bytes.data() + nameOffset);
        records.push_back(
            {header.wd, header.mask, header.cookie, std::string_view(name, strnlen(name, header.len))});
        offset = nameOffset + header.len;
    }
    return true;
}

CPFileWatcher::CPFileWatcher(std::chrono::milliseconds settleTime,
                             std::chrono::milliseconds openWriterQuietTime, size_t maxPendingPaths)
    : m_settleTime(settleTime), m_openWriterQuietTime(openWriterQuietTime), m_maxPendingPaths(maxPendingPaths)
{
}

CPFileWatcher::~CPFileWatcher()
{
    Stop();
}

void CPFileWatcher::Stop()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_root.clear();
    m_rootWatch = -1;
    m_folderOfWatch.clear();
    m_watchOfFolder.clear();
    m_pending.clear();
    m_overflow = false;
    m_eventsLost = false;
}

bool CPFileWatcher::Start(const std::string& root, std::string& error)
{
    Stop();
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(root, ec).type();
    if (type != std::filesystem::file_type::directory)
    {
        error = "can't watch \"" + root + "\": " +
                (type == std::filesystem::file_type::not_found ? std::string("no such folder")
                 : ec                                          ? ec.message()
                                                               : std::string("not a folder"));
        return false;
    }
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
    {
        error = std::string("can't watch files: ") + std::strerror(errno);
        return false;
    }
    // Absolute, so that a change of the current folder later changes nothing.
    m_root = std::filesystem::absolute(root, ec).string();
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    if (!WatchTree("", false, PTime{}, error) || !m_watchOfFolder.contains(""))
    {
        if (error.empty())
            error = "can't watch \"" + root + "\": it went away";
        Stop();
        return false;
    }
    m_rootWatch = m_watchOfFolder[""];
    m_buffer.resize(kReadBufferSize);
    return true;
}

std::string CPFileWatcher::FullPath(const std::string& relative) const
{
    if (relative.empty())
        return m_root;
    return m_root == "/" ? "/" + relative : m_root + "/" + relative;
}

bool CPFileWatcher::WatchFolder(const std::string& folder, std::string& error)
{
    const std::string path = FullPath(folder);
    // The root may be a link to the game folder; a link below it is a file to the watch, never a folder.
    const int wd = inotify_add_watch(m_fd, path.c_str(), kFolderMask | (folder.empty() ? 0 : IN_DONT_FOLLOW));
    if (wd < 0)
    {
        // A folder that went away again, or was replaced by a file, leaves nothing to watch.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = "can't watch \"" + path + "\": " +
                (errno == ENOSPC ? std::string("too many folders for inotify (fs.inotify.max_user_watches)")
                                 : std::string(std::strerror(errno)));
        return false;
    }
    // The same folder under another name (it moved while events were lost), or another folder under this
    // name.
    if (auto old = m_folderOfWatch.find(wd); old != m_folderOfWatch.end() && old->second != folder)
        m_watchOfFolder.erase(old->second);
    if (auto old = m_watchOfFolder.find(folder); old != m_watchOfFolder.end() && old->second != wd)
    {
        inotify_rm_watch(m_fd, old->second);
        m_folderOfWatch.erase(old->second);
    }
    m_folderOfWatch[wd] = folder;
    m_watchOfFolder[folder] = wd;
    return true;
}

bool CPFileWatcher::WatchTree(const std::string& folder, bool filesChanged, PTime now, std::string& error)
{
    // The watch comes before the listing: a file made in between is then both listed and seen by inotify,
    // never neither.
    std::vector<std::string> folders{folder};
    while (!folders.empty())
    {
        const std::string current = std::move(folders.back());
        folders.pop_back();
        if (!WatchFolder(current, error))
            return false;
        std::error_code ec;
        std::filesystem::directory_iterator it(FullPath(current), ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        {
            const std::string path = JoinPath(current, it->path().filename().string());
            std::error_code statusError;
            // Links to folders are not followed: a link back up the tree would never end.
            if (it->symlink_status(statusError).type() == std::filesystem::file_type::directory)
                folders.push_back(path);
            else if (filesChanged && !m_overflow)
                Touch(path, PState::Complete, true, now);
        }
    }
    return true;
}

void CPFileWatcher::DropTree(const std::string& folder)
{
    EraseTree(m_watchOfFolder, folder,
              [this](const std::pair<const std::string, int>& entry)
              {
                  inotify_rm_watch(m_fd, entry.second);
                  m_folderOfWatch.erase(entry.second);
              });
    EraseTree(m_pending, folder, [](const auto&) {});
    if (folder.empty())
        m_rootWatch = -1;
}

void CPFileWatcher::Touch(const std::string& path, PState state, bool appeared, PTime now)
{
    auto it = m_pending.find(path);
    if (it == m_pending.end())
    {
        if (m_pending.size() >= m_maxPendingPaths)
        {
            EnterOverflow(now, false);
            return;
        }
        it = m_pending.emplace(path, PPending{state, appeared, now, 0}).first;
    }
    PPending& pending = it->second;
    if (state == PState::Gone && pending.appeared)
    {
        // A temporary written and renamed away, or deleted, before it settled.
        m_pending.erase(it);
        return;
    }
    pending.state = state;
    pending.lastTime = now;
    pending.order = m_nextOrder++;
}

void CPFileWatcher::EnterOverflow(PTime now, bool eventsLost)
{
    m_pending.clear();
    m_overflow = true;
    m_eventsLost = m_eventsLost || eventsLost;
    m_lastEventTime = now;
}

void CPFileWatcher::Resync()
{
    if (m_rootWatch < 0)
        return;
    std::string error;
    if (!WatchTree("", false, PTime{}, error))
        LogMessage(kLogError, "%s", error.c_str());
    std::vector<std::string> gone;
    for (const auto& [folder, wd] : m_watchOfFolder)
    {
        std::error_code ec;
        if (std::filesystem::symlink_status(FullPath(folder), ec).type() !=
            std::filesystem::file_type::directory)
            gone.push_back(folder);
    }
    for (const std::string& folder : gone)
        DropTree(folder);
}

void CPFileWatcher::HandleEvent(int wd, uint32_t mask, std::string_view name, PTime now)
{
    m_lastEventTime = now;
    if (mask & IN_Q_OVERFLOW)
    {
        EnterOverflow(now, true);
        return;
    }
    auto watch = m_folderOfWatch.find(wd);
    if (watch == m_folderOfWatch.end())
        return; // a watch dropped already; its last events still come
    const std::string folder = watch->second;
    if (wd == m_rootWatch && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)))
    {
        // Nothing below the root can be told any more: everything else waiting is dropped.
        DropTree("");
        m_overflow = false;
        m_eventsLost = false;
        Touch("", PState::FolderGone, false, now);
        return;
    }
    if (mask & IN_IGNORED)
    {
        m_folderOfWatch.erase(watch);
        if (auto it = m_watchOfFolder.find(folder); it != m_watchOfFolder.end() && it->second == wd)
            m_watchOfFolder.erase(it);
        return;
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return;
    const std::string path = JoinPath(folder, name);
    if (mask & IN_ISDIR)
    {
        if (mask & (IN_CREATE | IN_MOVED_TO))
        {
            // A folder back before its end was answered simply goes on being watched.
            if (auto it = m_pending.find(path);
                it != m_pending.end() && it->second.state == PState::FolderGone)
                m_pending.erase(it);
            std::string error;
            if (!WatchTree(path, true, now, error))
                LogMessage(kLogError, "%s", error.c_str());
        }
        else if (mask & (IN_DELETE | IN_MOVED_FROM))
        {
            DropTree(path);
            if (!m_overflow)
                Touch(path, PState::FolderGone, false, now);
        }
        return;
    }
    if (m_overflow)
        return;
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
        Touch(path, PState::Complete, (mask & IN_MOVED_TO) != 0, now);
    else if (mask & (IN_DELETE | IN_MOVED_FROM))
        Touch(path, PState::Gone, false, now);
    else if (mask & (IN_CREATE | IN_MODIFY))
        Touch(path, PState::Writing, (mask & IN_CREATE) != 0, now);
}

void CPFileWatcher::ReadEvents(PTime now)
{
    for (int reads = 0; reads < kMaxReadsPerPoll && m_fd >= 0; ++reads)
    {
        const ssize_t count = read(m_fd, m_buffer.data(), m_buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // EAGAIN: nothing more queued
        m_records.clear();
        const bool whole =
            SplitInotifyRecords(std::span(m_buffer.data(), static_cast<size_t>(count)), m_records);
        for (const PInotifyRecord& record : m_records)
            HandleEvent(record.wd, record.mask, record.name, now);
        if (!whole)
            EnterOverflow(now, true);
    }
}

std::vector<PFileChange> CPFileWatcher::Poll(PTime now)
{
    std::vector<PFileChange> changes;
    if (m_fd < 0)
        return changes;
    ReadEvents(now);
    if (m_overflow)
    {
        // One Overflow once the burst is over, so that the caller reloads everything once.
        if (now - m_lastEventTime < m_settleTime)
            return changes;
        if (m_eventsLost)
            Resync();
        m_overflow = false;
        m_eventsLost = false;
        changes.push_back({PFileChange::PKind::Overflow, {}});
        return changes;
    }
    std::vector<std::pair<uint64_t, std::map<std::string, PPending>::iterator>> ready;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
    {
        const PPending& pending = it->second;
        const auto quiet = now - pending.lastTime;
        if (quiet >= (pending.state == PState::Writing ? m_openWriterQuietTime : m_settleTime))
            ready.emplace_back(pending.order, it);
    }
    std::sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    changes.reserve(ready.size());
    for (const auto& [order, it] : ready)
    {
        switch (it->second.state)
        {
        case PState::Writing:
        case PState::Complete:
            changes.push_back({PFileChange::PKind::Changed, it->first});
            break;
        case PState::Gone:
            changes.push_back({PFileChange::PKind::Deleted, it->first});
            break;
        case PState::FolderGone:
            changes.push_back({PFileChange::PKind::WatchEnded, it->first});
            break;
        }
        m_pending.erase(it);
    }
    return changes;
}
