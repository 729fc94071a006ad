// The rack tests' fixture: the shown main window with its rack over a project of a few channels, and the
// small files a drop brings.
#pragma once

#include "WindowTest.h"

#include "model/Note.h"
#include "ui/rack/ChannelWidget.h"
#include "ui/rack/ChannelsWidget.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Track;

class RackTest : public WindowTest
{
protected:
    // The shown window on an empty project with `channels` Tone channels named "Channel 1"...; the rack
    // rebuilt from it.
    void openRack(int channels);
    ChannelsWidget& rack();
    ChannelWidget& row(int index);
    // The channel's track in the front pattern, created when missing.
    Track& track(int channel);
    // Presses the row's name button as a user does (press and release), with the modifiers held.
    void pressName(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Triggers the row's context-menu entry of that text.
    void trigger(int index, const QString& text);
    QAction* action(int index, const QString& text);
    // Runs `answer` on the next modal dialog that opens (from a timer), then the caller's action.
    void answerNextDialog(const std::function<void(QWidget*)>& answer);

    // Files in a folder of the test's own.
    QString writeOPN(const QString& name);
    QString writeMIDI(const QString& name, const QList<Note>& notes);
    QString path(const QString& name) const { return folder.filePath(name); }
    // A "text/uri-list" as file managers send it.
    static QMimeData* uriList(const QStringList& paths);
    // Drops the data on the widget as a drag and drop does.
    static void drop(QWidget* target, QMimeData* data);

    QTemporaryDir folder;
};
