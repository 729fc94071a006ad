/*
 * Spreads one FM patch over its child editors and replaces or stores it as a whole. setSettings
 * hands each child a pointer to its own part of the patch, and setEditContext gives them the
 * context through which they push their edits. New and open build a complete patch and push one
 * command for it, while saving only reads the patch. Open, save and drop end in openFile or
 * saveFile, which report through the command host's status line.
 */
#include "ui/fm/OPNWidget.h"

#include "ui_OPNWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/SafeFile.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveFileDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QUrl>

#include <memory>

namespace {

// Written without the dot, the form in which QFileInfo::suffix() returns it.
const QString kPatchSuffix = QStringLiteral("opn");

} // namespace

OPNWidget::OPNWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , ui(new Ui::OPNWidget)
{
    ui->setupUi(this);
    for (auto* op : {ui->operatorWidget1, ui->operatorWidget2, ui->operatorWidget3, ui->operatorWidget4}) {
        // "operatorWidget3" is operator 3: screen readers hear which operator a dial belongs to.
        op->setAccessibleName(tr("Operator %1").arg(op->objectName().right(1)));
    }
    ui->pianoWidget->setAccessibleName(tr("Keyboard"));
    // Needs the children made by setupUi, since the context is passed on to them.
    setEditContext(context);
    setAcceptDrops(true);
    connect(ui->pianoWidget, &PianoWidget::keyPressed, this, &OPNWidget::keyPressed);
    connect(ui->pianoWidget, &PianoWidget::keyReleased, this, &OPNWidget::keyReleased);
}

OPNWidget::~OPNWidget()
{
    delete ui;
}

// The base class call serves this widget's own commands, the rest serve the children's. The
// keyboard gets no context because it edits nothing.
void OPNWidget::setEditContext(EditContext* context)
{
    EditContextUser::setEditContext(context);
    for (auto* op : {ui->operatorWidget1, ui->operatorWidget2, ui->operatorWidget3, ui->operatorWidget4})
        op->setEditContext(context);
    ui->lfoWidget->setEditContext(context);
    ui->algorithmWidget->setEditContext(context);
}

void OPNWidget::setSettings(FMChannelSettings* settings)
{
    m_settings = settings;
    if (!settings)
        return;
    FMChannelSettings::Operators& operators = settings->operators();
    OPNOperatorWidget* const operatorWidgets[] = {ui->operatorWidget1, ui->operatorWidget2, ui->operatorWidget3,
                                                  ui->operatorWidget4};
    // Operator i of the patch goes to widget i + 1. The children keep pointers into the patch, so
    // it must stay in place while it is shown.
    for (int i = 0; i < FMChannelSettings::kOperatorCount; ++i) {
        const QSignalBlocker blocker(operatorWidgets[i]);
        operatorWidgets[i]->setSettings(&operators[i]);
    }
    {
        const QSignalBlocker blocker(ui->lfoWidget);
        ui->lfoWidget->setSettings(&settings->lfo());
    }
    {
        const QSignalBlocker blocker(ui->algorithmWidget);
        ui->algorithmWidget->setSettings(&settings->algorithm());
    }
}

// Passing the same pointer again makes the children read their values afresh.
void OPNWidget::doUpdate()
{
    if (m_settings)
        setSettings(m_settings);
}

void OPNWidget::pressKey(int key)
{
    ui->pianoWidget->pressKey(key);
}

void OPNWidget::releaseKey(int key)
{
    ui->pianoWidget->releaseKey(key);
}

// Without a command host the message is dropped.
void OPNWidget::setStatusMessage(const QString& text)
{
    if (CommandHost* host = commandHost())
        host->setStatusMessage(text);
}

// The default patch comes in through a command like any other edit, so undo can bring the old one
// back.
void OPNWidget::newTriggered()
{
    CommandHost* host = commandHost();
    if (!host || !m_settings)
        return;
    pushCommand(new SetFMChannelSettingsCommand(host, *m_settings, FMChannelSettings()));
}

void OPNWidget::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("YM2612 Patch (*.opn)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // The path is empty when the dialog was cancelled. The result of openFile is not needed here,
    // as the status line already tells it.
    if (!path.isEmpty())
        openFile(path);
}

bool OPNWidget::openFile(const QString& path)
{
    CommandHost* host = commandHost();
    if (!host || !m_settings)
        return false;
    std::unique_ptr<FMChannelSettings> patch;
    try {
        // Decoding is finished before anything is pushed; a failure arrives as a thrown text and
        // leaves by the handler below.
        patch.reset(BSON::decodeOPNPatch(path));
    } catch (const char* error) {
        // The patch stays as it was.
        setStatusMessage(QString::fromUtf8(error));
        return false;
    }
    // The decoded patch is freed when this function returns, so the command must not hold on to a
    // reference to it.
    pushCommand(new SetFMChannelSettingsCommand(host, *m_settings, *patch));
    setSettings(m_settings);
    setStatusMessage(tr("Opened %1.").arg(QFileInfo(path).fileName()));
    return true;
}

void OPNWidget::saveTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr("YM2612 Patch (*.opn)"));
    if (!path.isEmpty())
        saveFile(path);
}

bool OPNWidget::saveFile(const QString& path)
{
    if (!m_settings)
        return false;
    const QString name = QFileInfo(path).fileName();
    const QString failed = SafeFile::write(path, BSON::encodeSettings(m_settings));
    // A null text from SafeFile::write means success. Both arguments go into one arg call, so a
    // file name containing "%2" is not itself filled in.
    setStatusMessage(failed.isNull() ? tr("Saved %1.").arg(name) : tr("Could not save %1: %2").arg(name, failed));
    return failed.isNull();
}

void OPNWidget::paintEvent(QPaintEvent*)
{
    // Lets a style sheet colour the editor's background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Takes in any list of URLs; whether the first is a local patch file is decided in dropEvent.
void OPNWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void OPNWidget::dropEvent(QDropEvent* event)
{
    // Only the first dropped item counts, and only a local file.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const QString path = urls.first().toLocalFile();
    // The comparison is case-sensitive: "a.opn" is opened, "a.OPN" is ignored.
    if (QFileInfo(path).suffix() != kPatchSuffix)
        return;
    openFile(path);
    // Accepted whether or not the file could be read; openFile has already reported the outcome.
    event->acceptProposedAction();
}
