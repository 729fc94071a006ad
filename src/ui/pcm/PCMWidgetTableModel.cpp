/*
 * Shows two parallel lists as a two-column table, where one index in both lists makes one row.
 * Cell edits arrive through setData(), which checks them against the other rows or the cached
 * sample names and then emits updated(); insertRow(), removeRow() and clear() change both lists
 * together and do not emit it. The name cache is filled on construction and on a context change,
 * so after any other change of ROM refreshNames() has to be called.
 */
#include "ui/pcm/PCMWidgetTableModel.h"

#include "device/Application.h"
#include "model/ROM.h"
#include "ui/pcm/PCMKeyNames.h"

// The lists are held by reference, so they must outlive the model.
PCMWidgetTableModel::PCMWidgetTableModel(QObject* parent, EditContext* context, QList<QString>& keys,
                                         QList<int>& samples)
    : QAbstractTableModel(parent)
    , EditContextUser(context)
    , _keys(keys)
    , _samples(samples)
{
    refreshNames();
}

int PCMWidgetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_keys.size());
}

int PCMWidgetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PCMWidgetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _keys.size())
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return _keys[row];
        if (index.column() == 1) {
            const int sample = _samples[row];
            if (sample >= 0 && sample < _names.size())
                return _names[sample];
            // A mapping kept from a larger ROM: say which sample it wants instead of reading past the list.
            return tr("(no sample %1)").arg(sample);
        }
        return {};
    }
    // Editing works on the raw sample index, the same form setData() takes back, not on the name
    // that is displayed.
    if (role == Qt::EditRole) {
        if (index.column() == 0)
            return _keys[row];
        if (index.column() == 1)
            return _samples[row];
    }
    return {};
}

bool PCMWidgetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(role);
    if (!index.isValid() || index.row() >= _keys.size())
        return false;
    if (index.column() == 0) {
        const QString text = value.toString();
        const int key = pcmStringToKey(text);
        if (key < 0)
            return false;
        // Two rows of one key would leave only one of them in the mapping: the other row would vanish.
        const int holder = rowOfKey(key);
        // A row may hold its own key already: respelling it in place is accepted.
        if (holder >= 0 && holder != index.row()) {
            emit keyTaken(key);
            return false;
        }
        _keys[index.row()] = text;
    } else if (index.column() == 1) {
        bool isNumber = false;
        const int sample = value.toInt(&isNumber);
        // An empty sample list commits -1.
        if (!isNumber || sample < 0 || sample >= _names.size())
            return false;
        _samples[index.row()] = sample;
    } else {
        return false;
    }
    emit updated();
    return true;
}

QVariant PCMWidgetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return tr("Key");
    if (section == 1)
        return tr("Sample");
    return QString();
}

Qt::ItemFlags PCMWidgetTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

void PCMWidgetTableModel::insertRow(const QString& key, int sample)
{
    // The new row goes at the end, so with 3 rows both the first and last inserted row are 3.
    const int row = int(_keys.size());
    beginInsertRows(QModelIndex(), row, row);
    _keys.append(key);
    _samples.append(sample);
    endInsertRows();
}

// Compares parsed keys rather than texts, so two spellings of one key count as the same.
int PCMWidgetTableModel::rowOfKey(int key) const
{
    for (int row = 0; row < _keys.size(); ++row) {
        if (pcmStringToKey(_keys[row]) == key)
            return row;
    }
    return -1;
}

void PCMWidgetTableModel::removeRow(int row)
{
    if (row < 0 || row >= _keys.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    _keys.removeAt(row);
    _samples.removeAt(row);
    endRemoveRows();
}

void PCMWidgetTableModel::clear()
{
    // An empty table would give the range 0 to -1, which beginRemoveRows() does not accept.
    if (_keys.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(_keys.size()) - 1);
    _keys.clear();
    _samples.clear();
    endRemoveRows();
}

void PCMWidgetTableModel::setEditContext(EditContext* context)
{
    // The base takes the new context first, so the names are read from its project.
    EditContextUser::setEditContext(context);
    refreshNames();
}

void PCMWidgetTableModel::refreshNames()
{
    // Stays empty without an application or a sample ROM; each sample cell then reads "(no sample
    // n)".
    QStringList names;
    if (application()) {
        const ROM rom(application()->project().pcmFile());
        if (rom.isSampleROM())
            names = rom.names();
    }
    if (names == _names)
        return;
    // Only column 1 depends on the names, so only that column is repainted.
    _names = names;
    if (!_keys.isEmpty())
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}
