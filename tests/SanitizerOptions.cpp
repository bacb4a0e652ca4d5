// Options the sanitized unit tests and korvane_san always run with, however they are started (ctest, by hand,
// a debugger).
//
// intercept_tls_get_addr=0: the GL driver the device tests load keeps data in dynamically allocated
// thread-local storage. The leak checker follows that storage of threads that have ended at exit, reads a
// freed slot table and crashes after every test has passed. Without the interception it scans static TLS
// only; the tests keep nothing of their own in a GL driver thread, so no leak goes unseen.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// Libraries stay loaded until the process ends. The GL driver is unloaded at exit otherwise, and the blocks
// it still held then (112 bytes of its own bookkeeping) turned into leaks whose stacks lie in no module, so
// the leak checker failed every run of the game. Kept loaded, the driver's blocks stay reachable from its
// data and the leak checker reports only ours.
extern "C" int dlclose(void*)
{
    return 0;
}
