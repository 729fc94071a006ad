#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

#include <memory>

class NoiseChannelSettings;
namespace Ui {
class NoiseWidget;
}

// Edits the noise type and shift rate of a noise channel's settings. It never writes them itself: each
// pick is one command, and the refresh that follows shows the stored value again.
class NoiseWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit NoiseWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~NoiseWidget() override;

    // Shows the settings without pushing anything; never null.
    void setSettings(NoiseChannelSettings* settings);
    NoiseChannelSettings* settings() const { return _settings; }
    void doUpdate();

public Q_SLOTS:
    void typeChanged(int idx);
    void shiftRateChanged(int idx);

protected:
    // A plain QWidget subclass draws no style-sheet background unless it asks the style to.
    void paintEvent(QPaintEvent* event) override;

private:
    void push(const NoiseChannelSettings& edited);

    std::unique_ptr<Ui::NoiseWidget> _ui;
    NoiseChannelSettings* _settings = nullptr;
};
