#pragma once
// The script reference, docs/scripting.md, written from the registration table of the script functions
// (app/ScriptFunctionTable.cpp). `make docs` writes the file; a test fails while the committed file differs.

#include "script/ScriptFunctions.h"

#include <span>
#include <string>

// The whole Markdown text for the given rows (the table's own by default).
std::string FormatScriptReference(std::span<const PScriptFunction> functions = GetScriptFunctionTable());
