#pragma once
// The game's memory between runs: the last level reached and the table of the ten best scores, kept in the
// scrambled file "Data\game.dat".

#include <cstdint>
#include <string>
#include <utility>

class CPFileReader;

class CPGameProgress
{
public:
    static constexpr int kEntries = 10;
    static constexpr const char* kPath = "Data\\game.dat";

    // The default table; the file is not read yet.
    CPGameProgress();
    ~CPGameProgress();
    CPGameProgress(const CPGameProgress&) = delete;
    CPGameProgress& operator=(const CPGameProgress&) = delete;

    // Reads the file. A missing, truncated or garbled file leaves the table as it was (never half read) and
    // answers false.
    bool Load(const char* path = kPath);
    // Takes the table from the bytes of a loaded (unscrambled) file, with the same all-or-nothing promise.
    bool Read(CPFileReader& reader);
    // Writes the whole file (to the save path unless `path` names another); a failure keeps the old file and
    // is only logged.
    bool Save() const { return Save(m_savePath.c_str()); }
    bool Save(const char* path) const;
    // Where Save and the saves after every change write; "Data\game.dat" of the game directory by default.
    void SetSavePath(std::string path) { m_savePath = std::move(path); }
    const std::string& GetSavePath() const { return m_savePath; }

    int32_t GetLastLevel() const { return m_lastLevel; }
    // Stores the level and saves at once.
    void SetLastLevel(int32_t level);

    // Entry 0 is the best. Indices outside 0 ... 9 answer false and leave the outputs alone.
    bool GetEntry(int index, std::string& name, int32_t& score) const;
    // Stores the entry and saves at once. Indices outside 0 ... 9 do nothing.
    void SetEntry(int index, const std::string& name, int32_t score);
    // The table position a score would take (an equal score goes below the existing one), or -1.
    int FindPosition(int32_t score) const;
    // Makes room at `position` by moving the entries below it down one; the last entry is lost. The entry at
    // `position` keeps its content until SetEntry replaces it. Positions outside 0 ... 8 do nothing.
    void ShiftDown(int position);

private:
    std::string m_savePath = kPath;
    int32_t m_lastLevel = 0;
    std::string m_names[kEntries];
    int32_t m_scores[kEntries];
};

extern CPGameProgress* g_pGameProgress;
