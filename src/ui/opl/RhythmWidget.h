#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class RhythmChannelSettings;

namespace Ui {
class RhythmWidget;
}

// The editor of a YM2413 rhythm channel: which of the chip's five drums it plays. A choice is an undoable
// edit of the channel's settings.
class RhythmWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit RhythmWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~RhythmWidget() override;

    // Not owned; shows the channel's drum without making an edit.
    void setSettings(RhythmChannelSettings* settings);
    RhythmChannelSettings* settings() const { return m_settings; }
    void doUpdate();

private Q_SLOTS:
    void selectionChanged(int index);

private:
    Ui::RhythmWidget* ui;
    RhythmChannelSettings* m_settings = nullptr;
};
