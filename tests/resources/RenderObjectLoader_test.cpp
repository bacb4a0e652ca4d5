// Render-object definitions: the section table, the keys applied to the objects of a geometry tree, shared
// materials, scripts, vertex effects, animations, named matrices and the fallbacks for missing files; live
// trees reading their changed files again.

#include "resources/RenderObjectLoader.h"

#include "files/FileWriter.h"
#include "core/TextCodec.h"
#include "Render/Material.h"
#include "resources/Animation.h"
#include "resources/Mesh.h"
#include "scene/RenderObject.h"
#include "tests/script/ScriptTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <map>

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace
{
// Builds a node of three vertices at x = 0, 1 and 2, one triangle over them and the given
// children, so every node has something to draw.
PGeometryNode Node(const std::string& name, std::vector<PGeometryNode> children = {})
{
    PGeometryNode node;
    node.name = name;
    for (int i = 0; i < 3; ++i)
    {
        PVertex v;
        v.position = {static_cast<float>(i), 0.0f, 0.0f};
        node.vertices.push_back(v);
    }
    node.indices = {0, 1, 2};
    node.children = std::move(children);
    return node;
}

// Ship > (Wing > Tip), Gun: the names are written in mixed case and read lower-cased.
PGeometryFile ShipGeometry()
{
    PGeometryFile file;
    file.root = Node("Ship", {Node("Wing", {Node("Tip")}), Node("Gun")});
    return file;
}

// Serialises the file and stores it under Data/Meshes, the folder definitions name geometry from.
void WriteGeometry(const std::string& name, const PGeometryFile& file)
{
    CPFileWriter writer(name);
    WriteGeometryFile(file, writer);
    WriteDiskFile("Data/Meshes/" + name, writer.GetBuffer());
}

// Three keys per track (the shortest that plays), each translating by `x` plus the key number.
void WriteAnimation(const std::string& name, const std::vector<std::string>& tracks, float x = 0.0f)
{
    PAnimationFile file;
    for (const std::string& track : tracks)
    {
        PAnimationTrack t;
        t.name = track;
        for (int k = 0; k < 3; ++k)
        {
            PAnimationKey key;
            key.duration = 1.0f;
            // Key k translates by x + k, so a track's first matrix shows which file it came from:
            // fly.anm written with x = 0 starts at the origin, wave.anm and the rewritten fly.anm
            // at 100.
            MatrixToFileColumns(MatrixTranslation(x + static_cast<float>(k), 0, 0), key.values);
            t.keys.push_back(key);
        }
        file.tracks.push_back(t);
    }
    CPFileWriter writer(name);
    WriteAnimationFile(file, writer);
    WriteDiskFile("Data/Animations/" + name, writer.GetBuffer());
}

// The table as "section.key=value" lines in a fixed order.
std::string Dump(const PRenderObjectDefinition& definition)
{
    // A std::map, so sections and keys come out sorted whatever order the definition holds them
    // in.
    std::map<std::string, std::string> sorted;
    for (const auto& [section, keys] : definition.sections)
    {
        // An empty entry "section." marks the header; '.' sorts before letters and digits, so it
        // comes ahead of that section's keys.
        sorted[section + "."];
        for (const auto& [key, value] : keys)
            sorted[section + "." + key] = value;
    }
    std::string out = "geometry=" + definition.geometry;
    for (const auto& [key, value] : sorted)
        out += value.empty() && key.back() == '.' ? "\n[" + key.substr(0, key.size() - 1) + "]"
                                                  : "\n" + key + "=" + value;
    return out;
}

TEST(RenderObjectDefinitionTest, SectionTableFromText)
{
    // Section names, keys and values come out lower-cased, while the geometry name keeps its case,
    // as "Ship.GEO" and "my ship" show.
    const struct
    {
        const char* text;
        const char* table;
    } cases[] = {
        {"", "geometry="},
        // The first line is the geometry line even when it looks like a header.
        {"[ship]\nvisible = 0\n[ship]\ntype = 1", "geometry=\n[ship]\nship.type=1"},
        {"Geometry = Ship.GEO\n[Ship]\nEffectFile = A.FX\nTextureFile1 = Hull.TGA",
         "geometry=Ship.GEO\n[ship]\nship.effectfile=a.fx\nship.texturefile1=hull.tga"},
        {"mesh = \"my ship\" = x\n", "geometry=my ship"},
        {"just a name", "geometry="},
        // Keys before the first header are ignored; a repeated key replaces; a repeated header reopens.
        {"g = m\ntype = 5\n[a]\ntype = 1\n[b]\nvisible = 1\n[A]\ntype = 2\nparam = x",
         "geometry=m\n[a]\na.param=x\na.type=2\n[b]\nb.visible=1"},
        // Only the first two fields count; a key line without "=" has an empty value; quotes keep "=".
        {"g = m\n[a]\na = b = c\nvisible\nparam = \"k = v; w\"",
         "geometry=m\n[a]\na.a=b\na.param=k = v; w\na.visible="},
        // Comments, blank lines and trimming as in every definition file; "[]" ends the reading.
        {"// comment\n\n  g = m  \r\n/* block\n[skipped]\n*/\n[a]\ntype = 3 // note\ntype = 4\n[]\n[b]\n",
         "geometry=m\n[a]\na.type=4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each text is parsed on its own, so no case sees another's sections.
        EXPECT_EQ(Dump(ParseRenderObjectDefinition(c.text)), c.table);
    }
}

class RenderObjectLoaderTest : public CPScriptTest
{
protected:
    // Every test starts with two effects, hull.tga and the error.tga fallback on disk, a fresh
    // material manager and loader, and ship.geo.
    void SetUp() override
    {
        CPScriptTest::SetUp();
        WriteDiskFile("Data/Effects/simple.fx", "technique t { pass p { } }");
        WriteDiskFile("Data/Effects/glass.fx", "technique g { pass p { } }");
        WriteDiskFile("Data/Textures/error.tga", "error");
        WriteDiskFile("Data/Textures/hull.tga", "hull");
        materials = std::make_unique<CPMaterialManager>();
        loader = std::make_unique<CPRenderObjectLoader>();
        WriteGeometry("ship.geo", ShipGeometry());
        // Objects without keys ask for the empty effect and texture names, which the file layer reports as
        // missing files on first use; known to the caches, they leave the log to the loader.
        defaults = materials->GetMaterial(0, "", {""});
        // Drops whatever the default material's creation logged, so each test sees only its own
        // lines.
        log.clear();
    }
    void TearDown() override
    {
        // Releases in reverse order of creation: the held material, the loader, then the manager
        // that made the materials, before the base fixture ends.
        defaults = nullptr;
        loader.reset();
        materials.reset();
        CPScriptTest::TearDown();
    }

    // Rewrites test.rdf on each call, so a second Load in one test replaces the definition; the
    // group base defaults to 10.
    RefPtr<CPRenderObject> Load(const std::string& definition, int32_t groupBase = 10)
    {
        WriteDiskFile("Data/Meshes/test.rdf", definition);
        return loader->LoadRenderObjectFile("test.rdf", groupBase);
    }

    // Returns the first object with that name in CollectTree order, or nullptr if none; names
    // compare as read, lower-cased.
    static CPRenderObject* Find(const RefPtr<CPRenderObject>& root, const std::string& name)
    {
        std::vector<RefPtr<CPRenderObject>> tree;
        root->CollectTree(tree);
        for (const RefPtr<CPRenderObject>& object : tree)
            if (object->GetName() == name)
                return object.Get();
        return nullptr;
    }

    // Every message logged so far on `channel`, joined.
    std::string Logged(int channel) const
    {
        std::string joined;
        // Each message gets a trailing "|", which is why the expected strings end with one.
        for (const auto& [c, message] : log)
            if (c == channel)
                joined += message + "|";
        return joined;
    }

    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPRenderObjectLoader> loader;
    RefPtr<CPMaterial> defaults;
};

TEST_F(RenderObjectLoaderTest, KeysReachTheObjectsOfTheirSections)
{
    // Sections match nodes case-insensitively ([SHIP]), and a section naming no node ([nobody]) is
    // passed over.
    RefPtr<CPRenderObject> ship = Load("geometry = ship.geo\n"
                                       "[SHIP]\nParam = Boss, 3\nCollision = 0\n"
                                       "[wing]\nvisible = 0\ntype = 2\n"
                                       "[nobody]\nvisible = 0\n");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->GetName(), "ship");
    // The param value is lower-cased like every value.
    EXPECT_EQ(ship->GetParam(), "boss, 3");
    EXPECT_FALSE(ship->HasCollision());
    EXPECT_TRUE(ship->IsVisible());
    // With no script, animation or vertex effect the ship stays static.
    EXPECT_TRUE(ship->IsStatic());
    CPRenderObject* wing = Find(ship, "wing");
    ASSERT_NE(wing, nullptr);
    EXPECT_FALSE(wing->IsVisible());
    EXPECT_TRUE(wing->HasCollision());
    EXPECT_EQ(wing->GetParam(), "");
    // The group is the base plus the type: 10 + 2 = 12 for the wing, and 10 for the ship, which
    // has no type key.
    EXPECT_EQ(wing->GetMaterial()->GetGroup(), 12);
    EXPECT_EQ(ship->GetMaterial()->GetGroup(), 10);
    // A node without a section keeps the defaults and still gets the default material.
    CPRenderObject* tip = Find(ship, "tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsVisible());
    ASSERT_TRUE(tip->GetMaterial());
    // With no keys, the material uses simple.fx and a single texture.
    EXPECT_EQ(tip->GetMaterial()->GetEffect()->GetName(), "simple.fx");
    EXPECT_EQ(tip->GetMaterial()->GetTextureSet()->GetCount(), 1);
}

TEST_F(RenderObjectLoaderTest, AMissingTextureIsNamedWithTheDefinitionThatWantsIt)
{
    RefPtr<CPRenderObject> ship = Load("geometry = ship.geo\n"
                                       "[ship]\ntexturefile1 = hull.tga\ntexturefile2 = paint.tga\n"
                                       "[wing]\ntexturefile1 = paint.tga\n[tip]\n[gun]\n");
    ASSERT_TRUE(ship);
    // Once per texture and definition, on the data-format channel; the texture that exists says nothing.
    EXPECT_EQ(
        Logged(kLogFormat),
        "Data\\Meshes\\test.rdf: the texture paint.tga can't be loaded; error.tga is drawn in its place\n|");
}

TEST_F(RenderObjectLoaderTest, ANodeWithoutASectionIsNamedOncePerDefinition)
{
    // Ship > (Wing > Tip), Gun, below an empty root that draws nothing.
    PGeometryFile file;
    // The root has no vertices, so it needs no section and is never named.
    file.root.name = "boat";
    file.root.children.push_back(ShipGeometry().root);
    WriteGeometry("boat.geo", file);
    const auto line = [](const std::string& definition, const std::string& node)
    {
        return "Data\\Meshes\\" + definition + ": node \"" + node + "\" has no section [" + node +
               "]; it is drawn with error.tga\n|";
    };
    const struct
    {
        const char* definition;
        const char* text;
        std::string logged;
    } cases[] = {
        {"all.rdf", "g = boat.geo\n[ship]\n[wing]\n[TIP]\n[gun]\n", ""},
        {"some.rdf", "g = boat.geo\n[ship]\n[wing]\n[top]\n",
         line("some.rdf", "tip") + line("some.rdf", "gun")},
        {"none.rdf", "g = boat.geo\n",
         line("none.rdf", "ship") + line("none.rdf", "wing") + line("none.rdf", "tip") +
             line("none.rdf", "gun")},
        // The same file by another spelling is the same definition.
        {"NONE.rdf", "g = boat.geo\n", ""},
    };
    // All cases share one loader, so NONE.rdf finds none.rdf already reported.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.definition);
        WriteDiskFile(std::string("Data/Meshes/") + c.definition, c.text);
        // Cleared per case, so each case's lines stand alone.
        log.clear();
        // A level loads one copy for each of its objects: the line comes with the first.
        for (int copy = 0; copy < 3; ++copy)
            ASSERT_TRUE(loader->LoadRenderObjectFile(c.definition, 10));
        // In some.rdf "[top]" matches nothing, so tip and gun are named, while [TIP] in all.rdf
        // matches tip.
        EXPECT_EQ(Logged(kLogFormat), c.logged);
    }
}

TEST_F(RenderObjectLoaderTest, VisibleAndCollisionReadAsIntegers)
{
    const struct
    {
        const char* line;
        bool on;
    } cases[] = {
        {"", true},
        {"visible = 1", true},
        {"visible = 0", false},
        {"visible =", false},
        {"visible = yes", false},
        {"visible = -3", true},
        {"visible = 99999999999", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        // The value reads as an integer and any non-zero turns the flag on: -3 and 99999999999
        // count as on, while an empty value or "yes" reads as 0.
        RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\n" + line);
        ASSERT_TRUE(ship);
        EXPECT_EQ(ship->IsVisible(), c.on);
        // substr(7) keeps what follows "visible", e.g. " = 0", so the same value is tried as
        // "collision = 0"; the empty case stays empty and keeps the default.
        ship = Load("g = ship.geo\n[ship]\n" + (line.empty() ? line : "collision" + line.substr(7)));
        EXPECT_EQ(ship->HasCollision(), c.on);
    }
}

TEST_F(RenderObjectLoaderTest, EqualEffectTexturesAndTypeShareOneMaterial)
{
    // The ship and wing differ only in the case of their names, the tip adds a type, and the gun
    // adds an empty second texture slot.
    RefPtr<CPRenderObject> ship =
        Load("g = ship.geo\n"
             "[ship]\neffectfile = Glass.fx\ntexturefile1 = hull.tga\n"
             "[wing]\neffectfile = glass.fx\ntexturefile1 = HULL.tga\n"
             "[tip]\neffectfile = glass.fx\ntexturefile1 = hull.tga\ntype = 1\n"
             "[gun]\neffectfile = glass.fx\ntexturefile1 = hull.tga\ntexturefile2 =\n",
             20);
    ASSERT_TRUE(ship);
    const CPMaterial* shipMaterial = ship->GetMaterial().Get();
    EXPECT_EQ(shipMaterial->GetGroup(), 20);
    EXPECT_EQ(shipMaterial->GetEffect()->GetName(), "glass.fx");
    EXPECT_EQ(shipMaterial->GetTextureSet()->GetTexture(0)->GetName(), "hull.tga");
    // Effect and texture names fold case, so Glass.fx with hull.tga and glass.fx with HULL.tga
    // give one material.
    EXPECT_EQ(Find(ship, "wing")->GetMaterial().Get(), shipMaterial);
    // Type 1 puts the tip in group 21 and so in a material of its own, though effect and textures
    // match.
    EXPECT_NE(Find(ship, "tip")->GetMaterial().Get(), shipMaterial);
    EXPECT_EQ(Find(ship, "tip")->GetMaterial()->GetGroup(), 21);
    // texturefile2 present but empty: a second texture, the fallback one.
    const CPTextureBlock* gunTextures = Find(ship, "gun")->GetMaterial()->GetTextureSet();
    ASSERT_EQ(gunTextures->GetCount(), 2);
    EXPECT_EQ(gunTextures->GetTexture(1)->GetName(), "error.tga");

    // A second load gives a tree of its own with the same shared materials.
    RefPtr<CPRenderObject> again = loader->LoadRenderObjectFile("test.rdf", 20);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), ship.Get());
    EXPECT_NE(Find(again, "wing"), Find(ship, "wing"));
    EXPECT_EQ(Find(again, "wing")->GetMaterial().Get(), shipMaterial);
    EXPECT_EQ(Find(again, "gun")->GetMaterial(), Find(ship, "gun")->GetMaterial());
}

