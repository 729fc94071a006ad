// Orders the browser's items folders first and gives dragged files as file URLs. Nothing can be dropped
// into the browser.
#ifndef SORTFILTERPROXYMODEL_H
#define SORTFILTERPROXYMODEL_H

#include <QSortFilterProxyModel>

class SortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SortFilterProxyModel(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;

protected:
    // Written for the descending order in which the browser sorts: folders come first, and each group in
    // ascending order of the base comparison.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

#endif
