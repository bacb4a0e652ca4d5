/*
 * Binds script calls to render-object operations. Each function that works on an existing object
 * reads it at argument 1 with ArgObject and skips its work when that gives null, then reads the
 * rest by position and calls the matching CPRenderObject member. The two transformation setters
 * share SetTransformation and differ only in which member-function pointer receives the built
 * matrix. Lookups push uncounted references, while ScriptLoadRenderObject hands the loader's
 * counted reference to the script through PushOwnedObject.
 */
#include "script/RenderObjectScriptFunctions.h"

#include "core/Math.h"
#include "resources/RenderObjectLoader.h"
#include "scene/RenderObject.h"
#include "script/ScriptFunctions.h"

#include <string>
#include <vector>

namespace
{
// Sets one of the matrices of the object at argument 1 with `set`: rotation (yaw about Y, pitch about X,
// roll about Z, in radians, arguments 5 ... 7) then translation (arguments 2 ... 4).
int SetTransformation(lua_State* L, void (CPRenderObject::*set)(const PMatrix&))
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    if (!object)
        return 0;
    const PVector3 position = ArgVector3(L, 2);
    // The angles follow the three position numbers: x is passed as yaw, y as pitch and z as roll.
    const PVector3 angles = ArgVector3(L, 5);
    (object->*set)(MatrixRotationYawPitchRoll(angles.x, angles.y, angles.z) *
                   MatrixTranslation(position.x, position.y, position.z));
    // UpdateTransform follows the change whichever of the two matrices was replaced.
    object->UpdateTransform();
    return 0;
}
} // namespace

int ScriptSetLTransformation(lua_State* L)
{
    return SetTransformation(L, &CPRenderObject::SetLocalMatrix);
}

int ScriptSetPTransformation(lua_State* L)
{
    return SetTransformation(L, &CPRenderObject::SetParentMatrix);
}

int ScriptGetChildObject(lua_State* L)
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    // The name is read before the tree vector exists, so a non-text name raises the script error
    // before any memory-owning object is built. It raises that error even when the object
    // reference is null.
    const std::string_view name = ArgRequiredText(L, 2);
    const CPRenderObject* found = nullptr;
    if (object)
    {
        // The search is linear over CollectTree's order and stops at the first exact name match.
        // When names repeat, the earliest member in that order wins.
        std::vector<RefPtr<CPRenderObject>> tree;
        object->CollectTree(tree);
        for (const RefPtr<CPRenderObject>& member : tree)
            if (member->GetName() == name)
            {
                found = member.Get();
                break;
            }
    }
    // Not counted: the tree holds the object.
    PushObject(L, found);
    return 1;
}

int ScriptGetParentObject(lua_State* L)
{
    const CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    // A null or wrong reference pushes the null reference.
    PushObject(L, object ? object->GetParent() : nullptr);
    return 1;
}

int ScriptSetVisible(lua_State* L)
{
    if (CPRenderObject* object = ArgObject<CPRenderObject>(L, 1))
        object->SetVisible(ArgFlag(L, 2));
    return 0;
}

int ScriptSetCollision(lua_State* L)
{
    if (CPRenderObject* object = ArgObject<CPRenderObject>(L, 1))
        object->SetCollision(ArgFlag(L, 2));
    return 0;
}

int ScriptActivateObject(lua_State* L)
{
    if (CPRenderObject* object = ArgObject<CPRenderObject>(L, 1))
        object->Activate(ArgInt(L, 2));
    return 0;
}

int ScriptDeactivateObject(lua_State* L)
{
    if (CPRenderObject* object = ArgObject<CPRenderObject>(L, 1))
        object->Deactivate();
    return 0;
}

int ScriptSetAnimation(lua_State* L)
{
    CPRenderObject* object = ArgObject<CPRenderObject>(L, 1);
    // The name is read first, and the std::string is built only after it, so nothing owns memory
    // while the read can raise an error.
    const std::string_view name = ArgRequiredText(L, 2);
    if (object)
        object->SetAnimation(std::string(name));
    return 0;
}

int ScriptLoadRenderObject(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    // TruncateToInt drops the fraction toward zero: 3.7 gives 3 and -1.5 gives -1.
    const int32_t groupBase = TruncateToInt(ArgRequiredNumber(L, 2));
    RefPtr<CPRefObject> object;
    // Without a loader the reference stays null. PushOwnedObject then pushes the null reference
    // and counts nothing.
    if (g_pRenderObjectLoader)
        object = g_pRenderObjectLoader->LoadRenderObjectFile(std::string(name), groupBase);
    // The script now holds the loader's reference and gives it back with Release.
    PushOwnedObject(L, std::move(object));
    return 1;
}
