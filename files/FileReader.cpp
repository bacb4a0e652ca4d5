/*
 * CPFileReader loads one whole file into m_data and parses it with a cursor (m_position) and a
 * sticky overrun flag. Load resets both, looks the lower-cased path up in the archive index, and
 * falls back to the disk. Archive data is always unscrambled; disk data only when
 * m_scrambledOnDisk is set. Every typed read goes through Take, which either returns a pointer and
 * advances, or marks the overrun and jumps to the end. Read, ReadInt and ReadString turn that null
 * into zeros or an empty string.
 */
#include "files/FileReader.h"

#include "core/Log.h"       // Required for: LogMessage()
#include "core/Strings.h"   // Required for: AsciiLowered()
#include "files/Archive.h"  // Required for: FindArchiveFile(), NoteShadowedDiskFile(), kGameArchiveName
#include "files/DiskPath.h" // Required for: ResolveDiskPath()
#include "files/Scramble.h" // Required for: Unscramble()

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
// Lets GetData return a real address for empty data, so GetData() + 0 and GetText stay valid.
const uint8_t kNoData = 0;

} // namespace

CPFileReader::CPFileReader(std::string_view path, bool scrambledOnDisk)
    : m_path(AsciiLowered(path)), m_scrambledOnDisk(scrambledOnDisk)
{
}

PStatus CPFileReader::Load()
{
    // Reset before the lookup so a failed load leaves an empty reader, not the previous file's
    // data.
    m_data.clear();
    m_position = 0;
    m_overrun = false;
    if (const PArchiveFile* file = FindArchiveFile(m_path))
    {
        // Skipped in quiet loads, like the messages.
        if (!m_quiet)
            NoteShadowedDiskFile(m_path);
        return LoadFromArchive(file->offset, file->size);
    }
    return LoadFromDisk();
}

PStatus CPFileReader::LoadQuietly()
{
    // Kept in a member so that the nested LoadFromArchive and LoadFromDisk calls see it; cleared
    // afterwards, so later Loads log again.
    m_quiet = true;
    const PStatus status = Load();
    m_quiet = false;
    return status;
}

PStatus CPFileReader::LoadFromArchive(int64_t offset, int32_t size)
{
    // Each load opens and closes its own descriptor for the archive.
    const int fd = open(kGameArchiveName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (!m_quiet)
            LogMessage(kLogError, "File - %s not found\n", kGameArchiveName);
        return P_FAIL;
    }
    // The entry's size is checked against the archive's length before anything is allocated for it.
    struct stat info = {};
    // The subtraction form cannot overflow where offset + size could. With offset 100, size 50 and
    // a 120-byte archive, 50 > 20 is rejected.
    bool ok = fstat(fd, &info) == 0 && size >= 0 && offset >= 0 && offset <= info.st_size &&
              size <= info.st_size - offset;
    if (ok)
    {
        m_data.resize(static_cast<size_t>(size));
        ok = ReadFileAt(fd, m_data.data(), m_data.size(), static_cast<off_t>(offset));
    }
    close(fd);
    if (!ok)
    {
        m_data.clear();
        if (!m_quiet)
            LogMessage(kLogError, "Unknown error in file - %s\n", kGameArchiveName);
        return P_FAIL;
    }
    Unscramble(m_data.data(), m_data.size());
    return P_OK;
}

PStatus CPFileReader::LoadFromDisk()
{
    const std::string diskPath = ResolveDiskPath(m_path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file is then rejected
    // by the S_ISREG test.
    const int fd = diskPath.empty() ? -1 : open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info = {};
    // Only regular files count: a folder or a pipe of that name is no file to load.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (fd >= 0)
            close(fd);
        if (!m_quiet)
            LogMessage(kLogError, "File - %s not found\n", m_path.c_str());
        return P_FAIL;
    }
    // The cap keeps the size representable by GetDataSize's int32 and by the uint32 position.
    bool ok = info.st_size <= INT32_MAX;
    if (ok)
    {
        m_data.resize(static_cast<size_t>(info.st_size));
        ok = ReadFileAt(fd, m_data.data(), m_data.size(), 0);
    }
    close(fd);
    if (!ok)
    {
        m_data.clear();
        if (!m_quiet)
            LogMessage(kLogError, "Unknown error in file - %s\n", m_path.c_str());
        return P_FAIL;
    }
    if (m_scrambledOnDisk)
        Unscramble(m_data.data(), m_data.size());
    return P_OK;
}

