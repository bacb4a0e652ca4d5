/*
 * Turns script calls into interface operations and fills the in-game display from the level's
 * state. Each script function reads its arguments from the Lua stack, returns quietly when the
 * interface argument is missing, and answers how many values it pushed (1 for CreateInterface, 0
 * for the rest). UpdateGameDisplay switches full and empty slot elements by name, writes the score
 * text, and then rebuilds the batch once so that all these changes reach the screen together.
 */
#include "ui/InterfaceScriptFunctions.h"

#include "core/FramePhases.h"
#include "game/Level.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "script/ScriptFunctions.h"
#include "ui/Interface.h"

#include <cstdio>

namespace
{
constexpr int32_t kInterfacePriority = kPhaseInterface;

// Hides the slot's other element before showing the chosen one, so only the chosen one of the pair
// stays visible. With index 2 and full set, "lifes_e2" is hidden and "lifes_f2" is shown.
void ShowSlot(CPInterface& interface, const char* fullFormat, const char* emptyFormat, int index, bool full)
{
    char fullName[32];
    char emptyName[32];
    std::snprintf(fullName, sizeof(fullName), fullFormat, index);
    std::snprintf(emptyName, sizeof(emptyName), emptyFormat, index);
    interface.SetElementVisible(full ? emptyName : fullName, false);
    interface.SetElementVisible(full ? fullName : emptyName, true);
}
} // namespace

void UpdateGameDisplay(CPInterface& interface, const PGameDisplay& state)
{
    // Slot i is full when i - 1 < lives: 2 lives fill slots 1 and 2 and leave slot 3 empty.
    for (int i = 1; i <= 3; ++i)
        ShowSlot(interface, "lifes_f%d", "lifes_e%d", i, i - 1 < state.lives);
    // The slot count is the upgrade level plus one, computed in 64 bits so the sum can't overflow
    // an int. Upgrade 0 fills weapon slot 1 only.
    const long long weapons = static_cast<long long>(state.weaponUpgrade) + 1;
    for (int j = 1; j <= 5; ++j)
        ShowSlot(interface, "weapon_f%d", "weapon_e%d", j, j - 1 < weapons);
    // Armour can be fractional: with 2.5, slots 1 to 3 are full (0, 1 and 2 are below 2.5) and
    // slots 4 and 5 are empty.
    for (int j = 1; j <= 5; ++j)
        ShowSlot(interface, "armor_f%d", "armor_e%d", j, !(static_cast<float>(j - 1) >= state.armor));
    char score[16];
    // Six digits with leading zeros, so 42 shows as "000042"; 16 bytes hold any int with its sign.
    std::snprintf(score, sizeof(score), "%06d", state.score);
    interface.SetText("score", score);
    // The only rebuild in this function, made after every slot and the text have changed.
    interface.Rebuild();
}

int ScriptLockButton(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    const std::optional<std::string_view> name = ArgText(L, 2);
    if (interface && name)
        interface->LockElement(*name);
    return 0;
}

int ScriptUnlockButton(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    const std::optional<std::string_view> name = ArgText(L, 2);
    if (interface && name)
        interface->UnlockElement(*name);
    return 0;
}

int ScriptSetWindowVisible(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    const std::optional<std::string_view> name = ArgText(L, 2);
    const bool visible = ArgFlag(L, 3);
    if (interface && name)
        interface->SetWindowVisible(*name, visible);
    return 0;
}

int ScriptUpdateGameInterface(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    if (!interface)
        return 0;
    PGameDisplay state;
    // Without a level the display shows the defaults: no lives, weapon slot 1 full, no armour and
    // score 000000.
    if (g_pLevel)
        state = {g_pLevel->lives, g_pLevel->weaponUpgrade, g_pLevel->armor, g_pLevel->score};
    UpdateGameDisplay(*interface, state);
    return 0;
}

int ScriptUpdateInterface(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    if (!interface || !g_pRender)
        return 0;
    // The light and the objects are queued for the current frame only; without a dynamic block the
    // interface is not drawn.
    if (interface->IsLightEnabled())
        g_pRender->AddLight(interface->GetLight());
    if (CPRenderBlock* block = g_pRender->GetDynamicBlock())
        AddObjectTree(*block, interface);
    return 0;
}

int ScriptCreateInterface(lua_State* L)
{
    // A missing name becomes empty and the interface is still made; a layout that can't be opened
    // leaves it empty instead of failing.
    const std::string name(ArgText(L, 1).value_or(""));
    RefPtr<CPInterface> interface = MakeRef<CPInterface>();
    interface->LoadLayout(name);
    // From here the script holds the interface's reference, and the function answers that one
    // value.
    PushOwnedObject(L, std::move(interface));
    return 1;
}

int ScriptActivateInterface(lua_State* L)
{
    if (CPInterface* interface = ArgObject<CPInterface>(L, 1))
        interface->Activate(kInterfacePriority);
    return 0;
}

int ScriptDeactivateInterface(lua_State* L)
{
    if (CPInterface* interface = ArgObject<CPInterface>(L, 1))
        interface->Deactivate();
    return 0;
}

int ScriptSetText(lua_State* L)
{
    CPInterface* interface = ArgObject<CPInterface>(L, 1);
    const std::string_view name = ArgText(L, 2).value_or("");
    const std::string_view text = ArgText(L, 3).value_or("");
    if (interface)
        interface->SetText(name, text);
    return 0;
}
