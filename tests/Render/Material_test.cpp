/*
 * Tests the material manager's caches against small files the fixture writes to disk. Equal
 * requests share one object. Missing files fall back to the "simple.fx" and "error.tga" objects
 * yet stay cached under the asked name. An object whose last holder let go is not handed out again
 * while its destruction is pending. SetUp writes the files before making the manager; TearDown
 * drops the manager before destroying all objects and then tears down the base fixture.
 */
#include "Render/Material.h"

#include "tests/files/FilesTestSupport.h"

namespace
{
class MaterialTest : public CPFilesTest
{
protected:
    void SetUp() override
    {
        CPFilesTest::SetUp();
        WriteDiskFile("Data/Effects/simple.fx", "technique t { pass p { } }");
        WriteDiskFile("Data/Effects/glass.fx", "technique g { pass p { } }");
        // "simple.fx" and "error.tga" are the names the missing-file test expects its fallbacks to
        // carry.
        WriteDiskFile("Data/Textures/error.tga", "error");
        WriteDiskFile("Data/Textures/a.tga", "a");
        WriteDiskFile("Data/Textures/b.tga", "b");
        manager = std::make_unique<CPMaterialManager>();
    }
    void TearDown() override
    {
        // Reset first, so the manager's own references are dropped before DestroyAllObjects runs.
        manager.reset();
        DestroyAllObjects(false);
        CPFilesTest::TearDown();
    }

    std::unique_ptr<CPMaterialManager> manager;
};

TEST_F(MaterialTest, EqualRequestsShareOneObject)
{
    RefPtr<CPEffect> glass = manager->GetEffect("glass.fx");
    EXPECT_EQ(manager->GetEffect("glass.fx"), glass);
    EXPECT_EQ(glass->GetName(), "glass.fx");

    RefPtr<CPMaterial> m1 = manager->GetMaterial(10, "glass.fx", {"a.tga", "b.tga"});
    RefPtr<CPMaterial> m2 = manager->GetMaterial(10, "glass.fx", {"a.tga", "b.tga"});
    // The group is part of a material's key but not of its texture set's; the order and count of
    // names are part of the set's key, yet one texture is shared by both sets that name it.
    RefPtr<CPMaterial> otherGroup = manager->GetMaterial(11, "glass.fx", {"a.tga", "b.tga"});
    RefPtr<CPMaterial> otherOrder = manager->GetMaterial(10, "glass.fx", {"b.tga", "a.tga"});
    RefPtr<CPMaterial> oneTexture = manager->GetMaterial(10, "glass.fx", {"a.tga"});
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, otherGroup);
    EXPECT_EQ(m1->GetTextureSet(), otherGroup->GetTextureSet());
    EXPECT_NE(m1->GetTextureSet(), otherOrder->GetTextureSet());
    EXPECT_NE(m1->GetTextureSet(), oneTexture->GetTextureSet());
    EXPECT_EQ(m1->GetTextureSet()->GetTexture(0), oneTexture->GetTextureSet()->GetTexture(0));
    EXPECT_EQ(m1->GetEffect(), glass.Get());
}

TEST_F(MaterialTest, MissingFilesFallBackAndAreCachedUnderTheRequestedName)
{
    RefPtr<CPEffect> missing = manager->GetEffect("nothing.fx");
    EXPECT_EQ(missing->GetName(), "simple.fx");
    EXPECT_EQ(manager->GetEffect("nothing.fx"), missing);

    RefPtr<CPTexture> noTexture = manager->GetTexture("gone.tga");
    EXPECT_EQ(noTexture->GetName(), "error.tga");
    EXPECT_EQ(manager->GetTexture("gone.tga"), noTexture);
    EXPECT_EQ(manager->GetTexture("")->GetName(), "error.tga");
    EXPECT_EQ(manager->GetTexture("also gone.tga"), noTexture) << "missing textures share one fallback";
}

TEST_F(MaterialTest, ObjectsNobodyHoldsAreLoadedAgainAndNeverHandedOutWhilePending)
{
    const CPEffect* first = nullptr;
    {
        RefPtr<CPEffect> effect = manager->GetEffect("nothing.fx");
        first = effect.Get();
    }
    // Pending destruction: a new request must not revive it.
    RefPtr<CPEffect> again = manager->GetEffect("nothing.fx");
    EXPECT_NE(again.Get(), first);
    CollectDeletedObjects();
    // Once collected, the pending object is gone and the cache answers with the one made in its
    // place.
    EXPECT_EQ(manager->GetEffect("nothing.fx"), again);

    // The temporary RefPtr dies at the end of this statement, so this material is already pending
    // when the next equal request is made.
    const CPMaterial* material = manager->GetMaterial(10, "glass.fx", {"a.tga"}).Get();
    RefPtr<CPMaterial> fresh = manager->GetMaterial(10, "glass.fx", {"a.tga"});
    EXPECT_NE(fresh.Get(), material);
    CollectDeletedObjects();
    CollectDeletedObjects();
    EXPECT_EQ(manager->CountMaterials(), 1u);
}
} // namespace
