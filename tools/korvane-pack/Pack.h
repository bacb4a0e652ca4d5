#pragma once
// The three commands of korvane-pack. Each answers true on success; on failure `error` holds one line
// naming the file at fault ("path: reason") and nothing half-written is left at the output.

#include <cstdio>
#include <filesystem>
#include <string>

// Packs the folder `folder` (the root entry, under its own name) into the game archive `output`. Folders and
// files are stored depth first, sorted by name; names are converted from UTF-8 to code page 1251. A
// progress file game.dat directly inside a root named Data is left out, with a line saying so to `notes`.
bool PackFolder(const std::filesystem::path& folder, const std::filesystem::path& output, std::string& error,
                std::FILE* notes = nullptr);

// Writes one line per packed file to `out`: its key (as UTF-8), a tab, its size.
bool ListArchive(const std::filesystem::path& archive, std::FILE* out, std::string& error);

// Recreates the archive's folders and files (root folder included) inside `folder`, names converted back to
// UTF-8. Refuses the whole archive, before writing anything, if a name could leave `folder`.
bool ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                    std::string& error);
