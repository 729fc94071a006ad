#pragma once

#include <QLine>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QString>

// The layout of one YM2612 algorithm's diagram: operator boxes in a grid of columns, and the modulation links.
// The last column holds the carriers.
class AlgorithmGraph
{
public:
    enum Connector { INPUT = 0, OUTPUT = 1, TOP = 2 };

    static constexpr int BOX_SIZE = 33;
    static constexpr int BOX_GAP = 15;
    static constexpr int BOX_PITCH = BOX_SIZE + BOX_GAP;

    // columns: "1,2;-1,3;4" (';' between columns, ',' between cells, -1 an empty cell);
    // links: "1,4;2,3" (modulator, modulated).
    AlgorithmGraph(int columnCount, int rowCount, const QString& columns, const QString& links);

    int width() const;
    int height() const;
    QRect rect() const;
    // (-1, -1) when op is in no cell.
    QPoint topLeft(int op) const;
    QPoint connector(int op, Connector c) const;
    QList<QLine> edges() const;
    QList<int> slotOps() const;

    int columnCount;
    int rowCount;
    QList<QList<int>> columns;
    QList<QPair<int, int>> links;
};
