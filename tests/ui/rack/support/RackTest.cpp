/*
 * Sets up a rack over a fresh project and drives it through real Qt events, so tests exercise the
 * same handlers a user does. openRack has to run first, because the row, menu and click helpers
 * look up live widgets on every call instead of keeping pointers. The file writers produce input
 * that uriList wraps and drop delivers.
 */
#include "RackTest.h"

#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui_ChannelWidget.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>

void RackTest::openRack(int channels)
{
    shownWindow();
    window().loadEmptyTemplate();
    // Index 0 is removed until none are left, since later channels move down.
    while (project().channelCount() > 0)
        project().removeChannel(0);
    for (int index = 0; index < channels; ++index)
        project().addChannel();
    // Clearing comes after the setup edits, so a test's undo count starts at zero.
    undoStack().clear();
    // A failure here leaves only this function; the calling test still runs on.
    ASSERT_NE(window().channelRack(), nullptr);
    rack().rebuild();
    window().doUpdate();
}

ChannelsWidget& RackTest::rack()
{
    return *window().channelRack();
}

ChannelWidget& RackTest::row(int index)
{
    return *rack().rows().at(index);
}

Track& RackTest::track(int channel)
{
    return *project().getFrontPattern()->getTrack(channel);
}

void RackTest::pressName(int index, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(row(index).form()->pushButton, Qt::LeftButton, modifiers);
}

QAction* RackTest::action(int index, const QString& text)
{
    for (QAction* candidate : row(index).contextMenu()->actions()) {
        if (candidate->text() == text)
            return candidate;
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

void RackTest::trigger(int index, const QString& text)
{
    if (QAction* entry = action(index, text))
        entry->trigger();
}

// Call this before the action that opens the dialog, because a modal loop would block the caller
// while still letting the timer fire.
void RackTest::answerNextDialog(const std::function<void(QWidget*)>& answer)
{
    // Owned by the application, so a timer whose dialog never came goes with it.
    auto* timer = new QTimer(app.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before answering, so an answer that runs its own event loop cannot be
            // entered again by the next tick.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

QString RackTest::writeOPN(const QString& name)
{
    FMChannelSettings settings;
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BSON::encodeSettings(&settings));
    return file.fileName();
}

QString RackTest::writeMIDI(const QString& name, const QList<Note>& notes)
{
    Track source;
    float time = 0;
    for (const Note& note : notes) {
        source.addItem(time, note);
        // Notes are laid end to end: durations 1 and 0.5 start at 0 and 1, and a third would start
        // at 1.5.
        time += note.duration();
    }
    MIDIFile midi;
    MIDI::fromTrack(source, midi, 480);
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(midi.encode());
    return file.fileName();
}

QMimeData* RackTest::uriList(const QStringList& paths)
{
    QByteArray text;
    for (const QString& file : paths)
        text += QUrl::fromLocalFile(file).toEncoded() + "\r\n";
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), text);
    return data;
}

// Takes ownership of the data, which must be heap allocated and not used afterwards.
void RackTest::drop(QWidget* target, QMimeData* data)
{
    const QPointF point(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    // Both events only point at the data, so it has to outlive them.
    delete data;
}
