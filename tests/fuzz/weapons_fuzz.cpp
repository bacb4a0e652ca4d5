// The weapons table over arbitrary text, then a few frames of fire from every weapon it defined into one
// enemy in play: no crash, explosions within their bounds, nothing left in flight after Clear.

#include "FuzzSupport.h"

#include "core/GlobalTimer.h"
#include "game/Explosion.h"
#include "game/Level.h"
#include "game/Spline.h"
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "resources/TableFile.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        auto level = std::make_unique<CPLevel>();
        RefPtr<CPSpline> formation = MakeRef<CPSpline>();
        RefPtr<CPRenderObject> enemy = MakeRef<CPRenderObject>("enemy");
        enemy->AddBox(MakeRef<CPObb>(PVector3{}, PVector3{0.5f, 0.5f, 0.5f}));
        enemy->SetParentMatrix(MatrixTranslation(0.0f, -3.0f, 0.0f));
        enemy->UpdateTransform();
        level->AddEnemy(formation.Get(), enemy.Get());

        RefPtr<CPParticlesManager> particles = MakeRef<CPParticlesManager>();
        particles->LoadText("gib1 a b\n");
        RefPtr<CPWeaponsSystem> weapons = MakeRef<CPWeaponsSystem>();
        const std::string_view text = InputText(data, size);
        weapons->LoadText(text);

        // Every name the table may have defined, fired from just below the enemy and from inside it.
        std::vector<std::string> names;
        ReadTableRows(text,
                      [&](const std::vector<std::string>& words, int32_t)
                      {
                          if (names.size() < 16)
                              names.push_back(TableWord(words, 0));
                      });
        g_deltaTime = 0.05f;
        for (int frame = 0; frame < 8; ++frame)
        {
            for (const std::string& name : names)
            {
                weapons->Fire(name, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
                weapons->Fire(name, {0.0f, -3.0f, 0.0f}, {0.6f, -0.8f, 0.0f});
            }
            weapons->Update();
            particles->Update();
            // Each walk updates what was in flight and what that fired; at most twice the shots fired per
            // frame can be added to what was there.
            Check(weapons->GetInFlight().size() <= 4 * names.size() * static_cast<size_t>(frame + 1));
        }
        for (const std::string& name : names)
            if (const auto* pool = weapons->FindPool(name))
                for (const RefPtr<CPShot>& shot : *pool)
                    if (const auto* explosion = dynamic_cast<const CPSpriteExplosion*>(shot.Get()))
                    {
                        Check(explosion->GetFrameCount() <= CPSpriteExplosion::kMaxFrames);
                        Check(explosion->GetFrames().size() ==
                              static_cast<size_t>(explosion->GetFrameCount()));
                        Check(explosion->GetQuadCount() <= CPSpriteExplosion::kMaxQuads);
                        Check(explosion->GetVertexCount() == 4 * explosion->GetQuadCount());
                    }
        weapons->Clear();
        Check(weapons->GetInFlight().empty());
        g_deltaTime = 0.0f;
    }
    while (HasDeletedObjects())
        CollectDeletedObjects();
    return 0;
}
