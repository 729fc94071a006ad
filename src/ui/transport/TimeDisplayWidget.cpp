#include "ui/transport/TimeDisplayWidget.h"

#include "device/Application.h"
#include "model/Project.h"
#include "model/Timing.h"
#include "ui/timeline/TextContrast.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

constexpr float kBeatsPerStep = 0.25f;
constexpr int kStepsPerBeat = 4;
const QPoint kCaptionOrigin(4, 16);
// How much darker than the ground the unlit segments are: seen, but far from reading as lit.
constexpr int kUnlitDarkness = 106;
// The caption starts this much darker than the ground and darkens in steps until it reads.
constexpr int kCaptionDarkness = 200;
constexpr int kCaptionFactorStep = 25;
constexpr int kMaxCaptionFactor = 1000;

} // namespace

TimeDisplayWidget::TimeDisplayWidget(QWidget* parent)
    : QLCDNumber(parent)
    , unlit(std::make_unique<QLCDNumber>())
{
    unlit->setAttribute(Qt::WA_DontShowOnScreen);
}

TimeDisplayWidget::~TimeDisplayWidget() = default;

void TimeDisplayWidget::setApplication(Application* application)
{
    app = application;
    updateAccessibleText();
}

void TimeDisplayWidget::doUpdate(float beats)
{
    position = beats;
    updateAccessibleText();
    update();
}

QString TimeDisplayWidget::text(float beats, int tempo, int beatsPerBar, int mode)
{
    if (!std::isfinite(beats) || beats < 0.0f)
        beats = 0.0f;
    if (mode == BarsAndSteps) {
        // A file may hold 0 beats per bar; one beat per bar keeps the division defined.
        const qint64 stepsPerBar = qint64(std::max(1, beatsPerBar)) * kStepsPerBeat;
        const float stepsFloat = std::min(beats / kBeatsPerStep, float(std::numeric_limits<qint64>::max() / 2));
        const qint64 steps = qint64(stepsFloat);
        return QStringLiteral("%1:%2")
            .arg(steps / stepsPerBar + 1, 2, 10, QLatin1Char('0'))
            .arg(steps % stepsPerBar + 1, 2, 10, QLatin1Char('0'));
    }
    // A tempo of 0 (a damaged file) shows the start rather than dividing by it.
    const double seconds = tempo > 0 ? double(beats) / double(tempo) * 60.0 : 0.0;
    const double milliseconds = std::min(seconds * 1000.0, 1e15);
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC).toString(QStringLiteral("mm:ss.zzz"));
}

QString TimeDisplayWidget::text() const
{
    if (!app)
        return text(position, Timing::kDefaultTempo, 4, displayMode);
    const Project& project = app->project();
    return text(position, project.tempo(), project.beatsPerBar(), displayMode);
}

void TimeDisplayWidget::updateAccessibleText()
{
    const QString shown = text();
    if (accessibleDescription() != shown)
        setAccessibleDescription(shown);
}

void TimeDisplayWidget::paintUnlitSegments(const QString& shown)
{
    QString segments = shown;
    for (QChar& c : segments) {
        if (c.isDigit())
            c = QLatin1Char('8');
    }
    // Faint faces; their bevels in the ground colour keep the segments apart.
    const QColor ground = palette().color(backgroundRole());
    const qreal ratio = devicePixelRatioF();
    if (segments != unlitText || unlitImage.size() != size() * ratio || unlitGround != ground) {
        unlit->resize(size());
        unlit->setFrameStyle(frameStyle());
        unlit->setLineWidth(lineWidth());
        unlit->setDigitCount(digitCount());
        unlit->setSegmentStyle(segmentStyle());
        unlit->setSmallDecimalPoint(smallDecimalPoint());
        QPalette colours = palette();
        for (QPalette::ColorRole role : {QPalette::Light, QPalette::Dark, QPalette::Mid, QPalette::Midlight,
                                         QPalette::Shadow})
            colours.setColor(role, ground);
        colours.setColor(QPalette::WindowText, ground.darker(kUnlitDarkness));
        unlit->setPalette(colours);
        unlit->display(segments);
        // Rendered into an image: a widget rendered straight into another one's paint draws nothing on
        // some platforms.
        unlitImage = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        unlitImage.setDevicePixelRatio(ratio);
        unlitImage.fill(Qt::transparent);
        unlit->render(&unlitImage, QPoint(), QRegion(), QWidget::RenderFlags());
        unlitText = segments;
        unlitGround = ground;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), unlitImage);
}

void TimeDisplayWidget::paintEvent(QPaintEvent* event)
{
    const QString shown = text();
    display(shown);
    paintUnlitSegments(shown);
    QLCDNumber::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(captionColor());
    painter.drawText(kCaptionOrigin, displayMode == BarsAndSteps ? QStringLiteral("B:S") : QStringLiteral("M:S:Z"));
}

QColor TimeDisplayWidget::captionColor() const
{
    // As faint as a caption may be and still read: the ground darkened (lightened on a dark ground) until
    // it does.
    const QColor ground = palette().color(backgroundRole());
    const bool darkGround = TextContrast::ratio(ground, Qt::black) < TextContrast::ratio(ground, Qt::white);
    QColor caption = ground.darker(kCaptionDarkness);
    for (int factor = kCaptionDarkness; factor <= kMaxCaptionFactor; factor += kCaptionFactorStep) {
        caption = darkGround ? ground.lighter(factor) : ground.darker(factor);
        if (TextContrast::ratio(caption, ground) >= TextContrast::kReadable)
            break;
    }
    return TextContrast::readableOn(ground, caption);
}

void TimeDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    displayMode = displayMode == BarsAndSteps ? Time : BarsAndSteps;
    updateAccessibleText();
    update();
}
