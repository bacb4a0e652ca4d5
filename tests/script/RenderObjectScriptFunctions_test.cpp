// The render-object functions scripts call, through real scripts: matrices, walking the tree, flags,
// activation, animations, loading definitions, and references that are stale or of another class.

#include "script/RenderObjectScriptFunctions.h"

#include "core/ObjectReference.h"
#include "files/FileWriter.h"
#include "Render/Material.h"
#include "resources/Mesh.h"
#include "resources/RenderObjectLoader.h"
#include "scene/RenderObject.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>

namespace
{
// Compares all sixteen elements within 1e-6 and answers false at the first one that differs by
// more. Matrices built from sines and cosines seldom match exactly, so the rotation checks use
// this rather than ==.
bool Near(const PMatrix& a, const PMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a(r, c) - b(r, c)) > 1e-6f)
                return false;
    return true;
}

// Each test gets a fresh tree, root above wing above tip. It also gets other, an engine object
// that is not a render object, for checking references of another class.
class RenderObjectScriptFunctionsTest : public CPScriptTest
{
protected:
    void SetUp() override
    {
        CPScriptTest::SetUp();
        root = MakeRef<CPRenderObject>("root");
        wing = MakeRef<CPRenderObject>("wing");
        tip = MakeRef<CPRenderObject>("tip");
        wing->AddChild(tip);
        root->AddChild(wing);
    }
    void TearDown() override
    {
        root = wing = tip = nullptr;
        other = nullptr;
        CPScriptTest::TearDown();
    }

    // Runs `text` for one frame with the globals root, wing, tip and other (an engine object that is not a
    // render object).
    RefPtr<CPLuaScript> Run(const std::string& text)
    {
        RefPtr<CPLuaScript> script = RunScript("scene", text);
        // RunScript only creates and starts the script, so these globals are in place before the
        // first Pass runs its first line.
        SetGlobalObject(script.Get(), "root", root.Get());
        SetGlobalObject(script.Get(), "wing", wing.Get());
        SetGlobalObject(script.Get(), "tip", tip.Get());
        SetGlobalObject(script.Get(), "other", other.Get());
        Pass();
        return script;
    }

    RefPtr<CPRenderObject> root, wing, tip;
    RefPtr<CPScriptTestObject> other = MakeRef<CPScriptTestObject>();
};

TEST_F(RenderObjectScriptFunctionsTest, TransformationsAreRotationThenTranslation)
{
    // Marked valid in advance, so the checks can show that a transform call on tip clears the
    // flag.
    tip->SetWorldVerticesValid(true);
    Run("SetLTransformation(wing, 1, 2, 3, 0, 0, 0)\n"
        "SetPTransformation(root, 10, 0, 0, 0, 0, 0)\n"
        "SetLTransformation(tip, 0, 0, 0, 0.5, 0, 0)\n");
    EXPECT_EQ(wing->GetLocalMatrix(), MatrixTranslation(1, 2, 3));
    EXPECT_TRUE(wing->IsTransformSet());
    // SetPTransformation fills the parent matrix and leaves the local one at identity.
    EXPECT_EQ(root->GetParentMatrix(), MatrixTranslation(10, 0, 0));
    EXPECT_EQ(root->GetLocalMatrix(), MatrixIdentity());
    // Each call updates the subtree at once: the root's came after the wing's and moved it too.
    EXPECT_EQ(wing->GetWorldMatrix(), MatrixTranslation(11, 2, 3));
    EXPECT_TRUE(Near(tip->GetLocalMatrix(), MatrixRotationY(0.5f)));
    // Matrices multiply in the order points are moved: tip's own rotation first, then wing's world
    // matrix. That is (1, 2, 3) from wing plus (10, 0, 0) from root, giving (11, 2, 3).
    EXPECT_TRUE(Near(tip->GetWorldMatrix(), MatrixRotationY(0.5f) * MatrixTranslation(11, 2, 3)));
    EXPECT_FALSE(tip->IsWorldVerticesValid());

    // All six together: points are rotated (roll, pitch, yaw) and then moved.
    Run("SetLTransformation(root, 4, 5, 6, 0.1, 0.2, 0.3)");
    EXPECT_TRUE(Near(root->GetLocalMatrix(),
                     MatrixRotationYawPitchRoll(0.1f, 0.2f, 0.3f) * MatrixTranslation(4, 5, 6)));
    EXPECT_EQ(Errors(), "");
}

