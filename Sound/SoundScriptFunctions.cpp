/*
 * Lua entry points for the sound system. Each reads its arguments with the script argument
 * helpers, acts on g_pAudio or g_pMusic only when they exist, and returns 0 results to Lua. A
 * volume setting is stored even when there is no sound system.
 */
#include "Sound/SoundScriptFunctions.h"

#include "core/GameSettings.h" // Required for: g_soundVolume, g_musicVolume
#include "script/EngineScriptFunctions.h"
#include "script/ScriptFunctions.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"

#include <string>

namespace
{
void PlaySpecialSound(lua_State* L, bool positioned)
{
    const std::string name(ArgRequiredText(L, 1));
    const PVector3 position = positioned ? ArgVector3(L, 2) : PVector3{0.0f, 0.0f, 0.0f};
    // Without an audio system, or with a name it doesn't know, nothing plays.
    const RefPtr<CNSound> sound = g_pAudio ? g_pAudio->GetSound(name) : nullptr;
    if (!sound)
        return;
    if (positioned)
        g_pAudio->SetSoundPosition(sound, position, {0.0f, 0.0f, 0.0f});
    // A sound that is already playing is stopped and rewound, so it starts again from its
    // beginning.
    if (sound->IsPlaying())
    {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, 0);
}
} // namespace

int ScriptSetSoundVolume(lua_State* L)
{
    ScriptSetVolume<g_soundVolume>(L);
    if (g_pAudio)
        g_pAudio->SetEffectVolume(g_soundVolume);
    return 0;
}

int ScriptSetMusicVolume(lua_State* L)
{
    ScriptSetVolume<g_musicVolume>(L);
    if (g_pAudio)
        g_pAudio->SetMusicVolume(g_musicVolume);
    else if (g_pMusic)
        g_pMusic->SetVolume(g_musicVolume);
    return 0;
}

int ScriptPlayMusic(lua_State* L)
{
    const std::string name(ArgRequiredText(L, 1));
    if (g_pMusic)
        g_pMusic->Play(name, true);
    return 0;
}

int ScriptPlaySpecialSound3D(lua_State* L)
{
    PlaySpecialSound(L, true);
    return 0;
}

int ScriptPlaySpecialSound(lua_State* L)
{
    PlaySpecialSound(L, false);
    return 0;
}
