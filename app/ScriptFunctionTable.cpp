// The script functions in registration order. The order is fixed; an entry whose function is null is not
// built yet and is skipped, so a script calling it gets Lua's ordinary error for calling nil. The table names
// the functions of every subsystem, so it stands on the top floor, with the program; the script host reaches
// it through GetScriptFunctionTable (script/ScriptFunctions.h). Each row also says what the function takes,
// answers and does: docs/scripting.md is written from these rows (`make docs`).
#include "app/ProgressScriptFunctions.h"
#include "core/GameSettings.h" // Required for: g_soundVolume, g_musicVolume
#include "game/CombatScriptFunctions.h"
#include "game/GameScriptFunctions.h"
#include "game/ParticleScriptFunctions.h"
#include "Input/InputScriptFunctions.h"
#include "script/EngineScriptFunctions.h"
#include "script/RendererScriptFunctions.h"
#include "script/RenderObjectScriptFunctions.h"
#include "script/ScriptFunctions.h"
#include "Sound/SoundScriptFunctions.h"
#include "ui/InterfaceScriptFunctions.h"

namespace
{
// Each row gives the name scripts call, the C++ function, the argument kinds, the result kinds and
// a one-sentence summary, in that order. Rows ending in true are marked ourOwn, which the
// reference tags "(our own)". An empty argument or result text is shown as "-" in the reference,
// and any '|' or line break in a text is escaped there by Cell. The summaries are Markdown and
// link to files relative to the docs folder, so a link must name a file beside scripting.md. The
// two volume getters share one template, instantiated on different settings globals.
constexpr PScriptFunction kScriptFunctions[] = {
    // Engine functions.
    {"GetDeltaTime", ScriptGetDeltaTime, "", "num",
     "The frame's delta time of the global timer, in seconds."},
    {"AddRef", ScriptAddRef, "ref object", "",
     "Takes one more counted reference on the object for the scripts."},
    {"Release", ScriptRelease, "ref object", "",
     "Gives back one counted reference the scripts hold (from `AddRef` or a function that made the object); "
     "the object may be destroyed by it."},
    {"SendCommandByName", ScriptSendCommandByName, "text! script, text! command, text! parameters", "",
     "Queues the command with its parameter text on the named script (the name in lower case, as in "
     "`list.dat`)."},
    {"SendCommandByObject", ScriptSendCommandByObject, "ref script, text! command, text! parameters", "",
     "Queues the command on that script; nothing for a null reference."},
    {"SendCommandByCategory", ScriptSendCommandByCategory, "text! category, text! command, text! parameters",
     "", "Queues the command on every script of the category."},
    {"SetNextCommand", ScriptSetNextCommand, "ref script", "flag",
     "Drops the current command of the script's queue and takes the next: true when there is one now."},
    {"GetCurrentCommand", ScriptGetCurrentCommand, "ref script", "text, or nothing",
     "The current command's name; no result without a current command."},
    {"GetCurrentParams", ScriptGetCurrentParams, "ref script", "text, text, ...",
     "Every parameter of the current command, as separate results."},
    {"PointerToString", ScriptPointerToString, "ref object", "text",
     "The reference as signed decimal text (\"0\" for null), to pass in a command's parameters."},
    {"StringToPointer", ScriptStringToPointer, "text! decimal", "ref",
     "The reference the text names; null unless it names an engine object that still exists."},
    {"SetLTransformation", ScriptSetLTransformation,
     "ref object, num x, num y, num z, num yaw, num pitch, num roll", "",
     "Sets the object's local matrix to the rotation (radians: yaw about Y, pitch about X, roll about Z) "
     "followed by the move to (x, y, z), and updates its world matrix and its children's."},
    {"SetPTransformation", ScriptSetPTransformation,
     "ref object, num x, num y, num z, num yaw, num pitch, num roll", "",
     "The same, setting the object's parent matrix instead."},
    {"CheckString", ScriptCheckString, "text! value", "the last argument",
     "Raises the script error unless argument 1 is a text or a number; answers the last argument."},
    {"GetChildObject", ScriptGetChildObject, "ref object, text! name", "ref",
     "The first of the object and its descendants (depth first) named exactly so, or null."},
    {"SetVisible", ScriptSetVisible, "ref object, flag", "", "Shows or hides the object."},
    {"SetCollision", ScriptSetCollision, "ref object, flag", "",
     "Switches the object's collision tests on or off."},
    {"SplitString", ScriptSplitString, "text! text, text! separator", "text, text, ...",
     "The text's fields between the separator characters, trimmed, double quotes keeping a separator; an "
     "empty text gives none."},
    {"LoadRenderObject", ScriptLoadRenderObject, "text! definition file, num! group base", "ref",
     "Loads a render-object definition (`.rdf`, see [definitions.md](definitions.md)); the group base is "
     "added to each object's type to give its render group (the engine uses 10). The script owns the object "
     "(`Release`)."},
    {"DrawDynamicObject", ScriptDrawDynamicObject, "ref object", "",
     "Draws the object (and its children while it is visible) in this frame's dynamic block."},
    {"SetAnimation", ScriptSetAnimation, "ref object, text! animation", "",
     "Starts the object's animation of that name."},
    {"GetParentObject", ScriptGetParentObject, "ref object", "ref", "The object's parent, or null."},
    {"ActivateObject", ScriptActivateObject, "ref object, num priority", "",
     "Activates the object: its animation task, its children (at priority + 1) and its script, which "
     "receives \"add_object\"."},
    {"DeactivateObject", ScriptDeactivateObject, "ref object", "",
     "Deactivates the object and its children; its script receives \"delete_object\"."},
    {"SetFade", ScriptSetFade, "num level", "", "The picture's brightness: 0 black, 1 and above normal."},
    {"LockButton", ScriptLockButton, "ref interface, text element", "",
     "Disables the interface's window or button of that name (it no longer takes the pointer)."},
    {"UnlockButton", ScriptUnlockButton, "ref interface, text element", "",
     "Enables the window or button of that name again."},
    {"KillAllTasks", ScriptKillAllTasks, "", "", "Asks every task to stop; the game ends after this frame."},
    {"GetSoundVolume", ScriptGetVolume<g_soundVolume>, "", "num",
     "The sound-effect volume, 0 ... 1 (`soundVolume` of config.cfg)."},
    {"GetMusicVolume", ScriptGetVolume<g_musicVolume>, "", "num",
     "The music volume, 0 ... 1 (`musicVolume` of config.cfg)."},
    {"SetSoundVolume", ScriptSetSoundVolume, "num volume", "",
     "Sets the sound-effect volume and applies it to every sound; written to config.cfg at exit."},
    {"SetMusicVolume", ScriptSetMusicVolume, "num volume", "",
     "Sets the music volume and applies it to the music; written to config.cfg at exit."},
    {"SetWindowVisible", ScriptSetWindowVisible, "ref interface, text element, flag", "",
     "Shows or hides the interface's window or button and the text of that name, then rebuilds the "
     "interface."},
    {"PlayMusic", ScriptPlayMusic, "text music", "",
     "Plays the named music (`Data/Music`), looping; see [sound.md](sound.md)."},
    // Game functions.
    {"Shot", ScriptShot, "text! weapon, ref object, num x, num y, num z, num dx, num dy, num dz", "",
     "Fires the weapon (`Data/weapons.dat`) from the object's point (x, y, z) along (dx, dy, dz), both in "
     "the object's frame, flattened onto z = 0."},
    {"GetEnemyData", ScriptGetEnemyData, "text! name", "num, text, num, text, text, num",
     "The six values of the enemy table's record for the name (`Data/enemies.dat`); 0, \"\", 0, \"\", \"\", "
     "0 for an unknown name."},
    {"StopScript", ScriptStopScript, "ref script", "",
     "Stops the script; the kernel removes it on its next pass."},
    {"KillEnemy", ScriptKillEnemy, "ref object", "", "Removes the enemy from the level."},
    {"CrossPlayerRay", ScriptCrossPlayerRay, "num x, num y, num z, num dx, num dy, num dz",
     "flag hit, num hx, num hy, num hz",
     "Casts the segment from (x, y, z) along (dx, dy, dz) against the enemies and the scenery: hit, and the "
     "vector to the nearest hit (the unit direction when nothing is hit)."},
    {"Shleyf", ScriptShleyf, "text! particle system, num! lifetime, num! size, ref object", "",
     "Emits one standing particle of the system (`Data/particles.dat`) at the object's origin: a trail."},
    {"RotateToPlayer", ScriptRotateToPlayer, "ref object, num a, num b, num c", "num",
     "Turns the object about Z toward the player by at most a * b radians; answers its heading before the "
     "turn, or c for a null object."},
    {"TakeBonus", ScriptTakeBonus, "num x, num y, num z", "",
     "The pick-up burst: 20 particles of \"rocket2\" at (x, y, z) in random directions."},
    {"ClearTimer", ScriptClearTimer, "", "",
     "Sets this frame's delta time to 0: what moves by it stands still for the rest of the frame."},
    {"SetActions", ScriptSetActions, "flag enabled", "",
     "Switches the key actions (\"key_action\") on or off, and sets this frame's delta time to 0."},
    {"PlaySpecialSound3D", ScriptPlaySpecialSound3D, "text! sound, num x, num y, num z", "",
     "Plays the sound of that name (`Data/Sounds/Sounds.dat`) once from the position (x, y, z), from its "
     "start."},
    {"PlaySpecialSound", ScriptPlaySpecialSound, "text! sound", "",
     "Plays the sound of that name once, from its start."},
    {"UpdateGameInterface", ScriptUpdateGameInterface, "ref interface", "",
     "Refreshes the in-game display: lives, weapon and armour slots and the score (see "
     "[interface.md](interface.md))."},
    {"UpdateInterface", ScriptUpdateInterface, "ref interface", "",
     "Draws the interface in this frame (with its light, if it has one); call it every frame for each "
     "interface shown."},
    {"SetWeaponUpgrade", ScriptSetWeaponUpgrade, "num level", "",
     "Sets the player's weapon upgrade level (truncated)."},
    {"SetArmor", ScriptSetArmor, "num armour", "", "Sets the player's armour."},
    {"CreateInterface", ScriptCreateInterface, "text name", "ref",
     "Makes an interface from the layout `Data/Interface/<name><screen width>.int` (see "
     "[interface.md](interface.md)). The script owns it (`Release`)."},
    {"ActivateInterface", ScriptActivateInterface, "ref interface", "",
     "Activates the interface (its script starts; it takes the mouse)."},
    {"DeactivateInterface", ScriptDeactivateInterface, "ref interface", "", "Deactivates the interface."},
    {"SetDefaultCamera", ScriptSetDefaultCamera, "", "",
     "Makes the menu camera (a field of view of 10 degrees, eye at (0, 0, 120.5) looking at the origin) "
     "camera 9, replacing the level's."},
    {"CreateStarField", ScriptCreateStarField, "num x0, num x1, num y0, num y1, num count", "ref",
     "Makes a star field of count stars in the box x0 ... x1, y0 ... y1. The script owns it (`Release`)."},
    {"InitLevel", ScriptInitLevel, "text name", "",
     "Loads the level of that name (see korvane-level in [tools.md](tools.md))."},
    {"StartLevel", ScriptStartLevel, "", "", "Starts the loaded level."},
    {"StopLevel", ScriptStopLevel, "", "", "Stops the level."},
    {"AddLife", ScriptAddLife, "", "", "One more life, up to 3."},
    {"GetPlayerLife", ScriptGetPlayerLife, "", "flag",
     "Uses up one life: true when there was one left, else false."},
    {"SetScore", ScriptSetScore, "num score", "",
     "Sets the score (truncated) and sends \"update_game_interface\" to the category \"interface\"."},
    {"AddScore", ScriptAddScore, "num points", "",
     "Adds to the score (truncated) and sends \"update_game_interface\" to the category \"interface\"."},
    {"SetLastLevel", ScriptSetLastLevel, "num level", "",
     "Sets the last level reached and saves the progress (`Data/game.dat`)."},
    {"GetLastLevel", ScriptGetLastLevel, "", "num", "The last level reached."},
    {"GetScorePos", ScriptGetScorePos, "num score", "num",
     "The place 0 ... 9 a new score takes in the table of best scores, or -1 when it doesn't get in."},
    {"GetTScore", ScriptGetTScore, "num position", "text name, num score",
     "The entry of the table of best scores at the position (0 best ... 9); \"\" and 0 outside it."},
    {"SetTScore", ScriptSetTScore, "num position, text name, num score", "",
     "Sets the entry at the position and saves the table."},
    {"SetText", ScriptSetText, "ref interface, text name, text text", "",
     "Replaces the text of the interface's text of that name."},
    {"GetScore", ScriptGetScore, "", "num", "The score."},
    {"MoveScores", ScriptMoveScores, "num position", "",
     "Moves the entries from the position to 8 one place down (entry 9 is lost), making room for a new "
     "score; does not save."},
    {"HideTitle", ScriptHideTitle, "", "",
     "The title-clearing burst: 70 particles of \"rocket\" across the screen."},
    // Our own: the Controls screen and its name entry (docs/input.md).
    {"GetLastKeyName", ScriptGetLastKeyName, "", "text, text, ...",
     "The names of the keys and controller keys that went down since the previous call, oldest first (at most "
     "32 wait); bound or not, also while the actions are off.",
     true},
    {"ReloadActions", ScriptReloadActions, "", "flag",
     "Reads the player's `Actions.cfg` again; false, with the bindings as they were, when it can't be read.",
     true},
    {"SetActionKey", ScriptSetActionKey, "text! action, text! key", "flag, text or nothing",
     "Binds the key to the action in the player's `Actions.cfg` (written whole and renamed over the old one) "
     "and applies it at once; the action's other key of the same kind and the key's old action let go. False "
     "when the key can't be bound; when the file can't be saved the key is bound for this run only and the "
     "text says why.",
     true},
    {"GetActionKeys", ScriptGetActionKeys, "text! action", "text, text, ...",
     "The names of the keys bound to the action, keyboard keys first.", true},
    {"GetKeyAction", ScriptGetKeyAction, "text! key", "text, or nothing",
     "The action the key sends; nothing when it sends none or the name is not a key.", true},
    // Our own: the Settings screen's choice of frame pacing (docs/config.md).
    {"GetVerticalSync", ScriptGetVerticalSync, "", "flag",
     "Whether frames are shown at the screen's vertical blank (`vsync` of config.cfg).", true},
    {"SetVerticalSync", ScriptSetVerticalSync, "flag on", "",
     "Shows frames at the vertical blank (true) or at once (false) from the next frame; written to "
     "config.cfg at exit when on.",
     true},
};
} // namespace

// Gives the reference and the script host the same rows in the same order, so the documented order
// and the registration order cannot differ.
std::span<const PScriptFunction> GetScriptFunctionTable()
{
    // The array converts to a span whose size is deduced from the initializer, so adding or
    // removing a row needs no count kept elsewhere. The array has static storage, so the span
    // stays valid for the whole run.
    return kScriptFunctions;
}
