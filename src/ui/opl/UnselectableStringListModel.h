#pragma once

#include <QStringListModel>

// A list of names to read, not to choose from: no row can be selected.
class UnselectableStringListModel : public QStringListModel
{
    Q_OBJECT

public:
    explicit UnselectableStringListModel(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
};
