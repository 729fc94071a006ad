#pragma once

#include "ui/common/EditContext.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// The PCM key table's rows (Key, Sample) over the editor's own key-text and sample-index lists. The
// sample names come from the project's ROM; refreshNames() re-reads them, so painting never touches the disk.
class PCMWidgetTableModel : public QAbstractTableModel, public EditContextUser
{
    Q_OBJECT

public:
    PCMWidgetTableModel(QObject* parent, EditContext* context, QList<QString>& keys, QList<int>& samples);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Commits a key text (only one naming a key 0 to 127 that no other row has) or a sample index (only
    // one of the ROM's); anything else is refused and changes nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void insertRow(const QString& key, int sample);
    void removeRow(int row);
    void clear();
    // The sample names follow the context's project.
    void setEditContext(EditContext* context) override;

    // The sample names of the project's ROM as last read; empty without a ROM of samples.
    const QStringList& sampleNames() const { return _names; }
    void refreshNames();

    // The row whose key text names key; -1 when none does.
    int rowOfKey(int key) const;

Q_SIGNALS:
    void updated();
    // A key edit was refused because another row already has that key.
    void keyTaken(int key);

private:
    QList<QString>& _keys;
    QList<int>& _samples;
    QStringList _names;
};
