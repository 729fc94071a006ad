/*
 * Runs compile bodies on worker threads, counted and listed separately for each purpose. start
 * raises the count, and the worker lowers it once its body has returned and been freed. wait first
 * blocks until the count is zero, then joins the threads. The mutex guards only the counts; the
 * thread lists are used without it.
 */
#include "device/CompileService.h"

#include "device/ProjectSnapshot.h"
#include "vgm/VGMStream.h"

#include <QThread>

namespace {

// Index into both _running and _threads, which hold two entries each.
int slot(CompileService::Purpose purpose)
{
    return purpose == CompileService::Purpose::Play ? 0 : 1;
}

} // namespace

CompileService::~CompileService()
{
    for (Purpose purpose : {Purpose::Play, Purpose::File}) {
        wait(purpose);
        // Their finished signal may not have been delivered: nothing will delete them later.
        for (const QPointer<QThread>& thread : std::as_const(_threads[slot(purpose)]))
            delete thread.data();
        _threads[slot(purpose)].clear();
    }
}

CompileService::Job CompileService::snapshot(const Project& project, Vellophone_Studio::Profile profile)
{
    Job job;
    job.profile = profile;
    job.project = ProjectSnapshot::take(project);
    // The pattern must come from the snapshot, not from project: the pointer then stays valid as
    // long as the job holds its snapshot.
    if (job.project->playMode() == Project::PATTERN)
        job.pattern = job.project->getFrontPattern();
    return job;
}

CompileService::Result CompileService::compile(Job& job)
{
    Result result;
    // A compiler for this call alone, so workers running at once share no compiler state.
    VGMStream compiler(job.profile);
    Project& project = *job.project;
    if (job.pattern) {
        result.bytes = compiler.compile(project, *job.pattern, job.gd3, &result.loopOffset, job.start, job.end,
                                        job.position, &result.currentOffset);
    } else {
        result.bytes = compiler.compile(project, job.gd3, &result.loopOffset, job.start, job.end, job.position,
                                        &result.currentOffset);
    }
    result.pcmStatus = compiler.pcmStatus();
    result.chipStatus = VGMStream::chipStatus(project);
    result.voiceStatus = compiler.voiceStatus();
    return result;
}

void CompileService::start(Purpose purpose, std::function<void()> body)
{
    const int index = slot(purpose);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Counted before the thread exists, so a wait right after start cannot miss this worker.
        ++_running[index];
    }
    QThread* thread = QThread::create([this, index, body = std::move(body)]() mutable {
        body();
        // What the body holds (a whole project snapshot) is freed here, not on the GUI thread.
        body = nullptr;
        std::lock_guard<std::mutex> lock(_mutex);
        // Lowered only after the body is freed, so a count of zero also means the workers'
        // captured data is gone.
        --_running[index];
        _done.notify_all();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Threads already deleted through deleteLater have left null pointers here; drop them so the
    // list does not grow with every start.
    _threads[index].removeAll(QPointer<QThread>());
    _threads[index].append(thread);
    thread->start(QThread::InheritPriority);
}

int CompileService::running(Purpose purpose) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _running[slot(purpose)];
}

void CompileService::wait(Purpose purpose)
{
    const int index = slot(purpose);
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _done.wait(lock, [this, index] { return _running[index] == 0; });
    }
    // Their bodies have returned; let the threads themselves end so they can be deleted.
    for (const QPointer<QThread>& thread : std::as_const(_threads[index])) {
        if (thread)
            thread->wait();
    }
}
