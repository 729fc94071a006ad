// One track's strip of the composer's picture, drawn on a thread of its own.
#ifndef TRACK_RENDERER_H
#define TRACK_RENDERER_H

#include <QImage>
#include <QThread>

class QRandomGenerator;
class Track;

namespace TrackRenderer {

// Strips are this many pixels high, whatever height was asked for.
constexpr int StripHeight = 128;
// Glyphs drawn into one strip; later ones cover earlier ones.
constexpr int GlyphCount = 1000;
// A glyph's width and height are each below this.
constexpr int GlyphSizeLimit = 200;
// The glyph that fills the strips.
inline constexpr char GlyphResource[] = ":/icons/notation/notes/sixteenth.svg";

// Where and how one glyph is drawn.
struct Glyph
{
    int width = 0;
    int height = 0;
    // A Qt::GlobalColor, never Qt::white.
    int color = 0;
    // Top-left corner.
    int x = 0;
    int y = 0;
};

// Draws the next glyph from random, in the order width, height, colour (again while white), x, y.
Glyph nextGlyph(QRandomGenerator& random, int stripWidth);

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
    // Images are drawn off the GUI thread, so they are QImages, never pixmaps.
    using Result = QImage;

    RenderWorker();
    ~RenderWorker() override;

    // Stores the arguments and starts the thread; the caller waits for a previous run to end first. The
    // track must stay alive until the run has ended; it is carried, not read.
    void doRender(const Track* track, int width, bool flag, float, float);

    // White, width x StripHeight, strewn with GlyphCount tinted glyphs of random size and place. Stops early,
    // leaving the rest white, once interruption is requested.
    Result render(const Track* track, int width, bool flag, float, float);

    // The track of the last request.
    const Track* track() const { return _track; }

Q_SIGNALS:
    // Emitted on the worker's own thread.
    void finished(TrackRenderer::RenderWorker* worker, QImage result);

protected:
    void run() override;

private:
    const Track* _track = nullptr;
    int _width = 0;
    bool _flag = false;
    float _real1 = 0.0f;
    float _real2 = 0.0f;
};

} // namespace TrackRenderer

#endif
