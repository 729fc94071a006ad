#pragma once

#include "ui/common/DamageWidget.h"

#include <QColor>
#include <QList>

// The on-screen piano keyboard of the FM patch editor. The mouse plays keys; keys from elsewhere (a MIDI
// keyboard) are shown through pressKey/releaseKey without a signal. The octave headers scroll by octaves.
// The accessible description names the held keys ("Held: A4, E5", or "No key held").
class PianoWidget : public DamageWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor)
    Q_PROPERTY(QColor whiteKeyColor READ whiteKeyColor WRITE setWhiteKeyColor)
    Q_PROPERTY(QColor blackKeyColor READ blackKeyColor WRITE setBlackKeyColor)
    Q_PROPERTY(QColor activeKeyColor READ activeKeyColor WRITE setActiveKeyColor)
    Q_PROPERTY(QColor headerColor READ headerColor WRITE setHeaderColor)
    Q_PROPERTY(QColor headerTextColor READ headerTextColor WRITE setHeaderTextColor)

public:
    static const QList<int> WHITE_KEY_INTERVALS;
    static const QList<int> BLACK_KEY_INTERVALS;
    static constexpr int HEADER_HEIGHT = 24;
    static constexpr int LOWEST_KEY = 0;
    static constexpr int HIGHEST_KEY = 127;

    explicit PianoWidget(QWidget* parent = nullptr);

    void pressKey(int key);
    void releaseKey(int key);
    // The key under a point, for the widget's current height and first octave.
    int keyAt(const QPoint& point) const;
    // The same for any height and first octave.
    static int keyAt(const QPoint& point, int height, int firstOctave);

    int firstOctave() const { return m_firstOctave; }
    const QList<int>& heldKeys() const { return m_heldKeys; }

    const QColor& outlineColor() const { return m_outlineColor; }
    const QColor& whiteKeyColor() const { return m_whiteKeyColor; }
    const QColor& blackKeyColor() const { return m_blackKeyColor; }
    const QColor& activeKeyColor() const { return m_activeKeyColor; }
    const QColor& headerColor() const { return m_headerColor; }
    const QColor& headerTextColor() const { return m_headerTextColor; }
    void setOutlineColor(const QColor& color) { m_outlineColor = color; }
    void setWhiteKeyColor(const QColor& color) { m_whiteKeyColor = color; }
    void setBlackKeyColor(const QColor& color) { m_blackKeyColor = color; }
    void setActiveKeyColor(const QColor& color) { m_activeKeyColor = color; }
    void setHeaderColor(const QColor& color) { m_headerColor = color; }
    void setHeaderTextColor(const QColor& color) { m_headerTextColor = color; }

signals:
    void keyPressed(char key, int velocity);
    void keyReleased(char key);

protected:
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Geometry {
        explicit Geometry(int height);
        int whiteWidth;
        int octaveWidth;
        int blackWidth;
        int blackHeight;
        int blackLeft[5];
    };

    void setFirstOctave(int octave);
    void describeHeldKeys();
    int visibleOctaves(const QRect& area) const;
    void drawHeader(QPainter& painter, const Geometry& g, int octave, int x0) const;
    void drawKey(QPainter& painter, const Geometry& g, int key, int octaves) const;

    int m_firstOctave = 2;
    QList<int> m_heldKeys;
    // The key the mouse holds down, -1 for none: the release lets go of this one wherever the pointer is.
    int m_mouseKey = -1;
    QColor m_outlineColor = Qt::gray;
    QColor m_whiteKeyColor = Qt::white;
    QColor m_blackKeyColor = Qt::black;
    QColor m_activeKeyColor = QColor(255, 192, 192, 255);
    QColor m_headerColor = Qt::gray;
    QColor m_headerTextColor = Qt::black;
};
