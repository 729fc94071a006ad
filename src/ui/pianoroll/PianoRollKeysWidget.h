#pragma once

#include "ui/common/EditContext.h"
#include "ui/timeline/GanttLeftWidget.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QStringList>

class PCMChannelSettings;
class QPainter;

// The keyboard at the left of the piano roll, one key per row, key 0 at the bottom. A press plays the key
// (keyOn at velocity 100, keyOff on release); sounding keys show in the active colour. For a PCM channel
// each key that has a sample is labelled with the sample's name in the project's ROM.
class PianoRollKeysWidget : public GanttLeftWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor)
    Q_PROPERTY(QColor whiteKeyColor READ whiteKeyColor WRITE setWhiteKeyColor)
    Q_PROPERTY(QColor blackKeyColor READ blackKeyColor WRITE setBlackKeyColor)
    Q_PROPERTY(QColor activeKeyColor READ activeKeyColor WRITE setActiveKeyColor)

public:
    PianoRollKeysWidget(QWidget* parent, EditContext* context);

    void setRows(int rows) override;
    void setRowHeight(int height) override;
    int length() const override;
    float getScrollPercentage() override;
    void setScrollPercentage(float percentage) override;
    void scrollBy(int pixels) override;

    void pressKey(int key);
    void releaseKey(int key);
    // Null turns the sample names off. The settings belong to the channel; the roll clears this before
    // they can go.
    void setROMChannelSettings(const PCMChannelSettings* settings);

    const QList<int>& pressedKeys() const { return m_pressed; }
    int scrollPosition() const { return m_scroll; }
    // Puts the column at the editing area's own scroll position (pixels from the top).
    void setScrollPosition(int pixels);

    QColor outlineColor() const { return m_outlineColor; }
    void setOutlineColor(const QColor& color) { m_outlineColor = color; }
    QColor whiteKeyColor() const { return m_whiteKeyColor; }
    void setWhiteKeyColor(const QColor& color) { m_whiteKeyColor = color; }
    QColor blackKeyColor() const { return m_blackKeyColor; }
    void setBlackKeyColor(const QColor& color) { m_blackKeyColor = color; }
    QColor activeKeyColor() const { return m_activeKeyColor; }
    void setActiveKeyColor(const QColor& color) { m_activeKeyColor = color; }

signals:
    void keyOn(int key, int velocity);
    void keyOff(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;

private:
    // The y of the bottom edge of an octave in widget coordinates.
    int octaveBottom(int octave) const;
    QRect whiteKeyRect(int octave, int index) const;
    QRect blackKeyRect(int octave, int index) const;
    // The rectangle of a key by its number, white or black.
    QRect keyRect(int key) const;
    void drawWhiteKey(QPainter& painter, int key, bool active);
    void drawBlackKey(QPainter& painter, int key, bool active);
    void drawOctaveLabel(QPainter& painter, int key);
    // The ROM's sample names, read again only when the file changed.
    const QStringList& sampleNames();

    const PCMChannelSettings* m_romSettings = nullptr;
    int m_rows = 0;
    int m_scroll = 0;
    int m_rowHeight = 16;
    QList<int> m_pressed;
    // The key the last press sounded: released when the button goes up wherever the mouse is then.
    int m_mouseKey = -1;
    QColor m_outlineColor = Qt::gray;
    QColor m_whiteKeyColor = Qt::white;
    QColor m_blackKeyColor = Qt::black;
    QColor m_activeKeyColor = QColor(255, 192, 192);
    QString m_namesPath;
    QDateTime m_namesModified;
    QStringList m_names;
};
