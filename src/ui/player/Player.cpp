/*
 * Keeps a playlist of VGM and PCM files and plays one entry at a time on the application's device.
 * Whatever is opened, added or dropped ends in openFiles_, which turns paths into rows by their
 * suffix. play() reads the chosen file afresh, wraps PCM as a VGM stream and hands it to the
 * device. The transport state is the flags playing and paused, not set together, and index, the
 * current row. The timer drives frame() during playback, so code that ends playback calls frame()
 * once more to bring the display up to date.
 */
#include "ui/player/Player.h"

#include "device/Application.h"
#include "device/Vellophone.h"
#include "settings/VellophoneStudio.h"
#include "model/Timing.h"
#include "ui/common/Drops.h"
#include "ui/player/MediaFiles.h"
#include "ui_Player.h"
#include "vgm/GD3.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStyle>

namespace {

constexpr int kFrameMs = 33;
constexpr int kLengthColumnWidth = 64;
constexpr int kRowHeight = 16;
// Widened before the multiplication, so sample arithmetic based on it is done in 64 bits.
constexpr qint64 kSamplesPerMinute = qint64(Timing::kSampleRateHz) * 60;

// Lower case lets "SONG.VGM" pass as "vgm"; only the part after the last dot counts.
QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

Player::Player(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , ui(new Ui::Player)
    , model(this, playlist)
{
    ui->setupUi(this);
    setAcceptDrops(true);

    ui->openButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->prevButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    ui->stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    ui->nextButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    showPlayState();

    QTableView* table = ui->playlistTableView;
    table->setModel(&model);
    // Needs the model set first, as the header has no columns before that. This call covers all
    // columns, so the exception for column 3 has to follow it.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(3, kLengthColumnWidth);
    table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->verticalHeader()->hide();
    // The window takes the drops, also those of its own rows.
    table->setAcceptDrops(false);

    connect(ui->actionOpenFiles, &QAction::triggered, this, &Player::openFiles);
    connect(ui->actionOpenFolder, &QAction::triggered, this, &Player::openFolder);
    connect(ui->actionAddFiles, &QAction::triggered, this, &Player::addFiles);
    connect(ui->actionAddFolder, &QAction::triggered, this, &Player::addFolder);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->openButton, &QToolButton::clicked, this, &Player::openFiles);
    connect(ui->addButton, &QToolButton::clicked, this, &Player::addFiles);
    connect(ui->prevButton, &QToolButton::clicked, this, &Player::prev);
    connect(ui->playButton, &QToolButton::clicked, this, &Player::playPause);
    connect(ui->stopButton, &QToolButton::clicked, this, &Player::stop);
    connect(ui->nextButton, &QToolButton::clicked, this, &Player::next);
    connect(table, &QTableView::doubleClicked, this, &Player::itemDoubleClicked);
    // Through the application, which follows its device across every re-setup of the settings.
    connect(application(), &Application::stopped, this, &Player::vellophoneStopped);
    timer.setInterval(kFrameMs);
    connect(&timer, &QTimer::timeout, this, &Player::frame);
}

Player::~Player()
{
    delete ui;
}

// ------------------------------------------------------------------------------------------------ entries

QByteArray Player::pcmToVgm(const QString& path)
{
    return MediaFiles::wrapPCM(MediaFiles::readFile(path).bytes);
}

// Makes an entry even for a file that cannot be played, with the reason stored in it. A read error
// takes precedence, because the empty bytes it comes with would otherwise be reported as not being
// a VGM file.
PlaylistItem Player::getVGMPlaylistItem(const QString& path)
{
    const MediaFiles::FileContents file = MediaFiles::readFile(path);
    QString error = file.error;
    if (error.isEmpty())
        error = MediaFiles::vgmProblem(file.bytes);
    const GD3 tag = GD3::parseGd3(file.bytes);
    // Whole seconds, rounded down: a tune shorter than a second gets length 0, which frame()
    // handles separately.
    const qint64 seconds = MediaFiles::totalSamples(file.bytes) / quint32(Timing::kSampleRateHz);
    // An untagged file would be a blank row but for its length: it goes by its file's name instead.
    const QString title = tag.title().trimmed().isEmpty() ? QFileInfo(path).fileName() : tag.title();
    return PlaylistItem(path, title, tag.author(), tag.game(), int(seconds), error);
}

// Looks only at the file's size, without reading it, since raw samples have no header or tag. The
// limits and texts mirror those of readFile, which checks again when the entry is played.
PlaylistItem Player::getPCMPlaylistItem(const QString& path)
{
    const QFileInfo info(path);
    QString error;
    if (!info.isFile() || !info.isReadable())
        error = QStringLiteral("cannot be read");
    else if (info.size() == 0)
        error = QStringLiteral("is empty");
    else if (info.size() > MediaFiles::kMaxFileBytes)
        error = QStringLiteral("is larger than 64 MiB");
    const qint64 size = info.isFile() ? info.size() : 0;
    // One byte is one sample, so size over rate is the length: 441,000 bytes at 44,100 Hz make 10
    // seconds.
    return PlaylistItem(path, info.fileName(), QString(), QString(), int(size / Timing::kSampleRateHz), error);
}

QString Player::positionText(qint64 position, qint64 length)
{
    const auto part = [](qint64 samples) {
        // Minutes are not split into hours, and seconds are padded to two digits. At 44,100 Hz,
        // 2,866,500 samples are 65 seconds and read "1:05".
        return QStringLiteral("%1:%2")
            .arg(samples / kSamplesPerMinute)
            .arg((samples / Timing::kSampleRateHz) % 60, 2, 10, QLatin1Char('0'));
    };
    return part(position) + QLatin1Char('/') + part(length);
}

void Player::openFiles_(const QList<QString>& paths, bool replace)
{
    if (replace)
        model.clear();
    for (const QString& path : paths) {
        // Folders are passed over even when named like a file, say "set.vgm"; callers that want
        // their contents expand them first. Files with other suffixes are left out without a
        // message.
        if (QFileInfo(path).isDir())
            continue;
        const QString suffix = suffixOf(path);
        if (suffix == QLatin1String("vgm"))
            model.insertRow(getVGMPlaylistItem(path));
        else if (suffix == QLatin1String("pcm"))
            model.insertRow(getPCMPlaylistItem(path));
    }
}

QStringList Player::chooseFiles(const QString& title)
{
    return QFileDialog::getOpenFileNames(this, title, QString(), QStringLiteral("VGM files (*.vgm);;PCM files (*.pcm)"),
                                         nullptr, QFileDialog::DontUseNativeDialog);
}

QStringList Player::chooseFolder(const QString& title)
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, title, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled dialog and an empty folder both give an empty list. Only the folder's direct
    // entries are returned, and openFiles_ skips the subfolders among them.
    return folder.isEmpty() ? QStringList() : MediaFiles::listFolder(folder);
}