TEST_F(RenderObjectScriptFunctionsTest, WalkingTheTree)
{
    // GetChildObject finds the object itself by its own name and finds names anywhere below it.
    // Names are case-sensitive, and it never looks upward. A nil or non-render argument answers
    // the null reference from StringToPointer("0"), as GetParentObject does for the root.
    RefPtr<CPLuaScript> script = Run(R"lua(
        local function same(a, b) return tostring(a == b) end
        local null = StringToPointer("0")
        results = table.concat({
            same(GetChildObject(root, "root"), root),
            same(GetChildObject(root, "tip"), tip),
            same(GetChildObject(wing, "tip"), tip),
            same(GetChildObject(root, "Tip"), null),
            same(GetChildObject(tip, "wing"), null),
            same(GetChildObject(nil, "tip"), null),
            same(GetChildObject(other, "tip"), null),
            same(GetParentObject(tip), wing),
            same(GetParentObject(wing), root),
            same(GetParentObject(root), null),
            same(GetParentObject(nil), null),
            same(GetChildObject(GetParentObject(tip), "wing"), wing),
        }, " ")
    )lua");
    EXPECT_EQ(Global(script.Get(), "results"), "true true true true true true true true true true true true")
        << Errors();
    // The dozen references handed back to the script did not raise tip's count.
    EXPECT_EQ(tip->GetRefCount(), 2); // the fixture's and the wing's: answers are not counted
}

TEST_F(RenderObjectScriptFunctionsTest, FlagsActivationAndAnimations)
{
    wing->AddAnimation("idle", scenetest::MakeTrack({1, 1, 1}));
    wing->AddAnimation("roll", scenetest::MakeTrack({1, 1, 1}));
    // nil counts as false, so tip loses collision. ActivateObject reaches tip through wing, and
    // its 150.9 becomes the animation task's priority of 151.
    Run("SetVisible(wing, false)\nSetCollision(tip, nil)\nSetVisible(root, 0)\n"
        "ActivateObject(root, 150.9)\n");
    EXPECT_FALSE(wing->IsVisible());
    EXPECT_FALSE(tip->HasCollision());
    EXPECT_TRUE(root->IsVisible()); // 0 is true in Lua
    EXPECT_TRUE(tip->IsActive());
    EXPECT_EQ(wing->GetCurrentAnimation()->GetPriority(), 151);
    EXPECT_TRUE(kernel->IsRunning(wing->GetCurrentAnimation().Get()));

    // Called on root, SetAnimation still switches wing to 'roll'. Root has no animations of its
    // own and keeps none.
    Run("SetAnimation(root, 'roll')");
    EXPECT_EQ(wing->GetCurrentAnimation(), wing->GetAnimations().at("roll"));
    EXPECT_EQ(root->GetCurrentAnimation(), nullptr);

    // Deactivating wing also deactivates tip below it but leaves root active. A deactivated object
    // still takes SetVisible.
    Run("DeactivateObject(wing)\nSetVisible(wing, true)");
    EXPECT_FALSE(wing->IsActive());
    EXPECT_FALSE(tip->IsActive());
    EXPECT_TRUE(root->IsActive());
    EXPECT_TRUE(wing->IsVisible());
    EXPECT_EQ(Errors(), "");
}

