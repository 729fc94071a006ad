#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class AlgorithmSettings;

namespace Ui {
class AlgorithmWidget;
}

// Picks a YM2612 patch's algorithm (previous/next around its number, with the diagram above) and operator
// 1's feedback. Changes are pushed as commands; the controls follow through setSettings.
class AlgorithmWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    static constexpr int kLastAlgorithm = 7;

    explicit AlgorithmWidget(QWidget* parent = nullptr);
    ~AlgorithmWidget() override;

    // Not owned: points into the channel's patch. Shows it without pushing anything.
    void setSettings(AlgorithmSettings* settings);

private Q_SLOTS:
    void prevAlgorithm();
    void nextAlgorithm();
    void feedbackDialChanged(int feedback);

private:
    void push(const AlgorithmSettings& changed);

    Ui::AlgorithmWidget* ui;
    AlgorithmSettings* m_settings = nullptr;
};
