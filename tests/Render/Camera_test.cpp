/*
 * Checks the perspective camera's box test against the view volume, and that Update rebuilds view
 * and projection only when they are flagged. The fixture sets the screen size, then places the
 * camera as the level's with LookAt and SetPerspective before the first Update. Tests move eye and
 * target or set the dirty flags directly, then call Update again.
 */
#include "Render/Camera.h"

#include "core/GameSettings.h"

#include <gtest/gtest.h>

namespace
{
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The projection reads these when it is built, so they must be set before the first
        // Update.
        g_screenWidth = 640;
        g_screenHeight = 480;
        camera = MakeRef<CPPerspectiveCamera>();
        // The level camera.
        camera->LookAt({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0});
        camera->SetPerspective(1.0995574f, 10.0f, 500.0f);
        camera->Update();
    }
    void TearDown() override
    {
        camera = nullptr;
        DestroyAllObjects(false);
    }
    RefPtr<CPPerspectiveCamera> camera;
};

// A box wholly in the volume is inside, one wholly past any plane is outside, and one cut by a
// plane is crossing.
TEST_F(CameraTest, ClassifiesBoxesAgainstTheViewVolume)
{
    const struct
    {
        PVector3 min, max;
        int expected;
        const char* what;
    } cases[] = {
        {{-1, -1, -1}, {1, 1, 1}, kBoxInside, "at the origin"},
        {{-1, -1, 3}, {1, 1, 6}, kBoxCrossing, "straddling the near plane (z = 4.5)"},
        {{-1, -1, 15}, {1, 1, 20}, kBoxOutside, "behind the eye"},
        {{-100, -1, -1}, {-60, 1, 1}, kBoxOutside, "far to the left"},
        {{60, -1, -1}, {100, 1, 1}, kBoxOutside, "far to the right"},
        {{-1, 40, -1}, {1, 60, 1}, kBoxOutside, "far below the screen"},
        {{-1, -60, -1}, {1, -40, 1}, kBoxOutside, "far above the screen"},
        {{-1, -1, -600}, {1, 1, -500}, kBoxOutside, "beyond the far plane"},
        {{5, -1, -1}, {60, 1, 1}, kBoxCrossing, "across the right edge"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(camera->ClassifyBox(c.min, c.max), c.expected) << c.what;
}

TEST_F(CameraTest, UpdateRebuildsOnlyWhatIsDirty)
{
    const PMatrix projection = camera->Projection();
    // Eye and target move down 10 together, so the view shifts without turning: a box around y =
    // -10 is now in the middle and one around y = 40 is outside.
    camera->eye = {0, -10, 14.5f};
    camera->target = {0, -10, 0};
    camera->viewDirty = true;
    camera->Update();
    // Only the view was flagged, so the projection is left as it was.
    EXPECT_EQ(camera->Projection(), projection);
    EXPECT_EQ(camera->ClassifyBox({-1, -11, -1}, {1, -9, 1}), kBoxInside);
    EXPECT_EQ(camera->ClassifyBox({-1, 39, -1}, {1, 41, 1}), kBoxOutside);

    // The screen's aspect is read only when the projection is rebuilt.
    g_screenWidth = 1280;
    camera->Update();
    EXPECT_EQ(camera->Projection(), projection);
    camera->projectionDirty = true;
    camera->Update();
    EXPECT_FALSE(camera->Projection() == projection);
}

TEST(BaseCamera, StartsWithIdentityMatrices)
{
    RefPtr<CPBaseCamera> camera = MakeRef<CPBaseCamera>();
    EXPECT_EQ(camera->View(), MatrixIdentity());
    EXPECT_EQ(camera->Projection(), MatrixIdentity());
    camera = nullptr;
    DestroyAllObjects(false);
}
} // namespace