TEST_F(RenderObjectLoaderTest, GroupOfAHugeTypeIsClamped)
{
    RefPtr<CPRenderObject> ship =
        Load("g = ship.geo\n[ship]\ntype = 2147483647\n[wing]\ntype = -2147483648\n");
    // The ship's type plus base 10 overflows int32 and is held at INT32_MAX.
    EXPECT_EQ(ship->GetMaterial()->GetGroup(), INT32_MAX);
    ship = Load("g = ship.geo\n[wing]\ntype = -2147483648\n", -10);
    // With base -10, -10 + INT32_MIN would fall below int32, so the group is held at INT32_MIN.
    EXPECT_EQ(Find(ship, "wing")->GetMaterial()->GetGroup(), INT32_MIN);
}

TEST_F(RenderObjectLoaderTest, ScriptsAttachByNameAndFreeTheSubtree)
{
    // Registers the script "pilot" in the list the script manager loads next.
    WriteList("pilot t_level\n");
    WriteScript("pilot", "Update()");
    new CPScriptManager();
    ASSERT_TRUE(g_pScriptManager->LoadScriptList());

    // "Pilot" is lower-cased and finds "pilot"; "nobody" is in no list.
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[wing]\nscript = Pilot\n[gun]\nscript = nobody\n");
    ASSERT_TRUE(ship);
    CPRenderObject* wing = Find(ship, "wing");
    EXPECT_EQ(wing->GetScript(), g_pScriptManager->GetScript("pilot").Get());
    // A script makes its object and everything below it, the tip, non-static; the ship above stays
    // static.
    EXPECT_FALSE(wing->IsStatic());
    EXPECT_FALSE(Find(ship, "tip")->IsStatic());
    EXPECT_TRUE(ship->IsStatic());
    // A script nobody registered attaches nothing and is not reported.
    EXPECT_EQ(Find(ship, "gun")->GetScript(), nullptr);
    EXPECT_TRUE(Find(ship, "gun")->IsStatic());
    EXPECT_EQ(Errors(), "");
}

