/*
 * Paints one of eight fixed operator diagrams from an algorithm number and a feedback value. The
 * two setters store a changed value and schedule a repaint; paintEvent then looks the graph up and
 * passes it through four drawing steps. Each step takes positions in the graph's own coordinates
 * and shifts them with centered, so boxes, links and arrows stay aligned. The painter is shared,
 * and a step may draw with the pen an earlier one left behind.
 */
#include "ui/fm/AlgorithmDisplayWidget.h"

#include <QPaintEvent>
#include <QPainter>

// The position in the list is the algorithm number. In entry 2 the -1 fills the upper cell of the
// middle column, so 3 sits in the lower row, with links 1 to 4, 2 to 3 and 3 to 4. The two counts
// must agree with the text, because the size comes from the counts and the box positions from the
// text. The last column must hold no -1, since each of its entries is drawn as a carrier.
const QList<AlgorithmGraph> AlgorithmDisplayWidget::GRAPHS = {
    AlgorithmGraph(4, 1, "1;2;3;4", "1,2;2,3;3,4"),
    AlgorithmGraph(3, 2, "1,2;3;4", "1,3;2,3;3,4"),
    AlgorithmGraph(3, 2, "1,2;-1,3;4", "1,4;2,3;3,4"),
    AlgorithmGraph(3, 2, "1,-1;2,3;4", "1,2;2,4;3,4"),
    AlgorithmGraph(2, 2, "1,3;2,4", "1,2;3,4;"),
    AlgorithmGraph(2, 3, "1;2,3,4", "1,2;1,3;1,4"),
    AlgorithmGraph(2, 3, "1,-1,-1;2,3,4", "1,2"),
    AlgorithmGraph(1, 4, "1,2,3,4", ""),
};

AlgorithmDisplayWidget::AlgorithmDisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Algorithm"));
}

const AlgorithmGraph* AlgorithmDisplayWidget::graph(int algorithm)
{
    if (algorithm < 0 || algorithm >= GRAPHS.size())
        return nullptr;
    // Points into the static table, so the caller must not delete it.
    return &GRAPHS[algorithm];
}

// The editor hands both over on every refresh, mostly unchanged: only a change is repainted.
void AlgorithmDisplayWidget::setAlgorithm(int algorithm)
{
    if (algorithm == m_algorithm)
        return;
    // Stored unchecked; the range is tested by graph when painting.
    m_algorithm = algorithm;
    update();
}

void AlgorithmDisplayWidget::setFeedback(char feedback)
{
    if (feedback == m_feedback)
        return;
    m_feedback = feedback;
    update();
}

QPoint AlgorithmDisplayWidget::centered(const QPoint& p, const QRect& outer, const QRect& inner) const
{
    // Only the sizes of the two rectangles count. A 177 x 33 graph in a 200 x 100 area moves by
    // (11, 33), as the halves are cut to whole pixels.
    return p + QPoint((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2);
}

QLine AlgorithmDisplayWidget::centered(const QLine& line, const QRect& outer, const QRect& inner) const
{
    return QLine(centered(line.p1(), outer, inner), centered(line.p2(), outer, inner));
}

void AlgorithmDisplayWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(event->rect(), QBrush(m_backgroundColor));
    painter.setPen(m_borderColor);
    // An outline reaches one pixel past its rectangle's width and height, hence the shrinking by
    // one.
    painter.drawRect(event->rect().adjusted(0, 0, -1, -1));

    // An algorithm from a damaged file draws the empty frame rather than reading past the table.
    const AlgorithmGraph* g = graph(m_algorithm);
    if (!g)
        return;
    // The boxes come first because drawNodes ends with the edge colour in the pen, and drawEdges
    // and drawOutputEdges set none of their own.
    drawNodes(event, painter, *g);
    drawEdges(event, painter, *g);
    drawFeedback(event, painter, *g);
    drawOutputEdges(event, painter, *g);
}

