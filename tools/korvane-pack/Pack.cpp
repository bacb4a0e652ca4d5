/*
 * Packs a folder tree into one archive file, and lists or extracts the files of an archive.
 * CPArchiveBuilder walks the tree depth first and, for each entry, appends a record to a directory
 * string; for a file it also appends the scrambled contents to a data string. Finish scrambles the
 * directory and puts the magic number and the directory's length in front of both. ListArchive and
 * ExtractArchive both go through LoadArchive, which checks the magic, parses the directory and
 * bounds-checks every file before anything is written. Names are stored in code page 1251 and
 * converted to or from UTF-8 at the disk.
 */
#include "Pack.h"

#include "core/Strings.h"           // Required for: AsciiLowered()
#include "files/Archive.h"          // Required for: ParseArchive(), kArchiveMagic, kMaxArchiveKeyLength
#include "files/FileWriter.h"       // Required for: WriteFileAtomically()
#include "files/Scramble.h"         // Required for: Scramble(), Unscramble()
#include "core/TextCodec.h"     // Required for: Utf8ToCp1251(), Cp1251ToUtf8()
#include "tools/common/TextParse.h" // Required for: Printable()
#include "tools/common/ToolMain.h"  // Required for: ReadWholeFile()

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The error text uses errno, so nothing may run between the failed read and strerror.
bool ReadOrExplain(const fs::path& path, std::string& bytes, std::string& error)
{
    if (ReadWholeFile(path.string(), bytes))
        return true;
    error = path.string() + ": cannot read: " + std::strerror(errno);
    return false;
}

// Writes the value little-endian, low byte first: 0x01020304 becomes 04 03 02 01, and -1, the
// offset of a folder, becomes four FF bytes.
void AppendInt(std::string& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((bits >> shift) & 0xFF);
}

// Builds the directory and the data area while walking the folder tree.
class CPArchiveBuilder
{
public:
    // Keeps a reference to the caller's string and writes every failure into it, so the builder
    // must not outlive that string.
    explicit CPArchiveBuilder(std::string& error) : m_error(error) {}

    // The game keeps the player's progress in Data/game.dat and reads it from the disk only, so a copy in the
    // archive is never read: it would only hand the modder's own scores to everyone who installs the
    // archive. A test run of a mod leaves one behind in the Data folder that is then packed.
    void LeaveOutProgressFile() { m_leaveOutProgress = true; }

    // The progress file walked past, or an empty path.
    const fs::path& LeftOut() const { return m_leftOut; }

    // Adds `path` as an entry named `name` (code page 1251) below a parent whose path is `prefixLength` long.
    bool Add(const fs::path& path, const std::string& name, size_t prefixLength)
    {
        // A name's full key length is its parent's length plus the name; AddFolder passes
        // pathLength + 1 for the separator. Under "data" (4), "a.txt" gives 4 + 1 + 5 = 10.
        const size_t pathLength = prefixLength + name.size();
        if (pathLength > kMaxArchiveKeyLength)
            return Fail(path, "path longer than an archive key may be (" +
                                  std::to_string(kMaxArchiveKeyLength) + " bytes)");
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec)
            return Fail(path, ec.message());
        // Only the top call has prefixLength 0, so only the packed folder itself is treated as the
        // root when looking for the progress file.
        if (fs::is_directory(status))
            return AddFolder(path, name, pathLength, prefixLength == 0);
        if (!fs::is_regular_file(status))
            return Fail(path, "neither a file nor a folder");

        std::string contents;
        if (!ReadOrExplain(path, contents, m_error))
            return false;
        // The bound is written as a subtraction so that the sum itself cannot overflow. It keeps
        // every offset and size within int32_t, since m_data never grows past INT32_MAX.
        if (contents.size() > static_cast<size_t>(INT32_MAX) - m_data.size())
            return Fail(path, "the archive would pass 2 GiB of data");
        // The record holds the offset within the data area, not within the whole file, and a child
        // count of 0.
        PutEntry(name, static_cast<int32_t>(m_data.size()), static_cast<int32_t>(contents.size()), 0);
        Scramble(reinterpret_cast<uint8_t*>(contents.data()), contents.size());
        m_data += contents;
        return true;
    }

    std::string Finish()
    {
        // Scrambles the directory in place, so call this once, after the last Add.
        Scramble(reinterpret_cast<uint8_t*>(m_directory.data()), m_directory.size());
        std::string out;
        // The layout is the magic, the directory's byte length, the directory, then the data,
        // which is why file offsets count from the end of the directory.
        AppendInt(out, static_cast<int32_t>(kArchiveMagic));
        AppendInt(out, static_cast<int32_t>(m_directory.size()));
        return out + m_directory + m_data;
    }

