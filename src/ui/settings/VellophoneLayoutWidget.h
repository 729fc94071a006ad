// The "Vellophone Layout" page: one or two playback devices, and what implements each slot.
#ifndef VELLOPHONE_LAYOUT_WIDGET_H
#define VELLOPHONE_LAYOUT_WIDGET_H

#include <QString>
#include <QWidget>

namespace Ui {
class VellophoneLayoutWidget;
}

class VellophoneLayoutWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VellophoneLayoutWidget(QWidget* parent = nullptr);
    ~VellophoneLayoutWidget() override;

    // 1 or 2.
    int quantity() const;
    // The playback slot: "emulator" or "vellophoneDirect".
    QString vellophone1() const;
    // The interactive (live-key) slot, whatever the count.
    QString vellophone2() const;

Q_SIGNALS:
    // After every change of a box, also when nothing visible changed.
    void changed();

public Q_SLOTS:
    void quantityChanged(int index);
    void playbackChanged(int index);
    void interactiveChanged(int index);
    void implementationChanged(int index);

private:
    Ui::VellophoneLayoutWidget* ui;
};

#endif
