#pragma once
// The script functions that drive interfaces and the in-game display.

struct lua_State;

// LockButton(interface, name): disables the element; a button goes back to its normal image.
int ScriptLockButton(lua_State* L);
// UnlockButton(interface, name): enables the element again.
int ScriptUnlockButton(lua_State* L);
// SetWindowVisible(interface, name, flag): shows or hides the element and the text of that name.
int ScriptSetWindowVisible(lua_State* L);
// UpdateGameInterface(interface): shows lives, weapon upgrade, armour and score of the level.
int ScriptUpdateGameInterface(lua_State* L);
// UpdateInterface(interface): queues the interface's light and draws the interface in this frame.
int ScriptUpdateInterface(lua_State* L);
// CreateInterface(name): a new interface from its layout; the script gets its one counted reference.
int ScriptCreateInterface(lua_State* L);
// ActivateInterface(interface): activates it at priority 22.
int ScriptActivateInterface(lua_State* L);
// DeactivateInterface(interface)
int ScriptDeactivateInterface(lua_State* L);
// SetText(interface, name, text): rebuilds the text of that name.
int ScriptSetText(lua_State* L);

class CPInterface;
struct PGameDisplay
{
    int lives = 0;
    int weaponUpgrade = 0;
    float armor = 0.0f;
    int score = 0;
};
// Shows the player's state in the interface's display elements and rebuilds its batch.
void UpdateGameDisplay(CPInterface& interface, const PGameDisplay& state);