void Player::openFiles()
{
    const QStringList paths = chooseFiles(QStringLiteral("Open files"));
    // Without this test, cancelling the dialog would clear the playlist, as replace is true.
    if (!paths.isEmpty())
        openFiles_(paths, true);
}

void Player::addFiles()
{
    const QStringList paths = chooseFiles(QStringLiteral("Add files"));
    if (!paths.isEmpty())
        openFiles_(paths, false);
}

void Player::openFolder()
{
    const QStringList paths = chooseFolder(QStringLiteral("Open folder"));
    if (!paths.isEmpty())
        openFiles_(paths, true);
}

void Player::addFolder()
{
    const QStringList paths = chooseFolder(QStringLiteral("Add folder"));
    if (!paths.isEmpty())
        openFiles_(paths, false);
}

// ---------------------------------------------------------------------------------------------- transport

void Player::play(int i)
{
    // Checked before anything changes, so a bad row leaves the current playback alone.
    if (i < 0 || i >= playlist.size())
        return;
    const QString path = playlist.at(i).path();
    const Vellophone_Studio::Profile profile = Vellophone_Studio::profileFromSettings();

    // The bytes on disk now: the file may have changed since it was added.
    const MediaFiles::FileContents file = MediaFiles::readFile(path);
    QString error = file.error;
    QByteArray stream;
    if (error.isEmpty()) {
        if (suffixOf(path) == QLatin1String("pcm")) {
            stream = MediaFiles::wrapPCM(file.bytes);
        } else {
            error = MediaFiles::vgmProblem(file.bytes);
            stream = file.bytes;
        }
    }

    // Set before the outcome is known, so a failed entry becomes the current one too: after row 3
    // fails, next() tries row 4 and not row 3 again.
    index = i;
    ui->playlistTableView->selectionModel()->select(model.index(i, 0), QItemSelectionModel::ClearAndSelect);

    if (error.isEmpty()) {
        application()->ignoreVLTime(true);
        Vellophone* device = application()->vellophone();
        device->play(stream, profile, 0, 0, false);
        // The device says why on standard error when it rejects a stream we could not fault.
        if (!device->isPlaying())
            error = QStringLiteral("could not be played");
    }

    // Done on success as well, so that the empty text replaces an error left by an earlier
    // attempt.
    model.setError(i, error);
    if (!error.isEmpty()) {
        // A file that cannot play is no reason to go on with the one before.
        const bool wasOurs = playing || paused;
        // The flags are cleared before the device is told to stop, which is why wasOurs had to be
        // taken first. If neither was set, the device is not stopped from here.
        playing = false;
        paused = false;
        if (wasOurs)
            application()->vellophone()->stop();
        timer.stop();
        showPlayState();
        frame();
        return;
    }

    playing = true;
    paused = false;
    showPlayState();
    timer.start();
}

