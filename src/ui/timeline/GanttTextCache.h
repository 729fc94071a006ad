#pragma once

#include <QFont>
#include <QHash>
#include <QPair>
#include <QStaticText>
#include <QString>

// Texts laid out once for the timeline's painters. Shaping a text costs more than drawing it, and a ruler
// or a row column draws the same few texts (bar numbers, marker names, pattern names) at every full paint.
class GanttTextCache
{
public:
    // The text laid out in font, for QPainter::drawStaticText (which places its top left corner).
    const QStaticText& text(const QString& string, const QFont& font);
    // The text cut with an ellipsis to at most width pixels, laid out in font.
    const QStaticText& elidedText(const QString& string, int width, const QFont& font);

private:
    // Starts afresh when the font changed or the cache grew too big.
    void check(const QFont& font);
    static QStaticText laidOut(const QString& string, const QFont& font);

    // A song scrolled end to end shows thousands of bar numbers: past this many the cache starts afresh.
    static constexpr int kMaxTexts = 1024;

    QFont m_font;
    QHash<QString, QStaticText> m_texts;
    QHash<QPair<int, QString>, QStaticText> m_elidedTexts;
};
