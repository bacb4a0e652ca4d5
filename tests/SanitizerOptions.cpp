// Options (and the one suppression) the sanitized unit tests and korvane_san always run with, however they
// are started (ctest, by hand, a debugger).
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

// One leak of a system library is not ours and is let through. libsndfile, opening an Ogg Vorbis file whose
// headers are damaged or cut short, gives up without clearing the vorbis_info it set up: the decoder's setup
// block (5784 bytes, allocated in vorbis_info_init) is lost, and sf_open answers no handle that could free
// it. A music piece or a sound a modder brings can be such a file, and the game names it and goes on. Nothing
// of ours calls libvorbis, so the line hides no leak of ours: a handle we forget to close loses libsndfile's
// own blocks, which are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}
