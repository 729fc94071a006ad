/*
 * Edits a tone through a working copy, m_edited, beside the bound tone m_tone. Operator and dial
 * edits change the copy and emit changed(), leaving the bound tone to the owner. New and an opened
 * or dropped file instead go through pushTone(), which hands an undo command for the bound tone to
 * the command host. setSettings() is the way back: it copies the bound tone into m_edited and
 * refills the controls with their signals held.
 */
#include "ui/opl/OPLWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "model/SafeFile.h"
#include "ui/common/Drops.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveFileDialog.h"
#include "ui_OPLWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QUndoStack>

#include <memory>

OPLWidget::OPLWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::OPLWidget)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    connect(ui->operatorWidget1, &OPLOperatorWidget::changed, this, &OPLWidget::operator1Changed);
    connect(ui->operatorWidget2, &OPLOperatorWidget::changed, this, &OPLWidget::operator2Changed);
    connect(ui->tlDial, &QDial::valueChanged, this, &OPLWidget::tlDialChanged);
    connect(ui->fbDial, &QDial::valueChanged, this, &OPLWidget::fbDialChanged);
}

OPLWidget::~OPLWidget()
{
    delete ui;
}

void OPLWidget::setSettings(OPLSettings* tone)
{
    m_tone = tone;
    // Without a tone the controls show a default one; edits then still reach m_edited, while New,
    // Open and drops do nothing.
    m_edited = tone ? *tone : OPLSettings();
    ui->operatorWidget1->set(m_edited.operators()[0]);
    ui->operatorWidget2->set(m_edited.operators()[1]);
    {
        // Without the blocker, setValue() would run tlDialChanged() and report a change the user
        // never made. The operator widgets above block their own controls.
        const QSignalBlocker blocker(ui->tlDial);
        ui->tlDial->setValue(m_edited.tl());
    }
    {
        const QSignalBlocker blocker(ui->fbDial);
        ui->fbDial->setValue(m_edited.fb());
    }
    ui->tlValueLabel->setNum(m_edited.tl());
    ui->fbValueLabel->setNum(m_edited.fb());
}

void OPLWidget::operator1Changed()
{
    // The whole operator is copied, so whichever of its controls changed, the tone's copy matches
    // what the operator widget holds.
    m_edited.operators()[0] = ui->operatorWidget1->settings();
    emit changed();
}

void OPLWidget::operator2Changed()
{
    m_edited.operators()[1] = ui->operatorWidget2->settings();
    emit changed();
}

void OPLWidget::tlDialChanged(int value)
{
    m_edited.setTl(value);
    emit changed();
}

void OPLWidget::fbDialChanged(int value)
{
    m_edited.setFb(value);
    emit changed();
}

bool OPLWidget::pushTone(OPLSettings& target, const OPLSettings& tone)
{
    CommandHost* host = commandHost();
    // Both an application and a host are needed before a command is made; otherwise the target
    // keeps its tone and the caller learns it from the false.
    if (!application() || !host)
        return false;
    pushCommand(new EditOPLSettingsCommand(host, target, tone));
    return true;
}

void OPLWidget::report(const QString& message)
{
    if (CommandHost* host = commandHost())
        host->setStatusMessage(message);
}

void OPLWidget::newTriggered()
{
    if (!m_tone)
        return;
    pushTone(*m_tone, OPLSettings());
}

void OPLWidget::openTriggered()
{
    if (!m_tone)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("YM2413 Patch (*.opl)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    openTone(path);
}

// The caller makes sure that a tone is bound, since m_tone is dereferenced here unchecked;
// openTriggered() and dropEvent() both test it first.
bool OPLWidget::openTone(const QString& path)
{
    std::unique_ptr<OPLSettings> loaded;
    try {
        // The decoder hands over an object that the unique_ptr frees on each way out. It throws
        // its errors as C strings, which is the one type caught here.
        loaded.reset(BSON::decodeOPLPatch(path));
    } catch (const char* error) {
        // The reader's text says why.
        report(QString::fromUtf8(error));
        return false;
    }
    if (pushTone(*m_tone, *loaded))
        report(tr("Opened %1.").arg(QFileInfo(path).fileName()));
    // Reads the bound tone back, so that the controls and m_edited show what it holds now in place
    // of any earlier edit.
    setSettings(m_tone);
    return true;
}

void OPLWidget::saveTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr("YM2413 Patch (*.opl)"));
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    // What is written is the working copy, so this also works with no tone bound. A null result
    // means success; otherwise it holds the reason.
    const QString failed = SafeFile::write(path, BSON::encodeSettings(&m_edited));
    report(failed.isNull() ? tr("Saved %1.").arg(name) : tr("Could not save %1: %2").arg(name, failed));
}

void OPLWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Lets a style sheet give the editor a background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void OPLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag carries just a list of links here; the file's extension is tested when it is
    // dropped.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void OPLWidget::dropEvent(QDropEvent* event)
{
    if (!m_tone)
        return;
    const QString path = firstDroppedFile(event->mimeData());
    // The comparison is case-sensitive and looks at the text after the last dot: "lead.v2.opl" is
    // taken, "lead.OPL" is not.
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("opl"))
        return;
    if (openTone(path))
        event->acceptProposedAction();
}
