#pragma once
// The enemy table: six typed values per enemy name, read once at start-up from "data\enemies.dat" and handed
// to the scripts that ask (GetEnemyData). The engine gives the values no meaning of its own.
//
// Each line of the file is split at single spaces (quotes keep spaces): the enemy name, then the data text,
// which is split at ";" (quotes on, fields trimmed) into number; text; number; text; text; integer. Missing
// fields read as empty text and 0; numbers read as atof and atoi read them. A later line with a name
// replaces the record of an earlier one.

#include "core/Reload.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct PEnemyRecord
{
    float number1 = 0.0f;
    std::string text1;
    float number2 = 0.0f;
    std::string text2;
    std::string text3;
    int32_t integer = 0;
};

class CPEnemyTable
{
public:
    static constexpr const char* kPath = "data\\enemies.dat";

    CPEnemyTable();
    ~CPEnemyTable();
    CPEnemyTable(const CPEnemyTable&) = delete;
    CPEnemyTable& operator=(const CPEnemyTable&) = delete;

    // Reads the table file at `path`. False when it can't be opened.
    bool Load(const std::string& path);
    // A changed file (its game path, letter case ignored): for the table's own file, the table is read again
    // from it and replaces the whole table; when the file can't be read the old table stays. Not used for
    // any other file.
    PReloadResult ReloadFile(const std::string& path);
    // Reads the table from the text of such a file.
    void LoadText(std::string_view text);
    // The record stored under `name` (compared exactly); an unknown name gets an empty record stored under
    // it. Valid until the table changes.
    const PEnemyRecord& Get(const std::string& name);
    size_t GetCount() const { return m_records.size(); }

private:
    std::string m_path;
    std::unordered_map<std::string, PEnemyRecord> m_records;
};

extern CPEnemyTable* g_pEnemyTable;
