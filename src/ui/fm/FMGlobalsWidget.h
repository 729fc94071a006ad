#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

namespace Ui {
class FMGlobalsWidget;
}

// The "FM Globals" tool: the project's chip-wide LFO mode.
class FMGlobalsWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    // Follows the context's project changes.
    FMGlobalsWidget(QWidget* parent, EditContext* context);
    ~FMGlobalsWidget() override;

    // Shows the project's mode again (after undo and redo), pushing nothing.
    void doUpdate();

private Q_SLOTS:
    void lfoModeChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::FMGlobalsWidget* ui;
};
