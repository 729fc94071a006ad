#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

#include <memory>

namespace Ui {
class SSGGlobalsWidget;
}

// The song-wide SSG values: noise period, envelope period and envelope shape. The project holds them;
// each user change becomes one command, and every refresh shows the project's values again.
class SSGGlobalsWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    // context must not be null: the panel shows the project at once, and again on each change.
    SSGGlobalsWidget(QWidget* parent, EditContext* context);
    ~SSGGlobalsWidget() override;

    void doUpdate();

public Q_SLOTS:
    void envelopeShapeChanged();
    void envelopeFrequencyChanged();
    void noiseFrequencyChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::SSGGlobalsWidget> _ui;
};
