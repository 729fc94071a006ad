// The "Media Player" window: plays VGM files and raw PCM sample files from a playlist on the
// application's playback device.
#ifndef PLAYER_H
#define PLAYER_H

#include "ui/common/EditContext.h"
#include "ui/player/PlaylistItem.h"
#include "ui/player/PlaylistTableModel.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QTimer>

namespace Ui {
class Player;
}

class Player : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:
    Player(QWidget* parent, EditContext* context);
    ~Player() override;

    // The VGM stream that plays a raw PCM file (empty samples when it cannot be read).
    static QByteArray pcmToVgm(const QString& path);
    // The playlist entries of the two kinds of file, made when a file is added.
    static PlaylistItem getVGMPlaylistItem(const QString& path);
    static PlaylistItem getPCMPlaylistItem(const QString& path);
    // "m:ss/m:ss" of a position and a length in samples; minutes grow without an hours field.
    static QString positionText(qint64 position, qint64 length);

    // The transport, as its buttons work it.
    void prev();
    void playPause();
    void stop();
    void next();
    // Starts entry i (0 <= i < number of entries).
    void play(int i);

    // Replaces the playlist (replace) or extends it with the .vgm and .pcm files among paths.
    void openFiles_(const QList<QString>& paths, bool replace);

    int currentIndex() const { return index; }
    bool isPlaying() const { return playing; }
    bool isPaused() const { return paused; }
    const QList<PlaylistItem>& entries() const { return playlist; }

public Q_SLOTS:
    void openFiles();
    void openFolder();
    void addFiles();
    void addFolder();
    void itemDoubleClicked(const QModelIndex& index);
    // The position display, every 33 ms while playing.
    void frame();
    // The device stopped, whoever stopped it.
    void vellophoneStopped();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showPlayState();
    // The file or folder dialogs; an empty result is a cancel.
    QStringList chooseFiles(const QString& title);
    QStringList chooseFolder(const QString& title);

    Ui::Player* ui;
    QList<PlaylistItem> playlist;
    PlaylistTableModel model;
    int index = -1;
    bool playing = false;
    bool paused = false;
    QTimer timer;
};

#endif
