/*
 * Shows the samples of a chosen ROM file in a table, or a hint page while no file is chosen. The
 * Open dialog, a drop and reset() all lead to setROMFile(), which stores the path, lets doUpdate()
 * read the file and refresh the table, and then emits updated(). Because the signal comes last, a
 * listener finds the new path and ROM already in place.
 */
#include "ui/pcm/PCMGlobalsWidget.h"

#include "ui_ROMGlobalsWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>

namespace {

constexpr int kDropHintPage = 0;
constexpr int kSamplesPage = 1;

// Only a file laid out as a sample ROM shows samples: the header of any other file is noise.
ROM readROM(const QString& path)
{
    ROM rom(path);
    // A file that fails the test is replaced by a ROM made from an empty path.
    return rom.isSampleROM() ? rom : ROM(QString());
}

} // namespace

PCMGlobalsWidget::PCMGlobalsWidget(QWidget* parent, const QString& romPath)
    : QWidget(parent)
    , _ui(new Ui::ROMGlobalsWidget)
    , _rom(readROM(romPath))
    , _model(this, _rom)
{
    _ui->setupUi(this);
    setAcceptDrops(true);
    // The model is set before the header is configured, since column 0 must exist before it can
    // get a resize mode of its own.
    _ui->tableView->setModel(&_model);
    _ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _ui->tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _ui->tableView->verticalHeader()->hide();
    _ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _ui->tableView->setAccessibleName(tr("Samples"));
    _ui->stackedWidget->setCurrentIndex(kDropHintPage);
}

PCMGlobalsWidget::~PCMGlobalsWidget()
{
    // The view goes first because it uses _model, a member that is destroyed before the base class
    // would delete the remaining child widgets.
    delete _ui->tableView;
    delete _ui;
}

void PCMGlobalsWidget::setROMFile(const QString& path)
{
    _romFile = path;
    doUpdate();
    emit updated();
}

void PCMGlobalsWidget::doUpdate()
{
    // The page depends on the path alone: a file that is not a sample ROM still brings up the
    // table page, with its name in the label.
    _ui->stackedWidget->setCurrentIndex(_romFile.isEmpty() ? kDropHintPage : kSamplesPage);
    _ui->label->setText(QFileInfo(_romFile).fileName());
    // The ROM is replaced before the model is told to update, so that the refresh follows the new
    // contents.
    _rom = readROM(_romFile);
    _model.doUpdate();
}

void PCMGlobalsWidget::open()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(),
                                                      tr("Vellophone ROM (*.rom)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns a null string; going on would clear the ROM, just as reset()
    // does.
    if (path.isNull())
        return;
    setROMFile(path);
}

void PCMGlobalsWidget::reset()
{
    // An empty path takes the normal route, so listeners hear of the removal through updated() as
    // well.
    setROMFile(QString());
}

void PCMGlobalsWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void PCMGlobalsWidget::dropEvent(QDropEvent* event)
{
    // Only the first dropped file counts; a link that names no local file is no file.
    QString path;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            path = url.toLocalFile();
            break;
        }
    }
    // The extension is compared case-sensitively: "drums.rom" is taken, "drums.ROM" is ignored.
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("rom"))
        return;
    setROMFile(path);
    event->acceptProposedAction();
}
