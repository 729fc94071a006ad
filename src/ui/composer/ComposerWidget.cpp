/*
 * Runs the composer window: tool buttons and their menus set the editing state, while a background
 * renderer supplies the picture. A click, by the user or from a menu choice, ends in a slot that
 * either switches the one exclusive tool or copies a toggle's state. Showing or resizing the
 * window queues a render request, and the result returns through songRendered, which updates the
 * display and asks again if a request was held up meanwhile. The dialogs are created on demand and
 * offered to the host window first.
 */
#include "ui/composer/ComposerWidget.h"

#include "device/Application.h"
#include "resources/VelloResources.h"
#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerInstrumentsDialog.h"
#include "ui_ComposerWidget.h"

#include <QAction>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

QIcon svgIcon(const char* path)
{
    return QIcon(QString::fromLatin1(path));
}

// Closes the main window's sub-window that shows widget, if any, then deletes widget.
void deleteShownWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Before a sub-window has taken it, the widget's parent is the composer and the cast gives
    // null. A sub-window that deletes itself on close does so through deleteLater, so widget is
    // still there for the delete below.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        subWindow->close();
    delete widget;
}

} // namespace

ComposerWidget::ComposerWidget(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , ui(std::make_unique<Ui::ComposerWidget>())
    , _host(parent)
    , _songRenderer(std::make_unique<SongRenderer::SongRenderer>())
{
    // Comes before createMenus, whose icons are named by ":/" resource paths.
    VelloResources::init();
    ui->setupUi(this);
    createMenus();

    // The renderer passes its result through a queued connection first, so songRendered runs in
    // this window's thread and may touch widgets.
    connect(_songRenderer.get(), &SongRenderer::SongRenderer::finished, this, &ComposerWidget::songRendered);

    // The signal clicked follows the user and click(), but not setChecked(): code that switches a
    // button must use click() for its slot to run.
    connect(ui->clefToolButton, &QToolButton::clicked, this, &ComposerWidget::clefToolButtonClicked);
    connect(ui->keySigToolButton, &QToolButton::clicked, this, &ComposerWidget::keySigToolButtonClicked);
    connect(ui->mezzoToolButton, &QToolButton::clicked, this, &ComposerWidget::mezzoToolButtonClicked);
    connect(ui->dynamicToolButton, &QToolButton::clicked, this, &ComposerWidget::dynamicToolButtonClicked);
    connect(ui->wedgeToolButton, &QToolButton::clicked, this, &ComposerWidget::wedgeToolButtonClicked);
    connect(ui->accToolButton, &QToolButton::clicked, this, &ComposerWidget::accToolButtonClicked);
    connect(ui->noteToolButton, &QToolButton::clicked, this, &ComposerWidget::noteToolButtonClicked);
    connect(ui->beamToolButton, &QToolButton::clicked, this, &ComposerWidget::beamToolButtonClicked);
    connect(ui->restToolButton, &QToolButton::clicked, this, &ComposerWidget::restToolButtonClicked);
    connect(ui->dotToolButton, &QToolButton::clicked, this, &ComposerWidget::dotToolButtonClicked);

    // The form lays the buttons out in a panel; they belong in the tool bar, in the same order.
    QToolButton* const buttons[] = {ui->clefToolButton, ui->keySigToolButton, ui->mezzoToolButton,
                                    ui->dynamicToolButton, ui->wedgeToolButton, ui->accToolButton,
                                    ui->noteToolButton, ui->beamToolButton, ui->restToolButton,
                                    ui->dotToolButton};
    for (QToolButton* button : buttons) {
        ui->horizontalLayout->removeWidget(button);
        // The tool bar becomes the button's parent, so the button outlives the panel deleted
        // below.
        ui->toolBar->addWidget(button);
    }
    ui->toolPanel->deleteLater();
    ui->toolPanel = nullptr;

    connect(ui->actionInstruments, &QAction::triggered, this, &ComposerWidget::showInstruments);
    connect(ui->actionAcknowledgements, &QAction::triggered, this, &ComposerWidget::showAcknowledgements);
}

ComposerWidget::~ComposerWidget()
{
    // The render threads go first (the renderer joins them); a result still queued for this window is
    // dropped with it.
    _songRenderer.reset();
    // The pointer is null for a dialog that was never opened or has already been deleted
    // elsewhere.
    deleteShownWidget(_instrumentsDialog.data());
    deleteShownWidget(_acknowledgementsDialog.data());
}

QIcon ComposerWidget::createTextIcon(const QString& text, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    // Painting has to end before the image is converted.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

void ComposerWidget::addMenuEntry(QMenu* menu, const QString& text, const QIcon& icon, QToolButton* button,
                                  const std::function<void()>& effect)
{
    auto* action = new QAction(text, this);
    action->setIcon(icon);
    // Icon and effect are captured by copy, since the references end with this call and the action
    // fires later. The effect runs before the click, so its state is set when the button's slot
    // runs.
    connect(action, &QAction::triggered, this, [button, icon, effect] {
        if (effect)
            effect();
        button->setIcon(icon);
        // A choice always leaves its button selected; an already selected one stays as it is.
        if (!button->isChecked())
            button->click();
    });
    menu->addAction(action);
}

void ComposerWidget::createMenus()
{
    // Both icons must exist before the wedge entries below copy them.
    _crescendoIcon = createTextIcon(QStringLiteral("<"), 16);
    _diminuendoIcon = createTextIcon(QStringLiteral(">"), 16);
    ui->wedgeToolButton->setIcon(_crescendoIcon);

    _clefMenu = new QMenu(this);
    // Entries without an effect record the choice only in the button's icon: currentTool() tells
    // ClefTool, not which clef.
    addMenuEntry(_clefMenu, tr("Treble"), svgIcon(":/icons/notation/clefs/treble.svg"), ui->clefToolButton);
    addMenuEntry(_clefMenu, tr("Bass"), svgIcon(":/icons/notation/clefs/bass.svg"), ui->clefToolButton);
    ui->clefToolButton->setMenu(_clefMenu);

    _keySigMenu = new QMenu(this);
    addMenuEntry(_keySigMenu, tr("Flat"), svgIcon(":/icons/notation/accidentals/flat.svg"), ui->keySigToolButton);
    addMenuEntry(_keySigMenu, tr("Sharp"), svgIcon(":/icons/notation/accidentals/sharp.svg"), ui->keySigToolButton);
    ui->keySigToolButton->setMenu(_keySigMenu);

    _dynamicsMenu = new QMenu(this);
    addMenuEntry(_dynamicsMenu, tr("Piano"), svgIcon(":/icons/notation/dynamics/piano.svg"), ui->dynamicToolButton);
    addMenuEntry(_dynamicsMenu, tr("Forte"), svgIcon(":/icons/notation/dynamics/forte.svg"), ui->dynamicToolButton);
    ui->dynamicToolButton->setMenu(_dynamicsMenu);

    _wedgeMenu = new QMenu(this);
    addMenuEntry(_wedgeMenu, tr("Crescendo"), _crescendoIcon, ui->wedgeToolButton);
    addMenuEntry(_wedgeMenu, tr("Diminuendo"), _diminuendoIcon, ui->wedgeToolButton);
    ui->wedgeToolButton->setMenu(_wedgeMenu);

    _accidentalMenu = new QMenu(this);
    // The effect sets only the kind; the click that follows turns _accidentalOn on if the button
    // was off.
    addMenuEntry(_accidentalMenu, tr("Flat"), svgIcon(":/icons/notation/accidentals/flat.svg"), ui->accToolButton,
                 [this] { _accidentalSharp = false; });
    addMenuEntry(_accidentalMenu, tr("Sharp"), svgIcon(":/icons/notation/accidentals/sharp.svg"), ui->accToolButton,
                 [this] { _accidentalSharp = true; });
    ui->accToolButton->setMenu(_accidentalMenu);

    // Eighths and sixteenths are the values a beam joins, so the beam tool follows them.
    _noteMenu = new QMenu(this);
    // Whole, half and quarter leave the beam icon alone: after Sixteenth and then Quarter it still
    // shows beamed sixteenths.
    addMenuEntry(_noteMenu, tr("Whole"), svgIcon(":/icons/notation/notes/whole.svg"), ui->noteToolButton);
    addMenuEntry(_noteMenu, tr("Half"), svgIcon(":/icons/notation/notes/half.svg"), ui->noteToolButton);
    addMenuEntry(_noteMenu, tr("Quarter"), svgIcon(":/icons/notation/notes/quarter.svg"), ui->noteToolButton);
    addMenuEntry(_noteMenu, tr("Eighth"), svgIcon(":/icons/notation/notes/eighth.svg"), ui->noteToolButton, [this] {
        ui->beamToolButton->setIcon(svgIcon(":/icons/notation/notes/eighths_beamed.svg"));
    });
    addMenuEntry(_noteMenu, tr("Sixteenth"), svgIcon(":/icons/notation/notes/sixteenth.svg"), ui->noteToolButton,
                 [this] { ui->beamToolButton->setIcon(svgIcon(":/icons/notation/notes/sixteenths_beamed.svg")); });
    ui->noteToolButton->setMenu(_noteMenu);

    _restMenu = new QMenu(this);
    addMenuEntry(_restMenu, tr("Whole"), svgIcon(":/icons/notation/rests/whole.svg"), ui->restToolButton);
    addMenuEntry(_restMenu, tr("Half"), svgIcon(":/icons/notation/rests/half.svg"), ui->restToolButton);
    addMenuEntry(_restMenu, tr("Quarter"), svgIcon(":/icons/notation/rests/quarter.svg"), ui->restToolButton);
    addMenuEntry(_restMenu, tr("Eighth"), svgIcon(":/icons/notation/rests/eighth.svg"), ui->restToolButton);
    addMenuEntry(_restMenu, tr("Sixteenth"), svgIcon(":/icons/notation/rests/sixteenth.svg"), ui->restToolButton);
    ui->restToolButton->setMenu(_restMenu);
}

// Runs after the button has changed its checked state. At most one exclusive button stays checked,
// and a second click on the active one leaves no tool at all.
void ComposerWidget::exclusiveToolClicked(QToolButton* button, Tool tool)
{
    if (!button->isChecked()) {
        _currentTool = NoTool;
        return;
    }
    QToolButton* const exclusive[] = {ui->clefToolButton, ui->keySigToolButton, ui->dynamicToolButton,
                                      ui->wedgeToolButton, ui->noteToolButton, ui->beamToolButton,
                                      ui->restToolButton};
    // Each click() comes back into this function for the other button, which is unchecked by then,
    // so the nested call returns early and goes no deeper.
    for (QToolButton* other : exclusive) {
        // Its own click handling unchecks it and clears the tool.
        if (other != button && other->isChecked())
            other->click();
    }
    // Set last, because the nested calls reset it: going from note to rest passes through NoTool
    // before RestTool is stored.
    _currentTool = tool;
}

void ComposerWidget::clefToolButtonClicked()
{
    exclusiveToolClicked(ui->clefToolButton, ClefTool);
}

void ComposerWidget::keySigToolButtonClicked()
{
    exclusiveToolClicked(ui->keySigToolButton, KeySignatureTool);
}

void ComposerWidget::mezzoToolButtonClicked()
{
    // Mezzo, accidental and dot are independent toggles that combine with whichever tool is active
    // and leave _currentTool alone.
    _mezzoOn = ui->mezzoToolButton->isChecked();
}

void ComposerWidget::dynamicToolButtonClicked()
{
    exclusiveToolClicked(ui->dynamicToolButton, DynamicsTool);
}

void ComposerWidget::wedgeToolButtonClicked()
{
    exclusiveToolClicked(ui->wedgeToolButton, WedgeTool);
}

void ComposerWidget::accToolButtonClicked()
{
    _accidentalOn = ui->accToolButton->isChecked();
}

void ComposerWidget::noteToolButtonClicked()
{
    exclusiveToolClicked(ui->noteToolButton, NoteTool);
}

void ComposerWidget::beamToolButtonClicked()
{
    exclusiveToolClicked(ui->beamToolButton, BeamTool);
}

void ComposerWidget::restToolButtonClicked()
{
    exclusiveToolClicked(ui->restToolButton, RestTool);
}

void ComposerWidget::dotToolButtonClicked()
{
    _dotOn = ui->dotToolButton->isChecked();
}

void ComposerWidget::showInstruments()
{
    // The QPointer turns null when the dialog is deleted, so the next call creates a new one; a
    // dialog that was merely closed is shown again.
    if (!_instrumentsDialog)
        _instrumentsDialog = new ComposerInstrumentsDialog(this);
    showDialog(_instrumentsDialog, true);
}

void ComposerWidget::showAcknowledgements()
{
    if (!_acknowledgementsDialog)
        _acknowledgementsDialog = new ComposerAckDialog(this);
    showDialog(_acknowledgementsDialog, false);
}

void ComposerWidget::showDialog(QWidget* dialog, bool resizable)
{
    // The main window that opened this one has a showWindow slot. It is called by name: the main window's
    // library builds on this one, not the other way round.
    QWidget* window = _host.data();
    // The slot is looked up by its exact signature, so a renamed or changed slot still compiles
    // and silently ends in the fallback below. The direct connection runs it before invokeMethod
    // returns.
    if (window && window->metaObject()->indexOfMethod("showWindow(QWidget*,bool)") >= 0
        && QMetaObject::invokeMethod(window, "showWindow", Qt::DirectConnection, Q_ARG(QWidget*, dialog),
                                     Q_ARG(bool, resizable))) {
        return;
    }
    if (!resizable)
        dialog->setFixedSize(dialog->size());
    dialog->show();
    // Brings a dialog that is already open to the front.
    dialog->raise();
    dialog->activateWindow();
}

void ComposerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestRender();
}

void ComposerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestRender();
}