TEST_F(RenderObjectLoaderTest, VertexEffectsAreCreatedInOrderAndBadOnesSkipped)
{
    RefPtr<CPRenderObject> ship =
        Load("g = ship.geo\n[ship]\nvertexeffect = flick 0.5,3,1 ; blink 1;fade  2;;anim a,2,8;FADE 2\n"
             "[gun]\nvertexeffect = movingtex \"0.5\",0\n[wing]\n[tip]\n");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->GetVertexEffects().size(), 2u); // flick and the second fade
    EXPECT_TRUE(ship->HasVertexEffects());
    EXPECT_FALSE(ship->IsStatic());
    // The gun's quoted first parameter still yields one effect, and the single data-format line
    // checked below.
    EXPECT_EQ(Find(ship, "gun")->GetVertexEffects().size(), 1u);
    // The wing has no effects of its own, so it stays static.
    EXPECT_TRUE(Find(ship, "wing")->IsStatic());
    EXPECT_EQ(Logged(kLogFormat),
              std::string("Эффект анимарованных текстур: первый параметр должен быть целым числом\n"_cp1251) +
                  "|");
}

TEST_F(RenderObjectLoaderTest, AnimationsBindToTheNamedObjectsOfTheSubtree)
{
    // fly.anm has tracks for the wing, the tip and a name no node has; wave.anm only for the tip,
    // starting at 100.
    WriteAnimation("fly.anm", {"wing", "tip", "nobody"});
    WriteAnimation("wave.anm", {"tip"}, 100.0f);
    RefPtr<CPRenderObject> ship = Load(
        "g = ship.geo\n[wing]\nanimation = idle,wave.anm\n[ship]\nanimation = idle,fly.anm;roll,fly.anm\n");
    ASSERT_TRUE(ship);
    CPRenderObject* wing = Find(ship, "wing");
    CPRenderObject* tip = Find(ship, "tip");
    ASSERT_TRUE(wing->GetCurrentAnimation());
    EXPECT_EQ(wing->GetCurrentAnimation()->GetTarget(), wing);
    EXPECT_TRUE(wing->GetCurrentAnimation()->IsLooping());
    EXPECT_TRUE(wing->IsAnimated());
    EXPECT_FALSE(wing->IsStatic());
    // The wing's own key came first; the ship's, applied after its children, replaced the tip's "idle".
    ASSERT_TRUE(tip->GetCurrentAnimation());
    EXPECT_EQ(tip->GetCurrentAnimation()->GetTarget(), tip);
    // The first matrix is a translation by 0, so the tip's "idle" is fly.anm's, not wave.anm's at
    // 100.
    EXPECT_EQ(tip->GetCurrentAnimation()->GetMatrices()[0], MatrixTranslation(0, 0, 0));
    EXPECT_EQ(tip->GetAnimations().size(), 2u);
    // Every load makes tracks of its own.
    EXPECT_NE(tip->GetAnimations().at("roll"), tip->GetAnimations().at("idle"));
    // Objects without a track get nothing.
    EXPECT_FALSE(ship->IsAnimated());
    EXPECT_TRUE(ship->GetAnimations().empty());
    EXPECT_TRUE(Find(ship, "gun")->IsStatic());
}

