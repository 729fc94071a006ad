#pragma once

#include <QMainWindow>

class EditContext;
class FMChannelSettings;
class OPNWidget;

namespace Ui {
class OPNWidgetWindow;
}

// The FM channel editor's sub-window content: the patch editor with a File menu (new, open and save a
// .opn patch, close).
class OPNWidgetWindow : public QMainWindow
{
    Q_OBJECT

public:
    OPNWidgetWindow(QWidget* parent, EditContext* context);
    ~OPNWidgetWindow() override;

    void setSettings(FMChannelSettings* settings);
    void pressKey(int key);
    void releaseKey(int key);
    void doUpdate();

    OPNWidget* editor() const;

Q_SIGNALS:
    void keyPressed(int key, int velocity);
    void keyReleased(int key);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::OPNWidgetWindow* ui;
};
