/*
 * Paints a diagram of a network from its hidden-layer sizes, scaled to the widget. Setting the
 * sizes stores them unchanged and schedules a repaint; the limit on nodes is applied when the
 * drawing is measured and painted. Gaps and box widths are fractions of the widget's size, and
 * figureSize() and paintEvent() derive them by the same formulas, so a change to one must be made
 * in the other or the figure goes off centre.
 */
#include "ui/songmaker/ModelDisplayWidget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointF>

#include <algorithm>

namespace {

// Space kept left of the first hidden layer for the input labels, and their offsets from the centre line.
constexpr int kInputColumn = 48;
constexpr int kInputLabelX = 24;
constexpr int kInputLabelGap = 32;
constexpr int kArrowHead = 8;

// Draws text centred on a point, turned by angle degrees.
void drawCentred(QPainter& painter, const QPoint& centre, const QString& text, qreal angle = 0)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    painter.save();
    // Moving the origin to the centre before rotating makes the text turn about its own middle;
    // save() and restore() keep both changes from later drawing.
    painter.translate(centre);
    painter.rotate(angle);
    painter.drawText(QRect(-width / 2, -height / 2, width, height), Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

ModelDisplayWidget::ModelDisplayWidget(QWidget* parent)
    : QWidget(parent)
    , layerSizes{2, 3, 4}
{
    setAccessibleName(tr("Network diagram"));
}

void ModelDisplayWidget::setLayerSizes(const std::vector<int>& sizes)
{
    layerSizes = sizes;
    update();
}

int ModelDisplayWidget::drawnNodes(int size)
{
    // A size of 5000 gives 64 nodes, and a negative one gives none.
    return std::clamp(size, 0, kMaxDrawnNodes);
}

int ModelDisplayWidget::largestDrawnLayer() const
{
    int largest = 0;
    for (int size : layerSizes)
        largest = std::max(largest, drawnNodes(size));
    return largest;
}

int ModelDisplayWidget::nodeDiameter() const
{
    const int largest = largestDrawnLayer();
    // No layer has a node to draw, so the division below would be by zero.
    if (largest <= 0)
        return 32;
    const int vs = height() / 10;
    // What is left of the height after the gaps is shared among the nodes. At height 300 with 10
    // nodes, nine gaps of 30 leave 30 pixels, so the diameter is 3; with 4 nodes the share is 52
    // and the limit of 32 applies.
    return std::min(32, std::max(2, (height() - (largest - 1) * vs) / largest));
}

QSize ModelDisplayWidget::figureSize() const
{
    const int n = int(layerSizes.size());
    const int vs = height() / 10;
    const int hs = width() / 20;
    const int bw = width() / 24;
    const int largest = largestDrawnLayer();
    const int d = nodeDiameter();
    // For a 960 by 300 widget with layers 2, 3 and 4, d is 32, hs 48, bw 40 and vs 30: the width
    // is 96 + 48 + 120 + 288 = 552 and the height 128 + 90 = 218.
    return QSize(n * d + kInputColumn + 3 * bw + (n + 3) * hs, largest * d + std::max(0, largest - 1) * vs);
}

void ModelDisplayWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const int n = int(layerSizes.size());
    const int vs = h / 10;
    const int hs = w / 20;
    const int bw = w / 24;
    const int d = nodeDiameter();
    const int left = (w - figureSize().width()) / 2;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::blue, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    painter.fillRect(rect(), Qt::white);

    // Inputs.
    const int inputX = left + kInputLabelX;
    drawCentred(painter, QPoint(inputX, h / 2 - kInputLabelGap), QStringLiteral("x1"));
    drawCentred(painter, QPoint(inputX, h / 2), QStringLiteral("\u2022\u2022\u2022"), 270);
    drawCentred(painter, QPoint(inputX, h / 2 + kInputLabelGap), QStringLiteral("xn"));
    const int inputPointX = inputX + (d + hs) / 4;
    std::vector<QPointF> previous = {QPointF(inputPointX, h / 2 - kInputLabelGap), QPointF(inputPointX, h / 2),
                                     QPointF(inputPointX, h / 2 + kInputLabelGap)};

    // Connections first: the white fills of the nodes and boxes then cover their ends.
    pen.setWidth(1);
    // The painter holds its own copy of the pen, so a new width takes effect only through
    // setPen().
    painter.setPen(pen);
    std::vector<QRect> nodes;
    for (int i = 0; i < n; ++i) {
        const int count = drawnNodes(layerSizes[size_t(i)]);
        const int x = hs + (hs + d) * i + left + kInputColumn;
        std::vector<QPointF> centres;
        for (int j = 0; j < count; ++j) {
            // Centres the column vertically. At height 300, with d 32 and vs 30, two nodes start
            // at (300 - 64 - 30) / 2 = 103 and at 103 + 62 = 165.
            const int y = (h - d * count - vs * (count - 1)) / 2 + (d + vs) * j;
            const QPointF centre(x + d / 2, y + d / 2);
            for (const QPointF& from : previous)
                painter.drawLine(from, centre);
            centres.push_back(centre);
            nodes.emplace_back(x, y, d, d);
        }
        // A layer without nodes passes nothing on; the next one connects to what came before it.
        if (!centres.empty())
            previous = centres;
    }
    // The tanh box starts where one more hidden layer would have stood.
    const int tanhX = hs + (hs + d) * n + left + kInputColumn;
    const int softmaxX = tanhX + bw + hs;
    const QPointF tanhCentre(tanhX + bw / 2, h / 2);
    const QPointF softmaxCentre(softmaxX + bw / 2, h / 2);
    for (const QPointF& from : previous)
        painter.drawLine(from, tanhCentre);
    painter.drawLine(tanhCentre, softmaxCentre);
    const QPointF end = softmaxCentre + QPointF(bw + hs, 0);
    painter.drawLine(softmaxCentre, end);
    painter.drawLine(end, end + QPointF(-kArrowHead, -kArrowHead));
    painter.drawLine(end, end + QPointF(-kArrowHead, kArrowHead));

    pen.setWidth(2);
    painter.setPen(pen);
    for (const QRect& node : nodes)
        painter.drawEllipse(node);

    const std::pair<int, QString> boxes[] = {{tanhX, QStringLiteral("tanh")}, {softmaxX, QStringLiteral("softmax")}};
    for (const auto& [x, text] : boxes) {
        // The white brush is still set, so the box hides the lines that run to its centre, and its
        // label goes on top afterwards.
        painter.drawRect(x, vs, bw, h - 2 * vs);
        drawCentred(painter, QPoint(x + bw / 2, h / 2), text, 270);
    }
}
