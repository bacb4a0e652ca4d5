#include "files/DiskPath.h"
#include "files/Archive.h"

#include "core/Log.h"         // Required for: LogMessage()
#include "core/Strings.h"     // Required for: AsciiLowered()
#include "files/FileReader.h" // Required for: LoadLittleU32()
#include "files/Scramble.h"   // Required for: Unscramble()

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring> // Required for: std::strerror
#include <unordered_map>
#include <unordered_set>

namespace
{
std::unordered_map<std::string, PArchiveFile> g_archiveIndex;
// The keys whose twin on the disk has been looked for since the index was built.
std::unordered_set<std::string> g_shadowChecked;

// Reads little-endian fields from a buffer; once a read would cross the end, every later read fails.
class CPByteCursor
{
public:
    CPByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadInt(int32_t& value)
    {
        if (m_size - m_pos < 4)
            return false;
        value = static_cast<int32_t>(LoadLittleU32(m_data + m_pos));
        m_pos += 4;
        return true;
    }

    bool ReadBytes(size_t n, std::string& out)
    {
        if (m_size - m_pos < n)
            return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// An open folder while parsing: its entry, how many children are still to come and its path length.
struct PFolderFrame
{
    int32_t index;
    int32_t remaining;
    size_t pathLength;
};

// Forgets the archive and says why it can't be read, naming the file for a modder.
PStatus FailOpen(int fd, const char* why)
{
    if (fd >= 0)
        close(fd);
    g_archiveIndex.clear();
    g_shadowChecked.clear();
    LogMessage(kLogError, "Cannot read game archive %s: %s\n", kGameArchiveName, why);
    return P_FAIL;
}
} // namespace

bool ParseArchiveDirectory(const uint8_t* data, size_t size, std::vector<PArchiveEntry>& entries)
{
    entries.clear();
    CPByteCursor cursor(data, size);
    // The parse walks the tree with an explicit stack, so nesting depth costs heap, never the call stack.
    std::vector<PFolderFrame> open;
    do
    {
        PArchiveEntry entry;
        size_t parentLength = 0;
        if (!open.empty())
        {
            PFolderFrame& frame = open.back();
            --frame.remaining;
            entry.parent = frame.index;
            parentLength = frame.pathLength + 1;
        }

        int32_t nameLength = 0;
        if (!cursor.ReadInt(nameLength) || nameLength < 0 ||
            parentLength + static_cast<size_t>(nameLength) > kMaxArchiveKeyLength ||
            !cursor.ReadBytes(static_cast<size_t>(nameLength), entry.name) || !cursor.ReadInt(entry.offset) ||
            !cursor.ReadInt(entry.size) || !cursor.ReadInt(entry.count))
        {
            entries.clear();
            return false;
        }

        const size_t pathLength = parentLength + static_cast<size_t>(nameLength);
        const bool folder = entry.IsFolder();
        const int32_t children = entry.count;
        entries.push_back(std::move(entry));
        if (folder && children > 0)
            open.push_back({static_cast<int32_t>(entries.size() - 1), children, pathLength});

        while (!open.empty() && open.back().remaining == 0)
            open.pop_back();
    } while (!open.empty());
    return true;
}

bool ParseArchive(const uint8_t* data, size_t size, PArchiveDirectory& directory)
{
    directory = {};
    if (size < kArchiveHeaderSize || LoadLittleU32(data) != kArchiveMagic)
        return false;
    const uint32_t directorySize = LoadLittleU32(data + 4);
    if (directorySize > size - kArchiveHeaderSize)
        return false;
    std::vector<uint8_t> plain(data + kArchiveHeaderSize, data + kArchiveHeaderSize + directorySize);
    Unscramble(plain.data(), plain.size());
    if (!ParseArchiveDirectory(plain.data(), plain.size(), directory.entries))
        return false;
    directory.directorySize = directorySize;
    return true;
}

std::string ArchiveEntryPath(const std::vector<PArchiveEntry>& entries, size_t index)
{
    // Parents always come before their children, which also rules out cycles.
    std::vector<size_t> chain{index};
    for (int32_t parent = entries[index].parent; parent >= 0 && static_cast<size_t>(parent) < chain.back();
         parent = entries[static_cast<size_t>(parent)].parent)
        chain.push_back(static_cast<size_t>(parent));
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (it != chain.rbegin())
            path += '\\';
        path += entries[*it].name;
    }
    return path;
}

std::string ArchiveEntryKey(const std::vector<PArchiveEntry>& entries, size_t index)
{
    return AsciiLowered(ArchiveEntryPath(entries, index));
}

bool ArchiveFileInBounds(const PArchiveDirectory& directory, const PArchiveEntry& entry, uint64_t archiveSize)
{
    if (entry.IsFolder() || entry.size < 0)
        return false;
    const uint64_t start = static_cast<uint64_t>(directory.DataBase()) + static_cast<uint64_t>(entry.offset);
    return start <= archiveSize && static_cast<uint64_t>(entry.size) <= archiveSize - start;
}

PStatus OpenGameArchive()
{
    g_archiveIndex.clear();
    g_shadowChecked.clear();
    const int fd = open(kGameArchiveName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailOpen(fd, std::strerror(errno));
    struct stat info = {};
    // The header and then the directory, read into one buffer for ParseArchive.
    std::vector<uint8_t> bytes(kArchiveHeaderSize);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return FailOpen(fd, "not a regular file");
    if (!ReadFileAt(fd, bytes.data(), bytes.size(), 0) || LoadLittleU32(bytes.data()) != kArchiveMagic)
        return FailOpen(fd, "not a game archive (no archive header)");

    // The directory size is checked against the file before anything is allocated for it.
    const uint32_t directorySize = LoadLittleU32(bytes.data() + 4);
    if (static_cast<uint64_t>(directorySize) > static_cast<uint64_t>(info.st_size) - kArchiveHeaderSize)
        return FailOpen(fd, "cut short (its directory runs past the end of the file)");
    bytes.resize(kArchiveHeaderSize + directorySize);
    if (!ReadFileAt(fd, bytes.data() + kArchiveHeaderSize, directorySize,
                    static_cast<off_t>(kArchiveHeaderSize)))
        return FailOpen(fd, "its directory can't be read");
    close(fd);

    PArchiveDirectory directory;
    if (!ParseArchive(bytes.data(), bytes.size(), directory))
        return FailOpen(-1, "its directory is damaged");
    const std::vector<PArchiveEntry>& entries = directory.entries;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].IsFolder())
            continue;
        // A later entry with the same key replaces the earlier one.
        g_archiveIndex[ArchiveEntryKey(entries, i)] = {directory.DataBase() + entries[i].offset,
                                                       entries[i].size};
    }
    return P_OK;
}

void CloseGameArchive()
{
    g_archiveIndex.clear();
    g_shadowChecked.clear();
}

const PArchiveFile* FindArchiveFile(const std::string& loweredKey)
{
    const auto it = g_archiveIndex.find(loweredKey);
    return it == g_archiveIndex.end() ? nullptr : &it->second;
}

void NoteShadowedDiskFile(const std::string& loweredKey)
{
    if (g_archiveIndex.count(loweredKey) == 0 || !g_shadowChecked.insert(loweredKey).second)
        return;
    const std::string diskPath = ResolveDiskPath(loweredKey);
    if (IsDiskFile(diskPath))
        LogMessage(kLogFormat, "%s on the disk is not read: %s holds %s and is read first\n",
                   diskPath.c_str(), kGameArchiveName, loweredKey.c_str());
}

size_t GetArchiveFileCount()
{
    return g_archiveIndex.size();
}
