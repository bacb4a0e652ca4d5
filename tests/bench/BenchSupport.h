#pragma once
// What the benchmark files share.

#include <functional>

// Fixtures that several benchmarks of a file share are made on first use and hold engine objects, so they
// must be torn down while the engine's own statics still exist, not by a static destructor at exit: register
// the teardown here, and the benchmark program's main runs it after the last benchmark, latest registered
// first.
void AtBenchEnd(std::function<void()> teardown);

// Destroys every object released so far, however long the chains of owned objects are. Benchmarks share one
// process, so a fixture frees only its own objects this way and never destroys all objects outright.
void CollectAllDeletedObjects();
