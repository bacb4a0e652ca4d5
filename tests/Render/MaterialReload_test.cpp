// Texture and effect files read again while the game runs: the objects the caches hand out take the new
// version in place, so that what holds them draws it next frame; a file that no longer loads changes nothing.

#include "RendererTestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace
{
using namespace rendertest;
using ::testing::HasSubstr;

constexpr uint32_t kWhite = 0xFFFFFFFF;

class MaterialReloadTest : public CPRendererTest
{
protected:
    // The pixel at the middle of a quad of `material` over the whole view, after one frame.
    PPixel Shown(const RefPtr<CPMaterial>& material)
    {
        const RefPtr<CPRenderObject> quad = Quad(material, -8, -6, 8, 6, kWhite);
        Dynamic().AddObject(quad.Get());
        Frame();
        return At(Read(), {0, 0, 0});
    }

    void ExpectShown(const RefPtr<CPMaterial>& material, int r, int g, int b)
    {
        const PPixel shown = Shown(material);
        EXPECT_TRUE(Near(shown, r, g, b)) << ToString(shown);
    }
};

// A texture two states of an object use: the same CPTexture takes a picture of another size and colour.
TEST_F(MaterialReloadTest, ATextureTakesTheNewPictureInPlace)
{
    WriteDiskFile("Data/Textures/hull.tga", SolidTga(2, 2, {200, 0, 0, 255}));
    const RefPtr<CPMaterial> material = Material(9, "flat.fx", {"hull.tga"});
    const RefPtr<CPTexture> texture = materials->GetTexture("hull.tga");
    ExpectShown(material, 200, 0, 0);

    WriteDiskFile("Data/Textures/hull.tga", SolidTga(8, 4, {0, 0, 180, 255}));
    const PReloadResult result = materials->ReloadFile("Data\\Textures\\hull.tga");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(materials->GetTexture("hull.tga"), texture);
    EXPECT_EQ(material->GetTextureSet()->GetTexture(0), texture.Get());
    ExpectShown(material, 0, 0, 180);

    // The game path's letter case is the disk's; the lookup ignores it as the file reader does.
    WriteDiskFile("Data/Textures/hull.tga", SolidTga(1, 1, {0, 160, 0, 255}));
    EXPECT_TRUE(materials->ReloadFile("DATA\\textures\\HULL.tga").used);
    ExpectShown(material, 0, 160, 0);
}

// Each way a file can fail to load again leaves the old picture in use and names the file.
TEST_F(MaterialReloadTest, ATextureThatNoLongerLoadsKeepsTheOldPicture)
{
    const std::string good = SolidTga(4, 4, {0, 0, 180, 255});
    struct PCase
    {
        const char* what;
        std::string file; // empty with `remove`
        bool remove;
    };
    const PCase cases[] = {
        {"empty", "", false},
        {"truncated", good.substr(0, good.size() / 2), false},
        {"header only", good.substr(0, 18), false},
        {"not a picture", "P6 this is no image format known", false},
        {"missing", "", true},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDiskFile("Data/Textures/hull.tga", SolidTga(2, 2, {200, 0, 0, 255}));
        const RefPtr<CPMaterial> material = Material(9, "flat.fx", {"hull.tga"});
        ASSERT_TRUE(materials->ReloadFile("Data\\Textures\\hull.tga").error.empty());
        ExpectShown(material, 200, 0, 0);

        if (c.remove)
            std::filesystem::remove("Data/Textures/hull.tga");
        else
            WriteDiskFile("Data/Textures/hull.tga", c.file);
        const PReloadResult result = materials->ReloadFile("Data\\Textures\\hull.tga");
        EXPECT_TRUE(result.used);
        EXPECT_THAT(result.error, HasSubstr("Data\\Textures\\hull.tga: "));
        EXPECT_EQ(materials->GetTexture("hull.tga")->GetName(), "hull.tga") << "no fall-back on a reload";
        ExpectShown(material, 200, 0, 0);
    }
}

// A name whose file was missing shares "error.tga"; when the file appears, that name gets a texture of its
// own, in the sets made for it, while the other missing names still share the fallback.
TEST_F(MaterialReloadTest, AMissingTextureThatAppearsIsLoadedForReal)
{
    const RefPtr<CPMaterial> late = Material(9, "flat.fx", {"late.tga"});
    const RefPtr<CPMaterial> stillMissing = Material(9, "flat.fx", {"white.tga", "gone.tga"});
    const RefPtr<CPTexture> error = materials->GetTexture("error.tga");
    ASSERT_EQ(materials->GetTexture("late.tga"), error);
    ExpectShown(late, 255, 0, 255);

    EXPECT_FALSE(materials->ReloadFile("Data\\Textures\\late.tga").error.empty()) << "still missing";
    WriteDiskFile("Data/Textures/late.tga", SolidTga(2, 2, {0, 120, 0, 255}));
    const PReloadResult result = materials->ReloadFile("Data\\Textures\\late.tga");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    ExpectShown(late, 0, 120, 0);
    const RefPtr<CPTexture> loaded = materials->GetTexture("late.tga");
    EXPECT_EQ(loaded->GetName(), "late.tga");
    EXPECT_EQ(late->GetTextureSet()->GetTexture(0), loaded.Get());
    // A later request for the same names finds the same set and material.
    EXPECT_EQ(materials->GetMaterial(9, "flat.fx", {"late.tga"}), late);
    EXPECT_EQ(materials->GetTexture("gone.tga"), error);
    EXPECT_EQ(stillMissing->GetTextureSet()->GetTexture(1), error.Get());
    ExpectShown(materials->GetMaterial(9, "flat.fx", {"other missing.tga"}), 255, 0, 255);
}

// An effect takes the new text in place: its states and texture parameters are the new file's.
TEST_F(MaterialReloadTest, AnEffectTakesTheNewFileInPlace)
{
    const RefPtr<CPMaterial> material = Material(9, "over.fx", {"white.tga", "checker.tga"});
    const RefPtr<CPEffect> effect = materials->GetEffect("over.fx");
    ASSERT_TRUE(effect->IsCompiled());
    ASSERT_EQ(effect->GetTextureParameterCount(), 1);

    const std::string twoTextures = "texture tex1;\n" + kFlatEffect;
    WriteDiskFile("Data/Effects/over.fx", twoTextures);
    const PReloadResult result = materials->ReloadFile("Data\\Effects\\over.fx");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(materials->GetEffect("over.fx"), effect);
    EXPECT_EQ(material->GetEffect(), effect.Get());
    EXPECT_TRUE(effect->IsCompiled());
    EXPECT_EQ(effect->GetTextureParameterCount(), 2);
    EXPECT_EQ(std::string(effect->GetSource().begin(), effect->GetSource().end()), twoTextures);
    ExpectShown(material, 255, 255, 255);
}

TEST_F(MaterialReloadTest, AnEffectThatNoLongerLoadsKeepsTheOldOne)
{
    const std::string good = kOverEffect;
    struct PCase
    {
        const char* what;
        std::string file;
        bool remove;
        const char* says;
    };
    const PCase cases[] = {
        {"empty", "", false, "Data\\Effects\\over.fx: line "},
        {"truncated", good.substr(0, good.size() / 2), false, "Data\\Effects\\over.fx: line "},
        {"misspelt state", kBrokenEffect, false, "Data\\Effects\\over.fx: line 6: "},
        {"not an effect", "\x89PNG\r\n\x1A\n", false, "Data\\Effects\\over.fx: line 1: "},
        {"missing", "", true, "Data\\Effects\\over.fx: "},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDiskFile("Data/Effects/over.fx", good);
        const RefPtr<CPMaterial> material = Material(9, "over.fx");
        const RefPtr<CPEffect> effect = materials->GetEffect("over.fx");
        ASSERT_TRUE(materials->ReloadFile("Data\\Effects\\over.fx").error.empty());

        if (c.remove)
            std::filesystem::remove("Data/Effects/over.fx");
        else
            WriteDiskFile("Data/Effects/over.fx", c.file);
        const PReloadResult result = materials->ReloadFile("Data\\Effects\\over.fx");
        EXPECT_TRUE(result.used);
        EXPECT_THAT(result.error, HasSubstr(c.says));
        EXPECT_EQ(effect->GetName(), "over.fx") << "no fall-back on a reload";
        EXPECT_EQ(std::string(effect->GetSource().begin(), effect->GetSource().end()), good);
        EXPECT_TRUE(effect->IsCompiled());
        ExpectShown(material, 255, 255, 255);
    }
}

// An effect that did not compile shares "simple.fx"; once its file compiles, the materials made for it draw
// with an effect of its own and "simple.fx" stays as it was.
TEST_F(MaterialReloadTest, AnEffectThatDidNotCompileIsLoadedWhenItDoes)
{
    const RefPtr<CPMaterial> material = Material(9, "broken.fx", {"white.tga", "checker.tga"});
    const RefPtr<CPEffect> simple = materials->GetEffect("simple.fx");
    ASSERT_EQ(material->GetEffect(), simple.Get());

    WriteDiskFile("Data/Effects/broken.fx", "texture tex1;\n" + kFlatEffect);
    const PReloadResult result = materials->ReloadFile("Data\\Effects\\broken.fx");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    ASSERT_NE(material->GetEffect(), simple.Get());
    EXPECT_EQ(material->GetEffect()->GetName(), "broken.fx");
    EXPECT_EQ(material->GetEffect()->GetTextureParameterCount(), 2);
    EXPECT_EQ(materials->GetEffect("broken.fx").Get(), material->GetEffect());
    EXPECT_EQ(materials->GetMaterial(9, "broken.fx", {"white.tga", "checker.tga"}), material);
    EXPECT_EQ(simple->GetTextureParameterCount(), 1);
}

TEST_F(MaterialReloadTest, FilesNoCachedNameReadsAreNotUsed)
{
    const RefPtr<CPMaterial> material = Material(9, "flat.fx", {"white.tga"});
    for (const char* path : {"Data\\Textures\\never asked.tga", "Data\\Effects\\never.fx", "Data\\Sounds\\white.tga",
                             "Data\\Textures\\white.tga.bak", "white.tga", "Data\\Models\\flat.fx"})
    {
        const PReloadResult result = materials->ReloadFile(path);
        EXPECT_FALSE(result.used) << path;
        EXPECT_EQ(result.error, "") << path;
    }
}
} // namespace
