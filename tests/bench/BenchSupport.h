#pragma once
// What the benchmark files share.

#include <functional>
#include <vector>

// Fixtures that several benchmarks of a file share are made on first use and hold engine objects, so they
// must be torn down while the engine's own statics still exist, not by a static destructor at exit: register
// the teardown here, and the benchmark program's main runs it after the last benchmark, latest registered
// first.
void AtBenchEnd(std::function<void()> teardown);

// Destroys every object released so far, however long the chains of owned objects are. Benchmarks share one
// process, so a fixture frees only its own objects this way and never destroys all objects outright.
void CollectAllDeletedObjects();

// The median of `values` (their middle one once sorted; the upper of the two middle ones for an even count),
// reordering them; 0 for none. The benches compare figures taken side by side as the median of their ratios,
// which a shared host's bursts don't move.
double Median(std::vector<double>& values);
