/*
 * CPFileWriter collects bytes in m_buffer. Save resolves the target with ResolveDiskPathForWrite,
 * scrambles a copy if asked, and passes it to WriteFileAtomically. That function writes a fresh
 * "TARGET.PID.N.tmp" beside the target, fsyncs it, renames it over the target and fsyncs the
 * folder. RemoveStaleTemporaries finds leftovers of that naming through TemporaryOwner and deletes
 * those whose process has exited. MakeFolderFor and PrepareWrite create the missing parent folders
 * of absolute paths.
 */
#include "files/FileWriter.h"

#include "core/Log.h"       // Required for: LogMessage()
#include "files/DiskPath.h" // Required for: ResolveDiskPathForWrite(), IsDiskFolder()
#include "files/Scramble.h" // Required for: Scramble()

#include <dirent.h>
#include <fcntl.h>
#include <signal.h> // Required for: kill()
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
bool WriteAll(int fd, const uint8_t* bytes, size_t n)
{
    while (n > 0)
    {
        // EINTR is retried. A zero-byte write counts as failure so the loop cannot spin.
        const ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

// Creates a new temporary file beside `target`; answers its descriptor (or -1) and its name.
int CreateTemporary(const std::string& target, std::string& name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[48];
        // The process id separates processes, and the static counter separates saves within one
        // process.
        std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), counter++);
        name = target + suffix;
        // O_EXCL never reuses an existing file, such as one left by a killed save; on EEXIST the
        // next counter value is tried, up to 100 times.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any error other than EEXIST returns -1 at once, with errno kept.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes the folder holding `path`, so the rename itself survives a crash.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "save.dat" gives ".", "/x" gives "/" and "a/b" gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        // A failure here is not reported, since the rename has already happened.
        fsync(fd);
        close(fd);
    }
}
} // namespace

namespace
{
// The process id of a temporary's name "BASE.PID.N.tmp" for the file named `base`, or 0 if it isn't one.
long TemporaryOwner(std::string_view name, std::string_view base)
{
    constexpr std::string_view kEnd = ".tmp";
    // The name must be longer than base plus ".tmp", so the middle part is never empty.
    if (name.size() <= base.size() + kEnd.size() || name.substr(0, base.size()) != base ||
        name.substr(name.size() - kEnd.size()) != kEnd)
        return 0;
    // For base "game.sav", the name "game.sav.1234.7.tmp" leaves ".1234.7", which gives pid 1234.
    std::string_view middle = name.substr(base.size(), name.size() - base.size() - kEnd.size());
    // middle is ".PID.N"
    long pid = 0;
    int numbers = 0;
    while (!middle.empty())
    {
        if (middle[0] != '.' || middle.size() < 2)
            return 0;
        middle.remove_prefix(1);
        size_t digits = 0;
        long value = 0;
        // At most 10 digits are read per number; a longer run leaves a digit where '.' is expected
        // and is rejected.
        while (digits < middle.size() && middle[digits] >= '0' && middle[digits] <= '9' && digits < 10)
            value = value * 10 + (middle[digits++] - '0');
        // This rejects an empty number such as "..", and trailing characters that are not digits.
        if (digits == 0 || (digits < middle.size() && middle[digits] != '.'))
            return 0;
        if (numbers++ == 0)
            pid = value;
        middle.remove_prefix(digits);
    }
    // Exactly two numbers are required, and the pid must be positive and fit an int before it is
    // cast to pid_t.
    return numbers == 2 && pid > 0 && pid <= INT_MAX ? pid : 0;
}
} // namespace

