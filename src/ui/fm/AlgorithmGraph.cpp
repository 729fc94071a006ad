/*
 * Parses the column and link texts once in the constructor, then works out all geometry on demand,
 * in pixels from the diagram's top left corner. topLeft is the base: connector adds a fixed offset
 * to it, and edges joins two connectors for each link.
 */
#include "ui/fm/AlgorithmGraph.h"

namespace {

// Splits like reading lines with a delimiter: "" gives no item and a trailing delimiter no empty item.
QStringList splitItems(const QString& text, QChar delimiter)
{
    // Splitting an empty text yields one empty item, which the check below removes. Only one
    // trailing item goes, so "1,2;3,4;" gives two.
    QStringList items = text.split(delimiter);
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

int readInt(const QString& text)
{
    // Text that is no number reads as 0.
    return text.trimmed().toInt();
}

} // namespace

AlgorithmGraph::AlgorithmGraph(int columnCount, int rowCount, const QString& columnText, const QString& linkText)
    : columnCount(columnCount)
    , rowCount(rowCount)
{
    for (const QString& column : splitItems(columnText, ';')) {
        QList<int> cells;
        for (const QString& cell : splitItems(column, ','))
            cells.append(readInt(cell));
        columns.append(cells);
    }
    for (const QString& link : splitItems(linkText, ';')) {
        const QStringList ends = splitItems(link, ',');
        // A link without exactly two ends is dropped silently.
        if (ends.size() == 2)
            links.append({readInt(ends[0]), readInt(ends[1])});
    }
}

int AlgorithmGraph::width() const
{
    return columnCount * BOX_SIZE + (columnCount - 1) * BOX_GAP;
}

int AlgorithmGraph::height() const
{
    return rowCount * BOX_SIZE + (rowCount - 1) * BOX_GAP;
}

QRect AlgorithmGraph::rect() const
{
    return QRect(0, 0, width(), height());
}

QPoint AlgorithmGraph::topLeft(int op) const
{
    for (int i = 0; i < columns.size(); ++i) {
        const QList<int>& column = columns[i];
        // Empty cells count towards the column's height. In a diagram of three rows, 129 pixels
        // high, a column "1" starts at 48, level with the middle row, while "1,-1,-1" starts at 0
        // and keeps its box at the top.
        const int n = int(column.size());
        for (int j = 0; j < n; ++j) {
            if (column[j] == op) {
                // Each column is centred vertically within the diagram.
                const int offset = (height() - (n * BOX_SIZE + (n - 1) * BOX_GAP)) / 2;
                return QPoint(i * BOX_PITCH, j * BOX_PITCH + offset);
            }
        }
    }
    return QPoint(-1, -1);
}

QPoint AlgorithmGraph::connector(int op, Connector c) const
{
    // An operator in no cell is not reported here: its INPUT comes out as (-1, 15).
    const QPoint p = topLeft(op);
    switch (c) {
    case INPUT:
        return QPoint(p.x(), p.y() + 16);
    case OUTPUT:
        return QPoint(p.x() + BOX_SIZE, p.y() + 16);
    case TOP:
        return QPoint(p.x() + 16, p.y());
    }
    return QPoint(-1, -1);
}

QList<QLine> AlgorithmGraph::edges() const
{
    QList<QLine> lines;
    for (const auto& link : links)
        lines.append(QLine(connector(link.first, OUTPUT), connector(link.second, INPUT)));
    return lines;
}

QList<int> AlgorithmGraph::slotOps() const
{
    return columns.isEmpty() ? QList<int>() : columns.last();
}
