#pragma once
// Whole-file writer: bytes are collected in memory and written in one go by Save. Integers are little-endian;
// a string is its int32 byte length followed by the bytes, no terminator.

#include "core/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPFileWriter
{
public:
    // `path` is a game path (backslashes allowed), used with its letter case as given; with `scramble` the
    // file is written as one scrambled block.
    explicit CPFileWriter(std::string_view path, bool scramble = false);

    // Appends `n` bytes.
    void Write(const void* bytes, size_t n);
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    // Appends the int32 byte length and the bytes.
    void WriteString(std::string_view text);

    // Writes the buffer to the file, replacing it as a whole: a failed save leaves the old file as it was
    // and logs "File - %s not found\n" (channel 0); errno then tells why. The buffer is kept unscrambled, so
    // Save may be repeated.
    PStatus Save();

    const std::vector<uint8_t>& GetBuffer() const { return m_buffer; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    bool m_scramble;
    std::vector<uint8_t> m_buffer;
};

// Replaces the file at the disk path `diskPath` with `n` bytes: writes a temporary file beside it, flushes it
// to the disk and renames it over the target, so readers see either the old file or the new one, never a
// part. A new file gets the usual permissions (0666 less the umask), a replaced one keeps its own. Answers
// false, leaving the old file and no temporary file behind, when any step fails; errno then tells why.
bool WriteFileAtomically(const std::string& diskPath, const void* bytes, size_t n);

// Removes the temporary files that WriteFileAtomically left beside the file at the game path `path` when a
// process was killed during a save ("NAME.PID.N.tmp" of a process that no longer runs); those of a running
// process are left to it. Answers how many were removed.
int RemoveStaleTemporaries(std::string_view path);

// Creates the folder holding the file `path` and the folders above it that are missing (mode 0700, as the
// XDG rules ask for a player's folders). False when that fails.
bool MakeFolderFor(const std::string& path);
// `path`, after creating the folders above it when it is absolute (a player's file in an XDG folder, created
// on first use); relative paths are in the game directory, whose folders are never created.
std::string PrepareWrite(const std::string& path);
