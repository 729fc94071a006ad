#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SSGEnvelopeFreqWidget;
}

// A period spin box with the frequency it gives under it. Reports user changes by changed() and never
// touches the project: its users push the command.
class SSGEnvelopeFreqWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SSGEnvelopeFreqWidget(QWidget* parent = nullptr);
    ~SSGEnvelopeFreqWidget() override;

    int setting() const;
    // Shows a period; not an edit, so nothing is emitted.
    void set(int value);

signals:
    void changed();

public slots:
    void freqChanged(int value);

private:
    std::unique_ptr<Ui::SSGEnvelopeFreqWidget> _ui;
};
