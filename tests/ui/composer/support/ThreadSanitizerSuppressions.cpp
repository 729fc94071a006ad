// Qt and the GLib event loop under it are not built for ThreadSanitizer. Their own locks (the posted-event
// queue behind every queued signal, the end of a QThread, the image thread pool of Qt Gui) are invisible to
// the sanitizer, so memory they hand between threads looks raced. Only reports with a frame inside those
// libraries are hidden: the renderers' own shared state is guarded by a std::mutex the sanitizer sees.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libglib-2.0.so\n";
}
#endif
