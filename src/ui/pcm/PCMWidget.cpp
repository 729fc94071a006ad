/*
 * Edits which sample a PCM channel plays for each key, as a table with a key and a sample column.
 * setSettings() fills the table from the channel's mapping; tableModelUpdated() goes the other
 * way, rebuilding the mapping from the parallel lists _keys and _samples and then queueing a
 * refresh. Add and an opened layout write the settings first and refill the table from them. These
 * edits go straight into the bound settings without an undo command, so markModified() has to tell
 * the undo stack that the project is no longer clean.
 */
#include "ui/pcm/PCMWidget.h"

#include "ui_PCMWidget.h"

#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "model/PCMChannelSettings.h"
#include "model/ROM.h"
#include "model/SafeFile.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/pcm/PCMKeyNames.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpressionValidator>

#include <memory>

namespace {

constexpr int kNoticePage = 0;
constexpr int kTablePage = 1;

// What an opened layout may hold: keys a channel can play and, when the ROM is known, samples it has.
void dropUnplayable(PCMChannelSettings& settings, int sampleCount)
{
    QMap<int, int>& mappings = settings.keySampleMappings();
    for (auto it = mappings.begin(); it != mappings.end();) {
        const bool keyOk = it.key() >= 0 && it.key() <= 127;
        // A sample count of 0 means that no ROM is known, so just negative numbers are refused.
        // With 16 samples, 15 stays and 16 is dropped; with a count of 0, 16 stays too.
        const bool sampleOk = it.value() >= 0 && (sampleCount == 0 || it.value() < sampleCount);
        // erase() returns the entry after the removed one. Advancing the old iterator instead
        // would use one that is no longer valid.
        it = keyOk && sampleOk ? std::next(it) : mappings.erase(it);
    }
}

} // namespace

// Key cells.

QWidget* PCMWidget::KeyItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* editor = new QLineEdit(parent);
    // The validator is a child of the editor and is deleted with it. It checks the form and not
    // the range: "200" passes here, but stringToKey() gives -1 for it.
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(pcmKeyPattern()), editor));
    return editor;
}

void PCMWidget::KeyItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void PCMWidget::KeyItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                              const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

// Sample cells.

PCMWidget::SampleItemDelegate::SampleItemDelegate(QObject* parent, EditContext* context)
    : QStyledItemDelegate(parent)
    , EditContextUser(context)
{
}

QWidget* PCMWidget::SampleItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    Q_UNUSED(option);
    auto* editor = new QComboBox(parent);
    editor->setAccessibleName(tr("Sample"));
    // The names come from the table's own model where possible; the fallback builds a ROM from the
    // project's file for each editor opened.
    if (const auto* model = qobject_cast<const PCMWidgetTableModel*>(index.model()))
        editor->addItems(model->sampleNames());
    else if (application())
        editor->addItems(ROM(application()->project().pcmFile()).names());
    return editor;
}

void PCMWidget::SampleItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The cell's value is a sample number and is used directly as the list position, so the names
    // must be listed in sample order. setModelData() relies on the same rule when it stores the
    // position.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void PCMWidget::SampleItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                 const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentIndex(), Qt::EditRole);
}

// The editor.

PCMWidget::PCMWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , _ui(new Ui::PCMWidget)
    , _model(this, context, _keys, _samples)
    , _sampleDelegate(this, context)
{
    _ui->setupUi(this);
    setAcceptDrops(true);
    _ui->tableView->setModel(&_model);
    _ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _ui->tableView->verticalHeader()->hide();
    _ui->tableView->setItemDelegateForColumn(0, &_keyDelegate);
    _ui->tableView->setItemDelegateForColumn(1, &_sampleDelegate);
    _ui->tableView->setSelectionBehavior(QAbstractItemView::SelectItems);
    _ui->tableView->setAccessibleName(tr("Key to sample table"));
    _ui->stackedWidget->setCurrentIndex(kNoticePage);
    // Without a context the notice page stays until setEditContext() supplies one and chooses the
    // page again.
    if (context)
        choosePage();
    connect(&_model, &PCMWidgetTableModel::updated, this, &PCMWidget::tableModelUpdated);
    connect(&_model, &PCMWidgetTableModel::keyTaken, this,
            [this](int key) { report(tr("%1 already has a sample.").arg(keyToString(key))); });
    connect(_ui->addButton, &QPushButton::clicked, this, &PCMWidget::addClicked);
    connect(_ui->removeButton, &QPushButton::clicked, this, &PCMWidget::removeClicked);
    // The view gets its selection model from setModel(), so this connection must come after that
    // call; setting another model later would leave it on the old selection model.
    connect(_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PCMWidget::selectionChanged);
}

