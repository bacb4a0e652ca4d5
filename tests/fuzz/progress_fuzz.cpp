// The saved-progress table from arbitrary (already unscrambled) bytes: a file that reads whole replaces the
// table, anything else leaves it exactly as it was.
#include "FuzzSupport.h"

#include "app/Progress.h"

#include <string>

namespace
{
// A snapshot of the progress table: the last level and each entry's name and score, copied out so
// that two states can be compared.
struct PTable
{
    int32_t lastLevel = 0;
    std::string names[CPGameProgress::kEntries];
    int32_t scores[CPGameProgress::kEntries] = {};

    explicit PTable(const CPGameProgress& progress) : lastLevel(progress.GetLastLevel())
    {
        // Every entry index below kEntries must read back; a failed GetEntry fails the run.
        for (int i = 0; i < CPGameProgress::kEntries; ++i)
            Check(progress.GetEntry(i, names[i], scores[i]));
    }
    bool operator==(const PTable& other) const
    {
        for (int i = 0; i < CPGameProgress::kEntries; ++i)
            if (names[i] != other.names[i] || scores[i] != other.scores[i])
                return false;
        return lastLevel == other.lastLevel;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One table lives across all runs and is never deleted, so each input starts from whatever the
    // last accepted file left.
    static CPGameProgress* progress = new CPGameProgress;
    const PTable before(*progress);
    CPFileReader reader = InputReader(data, size);
    if (progress->Read(reader))
    {
        const PTable after(*progress);
        size_t text = 0;
        for (const std::string& name : after.names)
            text += name.size();
        // The names together can be no longer than the input they were read from.
        Check(text <= size);
    }
    else
    {
        // Refusal comes only from running out of bytes, and the table must be untouched.
        Check(reader.IsOverrun());
        Check(PTable(*progress) == before);
    }
    return 0;
}
