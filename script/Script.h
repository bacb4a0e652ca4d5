#pragma once
// The script host: Lua scripts as kernel tasks (LuaScript.h), the registry that owns them and sends them
// commands (ScriptManager.h), the commands and the text form of object references (ScriptCommand.h), the
// script list (ScriptList.h), the calling convention and table of the C functions scripts call
// (ScriptFunctions.h, EngineScriptFunctions.h), and the loading of Lua code as text only (TextChunks.h).

#include "script/EngineScriptFunctions.h"
#include "script/LuaScript.h"
#include "script/ScriptCommand.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptList.h"
#include "script/ScriptManager.h"
#include "script/TextChunks.h"
