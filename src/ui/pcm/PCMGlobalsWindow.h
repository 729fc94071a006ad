#pragma once

#include "ui/common/EditContext.h"

#include <QMainWindow>

class PCMGlobalsWidget;
namespace Ui {
class PCMGlobalsWindow;
}

// The project's PCM sample ROM: chosen in the embedded panel (each choice one undo step) and shrunk by
// Optimize to the samples the project's PCM notes play.
class PCMGlobalsWindow : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:
    PCMGlobalsWindow(QWidget* parent, EditContext* context);
    ~PCMGlobalsWindow() override;

    // Shows the project's ROM again without pushing anything.
    void doUpdate();
    PCMGlobalsWidget* panel() const;

public Q_SLOTS:
    void romUpdated();
    void open();
    void reset();
    void optimizePCM();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::PCMGlobalsWindow* _ui;
};
