/*
 * Maps game paths to disk paths and reads whole disk files. Backslashes become '/'. A path that
 * does not exist as given is then rebuilt one component at a time: an exact name is used if
 * present, otherwise the case-insensitive directory entry that comes first in byte order. Both
 * ResolveDiskPath and ResolveDiskPathForWrite stat the whole path first, so directories are
 * scanned only on a miss. The write variant resolves only the folder, and a new file name is kept
 * as given. IsDiskFile and IsDiskFolder take a disk path as is, without resolving it.
 */
#include "files/DiskPath.h"

#include <cerrno>
#include <fcntl.h>  // Required for: open()
#include <unistd.h> // Required for: pread(), close()

#include "core/Strings.h" // Required for: AsciiEqualsIgnoreCase()

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Any stat failure, such as a missing entry or a denied search permission, counts as absent; stat
// follows symbolic links.
bool Exists(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}

// `dir` joined with `name`; "" stands for the current directory.
std::string Join(const std::string& dir, std::string_view name)
{
    if (dir.empty())
        return std::string(name);
    // A trailing slash is not doubled: Join("/", "a") gives "/a", not "//a".
    if (dir.back() == '/')
        return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The entry of `dir` named `name`: exactly if it exists, else the first match without case in byte order.
// Answers false when there is none.
bool MatchComponent(const std::string& dir, std::string_view name, std::string& match)
{
    // The exact name is tried with one stat before reading the directory, so an exact entry always
    // wins.
    if (Exists(Join(dir, name)))
    {
        match = std::string(name);
        return true;
    }
    // The empty folder means the current directory, which opendir needs spelled ".".
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(handle))
    {
        const std::string_view candidate(entry->d_name);
        // The strict less-than keeps the smallest match whatever order readdir returns. For
        // "data", both "Data" and "DATA" match, and "DATA" is kept because 'A' (0x41) sorts before
        // 'a' (0x61).
        if (AsciiEqualsIgnoreCase(candidate, name) && (!found || candidate < match))
        {
            match = std::string(candidate);
            found = true;
        }
    }
    closedir(handle);
    return found;
}

// Uses `start <= size` so that a trailing slash yields a final empty part: "a//b/" gives "a", "",
// "b", "". The views point into `path`, which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Resolves the components of a '/'-separated path. Answers false, with `resolved` holding the
// unchanged path, as soon as a component has no match.
bool ResolveComponents(const std::string& path, std::string& resolved)
{
    const std::vector<std::string_view> parts = SplitComponents(path);
    // Splitting turns a leading slash into an empty first part that is skipped, so the root is put
    // back here.
    std::string out = path.starts_with('/') ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string_view part = parts[i];
        // Empty parts from leading, doubled or trailing slashes are dropped, so the result has
        // single separators and no trailing slash.
        if (part.empty())
            continue;
        std::string match;
        // "." and ".." are kept verbatim, with no directory scan.
        if (part == "." || part == "..")
            match = std::string(part);
        else if (!MatchComponent(out, part, match))
        {
            resolved = path;
            return false;
        }
        // The next component is searched inside the folder just matched. For "Data/Maps", "data"
        // is found first, and then "data" is scanned for "maps".
        out = Join(out, match);
    }
    resolved = out;
    return true;
}
} // namespace

std::string ToDiskSeparators(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string ResolveDiskPath(std::string_view path)
{
    const std::string disk = ToDiskSeparators(path);
    if (disk.empty() || Exists(disk))
        return disk;
    std::string resolved;
    // The result flag is ignored because on failure `resolved` holds the unchanged path, which is
    // then the answer.
    ResolveComponents(disk, resolved);
    return resolved;
}

std::string ResolveDiskPathForWrite(std::string_view path)
{
    const std::string disk = ToDiskSeparators(path);
    if (disk.empty() || Exists(disk))
        return disk;
    const size_t slash = disk.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(disk) : std::string_view(disk).substr(slash + 1);
    std::string dir;
    if (slash != std::string::npos)
    {
        // A slash at index 0 means the root; substr(0, 0) would give "", which Join treats as the
        // current directory.
        const std::string folder = slash == 0 ? "/" : disk.substr(0, slash);
        // A folder that cannot be matched returns the given path, so opening it fails as for any
        // missing folder.
        if (!ResolveComponents(folder, dir))
            return disk;
    }
    std::string match;
    // An existing file that differs only in case is reused, so the write replaces it rather than
    // creating a second one. An empty name, ".", ".." or no match keeps the given name.
    if (name.empty() || name == "." || name == ".." || !MatchComponent(dir, name, match))
        match = std::string(name);
    return Join(dir, match);
}

bool ReadFileAt(int fd, uint8_t* destination, size_t n, off_t offset)
{
    while (n > 0)
    {
        // The offset advances together with the destination, so each pread continues where the
        // last one stopped. EINTR is retried; 0, meaning the file ended early, fails like an
        // error.
        const ssize_t got = pread(fd, destination, n, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        destination += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

const char* ReadWholeDiskFile(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& bytes)
{
    // Cleared first, so every failure path leaves `bytes` empty.
    bytes.clear();
    const int fd = open(ResolveDiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "the file can't be opened";
    struct stat info = {};
    const char* problem = nullptr;
    // fstat on the open descriptor checks the very file that will be read. The size is used only
    // after the type check.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > maxBytes)
        problem = "the file is too large";
    else
    {
        // The size is checked against `maxBytes` before this resize, so an oversized file
        // allocates nothing. A file that shrank after fstat makes ReadFileAt fail.
        bytes.resize(static_cast<size_t>(info.st_size));
        if (!ReadFileAt(fd, bytes.data(), bytes.size(), 0))
            problem = "the file can't be read";
    }
    close(fd);
    if (problem)
        bytes.clear();
    return problem;
}

bool IsDiskFile(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDiskFolder(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
