/*
 * Parses a RIFF WAVE file from the disk or from a copied buffer. Open and OpenMemory reset the
 * reader and hand off to Prepare, which walks the chunks through ReadAt, fills m_format and
 * locates the data. ResetFile then sets m_dataLeft to the whole data, and Read copies from
 * m_dataOffset sequentially, counting it down. Every failure goes through Fail, which closes the
 * reader and keeps a problem text.
 */
#include "Sound/WaveReader.h"

#include "files/DiskPath.h"   // Required for: ResolveDiskPath(), ReadFileAt()
#include "files/FileReader.h" // Required for: LoadLittleU16(), LoadLittleU32()

#include <algorithm>
#include <cstring>
#include <fcntl.h>    // Required for: open()
#include <sys/stat.h> // Required for: fstat()
#include <unistd.h>   // Required for: close()

namespace
{
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kFormBytes = 12; // "RIFF", size, "WAVE"
constexpr uint32_t kFormatRecordBytes = 16;

// Compares exactly four bytes; p must have four readable.
bool IsId(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}
} // namespace

WaveReader::~WaveReader()
{
    Close();
}

// Leaves the reader as it was when constructed. shrink_to_fit also frees the copy of a memory
// file, and m_problem is emptied here, so only a Fail after the Close leaves text.
void WaveReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_fileSize = 0;
    m_open = false;
    m_format = PWaveFormat();
    m_dataOffset = 0;
    m_dataSize = 0;
    m_dataLeft = 0;
    m_problem = "";
}

// Close runs first, so the problem set afterwards survives it.
PStatus WaveReader::Fail(const char* problem)
{
    Close();
    m_problem = problem;
    return P_FAIL;
}

PStatus WaveReader::Open(std::string_view path)
{
    Close();
    // The descriptor stays open for the later reads; O_CLOEXEC keeps it out of child processes.
    m_fd = ::open(ResolveDiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (m_fd < 0)
        return Fail("the file can't be opened");
    // Only a regular file has an st_size that is its readable length.
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Fail("not a regular file");
    m_fileSize = static_cast<uint64_t>(info.st_size);
    return Prepare();
}

PStatus WaveReader::OpenMemory(const void* bytes, size_t n)
{
    Close();
    const auto* begin = static_cast<const uint8_t*>(bytes);
    m_memory.assign(begin, begin + n);
    // m_fd stays -1, which makes ReadAt copy from m_memory.
    m_fileSize = n;
    return Prepare();
}

bool WaveReader::ReadAt(uint64_t offset, void* destination, size_t n) const
{
    // Written as n > size - offset, so offset + n can't overflow. Example: size 100, offset 96, n
    // 8 fails because 8 > 4.
    if (offset > m_fileSize || n > m_fileSize - offset)
        return false;
    if (m_fd < 0)
    {
        std::memcpy(destination, m_memory.data() + offset, n);
        return true;
    }
    return ReadFileAt(m_fd, static_cast<uint8_t*>(destination), n, static_cast<off_t>(offset));
}

PStatus WaveReader::Prepare()
{
    uint8_t header[kFormBytes];
    if (!ReadAt(0, header, sizeof header) || !IsId(header, "RIFF") || !IsId(header + 8, "WAVE"))
        return Fail("not a RIFF WAVE file");
    // A RIFF size that claims more than the file holds ends the walk at the end of the file.
    const uint64_t riffEnd = std::min<uint64_t>(kChunkHeaderBytes + LoadLittleU32(header + 4), m_fileSize);

    bool haveFormat = false;
    bool haveData = false;
    const char* broken = nullptr; // set when the format chunk can't be taken
    // A chunk is looked at only when its whole 8-byte header lies inside riffEnd.
    for (uint64_t position = kFormBytes; position + kChunkHeaderBytes <= riffEnd;)
    {
        uint8_t chunk[kChunkHeaderBytes];
        if (!ReadAt(position, chunk, sizeof chunk))
            break;
        const uint64_t body = position + kChunkHeaderBytes;
        const uint64_t claimed = LoadLittleU32(chunk + 4);
        // Since body <= riffEnd, the subtraction can't wrap.
        const uint64_t present = std::min(claimed, riffEnd - body);
        // Only the first "fmt " and the first "data" are taken; later ones are skipped as unknown
        // chunks.
        if (IsId(chunk, "fmt ") && !haveFormat)
        {
            uint8_t record[kFormatRecordBytes + 2];
            // Set before the checks, so any break in this branch leaves it set. It is cleared only
            // once the whole record has been read.
            broken = "the format chunk is cut short";
            if (present < kFormatRecordBytes || !ReadAt(body, record, kFormatRecordBytes))
                break;
            m_format.formatTag = LoadLittleU16(record);
            m_format.channels = LoadLittleU16(record + 2);
            m_format.samplesPerSec = LoadLittleU32(record + 4);
            m_format.avgBytesPerSec = LoadLittleU32(record + 8);
            m_format.blockAlign = LoadLittleU16(record + 12);
            m_format.bitsPerSample = LoadLittleU16(record + 14);
            // PCM needs no extra size field; any other tag must carry one.
            if (m_format.formatTag != kWaveFormatPcm)
            {
                // The extra bytes must lie inside the chunk; a format that claims more is unreadable.
                if (present < kFormatRecordBytes + 2 || !ReadAt(body + kFormatRecordBytes, record + 16, 2))
                    break;
                const uint16_t extraSize = LoadLittleU16(record + 16);
                if (present < uint64_t{kFormatRecordBytes} + 2 + extraSize)
                    break;
                m_format.extra.resize(extraSize);
                if (extraSize > 0 && !ReadAt(body + kFormatRecordBytes + 2, m_format.extra.data(), extraSize))
                    break;
            }
            broken = nullptr;
            haveFormat = true;
        }
        else if (IsId(chunk, "data") && !haveData)
        {
            m_dataOffset = body;
            // Data cut short by the end of the file is as long as what is there.
            m_dataSize = static_cast<uint32_t>(present);
            haveData = true;
        }
        // The step uses claimed, not present, so a chunk cut by the end of the file moves past
        // riffEnd and ends the walk. Odd sizes get a pad byte: a claim of 3 steps to body + 4.
        position = body + claimed + (claimed & 1);
    }
    if (broken)
        return Fail(broken);
    if (!haveFormat)
        return Fail("no format chunk");
    if (!haveData)
        return Fail("no data chunk");
    // A blockAlign of 0 would divide by zero on the next line.
    if (m_format.channels == 0 || m_format.samplesPerSec == 0 || m_format.blockAlign == 0)
        return Fail("the format names no channels, rate or block size");
    // Only whole sample frames are data.
    m_dataSize -= m_dataSize % m_format.blockAlign;
    m_open = true;
    return ResetFile();
}

PStatus WaveReader::ResetFile()
{
    // A reader that isn't open fails.
    if (!m_open)
        return P_FAIL;
    m_dataLeft = m_dataSize;
    return P_OK;
}

PStatus WaveReader::Read(void* destination, uint32_t size, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (!m_open)
        return P_FAIL;
    // The next byte lies m_dataSize - m_dataLeft bytes into the data. Example: size 1000 with 400
    // left reads from offset + 600. At the end, count is 0, the read succeeds and bytesRead is 0.
    const uint32_t count = std::min(size, m_dataLeft);
    if (!ReadAt(m_dataOffset + (m_dataSize - m_dataLeft), destination, count))
    {
        // On failure m_dataLeft is unchanged, so the position doesn't move.
        m_problem = "the data can't be read";
        return P_FAIL;
    }
    m_dataLeft -= count;
    bytesRead = count;
    return P_OK;
}
