#pragma once
// The game's script functions: levels, combat, the player's state and the score table.

struct lua_State;

// GetEnemyData(name): the six values of the enemy table's record for the name (number, text, number, text,
// text, number); an unknown name answers 0, "", 0, "", "", 0.
int ScriptGetEnemyData(lua_State* L);
// KillEnemy(object): the enemy leaves play and its formation.
int ScriptKillEnemy(lua_State* L);
// CrossPlayerRay(x, y, z, dx, dy, dz): the segment from (x, y, z) along (dx, dy, dz) against the enemies and
// the scenery. Answers hit and, on a hit, the vector to the nearest hit, else the unit direction; a zero
// direction answers false, 0, 0, 0.
int ScriptCrossPlayerRay(lua_State* L);
// RotateToPlayer(object, a, b, c): turns the object about Z toward the player by at most a * b. Answers the
// object's heading before the turn (its -Y axis, acos of x, negative when y < 0), or c for a null object.
int ScriptRotateToPlayer(lua_State* L);
// ClearTimer(): the frame delta time becomes 0 for the rest of this frame.
int ScriptClearTimer(lua_State* L);
// SetActions(enabled): whether key presses and releases reach the scripts as "key_action"; the frame delta
// time becomes 0 for the rest of this frame.
int ScriptSetActions(lua_State* L);
// SetDefaultCamera(): the wide-view default camera (10 degrees from z = 120.5) on render group 9.
int ScriptSetDefaultCamera(lua_State* L);
// CreateStarField(x0, x1, y0, y1, count): a star field of `count` (truncated) stars in the box, advanced once
// with step 0 at position 0; the script gets its one counted reference (give it back with Release).
int ScriptCreateStarField(lua_State* L);
// InitLevel(name): loads the level file "Data\Levels\<name>"; a file that can't be opened leaves the level
// as it was.
int ScriptInitLevel(lua_State* L);
// StartLevel(): starts the loaded level.
int ScriptStartLevel(lua_State* L);
// StopLevel(): stops the running level.
int ScriptStopLevel(lua_State* L);

// SetWeaponUpgrade(level): the player's weapon upgrade (truncated).
int ScriptSetWeaponUpgrade(lua_State* L);
// SetArmor(armour): the player's armour.
int ScriptSetArmor(lua_State* L);
// AddLife(): one life more, up to three.
int ScriptAddLife(lua_State* L);
// GetPlayerLife(): uses up one life; answers whether there was one.
int ScriptGetPlayerLife(lua_State* L);
// SetScore(score): the score (truncated); the scripts of the category "interface" get
// "update_game_interface".
int ScriptSetScore(lua_State* L);
// AddScore(points): adds the points (truncated; the sum stops at the int32 range); then as SetScore.
int ScriptAddScore(lua_State* L);
// GetScore(): the score.
int ScriptGetScore(lua_State* L);
