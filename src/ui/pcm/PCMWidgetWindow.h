#pragma once

#include <QMainWindow>

class EditContext;
class PCMChannelSettings;
class PCMWidget;
namespace Ui {
class PCMWidgetWindow;
}

// A PCM channel's key table in a sub-window of its own, with a File menu to open and save layouts.
class PCMWidgetWindow : public QMainWindow
{
    Q_OBJECT

public:
    PCMWidgetWindow(QWidget* parent, EditContext* context);
    ~PCMWidgetWindow() override;

    void setSettings(PCMChannelSettings* settings);
    PCMChannelSettings* settings() const { return _settings; }
    void doUpdate();
    PCMWidget* editor() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::PCMWidgetWindow* _ui;
    PCMChannelSettings* _settings = nullptr;
};
