// What a screen reader's actions do on the program's controls: exactly what a click does. Qt's stock
// interfaces flip a checkable button without its `pressed` and `clicked`, and know nothing of controls
// that are painted; the interfaces made here call the controls' own click paths.
#ifndef ACCESSIBLECONTROLS_H
#define ACCESSIBLECONTROLS_H

#include <QDial>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace AccessibleControls {

// Makes the program's interfaces known to Qt (ahead of its own, which the application installed first).
// Each control below does it when made, before a screen reader can ask for its interface.
void install();

} // namespace AccessibleControls

// A push button whose accessible press and toggle are a whole click: pressed, then (while the button is
// still down) the new check state, released and clicked, as the mouse gives them.
class ClickButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ClickButton(QWidget* parent = nullptr);
};

// A dial whose accessible increase and decrease step it as the wheel and the arrow keys do.
class ActionDial : public QDial
{
    Q_OBJECT

public:
    explicit ActionDial(QWidget* parent = nullptr);
};

// A widget that paints a row of buttons of its own. A screen reader sees each as a check box (checked
// while the button is lit, active while its light shows it in use) whose press and toggle run the widget's
// click path.
class PaintedButtons
{
public:
    PaintedButtons();
    virtual ~PaintedButtons() = default;

    virtual int buttonCount() const = 0;
    virtual QString buttonName(int button) const = 0;
    virtual bool buttonChecked(int button) const = 0;
    virtual bool buttonActive(int) const { return false; }
    // In the widget's own coordinates.
    virtual QRect buttonRect(int button) const = 0;
    // What a left click on the button does.
    virtual void pressButton(int button) = 0;
    // The click that flips the button's state.
    virtual void toggleButton(int button) = 0;
};

#endif
