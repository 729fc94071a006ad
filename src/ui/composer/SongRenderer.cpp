#include "ui/composer/SongRenderer.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "resources/VelloResources.h"

#include <QEventLoop>
#include <QPainter>

#include <utility>

namespace SongRenderer {

Snapshot Snapshot::take(const Project& project)
{
    Snapshot snapshot;
    const Pattern* pattern = project.getFrontPattern();
    if (!pattern)
        return snapshot;
    const QMap<int, Track*> tracks = pattern->tracks();
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        if (!it.value())
            continue;
        snapshot.tracks.append(std::shared_ptr<const Track>(it.value()->copy()));
        snapshot.channels.append(it.key());
    }
    return snapshot;
}

RenderWorker::RenderWorker(QObject* parent)
{
    // The thread object itself has no parent: its owner deletes it, after joining it.
    Q_UNUSED(parent);
    connect(this, &RenderWorker::rendered, this, &RenderWorker::onRenderFinished, Qt::QueuedConnection);
}

RenderWorker::~RenderWorker()
{
    _aborting = true;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (TrackRenderer::RenderWorker* worker : std::as_const(_trackWorkers))
            worker->requestInterruption();
    }
    // Wakes the render thread if it waits for strips; it sees the flag and leaves without stacking.
    Q_EMIT tracksDone();
    wait();
    std::lock_guard<std::mutex> lock(_mutex);
    qDeleteAll(_trackWorkers);
    _trackWorkers.clear();
}

void RenderWorker::doRender(Snapshot snapshot, int width, int height, float real1, float real2, float real3)
{
    if (_busy)
        return;
    // The previous render has delivered; its thread may still be returning from run().
    wait();
    _snapshot = std::move(snapshot);
    _width = width;
    _height = height;
    _real1 = real1;
    _real2 = real2;
    _real3 = real3;
    _busy = true;
    start(QThread::InheritPriority);
}

int RenderWorker::trackWorkerCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_trackWorkers.size());
}

const TrackRenderer::RenderWorker* RenderWorker::trackWorker(int index) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return index >= 0 && index < _trackWorkers.size() ? _trackWorkers.at(index) : nullptr;
}

void RenderWorker::run()
{
    QEventLoop loop;
    // Connected before any track starts, so that the quit for a fast last strip is already queued to this
    // thread when the loop begins.
    connect(this, &RenderWorker::tracksDone, &loop, &QEventLoop::quit);
    const int started = renderTracks(_width, _real1, _real2);
    if (started > 0 && !_aborting)
        loop.exec();
    if (_aborting)
        return;
    Q_EMIT rendered(render(_width, _real1, _real2, _real3));
}

int RenderWorker::renderTracks(int width, float real1, float real2)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const int count = static_cast<int>(_snapshot.tracks.size());
    const int old = static_cast<int>(_trackWorkers.size());
    while (_trackWorkers.size() > count)
        delete _trackWorkers.takeLast(); // joins it
    _trackImages.resize(count);
    for (int j = old; j < count; ++j) {
        auto* worker = new TrackRenderer::RenderWorker;
        _trackWorkers.append(worker);
        connect(worker, &TrackRenderer::RenderWorker::finished, this, &RenderWorker::onTrackFinished);
    }
    _received = 0;
    if (_aborting)
        return 0;
    for (int j = 0; j < count; ++j) {
        TrackRenderer::RenderWorker* worker = _trackWorkers.at(j);
        // Still returning from its last run, perhaps.
        worker->wait();
        worker->doRender(_snapshot.tracks.at(j).get(), width, false, real1, real2);
    }
    return count;
}

void RenderWorker::onTrackFinished(TrackRenderer::RenderWorker* worker, QImage image)
{
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const qsizetype index = _trackWorkers.indexOf(worker);
        if (index >= 0)
            _trackImages[index] = image;
        ++_received;
        done = _received == _trackWorkers.size();
    }
    if (done)
        Q_EMIT tracksDone();
}

RenderWorker::Result RenderWorker::render(int width, float, float, float)
{
    QList<QImage> strips;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        strips = _trackImages;
    }
    int height = 0;
    for (const QImage& strip : std::as_const(strips))
        height += strip.height();
    if (width <= 0 || height <= 0)
        return Result();
    Result image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Strips narrower than asked for (none are, but a transparent gap would show black) leave white.
    image.fill(Qt::white);
    QPainter painter(&image);
    int y = 0;
    for (const QImage& strip : std::as_const(strips)) {
        painter.drawImage(0, y, strip);
        y += strip.height();
    }
    return image;
}

void RenderWorker::onRenderFinished(Result image)
{
    _busy = false;
    Q_EMIT finished(image);
}

SongRenderer::SongRenderer()
    : _worker(std::make_unique<RenderWorker>())
{
    // The strips' glyph is an embedded file, read on the track threads.
    VelloResources::init();
    connect(_worker.get(), &RenderWorker::finished, this, &SongRenderer::finished);
}

SongRenderer::~SongRenderer() = default;

void SongRenderer::render(const Project* project, int width, int height, float real1, float real2, float real3)
{
    // Dropped requests need no copy of the project.
    if (_worker->busy() || !project)
        return;
    _worker->doRender(Snapshot::take(*project), width, height, real1, real2, real3);
}

} // namespace SongRenderer