private:
    bool AddFolder(const fs::path& path, const std::string& name, size_t pathLength, bool isRoot)
    {
        struct PChild
        {
            std::string diskName;
            std::string name;
        };
        std::vector<PChild> children;
        std::error_code ec;
        // The error_code overloads stop the loop at the first failure instead of throwing; the
        // failure is reported after the loop.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        {
            std::string diskName = it->path().filename().string();
            std::error_code typeError;
            // Only at the top folder, and only a regular file named game.dat in any ASCII case is
            // left out; a folder of that name is packed.
            if (isRoot && m_leaveOutProgress && AsciiLowered(diskName) == "game.dat" &&
                it->is_regular_file(typeError))
                m_leftOut = it->path();
            else
                children.push_back({std::move(diskName), {}});
        }
        if (ec)
            return Fail(path, ec.message());
        // Sorting by the bytes of the disk name makes the archive's order independent of the order
        // the filesystem lists entries in.
        std::sort(children.begin(), children.end(),
                  [](const PChild& a, const PChild& b) { return a.diskName < b.diskName; });

        // Keys ignore the case of A-Z, so two names differing only there would hide one another.
        std::map<std::string, std::string> keys;
        for (PChild& child : children)
        {
            if (!ConvertName(path / child.diskName, child.diskName, child.name))
                return false;
            // Lower-cased 1251 names are the keys, so "A.txt" and "a.txt" collide and the error
            // names the first of the pair.
            const auto [it, added] = keys.emplace(AsciiLowered(child.name), child.diskName);
            if (!added)
                return Fail(path / child.diskName, "same archive key as \"" + it->second + "\"");
        }
        if (children.size() > static_cast<size_t>(INT32_MAX))
            return Fail(path, "too many entries");

        // The folder's record, with offset -1, size 0 and its child count, is written before any
        // child record, so every parent precedes its children in the directory.
        PutEntry(name, -1, 0, static_cast<int32_t>(children.size()));
        for (const PChild& child : children)
            if (!Add(path / child.diskName, child.name, pathLength + 1))
                return false;
        return true;
    }

public:
    // The code page 1251 form of a name from the disk; fails for names the archive can't hold.
    bool ConvertName(const fs::path& path, const std::string& diskName, std::string& name)
    {
        bool exact = true;
        name = Utf8ToCp1251(diskName, &exact);
        if (!exact)
            return Fail(path, "name has no code page 1251 form");
        if (name.find('\\') != std::string::npos)
            return Fail(path, "name contains a backslash");
        return true;
    }

private:
    void PutEntry(const std::string& name, int32_t offset, int32_t size, int32_t count)
    {
        // Each record is the name length, the name bytes, the offset, the size and the child
        // count, each integer in four bytes.
        AppendInt(m_directory, static_cast<int32_t>(name.size()));
        m_directory += name;
        AppendInt(m_directory, offset);
        AppendInt(m_directory, size);
        AppendInt(m_directory, count);
    }

    bool Fail(const fs::path& path, const std::string& reason)
    {
        m_error = path.string() + ": " + reason;
        return false;
    }

    std::string& m_error;
    bool m_leaveOutProgress = false;
    fs::path m_leftOut;
    std::string m_directory;
    std::string m_data;
};

// Reads and checks a whole archive: a foreign, truncated or corrupt file is an error naming it.
bool LoadArchive(const fs::path& path, std::string& bytes, PArchiveDirectory& directory, std::string& error)
{
    if (!ReadOrExplain(path, bytes, error))
        return false;
    // Compares the first four bytes with the magic encoded exactly as Finish writes it, so a
    // foreign file fails before the directory is parsed.
    std::string magic; // the four bytes Finish() writes first
    AppendInt(magic, static_cast<int32_t>(kArchiveMagic));
    if (!bytes.starts_with(magic))
    {
        error = path.string() + ": not a game archive";
        return false;
    }
    if (!ParseArchive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), directory))
    {
        error = path.string() + ": truncated or corrupt game archive (bad directory)";
        return false;
    }
    for (size_t i = 0; i < directory.entries.size(); ++i)
    {
        const PArchiveEntry& entry = directory.entries[i];
        // Folders have no data, so only file entries are checked against the size of the file.
        if (!entry.IsFolder() && !ArchiveFileInBounds(directory, entry, bytes.size()))
        {
            error = path.string() + ": truncated or corrupt game archive (\"" +
                    Cp1251ToUtf8(ArchiveEntryPath(directory.entries, i)) + "\" lies outside the file)";
            return false;
        }
    }
    return true;
}

