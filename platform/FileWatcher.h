#pragma once
// Watching a folder tree for saved files (inotify). The caller polls once a frame and gets each saved file
// once, after it is complete: editors write in place, write a temporary and rename it over, or delete and
// create again, and each of these ends in one change of the file itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct PFileChange
{
    enum class PKind
    {
        Changed,    // the file was written, or appeared, and is complete
        Deleted,    // the file was removed or moved out of the tree, and did not come back
        WatchEnded, // the folder was removed or moved away; its files and folders are no longer watched
        Overflow,   // too many changes to tell apart: anything may have changed
    };
    PKind kind;
    // Relative to the watched root, '/'-separated ("Data/Textures/ship.tga"); for WatchEnded the folder
    // (empty for the root itself); empty for Overflow.
    std::string path;
};

// One record read from an inotify descriptor; `name` points into the buffer it was split from.
struct PInotifyRecord
{
    int wd;
    uint32_t mask;
    uint32_t cookie;
    std::string_view name; // without the padding zeros; empty for an event of the watched object itself
};

// Splits what one read of an inotify descriptor answered into its records. False when the bytes end inside a
// record or a record's name runs past them; the records before that point are still added.
bool SplitInotifyRecords(std::span<const uint8_t> bytes, std::vector<PInotifyRecord>& records);

// How long a path must stay untouched after its completing event before it is answered.
inline constexpr std::chrono::milliseconds kFileSettleTime{50};
// How long a file written but never closed must stay untouched before it is answered anyway.
inline constexpr std::chrono::milliseconds kOpenWriterQuietTime{1000};
// The most paths waiting to settle; beyond it the watcher answers one Overflow instead.
inline constexpr size_t kMaxPendingPaths = 4096;

class CPFileWatcher
{
public:
    explicit CPFileWatcher(std::chrono::milliseconds settleTime = kFileSettleTime,
                           std::chrono::milliseconds openWriterQuietTime = kOpenWriterQuietTime,
                           size_t maxPendingPaths = kMaxPendingPaths);
    ~CPFileWatcher();
    CPFileWatcher(const CPFileWatcher&) = delete;
    CPFileWatcher& operator=(const CPFileWatcher&) = delete;

    // Watches `root` and every folder below it (folders made later are watched as they appear, and the files
    // already in a folder that appears count as changed). False with a one-line reason on failure. A second
    // call drops the first watch.
    bool Start(const std::string& root, std::string& error);
    // Reads what inotify has queued (never blocks) and answers the changes that are complete, oldest first,
    // each path at most once per call. `now` is a steady-clock time (tests pass their own); the events read
    // count as having happened at `now`.
    std::vector<PFileChange> Poll(std::chrono::steady_clock::time_point now);
    std::vector<PFileChange> Poll() { return Poll(std::chrono::steady_clock::now()); }
    // The inotify descriptor (for a caller that wants to wait on it); -1 before Start.
    int GetDescriptor() const { return m_fd; }
    // The paths waiting to settle; never more than the cap given to the constructor.
    size_t GetPendingCount() const { return m_pending.size(); }

private:
    using PTime = std::chrono::steady_clock::time_point;

    // What the last events of a path say about it.
    enum class PState
    {
        Writing,    // written and still open
        Complete,   // closed after writing, or renamed in
        Gone,       // removed or renamed away
        FolderGone, // a watched folder removed or renamed away
    };
    struct PPending
    {
        PState state;
        bool appeared;  // the path did not exist when its first event came: a temporary leaves no trace
        PTime lastTime; // of the last event
        uint64_t order; // of the last event, for answering oldest first
    };

    void Stop();
    void ReadEvents(PTime now);
    void HandleEvent(int wd, uint32_t mask, std::string_view name, PTime now);
    // Watches `folder` (relative) and the folders below it; with `filesChanged` their files count as changed.
    // False with `error` set when a folder can't be watched.
    bool WatchTree(const std::string& folder, bool filesChanged, PTime now, std::string& error);
    bool WatchFolder(const std::string& folder, std::string& error);
    // Drops the watches of `folder` and the folders below it and whatever of theirs waits to settle.
    void DropTree(const std::string& folder);
    // Records an event of `path`; `appeared` says the event made it (it counts only for a path not waiting
    // yet).
    void Touch(const std::string& path, PState state, bool appeared, PTime now);
    void EnterOverflow(PTime now, bool eventsLost);
    // After the kernel lost events: watches every folder of the tree again and drops watches of folders gone.
    void Resync();
    std::string FullPath(const std::string& relative) const;

    std::chrono::milliseconds m_settleTime;
    std::chrono::milliseconds m_openWriterQuietTime;
    size_t m_maxPendingPaths;

    int m_fd = -1;
    std::string m_root;
    int m_rootWatch = -1;
    std::unordered_map<int, std::string> m_folderOfWatch; // watch descriptor -> relative folder
    std::map<std::string, int> m_watchOfFolder;           // relative folder -> watch descriptor
    std::map<std::string, PPending> m_pending;            // ordered, so a folder's paths are one range
    uint64_t m_nextOrder = 0;
    std::vector<uint8_t> m_buffer;         // one read of the descriptor
    std::vector<PInotifyRecord> m_records; // its records

    // Between an overflow and the quiet that ends it, events only keep the folder watches right.
    bool m_overflow = false;
    bool m_eventsLost = false;
    PTime m_lastEventTime{};
};
