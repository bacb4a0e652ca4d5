#pragma once
// Game paths on the disk. Game paths use backslashes and were written for a file system that ignores letter
// case; here they get '/' separators, and a path with no exact match is looked up component by component,
// comparing the letters A-Z without case. An exact name always wins over a case-insensitive match; among
// several case-insensitive matches the first in byte order is taken.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h> // Required for: off_t

// The path with every backslash turned into '/'.
std::string ToDiskSeparators(std::string_view path);

// The disk path of an existing file or folder for a game path. When nothing matches, answers the path with
// '/' separators unchanged otherwise, so opening it fails as for any missing file.
std::string ResolveDiskPath(std::string_view path);

// The disk path to write a game path to: existing folders are matched without case, an existing file whose
// name differs only in case is the one to replace, and a new file keeps the given name. Missing folders are
// not created.
std::string ResolveDiskPathForWrite(std::string_view path);

// Whether `path` (a disk path) is a regular file, or a folder (symbolic links followed).
bool IsDiskFile(const std::string& path);
bool IsDiskFolder(const std::string& path);

// Reads exactly `n` bytes at `offset` of the open file `fd`, retrying short reads. False on an error or when
// the file ends first.
bool ReadFileAt(int fd, uint8_t* destination, size_t n, off_t offset);

// Reads the whole disk file of the game path `path` into `bytes`, when it is a regular file of at most
// `maxBytes` bytes. Null on success, otherwise what is wrong ("the file can't be opened", "not a regular
// file", "the file is too large", "the file can't be read"), with `bytes` empty.
const char* ReadWholeDiskFile(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& bytes);
