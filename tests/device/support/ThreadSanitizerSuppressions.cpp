// Qt is not built for ThreadSanitizer: the end of a QThread hands its own allocations between threads under
// a lock the sanitizer cannot see. Only reports with a frame inside Qt Core are hidden; the devices' shared
// state is guarded by locks the sanitizer sees.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\n";
}
#endif
