/*
 * Holds the saved progress in one instance that registers itself as g_pGameProgress, with the
 * default table until Load replaces it. The file is the last level followed by ten name-and-score
 * pairs, read by Read and written by Save in that same order. SetLastLevel and SetEntry save after
 * each change; ShiftDown does not.
 */
#include "app/Progress.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"

#include <cassert>

CPGameProgress* g_pGameProgress = nullptr;

namespace
{
constexpr const char* kDefaultNames[CPGameProgress::kEntries] = {"ACE", "MAX", "ZED", "KIT", "ROY",
                                                                 "LUX", "VEX", "JET", "ORB", "NIX"};
constexpr int32_t kDefaultScores[CPGameProgress::kEntries] = {100030, 90070, 70125, 43600, 11345,
                                                              5060,   4315,  3000,  2150,  755};
} // namespace

CPGameProgress::CPGameProgress()
{
    // Only one instance may exist at a time, since a second one would replace the global.
    assert(!g_pGameProgress);
    g_pGameProgress = this;
    for (int i = 0; i < kEntries; ++i)
    {
        m_names[i] = kDefaultNames[i];
        m_scores[i] = kDefaultScores[i];
    }
}

CPGameProgress::~CPGameProgress()
{
    if (g_pGameProgress == this)
        g_pGameProgress = nullptr;
}

bool CPGameProgress::Load(const char* path)
{
    CPFileReader reader(path, true);
    return Succeeded(reader.Load()) && Read(reader);
}

bool CPGameProgress::Read(CPFileReader& reader)
{
    const int32_t lastLevel = reader.ReadInt();
    // Everything is read into locals first and copied only after the overrun check, so a short
    // file changes nothing.
    std::string names[kEntries];
    int32_t scores[kEntries];
    for (int i = 0; i < kEntries; ++i)
    {
        names[i] = reader.ReadString();
        scores[i] = reader.ReadInt();
    }
    if (reader.IsOverrun())
        return false;
    m_lastLevel = lastLevel;
    for (int i = 0; i < kEntries; ++i)
    {
        m_names[i] = std::move(names[i]);
        m_scores[i] = scores[i];
    }
    return true;
}

bool CPGameProgress::Save(const char* path) const
{
    CPFileWriter writer(path, true);
    writer.WriteInt(m_lastLevel);
    for (int i = 0; i < kEntries; ++i)
    {
        writer.WriteString(m_names[i]);
        writer.WriteInt(m_scores[i]);
    }
    return Succeeded(writer.Save());
}

void CPGameProgress::SetLastLevel(int32_t level)
{
    m_lastLevel = level;
    Save();
}

bool CPGameProgress::GetEntry(int index, std::string& name, int32_t& score) const
{
    if (index < 0 || index >= kEntries)
        return false;
    name = m_names[index];
    score = m_scores[index];
    return true;
}

void CPGameProgress::SetEntry(int index, const std::string& name, int32_t score)
{
    if (index < 0 || index >= kEntries)
        return;
    m_names[index] = name;
    m_scores[index] = score;
    Save();
}

int CPGameProgress::FindPosition(int32_t score) const
{
    int position = -1;
    // Walks up from the last entry while that entry scores less. With the default table, 5000
    // passes 755 up to 4315 and stops at 5060, giving 6. A score of 5060 also gives 6, below the
    // equal one, and 755 or less gives -1.
    for (int i = kEntries - 1; i >= 0 && m_scores[i] < score; --i)
        position = i;
    return position;
}

void CPGameProgress::ShiftDown(int position)
{
    if (position < 0 || position > kEntries - 2)
        return;
    // Runs from the bottom up, so each entry is copied before it is overwritten; position 8 only
    // copies entry 8 to 9.
    for (int i = kEntries - 1; i > position; --i)
    {
        m_names[i] = m_names[i - 1];
        m_scores[i] = m_scores[i - 1];
    }
}