TEST_F(RenderObjectScriptFunctionsTest, StaleAndForeignReferencesDoNothing)
{
    std::string stale;
    {
        // The reference text is taken while the object lives. Once the scope ends and deleted
        // objects are collected, it names an object that no longer exists.
        RefPtr<CPRenderObject> gone = MakeRef<CPRenderObject>("gone");
        stale = FormatObjectReference(gone.Get());
    }
    CollectDeletedObjects();
    // The loop runs every function over four references: a stale one, another class, the script's
    // own globalObject and a made-up number. None may raise an error, and the lookups must answer
    // null; done is set only if the whole loop gets through.
    RefPtr<CPLuaScript> script = RunScript("stale", R"lua(
        for _, ref in ipairs({StringToPointer(stale), other, globalObject, StringToPointer("12345")}) do
            SetLTransformation(ref, 1, 2, 3, 0, 0, 0)
            SetPTransformation(ref, 1, 2, 3, 0, 0, 0)
            SetVisible(ref, false)
            SetCollision(ref, false)
            ActivateObject(ref, 10)
            DeactivateObject(ref)
            SetAnimation(ref, "idle")
            if GetChildObject(ref, "gone") ~= StringToPointer("0") then error("found") end
            if GetParentObject(ref) ~= StringToPointer("0") then error("parent") end
        end
        done = "yes"
    )lua");
    // Set before the first Pass, like the fixture's globals, so the script sees stale on its first
    // line.
    lua_pushstring(script->GetState(), stale.c_str());
    lua_setglobal(script->GetState(), "stale");
    SetGlobalObject(script.Get(), "other", other.Get());
    Pass();
    EXPECT_EQ(Global(script.Get(), "done"), "yes") << Errors();
    EXPECT_EQ(Errors(), "");
}

TEST_F(RenderObjectScriptFunctionsTest, LoadRenderObjectHandsTheScriptOneReference)
{
    CPMaterialManager materials;
    CPRenderObjectLoader loader;
    PGeometryFile file;
    // The geometry file's root is named "crate", and the .rdf definition points at it by file
    // name.
    file.root.name = "crate";
    CPFileWriter writer("crate.geo");
    WriteGeometryFile(file, writer);
    WriteDiskFile("Data/Meshes/crate.geo", writer.GetBuffer());
    WriteDiskFile("Data/Meshes/crate.rdf", "geometry = crate.geo\n[crate]\ntype = 2\n");

    RefPtr<CPLuaScript> script = RunScript("loads", R"lua(
        crate = LoadRenderObject("crate.rdf", 20.9)
        missing = tostring(LoadRenderObject("nothing.rdf", 10) == StringToPointer("0"))
        Update()
        Release(crate)
        -- The last reference is gone: the object waits for destruction and no function takes it up again.
        DrawDynamicObject(crate)
        ActivateObject(crate, 10)
        released = PointerToString(crate) .. " " .. tostring(GetParentObject(crate) == StringToPointer("0"))
        Update()
    )lua");
    // The first frame loads crate and stops at Update. The missing definition comes back as the
    // null reference.
    Pass();
    lua_State* L = script->GetState();
    lua_getglobal(L, "crate");
    CPRenderObject* crate = ArgObject<CPRenderObject>(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(crate, nullptr) << Errors();
    EXPECT_EQ(crate->GetName(), "crate");
    EXPECT_EQ(crate->GetMaterial()->GetGroup(), 22);
    // One count and one script reference: the script holds the only reference to what it loaded.
    EXPECT_EQ(crate->GetRefCount(), 1);
    EXPECT_EQ(CountScriptReferences(crate), 1);
    EXPECT_EQ(Global(script.Get(), "missing"), "true");

    // The second frame releases that last reference. The calls after it take nothing up, so
    // PointerToString gives "0" and the parent lookup answers null.
    Pass();
    EXPECT_EQ(Global(script.Get(), "released"), "0 true");
    EXPECT_FALSE(IsLiveObject(crate));
    const std::string errors = Errors();
    // The released object's later uses must not log an error that mentions Release.
    EXPECT_EQ(errors.find("Release"), std::string::npos) << errors;
}
} // namespace
