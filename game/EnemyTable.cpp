/*
 * Keeps the enemy records in a map by name. The object registers itself as the single global table
 * on construction. Load reads the file once and remembers its path. ReloadFile rebuilds the map
 * when that path changes on disk. Get hands out records by reference.
 */
#include "game/EnemyTable.h"

#include "core/Strings.h"
#include "core/Numbers.h" // Required for: TextToFloat, TextToInt
#include "files/FileReader.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

#include <cassert>

CPEnemyTable* g_pEnemyTable = nullptr;

CPEnemyTable::CPEnemyTable()
{
    assert(!g_pEnemyTable);
    g_pEnemyTable = this;
}

CPEnemyTable::~CPEnemyTable()
{
    // The global is cleared only if it still points at this object.
    if (g_pEnemyTable == this)
        g_pEnemyTable = nullptr;
}

bool CPEnemyTable::Load(const std::string& path)
{
    CPFileReader reader(path);
    if (Failed(reader.Load()))
        return false;
    // The path is remembered only after a successful read, so a failed Load leaves ReloadFile
    // watching kPath.
    m_path = path;
    LoadText(reader.GetText());
    return true;
}

PReloadResult CPEnemyTable::ReloadFile(const std::string& path)
{
    PReloadResult result;
    // Before any successful Load, the default kPath is the file this table answers to.
    if (!AsciiEqualsIgnoreCase(path, m_path.empty() ? std::string_view(kPath) : std::string_view(m_path)))
        return result;
    result.used = true;
    CPFileReader reader(path);
    if (Failed(reader.Load()))
    {
        result.error = path + ": the file can't be read; the enemy table stays as it was";
        return result;
    }
    // Names the new file no longer has are gone, as they would be after a fresh start.
    m_records.clear();
    LoadText(reader.GetText());
    return result;
}

void CPEnemyTable::LoadText(std::string_view text)
{
    CPLineReader lines(text);
    std::string line;
    while (lines.ReadLine(line))
    {
        CPSplitter words(line, ' ', true);
        std::string name;
        std::string data;
        words.NextToken(name);
        words.NextToken(data);

        std::string fields[6];
        CPSplitter values(data, ';', true);
        // The loop stops at the first missing value, so every later field stays empty text and
        // later reads as 0.
        for (std::string& field : fields)
            if (!values.NextToken(field))
                break;

        // operator[] creates the record on a new name and overwrites every field on a repeated
        // one.
        PEnemyRecord& record = m_records[name];
        record.number1 = TextToFloat(fields[0]);
        record.text1 = fields[1];
        record.number2 = TextToFloat(fields[2]);
        record.text2 = fields[3];
        record.text3 = fields[4];
        record.integer = TextToInt(fields[5]);
    }
}

const PEnemyRecord& CPEnemyTable::Get(const std::string& name)
{
    // operator[] inserts an empty record for an unknown name. ReloadFile's clear invalidates every
    // reference handed out before it.
    return m_records[name];
}
