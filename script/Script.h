#pragma once
// The script host: Lua scripts as kernel tasks (LuaScript.h), the registry that owns them and sends them
// commands (ScriptManager.h), the commands (ScriptCommand.h; the object references they carry are written by
// core/ObjectReference.h), the script list (ScriptList.h), the calling convention and table of the C
// functions scripts call (ScriptFunctions.h), the engine's own functions (EngineScriptFunctions.h) and those
// that drive render objects and the renderer (RenderObjectScriptFunctions.h, RendererScriptFunctions.h), and
// the loading of Lua code as text only (TextChunks.h).

#include "script/EngineScriptFunctions.h"
#include "script/LuaScript.h"
#include "script/RendererScriptFunctions.h"
#include "script/RenderObjectScriptFunctions.h"
#include "script/ScriptCommand.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptList.h"
#include "script/ScriptManager.h"
#include "script/TextChunks.h"
