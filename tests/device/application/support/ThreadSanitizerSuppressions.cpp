// Qt is not built for ThreadSanitizer: QThread::wait() learns that the thread ended through Qt's own mutex,
// which the sanitizer cannot see, so the end of a joined QThread looks like a race. Our code uses standard
// primitives only, so hiding races inside QWaitCondition hides none of ours.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif
