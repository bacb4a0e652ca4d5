/*
 * Tests the star field: Fill scatters a seeded number of stars over a box, giving each a speed and
 * an atlas cell. Advance drifts them by a step and sets a drawing offset, and FillBuffers writes
 * one textured quad per star into buffers the caller supplies. Each test seeds the random source
 * the same way, so Fill repeats its sky, and the fixture's field is dropped before all objects are
 * destroyed. Further tests check the field's material and the CreateStarField script function,
 * which hands a script a field that stands still until advanced.
 */
#include "game/StarField.h"

#include "core/Random.h"
#include "Render/Material.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class StarFieldTest : public ::testing::Test
{
protected:
    // A fixed seed makes every test's star placement repeatable, which the replay check in the
    // first test depends on.
    void SetUp() override { SeedRandom(1234); }
    void TearDown() override
    {
        // The fixture's reference is dropped first so it no longer holds the field when
        // DestroyAllObjects runs.
        field = nullptr;
        DestroyAllObjects(false);
    }

    RefPtr<CPStarField> field = MakeRef<CPStarField>();
};

TEST_F(StarFieldTest, FillSpreadsTheStarsOverTheBoxWithTheirSpeedsAndCells)
{
    field->Fill(-7.8f, 7.8f, -9.0f, 9.0f, 300);
    ASSERT_EQ(field->GetStars().size(), 300u);
    // Four vertices and six indices per star: 300 stars give 1200 and 1800.
    EXPECT_EQ(field->GetVertexCount(), 1200);
    EXPECT_EQ(field->GetIndexCount(), 1800);
    EXPECT_EQ(field->GetName(), "Stars");
    EXPECT_FALSE(field->HasCollision());
    int rare = 0;
    for (const CPStarField::PStar& star : field->GetStars())
    {
        EXPECT_GE(star.x, -7.8f);
        EXPECT_LE(star.x, 7.8f);
        EXPECT_GE(star.y, -9.0f);
        EXPECT_LE(star.y, 9.0f);
        EXPECT_GE(star.speed, 0.1f);
        EXPECT_LE(star.speed, 0.5f);
        EXPECT_GE(star.cell, 0);
        EXPECT_LT(star.cell, CPStarField::kCellCount);
        rare += star.cell > 12;
    }
    // Cells above 12 come only from the extra draw that one star in ten gets.
    EXPECT_GT(rare, 0);
    // About one star in ten, roughly 30 of 300, gets the extra draw, and only some of those land
    // above 12. The bound of 40 allows for chance but fails if the extra draw reaches far more
    // stars.
    EXPECT_LT(rare, 40);

    // The same seed gives the same sky; a second Fill replaces the stars.
    const CPStarField::PStar first = field->GetStars()[0];
    // Reseeding and filling again must repeat the first draws, so the first star of a two-star
    // fill matches the first star of the 300.
    SeedRandom(1234);
    field->Fill(-7.8f, 7.8f, -9.0f, 9.0f, 2);
    ASSERT_EQ(field->GetStars().size(), 2u);
    EXPECT_EQ(field->GetStars()[0].x, first.x);
    EXPECT_EQ(field->GetStars()[0].y, first.y);
}

TEST_F(StarFieldTest, FillGuardsItsCountAndItsBox)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case gives a box, a requested count and how many stars Fill keeps. A count of zero or
    // less gives none, and an oversized count is capped at kMaxStars. A bound that is not finite,
    // or an extent too wide for a float, leaves the field empty.
    struct PCase
    {
        float x0, x1, y0, y1;
        int32_t count;
        size_t stars;
    } cases[] = {
        {-1, 1, -1, 1, 0, 0},
        {-1, 1, -1, 1, -5, 0},
        {-1, 1, -1, 1, INT32_MAX, CPStarField::kMaxStars},
        {nan, 1, -1, 1, 10, 0},
        {-1, 1, -1, nan, 10, 0},
        {-1, inf, -1, 1, 10, 0},
        {-3e38f, 3e38f, -1, 1, 10, 0}, // the extent overflows
        {1, -1, 2, 2, 10, 10},         // reversed or flat boxes are still boxes
    };
    for (const PCase& c : cases)
    {
        field->Fill(c.x0, c.x1, c.y0, c.y1, c.count);
        EXPECT_EQ(field->GetStars().size(), c.stars) << c.x0 << " " << c.x1 << " " << c.y1 << " " << c.count;
        // Whatever the case, no kept star may carry a coordinate that is not finite.
        for (const CPStarField::PStar& star : field->GetStars())
            ASSERT_TRUE(std::isfinite(star.x) && std::isfinite(star.y));
    }
    // An empty field writes nothing.
    field->Fill(-1, 1, -1, 1, 0);
    // With no stars FillBuffers returns 0 written vertices, so null buffers are accepted here.
    EXPECT_EQ(field->FillBuffers(nullptr, nullptr, 0), 0);
}

TEST_F(StarFieldTest, AdvanceDriftsTheStarsAndPutsThoseThatLeaveBackAboveTheTop)
{
    field->Fill(-7.8f, 7.8f, -9.0f, 9.0f, 300);
    EXPECT_EQ(field->GetOffset(), 0.0f);
    const std::vector<CPStarField::PStar> before = field->GetStars();

    // Standing still: step 0 (the level's end), and steps that are not numbers.
    for (const float step :
         {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // The first argument is the step and the second the offset; a zero step or one that is not
        // finite leaves every y as it was.
        field->Advance(step, 0.0f);
        for (size_t k = 0; k < before.size(); ++k)
            ASSERT_EQ(field->GetStars()[k].y, before[k].y) << step;
    }

    // A big step (-dt of a long frame) drives many stars past the bottom edge.
    field->Advance(-6.0f, -25.0f);
    // The second argument becomes the offset as given.
    EXPECT_EQ(field->GetOffset(), -25.0f);
    int replaced = 0;
    for (size_t k = 0; k < before.size(); ++k)
    {
        const CPStarField::PStar& star = field->GetStars()[k];
        const float moved = before[k].y - -6.0f * before[k].speed;
        if (moved > 9.0f)
        {
            ++replaced;
            EXPECT_GE(star.y, -10.0f);
            EXPECT_LE(star.y, -9.0f);
            EXPECT_GE(star.x, -7.8f);
            EXPECT_LE(star.x, 7.8f);
        }
        else
        {
            // Stars that stay inside the box move by exactly step × speed and keep their x.
            EXPECT_EQ(star.y, moved);
            EXPECT_EQ(star.x, before[k].x);
        }
    }
    EXPECT_GT(replaced, 0);

    // A position that is not a number keeps the last one.
    field->Advance(0.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(field->GetOffset(), -25.0f);
}

TEST_F(StarFieldTest, FillBuffersWritesOneQuadPerStarAtTheOffset)
{
    field->Fill(-1.0f, 1.0f, -1.0f, 1.0f, 2);
    // Step 0 keeps the stars where they are; the offset -10 shifts only the drawn quads.
    field->Advance(0.0f, -10.0f);
    const std::vector<CPStarField::PStar> stars = field->GetStars();
    std::vector<PVertex> vertices(8);
    std::vector<uint16_t> indices(12);
    // The third argument is the first vertex index; the return value is the 8 vertices written for
    // 2 stars.
    ASSERT_EQ(field->FillBuffers(vertices.data(), indices.data(), 100), 8);

    for (size_t k = 0; k < 2; ++k)
    {
        const CPStarField::PCell cell = CPStarField::GetCell(stars[k].cell);
        const float x = stars[k].x;
        const float y = stars[k].y - 10.0f;
        const PVertex* v = &vertices[4 * k];
        // Each quad is 0.2 wide, centred on the star shifted by the offset, with corners in order
        // from (x-0.1, y-0.1) around to (x-0.1, y+0.1) at z 0.
        const PVector3 corners[4] = {{x - 0.1f, y - 0.1f, 0},
                                     {x + 0.1f, y - 0.1f, 0},
                                     {x + 0.1f, y + 0.1f, 0},
                                     {x - 0.1f, y + 0.1f, 0}};
        const PVector2 uvs[4] = {
            {cell.uMin, cell.vMin}, {cell.uMax, cell.vMin}, {cell.uMax, cell.vMax}, {cell.uMin, cell.vMax}};
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(v[c].position, corners[c]) << k << " " << c;
            EXPECT_EQ(v[c].tex0, uvs[c]) << k << " " << c;
        }
    }
    // Two triangles per quad, (0,1,2) and (0,2,3), each index raised by the base of 100 plus 4 per
    // earlier star.
    EXPECT_EQ(indices, (std::vector<uint16_t>{100, 101, 102, 100, 102, 103, 104, 105, 106, 104, 106, 107}));

    // Indices are 16-bit and wrap as the buffers' do.
    field->FillBuffers(vertices.data(), indices.data(), 65534);
    EXPECT_EQ(indices[3], 65534);
    // With base 65534 the first star's first index is 65534, and the second star starts at 65534 +
    // 4, which wraps to 2.
    EXPECT_EQ(indices[6], 2);
}

// GetCell splits the atlas into a 4×4 grid of quarter-wide cells, row by row. Index 6 is column 2
// of row 1, so u runs 0.5 to 0.75 and v runs 0.25 to 0.5. Indices below 0 or past 15 are clamped
// to the first or last cell.
TEST(StarFieldCells, TheAtlasTableIsFourByFourAndEveryIndexStaysInIt)
{
    struct PCase
    {
        int32_t index;
        CPStarField::PCell cell;
    } cases[] = {
        {0, {0.0f, 0.0f, 0.25f, 0.25f}},
        {6, {0.5f, 0.25f, 0.75f, 0.5f}},
        {15, {0.75f, 0.75f, 1.0f, 1.0f}},
        // Both draws of the placing rule at their maximum give 16, one past the table.
        {16, {0.75f, 0.75f, 1.0f, 1.0f}},
        {-1, {0.0f, 0.0f, 0.25f, 0.25f}},
    };
    for (const PCase& c : cases)
    {
        const CPStarField::PCell cell = CPStarField::GetCell(c.index);
        EXPECT_EQ(cell.uMin, c.cell.uMin) << c.index;
        EXPECT_EQ(cell.vMin, c.cell.vMin) << c.index;
        EXPECT_EQ(cell.uMax, c.cell.uMax) << c.index;
        EXPECT_EQ(cell.vMax, c.cell.vMax) << c.index;
    }
}

class StarFieldMaterialTest : public CPFilesTest
{
};

TEST_F(StarFieldMaterialTest, TheFieldIsDrawnWithTheStarEffectAndAtlasInTheGameCameraGroup)
{
    WriteDiskFile("Data/Effects/simple.fx", "technique t { pass p { } }");
    WriteDiskFile("Data/Effects/stars.fx", "technique s { pass p { } }");
    WriteDiskFile("Data/Textures/error.tga", "error");
    WriteDiskFile("Data/Textures/star_small_.tga", "stars");
    {
        // The manager lives only in this block, so it is gone before DestroyAllObjects runs.
        CPMaterialManager manager;
        RefPtr<CPStarField> field = MakeRef<CPStarField>();
        field->Fill(-1.0f, 1.0f, -1.0f, 1.0f, 1);
        const RefPtr<CPMaterial>& material = field->GetMaterial();
        ASSERT_TRUE(material);
        EXPECT_EQ(material->GetGroup(), 9);
        EXPECT_EQ(material->GetEffect()->GetName(), "stars.fx");
        EXPECT_EQ(material->GetTextureSet()->GetTexture(0)->GetName(), "star_small_.tga");
    }
    DestroyAllObjects(false);
}

class CreateStarFieldTest : public CPScriptTest
{
protected:
    // The star field a script keeps in its global `name`, or null.
    static CPStarField* GlobalField(const CPLuaScript* script, const char* name)
    {
        lua_State* L = script->GetState();
        lua_getglobal(L, name);
        // The field is read from the top of the Lua stack, and the pop leaves the stack as it was
        // whatever was found.
        CPStarField* field = ArgObject<CPStarField>(L, -1);
        lua_pop(L, 1);
        return field;
    }
};

TEST_F(CreateStarFieldTest, TheScriptGetsAStandingFieldAndItsOneReference)
{
    // A count of 10.9 yields 10 stars, and a NaN bound yields an empty field; the endless loop
    // keeps the script running across passes.
    RefPtr<CPLuaScript> script = RunScript("stars", R"lua(
stars = CreateStarField(-2, 2, -3, 3, 10.9)
empty = CreateStarField(0 / 0, 1, 0, 1, 5)
while true do Update() end
)lua");
    Pass();
    CPStarField* field = GlobalField(script.Get(), "stars");
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->GetStars().size(), 10u);
    // The script holds exactly one reference to the field it created.
    EXPECT_EQ(CountScriptReferences(field), 1);
    EXPECT_EQ(field->GetOffset(), 0.0f);
    const std::vector<CPStarField::PStar> placed = field->GetStars();
    for (const CPStarField::PStar& star : placed)
    {
        EXPECT_GE(star.x, -2.0f);
        EXPECT_LE(star.x, 2.0f);
        EXPECT_GE(star.y, -3.0f);
        EXPECT_LE(star.y, 3.0f);
    }
    // Five more passes leave every y unchanged, because nothing advances the field.
    Pass(5);
    for (size_t k = 0; k < placed.size(); ++k)
        EXPECT_EQ(field->GetStars()[k].y, placed[k].y);
    CPStarField* empty = GlobalField(script.Get(), "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetStars().empty());

    // Each release succeeds because each field holds its one script reference.
    EXPECT_TRUE(ReleaseScriptReference(field));
    EXPECT_TRUE(ReleaseScriptReference(empty));
}
} // namespace