void AlgorithmDisplayWidget::drawNodes(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const
{
    const QList<int> carriers = graph.slotOps();
    for (int op = 1; op <= 4; ++op) {
        const QRect box(centered(graph.topLeft(op), event->rect(), graph.rect()),
                        QSize(AlgorithmGraph::BOX_SIZE, AlgorithmGraph::BOX_SIZE));
        const bool carrier = carriers.contains(op);
        painter.setPen(carrier ? m_slotTextColor : m_operatorTextColor);
        painter.fillRect(box, carrier ? m_slotColor : m_operatorColor);
        painter.drawText(box, Qt::AlignCenter, QString::number(op));
        painter.setPen(m_edgeColor);
        painter.drawRect(box);
    }
}

void AlgorithmDisplayWidget::drawEdges(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const
{
    for (const QLine& edge : graph.edges()) {
        const QLine line = centered(edge, event->rect(), graph.rect());
        if (line.y1() == line.y2()) {
            painter.drawLine(line);
            continue;
        }
        // An elbow that turns just left of the modulated box.
        const int x = line.x2() - 7;
        painter.drawLine(line.p1(), QPoint(x, line.y1()));
        painter.drawLine(QPoint(x, line.y1()), QPoint(x, line.y2()));
        painter.drawLine(QPoint(x, line.y2()), line.p2());
    }
}

void AlgorithmDisplayWidget::drawFeedback(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const
{
    if (m_feedback == 0)
        return;
    // The loop leaves the middle of the box's top, 16 pixels in, and runs 33 to the left, which is
    // 17 left of the box. The 16 pixel arrow back at input height therefore ends one pixel short
    // of the box.
    const QPoint a = centered(graph.connector(1, AlgorithmGraph::TOP), event->rect(), graph.rect());
    const QPoint b = centered(graph.connector(1, AlgorithmGraph::INPUT), event->rect(), graph.rect());
    const QLine up(a, QPoint(a.x(), int(a.y() - 16.5)));
    const QLine left(up.p2(), up.p2() - QPoint(33, 0));
    const QLine down(left.p2(), QPoint(left.p2().x(), b.y()));
    painter.setPen(m_edgeColor);
    painter.drawLine(up);
    painter.drawLine(left);
    painter.drawLine(down);
    drawArrow(painter, down.p2(), 16);
    painter.drawText(QRect(left.p2() + QPoint(4, 4), QSize(16, 16)), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(int(m_feedback)));
}

void AlgorithmDisplayWidget::drawOutputEdges(QPaintEvent* event, QPainter& painter,
                                             const AlgorithmGraph& graph) const
{
    const QList<int> carriers = graph.slotOps();
    // Keeps first and last below from being called on an empty list.
    if (carriers.isEmpty())
        return;
    auto output = [&](int op) {
        return centered(graph.connector(op, AlgorithmGraph::OUTPUT), event->rect(), graph.rect());
    };
    if (carriers.size() == 1) {
        drawArrow(painter, output(carriers.first()), 15);
        return;
    }
    // The carriers share a column, so one x serves them all, and they are listed from top to
    // bottom, so the first and last outputs span the bus. With carriers 2 and 4 at heights 16 and
    // 64 the arrow leaves at 40.
    const int x = output(carriers.first()).x() + 7;
    for (int op : carriers) {
        const QPoint p = output(op);
        painter.drawLine(p, QPoint(p.x() + 7, p.y()));
    }
    const QLine bus(QPoint(x, output(carriers.first()).y()), QPoint(x, output(carriers.last()).y()));
    painter.drawLine(bus);
    drawArrow(painter, bus.center(), 15);
}

void AlgorithmDisplayWidget::drawArrow(QPainter& painter, const QPoint& p, int length) const
{
    // The length runs from p to the tip, with the head's strokes lying inside it.
    const QPoint tip(p.x() + length, p.y());
    painter.drawLine(p, tip);
    painter.drawLine(tip, tip + QPoint(-4, -4));
    painter.drawLine(tip, tip + QPoint(-4, 4));
}
