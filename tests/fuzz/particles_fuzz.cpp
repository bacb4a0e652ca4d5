// The particle table over arbitrary text; particles emitted into every system it named with numbers taken
// from the input, moved and written as quads: no crash, the counts the quads promise.

#include "FuzzSupport.h"

#include "core/GlobalTimer.h"
#include "particles/ParticlesManager.h"
#include "resources/TableFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        RefPtr<CPParticlesManager> manager = MakeRef<CPParticlesManager>();
        const std::string_view text = InputText(data, size);
        manager->LoadText(text);

        // The input's bytes as the ten numbers of emission records, any bit pattern included.
        float numbers[10] = {};
        std::memcpy(numbers, data, std::min(size, sizeof numbers));
        PParticleEmission emission;
        std::memcpy(&emission, numbers, sizeof emission);

        int emitted = 0;
        ReadTableRows(
            text,
            [&](const std::vector<std::string>& words, int32_t)
            {
                if (emitted++ >= 64)
                    return;
                manager->Emit(TableWord(words, 0), emission);
                manager->Emit(TableWord(words, 0), PParticleEmission{{}, {}, 1.0f, -1.0f, 0.25f, 1.0f});
            });
        std::vector<PVertex> vertices;
        std::vector<uint16_t> indices;
        for (float dt : {0.0f, 0.1f, 0.3f})
        {
            g_deltaTime = dt;
            manager->Update();
            for (const RefPtr<CPParticleSystem>& system : manager->GetLiveSystems())
            {
                Check(!system->IsEmpty());
                vertices.resize(static_cast<size_t>(system->GetVertexCount()));
                indices.resize(static_cast<size_t>(system->GetIndexCount()));
                Check(system->FillBuffers(vertices.data(), indices.data(), 0) == system->GetVertexCount());
            }
        }
        manager->Clear();
        Check(manager->CountParticles() == 0 && manager->GetLiveSystems().empty());
        g_deltaTime = 0.0f;
    }
    while (HasDeletedObjects())
        CollectDeletedObjects();
    return 0;
}
