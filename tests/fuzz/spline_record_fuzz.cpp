// One spline record over arbitrary data: the record, the path and its ribbon ("splines" on), the clones at
// their starting places, the path evaluated anywhere, and a formation flown for a few frames without a level.

#include "FuzzSupport.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/RefObject.h"
#include "files/FileReader.h"
#include "game/LevelFile.h"
#include "game/Spline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The ribbon (up to 16 K samples) is most of a run's time; one input in sixteen builds it.
        g_splines = size % 16 == 0;
        CPFileReader reader = InputReader(data, size);
        RefPtr<CPSpline> spline = MakeRef<CPSpline>();
        spline->Read(reader);
        Check(spline->GetSegments().size() <= size / 48);
        Check(spline->GetClones().size() <= static_cast<size_t>(CPSpline::kMaxClones));
        Check(spline->GetVertexCount() <= 2 * CPSpline::kMaxRibbonSamples);
        for (uint16_t index : spline->GetIndices())
            Check(index < spline->GetVertices().size());

        PVector3 position, tangent;
        for (float distance : {-1.0f, 0.0f, 0.5f, 7.0f, 1e6f, 3e38f})
            spline->PointAt(distance, position, tangent);
        spline->Activate(150);
        for (float dt : {0.0f, 0.25f, 1e30f})
        {
            g_deltaTime = dt;
            spline->UpdateFormation();
        }
        Check(spline->GetClones().size() == spline->GetDistances().size());
        spline->Deactivate();
        g_deltaTime = 0.0f;
        g_splines = 0;
    }
    DestroyAllObjects(false);
    return 0;
}
