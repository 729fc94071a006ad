// Qt is not built for ThreadSanitizer: QThread::wait() learns that the thread ended through Qt's own mutex,
// which the sanitizer cannot see, so the end of a joined QThread looks like a race. Only that is hidden;
// a race on anything else, Qt's shared containers included, is reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif
