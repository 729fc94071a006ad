// Neither Qt nor libtorch is built for ThreadSanitizer. Qt's own locks (the posted-event queue behind every
// queued signal, the end of a QThread) are invisible to the sanitizer, so what they hand from a worker to the
// test's thread looks raced; libtorch's tensors cross the same way. Only reports with a frame inside those
// libraries are hidden: the workers share nothing else between threads.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:libQt6Core.so\n"
           "race:libtorch_cpu.so\n"
           "race:libc10.so\n";
}
#endif
