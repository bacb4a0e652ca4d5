#pragma once
// The game archive "korvane.dat": an 8-byte header (magic 0xAF1627C4, directory size D), the directory
// scrambled as one block, then the data area whose files are each scrambled as their own block.
//
// The directory is one root entry; a folder entry is followed by its children, depth first. Each entry is
// int32 name length, the name bytes (code page 1251), int32 offset (negative: folder; otherwise relative to
// the data area), int32 size, int32 count (children of a folder; ignored for files). A file's key is the
// names of the folders above it, each followed by a backslash, then its own name, lower-cased for A-Z.
//
// A directory is taken whole or not at all: one that is truncated, lies about a name length or nests keys
// longer than kMaxArchiveKeyLength is rejected, and the game then reads every file from the disk. Entries
// are not checked against the data area here; a file whose bytes lie outside the archive fails its load.

#include "core/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kArchiveMagic = 0xAF1627C4u;
inline constexpr size_t kArchiveHeaderSize = 8;
inline constexpr char kGameArchiveName[] = "korvane.dat";

// The longest entry path (names and separators) a directory may hold. Real paths stay far below it; the bound
// keeps a hostile directory from turning a few bytes per entry into kilobytes of keys each.
inline constexpr size_t kMaxArchiveKeyLength = 1024;

// One directory entry as stored.
struct PArchiveEntry
{
    std::string name;    // code page 1251 bytes, case as stored
    int32_t parent = -1; // index of the enclosing folder entry; -1 for the root
    int32_t offset = 0;  // negative for a folder; otherwise the start of the file relative to the data area
    int32_t size = 0;    // file size as stored (may be negative or too large in a corrupt archive)
    int32_t count = 0;   // number of children of a folder, as stored

    bool IsFolder() const { return offset < 0; }
};

// A parsed directory: the entries in directory order and where the data area starts.
struct PArchiveDirectory
{
    uint32_t directorySize = 0; // D
    std::vector<PArchiveEntry> entries;

    int64_t DataBase() const { return static_cast<int64_t>(kArchiveHeaderSize) + directorySize; }
};

// Where a packed file's bytes are in the archive file.
struct PArchiveFile
{
    int64_t offset = 0; // absolute offset in the archive file
    int32_t size = 0;   // as stored; the reader checks it against the archive's length
};

// Parses an unscrambled directory of `size` bytes into `entries` (replaced). Never reads outside the buffer.
// Answers false, with `entries` emptied, for a truncated or malformed directory. Bytes after the root entry
// are ignored.
bool ParseArchiveDirectory(const uint8_t* data, size_t size, std::vector<PArchiveEntry>& entries);

// Parses a whole archive file held in memory: header, directory (unscrambled on a copy) and entries.
// Answers false for a foreign, truncated or corrupt file. Entries may still point outside the data.
bool ParseArchive(const uint8_t* data, size_t size, PArchiveDirectory& directory);

// The path of an entry with names as stored, joined by backslashes (no trailing backslash for folders).
std::string ArchiveEntryPath(const std::vector<PArchiveEntry>& entries, size_t index);

// The lookup key of an entry: its path lower-cased for A-Z.
std::string ArchiveEntryKey(const std::vector<PArchiveEntry>& entries, size_t index);

// Whether a file entry's bytes lie inside an archive file of `archiveSize` bytes.
bool ArchiveFileInBounds(const PArchiveDirectory& directory, const PArchiveEntry& entry,
                         uint64_t archiveSize);

// Builds the game's archive index from "korvane.dat" in the current directory. A missing, foreign or corrupt
// archive logs "Cannot read game archive\n" (channel 0), leaves the index empty and answers P_FAIL.
PStatus OpenGameArchive();

// Empties the game's archive index: every load goes to the disk afterwards.
void CloseGameArchive();

// Looks an already lower-cased key up in the game's archive index. The pointer is valid until the index is
// rebuilt or closed; nullptr when the key is not in the archive.
const PArchiveFile* FindArchiveFile(const std::string& loweredKey);

// Says once per key, on channel 1, that a file on the disk has the path of an archive key and so is never
// read (the archive goes first): a modder's changed loose file would otherwise be ignored without a word.
// Nothing is said for a key the archive doesn't hold. The keys looked at are forgotten with the index. For
// the main thread only.
void NoteShadowedDiskFile(const std::string& loweredKey);

// Number of keys in the game's archive index.
size_t GetArchiveFileCount();
