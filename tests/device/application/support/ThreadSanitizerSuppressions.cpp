// Qt is not built for ThreadSanitizer, so its own locks and atomics are invisible to the sanitizer:
// - QThread::wait() learns that the thread ended through Qt's own mutex, so the end of a joined QThread
//   looks like a race;
// - memory that Qt itself allocates, copies and frees under those locks (the settings cache that every
//   QSettings shares, connection lists, posted events) looks raced when two threads go through Qt.
// The second is ignored only where Qt's library itself calls the allocator or the memory functions. Every
// access compiled into our code is still checked, including what Qt's inline containers (QList, QString,
// QMap) do in it, so a race of ours on a shared container is reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "called_from_lib:libQt6Core.so.6\n";
}
#endif
