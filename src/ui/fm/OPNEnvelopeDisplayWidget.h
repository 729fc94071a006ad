#pragma once

#include "model/OPNEnvelopeSettings.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>


// Draws one YM2612 operator's envelope as straight segments; a segment's angle stands for its rate.
class OPNEnvelopeDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor envelopeColor READ envelopeColor WRITE setEnvelopeColor)
    Q_PROPERTY(QColor levelColor READ levelColor WRITE setLevelColor)
    Q_PROPERTY(QColor releaseColor READ releaseColor WRITE setReleaseColor)

public:
    static const QPointF NULL_POINTF;

    explicit OPNEnvelopeDisplayWidget(QWidget* parent = nullptr);

    // Not owned: the caller keeps the settings alive while they are shown.
    void setSettings(const OPNEnvelopeSettings* settings);

    // The ends of attack, first decay, second decay and release, in units of the widget's height with y
    // running down from full level (0) to silence (1); NULL_POINTF where a segment does not exist.
    QList<QPointF> getPoints() const;
    static QList<QPointF> getPoints(const OPNEnvelopeSettings& settings);

    const QColor& backgroundColor() const { return m_backgroundColor; }
    const QColor& borderColor() const { return m_borderColor; }
    const QColor& envelopeColor() const { return m_envelopeColor; }
    const QColor& levelColor() const { return m_levelColor; }
    const QColor& releaseColor() const { return m_releaseColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    void setEnvelopeColor(const QColor& color) { m_envelopeColor = color; }
    void setLevelColor(const QColor& color) { m_levelColor = color; }
    void setReleaseColor(const QColor& color) { m_releaseColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const OPNEnvelopeSettings* m_settings = nullptr;
    // The values of the curve last scheduled for drawing.
    OPNEnvelopeSettings m_shown;
    QColor m_backgroundColor = Qt::white;
    QColor m_borderColor = Qt::gray;
    QColor m_envelopeColor = Qt::blue;
    QColor m_levelColor = Qt::gray;
    QColor m_releaseColor = QColor(0, 192, 255, 255);
};