void ComposerWidget::requestRender()
{
    // Reads the display's size when it runs, not when asked; nothing runs once the window has gone.
    QTimer::singleShot(0, this, [this] {
        // Without an application there is no project to draw, and the last picture stays.
        if (!application())
            return;
        // The renderer drops requests while it draws; the last size asked for is drawn once it is done,
        // so that the picture does not stay at the size of the first of a series of resizes.
        if (_songRenderer->busy()) {
            // One flag serves any number of requests: three resizes during a render lead to one
            // more render, at the size the display has by then.
            _renderAgain = true;
            return;
        }
        // The front pattern's tracks are copied during this call, so the render threads never read
        // the live project.
        _songRenderer->render(&application()->project(), ui->composerDisplayWidget->width(),
                              ui->composerDisplayWidget->height(), 1.0f, 0.0f, 0.0f);
    });
}

void ComposerWidget::songRendered(QImage result)
{
    // The display may have been resized since the request, so the picture takes the present size.
    // The result is drawn unscaled from the top left: three strips of 100 pixels on a display 600
    // high leave the lower 300 white, and a null result leaves all of it white.
    QPixmap picture(ui->composerDisplayWidget->size());
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before picture is copied.
        QPainter painter(&picture);
        painter.drawImage(0, 0, result);
    }
    _displayImage = picture;
    // The display keeps this address, so it must be the member and not the local picture.
    ui->composerDisplayWidget->show(&_displayImage);
    // The renderer clears its busy state before it reports the result, so the new request is not
    // held up by the render just finished.
    if (_renderAgain) {
        _renderAgain = false;
        requestRender();
    }
}
