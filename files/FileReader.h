#pragma once
// Whole-file reader for every loader: the path is looked up in the game archive first and on the disk second;
// the whole file is read into memory and parsed from there with typed reads. Integers and floats are
// little-endian; a string is an int32 byte length followed by the bytes, no terminator.
//
// Reads never leave the buffer. A read that does not fit in the bytes left reads nothing: it answers zeros
// (0, 0.0f, an empty string, a zero-filled destination), sets the overrun flag and moves the position to the
// end, so every later read answers zeros too. Loaders check counts against the bytes left (ReadCount) before
// allocating and may test IsOverrun() once at the end instead of after every read.

#include "core/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The little-endian 16-bit number in the two bytes at `p`.
inline uint16_t LoadLittleU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The little-endian 32-bit number in the four bytes at `p`.
inline uint32_t LoadLittleU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class CPFileReader
{
public:
    // `path` is a game path (backslashes, any letter case); it is lower-cased for A-Z here. With
    // `scrambledOnDisk`, a file read from the disk is unscrambled; files from the archive always are.
    explicit CPFileReader(std::string_view path, bool scrambledOnDisk = false);

    // Reads the whole file. A missing file logs "File - %s not found\n", a failed read "Unknown error in
    // file - %s\n" (channel 0), and leaves the data empty. A file found in the archive is never looked for
    // on the disk, even when reading it from the archive fails.
    PStatus Load();
    // Load without the messages: for reading a file ahead of the load that reports on it. Safe on another
    // thread while the main thread reads files too (the archive's index is not changed after it is opened).
    PStatus LoadQuietly();

    // Fills the reader from memory instead of a file, as Load would with a file of these bytes (for tests and
    // fuzz targets).
    void LoadFromMemory(const void* bytes, size_t n);

    // The first byte of the data; never null, valid until the reader is loaded again or destroyed.
    const uint8_t* GetData() const;
    int32_t GetDataSize() const { return static_cast<int32_t>(m_data.size()); }
    // The whole data as bytes (code page 1251 text for text files).
    std::string_view GetText() const;
    // Hands the whole data to the caller without a copy; the reader is left empty, as before a Load.
    std::vector<uint8_t> TakeData();
    const std::string& GetPath() const { return m_path; }

    uint32_t GetPosition() const { return m_position; }
    // Bytes between the read position and the end.
    uint32_t GetRemaining() const { return static_cast<uint32_t>(m_data.size()) - m_position; }
    // Whether a read asked for more bytes than were left.
    bool IsOverrun() const { return m_overrun; }

    // Copies `n` bytes to `destination` and advances; past the end, zero-fills it instead.
    void Read(void* destination, size_t n);
    int32_t ReadInt();
    float ReadFloat();
    // Reads an int32 length n and n bytes; answers them up to the first zero byte. A negative length or one
    // longer than the bytes left is an overrun.
    std::string ReadString();

    // Moves past `n` bytes; past the end, it is an overrun as for a read.
    void Skip(size_t n);
    // Moves to the end and sets the overrun flag, so that nothing after a corrupt part is taken for data.
    void Stop();
    // Reads an int32 count of records of at least `recordBytes` bytes each. False, with `count` 0 and the
    // reader stopped, when the reader has overrun, the count is negative or the records can't fit in the
    // bytes left.
    bool ReadCount(size_t recordBytes, int32_t& count);

private:
    // Consumes `n` bytes: answers where they start, or nullptr (and marks the overrun) when they don't fit.
    const uint8_t* Take(size_t n);
    PStatus LoadFromArchive(int64_t offset, int32_t size);
    PStatus LoadFromDisk();

    std::string m_path;
    bool m_scrambledOnDisk;
    bool m_quiet = false;
    std::vector<uint8_t> m_data;
    uint32_t m_position = 0;
    bool m_overrun = false;
};
