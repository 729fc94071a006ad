#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

#include <memory>

class LED;
class SSGChannelSettings;
namespace Ui {
class SSGWidget;
}

// The mixer switches of one SSG channel: tone, noise and envelope, each a lamp the user clicks. A click
// is one command; the refresh that follows lights the lamps from the stored flags.
class SSGWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit SSGWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~SSGWidget() override;

    // Shows the settings without pushing anything; never null.
    void setSettings(SSGChannelSettings* settings);
    SSGChannelSettings* settings() const { return _settings; }
    void doUpdate();

public Q_SLOTS:
    // The lamp reports Shift; these switches ignore it.
    void toneLEDClicked(bool shift);
    void noiseLEDClicked(bool shift);
    void envLEDClicked(bool shift);

private:
    void push(const SSGChannelSettings& edited);

    std::unique_ptr<Ui::SSGWidget> _ui;
    SSGChannelSettings* _settings = nullptr;
};
