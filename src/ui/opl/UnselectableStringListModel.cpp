/*
 * Takes the selectable flag out of what QStringListModel reports for an item, keeping its other
 * flags.
 */
#include "ui/opl/UnselectableStringListModel.h"

UnselectableStringListModel::UnselectableStringListModel(QObject* parent)
    : QStringListModel(parent)
{
}

Qt::ItemFlags UnselectableStringListModel::flags(const QModelIndex& index) const
{
    return QStringListModel::flags(index) & ~Qt::ItemIsSelectable;
}
