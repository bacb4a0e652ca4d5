#pragma once
// The game's table files ("Data\weapons.dat", "Data\particles.dat"): one row a line, its words split at
// single spaces with quotes keeping spaces (CPSplitter); comment lines and blank lines are skipped by the
// line reader (resources/LineReader.h). The tasks that own such a table read it when the kernel starts them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The words of one row and the number (from 1) of the line it is on.
using PTableRowReader = std::function<void(const std::vector<std::string>& words, int32_t line)>;

// Calls `row` for every row of `text`, in order.
void ReadTableRows(std::string_view text, const PTableRowReader& row);
// Word `index` of a row, or an empty text past its end.
const std::string& TableWord(const std::vector<std::string>& words, size_t index);

// Reads the game file `path` (the archive first, then the disk) and hands its text to `load`. False, without
// calling `load`, when the file can't be opened.
bool LoadTableFile(const char* path, const std::function<void(std::string_view text)>& load);