int RemoveStaleTemporaries(std::string_view path)
{
    // Resolved the same way Save resolves it, so the base name matches the temporaries Save
    // creates.
    const std::string diskPath = ResolveDiskPathForWrite(path);
    const size_t slash = diskPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : diskPath.substr(0, slash);
    const std::string base = slash == std::string::npos ? diskPath : diskPath.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir))
    {
        const long pid = TemporaryOwner(entry->d_name, base);
        // The own process's temporaries may belong to a save still in progress.
        if (pid == 0 || pid == static_cast<long>(getpid()))
            continue;
        // Only a process that is gone can't finish its save; kill(pid, 0) asks without sending anything.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string name = folder + "/" + entry->d_name;
        struct stat info = {};
        // lstat does not follow a symbolic link of a matching name, so only regular files are
        // removed.
        if (lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(name.c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::string& diskPath, const void* bytes, size_t n)
{
    if (diskPath.empty())
        return false;
    std::string temporary;
    const int fd = CreateTemporary(diskPath, temporary);
    if (fd < 0)
        return false;

    struct stat old = {};
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(bytes), n);
    // The permission bits of an existing regular target are copied. A new file keeps the mode it
    // was created with.
    if (ok && stat(diskPath.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    // The contents reach the disk before the name points at them.
    ok = ok && fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is always released; a close error
    // also fails the save.
    ok = (close(fd) == 0) && ok;
    // rename replaces the target in one step within the same folder, so the target is either old
    // or new.
    ok = ok && rename(temporary.c_str(), diskPath.c_str()) == 0;
    if (!ok)
    {
        // errno is saved across the unlink so the caller sees the step that failed.
        const int cause = errno;
        unlink(temporary.c_str());
        errno = cause;
        return false;
    }
    SyncFolderOf(diskPath);
    return true;
}

CPFileWriter::CPFileWriter(std::string_view path, bool scramble) : m_path(path), m_scramble(scramble) {}

void CPFileWriter::Write(const void* bytes, size_t n)
{
    // With n of 0, nothing is appended and `bytes` is not touched.
    if (n == 0)
        return;
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_buffer.insert(m_buffer.end(), first, first + n);
}

void CPFileWriter::WriteInt(int32_t value)
{
    // The unsigned copy makes the shifts well defined for negatives: -2 is written as FE FF FF FF.
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    Write(bytes, sizeof bytes);
}

void CPFileWriter::WriteFloat(float value)
{
    int32_t bits = 0;
    // The float's bit pattern is written as an int, matching CPFileReader::ReadFloat.
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt(bits);
}

void CPFileWriter::WriteString(std::string_view text)
{
    // A length field holds at most INT32_MAX bytes; anything longer is cut there.
    const size_t n = std::min<size_t>(text.size(), INT32_MAX);
    WriteInt(static_cast<int32_t>(n));
    Write(text.data(), n);
}

PStatus CPFileWriter::Save()
{
    const std::string diskPath = ResolveDiskPathForWrite(m_path);
    bool ok;
    if (m_scramble)
    {
        // Scrambling a copy keeps m_buffer plain, so Save can be repeated.
        std::vector<uint8_t> scrambled = m_buffer;
        Scramble(scrambled.data(), scrambled.size());
        ok = WriteFileAtomically(diskPath, scrambled.data(), scrambled.size());
    }
    else
        ok = WriteFileAtomically(diskPath, m_buffer.data(), m_buffer.size());
    if (!ok)
    {
        // errno is saved because logging may change it.
        const int cause = errno;
        LogMessage(kLogError, "File - %s not found\n", m_path.c_str());
        errno = cause;
        return P_FAIL;
    }
    return P_OK;
}

bool MakeFolderFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // With no slash, or a slash only at index 0, there is no folder to create.
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = path.substr(0, slash);
    // Every prefix is created from the top down: "/a/b/c/f" makes "/a", then "/a/b", then
    // "/a/b/c". Starting the search at 1 skips the leading slash, so "/" itself is never passed to
    // mkdir.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1))
    {
        const std::string part = folder.substr(0, at);
        // EEXIST is also returned when a non-folder has the name, hence the closing IsDiskFolder
        // test.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    return IsDiskFolder(folder);
}

std::string PrepareWrite(const std::string& path)
{
    // A failure is only logged; the path is still returned, and the later write fails on its own.
    if (path.starts_with('/') && !MakeFolderFor(path))
        LogMessage(kLogError, "Cannot create the folder of %s\n", path.c_str());
    return path;
}
