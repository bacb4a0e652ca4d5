// Writes the script reference (docs/scripting.md) from the script functions' registration table. Not a
// player's tool: `make docs` runs it after a row of app/ScriptFunctionTable.cpp changed.
// Usage: korvane_script_reference [FILE]   (standard output without FILE)

#include "app/ScriptReference.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)))
    {
        std::fprintf(stderr, "usage: %s [FILE]\nwrites the script reference to FILE or standard output\n",
                     argv[0]);
        return argc > 2 ? 2 : 0;
    }
    const std::string text = FormatScriptReference();
    if (argc == 1)
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