void CPFileReader::LoadFromMemory(const void* bytes, size_t n)
{
    m_position = 0;
    m_overrun = false;
    // The same cap as for disk files; longer input is cut.
    n = std::min<size_t>(n, INT32_MAX);
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_data.assign(first, first + n);
}

const uint8_t* CPFileReader::GetData() const
{
    return m_data.empty() ? &kNoData : m_data.data();
}

std::string_view CPFileReader::GetText() const
{
    return {reinterpret_cast<const char*>(GetData()), m_data.size()};
}

std::vector<uint8_t> CPFileReader::TakeData()
{
    // The explicit clear below guarantees an empty vector, since a moved-from vector is only
    // valid, not necessarily empty.
    std::vector<uint8_t> data = std::move(m_data);
    m_data.clear();
    m_position = 0;
    m_overrun = false;
    return data;
}

const uint8_t* CPFileReader::Take(size_t n)
{
    // Comparing in size_t means any huge request, such as SIZE_MAX from Stop, fails.
    if (n > GetRemaining())
    {
        m_overrun = true;
        // Parking at the end leaves 0 bytes, so every later nonzero read overruns too.
        m_position = static_cast<uint32_t>(m_data.size());
        return nullptr;
    }
    const uint8_t* at = GetData() + m_position;
    // The cast cannot truncate, because n is at most the bytes left.
    m_position += static_cast<uint32_t>(n);
    return at;
}

void CPFileReader::Read(void* destination, size_t n)
{
    // With n of 0, neither Take nor memcpy runs: nothing is marked and `destination` is untouched.
    if (n == 0)
        return;
    if (const uint8_t* at = Take(n))
        std::memcpy(destination, at, n);
    else
        std::memset(destination, 0, n);
}

int32_t CPFileReader::ReadInt()
{
    const uint8_t* at = Take(4);
    if (!at)
        return 0;
    return static_cast<int32_t>(LoadLittleU32(at));
}

float CPFileReader::ReadFloat()
{
    const int32_t bits = ReadInt();
    float value = 0.0f;
    // An overrun gives bits 0, hence 0.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string CPFileReader::ReadString()
{
    const int32_t length = ReadInt();
    if (length < 0)
    {
        // A negative length marks corrupt data, so the rest of the buffer is given up.
        Stop();
        return {};
    }
    const uint8_t* at = Take(static_cast<size_t>(length));
    if (!at)
        return {};
    const auto* text = reinterpret_cast<const char*>(at);
    // All `length` bytes are consumed, but the string ends at the first zero. Length 8 with "abc"
    // and five zeros gives "abc" and advances 12 bytes in all.
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

void CPFileReader::Skip(size_t n)
{
    Take(n);
}

void CPFileReader::Stop()
{
    Take(SIZE_MAX);
}

bool CPFileReader::ReadCount(size_t recordBytes, int32_t& count)
{
    count = ReadInt();
    // The overrun flag is tested after ReadInt, so a failed count read (which answers 0) is not
    // taken as a real count of 0. Dividing avoids overflowing count * recordBytes. With 100 bytes
    // left and 12-byte records, at most 8 fit, so a count of 9 is rejected. A recordBytes of 0
    // skips the size test.
    if (m_overrun || count < 0 ||
        (recordBytes != 0 && static_cast<size_t>(count) > GetRemaining() / recordBytes))
    {
        count = 0;
        Stop();
        return false;
    }
    return true;
}
