#include "Input/InputScriptFunctions.h"

#include "core/Log.h"
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "Input/ActionsFile.h"
#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "script/ScriptFunctions.h"

#include <cerrno>
#include <cstring> // Required for: std::strerror
#include <string>
#include <vector>

namespace
{
// Binds the key in the text of the player's file, saves it whole and applies it. False when the key can't be
// bound; when the file can't be saved the binding is applied all the same and `saveProblem` says why.
bool SaveBinding(const std::string& action, const std::string& keyName, std::string& saveProblem)
{
    // The player's own file once there is one, else the shipped one; the result is always the player's own.
    const std::string readPath = g_pInput ? g_pInput->GetActionsPath() : CNInput::kActionsPath;
    const std::string writePath = g_pInput ? g_pInput->GetActionsWritePath() : CNInput::kActionsPath;
    std::string text;
    CPFileReader file(readPath);
    if (file.Load() == P_OK)
        text = std::string(file.GetText());
    std::string changed;
    if (!RebindAction(text, action, keyName, changed))
    {
        LogMessage(kLogFormat, "Actions.cfg: \"%s\" can't be bound to the key \"%s\"\n", action.c_str(),
                   keyName.c_str());
        return false;
    }
    CPFileWriter writer(PrepareWrite(writePath));
    writer.Write(changed.data(), changed.size());
    if (writer.Save() != P_OK)
    {
        saveProblem = std::strerror(errno);
        // The player chose the key: it works until the game ends, and the file stays as it was.
        if (g_pInput)
            g_pInput->UseBindings(changed);
        return true;
    }
    if (!g_pInput)
        return true;
    g_pInput->SetActionsPath(writePath);
    return g_pInput->ReloadBindings();
}
} // namespace

int ScriptGetLastKeyName(lua_State* L)
{
    if (!g_pInput)
        return 0;
    const std::vector<uint8_t> presses = g_pInput->TakePresses();
    if (!lua_checkstack(L, static_cast<int>(presses.size())))
        return 0;
    for (uint8_t code : presses)
        PushText(L, GetKeyName(code));
    return static_cast<int>(presses.size());
}

int ScriptReloadActions(lua_State* L)
{
    PushFlag(L, g_pInput && g_pInput->ReloadBindings());
    return 1;
}

int ScriptSetActionKey(lua_State* L)
{
    // Both read before any string is made: a missing argument leaves by longjmp.
    const std::string_view action = ArgRequiredText(L, 1);
    const std::string_view keyName = ArgRequiredText(L, 2);
    std::string saveProblem;
    PushFlag(L, SaveBinding(std::string(action), std::string(keyName), saveProblem));
    if (saveProblem.empty())
        return 1;
    PushText(L, saveProblem);
    return 2;
}

int ScriptGetActionKeys(lua_State* L)
{
    const std::string_view action = ArgRequiredText(L, 1);
    if (!g_pInput)
        return 0;
    std::vector<std::string> names;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const PKeyBinding& binding = g_pInput->GetBinding(static_cast<uint8_t>(code));
        if (binding.bound && binding.action == action)
            names.push_back(binding.keyName);
    }
    if (!lua_checkstack(L, static_cast<int>(names.size())))
        return 0;
    for (const std::string& name : names)
        PushText(L, name);
    return static_cast<int>(names.size());
}

int ScriptGetKeyAction(lua_State* L)
{
    const int32_t code = FindKeyCode(ArgRequiredText(L, 1));
    if (!g_pInput || code < 0)
        return 0;
    const PKeyBinding& binding = g_pInput->GetBinding(static_cast<uint8_t>(code));
    if (!binding.bound)
        return 0;
    PushText(L, binding.action);
    return 1;
}
