// The file watcher answers each save of a file once, after the file is complete, however the editor saved it;
// removed files and folders once; and a flood of changes as one Overflow, in bounded memory. The events come
// from the kernel for real files in a scratch folder; the time is the test's own.

#include "platform/FileWatcher.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>       // Required for: open()
#include <sys/inotify.h> // Required for: inotify_event
#include <unistd.h>      // Required for: write(), close(), fcntl()

#include <algorithm>
#include <chrono>
#include <cstddef> // Required for: offsetof
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace
{
// Drives CPFileWatcher over a real tree in a scratch folder and checks what Poll answers at times
// the test chooses. Each time is a millisecond offset from kEpoch, which is a fixed base an hour
// past the steady clock's zero. A path is answered kFileSettleTime after the poll that read its
// last event; while a writer keeps the file open, it is answered after the close or after
// kOpenWriterQuietTime. Describe flattens each change to a line so that results compare as string
// lists, and Settle checks that a batch comes exactly at the settle time and never again. The last
// group feeds SplitInotifyRecords hand-made bytes laid out as an inotify read.
const std::chrono::steady_clock::time_point kEpoch =
    std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
// These counts are used below as millisecond offsets from kEpoch.
constexpr int kSettle = static_cast<int>(kFileSettleTime.count());
constexpr int kQuiet = static_cast<int>(kOpenWriterQuietTime.count());

// WatchEnded with no path is the root's own watch ending. Overflow is joined to any path without a
// space, and the tests expect a bare "Overflow".
std::string Describe(const PFileChange& change)
{
    switch (change.kind)
    {
    case PFileChange::PKind::Changed:
        return "Changed " + change.path;
    case PFileChange::PKind::Deleted:
        return "Deleted " + change.path;
    case PFileChange::PKind::WatchEnded:
        return change.path.empty() ? "WatchEnded" : "WatchEnded " + change.path;
    case PFileChange::PKind::Overflow:
        return "Overflow" + change.path;
    }
    return "?";
}

using PLines = std::vector<std::string>;

// Sorting both sides lets cases whose changes may come in any order compare exactly, duplicates
// included.
PLines Sorted(PLines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Writes `chunks` into the file at `path` through one descriptor opened with O_TRUNC (created when missing),
// and closes it unless `keepOpen`; answers the descriptor when kept open.
int WriteInPlace(const fs::path& path, const std::vector<std::string>& chunks, bool keepOpen = false)
{
    // O_TRUNC rewrites the existing file in place, unlike the rename cases, and each chunk is a
    // separate write.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    for (const std::string& chunk : chunks)
        EXPECT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    if (keepOpen)
        return fd;
    close(fd);
    // Returning -1 tells the caller that no descriptor is left open.
    return -1;
}

class FileWatcherTest : public CPScratchDirTest
{
protected:
    // The game folder: Data/Textures/ship.tga, Data/Textures/Deep/rock.tga, Data/Scripts/level.lua; beside it
    // a folder outside the watch.
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        // The watched root and its sibling lie side by side in the scratch folder, so a move into
        // m_outside takes a path out of the watched tree.
        m_root = m_dir / "game";
        m_outside = m_dir / "outside";
        MakeTree();
    }

    // Makes the folders afresh.
    void MakeTree()
    {
        // Both folders are removed first, because earlier cases in a loop move, delete or add
        // files and folders.
        fs::remove_all(m_root);
        fs::remove_all(m_outside);
        WriteDiskFile(m_root / "Data/Textures/ship.tga", "old ship");
        WriteDiskFile(m_root / "Data/Textures/Deep/rock.tga", "old rock");
        WriteDiskFile(m_root / "Data/Scripts/level.lua", "-- old");
        fs::create_directories(m_outside);
    }

    void Start(CPFileWatcher& watcher)
    {
        std::string error;
        // A fatal assertion in a void helper ends only the helper, so a failed Start is reported
        // but the calling test goes on.
        ASSERT_TRUE(watcher.Start(m_root.string(), error)) << error;
        EXPECT_EQ(error, "");
    }

    static PLines PollAt(CPFileWatcher& watcher, int ms)
    {
        PLines lines;
        // Callers keep poll times rising from one call to the next; later phases start at offsets
        // such as 100 * kQuiet for this reason.
        for (const PFileChange& change : watcher.Poll(kEpoch + milliseconds(ms)))
            lines.push_back(Describe(change));
        return lines;
    }

    // Reads what the last operations queued at `ms` and answers what comes once they settled; nothing may
    // come before, nor after.
    static PLines Settle(CPFileWatcher& watcher, int ms)
    {
        EXPECT_EQ(PollAt(watcher, ms), PLines{});
        // With ms 0, nothing comes at 0 or at kSettle - 1, the batch comes at kSettle, and nothing
        // more comes by 10 * kQuiet. So each change is answered exactly once, and no held writer
        // is answered later.
        EXPECT_EQ(PollAt(watcher, ms + kSettle - 1), PLines{});
        PLines lines = PollAt(watcher, ms + kSettle);
        EXPECT_EQ(PollAt(watcher, ms + 10 * kQuiet), PLines{});
        return lines;
    }

    fs::path m_root;
    fs::path m_outside;
};

struct PSequenceCase
{
    const char* name;
    // act gets the watched root and the outside folder, and makes its changes between Start and
    // the first poll.
    std::function<void(const fs::path& root, const fs::path& outside)> act;
    PLines expected; // in any order
    // Written after the changes settled (relative to the scratch folder, empty for none), and what that
    // gives.
    std::string probe = "";
    PLines probeExpected = {};
};

TEST_F(FileWatcherTest, EachWayOfChangingFilesAndFoldersIsAnsweredOnceWhenSettled)
{
    const PLines ship = {"Changed Data/Textures/ship.tga"};
    // Cases with a probe then check the watch itself. A folder rebuilt where a removed one was is
    // watched again, and a folder moved out is not. A folder renamed or moved in is answered file
    // by file and is then watched under its new path.
    const PSequenceCase cases[] = {
        {"write in place in several writes",
         [](const fs::path& root, const fs::path&) {
             // Three writes through one descriptor must still give one change.
             WriteInPlace(root / "Data/Textures/ship.tga", {"new ", "ship ", "bytes"});
         },
         ship},
        {"temporary renamed over",
         [](const fs::path& root, const fs::path&)
         {
             // The temporary name is never answered, only the name it is renamed to.
             WriteDiskFile(root / "Data/Textures/ship.tga.tmp", "new ship");
             fs::rename(root / "Data/Textures/ship.tga.tmp", root / "Data/Textures/ship.tga");
         },
         ship},
        {"probe file made and removed, backup renamed aside, new file, backup removed",
         [](const fs::path& root, const fs::path&)
         {
             const fs::path dir = root / "Data/Textures";
             // The scratch file 4913 comes and goes before settling, and the backup name never
             // shows. ship.tga is absent between the rename and the new write, yet the result is
             // one Changed and no Deleted.
             WriteDiskFile(dir / "4913", "");
             fs::remove(dir / "4913");
             fs::rename(dir / "ship.tga", dir / "ship.tga~");
             WriteInPlace(dir / "ship.tga", {"new ship"});
             fs::remove(dir / "ship.tga~");
         },
         ship},
        {"swap file beside it",
         [](const fs::path& root, const fs::path&)
         {
             const fs::path dir = root / "Data/Textures";
             // The hidden swap file is made and removed before settling, so only ship.tga is
             // answered.
             WriteDiskFile(dir / ".ship.tga.swp", "swap");
             WriteInPlace(dir / "ship.tga", {"new ship"});
             fs::remove(dir / ".ship.tga.swp");
         },
         ship},
        {"delete then create",
         [](const fs::path& root, const fs::path&)
         {
             // A delete followed by a create within the settle time is answered as Changed.
             fs::remove(root / "Data/Textures/ship.tga");
             WriteDiskFile(root / "Data/Textures/ship.tga", "new ship");
         },
         ship},
        {"burst of saves",
         [](const fs::path& root, const fs::path&)
         {
             // Three saves before settling merge into one Changed.
             for (const char* bytes : {"one", "two", "three"})
                 WriteDiskFile(root / "Data/Textures/ship.tga", bytes);
         },
         ship},
        {"new file by a temporary",
         [](const fs::path& root, const fs::path&)
         {
             WriteDiskFile(root / "Data/Textures/new.tga.tmp", "new");
             fs::rename(root / "Data/Textures/new.tga.tmp", root / "Data/Textures/new.tga");
         },
         {"Changed Data/Textures/new.tga"}},
        {"temporary made and removed",
         [](const fs::path& root, const fs::path&)
         {
             // Nothing is expected: the file existed neither before the changes nor when they
             // settle.
             WriteDiskFile(root / "Data/Textures/4913", "");
             fs::remove(root / "Data/Textures/4913");
         },
         {}},
        {"deleted",
         [](const fs::path& root, const fs::path&) { fs::remove(root / "Data/Textures/ship.tga"); },
         {"Deleted Data/Textures/ship.tga"}},
        {"moved out of the tree",
         [](const fs::path& root, const fs::path& outside)
         { fs::rename(root / "Data/Textures/ship.tga", outside / "ship.tga"); },
         {"Deleted Data/Textures/ship.tga"}},
        {"renamed",
         [](const fs::path& root, const fs::path&)
         { fs::rename(root / "Data/Textures/ship.tga", root / "Data/Textures/hull.tga"); },
         {"Deleted Data/Textures/ship.tga", "Changed Data/Textures/hull.tga"}},
        {"folder removed",
         [](const fs::path& root, const fs::path&) { fs::remove_all(root / "Data/Textures"); },
         {"WatchEnded Data/Textures"},
         "game/Data/Textures/Deep/rock.tga",
         {"Changed Data/Textures/Deep/rock.tga"}},
        {"folder moved out of the tree",
         [](const fs::path& root, const fs::path& outside)
         { fs::rename(root / "Data/Textures", outside / "Textures"); },
         {"WatchEnded Data/Textures"},
         "outside/Textures/Deep/rock.tga",
         {}},
        {"folder renamed",
         [](const fs::path& root, const fs::path&)
         { fs::rename(root / "Data/Textures", root / "Data/Pictures"); },
         {"WatchEnded Data/Textures", "Changed Data/Pictures/ship.tga",
          "Changed Data/Pictures/Deep/rock.tga"},
         "game/Data/Pictures/Deep/rock.tga",
         {"Changed Data/Pictures/Deep/rock.tga"}},
        {"folder moved out and back",
         [](const fs::path& root, const fs::path& outside)
         {
             // Moving the folder out and straight back gives no WatchEnded. Its files come back as
             // Changed, and it is watched again.
             fs::rename(root / "Data/Textures", outside / "Textures");
             fs::rename(outside / "Textures", root / "Data/Textures");
         },
         {"Changed Data/Textures/ship.tga", "Changed Data/Textures/Deep/rock.tga"},
         "game/Data/Textures/Deep/rock.tga",
         {"Changed Data/Textures/Deep/rock.tga"}},
        {"folders made with a file",
         [](const fs::path& root, const fs::path&) { WriteDiskFile(root / "Data/New/Sub/a.tga", "a"); },
         {"Changed Data/New/Sub/a.tga"},
         "game/Data/New/Sub/b.tga",
         {"Changed Data/New/Sub/b.tga"}},
        {"folder moved in from outside",
         [](const fs::path& root, const fs::path& outside)
         {
             // The folder is filled outside the watch, so its file is known only through the move;
             // it is still answered as Changed.
             WriteDiskFile(outside / "Mod/Sub/a.tga", "a");
             fs::rename(outside / "Mod", root / "Data/Mod");
         },
         {"Changed Data/Mod/Sub/a.tga"},
         "game/Data/Mod/Sub/b.tga",
         {"Changed Data/Mod/Sub/b.tga"}},
        {"the root removed",
         [](const fs::path& root, const fs::path&) { fs::remove_all(root); },
         {"WatchEnded"},
         "game/Data/a.tga",
         {}},
    };
    for (const PSequenceCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets a new tree and a new watcher, so no event or watch carries over from the
        // case before.
        MakeTree();
        CPFileWatcher watcher;
        Start(watcher);
        test.act(m_root, m_outside);
        EXPECT_EQ(Sorted(Settle(watcher, 0)), Sorted(test.expected));
        if (!test.probe.empty())
        {
            WriteDiskFile(m_dir / test.probe, "probe");
            // The probe starts at 100 * kQuiet, well after every time polled for the changes.
            EXPECT_EQ(Settle(watcher, 100 * kQuiet), test.probeExpected);
        }
    }
}

TEST_F(FileWatcherTest, AFileStillOpenForWritingWaitsForItsClose)
{
    CPFileWatcher watcher;
    Start(watcher);
    // The file is left open after its first write, and the watcher holds it until the close,
    // however long the pause.
    const int fd = WriteInPlace(m_root / "Data/Textures/ship.tga", {"half "}, true);
    EXPECT_EQ(PollAt(watcher, 0), PLines{});
    EXPECT_EQ(PollAt(watcher, 10 * kSettle), PLines{}); // a pause between writes longer than the settle time
    ASSERT_EQ(write(fd, "ship", 4), 4);
    EXPECT_EQ(PollAt(watcher, 20 * kSettle), PLines{});
    close(fd);
    // Settling from 30 * kSettle, the close is read at that time and answered kSettle later, when
    // the file is complete.
    EXPECT_EQ(Settle(watcher, 30 * kSettle), PLines{"Changed Data/Textures/ship.tga"});
    EXPECT_EQ(ReadDiskFile(m_root / "Data/Textures/ship.tga"), "half ship");
}

TEST_F(FileWatcherTest, AWriterThatNeverClosesIsAnsweredOnceQuiet)
{
    CPFileWatcher watcher;
    Start(watcher);
    const int fd = WriteInPlace(m_root / "Data/Textures/ship.tga", {"never closed"}, true);
    EXPECT_EQ(PollAt(watcher, 0), PLines{});
    // The change is answered exactly kQuiet after the poll that read the write, and only once,
    // though the descriptor stays open until the end.
    EXPECT_EQ(PollAt(watcher, kQuiet - 1), PLines{});
    EXPECT_EQ(PollAt(watcher, kQuiet), PLines{"Changed Data/Textures/ship.tga"});
    EXPECT_EQ(PollAt(watcher, 10 * kQuiet), PLines{});
    close(fd);
}

TEST_F(FileWatcherTest, ChangesComeOldestFirstAndAPathOncePerCall)
{
    CPFileWatcher watcher;
    Start(watcher);
    // level.lua is read at 0, ship.tga and rock.tga at 10, and level.lua again at 20.
    WriteDiskFile(m_root / "Data/Scripts/level.lua", "-- one");
    EXPECT_EQ(PollAt(watcher, 0), PLines{});
    WriteDiskFile(m_root / "Data/Textures/ship.tga", "one");
    fs::remove(m_root / "Data/Textures/Deep/rock.tga");
    EXPECT_EQ(PollAt(watcher, 10), PLines{});
    WriteDiskFile(m_root / "Data/Scripts/level.lua", "-- two");
    // level.lua was touched last, so it settles last although it was first.
    EXPECT_EQ(PollAt(watcher, 20), PLines{});
    // Everything has settled by 1000 and comes in one call, with level.lua once although it was
    // written twice.
    EXPECT_EQ(PollAt(watcher, 1000),
              (PLines{"Changed Data/Textures/ship.tga", "Deleted Data/Textures/Deep/rock.tga",
                      "Changed Data/Scripts/level.lua"}));
}

TEST_F(FileWatcherTest, ARootGivenRelativeOrThroughALinkIsWatched)
{
    fs::create_directory_symlink(m_root, m_dir / "link");
    // The three roots are a relative link name, a relative name with a trailing slash, and an
    // absolute link path with a trailing slash. The relative names work only because the current
    // folder is m_dir here, and each pass sets it back to m_dir.
    for (const std::string& root : {std::string("link"), std::string("game/"), (m_dir / "link/").string()})
    {
        SCOPED_TRACE(root);
        CPFileWatcher watcher;
        std::string error;
        ASSERT_TRUE(watcher.Start(root, error)) << error;
        // The watch stays on the folder it started on when the current folder changes, folders made later
        // too.
        fs::current_path(m_outside);
        WriteDiskFile(m_root / "Data/Textures/ship.tga", "new ship");
        WriteDiskFile(m_root / "Data/New/a.tga", "a");
        EXPECT_EQ(Sorted(Settle(watcher, 0)),
                  (PLines{"Changed Data/New/a.tga", "Changed Data/Textures/ship.tga"}));
        fs::current_path(m_dir);
        // Data/New is removed so that the next pass makes it anew after its own Start.
        fs::remove_all(m_root / "Data/New");
    }
}

TEST_F(FileWatcherTest, StartFailsWithAReasonForARootThatCantBeWatched)
{
    WriteDiskFile(m_dir / "file", "not a folder");
    // An empty root fails as a folder that does not exist, and the error quotes the root as given.
    const std::pair<std::string, std::string> cases[] = {
        {(m_dir / "missing").string(), "no such folder"},
        {(m_dir / "file").string(), "not a folder"},
        {"", "no such folder"},
    };
    for (const auto& [root, reason] : cases)
    {
        SCOPED_TRACE(root);
        CPFileWatcher watcher;
        std::string error;
        EXPECT_FALSE(watcher.Start(root, error));
        EXPECT_EQ(error, "can't watch \"" + root + "\": " + reason);
        // A failed Start leaves no descriptor, and a Poll that answers nothing.
        EXPECT_EQ(watcher.GetDescriptor(), -1);
        EXPECT_TRUE(watcher.Poll(kEpoch).empty());
    }
}

TEST_F(FileWatcherTest, TheDescriptorIsClosedWithTheWatcher)
{
    int fd = -1;
    {
        CPFileWatcher watcher;
        EXPECT_EQ(watcher.GetDescriptor(), -1);
        Start(watcher);
        fd = watcher.GetDescriptor();
        ASSERT_GE(fd, 0);
        // F_GETFD succeeds only on an open descriptor, so -1 after the scope shows that the
        // destructor closed it.
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

struct PFloodCase
{
    const char* name;
    int files;
    int pollEvery; // files written between two polls; 0: no poll until all are written
    bool overflow; // one Overflow instead of the changes
};

TEST_F(FileWatcherTest, AFloodOfChangesIsCoalescedOrOneOverflowInBoundedMemory)
{
    // 3000 files polled every 100 stay under kMaxPendingPaths and are answered one by one. 10000
    // files polled the same way pass that cap, and 10000 unpolled files also overrun the kernel's
    // queue. Both overruns must give a single Overflow.
    const PFloodCase cases[] = {
        {"under the cap, polled as frames go", 3000, 100, false},
        {"over the cap, polled as frames go", 10000, 100, true},
        {"over what the kernel queues, not polled meanwhile", 10000, 0, true},
    };
    for (const PFloodCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        MakeTree();
        // The folder is there before the watch starts, so that each file written into it is an event.
        fs::create_directories(m_root / "Data/Flood");
        CPFileWatcher watcher;
        Start(watcher);
        PLines seen;
        int ms = 0;
        auto poll = [&]
        {
            const auto begin = std::chrono::steady_clock::now();
            for (const PFileChange& change : watcher.Poll(kEpoch + milliseconds(ms)))
                seen.push_back(Describe(change));
            // Generous for a sanitized build on a busy machine; a Poll that worked through an unbounded
            // backlog, or walked the tree, would take far longer.
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
            // The pending set must stay within kMaxPendingPaths after every Poll, whether it
            // overflowed or not.
            EXPECT_LE(watcher.GetPendingCount(), kMaxPendingPaths);
        };
        for (int i = 0; i < test.files; ++i)
        {
            WriteDiskFile(m_root / "Data/Flood" / (std::to_string(i) + ".dat"), "x");
            // With pollEvery 100, polls follow files 99, 199 and so on, each one ms after the
            // last, so 3000 files give 30 polls, up to ms 30. With 0, no poll runs during the
            // flood.
            if (test.pollEvery && i % test.pollEvery == test.pollEvery - 1)
            {
                poll();
                ms += 1;
            }
        }
        // A folder made at the end of the flood, when the kernel may have lost its event, is watched as well.
        WriteDiskFile(m_root / "Data/Late/a.dat", "a");
        // Three polls 10 * kQuiet apart let every pending path settle and be answered.
        for (int step = 0; step < 3; ++step, ms += 10 * kQuiet)
            poll();
        if (test.overflow)
        {
            // The result is exactly one line: after an Overflow, neither the flood nor
            // Data/Late/a.dat is answered path by path.
            EXPECT_EQ(seen, PLines{"Overflow"});
        }
        else
        {
            PLines expected = {"Changed Data/Late/a.dat"};
            for (int i = 0; i < test.files; ++i)
                expected.push_back("Changed Data/Flood/" + std::to_string(i) + ".dat");
            EXPECT_EQ(Sorted(seen), Sorted(expected));
        }
        WriteDiskFile(m_root / "Data/Late/b.dat", "b");
        // After the flood, with or without an Overflow, a new write is answered in the usual way.
        EXPECT_EQ(Settle(watcher, ms), PLines{"Changed Data/Late/b.dat"});
    }
}

// Bytes as one read of an inotify descriptor gives them: a header and `len` bytes of name.
void AppendRecord(std::vector<uint8_t>& bytes, int wd, uint32_t mask, std::string_view name, uint32_t len)
{
    // Value-initialised, so every field not set below is zero.
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.len = len;
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(header));
    std::memcpy(bytes.data() + at, &header, sizeof(header));
    // The name is cut to len and padded with zeros up to len. So len 0 adds no name bytes, and a
    // len longer than the name leaves zeros after it.
    std::string padded(name.substr(0, len));
    padded.resize(len, '\0');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
}

struct PSplitCase
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> make;
    // whole is what SplitInotifyRecords must return: true only when the bytes divide into whole
    // records.
    bool whole;
    PLines records; // "wd mask name"
};

TEST(FileWatcherRecordsTest, SplittingAReadKeepsToItsBytes)
{
    // Masks print as the numeric values of the inotify constants used. A name ends at its first
    // zero, or at len when it fills it. An incomplete trailing record makes the split fail, while
    // the records before it are kept.
    const PSplitCase cases[] = {
        {"nothing", [](std::vector<uint8_t>&) {}, true, {}},
        {"a name padded with zeros",
         [](std::vector<uint8_t>& b) { AppendRecord(b, 1, IN_MODIFY, "a.tga", 16); },
         true,
         {"1 2 a.tga"}},
        {"an event of the watched folder itself",
         [](std::vector<uint8_t>& b) { AppendRecord(b, 3, IN_DELETE_SELF, "", 0); },
         true,
         {"3 1024 "}},
        {"two records",
         [](std::vector<uint8_t>& b)
         {
             AppendRecord(b, 1, IN_CREATE, "a", 4);
             AppendRecord(b, 2, IN_CLOSE_WRITE, "bc", 4);
         },
         true,
         {"1 256 a", "2 8 bc"}},
        {"a name that fills its length without a zero",
         [](std::vector<uint8_t>& b) { AppendRecord(b, 1, IN_MODIFY, "abcd", 4); },
         true,
         {"1 2 abcd"}},
        {"a header cut short",
         [](std::vector<uint8_t>& b) { b.assign(sizeof(inotify_event) - 1, 0); },
         false,
         {}},
        {"a name running past the end",
         [](std::vector<uint8_t>& b)
         {
             AppendRecord(b, 1, IN_MODIFY, "a", 4);
             AppendRecord(b, 2, IN_MODIFY, "b", 16);
             // Dropping one byte leaves the second record's name one byte short.
             b.resize(b.size() - 1);
         },
         false,
         {"1 2 a"}},
        {"a length far past the end",
         [](std::vector<uint8_t>& b)
         {
             AppendRecord(b, 1, IN_MODIFY, "a", 4);
             const uint32_t huge = 0xFFFFFFF0u;
             // len is overwritten in place, so the only record claims far more name than the
             // buffer holds, and no record is returned.
             std::memcpy(b.data() + offsetof(inotify_event, len), &huge, sizeof(huge));
         },
         false,
         {}},
    };
    for (const PSplitCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> bytes;
        test.make(bytes);
        std::vector<PInotifyRecord> records;
        EXPECT_EQ(SplitInotifyRecords(bytes, records), test.whole);
        PLines lines;
        for (const PInotifyRecord& record : records)
            lines.push_back(std::to_string(record.wd) + " " + std::to_string(record.mask) + " " +
                            std::string(record.name));
        EXPECT_EQ(lines, test.records);
    }
}
} // namespace
