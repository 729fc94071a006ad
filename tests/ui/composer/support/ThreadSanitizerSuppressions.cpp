// Qt is not built for ThreadSanitizer. Its own locks (the posted-event queue behind every queued signal,
// the end of a QThread) are invisible to the sanitizer, so memory that Qt allocates on a worker's behalf
// and frees on the GUI thread looks raced. Only reports with a frame inside Qt's library are hidden: an
// access made by our own code to shared state is still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:libQt6Core.so\n";
}
#endif
