#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class LFOSettings;

namespace Ui {
class FMLFOWidget;
}

// One FM channel's sensitivities to the chip's LFO: AMS and FMS as two vertical sliders. Only a drag
// edits (one command per value reached; a drag merges into one undo step); any other move of a slider is
// put back by the next refresh.
class FMLFOWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit FMLFOWidget(QWidget* parent = nullptr);
    ~FMLFOWidget() override;

    // Not owned: the lfo() part of a channel's patch.
    void setSettings(LFOSettings* settings);

private Q_SLOTS:
    void amsSliderChanged(int value);
    void fmsSliderChanged(int value);

private:
    void push(const LFOSettings& changed);

    Ui::FMLFOWidget* ui;
    LFOSettings* settings = nullptr;
};
