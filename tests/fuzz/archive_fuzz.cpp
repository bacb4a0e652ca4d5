// The archive directory parser over arbitrary bytes: as a whole archive file, and as an already unscrambled
// directory so that the fuzzer reaches nested structure without having to learn the scramble.

#include "FuzzSupport.h"

#include "files/Archive.h"

#include <vector>

namespace
{
void CheckEntries(const std::vector<PArchiveEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const PArchiveEntry& entry = entries[i];
        Check(entry.parent < static_cast<int32_t>(i));
        Check(entry.parent < 0 ? i == 0 : entries[static_cast<size_t>(entry.parent)].IsFolder());
        Check(ArchiveEntryKey(entries, i).size() <= kMaxArchiveKeyLength);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PArchiveDirectory directory;
    if (ParseArchive(data, size, directory))
    {
        CheckEntries(directory.entries);
        for (const PArchiveEntry& entry : directory.entries)
            if (ArchiveFileInBounds(directory, entry, size))
                Check(directory.DataBase() + entry.offset + entry.size <= static_cast<int64_t>(size));
    }
    std::vector<PArchiveEntry> entries;
    if (ParseArchiveDirectory(data, size, entries))
        CheckEntries(entries);
    else
        Check(entries.empty());
    return 0;
}
