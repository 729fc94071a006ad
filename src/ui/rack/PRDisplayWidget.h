// A rack row's track in the front pattern drawn as a miniature piano roll: each note a short line placed
// by its start, length and key; while the song plays a line marks the position. A press asks for the
// channel's piano roll.
#pragma once

#include "ui/common/DamageWidget.h"
#include "ui/common/EditContext.h"

#include <QColor>
#include <QPair>

class PRDisplayWidget : public DamageWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor cursorColor READ cursorColor WRITE setCursorColor)
    Q_PROPERTY(QColor itemColor READ itemColor WRITE setItemColor)

public:
    static constexpr int kMinimumWidth = 192;

    explicit PRDisplayWidget(QWidget* parent, EditContext* context = nullptr, int index = 0);

    void setIndex(int index);
    int index() const { return _index; }
    void doUpdate(float position, bool full);
    // Lowest and highest key of the track's notes; (0, 0) without notes.
    QPair<int, int> range() const;
    // The play cursor's x, or −1 when none is drawn.
    int cursorX() const;

    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor& color) { _borderColor = color; }
    QColor backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const QColor& color) { _backgroundColor = color; }
    QColor cursorColor() const { return _cursorColor; }
    void setCursorColor(const QColor& color) { _cursorColor = color; }
    QColor itemColor() const { return _itemColor; }
    void setItemColor(const QColor& color) { _itemColor = color; }

Q_SIGNALS:
    void pianoRollTriggered();

protected:
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    float position = 0;
    int _index;
    QColor _borderColor{128, 128, 128};
    QColor _backgroundColor{255, 255, 255};
    QColor _cursorColor{64, 192, 64};
    QColor _itemColor{128, 128, 255};
};
