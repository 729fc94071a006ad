#include "ui/main/StyleDialog.h"

#include "ui_StyleDialog.h"

#include "device/Application.h"
#include "model/SafeFile.h"
#include "ui/common/SaveFileDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMdiSubWindow>
#include <QMetaProperty>
#include <QPainter>
#include <QStyleOption>
#include <QTextStream>
#include <QVariantMap>

namespace {

// Qt writes a sheet's "qproperty-" values into the widgets but never takes them back: the colours the
// program's widgets had before any sheet are kept here, per widget, and put back before the sheet changes.
const char* const kDefaultColours = "velloDefaultColours";

// The colours the program's own classes declare; Qt's classes take theirs from the palette, which Qt restores.
QList<QMetaProperty> themedColours(const QObject* object)
{
    QList<QMetaProperty> colours;
    for (const QMetaObject* meta = object->metaObject(); meta && meta->className()[0] != 'Q';
         meta = meta->superClass()) {
        for (int i = meta->propertyOffset(); i < meta->propertyOffset() + meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isWritable() && property.metaType().id() == QMetaType::QColor)
                colours.append(property);
        }
    }
    return colours;
}

// Per class, the colours of the first widget seen unthemed: for widgets made while a sheet was in force.
QHash<QByteArray, QVariantMap>& classDefaults()
{
    static QHash<QByteArray, QVariantMap> defaults;
    return defaults;
}

// Called while no sheet is in force: what the widgets wear now is what they were made with.
void rememberDefaults()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->property(kDefaultColours).isValid())
            continue;
        QVariantMap colours;
        for (const QMetaProperty& property : themedColours(widget))
            colours.insert(QString::fromLatin1(property.name()), property.read(widget));
        if (colours.isEmpty())
            continue;
        widget->setProperty(kDefaultColours, colours);
        classDefaults().insert(widget->metaObject()->className(), colours);
    }
}

void restoreDefaults()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        const QVariant own = widget->property(kDefaultColours);
        const QVariantMap colours = own.isValid() ? own.toMap() : classDefaults().value(widget->metaObject()->className());
        for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
            const QByteArray name = it.key().toLatin1();
            if (widget->property(name.constData()) != it.value())
                widget->setProperty(name.constData(), it.value());
        }
    }
}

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
    const QString failed = SafeFile::write(path, ui->styleTextEdit->toPlainText().toUtf8());
    if (failed.isNull())
        ui->statusbar->showMessage(tr("Saved %1.").arg(fileNameOf(path)));
    else
        ui->statusbar->showMessage(tr("Could not save %1: %2").arg(fileNameOf(path), failed));
}

void StyleDialog::apply()
{
    setSheet(ui->styleTextEdit->toPlainText());
}

void StyleDialog::reset()
{
    setSheet(QString());
}

void StyleDialog::setSheet(const QString& sheet)
{
    // Setting a sheet restyles every widget: only a change is worth it.
    if (!app || app->styleSheet() == sheet)
        return;
    if (app->styleSheet().isEmpty())
        rememberDefaults();
    // What the new sheet does not theme goes back to the program's own colour; what it does, it sets again.
    restoreDefaults();
    app->setStyleSheet(sheet);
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
