#pragma once

#include <QWidget>

#include <memory>

class ChannelSettings;

namespace Ui {
class SettingsChangeFooterWidget;
}

// Under a settings change's editor: the volume of the settings, written straight into them, and the
// buttons "Remove" and "Done".
class SettingsChangeFooterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsChangeFooterWidget(QWidget* parent = nullptr);
    ~SettingsChangeFooterWidget() override;

    // Null unbinds: the dial then writes nowhere.
    void setSettings(ChannelSettings* settings);
    ChannelSettings* settings() const { return m_settings; }

public slots:
    void volumeChanged(int volume);

signals:
    void removeClicked();
    void doneClicked();
    // The volume was written into the bound settings (no edit command records it).
    void volumeEdited();

private:
    std::unique_ptr<Ui::SettingsChangeFooterWidget> ui;
    ChannelSettings* m_settings = nullptr;
};
