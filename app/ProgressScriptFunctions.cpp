/*
 * Exposes CPGameProgress to scripts through g_pGameProgress. Each function does nothing, or
 * answers the defaults, when no progress object exists.
 */
#include "app/ProgressScriptFunctions.h"

#include "app/Progress.h"
#include "script/ScriptFunctions.h"

#include <string>

int ScriptGetTScore(lua_State* L)
{
    std::string name;
    int32_t score = 0;
    if (g_pGameProgress)
        g_pGameProgress->GetEntry(ArgInt(L, 1), name, score);
    // With no progress object, or a position outside the table, the initial "" and 0 are pushed.
    PushText(L, name);
    PushNumber(L, score);
    return 2;
}

int ScriptSetTScore(lua_State* L)
{
    const int32_t position = ArgInt(L, 1);
    // A missing or non-text name is stored as an empty string.
    const std::string name(ArgText(L, 2).value_or(""));
    const int32_t score = ArgInt(L, 3);
    if (g_pGameProgress)
        g_pGameProgress->SetEntry(position, name, score);
    return 0;
}

int ScriptMoveScores(lua_State* L)
{
    if (g_pGameProgress)
        g_pGameProgress->ShiftDown(ArgInt(L, 1));
    return 0;
}

int ScriptGetScorePos(lua_State* L)
{
    PushNumber(L, g_pGameProgress ? g_pGameProgress->FindPosition(ArgInt(L, 1)) : -1);
    return 1;
}

int ScriptGetLastLevel(lua_State* L)
{
    PushNumber(L, g_pGameProgress ? g_pGameProgress->GetLastLevel() : 0);
    return 1;
}

int ScriptSetLastLevel(lua_State* L)
{
    if (g_pGameProgress)
        g_pGameProgress->SetLastLevel(ArgInt(L, 1));
    return 0;
}
