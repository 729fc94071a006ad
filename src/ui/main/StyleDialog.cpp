#include "ui/main/StyleDialog.h"

#include "ui_StyleDialog.h"

#include "device/Application.h"
#include "ui/common/SaveFileDialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSaveFile>
#include <QStyleOption>
#include <QTextStream>

namespace {

QString fileNameOf(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1.%2").arg(info.baseName(), info.completeSuffix());
}

} // namespace

StyleDialog::StyleDialog(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::StyleDialog)
{
    ui->setupUi(this);
    connect(ui->actionNew, &QAction::triggered, this, &StyleDialog::newTriggered);
    connect(ui->actionOpen, &QAction::triggered, this, &StyleDialog::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &StyleDialog::saveTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->resetButton, &QPushButton::clicked, this, &StyleDialog::reset);
    connect(ui->applyButton, &QPushButton::clicked, this, &StyleDialog::apply);
    ui->menubar->setNativeMenuBar(false);
}

StyleDialog::~StyleDialog()
{
    delete ui;
}

void StyleDialog::setApplication(Application* application)
{
    app = application;
    // The sheet outlives the editor: a reopened editor shows the one in force, so that Apply keeps it.
    if (app)
        ui->styleTextEdit->setPlainText(app->styleSheet());
}

QString StyleDialog::text() const
{
    return ui->styleTextEdit->toPlainText();
}

void StyleDialog::setText(const QString& text)
{
    ui->styleTextEdit->setPlainText(text);
}

QString StyleDialog::statusMessage() const
{
    return ui->statusbar->currentMessage();
}

void StyleDialog::newTriggered()
{
    ui->styleTextEdit->clear();
}

QString StyleDialog::askOpenFileName()
{
    return QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("Cascading style sheets (*.css)"),
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

QString StyleDialog::askSaveFileName()
{
    return chooseSaveFile(this, tr("Save file"), QString(), tr("Cascading style sheets (*.css)"));
}

void StyleDialog::openTriggered()
{
    const QString path = askOpenFileName();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    ui->styleTextEdit->setPlainText(in.readAll());
    apply();
    file.close();
    ui->statusbar->showMessage(tr("Opened %1.").arg(fileNameOf(path)));
}

void StyleDialog::saveTriggered()
{
    const QString path = askSaveFileName();
    if (path.isEmpty())
        return;
    // Written beside the old file and put in its place only when whole: a failed save keeps the old one.
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (saved) {
        QTextStream out(&file);
        out << ui->styleTextEdit->toPlainText();
        out.flush();
        saved = out.status() == QTextStream::Ok && file.commit();
    }
    if (saved)
        ui->statusbar->showMessage(tr("Saved %1.").arg(fileNameOf(path)));
    else
        ui->statusbar->showMessage(tr("Could not save %1.").arg(fileNameOf(path)));
}

void StyleDialog::apply()
{
    if (app)
        app->setStyleSheet(ui->styleTextEdit->toPlainText());
}

void StyleDialog::reset()
{
    if (app)
        app->setStyleSheet(QString());
}

void StyleDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void StyleDialog::closeEvent(QCloseEvent* event)
{
    // The editor always lives in a sub-window of the editor area; closing it closes that window.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        event->accept();
        subWindow->close();
        return;
    }
    QMainWindow::closeEvent(event);
}
