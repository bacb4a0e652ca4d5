// The script functions in registration order. The order is fixed; an entry whose function is null is not
// built yet and is skipped, so a script calling it gets Lua's ordinary error for calling nil. The table names
// the functions of every subsystem, so it stands on the top floor, with the program; the script host reaches
// it through GetScriptFunctionTable (script/ScriptFunctions.h).
#include "app/ProgressScriptFunctions.h"
#include "core/GameSettings.h" // Required for: g_soundVolume, g_musicVolume
#include "game/CombatScriptFunctions.h"
#include "game/GameScriptFunctions.h"
#include "Input/InputScriptFunctions.h"
#include "particles/ParticleScriptFunctions.h"
#include "Render/RenderScriptFunctions.h"
#include "scene/SceneScriptFunctions.h"
#include "script/EngineScriptFunctions.h"
#include "script/ScriptFunctions.h"
#include "Sound/SoundScriptFunctions.h"
#include "ui/InterfaceScriptFunctions.h"

namespace
{
constexpr PScriptFunction kScriptFunctions[] = {
    // Engine functions.
    {"GetDeltaTime", ScriptGetDeltaTime},
    {"AddRef", ScriptAddRef},
    {"Release", ScriptRelease},
    {"SendCommandByName", ScriptSendCommandByName},
    {"SendCommandByObject", ScriptSendCommandByObject},
    {"SendCommandByCategory", ScriptSendCommandByCategory},
    {"SetNextCommand", ScriptSetNextCommand},
    {"GetCurrentCommand", ScriptGetCurrentCommand},
    {"GetCurrentParams", ScriptGetCurrentParams},
    {"PointerToString", ScriptPointerToString},
    {"StringToPointer", ScriptStringToPointer},
    {"SetLTransformation", ScriptSetLTransformation},
    {"SetPTransformation", ScriptSetPTransformation},
    {"CheckString", ScriptCheckString},
    {"GetChildObject", ScriptGetChildObject},
    {"SetVisible", ScriptSetVisible},
    {"SetCollision", ScriptSetCollision},
    {"SplitString", ScriptSplitString},
    {"LoadRenderObject", ScriptLoadRenderObject},
    {"DrawDynamicObject", ScriptDrawDynamicObject},
    {"SetAnimation", ScriptSetAnimation},
    {"GetParentObject", ScriptGetParentObject},
    {"ActivateObject", ScriptActivateObject},
    {"DeactivateObject", ScriptDeactivateObject},
    {"SetFade", ScriptSetFade},
    {"LockButton", ScriptLockButton},
    {"UnlockButton", ScriptUnlockButton},
    {"KillAllTasks", ScriptKillAllTasks},
    {"GetSoundVolume", ScriptGetVolume<g_soundVolume>},
    {"GetMusicVolume", ScriptGetVolume<g_musicVolume>},
    {"SetSoundVolume", ScriptSetSoundVolume},
    {"SetMusicVolume", ScriptSetMusicVolume},
    {"SetWindowVisible", ScriptSetWindowVisible},
    {"PlayMusic", ScriptPlayMusic},
    // Game functions.
    {"Shot", ScriptShot},
    {"GetEnemyData", ScriptGetEnemyData},
    {"StopScript", ScriptStopScript},
    {"KillEnemy", ScriptKillEnemy},
    {"CrossPlayerRay", ScriptCrossPlayerRay},
    {"Shleyf", ScriptShleyf},
    {"RotateToPlayer", ScriptRotateToPlayer},
    {"TakeBonus", ScriptTakeBonus},
    {"ClearTimer", ScriptClearTimer},
    {"SetActions", ScriptSetActions},
    {"PlaySpecialSound3D", ScriptPlaySpecialSound3D},
    {"PlaySpecialSound", ScriptPlaySpecialSound},
    {"UpdateGameInterface", ScriptUpdateGameInterface},
    {"UpdateInterface", ScriptUpdateInterface},
    {"SetWeaponUpgrade", ScriptSetWeaponUpgrade},
    {"SetArmor", ScriptSetArmor},
    {"CreateInterface", ScriptCreateInterface},
    {"ActivateInterface", ScriptActivateInterface},
    {"DeactivateInterface", ScriptDeactivateInterface},
    {"SetDefaultCamera", ScriptSetDefaultCamera},
    {"CreateStarField", ScriptCreateStarField},
    {"InitLevel", ScriptInitLevel},
    {"StartLevel", ScriptStartLevel},
    {"StopLevel", ScriptStopLevel},
    {"AddLife", ScriptAddLife},
    {"GetPlayerLife", ScriptGetPlayerLife},
    {"SetScore", ScriptSetScore},
    {"AddScore", ScriptAddScore},
    {"SetLastLevel", ScriptSetLastLevel},
    {"GetLastLevel", ScriptGetLastLevel},
    {"GetScorePos", ScriptGetScorePos},
    {"GetTScore", ScriptGetTScore},
    {"SetTScore", ScriptSetTScore},
    {"SetText", ScriptSetText},
    {"GetScore", ScriptGetScore},
    {"MoveScores", ScriptMoveScores},
    {"HideTitle", ScriptHideTitle},
    // Our own additions, after the system's tables: the key bindings and the keys pressed, for the demo's
    // Controls screen and its name entry (docs/input.md).
    {"GetLastKeyName", ScriptGetLastKeyName},
    {"ReloadActions", ScriptReloadActions},
    {"SetActionKey", ScriptSetActionKey},
    {"GetActionKeys", ScriptGetActionKeys},
    {"GetKeyAction", ScriptGetKeyAction},
};
} // namespace

std::span<const PScriptFunction> GetScriptFunctionTable()
{
    return kScriptFunctions;
}
