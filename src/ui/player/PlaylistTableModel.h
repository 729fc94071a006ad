// The media player's playlist as a four-column table, and the drag source of its entries.
#ifndef PLAYLIST_TABLE_MODEL_H
#define PLAYLIST_TABLE_MODEL_H

#include "ui/player/PlaylistItem.h"

#include <QAbstractTableModel>
#include <QList>

class PlaylistTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Works on the window's list, which outlives the model.
    PlaylistTableModel(QObject* parent, QList<PlaylistItem>& items);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    // One file URL per row, in the order the rows are first named.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void insertRow(const PlaylistItem& item);
    void removeRow(int row);
    void clear();
    // Marks the entry at row as failing for this reason, or as playable again with an empty one.
    void setError(int row, const QString& error);

    // "m:ss": minutes grow without an hours field.
    static QString formatLength(qint64 seconds);

private:
    QList<PlaylistItem>& items;
};

#endif