TEST_F(RenderObjectLoaderTest, MissingAnimationFileAttachesNothingAndAddsNoMessage)
{
    // "broken" has no file after it, so an empty file name is asked for; both misses come only
    // from the file layer.
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\nanimation = idle,gone.anm;broken\n");
    ASSERT_TRUE(ship);
    EXPECT_FALSE(ship->IsAnimated());
    EXPECT_TRUE(Find(ship, "wing")->GetAnimations().empty());
    // Only the file layer's own lines.
    EXPECT_EQ(Errors(), "File - data\\animations\\gone.anm not found\nFile - data\\animations\\ not found\n");
}

TEST_F(RenderObjectLoaderTest, ObjectsOfTheSameNameEachGetTheirOwnTrack)
{
    PGeometryFile file;
    // Two children share one name, and so one track name.
    file.root = Node("pair", {Node("blade"), Node("blade")});
    WriteGeometry("pair.geo", file);
    WriteAnimation("spin.anm", {"blade"});
    RefPtr<CPRenderObject> pair = Load("g = pair.geo\n[pair]\nanimation = idle,spin.anm\n");
    ASSERT_TRUE(pair);
    const auto& blades = pair->GetChildren();
    ASSERT_EQ(blades.size(), 2u);
    ASSERT_TRUE(blades[0]->GetCurrentAnimation() && blades[1]->GetCurrentAnimation());
    // Each blade has its own track object aimed at itself.
    EXPECT_NE(blades[0]->GetCurrentAnimation(), blades[1]->GetCurrentAnimation());
    EXPECT_EQ(blades[0]->GetCurrentAnimation()->GetTarget(), blades[0].Get());
    EXPECT_EQ(blades[1]->GetCurrentAnimation()->GetTarget(), blades[1].Get());
}

