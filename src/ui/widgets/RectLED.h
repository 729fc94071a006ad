// A narrow rectangular lamp that asks a function whether it is lit; it can also be selected. The channel
// rack shows one per row. A screen reader sees a check box, checked while selected and active while lit.
#ifndef RECTLED_H
#define RECTLED_H

#include <QColor>
#include <QWidget>

#include <functional>

class RectLED : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor selectedColor READ selectedColor WRITE setSelectedColor)

public:
    static constexpr int kWidth = 8;

    RectLED(QWidget* parent, const QColor& color, const QColor& selectedColor);

    void setSelected(bool selected);
    bool selected() const { return _selected; }
    // Asked at every paint.
    void setOnFunction(std::function<bool()> on);
    bool lit() const { return _onFunction(); }
    // What a click and a double click do, from the mouse or a screen reader's action.
    void click(bool shift);
    void doubleClick(bool shift = false);

    QColor color() const { return _color; }
    void setColor(const QColor& color) { _color = color; }
    QColor selectedColor() const { return _selectedColor; }
    void setSelectedColor(const QColor& color) { _selectedColor = color; }

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QColor _color;
    QColor _selectedColor;
    bool _selected = false;
    bool _announcedLit = false;
    std::function<bool()> _onFunction;
};

#endif
