/*
 * Splits each line from the line reader at spaces, with quotes on, and passes the words on
 * together with the line's number. LoadTableFile only loads a file and hands over its text.
 */
#include "resources/TableFile.h"

#include "files/FileReader.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

void ReadTableRows(std::string_view text, const PTableRowReader& row)
{
    CPLineReader lines(text);
    std::string line;
    while (lines.ReadLine(line))
        row(SplitFields(line, ' '), lines.GetLineNumber());
}

const std::string& TableWord(const std::vector<std::string>& words, size_t index)
{
    // The empty text is static, so the returned reference outlives the call.
    static const std::string empty;
    return index < words.size() ? words[index] : empty;
}

bool LoadTableFile(const char* path, const std::function<void(std::string_view text)>& load)
{
    CPFileReader reader(path);
    if (Failed(reader.Load()))
        return false;
    load(reader.GetText());
    return true;
}