PCMWidget::~PCMWidget()
{
    // The view lets go of its model and delegates (members of this editor) before they go.
    delete _ui->tableView;
    delete _ui;
}

void PCMWidget::setEditContext(EditContext* context)
{
    // The editor, the sample delegate and the table model each take the context separately, so all
    // three must be switched together. The page is chosen last, because it depends on the names
    // the model finds in the new context.
    EditContextUser::setEditContext(context);
    _sampleDelegate.setEditContext(context);
    _model.setEditContext(context);
    choosePage();
}

void PCMWidget::setSettings(PCMChannelSettings* settings)
{
    _settings = settings;
    // Clearing comes before the null test, so unbinding leaves an empty table rather than the
    // previous channel's rows.
    _model.clear();
    if (!settings)
        return;
    const QMap<int, int>& mappings = settings->keySampleMappings();
    // QMap iterates in ascending key order, so the rows come out sorted by key whatever order they
    // were added in.
    for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
        _model.insertRow(keyToString(it.key()), it.value());
}

void PCMWidget::doUpdate()
{
    // Filling the table again from the bound settings also sorts it after a key was edited.
    if (_settings)
        setSettings(_settings);
    choosePage();
}

QString PCMWidget::keyToString(int key)
{
    return pcmKeyToString(key);
}

int PCMWidget::stringToKey(const QString& text)
{
    return pcmStringToKey(text);
}

void PCMWidget::choosePage()
{
    // The names must be refreshed before they are counted, or the page would be chosen by the
    // previous ROM.
    _model.refreshNames();
    _ui->stackedWidget->setCurrentIndex(_model.sampleNames().isEmpty() ? kNoticePage : kTablePage);
}

void PCMWidget::tableModelUpdated()
{
    if (!_settings)
        return;
    // The old mapping is kept for the comparison below, since the next line empties the original.
    const QMap<int, int> before = _settings->keySampleMappings();
    // Starting from empty is what removes old keys: if a row moves from key 60 to 62, setting 62
    // alone would leave 60 mapped as well.
    _settings->keySampleMappings().clear();
    // The table never holds two rows of one key: Add and key edits refuse a key that has a row.
    for (int row = 0; row < _keys.size(); ++row) {
        const int key = stringToKey(_keys[row]);
        // A row whose text is no key gets no mapping, so the queued refresh removes it from the
        // table.
        if (key >= 0)
            _settings->setSample(key, _samples[row]);
    }
    // An edit that ends with the same mapping does not mark the project as modified.
    if (_settings->keySampleMappings() != before)
        markModified();
    // The table is rebuilt once the cell's editor has closed: rebuilding under an editor that is still
    // committing would pull its row away.
    QMetaObject::invokeMethod(this, &PCMWidget::doUpdate, Qt::QueuedConnection);
}

// Searches upwards from key 60 to 127 and then downwards from 59 to 0. With 60 and 61 in use it
// gives 62; with 60 to 127 all in use it tries 59 next. The result is -1 when all 128 keys have a
// row.
int PCMWidget::freeKey() const
{
    constexpr int kFirstKey = 60; // C5
    for (int key = kFirstKey; key <= 127; ++key) {
        if (_model.rowOfKey(key) < 0)
            return key;
    }
    for (int key = kFirstKey - 1; key >= 0; --key) {
        if (_model.rowOfKey(key) < 0)
            return key;
    }
    return -1;
}

