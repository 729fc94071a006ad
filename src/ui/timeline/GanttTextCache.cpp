/*
 * Keeps laid-out texts in two tables, whole ones by string and cut ones by width and string, both
 * for a single font at a time; a request lays out only what is not there yet.
 */
#include "ui/timeline/GanttTextCache.h"

#include <QFontMetrics>
#include <QTransform>

void GanttTextCache::check(const QFont& font)
{
    if (font != m_font || m_texts.size() + m_elidedTexts.size() >= kMaxTexts) {
        m_texts.clear();
        m_elidedTexts.clear();
        m_font = font;
    }
}

QStaticText GanttTextCache::laidOut(const QString& string, const QFont& font)
{
    QStaticText text(string);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
    return text;
}

// The reference holds only until the next call, which may empty or grow the table.
const QStaticText& GanttTextCache::text(const QString& string, const QFont& font)
{
    check(font);
    auto it = m_texts.find(string);
    if (it == m_texts.end())
        it = m_texts.insert(string, laidOut(string, font));
    return it.value();
}

const QStaticText& GanttTextCache::elidedText(const QString& string, int width, const QFont& font)
{
    check(font);
    const QPair<int, QString> key(width, string);
    auto it = m_elidedTexts.find(key);
    if (it == m_elidedTexts.end())
        it = m_elidedTexts.insert(key, laidOut(QFontMetrics(font).elidedText(string, Qt::ElideRight, width), font));
    return it.value();
}
