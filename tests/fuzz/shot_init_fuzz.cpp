// The parameter fields of each shot class over arbitrary text: the first byte picks the class, the rest is
// the parameter text split at ";" as the weapons table splits it. The template is initialised, cloned,
// launched and updated for a few frames with no level: no crash, explosions within their bounds, and every
// object of a class finishes or stays within its range.

#include "FuzzSupport.h"

#include "core/GlobalTimer.h"
#include "game/Explosion.h"
#include "game/Shot.h"
#include "resources/Splitter.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kClasses[] = {"simple", "rocket", "srocket", "s_explosion", "g_explosion"};
    {
        RefPtr<CPShot> shot = CreateShot(kClasses[data[0] % 5], "fuzz");
        Check(shot != nullptr);
        Check(shot->Init(SplitFields(InputText(data + 1, size - 1), ';')));
        if (const auto* explosion = dynamic_cast<const CPSpriteExplosion*>(shot.Get()))
        {
            Check(explosion->GetFrameCount() >= 0 &&
                  explosion->GetFrameCount() <= CPSpriteExplosion::kMaxFrames);
            Check(explosion->GetFrames().size() == static_cast<size_t>(explosion->GetFrameCount()));
            Check(explosion->GetQuadCount() >= 0 &&
                  explosion->GetQuadCount() <= CPSpriteExplosion::kMaxQuads);
            Check(explosion->GetVertexCount() == 4 * explosion->GetQuadCount());
            Check(explosion->GetIndexCount() == 6 * explosion->GetQuadCount());
        }
        RefPtr<CPShot> clone = shot->Clone();
        Check(clone->GetWeaponName() == "fuzz");
        Check(clone->GetSound() == shot->GetSound());
        for (int flight = 0; flight < 2; ++flight)
        {
            clone->Launch({0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
            g_deltaTime = 0.1f;
            for (int frame = 0; frame < 10 && clone->Update(); ++frame)
                if (const auto* bullet = dynamic_cast<const CPBullet*>(clone.Get()))
                    Check(bullet->GetTravelled() <= CPBullet::kRange);
        }
        g_deltaTime = 0.0f;
    }
    while (HasDeletedObjects())
        CollectDeletedObjects();
    return 0;
}
