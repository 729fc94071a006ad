/*
 * Draws a scrollable column of patterns, each row with a number, a name and a light that is lit
 * while the play position is close to an item in one of the pattern's enabled channels. A full
 * paint draws everything and a partial one just the lights, so scrolling asks for a full paint
 * while a new position needs only update(). Painting and hit testing share m_scroll, m_rowHeight
 * and m_rows through the row helpers. Menu actions work on the row stored when the menu was opened
 * and, like renaming, reach the undo stack through push().
 */
#include "ui/playlist/PlaylistPatternsWidget.h"

#include "commands/PatternCommands.h"
#include "device/Application.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/common/EditContext.h"

#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnWidth = 128;
// The light: a strip this wide at the right end of the name box.
constexpr int kLightWidth = 8;
constexpr int kTextInset = 4;

} // namespace

PlaylistPatternsWidget::PlaylistPatternsWidget(QWidget* parent, EditContext* context)
    : GanttLeftWidget(parent)
    , EditContextUser(context)
    , m_menu(tr("Context menu"))
    , m_moveUpAction(QStringLiteral("Move up"))
    , m_moveDownAction(QStringLiteral("Move down"))
    , m_duplicateAction(QStringLiteral("Duplicate"))
    , m_insertAction(QStringLiteral("Insert new"))
    , m_deleteAction(QStringLiteral("Delete"))
    , m_ledColor(Qt::green)
{
    m_menu.addAction(&m_moveUpAction);
    m_menu.addAction(&m_moveDownAction);
    m_menu.addSeparator();
    m_menu.addAction(&m_duplicateAction);
    m_menu.addAction(&m_insertAction);
    m_menu.addSeparator();
    m_menu.addAction(&m_deleteAction);
    setMinimumWidth(kColumnWidth);
    setMaximumWidth(kColumnWidth);
    // Makes Qt emit customContextMenuRequested, which is connected below, for a context menu
    // request.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Patterns"));
    // The same text as lightsDescription() gives with nothing lit, so the first update announces
    // nothing unless a light is on.
    setAccessibleDescription(tr("Off"));
    connect(&m_moveUpAction, &QAction::triggered, this, &PlaylistPatternsWidget::moveUpTriggered);
    connect(&m_moveDownAction, &QAction::triggered, this, &PlaylistPatternsWidget::moveDownTriggered);
    connect(&m_duplicateAction, &QAction::triggered, this, &PlaylistPatternsWidget::duplicateTriggered);
    connect(&m_insertAction, &QAction::triggered, this, &PlaylistPatternsWidget::insertTriggered);
    connect(&m_deleteAction, &QAction::triggered, this, &PlaylistPatternsWidget::deleteTriggered);
    connect(this, &QWidget::customContextMenuRequested, this, &PlaylistPatternsWidget::contextMenuRequested);
}

void PlaylistPatternsWidget::doUpdate(float position)
{
    // Stored first, because the description below is worked out from it.
    m_position = position;
    // A flash lasts a frame or two: a screen reader hears it through the description, which changes
    // (and is announced) only when the set of lit lights does.
    const QString description = lightsDescription();
    if (description != accessibleDescription())
        setAccessibleDescription(description);
    update();
}

// Rows count from 0 and the fallback names from 1: row 0 without a name, or without a pattern, is
// "Pattern 1".
QString PlaylistPatternsWidget::patternName(int row) const
{
    // The const overload: a paint or a description never creates a pattern.
    const Project* project = application() ? &application()->project() : nullptr;
    const Pattern* pattern = project ? project->getPattern(row) : nullptr;
    const QString name = pattern ? pattern->name() : QString();
    return name.isEmpty() ? QStringLiteral("Pattern %1").arg(row + 1) : name;
}

QString PlaylistPatternsWidget::lightsDescription() const
{
    // Fetched once for all rows. The map is walked in ascending key order, so the same set of
    // lights yields the same text and the comparison in doUpdate() holds.
    const QMap<int, float> active = activePatterns();
    QStringList lit;
    for (auto it = active.cbegin(); it != active.cend(); ++it) {
        if (isLit(it.key(), active))
            lit.append(patternName(it.key()));
    }
    return lit.isEmpty() ? tr("Off") : tr("On: %1").arg(lit.join(QStringLiteral(", ")));
}

int PlaylistPatternsWidget::length() const
{
    return m_rowHeight * m_rows;
}

float PlaylistPatternsWidget::getScrollPercentage()
{
    // With 600 pixels of rows in a height of 400 the range is 200, and a scroll of 50 gives 0.25.
    // When all rows fit, returning 0 also avoids a division by zero.
    const int range = length() - height();
    return range <= 0 ? 0.0f : static_cast<float>(m_scroll) / range;
}

