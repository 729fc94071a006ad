/*
 * Keeps an algorithm number, a feedback value and seven colours, and paints from these alone,
 * without access to the patch they come from. The diagrams live in one static table shared by all
 * instances, and a number without an entry gives just the empty frame. The colours are Qt
 * properties, so a style sheet can set them through qproperty entries.
 */
#pragma once

#include "ui/fm/AlgorithmGraph.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QPaintEvent;

// Paints the diagram of one algorithm: the four operator boxes, the links, operator 1's feedback loop and
// the output arrow.
class AlgorithmDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor operatorColor READ operatorColor WRITE setOperatorColor)
    Q_PROPERTY(QColor operatorTextColor READ operatorTextColor WRITE setOperatorTextColor)
    Q_PROPERTY(QColor slotColor READ slotColor WRITE setSlotColor)
    Q_PROPERTY(QColor slotTextColor READ slotTextColor WRITE setSlotTextColor)
    Q_PROPERTY(QColor edgeColor READ edgeColor WRITE setEdgeColor)

public:
    // Filled during static initialisation, so static objects in other source files cannot count on
    // it being ready.
    static const QList<AlgorithmGraph> GRAPHS;

    explicit AlgorithmDisplayWidget(QWidget* parent = nullptr);

    void setAlgorithm(int algorithm);
    // Zero hides the loop; another value is written as a number beside it.
    void setFeedback(char feedback);
    int algorithm() const { return m_algorithm; }
    char feedback() const { return m_feedback; }

    // The diagram of an algorithm; a value outside 0-7 (only a damaged file brings one) has none.
    static const AlgorithmGraph* graph(int algorithm);

    const QColor& backgroundColor() const { return m_backgroundColor; }
    const QColor& borderColor() const { return m_borderColor; }
    const QColor& operatorColor() const { return m_operatorColor; }
    const QColor& operatorTextColor() const { return m_operatorTextColor; }
    const QColor& slotColor() const { return m_slotColor; }
    const QColor& slotTextColor() const { return m_slotTextColor; }
    const QColor& edgeColor() const { return m_edgeColor; }
    // The colour setters only store the value; it shows at the next repaint, which they do not
    // request.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    void setOperatorColor(const QColor& color) { m_operatorColor = color; }
    void setOperatorTextColor(const QColor& color) { m_operatorTextColor = color; }
    void setSlotColor(const QColor& color) { m_slotColor = color; }
    void setSlotTextColor(const QColor& color) { m_slotTextColor = color; }
    void setEdgeColor(const QColor& color) { m_edgeColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // These steps change no member. What passes from one to the next is the painter's pen, so
    // reordering them can change colours.
    void drawNodes(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const;
    void drawEdges(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const;
    void drawFeedback(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const;
    void drawOutputEdges(QPaintEvent* event, QPainter& painter, const AlgorithmGraph& graph) const;
    // p is the tail of the arrow; the tip lies length pixels to its right.
    void drawArrow(QPainter& painter, const QPoint& p, int length) const;
    QPoint centered(const QPoint& p, const QRect& outer, const QRect& inner) const;
    QLine centered(const QLine& line, const QRect& outer, const QRect& inner) const;

    // A new widget shows algorithm 0 until told otherwise.
    int m_algorithm = 0;
    char m_feedback = 0;
    QColor m_backgroundColor = Qt::white;
    QColor m_borderColor = Qt::gray;
    QColor m_operatorColor = QColor(0, 192, 255, 255);
    QColor m_operatorTextColor = Qt::blue;
    // The slot colours mark the carriers, the boxes of the graph's last column; the operator
    // colours mark the rest.
    QColor m_slotColor = Qt::blue;
    QColor m_slotTextColor = Qt::white;
    QColor m_edgeColor = Qt::blue;
};