TEST_F(RenderObjectLoaderTest, NamedMatricesPlaceTheirObjectsAndTheTreeFollows)
{
    PGeometryFile file = ShipGeometry();
    file.hasMatrixTable = true;
    for (float x : {1.0f, 5.0f})
    {
        PNamedMatrix entry;
        entry.name = "WING";
        MatrixToFileColumns(MatrixTranslation(x, 2, 0), entry.values);
        file.matrices.push_back(entry);
    }
    // Replaces the ship.geo from SetUp with one carrying a matrix table.
    WriteGeometry("ship.geo", file);
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n");
    ASSERT_TRUE(ship);
    CPRenderObject* wing = Find(ship, "wing");
    EXPECT_EQ(wing->GetLocalMatrix(), MatrixTranslation(5, 2, 0)); // the later entry wins
    EXPECT_TRUE(wing->IsTransformSet());
    EXPECT_EQ(wing->GetWorldMatrix(), MatrixTranslation(5, 2, 0));
    // The tip has no entry, yet its world matrix follows the wing's; the gun, a sibling, stays at
    // identity.
    EXPECT_EQ(Find(ship, "tip")->GetWorldMatrix(), MatrixTranslation(5, 2, 0));
    EXPECT_FALSE(ship->IsTransformSet());
    EXPECT_EQ(Find(ship, "gun")->GetWorldMatrix(), MatrixIdentity());
}

TEST_F(RenderObjectLoaderTest, MissingFilesAreLoggedWithTheirPaths)
{
    // Prefix of the loader's missing-file lines.
    const std::string cannot = "Невозможно загрузить файл - "_cp1251;
    // No geometry: none.
    EXPECT_FALSE(Load("g = Nothing.GEO\n[ship]\nvisible = 0\n"));
    // The logged path keeps the definition's spelling, "Nothing.GEO".
    EXPECT_THAT(Errors(), HasSubstr(cannot + "Data\\Meshes\\Nothing.GEO"));
    // A first line "[ship]" names no geometry.
    log.clear();
    EXPECT_FALSE(Load("[ship]\ng = ship.geo\n"));
    // With no geometry name, only the folder is logged.
    EXPECT_THAT(Errors(), EndsWith(cannot + "Data\\Meshes\\"));

    // No definition: wrong.rdf in its place, with the group base asked for.
    log.clear();
    WriteDiskFile("Data/Meshes/wrong.rdf", "g = ship.geo\n[ship]\ntype = 1\n");
    // The missing definition is replaced by wrong.rdf, whose type 1 on base 30 gives group 31.
    RefPtr<CPRenderObject> placeholder = loader->LoadRenderObjectFile("gone.rdf", 30);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->GetName(), "ship");
    EXPECT_EQ(placeholder->GetMaterial()->GetGroup(), 31);
    // The file layer logs a lower-cased path, the loader the path as asked.
    EXPECT_EQ(Errors(), "File - data\\meshes\\gone.rdf not found\n" + cannot + "Data\\Meshes\\gone.rdf");

    // No wrong.rdf either: one attempt at it, then none.
    log.clear();
    std::filesystem::remove("Data/Meshes/wrong.rdf");
    EXPECT_FALSE(loader->LoadRenderObjectFile("gone.rdf", 10));
    EXPECT_EQ(Errors(), "File - data\\meshes\\gone.rdf not found\n" + cannot + "Data\\Meshes\\gone.rdf" +
                            "File - data\\meshes\\wrong.rdf not found\n" + cannot +
                            "Data\\Meshes\\wrong.rdf");
    log.clear();
    // Asking for the fallback by name logs only its own miss, with no second try at itself.
    EXPECT_FALSE(loader->LoadRenderObjectFile("Wrong.RDF", 10));
    EXPECT_EQ(Errors(), "File - data\\meshes\\wrong.rdf not found\n" + cannot + "Data\\Meshes\\Wrong.RDF");
}