// A name may become one path component inside the extraction folder and nothing else.
bool IsSafeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

bool PackFolder(const fs::path& folder, const fs::path& output, std::string& error, std::FILE* notes)
{
    std::error_code ec;
    // Normalising makes "." and trailing separators give a usable name: "mods/Data/" ends with an
    // empty filename, so the parent path ".../mods/Data" is taken instead.
    fs::path root = fs::absolute(folder, ec).lexically_normal();
    if (!root.has_filename())
        root = root.parent_path();
    if (ec || !fs::is_directory(root, ec))
    {
        error = folder.string() + ": not a folder";
        return false;
    }
    const std::string diskName = root.filename().string();
    // A filesystem root such as "/" has no final component to use as the archive's top name.
    if (diskName.empty())
    {
        error = folder.string() + ": the root folder has no name to store";
        return false;
    }

    CPArchiveBuilder builder(error);
    // The progress file is left out only when the packed folder is named data, in any ASCII case.
    if (AsciiLowered(diskName) == "data")
        builder.LeaveOutProgressFile();
    std::string name;
    // The top entry gets prefixLength 0, so its own name length starts the key length of
    // everything below it.
    if (!builder.ConvertName(folder, diskName, name) || !builder.Add(folder, name, 0))
        return false;
    const std::string bytes = builder.Finish();
    if (!WriteFileAtomically(output.string(), bytes.data(), bytes.size()))
    {
        error = output.string() + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // The note comes only after the archive has been written, and only when a file was actually
    // left out.
    if (notes != nullptr && !builder.LeftOut().empty())
        std::fprintf(notes, "korvane-pack: left out %s: the player's progress, which the game reads only from the "
                            "disk\n",
                     builder.LeftOut().string().c_str());
    return true;
}

bool ListArchive(const fs::path& archive, std::FILE* out, std::string& error)
{
    std::string bytes;
    PArchiveDirectory directory;
    if (!LoadArchive(archive, bytes, directory, error))
        return false;
    for (size_t i = 0; i < directory.entries.size(); ++i)
    {
        if (directory.entries[i].IsFolder())
            continue;
        // Folders are skipped; each file prints its full key and its stored size, separated by a
        // tab.
        const std::string key = Printable(Cp1251ToUtf8(ArchiveEntryKey(directory.entries, i)));
        std::fprintf(out, "%s\t%d\n", key.c_str(), directory.entries[i].size);
    }
    return true;
}

bool ExtractArchive(const fs::path& archive, const fs::path& folder, std::string& error)
{
    std::string bytes;
    PArchiveDirectory directory;
    if (!LoadArchive(archive, bytes, directory, error))
        return false;

    std::vector<fs::path> paths;
    for (size_t i = 0; i < directory.entries.size(); ++i)
    {
        const PArchiveEntry& entry = directory.entries[i];
        const std::string name = Cp1251ToUtf8(entry.name);
        // Every name is checked before anything is written, so one bad name stops the extraction
        // with the disk untouched.
        if (!IsSafeName(name))
        {
            error = archive.string() + ": refusing the unsafe name \"" + Printable(name) + "\" (in \"" +
                    Printable(Cp1251ToUtf8(ArchiveEntryPath(directory.entries, i))) + "\")";
            return false;
        }
        // Parents come before their children, so their paths are already known.
        paths.push_back((entry.parent < 0 ? folder : paths[static_cast<size_t>(entry.parent)]) / name);
    }

    for (size_t i = 0; i < directory.entries.size(); ++i)
    {
        const PArchiveEntry& entry = directory.entries[i];
        const fs::path& path = paths[i];
        std::error_code ec;
        // A folder entry creates the folder itself, so empty folders come back; a file entry
        // creates its parent folder.
        fs::create_directories(entry.IsFolder() ? path : path.parent_path(), ec);
        if (ec)
        {
            error = path.string() + ": cannot make the folder: " + ec.message();
            return false;
        }
        if (entry.IsFolder())
            continue;
        // LoadArchive has already bounds-checked this range, so the substring lies inside the
        // archive's bytes.
        std::string contents = bytes.substr(static_cast<size_t>(directory.DataBase() + entry.offset),
                                            static_cast<size_t>(entry.size));
        Unscramble(reinterpret_cast<uint8_t*>(contents.data()), contents.size());
        // An error stops at this file, and the files written before it stay on disk.
        if (!WriteFileAtomically(path.string(), contents.data(), contents.size()))
        {
            error = path.string() + ": cannot write: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