void PCMWidget::addClicked()
{
    if (!_settings)
        return;
    const int key = freeKey();
    if (key < 0) {
        report(tr("Every key has a sample."));
        return;
    }
    // The row is a mapping at once, so that a refresh keeps it; it plays the first sample until edited.
    _settings->setSample(key, 0);
    markModified();
    setSettings(_settings);
    // The row is looked up after the refill, because the new key is sorted in among the others and
    // need not be last.
    const int row = _model.rowOfKey(key);
    _ui->tableView->setCurrentIndex(_model.index(row, 0));
    _ui->tableView->scrollTo(_model.index(row, 0));
}

void PCMWidget::removeClicked()
{
    const QModelIndexList selected = _ui->tableView->selectionModel()->selectedIndexes();
    // With nothing selected there is no first index to take a row from.
    if (selected.isEmpty())
        return;
    // The row of the first selected cell is removed, even if the selection spans several rows. The
    // call after it carries the removal into the channel's mapping.
    _model.removeRow(selected.first().row());
    tableModelUpdated();
}

void PCMWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    bool any = false;
    for (const QModelIndex& index : selected.indexes())
        any = any || index.row() >= 0;
    _ui->removeButton->setEnabled(any);
}

void PCMWidget::saveTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr("PCM Layout (*.lay)"));
    // A null path means that the dialog was cancelled, so nothing is written or reported.
    if (path.isNull())
        return;
    saveLayout(path);
}

bool PCMWidget::saveLayout(const QString& path)
{
    if (!_settings)
        return false;
    const QString name = QFileInfo(path).fileName();
    // The write returns a null string on success and otherwise the reason, which goes into the
    // message.
    const QString failed = SafeFile::write(path, BSON::encodeSettings(_settings));
    if (!failed.isNull()) {
        report(tr("Could not save %1: %2").arg(name, failed));
        return false;
    }
    report(tr("Saved %1.").arg(name));
    return true;
}

void PCMWidget::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("PCM Layout (*.lay)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isNull())
        return;
    openLayout(path);
}

bool PCMWidget::openLayout(const QString& path)
{
    if (!_settings)
        return false;
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<PCMChannelSettings> read;
    try {
        // Decoding goes into a separate object, so a file that fails leaves the channel's mapping
        // as it was. Failure shows in two ways, a thrown C string or a null result, and both end
        // in a message and false.
        read.reset(BSON::decodePCMLayout(path));
    } catch (const char* error) {
        report(QString::fromUtf8(error));
        return false;
    }
    if (!read) {
        report(QString::fromUtf8(BSON::DECODE_ERROR));
        return false;
    }
    // Unplayable entries are removed before the copy below, so they never enter the bound
    // settings. The count is 0 when no sample names are known, which lifts the upper limit on
    // samples.
    dropUnplayable(*read, int(_model.sampleNames().size()));
    *_settings = *read;
    markModified();
    // The assignment replaced the contents of the bound object and not the pointer, so the table
    // has to be filled again from it.
    setSettings(_settings);
    report(tr("Opened %1.").arg(name));
    return true;
}

void PCMWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any list of links is accepted while dragging; dropEvent() decides by the file itself.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void PCMWidget::dropEvent(QDropEvent* event)
{
    // Only the first dropped file counts; a link that names no local file is no file.
    QString path;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            path = url.toLocalFile();
            break;
        }
    }
    // The match is case-sensitive, so "kit.lay" is opened and "kit.LAY" is ignored.
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("lay"))
        return;
    // The drop counts as accepted once the layout has loaded; a file that cannot be decoded, or an
    // editor without settings, leaves the proposed action unaccepted.
    if (openLayout(path))
        event->acceptProposedAction();
}

void PCMWidget::report(const QString& text)
{
    // The text goes out as a signal in any case, so listeners get it even where there is no
    // command host to show it.
    emit statusMessage(text);
    if (CommandHost* host = commandHost())
        host->setStatusMessage(text);
}

void PCMWidget::markModified()
{
    // resetClean() makes the stack report unsaved changes until setClean() is next called. Undoing
    // commands does not bring the clean state back, which fits edits that are not on the stack and
    // cannot be undone there.
    if (application())
        application()->undoStack()->resetClean();
}
