#include "ui/composer/TrackRenderer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSvgRenderer>

#include <cstdint>

namespace TrackRenderer {

namespace {

// Qt::white: drawing it on the white strip would hide the glyph.
constexpr int WhiteColorIndex = Qt::white;
// Qt::color0 up to Qt::darkYellow.
constexpr int GlobalColorCount = 19;

} // namespace

Glyph nextGlyph(QRandomGenerator& random, int stripWidth)
{
    Glyph glyph;
    glyph.width = static_cast<int>(random.generateDouble() * GlyphSizeLimit);
    glyph.height = static_cast<int>(random.generateDouble() * GlyphSizeLimit);
    glyph.color = WhiteColorIndex;
    while (glyph.color == WhiteColorIndex)
        glyph.color = static_cast<int>(random.generateDouble() * GlobalColorCount);
    glyph.x = static_cast<int>(random.generateDouble() * stripWidth);
    glyph.y = static_cast<int>(random.generateDouble() * StripHeight);
    return glyph;
}

RenderWorker::RenderWorker() = default;

RenderWorker::~RenderWorker()
{
    requestInterruption();
    wait();
}

void RenderWorker::doRender(const Track* track, int width, bool flag, float real1, float real2)
{
    _track = track;
    _width = width;
    _flag = flag;
    _real1 = real1;
    _real2 = real2;
    start(QThread::InheritPriority);
}

void RenderWorker::run()
{
    Result image = render(_track, _width, _flag, _real1, _real2);
    Q_EMIT finished(this, image);
}

RenderWorker::Result RenderWorker::render(const Track*, int width, bool, float, float)
{
    if (width <= 0)
        return Result();
    // Premultiplied ARGB: the raster format that painting on any thread supports.
    Result image(width, StripHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);

    QSvgRenderer glyph(QString::fromLatin1(GlyphResource));
    if (!glyph.isValid())
        return image;

    // Seeded from the process-wide generator and this worker's address, so that every render and every
    // strip differ.
    QRandomGenerator random(1);
    const quint32 address = static_cast<quint32>(reinterpret_cast<std::uintptr_t>(this));
    random.seed(static_cast<quint32>(QRandomGenerator::global()->generate() * address));

    QPainter strip(&image);
    for (int i = 0; i < GlyphCount; ++i) {
        if (isInterruptionRequested())
            break;
        const Glyph next = nextGlyph(random, width);
        if (next.width == 0 || next.height == 0)
            continue;

        QImage tinted(next.width, next.height, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter painter(&tinted);
            glyph.render(&painter, QRectF(0, 0, next.width, next.height));
            // Keeps the glyph's shape and soft edges, takes the colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tinted.rect(), static_cast<Qt::GlobalColor>(next.color));
        }
        strip.drawImage(next.x, next.y, tinted);
    }
    return image;
}

} // namespace TrackRenderer
