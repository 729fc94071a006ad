#pragma once

#include <QWidget>

class Application;

namespace Ui {
class FMGlobalsWidget;
}

// The "FM Globals" tool: the project's chip-wide LFO mode.
class FMGlobalsWidget : public QWidget
{
    Q_OBJECT

public:
    FMGlobalsWidget(QWidget* parent, Application* app);
    ~FMGlobalsWidget() override;

    // Shows the project's mode again (after undo and redo), pushing nothing.
    void doUpdate();

private Q_SLOTS:
    void lfoModeChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::FMGlobalsWidget* ui;
    Application* app;
};
