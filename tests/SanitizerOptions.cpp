// Options the sanitized unit tests always run with, however they are started (ctest, by hand, a debugger).
//
// intercept_tls_get_addr=0: the GL driver the device tests load keeps data in dynamically allocated
// thread-local storage. The leak checker follows that storage of threads that have ended at exit, reads a
// freed slot table and crashes after every test has passed. Without the interception it scans static TLS
// only; the tests keep nothing of their own in a GL driver thread, so no leak goes unseen.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
