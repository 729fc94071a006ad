// Under a rack row: one small upright keyboard per step, the key of the note that starts on the step
// highlighted; a press picks a key for the step. It only reports the press: the rack makes the command.
#pragma once

#include "ui/common/EditContext.h"

#include <QColor>
#include <QWidget>

class StepKeysWidget : public QWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor)
    Q_PROPERTY(QColor whiteKeyColor READ whiteKeyColor WRITE setWhiteKeyColor)
    Q_PROPERTY(QColor blackKeyColor READ blackKeyColor WRITE setBlackKeyColor)
    Q_PROPERTY(QColor activeKeyColor READ activeKeyColor WRITE setActiveKeyColor)

public:
    // Eight octaves, keys 0 to 95, 84 px to the octave.
    static constexpr int kOctaveHeight = 84;
    static constexpr int kKeyboardHeight = 8 * kOctaveHeight;
    static constexpr int kInitialScroll = 168;

    explicit StepKeysWidget(QWidget* parent, EditContext* context = nullptr);

    void setChannel(int index) { channel = index; }
    // Pixels from the top of the keyboard to the top of the widget.
    int scroll() const { return scrollOffset; }
    // The key under a point of the widget, as a press there picks it.
    int keyAt(const QPoint& point) const;

    QColor outlineColor() const { return _outlineColor; }
    void setOutlineColor(const QColor& color) { _outlineColor = color; }
    QColor whiteKeyColor() const { return _whiteKeyColor; }
    void setWhiteKeyColor(const QColor& color) { _whiteKeyColor = color; }
    QColor blackKeyColor() const { return _blackKeyColor; }
    void setBlackKeyColor(const QColor& color) { _blackKeyColor = color; }
    QColor activeKeyColor() const { return _activeKeyColor; }
    void setActiveKeyColor(const QColor& color) { _activeKeyColor = color; }

Q_SIGNALS:
    void clicked(Qt::MouseButton button, int step, int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int channel = 0;
    int scrollOffset = kInitialScroll;
    QColor _outlineColor = Qt::gray;
    QColor _whiteKeyColor = Qt::white;
    QColor _blackKeyColor = Qt::black;
    QColor _activeKeyColor{255, 192, 192};
};