void PlaylistPatternsWidget::setScrollPercentage(float percentage)
{
    // The inverse of getScrollPercentage(), so the value is a fraction from 0 to 1: 0.25 of a
    // range of 200 is 50 pixels. When all rows fit, the scroll becomes 0.
    m_scroll = static_cast<int>(percentage * std::max(0, length() - height()));
    setNeedsFullPaint();
    update();
}

void PlaylistPatternsWidget::scrollBy(int pixels)
{
    // The sum is stored as it is; keeping it between 0 and length() - height() is up to the
    // caller.
    m_scroll += pixels;
    setNeedsFullPaint();
    update();
}

void PlaylistPatternsWidget::setRows(int rows)
{
    // Requests no repaint, and neither does setRowHeight(); rows drawn earlier stay until the next
    // full paint.
    m_rows = std::max(0, rows);
}

void PlaylistPatternsWidget::setRowHeight(int height)
{
    // At least 1, because the row helpers divide by it.
    m_rowHeight = std::max(1, height);
}

// With a scroll of 50 and rows 20 high, first is 2 and its top lies at -10, so y = 15 gives 2 + 25
// / 20 = row 3. The result can lie beyond the last row, so callers have to check it.
int PlaylistPatternsWidget::rowAt(int y) const
{
    const int first = m_scroll / m_rowHeight;
    return first + (y - (first * m_rowHeight - m_scroll)) / m_rowHeight;
}

int PlaylistPatternsWidget::firstVisibleRow() const
{
    return std::max(0, m_scroll / m_rowHeight);
}

int PlaylistPatternsWidget::lastVisibleRow() const
{
    // The height is rounded up to whole rows, plus one for a row cut off at the top: a height of
    // 100 with rows of 20 gives 6. Scrolled by 50, rows 2 to 7 are drawn, and row 7 starts at 90.
    // With no rows the result is -1 and the paint loops do not run.
    const int shown = (height() + m_rowHeight - 1) / m_rowHeight + 1;
    return std::min(m_rows - 1, firstVisibleRow() + shown - 1);
}

int PlaylistPatternsWidget::rowTop(int row) const
{
    return row * m_rowHeight - m_scroll;
}

// Keys are pattern rows and values the times at which those patterns start. The map is empty
// outside song mode, which turns all lights off.
QMap<int, float> PlaylistPatternsWidget::activePatterns() const
{
    if (!application() || application()->project().playMode() != Project::SONG)
        return {};
    return application()->project().playlist().activePatternsAtTime(m_position);
}

// Looks up the active patterns on each call; loops over rows fetch the map once and use the other
// overload.
bool PlaylistPatternsWidget::isLit(int row) const
{
    return isLit(row, activePatterns());
}

bool PlaylistPatternsWidget::isLit(int row, const QMap<int, float>& active) const
{
    if (!application())
        return false;
    const Project& project = application()->project();
    const auto start = active.constFind(row);
    if (start == active.cend())
        return false;
    const Pattern* pattern = project.getPattern(row);
    if (!pattern)
        return false;
    // The position within the pattern: at 18, a pattern that started at 16 is at 2. Items up to
    // LIGHT_BEATS before or after that point light the row.
    const float local = m_position - start.value();
    const QList<int> channels = pattern->activeTracksAtTime(local);
    for (int channel : channels) {
        // The range is tested first because at() must not be given an index outside the list. A
        // disabled channel lights nothing.
        if (channel < 0 || channel >= project.channelCount() || !project.channels().at(channel).enabled())
            continue;
        const Track* track = pattern->getTrack(channel);
        if (!track)
            continue;
        for (const Track::Item* item : track->items()) {
            if (std::fabs(item->time() - local) <= LIGHT_BEATS)
                return true;
        }
    }
    return false;
}