TEST_F(RenderObjectLoaderTest, CutGeometryKeepsWhatWasRead)
{
    CPFileWriter writer("ship.geo");
    WriteGeometryFile(ShipGeometry(), writer);
    std::vector<uint8_t> bytes = writer.GetBuffer();
    bytes.resize(bytes.size() - 300); // into the last node's name
    WriteDiskFile("Data/Meshes/ship.geo", bytes);
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\nvisible = 0\n");
    ASSERT_TRUE(ship);
    EXPECT_FALSE(ship->IsVisible());
    // The gun's record is lost, but the nodes before it and the ship's keys are kept.
    EXPECT_EQ(Find(ship, "gun"), nullptr);
}
// Ship > (Wing > Tip), Gun with `vertices` vertices in the ship and one box on it of half-extent `half`.
PGeometryFile BiggerShip(int vertices, float half)
{
    PGeometryFile file = ShipGeometry();
    // Vertices beyond the first three are default PVertex values.
    file.root.vertices.resize(static_cast<size_t>(vertices));
    PGeometryBox box;
    // Only the half-extent is set; the centre keeps the PGeometryBox default.
    box.halfExtent = {half, half, half, 0.0f};
    file.root.boxes = {box};
    return file;
}

std::vector<uint8_t> GeometryBytes(const PGeometryFile& file)
{
    CPFileWriter writer("ship.geo");
    WriteGeometryFile(file, writer);
    return writer.GetBuffer();
}

class RenderObjectReloadTest : public RenderObjectLoaderTest
{
protected:
    void SetUp() override
    {
        RenderObjectLoaderTest::SetUp();
        // Makes the loader keep track of the trees it builds, which ReloadFile works on; a loader
        // made without this call counts no built objects and claims no file.
        loader->RememberTrees();
    }
};

