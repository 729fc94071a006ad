// The channel rack ("Channels"): one row per channel in channel order, the step cursor under them and the
// P, V and + buttons above. One row at most is the active one: its channel takes live MIDI keys when no
// piano roll is active, and its step keys or velocities strip is the one shown.
//
// The rows scroll under the buttons. In a sub-window of the editor area the rack asks for all of its rows
// but never for more height than the area has, so a long project scrolls instead of hanging below it.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class Application;
class EditContext;
class ChannelWidget;
class QScrollArea;
class QVBoxLayout;
class StepCursorWidget;
namespace Ui {
class ChannelsWidget;
}

class ChannelsWidget : public QWidget
{
    Q_OBJECT

public:
    ChannelsWidget(QWidget* parent, EditContext* context);
    ~ChannelsWidget() override;

    // The main window keeps the rows in step with the project through these.
    void rebuild();
    void add(int index);
    void remove(int index);
    void update(int index);
    // Every row re-reads the model, then the rack repaints.
    void update();
    // Every row re-reads the model; only what shows another value repaints (a settings edit changes at most
    // one channel's dial, and comes once per step of a dial in an instrument editor).
    void refreshRows();
    void select(int index);
    int selected() const;
    // The channel index of the active row; −1 when no row is active. Always a channel of the project.
    int activeChannel() const;
    void setVolume(int index, int volume);
    void doUpdate(float position, bool full);

    const QList<ChannelWidget*>& rows() const { return channelWidgets; }
    StepCursorWidget* stepCursor() const { return cursor; }
    Ui::ChannelsWidget* form() const { return ui; }
    QScrollArea* rowsArea() const { return scrollArea; }
    // Scrolls the rows so that the row at the index is in view.
    void showRow(int index);

    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void pianoRollTriggered(int index, bool on);
    void channelSelected(int index);

public Q_SLOTS:
    void handleSelectAll();
    void pianoButtonClicked();
    void velocityButtonClicked();
    void pianoKeyClicked(Qt::MouseButton button, int step, int key);
    void velocityClicked(int step, int velocity);
    void channelAdded();

public:
    void handleToggle(ChannelWidget* row, bool on);
    void toggleSolo(ChannelWidget* row);
    void handleSelect(ChannelWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectRow(ChannelWidget* row);
    void showStepArea(ChannelWidget* row);
    // The strip the row shows while active: 0 keys, 1 velocities, −1 none.
    int stepPage(ChannelWidget* row) const;
    // The height the editor area leaves the rack in its sub-window; −1 when nothing bounds it.
    int roomHeight() const;
    // Follows the size of the area the rack's sub-window lies in, once it has one.
    void watchRoom();
    void focusMoved(QWidget* now);
    void fitRows();

    Ui::ChannelsWidget* ui;
    EditContext* context;
    // The context's.
    Application* application;
    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* rowsLayout = nullptr;
    QPointer<QWidget> room;
    QMetaObject::Connection focusWatch;
    QList<ChannelWidget*> channelWidgets;
    // Guarded: a removed active row is deleted later, and the rack must not touch it then.
    QPointer<ChannelWidget> activeRow;
    // The channel index of an active row that remove() took out, until a toggle or rebuild.
    int removedActiveIndex = -1;
    StepCursorWidget* cursor = nullptr;
};
