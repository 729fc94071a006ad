#pragma once

#include "model/SSGEnvelopeSettings.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

// Draws the envelope a shape produces, period after period, across its width.
class SSGEnvelopeDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor envelopeColor READ envelopeColor WRITE setEnvelopeColor)

public:
    static const int PERIOD_WIDTH;

    explicit SSGEnvelopeDisplayWidget(QWidget* parent = nullptr);

    // The shape to draw; not owned, may be null.
    void setSettings(const SSGEnvelopeSettings* settings);

    // The envelope in periods (x) and levels (y, 0 full, 1 silent) for the present width.
    QList<QPointF> getPoints() const;

    QColor backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const QColor& color) { _backgroundColor = color; }
    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor& color) { _borderColor = color; }
    QColor envelopeColor() const { return _envelopeColor; }
    void setEnvelopeColor(const QColor& color) { _envelopeColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SSGEnvelopeSettings* _settings = nullptr;
    QColor _backgroundColor = Qt::white;
    QColor _borderColor = Qt::gray;
    QColor _envelopeColor = Qt::blue;
};
