#pragma once
// Reads RIFF WAVE files for the sound effects: checks the container, takes the format record, finds the
// sample data and copies it out sequentially. Files are read from the disk (never from the game archive),
// through the game path rules (backslashes, letter case ignored).
//
// The walk trusts no size in the file: a chunk that claims more than the file holds is cut at the end of the
// file, sizes are compared in 64 bits, odd-sized chunks are padded to even, unknown chunks are skipped and
// "fmt " and "data" may come in either order. Nothing is allocated from a size the file claims: the data
// stays in the file and is copied out as it is read.

#include "core/Status.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr uint16_t kWaveFormatPcm = 1;

// The format record of a wave: the 16 bytes every "fmt " chunk starts with, then the extra bytes a non-PCM
// format carries after its 16-bit extra size.
struct PWaveFormat
{
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra; // empty for PCM
};

class WaveReader
{
public:
    WaveReader() = default;
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;
    ~WaveReader();

    // Opens the disk file of the game path `path` and prepares its data; a failure status when the file
    // can't be opened or is no usable wave (the reader is then closed).
    PStatus Open(std::string_view path);
    // The same over bytes in memory (tests and fuzz targets); the bytes are copied.
    PStatus OpenMemory(const void* bytes, size_t n);

    // The data size in bytes, 0 when opening failed.
    uint32_t GetDataSize() const { return m_dataSize; }
    // The format record, or null when opening failed.
    const PWaveFormat* GetFormat() const { return m_open ? &m_format : nullptr; }
    // What is wrong with the file when opening failed ("no data chunk"), empty otherwise.
    const char* GetProblem() const { return m_problem; }

    // Positions the reader at the first data byte again.
    PStatus ResetFile();
    // Copies up to `size` bytes of data to `destination`, fewer at the end of the data; `bytesRead` gets the
    // count. A failure status when the file can no longer be read.
    PStatus Read(void* destination, uint32_t size, uint32_t& bytesRead);

private:
    PStatus Prepare();
    PStatus Fail(const char* problem);
    bool ReadAt(uint64_t offset, void* destination, size_t n) const;
    void Close();

    int m_fd = -1;
    std::vector<uint8_t> m_memory; // the file when opened from memory
    uint64_t m_fileSize = 0;
    bool m_open = false;
    PWaveFormat m_format;
    uint64_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_dataLeft = 0;
    const char* m_problem = "";
};