void PlaylistPatternsWidget::paintFull(QPaintEvent*)
{
    // Boxes on whole pixels need no antialiasing; the texts keep theirs.
    QPainter painter(this);
    const QFont font = painter.font();
    const QColor background = palette().color(backgroundRole());
    const QColor foreground = palette().color(foregroundRole());
    // The frame has to stand out from the background, so it is darker on a light palette and
    // lighter on a dark one.
    const QColor frame = background.lightness() > 96 ? background.darker(200) : background.lighter(150);
    const int h = m_rowHeight;
    const int w = width();
    const QMap<int, float> active = activePatterns();
    for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row) {
        const int top = rowTop(row);
        // Both corners belong to the rectangle, so a box reaches into the top line of the next row
        // and neighbouring frames overlap without a gap.
        const QRect numberBox(QPoint(0, top), QPoint(h, top + h));
        painter.setPen(frame);
        painter.setBrush(background);
        painter.drawRect(numberBox);
        // Right-aligned against the box's right inset.
        const QStaticText& number = m_texts.text(QString::number(row + 1), font);
        // With h = 20 the number ends at x = 15 however many digits it has.
        painter.setPen(foreground);
        painter.drawStaticText(QPointF(numberBox.right() + 1 - 6 - number.size().width(), top + kTextInset), number);

        // With h = 20 and w = 128 the box runs from x = 20 to 126, 107 pixels. The name starts at
        // 24 and gets 107 - 4 - 8 - 4 = 91 of them, which ends before the light at 118.
        const QRect nameBox(QPoint(h, top), QPoint(w - 2, top + h));
        painter.setPen(frame);
        painter.drawRect(nameBox);
        const QString name = patternName(row);
        // Long names stop short of the light instead of running under it.
        const int room = nameBox.width() - kTextInset - kLightWidth - 4;
        painter.setPen(foreground);
        painter.drawStaticText(nameBox.topLeft() + QPoint(kTextInset, kTextInset),
                               m_texts.elidedText(name, room, font));

        // An unlit light is still drawn, in a darker shade of the same colour.
        const QColor light = isLit(row, active) ? m_ledColor : m_ledColor.darker(200);
        painter.setPen(light.darker(200));
        painter.setBrush(light);
        painter.drawRect(QRect(QPoint(w - 10, top), QPoint(w - 2, top + h)));
    }
}

void PlaylistPatternsWidget::paintPartial(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = m_rowHeight;
    const int w = width();
    // The lights of the patterns sounding now; the others stay as the cached picture has them.
    const QMap<int, float> active = activePatterns();
    for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row) {
        const int top = rowTop(row);
        // Drawn for each visible row in either state, so a light that has just gone off is painted
        // dark again. Position and colours have to match those in paintFull().
        const QColor light = isLit(row, active) ? m_ledColor : m_ledColor.darker(200);
        painter.setPen(light.darker(200));
        painter.setBrush(light);
        painter.drawRect(QRect(QPoint(w - 10, top), QPoint(w - 2, top + h)));
    }
}

void PlaylistPatternsWidget::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0 || row >= m_rows)
        return;
    // Only Shift alone opens the rename dialog; Ctrl+Shift counts as a plain click.
    if (event->modifiers() != Qt::ShiftModifier) {
        // The signal carries the number as displayed, so row 0 is reported as 1.
        emit patternClicked(row + 1);
        return;
    }
    if (!application())
        return;
    Pattern* pattern = application()->project().getPattern(row);
    bool accepted = false;
    const QString name = QInputDialog::getText(this, tr("Change Pattern Name"), tr("Pattern name:"),
                                               QLineEdit::Normal, pattern->name(), &accepted);
    if (!accepted)
        return;
    // The dialog ran an event loop: the project may have changed under it.
    push([this, row, name](CommandHost* host) {
        return new SetPatternNameCommand(host, *application()->project().getPattern(row), name);
    });
}

void PlaylistPatternsWidget::contextMenuRequested(const QPoint& point)
{
    const int row = rowAt(point.y());
    if (row < 0 || row >= m_rows)
        return;
    // The actions' signals carry no row, and they fire while exec() is still running, so the row
    // has to be stored before it.
    m_menuRow = row;
    m_menu.exec(mapToGlobal(point));
}

// Takes a function that makes the command, not the command itself, so nothing is created when
// there is no host to run it.
void PlaylistPatternsWidget::push(const std::function<QUndoCommand*(CommandHost*)>& make)
{
    CommandHost* host = commandHost();
    if (!host)
        return;
    pushCommand(make(host));
}

void PlaylistPatternsWidget::moveUpTriggered()
{
    // Like the handlers below, uses the row stored by contextMenuRequested(), which accepts only 0
    // to m_rows - 1. The lambda gets a copy.
    const int row = m_menuRow;
    push([row](CommandHost* host) { return new MovePatternUpCommand(host, row); });
}

void PlaylistPatternsWidget::moveDownTriggered()
{
    const int row = m_menuRow;
    push([row](CommandHost* host) { return new MovePatternDownCommand(host, row); });
}

void PlaylistPatternsWidget::duplicateTriggered()
{
    const int row = m_menuRow;
    push([row](CommandHost* host) { return new DuplicatePatternCommand(host, row); });
}

void PlaylistPatternsWidget::insertTriggered()
{
    const int row = m_menuRow;
    push([row](CommandHost* host) { return new InsertPatternCommand(host, row); });
}

void PlaylistPatternsWidget::deleteTriggered()
{
    const int row = m_menuRow;
    push([row](CommandHost* host) { return new DeletePatternCommand(host, row); });
}
