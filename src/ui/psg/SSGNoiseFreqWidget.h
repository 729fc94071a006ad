#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SSGNoiseFreqWidget;
}

// A period spin box with the frequency it gives under it. Reports user changes by changed() and never
// touches the project: its users push the command.
class SSGNoiseFreqWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SSGNoiseFreqWidget(QWidget* parent = nullptr);
    ~SSGNoiseFreqWidget() override;

    int setting() const;
    // Shows a period; not an edit, so nothing is emitted.
    void set(int value);

signals:
    void changed();

public slots:
    void freqChanged(int value);

private:
    std::unique_ptr<Ui::SSGNoiseFreqWidget> _ui;
};