TEST_F(RenderObjectReloadTest, AChangedGeometryShowsInTheLiveTreesAndTheirCopies)
{
    WriteGeometry("ship.geo", BiggerShip(3, 1.0f));
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\nparam = a\n[wing]\nvisible = 0\n");
    ASSERT_TRUE(ship);
    // What the game did with the tree: placed it, hid it, turned collision off.
    ship->SetParentMatrix(MatrixTranslation(5.0f, 0.0f, 0.0f));
    ship->UpdateTransform();
    ship->SetVisible(false);
    ship->SetCollision(false);
    RefPtr<CPRenderObject> clone = MakeRef<CPRenderObject>("clone");
    // The copy gets its own placement at (0, 7, 0).
    clone->CopyFrom(ship);
    clone->SetParentMatrix(MatrixTranslation(0.0f, 7.0f, 0.0f));
    clone->UpdateTransform();
    // Loaded again from the same definition, and from another one with the same geometry.
    RefPtr<CPRenderObject> again = loader->LoadRenderObjectFile("test.rdf", 10);
    WriteDiskFile("Data/Meshes/other.rdf", "g = ship.geo\n[ship]\n");
    RefPtr<CPRenderObject> other = loader->LoadRenderObjectFile("other.rdf", 10);
    CPRenderObject* wing = Find(ship, "wing");
    const uint64_t stamp = ship->GetIndexStamp();

    WriteGeometry("ship.geo", BiggerShip(6, 2.0f));
    // The file's name as the dispatcher hands it: the case may differ from the definition's.
    const PReloadResult result = loader->ReloadFile("Data\\Meshes\\SHIP.GEO");
    // used says the file belongs to a live tree; error stays empty on success.
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");

    for (const RefPtr<CPRenderObject>& object : {ship, clone, again, other})
    {
        EXPECT_EQ(object->GetVertexCount(), 6);
        EXPECT_EQ(object->GetWorldVertices().size(), 6u);
        EXPECT_EQ(object->GetBoxes().size(), 1u);
    }
    // Bounds follow the new box of half-extent 2 and each tree's own placement: (5, 0, 0) for the
    // ship, (0, 7, 0) for its copy.
    EXPECT_EQ(ship->GetBounds().halfExtent, (PVector3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(clone->GetBounds().halfExtent, (PVector3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(ship->GetBounds().center, (PVector3{5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(clone->GetBounds().center, (PVector3{0.0f, 7.0f, 0.0f}));
    // The index stamp changes with the new indices.
    EXPECT_NE(ship->GetIndexStamp(), stamp);
    // The same objects, with what the game set on the root; the parts take their keys again.
    EXPECT_EQ(Find(ship, "wing"), wing);
    EXPECT_FALSE(ship->IsVisible());
    EXPECT_FALSE(ship->HasCollision());
    EXPECT_EQ(ship->GetParam(), "a");
    EXPECT_FALSE(wing->IsVisible());
}

TEST_F(RenderObjectReloadTest, AChangedDefinitionGivesTheTreeItsNewMaterial)
{
    WriteDiskFile("Data/Textures/paint.tga", "paint");
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\ntexturefile1 = hull.tga\n");
    ASSERT_TRUE(ship);
    ASSERT_EQ(ship->GetMaterial()->GetTextureSet()->GetTextures()[0]->GetName(), "hull.tga");

    // Type 2 on base 10 gives group 12, and the wing gains three keys.
    WriteDiskFile("Data/Meshes/test.rdf", "g = ship.geo\n[ship]\ntexturefile1 = paint.tga\ntype = 2\n"
                                          "[wing]\nparam = flap\ncollision = 0\nvisible = 0\n");
    const PReloadResult result = loader->ReloadFile("Data\\Meshes\\test.rdf");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    // The live tree's root gets the new material in place.
    EXPECT_EQ(ship->GetMaterial()->GetTextureSet()->GetTextures()[0]->GetName(), "paint.tga");
    EXPECT_EQ(ship->GetMaterial()->GetGroup(), 12);
    const CPRenderObject* wing = Find(ship, "wing");
    EXPECT_EQ(wing->GetParam(), "flap");
    EXPECT_FALSE(wing->HasCollision());
    EXPECT_FALSE(wing->IsVisible());
}

TEST_F(RenderObjectReloadTest, AChangedAnimationGoesOnFromWhereThePartWas)
{
    WriteAnimation("fly.anm", {"wing"});
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\nanimation = idle,fly.anm\n");
    ASSERT_TRUE(ship);
    CPRenderObject* wing = Find(ship, "wing");
    // Activates the tree with kAnimationPriority, then moves the old track 0.25 into its first
    // segment.
    ship->Activate(kAnimationPriority);
    const RefPtr<CPPartAnimation> old = wing->GetCurrentAnimation();
    ASSERT_TRUE(old);
    old->Seek(0.25f);

    WriteAnimation("fly.anm", {"wing"}, 100.0f);
    const PReloadResult result = loader->ReloadFile("Data\\Animations\\fly.anm");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    const RefPtr<CPPartAnimation> track = wing->GetCurrentAnimation();
    ASSERT_TRUE(track);
    EXPECT_NE(track, old);
    // Key 0 of the rewritten file translates by 100.
    EXPECT_EQ(track->GetMatrices()[0], MatrixTranslation(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(track->GetTarget(), wing);
    EXPECT_TRUE(track->IsLooping());
    // Segment 0 and time 0.25 carry over from the old track, which stops while the new one runs in
    // the kernel.
    EXPECT_EQ(track->GetSegment(), 0);
    EXPECT_FLOAT_EQ(track->GetSegmentTime(), 0.25f);
    EXPECT_TRUE(track->IsRunning());
    EXPECT_TRUE(kernel->IsRunning(track.Get()));
    EXPECT_FALSE(old->IsRunning());
    EXPECT_TRUE(ship->IsActive());
    // Deactivates the tree before the fixture ends.
    ship->Deactivate();
}

TEST_F(RenderObjectReloadTest, AFileThatNoLongerLoadsKeepsTheOldTree)
{
    // Good geometry bytes, written back at the start of each case.
    const std::vector<uint8_t> geometry = GeometryBytes(ShipGeometry());
    const struct
    {
        const char* file; // as written to the disk
        const char* path; // as the reload is told
        const char* text; // null: the file is removed
        size_t cut;       // bytes of the good geometry left, when text is empty
        const char* error;
    } cases[] = {
        {"Data/Meshes/ship.geo", "Data\\Meshes\\ship.geo", "", 300, "Data\\Meshes\\ship.geo: cut short"},
        {"Data/Meshes/ship.geo", "Data\\Meshes\\ship.geo", "", 0, "Data\\Meshes\\ship.geo: cut short"},
        {"Data/Meshes/ship.geo", "Data\\Meshes\\ship.geo", "not geometry at all, not even close", 0,
         "Data\\Meshes\\ship.geo: cut short"},
        {"Data/Meshes/ship.geo", "Data\\Meshes\\ship.geo", nullptr, 0,
         "Data\\Meshes\\ship.geo: can't be read"},
        {"Data/Meshes/test.rdf", "Data\\Meshes\\test.rdf", "", 0, "Data\\Meshes\\test.rdf: the first line"},
        {"Data/Meshes/test.rdf", "Data\\Meshes\\test.rdf", "g = nothing.geo\n", 0,
         "Data\\Meshes\\nothing.geo: can't be read (named by Data\\Meshes\\test.rdf)"},
        {"Data/Meshes/test.rdf", "Data\\Meshes\\test.rdf", nullptr, 0,
         "Data\\Meshes\\test.rdf: can't be read"},
        {"Data/Animations/fly.anm", "Data\\Animations\\fly.anm", "", 0,
         "Data\\Animations\\fly.anm: cut short"},
        {"Data/Animations/fly.anm", "Data\\Animations\\fly.anm", "\x05garbage", 0,
         "Data\\Animations\\fly.anm: cut short"},
        {"Data/Animations/fly.anm", "Data\\Animations\\fly.anm", nullptr, 0,
         "Data\\Animations\\fly.anm: can't be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + (c.text ? c.text : "(removed)") + " " +
                     std::to_string(c.cut));
        // Each case restores ship.geo and fly.anm and loads a fresh tree, so one case's damage
        // doesn't reach the next.
        WriteDiskFile("Data/Meshes/ship.geo", geometry);
        WriteAnimation("fly.anm", {"wing"});
        RefPtr<CPRenderObject> ship =
            Load("g = ship.geo\n[ship]\ntexturefile1 = hull.tga\nanimation = idle,fly.anm\n");
        ASSERT_TRUE(ship);
        CPRenderObject* wing = Find(ship, "wing");
        const RefPtr<CPMaterial> material = ship->GetMaterial();
        const RefPtr<CPPartAnimation> track = wing->GetCurrentAnimation();
        const uint64_t stamp = ship->GetIndexStamp();

        // A null text removes the file, a cut writes the good geometry minus `cut` bytes, and
        // otherwise the text itself, possibly empty, is written.
        if (!c.text)
            std::filesystem::remove(c.file);
        else if (c.cut > 0)
            WriteDiskFile(c.file, std::vector<uint8_t>(geometry.begin(), geometry.end() - c.cut));
        else
            WriteDiskFile(c.file, std::string(c.text));
        const PReloadResult result = loader->ReloadFile(c.path);
        // The file still belongs to the tree, so used is true alongside the error; the tree keeps
        // its vertices, index stamp, material, track and both children.
        EXPECT_TRUE(result.used);
        EXPECT_THAT(result.error, HasSubstr(c.error));
        EXPECT_EQ(ship->GetVertexCount(), 3);
        EXPECT_EQ(ship->GetIndexStamp(), stamp);
        EXPECT_EQ(ship->GetMaterial(), material);
        EXPECT_EQ(wing->GetCurrentAnimation(), track);
        EXPECT_EQ(track->GetTarget(), wing);
        EXPECT_EQ(ship->GetChildren().size(), 2u);
    }
}

TEST_F(RenderObjectReloadTest, ATreeWithOtherPartsIsLeftForTheNextLoad)
{
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\n");
    ASSERT_TRUE(ship);
    PGeometryFile renamed = ShipGeometry();
    // Renaming the gun changes the set of part names; the root also grows to 9 vertices.
    renamed.root.children[1].name = "cannon";
    renamed.root.vertices.resize(9);
    WriteGeometry("ship.geo", renamed);
    const PReloadResult result = loader->ReloadFile("Data\\Meshes\\ship.geo");
    EXPECT_TRUE(result.used);
    // The reload refuses, names the definition and leaves the old tree as it was.
    EXPECT_EQ(result.error, "the parts of Data\\Meshes\\test.rdf changed: restart the level to see them");
    EXPECT_EQ(ship->GetVertexCount(), 3);
    EXPECT_NE(Find(ship, "gun"), nullptr);
    // A tree loaded afterwards has the new parts.
    EXPECT_NE(Find(loader->LoadRenderObjectFile("test.rdf", 10), "cannon"), nullptr);
}

TEST_F(RenderObjectReloadTest, OnlyFilesOfLiveTreesAreItsOwn)
{
    WriteAnimation("fly.anm", {"wing"});
    WriteAnimation("other.anm", {"wing"});
    RefPtr<CPRenderObject> ship = Load("g = ship.geo\n[ship]\nanimation = idle,fly.anm\n");
    ASSERT_TRUE(ship);
    RefPtr<CPRenderObject> clone = MakeRef<CPRenderObject>("clone");
    clone->CopyFrom(ship);
    EXPECT_EQ(loader->CountBuiltObjects(), 2u);
    // Paths fold case but need the folder and the whole file name: test.rdf2, other.geo, a file
    // outside Data\Meshes and an empty path are not the loader's, and other.anm and hull.tga are
    // used by no live tree; error stays empty in every case.
    const struct
    {
        const char* path;
        bool used;
    } cases[] = {
        {"Data\\Meshes\\test.rdf", true},
        {"data\\meshes\\TEST.RDF", true},
        {"Data\\Animations\\fly.anm", true},
        {"Data\\Animations\\other.anm", false},
        {"Data\\Textures\\hull.tga", false},
        {"Data\\Meshes\\test.rdf2", false},
        {"Data\\Meshes\\other.geo", false},
        {"Data\\ship.geo", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const PReloadResult result = loader->ReloadFile(c.path);
        EXPECT_EQ(result.used, c.used);
        EXPECT_EQ(result.error, "");
    }

    // Destroyed trees leave the loader; their files are no longer its own.
    ship = nullptr;
    // Only after CollectDeletedObjects does the loader forget a dropped tree.
    CollectDeletedObjects();
    EXPECT_EQ(loader->CountBuiltObjects(), 1u);
    clone = nullptr;
    CollectDeletedObjects();
    EXPECT_EQ(loader->CountBuiltObjects(), 0u);
    // With no built object left, even its own definition is no longer used.
    EXPECT_FALSE(loader->ReloadFile("Data\\Meshes\\test.rdf").used);

    // A tree that outlives the loader has nobody to tell.
    RefPtr<CPRenderObject> survivor = Load("g = ship.geo\n[ship]\n");
    loader.reset();
    survivor = nullptr;
    // Collection runs after the loader is gone; nothing further is checked here.
    CollectDeletedObjects();

    // A loader not asked to remember knows no trees.
    loader = std::make_unique<CPRenderObjectLoader>();
    ship = Load("g = ship.geo\n[ship]\n");
    EXPECT_EQ(loader->CountBuiltObjects(), 0u);
    EXPECT_FALSE(loader->ReloadFile("Data\\Meshes\\test.rdf").used);
}
} // namespace