void Player::playPause()
{
    // Three states: playing turns to paused, paused resumes where it was, and with neither flag
    // set the first row starts, whatever index or the selection says.
    if (playing) {
        paused = true;
        playing = false;
        application()->vellophone()->pause();
        timer.stop();
    } else if (paused) {
        paused = false;
        playing = true;
        application()->vellophone()->play();
        timer.start();
    } else if (!playlist.isEmpty()) {
        play(0);
    }
    showPlayState();
}

void Player::stop()
{
    playing = false;
    paused = false;
    // Back to the first row, so next() then plays the second one. vellophoneStopped, in contrast,
    // leaves index where it is.
    index = 0;
    application()->vellophone()->stop();
    showPlayState();
    timer.stop();
    frame();
}

void Player::prev()
{
    if (index >= 1)
        play(index - 1);
}

void Player::next()
{
    // No wrap at the end, and on an empty list the bound is -1, so nothing is played.
    if (index < playlist.size() - 1)
        play(index + 1);
}

void Player::itemDoubleClicked(const QModelIndex& modelIndex)
{
    if (!modelIndex.isValid())
        return;
    const int row = modelIndex.row();
    play(row);
    ui->playlistTableView->selectRow(row);
}

void Player::vellophoneStopped()
{
    // Runs for any stop the application reports, a song's end included. It does not start the
    // following entry, but index is kept, so next() goes on from the one that ended.
    playing = false;
    paused = false;
    showPlayState();
    timer.stop();
    frame();
}

void Player::showPlayState()
{
    // The button shows what a click will do, not the current state, so paused and stopped look the
    // same.
    ui->playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    const QString name = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    ui->playButton->setAccessibleName(name);
    ui->playButton->setToolTip(name);
}

void Player::frame()
{
    // index is not adjusted when the list is replaced, so it can lie beyond a shorter one.
    if (playlist.isEmpty() || index < 0 || index >= playlist.size())
        return;
    // Playlist lengths are whole seconds, while the device's position is used as samples; both
    // must be in samples for the label and the ratio.
    const qint64 length = qint64(playlist.at(index).length()) * Timing::kSampleRateHz;
    // May stop the device at the end of a song, and run this again from its stopped signal.
    const qint64 position = application()->vellophone()->position();
    // The stopped handler may have run in between; the entry is still the same.
    if (index < 0 || index >= playlist.size())
        return;
    ui->positionLabel->setText(positionText(position, length));
    QSlider* slider = ui->seekSlider;
    if (length == 0) {
        slider->setValue(slider->minimum());
    } else {
        // Capped because the length was rounded down: a song of 10.5 seconds has length 10, so at
        // 10.2 seconds the ratio would be 1.02.
        const double ratio = std::min(double(position) / double(length), 1.0);
        slider->setValue(int(ratio * slider->maximum()));
    }
}

// -------------------------------------------------------------------------------------------- window events

void Player::closeEvent(QCloseEvent* event)
{
    // The sub-window holds the player and deletes it; playback goes on. The sub-window closes its widget
    // first when it is closed by its frame; a close already under way returns at once.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    QMainWindow::closeEvent(event);
}

void Player::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that isn't accepted here never reaches dropEvent, so only file lists get that far.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void Player::dropEvent(QDropEvent* event)
{
    // Folders are expanded at every depth first, because openFiles_ would skip them. Dropped files
    // are added to the list and never replace it.
    const QStringList paths = MediaFiles::expandFolders(droppedFiles(event->mimeData()));
    openFiles_(paths, false);
    event->acceptProposedAction();
}
