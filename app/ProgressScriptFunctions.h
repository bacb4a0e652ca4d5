#pragma once
// The script functions of the saved progress: the last level reached and the table of the ten best scores
// (positions 0 to 9, best first). The functions that change the file save it at once.

struct lua_State;

// GetTScore(position): the name and score at the position; "" and 0 outside 0 ... 9.
int ScriptGetTScore(lua_State* L);
// SetTScore(position, name, score): stores the entry (score truncated) and saves; nothing outside 0 ... 9.
int ScriptSetTScore(lua_State* L);
// MoveScores(position): entries position ... 8 move one place down, the last one is lost; the entry at the
// position stays until SetTScore replaces it. Nothing above 8. Does not save.
int ScriptMoveScores(lua_State* L);
// GetScorePos(score): the position a new score takes (below equal scores), or -1 when it doesn't make the
// table.
int ScriptGetScorePos(lua_State* L);
// GetLastLevel(): the last level reached.
int ScriptGetLastLevel(lua_State* L);
// SetLastLevel(level): stores the last level reached (truncated) and saves.
int ScriptSetLastLevel(lua_State* L);
