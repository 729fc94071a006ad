// The notation composer: a tool bar of notation tools and a display of the front pattern, drawn in the
// background by the song renderer.
#ifndef COMPOSER_WIDGET_H
#define COMPOSER_WIDGET_H

#include "ui/common/EditContext.h"
#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerInstrumentsDialog.h"
#include "ui/composer/SongRenderer.h"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QToolButton;

namespace Ui {
class ComposerWidget;
}

class ComposerWidget : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:
    // The tool that the exclusive buttons select.
    enum Tool { NoTool = 0, ClefTool, KeySignatureTool, DynamicsTool, WedgeTool, NoteTool, BeamTool, RestTool };

    // parent: the main window, which shows the dialogs in sub-windows of its own (its showWindow slot).
    ComposerWidget(QWidget* parent, EditContext* context);
    // Joins the render threads and deletes the dialogs, wherever they are shown.
    ~ComposerWidget() override;

    int currentTool() const { return _currentTool; }
    bool accidentalOn() const { return _accidentalOn; }
    bool accidentalSharp() const { return _accidentalSharp; }
    bool dotOn() const { return _dotOn; }
    bool mezzoOn() const { return _mezzoOn; }

    // Null until first shown.
    ComposerInstrumentsDialog* instrumentsDialog() const { return _instrumentsDialog; }
    ComposerAckDialog* acknowledgementsDialog() const { return _acknowledgementsDialog; }
    // The last composed picture: the render result on white, at the display's size.
    const QPixmap& displayImage() const { return _displayImage; }
    const SongRenderer::SongRenderer& songRenderer() const { return *_songRenderer; }

    // text centred on a transparent size x size square, in the default font.
    QIcon createTextIcon(const QString& text, int size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void showInstruments();
    void showAcknowledgements();
    void clefToolButtonClicked();
    void keySigToolButtonClicked();
    void mezzoToolButtonClicked();
    void dynamicToolButtonClicked();
    void wedgeToolButtonClicked();
    void accToolButtonClicked();
    void noteToolButtonClicked();
    void beamToolButtonClicked();
    void restToolButtonClicked();
    void dotToolButtonClicked();
    void songRendered(QImage result);

private:
    void createMenus();
    // A menu entry: runs effect, gives button the icon and selects the button.
    void addMenuEntry(QMenu* menu, const QString& text, const QIcon& icon, QToolButton* button,
                      const std::function<void()>& effect = {});
    void exclusiveToolClicked(QToolButton* button, Tool tool);
    // Asks for a render on the next pass of the event loop, at the display's size then.
    void requestRender();
    // In a sub-window of the main window; a window of its own when there is no main window.
    void showDialog(QWidget* dialog, bool resizable);

    std::unique_ptr<Ui::ComposerWidget> ui;
    // The main window that opened this one; null for a window of its own.
    QPointer<QWidget> _host;
    std::unique_ptr<SongRenderer::SongRenderer> _songRenderer;
    QPixmap _displayImage;
    // A request came while the renderer was busy.
    bool _renderAgain = false;
    // Created on first request with this window as parent; the main window may take them into
    // sub-windows of its own, so they are deleted by hand (unless something deleted them first).
    QPointer<ComposerInstrumentsDialog> _instrumentsDialog;
    QPointer<ComposerAckDialog> _acknowledgementsDialog;
    QMenu* _clefMenu = nullptr;
    QMenu* _keySigMenu = nullptr;
    QMenu* _dynamicsMenu = nullptr;
    QMenu* _wedgeMenu = nullptr;
    QMenu* _accidentalMenu = nullptr;
    QMenu* _noteMenu = nullptr;
    QMenu* _restMenu = nullptr;
    QIcon _crescendoIcon;
    QIcon _diminuendoIcon;
    int _currentTool = NoTool;
    bool _accidentalOn = false;
    bool _accidentalSharp = true;
    bool _dotOn = false;
    bool _mezzoOn = false;
};

#endif
