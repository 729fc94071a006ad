// The composer's picture of the front pattern: one strip per track, each drawn on a thread of its own,
// stacked top to bottom on the song's render thread and handed back to the GUI thread.
#ifndef SONG_RENDERER_H
#define SONG_RENDERER_H

#include "ui/composer/TrackRenderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

class Project;
class Track;

namespace SongRenderer {

// What a render reads of the project, copied on the GUI thread when the request is made: the render
// threads never touch the project the user goes on editing.
struct Snapshot
{
    // The front pattern's tracks in ascending channel index, each an independent copy.
    QList<std::shared_ptr<const Track>> tracks;
    QList<int> channels;

    // Empty when the project has no pattern at its front index.
    static Snapshot take(const Project& project);
};

class Worker : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;
};

class RenderWorker : public Worker
{
    Q_OBJECT

public:
    using Result = QImage;

    explicit RenderWorker(QObject* parent = nullptr);
    // Stops a render under way: the track threads are told to stop, every thread is joined.
    ~RenderWorker() override;

    // Starts a render of the snapshot unless one is under way, in which case the request is dropped. GUI
    // thread only. Height and the three reals are carried; the picture does not depend on them.
    void doRender(Snapshot snapshot, int width, int height, float, float, float);
    // From doRender until finished is emitted. GUI thread.
    bool busy() const { return _busy; }

    // For inspection while no render is under way.
    int trackWorkerCount() const;
    const TrackRenderer::RenderWorker* trackWorker(int index) const;

Q_SIGNALS:
    // The song image, emitted on the GUI thread.
    void finished(QImage result);
    // Every strip of the current render has arrived.
    void tracksDone();
    // The song image, emitted on the render thread.
    void rendered(QImage result);

public Q_SLOTS:
    void onTrackFinished(TrackRenderer::RenderWorker* worker, QImage image);
    void onRenderFinished(QImage image);

protected:
    void run() override;

private:
    // Render thread. Fits the track workers to the snapshot and starts them; the number started.
    int renderTracks(int width, float, float);
    // Render thread: the strips stacked top to bottom.
    Result render(int width, float, float, float);

    // Written by doRender before the thread starts, read by the render thread.
    Snapshot _snapshot;
    int _width = 0;
    int _height = 0;
    float _real1 = 0.0f;
    float _real2 = 0.0f;
    float _real3 = 0.0f;
    bool _busy = false;
    std::atomic<bool> _aborting {false};

    // Guards the workers, the strips and the count: the render thread fills the lists, the GUI thread
    // takes the strips in and, when the window goes, stops the workers.
    mutable std::mutex _mutex;
    QList<TrackRenderer::RenderWorker*> _trackWorkers;
    QList<QImage> _trackImages;
    int _received = 0;
};

// The handle the composer window holds.
class SongRenderer : public QObject
{
    Q_OBJECT

public:
    SongRenderer();
    ~SongRenderer() override;

    // Copies what the render needs of the project and starts it; ignored while a render is under way.
    void render(const Project* project, int width, int height, float, float, float);
    bool busy() const { return _worker->busy(); }
    const RenderWorker& worker() const { return *_worker; }

Q_SIGNALS:
    void finished(QImage result);

private:
    std::unique_ptr<RenderWorker> _worker;
};

} // namespace SongRenderer

#endif
