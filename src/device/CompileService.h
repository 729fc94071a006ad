// Where every compile of the open project runs: playing, rendering to a file and the PCM upload all hand
// a snapshot of the project to the same compile step, on worker threads this service starts and joins.
#ifndef COMPILE_SERVICE_H
#define COMPILE_SERVICE_H

#include "settings/VellophoneStudio.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

class CompileService
{
public:
    // Play workers hand their stream to the device; file workers write or upload theirs. Each kind is
    // waited for on its own: a device set-up must not wait for a long render, a window must.
    enum class Purpose { Play, File };

    // What one compile reads: its own snapshot of the project, never the live one.
    struct Job {
        Vellophone_Studio::Profile profile = Vellophone_Studio::VellophoneApexPreset;
        std::shared_ptr<Project> project;
        // A pattern outside the project keeps its own copy here.
        std::unique_ptr<Pattern> ownPattern;
        // Null: the song. Otherwise a pattern of the snapshot, or ownPattern.
        const Pattern* pattern = nullptr;
        bool gd3 = false;
        // Beats: the loop range (both -1: everything) and where the stream starts.
        float start = -1.0f;
        float end = -1.0f;
        float position = 0.0f;
    };

    struct Result {
        QByteArray bytes;
        // Byte offsets in bytes of the loop point and of the command at the start position.
        int loopOffset = 0;
        int currentOffset = 0;
        // For the status line; each empty when there is nothing to say.
        QString pcmStatus;
        QString chipStatus;
        QString voiceStatus;
    };

    CompileService() = default;
    // Joins every worker still running.
    ~CompileService();
    CompileService(const CompileService&) = delete;
    CompileService& operator=(const CompileService&) = delete;

    // A job over a snapshot of the project as it is now: the front pattern in pattern mode, else the song.
    static Job snapshot(const Project& project, Vellophone_Studio::Profile profile);
    // Compiles on the calling thread. The job's snapshot may be changed by the compile (a missing front
    // pattern is made empty in it), never the project it was taken from.
    static Result compile(Job& job);

    // Runs body on a worker thread of its own. GUI thread only.
    void start(Purpose purpose, std::function<void()> body);
    // Workers of that purpose whose body has not returned yet.
    int running(Purpose purpose) const;
    // Blocks until every worker of that purpose has ended. GUI thread only.
    void wait(Purpose purpose);

private:
    mutable std::mutex _mutex;
    std::condition_variable _done;
    int _running[2] = {0, 0};
    // GUI thread only.
    QList<QPointer<QThread>> _threads[2];
};

#endif
