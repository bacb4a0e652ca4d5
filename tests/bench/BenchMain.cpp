// The benchmark program: runs the benchmarks the command line selects, then tears down the shared fixtures.
#include "BenchSupport.h"

#include "core/RefObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
// Built on first use, so it already exists whenever any file's fixture calls AtBenchEnd.
std::vector<std::function<void()>>& Teardowns()
{
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}
} // namespace

void AtBenchEnd(std::function<void()> teardown)
{
    Teardowns().push_back(std::move(teardown));
}

// nth_element only partly orders the values: for {3, 1, 2, 5}, middle is index 2, which holds 3,
// the upper of the two middle values.
double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void CollectAllDeletedObjects()
{
    // Destroying an object can release the objects it owns, so collecting repeats until none are
    // left.
    while (HasDeletedObjects())
        CollectDeletedObjects();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::vector<std::function<void()>>& teardowns = Teardowns();
    while (!teardowns.empty())
    {
        // The teardown is taken out before it is called, so a teardown that calls AtBenchEnd
        // leaves the vector consistent; the newest one runs first.
        const std::function<void()> teardown = std::move(teardowns.back());
        teardowns.pop_back();
        teardown();
    }
    return 0;
}
