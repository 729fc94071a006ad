#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

class OPLEnvelopeSettings;

// Draws one YM2413 operator's envelope as straight segments; a segment's angle stands for its rate. A
// sustained envelope holds its level for a fixed 64 px before the release, whatever the widget's height.
class OPLEnvelopeDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor envelopeColor READ envelopeColor WRITE setEnvelopeColor)
    Q_PROPERTY(QColor levelColor READ levelColor WRITE setLevelColor)

public:
    static const QPointF NULL_POINTF;
    // The length of a sustained note's hold, in pixels.
    static constexpr int kHoldPixels = 64;

    explicit OPLEnvelopeDisplayWidget(QWidget* parent = nullptr);

    // Not owned: the caller keeps the settings alive while they are shown. Null draws an empty frame.
    void setSettings(const OPLEnvelopeSettings* settings);

    // The ends of attack, decay, hold (or release of a percussive envelope) and release, in units of the
    // widget's height with y running down from full level (0) to silence (1); NULL_POINTF where a
    // segment does not exist.
    QList<QPointF> getPoints() const;

    const QColor& backgroundColor() const { return m_backgroundColor; }
    const QColor& borderColor() const { return m_borderColor; }
    const QColor& envelopeColor() const { return m_envelopeColor; }
    const QColor& levelColor() const { return m_levelColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    void setEnvelopeColor(const QColor& color) { m_envelopeColor = color; }
    void setLevelColor(const QColor& color) { m_levelColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const OPLEnvelopeSettings* m_settings = nullptr;
    QColor m_backgroundColor = Qt::white;
    QColor m_borderColor = Qt::gray;
    QColor m_envelopeColor = Qt::blue;
    QColor m_levelColor = Qt::gray;
};
