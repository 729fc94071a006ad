/*
 * Presents two lists owned by the import window as a two-column table and edits them in place.
 * Changes in the number of rows are wrapped in begin and end calls, which keep attached views and
 * selections in step. Both lists grow and shrink together, so one row number serves for name and
 * octaves. The patch settings are not known here; whoever removes a row must drop its patch as
 * well.
 */
#include "ui/import/PatchTableModel.h"

#include <QStringList>

// The lists are held by reference and must outlive the model.
PatchTableModel::PatchTableModel(QObject* parent, QList<QString>& names, QList<QList<int>>& octaves)
    : QAbstractTableModel(parent)
    , nameList(names)
    , octaveLists(octaves)
{
}

int PatchTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no child rows.
    return parent.isValid() ? 0 : int(nameList.size());
}

int PatchTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header gets nothing, which suppresses the row numbers the base class would
    // supply.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Octaves");
    default:
        return QString();
    }
}

QVariant PatchTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= nameList.size())
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return nameList[index.row()];
        if (index.column() == 1) {
            QStringList numbers;
            // A row without an octave list shows an empty cell.
            if (index.row() < octaveLists.size()) {
                for (int octave : octaveLists[index.row()])
                    numbers.append(QString::number(octave));
            }
            return numbers.join(QStringLiteral(", "));
        }
        return QVariant();
    }
    // Gives the cell editor the current name to start from.
    if (role == Qt::EditRole && index.column() == 0)
        return nameList[index.row()];
    return QVariant();
}

Qt::ItemFlags PatchTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // An invalid index has column -1 and so never becomes editable.
    if (index.column() == 0)
        result |= Qt::ItemIsEditable;
    return result;
}

bool PatchTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(role);
    if (!index.isValid() || index.column() != 0 || index.row() >= nameList.size())
        return false;
    // Writes into the window's own list, so the next save or send uses the new name.
    nameList[index.row()] = value.toString();
    return true;
}

void PatchTableModel::insertRow(const QString& name, const QList<int>& octaves)
{
    const int n = rowCount();
    // Announced while the lists still have their old length; first and last are both n because one
    // row goes at the end.
    beginInsertRows(QModelIndex(), n, n);
    nameList.append(name);
    octaveLists.append(octaves);
    endInsertRows();
}

void PatchTableModel::removeRow(int row)
{
    // beginRemoveRows needs an existing row.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    nameList.removeAt(row);
    octaveLists.removeAt(row);
    endRemoveRows();
}

void PatchTableModel::clear()
{
    // Without rows the range below would be 0 to -1, which is not valid.
    if (rowCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    nameList.clear();
    octaveLists.clear();
    endRemoveRows();
}
