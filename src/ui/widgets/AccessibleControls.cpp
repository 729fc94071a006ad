/*
 * Gives screen readers a view of the custom controls and lets them operate these as the mouse
 * would. Constructing a ClickButton, an ActionDial or a PaintedButtons registers one factory with
 * Qt; when an interface is wanted, the factory picks the adapter by the object's type. The
 * adapters read name, state and value from the live widget on each query and pass actions back to
 * it. Buttons that are merely painted have no widget of their own, so their owner's adapter
 * creates a child interface for each on demand and removes them all with itself.
 */
#include "ui/widgets/AccessibleControls.h"

#include "ui/widgets/LED.h"
#include "ui/widgets/RectLED.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <utility>

namespace {

QString trControl(const char* text)
{
    return QCoreApplication::translate("AccessibleControls", text);
}

// The names of the widget's own actions first: a screen reader's default action is the first one.
QStringList withBase(QStringList own, const QAccessibleWidget& base)
{
    // The qualified call bypasses virtual dispatch. A plain base.actionNames() would land in the
    // override that called this function and recurse without end.
    own.append(base.QAccessibleWidget::actionNames());
    return own;
}

// A button's label as a screen reader says it: without the mnemonic's ampersand.
QString withoutMnemonic(QString text)
{
    // "&&" stands for one ampersand: removing the first leaves the second, which the search steps over.
    const QChar mark = QLatin1Char('&');
    // "&Save" becomes "Save". In "A && B" the first mark, at 2, is removed and the search resumes
    // at 3, past the second mark, which leaves "A & B".
    for (int at = text.indexOf(mark); at >= 0 && at < text.size(); at = text.indexOf(mark, at + 1))
        text.remove(at, 1);
    return text;
}

// Press and release as the mouse gives them. The release clicks only a button still down: one whose press
// moved the focus away (an editor opened) or opened a dialog is left as the press left it.
void clickAsTheMouseDoes(QAbstractButton* button)
{
    if (!button->isEnabled())
        return;
    // Any signal emitted below may run a slot that deletes the button, so the guard is tested
    // after each emission before the button is touched again.
    const QPointer<QAbstractButton> guard(button);
    button->setDown(true);
    Q_EMIT button->pressed();
    // A slot that has already released the button, or a focus change that did, ends the click
    // here: no toggle, no released and no clicked.
    if (!guard || !button->isDown())
        return;
    button->setDown(false);
    // Toggled before released and clicked, so their slots already see the new check state, in the
    // order a real click has. The toggled signal this emits is why the guard is tested again.
    if (button->isCheckable())
        button->setChecked(!button->isChecked());
    if (!guard)
        return;
    Q_EMIT button->released();
    if (guard)
        Q_EMIT button->clicked(button->isChecked());
}

// Covers push buttons and switches with one adapter; whether the button is checkable is asked on
// every query, so a change of that property is followed.
class AccessibleClickButton : public QAccessibleWidget
{
public:
    explicit AccessibleClickButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override
    {
        // Checkable buttons are switches, read with their state.
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        // An explicit accessible name wins. The generic widget adapter does not know a button's
        // label, so without this fallback the button would be read without its text.
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList own;
        // A disabled button offers only the inherited actions. For a checkable one toggle comes
        // before press and so becomes the default action.
        if (button()->isEnabled()) {
            if (button()->isCheckable())
                own << toggleAction();
            own << pressAction();
        }
        return withBase(own, *this);
    }

    void doAction(const QString& action) override
    {
        // Both names lead to the same full click, so toggling also emits pressed, released and
        // clicked rather than just changing the check state.
        if (action == pressAction() || action == toggleAction()) {
            clickAsTheMouseDoes(button());
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Adds the value interface to the generic widget adapter, so that assistive tools can read the
// dial's range and set its value directly as well as step it.
class AccessibleActionDial : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleActionDial(QDial* dial)
        : QAccessibleWidget(dial, QAccessible::Dial)
    {
    }

    QDial* dial() const { return static_cast<QDial*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as void*, so the cast to the exact interface has to happen here: the
        // second base lies at another address than the object's start, and a bare this would be
        // misread.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(dial()->value());
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList own;
        if (dial()->isEnabled())
            own << increaseAction() << decreaseAction();
        return withBase(own, *this);
    }

    void doAction(const QString& action) override
    {
        // A disabled dial ignores the inherited actions as well, not just the two steps.
        if (!dial()->isEnabled())
            return;
        // triggerAction() moves by singleStep() and emits actionTriggered as well as the value
        // change, so slots that listen for user steps run too; setValue() alone would skip them.
        if (action == increaseAction())
            dial()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else if (action == decreaseAction())
            dial()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QVariant currentValue() const override { return dial()->value(); }
    // The dial's own setter: it reports the change as a drag does.
    void setCurrentValue(const QVariant& value) override { dial()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return dial()->maximum(); }
    QVariant minimumValue() const override { return dial()->minimum(); }
    QVariant minimumStepSize() const override { return dial()->singleStep(); }
};

// The lamp is a switch; its state is part of its name ("Drums on"), so the description keeps saying what
// a click does.
class AccessibleLamp : public QAccessibleWidget
{
public:
    explicit AccessibleLamp(LED* lamp)
        : QAccessibleWidget(lamp, QAccessible::CheckBox)
    {
    }

    LED* lamp() const { return static_cast<LED*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return LED::nameWithState(lamp()->accessibleName(), lamp()->on());
        if (t == QAccessible::Value)
            return lamp()->on() ? trControl("On") : trControl("Off");
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = lamp()->on();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList own;
        if (lamp()->isEnabled()) {
            // Toggle is listed first and is therefore the default action; the Shift action appears
            // only on lamps that name one.
            own << toggleAction() << pressAction();
            if (!lamp()->shiftAction().isEmpty())
                own << lamp()->shiftAction();
        }
        return withBase(own, *this);
    }

    QString localizedActionDescription(const QString& action) const override
    {
        // The lamp's own wording for this action doubles as its description, since the base class
        // has descriptions just for the standard names.
        if (action == lamp()->shiftAction())
            return action;
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override
    {
        if (!lamp()->isEnabled())
            return;
        // The flag passed to click() is what separates the two: false for a plain click, true for
        // the Shift action.
        if (action == toggleAction() || action == pressAction())
            lamp()->click(false);
        else if (!lamp()->shiftAction().isEmpty() && action == lamp()->shiftAction())
            lamp()->click(true);
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The rectangular lamp marks its row: a press marks it, as a click does; marking every row is its
// double click.
class AccessibleMark : public QAccessibleWidget
{
public:
    explicit AccessibleMark(RectLED* mark)
        : QAccessibleWidget(mark, QAccessible::CheckBox)
    {
    }

    RectLED* mark() const { return static_cast<RectLED*>(widget()); }

    // Used for listing, describing and matching the action alike. It is translated on each call,
    // so a name handed out earlier matches only while the language stays the same.
    static QString markAllAction() { return trControl("Mark every row"); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Two independent facts: checked says that the mark is selected, active that it is lit,
        // and either can hold without the other.
        s.checked = mark()->selected();
        s.active = mark()->lit();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList own;
        if (mark()->isEnabled())
            own << pressAction() << toggleAction() << markAllAction();
        return withBase(own, *this);
    }

    QString localizedActionDescription(const QString& action) const override
    {
        if (action == markAllAction())
            return action;
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override
    {
        if (!mark()->isEnabled())
            return;
        // Press and toggle are one and the same here; marking every row goes through doubleClick()
        // so that it takes the same path as the mouse.
        if (action == pressAction() || action == toggleAction())
            mark()->click(false);
        else if (action == markAllAction())
            mark()->doubleClick();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// One painted button; it lives as long as the widget's interface, which registers and deletes it.
class AccessiblePaintedButton : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessiblePaintedButton(QWidget* widget, PaintedButtons* buttons, int button)
        : _owner(widget)
        , _buttons(buttons)
        , _button(button)
    {
    }

    // The owner is tested first because _buttons is a plain pointer that must not be followed once
    // the widget is gone. A child made for button 5 also turns invalid when the count falls to 5,
    // and valid again if it grows.
    bool isValid() const override { return _owner && _button < _buttons->buttonCount(); }
    // There is no QObject behind a painted button, so Qt cannot find this interface by object; it
    // is reached through its registered id or its parent.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return _owner ? QAccessible::queryAccessibleInterface(_owner) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return _buttons->buttonName(_button);
        if (t == QAccessible::Description)
            return _owner->accessibleDescription();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = _buttons->buttonRect(_button);
        // Only the corner needs mapping: a 20 by 12 button at (10, 4) in a widget at (100, 200) on
        // screen is reported at (110, 204), still 20 by 12.
        return QRect(_owner->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Returns early with the invalid flag alone, since the lines below use the owner and the
        // button's index.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = _buttons->buttonChecked(_button);
        s.active = _buttons->buttonActive(_button);
        s.invisible = !_owner->isVisible();
        s.disabled = !_owner->isEnabled();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Nothing is inherited that would offer actions, as QAccessibleWidget does for the other
        // adapters; without this answer a screen reader could not operate the button.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !_owner->isEnabled())
            return {};
        return {toggleAction(), pressAction()};
    }

    void doAction(const QString& action) override
    {
        if (!isValid() || !_owner->isEnabled())
            return;
        // Unlike on the other controls, press and toggle are separate requests here, and the
        // widget decides what each does.
        if (action == pressAction())
            _buttons->pressButton(_button);
        else if (action == toggleAction())
            _buttons->toggleButton(_button);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> _owner;
    PaintedButtons* _buttons;
    int _button;
};

// Presents the painted buttons as children of a group. Children are created on first request and
// remembered by index as ids in _made, which is mutable because child() is const.
class AccessiblePaintedButtons : public QAccessibleWidget
{
public:
    AccessiblePaintedButtons(QWidget* widget, PaintedButtons* buttons)
        : QAccessibleWidget(widget, QAccessible::Grouping)
        , _buttons(buttons)
    {
    }

    ~AccessiblePaintedButtons() override
    {
        // Qt's registry owns the children, so they are deleted through it by id; a direct delete
        // would leave it pointing at freed objects.
        for (const QAccessible::Id id : std::as_const(_made))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return _buttons->buttonCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= _buttons->buttonCount())
            return nullptr;
        // The same index has to yield the same object each time, as indexOfChild() recognises a
        // child by its pointer.
        if (const auto found = _made.constFind(index); found != _made.cend())
            return QAccessible::accessibleInterface(*found);
        auto* button = new AccessiblePaintedButton(widget(), _buttons, index);
        _made.insert(index, QAccessible::registerAccessibleInterface(button));
        return button;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = _made.cbegin(); it != _made.cend(); ++it) {
            // A child that outlived a shrinking of the button count is still in the table but is
            // reported as -1, in agreement with child(), which refuses that index.
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < _buttons->buttonCount() ? it.key() : -1;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        // The lowest index wins where rectangles overlap, and a point between buttons gives null.
        for (int index = 0; index < _buttons->buttonCount(); ++index) {
            if (_buttons->buttonRect(index).contains(local))
                return child(index);
        }
        return nullptr;
    }

private:
    PaintedButtons* _buttons;
    mutable QHash<int, QAccessible::Id> _made;
};

// Null tells Qt that this factory has no adapter for the object, so an ordinary QPushButton or
// QDial keeps its standard one. The key is not needed because the casts test the real type.
QAccessibleInterface* controlInterface(const QString& key, QObject* object)
{
    Q_UNUSED(key);
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* lamp = qobject_cast<LED*>(object))
        return new AccessibleLamp(lamp);
    if (auto* mark = qobject_cast<RectLED*>(object))
        return new AccessibleMark(mark);
    if (auto* button = qobject_cast<ClickButton*>(object))
        return new AccessibleClickButton(button);
    if (auto* dial = qobject_cast<ActionDial*>(object))
        return new AccessibleActionDial(dial);
    // PaintedButtons is a side base of some widget and not a QObject class, which rules out
    // qobject_cast. The static_cast to QWidget rests on the isWidgetType() test above.
    if (auto* buttons = dynamic_cast<PaintedButtons*>(object))
        return new AccessiblePaintedButtons(static_cast<QWidget*>(object), buttons);
    return nullptr;
}

} // namespace

namespace AccessibleControls {

void install()
{
    // Qt keeps one copy of a factory; its list is emptied with the application object, so each control
    // asks again rather than remembering that it once did.
    QAccessible::installFactory(controlInterface);
}

} // namespace AccessibleControls

// Registering from the constructors means that no start-up call is needed: the factory is in place
// before the control can be queried.
ClickButton::ClickButton(QWidget* parent)
    : QPushButton(parent)
{
    AccessibleControls::install();
}

ActionDial::ActionDial(QWidget* parent)
    : QDial(parent)
{
    AccessibleControls::install();
}

PaintedButtons::PaintedButtons()
{
    // The factory finds this base by dynamic_cast when an interface is requested, so a widget has
    // only to inherit it and needs no registration of its own.
    AccessibleControls::install();
}
