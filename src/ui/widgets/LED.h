// A round lamp, lit or dark in one colour. Editors use it as an on/off switch: a click is reported, and
// the receiver decides and sets the state.
#ifndef LED_H
#define LED_H

#include <QColor>
#include <QWidget>

class LED : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    static constexpr int kDiameter = 16;

    // The default colour is the green of the instrument editors' switches, for lamps placed in forms.
    explicit LED(QWidget* parent, const QColor& color = QColor(0, 212, 0));

    // Screen readers hear the state as part of the lamp's name; its description stays the owner's.
    void setOn(bool on);
    bool on() const { return _lit; }
    // What a click does, from the mouse or a screen reader's action.
    void click(bool shift);
    // The name of the screen reader's action that stands for Shift+click (none: no such action).
    void setShiftAction(const QString& name) { _shiftAction = name; }
    QString shiftAction() const { return _shiftAction; }
    // "Drums on", "Drums off"; the bare state for a lamp without a name.
    static QString nameWithState(const QString& name, bool on);
    QColor color() const { return _color; }
    // Shows at the next repaint.
    void setColor(const QColor& color) { _color = color; }

    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

Q_SIGNALS:
    // shift: Shift alone was held.
    void clicked(bool shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect lampRect() const;

    QColor _color;
    bool _lit = false;
    QString _shiftAction;
};

#endif
