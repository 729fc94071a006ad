// The project's files as a user handles them in the main window: templates under New, open, save, save
// as, drops and closing without losing work; publish, render to VGM and PCM upload with their statuses.
#include "WindowTest.h"
#include "support/ModalAnswer.h"

#include "model/support/PrivateMounts.h"

#include "device/ProjectSnapshot.h"
#include "device/Vellophone.h"
#include "device/Vellophone_Standin.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"
#include "ui/main/MdiArea.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/timeline/GanttWidget.h"
#include "ui/transport/TimeDisplayWidget.h"
#include "ui/transport/TopWidget.h"
#include "vgm/VGMStream.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A sample ROM of one sample "k" holding the bytes.
QByteArray oneSampleROM(const QByteArray& sample)
{
    QByteArray bytes;
    bytes.append(char(1)).append(char(0));
    const quint32 offset = 2 + 4 + 2;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((offset >> shift) & 0xFF));
    bytes.append("k", 1).append('\0');
    return bytes + sample;
}

// Every status text the window shows, in order: the status can only change while the window handles an
// event (a click, a queued report of a worker), so it is read as each event arrives.
class StatusTrail : public QObject
{
public:
    StatusTrail(QObject* window, std::function<QString()> read) : read(std::move(read))
    {
        window->installEventFilter(this);
    }
    QStringList seen()
    {
        note();
        return trail;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        note();
        return false;
    }

private:
    void note()
    {
        const QString now = read();
        if (trail.isEmpty() || trail.last() != now)
            trail.append(now);
    }
    std::function<QString()> read;
    QStringList trail;
};

class ProjectFilesTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Outside the temporary folder: a project opened from there comes in untitled.
        folder = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("files-XXXXXX")));
        ASSERT_TRUE(folder->isValid());
    }

    QString status() { return window().topWidget()->statusMessage(); }
    QString path(const QString& name) const { return folder->filePath(name); }
    QString title() { return window().windowTitle(); }
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }

    // Triggers the action whose modal dialog is answered with the path.
    void triggerWithFile(const char* actionName, const QString& answer)
    {
        answerFileDialog(answer);
        QAction* found = action(actionName);
        ASSERT_NE(found, nullptr) << actionName;
        found->trigger();
    }

    void changeTempo(int tempo)
    {
        auto* spin = window().topWidget()->findChild<QSpinBox*>(QStringLiteral("tempoSpinBox"));
        ASSERT_NE(spin, nullptr);
        spin->setValue(tempo);
    }

    void drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &dropped);
    }

    std::unique_ptr<QTemporaryDir> folder;
};

TEST_F(ProjectFilesTest, EveryTemplateUnderNewLoadsItsChannels)
{
    using T = Channel::Type;
    const QStringList tones = {"Tone 1", "Tone 2", "Tone 3", "Noise"};
    const QList<T> psgTypes = {T::TONE, T::TONE, T::TONE, T::NOISE};
    const QStringList fm = {"FM 1", "FM2", "FM 3", "FM 4", "FM 5", "FM 6", "PCM"};
    const QList<T> fmTypes = {T::FM, T::FM, T::FM, T::FM, T::FM, T::FM, T::PCM};
    const QList<T> ssgTypes = {T::SSG, T::SSG, T::SSG, T::SSG};
    QStringList melody;
    QList<T> melodyTypes;
    for (int i = 1; i <= 9; ++i) {
        melody << QStringLiteral("FM %1").arg(i);
        melodyTypes << T::MELODY;
    }
    const QStringList drums = {"Bass Drum", "High Hat", "Snare", "Cymbal", "Tom-tom"};
    const QList<T> drumTypes(5, T::RHYTHM);
    struct Case {
        const char* menuEntry;
        int occurrence; // the two OPL and OPN "FM" entries share a text
        QStringList names;
        QList<T> types;
        int patterns;
    };
    const Case cases[] = {
        {"Empty project", 0, {}, {}, 33},
        {"PSG (Tone + Noise)", 0, tones, psgTypes, 33},
        {"FM", 0, fm, fmTypes, 33},
        {"FM + PSG", 0, fm + tones, fmTypes + psgTypes, 33},
        {"SSG (Tone + Noise)", 0, tones, ssgTypes, 33},
        {"FM", 1, melody, melodyTypes, 33},
        {"FM + SSG", 0, melody + tones, melodyTypes + ssgTypes, 33},
        {"FM + Rhythm", 0, melody + drums, melodyTypes + drumTypes, 33},
        {"FM + Rhythm + SSG", 0, melody + drums + tones, melodyTypes + drumTypes + ssgTypes, 38},
    };
    shownWindow();
    QList<QAction*> entries = window().findChild<QMenu*>(QStringLiteral("menuFromTemplate"))->actions();
    entries.prepend(action("actionEmptyProject"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuEntry);
        changeTempo(150);
        QAction* entry = nullptr;
        int seen = 0;
        for (QAction* candidate : entries) {
            if (candidate->text().remove(QLatin1Char('&')) == QLatin1String(c.menuEntry) && seen++ == c.occurrence) {
                entry = candidate;
                break;
            }
        }
        ASSERT_NE(entry, nullptr);
        // The edit is let go.
        QString asked;
        answerQuestion(QMessageBox::No, &asked);
        entry->trigger();
        EXPECT_EQ(asked, "Save changes: Save your project?");
        QStringList names;
        QList<T> types;
        for (int i = 0; i < project().channelCount(); ++i) {
            names << project().getChannel(i).name();
            types << project().getChannel(i).type();
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(project().patterns().size(), c.patterns);
        EXPECT_EQ(project().tempo(), 120);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(title(), "Vellophone Studio [untitled]");
        EXPECT_EQ(status(), "Template loaded.");
    }
}

TEST_F(ProjectFilesTest, AFileThatDoesNotDecodeChangesNothing)
{
    shownWindow();
    changeTempo(133);
    ASSERT_EQ(undoStack().count(), 1);
    const QString before = title();
    ASSERT_EQ(before, "Vellophone Studio [untitled*]");

    writeFile(path("four.vlp"), QByteArray("\x04\x00\x00\x00", 4));
    triggerWithFile("actionOpen", path("four.vlp"));
    EXPECT_EQ(status(), "error decoding file: not a document.");
    // Nor does a file that is not there, or a folder; each says why.
    const std::pair<QString, const char*> others[] = {
        {path("missing.vlp"), "error decoding file: the file does not exist."},
        {folder->path(), "error decoding file: not a regular file."},
    };
    for (const auto& [file, text] : others) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(window().load(file));
        EXPECT_EQ(status(), text);
    }
    EXPECT_EQ(project().tempo(), 133);
    EXPECT_EQ(project().channelCount(), 4);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(title(), before);

    // A drop of the same file is refused the same way.
    drop({QUrl::fromLocalFile(path("four.vlp"))});
    EXPECT_EQ(status(), "error decoding file: not a document.");
    EXPECT_EQ(project().tempo(), 133);
    EXPECT_EQ(undoStack().count(), 1);
}

// A document that is no readable project is refused with the reason and leaves the open project; one that
// opens without some of its elements says how many.
TEST_F(ProjectFilesTest, OpeningSaysWhatWasRefusedOrLeftOut)
{
    shownWindow();
    changeTempo(133);
    FMChannelSettings patch;
    writeFile(path("patch.vlp"), BSON::encodeSettings(&patch));
    // {"pcmFile": <a string of length -2^31>}
    writeFile(path("negative.vlp"), QByteArray("\x15\0\0\0\x02pcmFile\0\0\0\0\x80" "ab\0\0", 21));
    const std::pair<const char*, const char*> refused[] = {
        {"patch.vlp", "error decoding file: the document is not a project."},
        {"negative.vlp", "error decoding file: the document is damaged."},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        triggerWithFile("actionOpen", path(name));
        EXPECT_EQ(status(), text);
        EXPECT_EQ(project().tempo(), 133);
        EXPECT_EQ(undoStack().count(), 1);
    }

    Project lossy;
    lossy.addChannel();
    Track* track = lossy.getPattern(0)->getTrack(0);
    for (int i = 0; i < 56; ++i)
        track->addItem(i % 20 == 7 ? std::nanf("") : float(i), Note(60, 1.0f, 100));
    writeFile(path("lossy.vlp"), BSON::encode(lossy));
    // A file that does open replaces the edited project only once the question is answered.
    answerQuestion(QMessageBox::No);
    triggerWithFile("actionOpen", path("lossy.vlp"));
    EXPECT_EQ(status(), "Opened lossy.vlp; 3 notes could not be read.");
    EXPECT_EQ(project().getPattern(0)->getTrack(0)->items().size(), 53);
}

TEST_F(ProjectFilesTest, SaveAsNamesTheWindowAndReopeningKeepsTheWork)
{
    shownWindow();
    const QString file = path("t.vlp");
    triggerWithFile("actionSaveAs", file);
    EXPECT_EQ(title(), "Vellophone Studio [t.vlp]");
    EXPECT_EQ(status(), "Saved t.vlp.");

    changeTempo(140);
    EXPECT_EQ(title(), "Vellophone Studio [t.vlp*]");
    // Save writes in place, without a dialog.
    action("actionSave")->trigger();
    EXPECT_EQ(title(), "Vellophone Studio [t.vlp]");
    EXPECT_TRUE(undoStack().isClean());

    window().loadEmptyTemplate();
    ASSERT_EQ(project().tempo(), 120);
    triggerWithFile("actionOpen", file);
    EXPECT_EQ(status(), "Opened t.vlp.");
    EXPECT_EQ(project().tempo(), 140);
    EXPECT_EQ(project().channelCount(), 4);
    EXPECT_EQ(title(), "Vellophone Studio [t.vlp]");
    EXPECT_EQ(window().topWidget()->findChild<QSpinBox*>(QStringLiteral("tempoSpinBox"))->value(), 140);
}

TEST_F(ProjectFilesTest, AnUnwritableSaveReportsFailureAndKeepsTheStar)
{
    shownWindow();
    writeFile(path("file"), "x");
    changeTempo(99);
    // Below a plain file no folder can be made, whoever runs the test.
    triggerWithFile("actionSaveAs", path("file/t.vlp"));
    EXPECT_EQ(status(), "Could not save t.vlp: the folder does not exist");
    EXPECT_EQ(title(), "Vellophone Studio [untitled*]");
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_TRUE(project().path().isEmpty());

    // A failed save over a good file leaves that file whole.
    triggerWithFile("actionSaveAs", path("good.vlp"));
    const QByteArray good = readFile(path("good.vlp"));
    ASSERT_FALSE(good.isEmpty());
    changeTempo(100);
    ASSERT_TRUE(QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    action("actionSave")->trigger();
    const bool folderLocked = !QFileInfo(folder->path()).isWritable();
    QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (folderLocked) {
        EXPECT_EQ(status(), "Could not save good.vlp: permission denied");
        EXPECT_EQ(title(), "Vellophone Studio [good.vlp*]");
    }
    EXPECT_EQ(BSON::decode(path("good.vlp")).tempo(), folderLocked ? 99 : 100);
}

TEST_F(ProjectFilesTest, AFailedSaveSaysWhyAndTheProjectStaysModified)
{
    shownWindow();
    // The project's folder is a small disk of the test's own.
    const std::string cannot = PrivateMounts::enter();
    if (!cannot.empty())
        GTEST_SKIP() << "no small disk of the test's own: " << cannot;
    const QString disk = path("disk");
    ASSERT_EQ(PrivateMounts::mountSmallDisk(disk, 256 * 1024), std::string());
    struct Unmount {
        QString folder;
        ~Unmount() { PrivateMounts::unmount(folder); }
    } unmount{disk};
    const QString file = QDir(disk).filePath("old.vlp");
    triggerWithFile("actionSaveAs", file);
    ASSERT_EQ(status(), "Saved old.vlp.");
    const QByteArray old = readFile(file);
    ASSERT_FALSE(old.isEmpty());

    // The disk fills up; the next save does not fit.
    {
        QFile filler(QDir(disk).filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    changeTempo(99);
    action("actionSave")->trigger();
    EXPECT_EQ(status(), "Could not save old.vlp: no space left on the disk");
    EXPECT_EQ(title(), "Vellophone Studio [old.vlp*]");
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_EQ(project().path(), file);
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"filler", "old.vlp"}));

    // Save as onto a link to a pipe: the pipe stays a pipe, and the project its old file's.
    const QString pipe = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(pipe, path("pipe.vlp")));
    answerQuestion(QMessageBox::Yes); // the dialog's question whether to replace it
    triggerWithFile("actionSaveAs", path("pipe.vlp"));
    EXPECT_EQ(status(), "Could not save pipe.vlp: pipe is not a regular file");
    EXPECT_EQ(title(), "Vellophone Studio [old.vlp*]");
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_EQ(project().path(), file);
    struct stat node {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &node), 0);
    EXPECT_TRUE(S_ISFIFO(node.st_mode));
    EXPECT_TRUE(QFileInfo(path("pipe.vlp")).isSymLink());

    // With room again, Save writes the work.
    ASSERT_TRUE(QFile::remove(QDir(disk).filePath("filler")));
    action("actionSave")->trigger();
    EXPECT_EQ(status(), "Saved old.vlp.");
    EXPECT_EQ(title(), "Vellophone Studio [old.vlp]");
    EXPECT_EQ(BSON::decode(file).tempo(), 99);
}

// A project whose document would be past what the reader opens is not written: Save As and Publish say
// why, a file of that name stays as it was, and the project stays modified under its own name.
TEST_F(ProjectFilesTest, AProjectTooLargeToOpenAgainIsRefusedWithTheReason)
{
    shownWindow();
    triggerWithFile("actionSaveAs", path("good.vlp"));
    // 4,000,000 notes in a pattern no editor shows: one note listed that many times keeps the test small.
    Pattern* hidden = project().getPattern(int(project().patterns().size()));
    const auto note = std::make_unique<Track::Item>(0.0f, Note(60, 1.0f, 100));
    struct TakeOut {
        Pattern* pattern;
        ~TakeOut()
        {
            for (Track* track : pattern->tracks())
                track->clear();
        }
    } takeOut {hidden};
    for (int channel = 0; channel < 4; ++channel)
        hidden->getTrack(channel)->items().fill(note.get(), LoadCheck::kMaxTrackItems);
    changeTempo(99);

    triggerWithFile("actionSaveAs", path("large.vlp"));
    EXPECT_EQ(status(), "Could not save large.vlp: the project would be larger than 256 MiB.");
    EXPECT_FALSE(QFile::exists(path("large.vlp")));
    EXPECT_EQ(project().path(), path("good.vlp"));
    EXPECT_EQ(title(), "Vellophone Studio [good.vlp*]");
    EXPECT_FALSE(undoStack().isClean());

    ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("out")));
    writeFile(path("out/good.vlp"), "published before");
    triggerWithFile("actionPublish", path("out"));
    EXPECT_EQ(status(), "Could not publish good.vlp: the project would be larger than 256 MiB.");
    EXPECT_EQ(readFile(path("out/good.vlp")), QByteArray("published before"));
}

TEST_F(ProjectFilesTest, ClosingAModifiedProjectAsksAndNeverLosesWork)
{
    shownWindow();
    const QString file = path("song.vlp");
    triggerWithFile("actionSaveAs", file);

    // Cancel keeps the window and the work.
    changeTempo(101);
    QString asked;
    answerQuestion(QMessageBox::Cancel, &asked);
    EXPECT_FALSE(window().close());
    EXPECT_EQ(asked, "Save changes: Save changes to song.vlp?");
    EXPECT_EQ(title(), "Vellophone Studio [song.vlp*]");

    // No closes without writing.
    answerQuestion(QMessageBox::No);
    EXPECT_TRUE(window().close());
    EXPECT_EQ(BSON::decode(file).tempo(), 120);

    // Yes saves in place, then closes.
    window().show();
    changeTempo(102);
    answerQuestion(QMessageBox::Yes);
    EXPECT_TRUE(window().close());
    EXPECT_EQ(BSON::decode(file).tempo(), 102);

    // A clean project closes without a question.
    window().show();
    EXPECT_TRUE(window().close());
}

TEST_F(ProjectFilesTest, AnUntitledProjectWhoseSaveAsIsCancelledStaysOpen)
{
    shownWindow();
    changeTempo(111);
    QString asked;
    answerQuestion(QMessageBox::Yes, &asked);
    answerFileDialog(QString());
    EXPECT_FALSE(window().close());
    EXPECT_EQ(asked, "Save changes: Save your project?");
    EXPECT_EQ(title(), "Vellophone Studio [untitled*]");

    // Yes with a name saves there and closes.
    answerQuestion(QMessageBox::Yes);
    answerFileDialog(path("named.vlp"));
    EXPECT_TRUE(window().close());
    EXPECT_EQ(BSON::decode(path("named.vlp")).tempo(), 111);
}

TEST_F(ProjectFilesTest, DropsOpenProjectsAndMIDIFilesByTheirSuffix)
{
    shownWindow();
    Project saved;
    saved.setTempo(150);
    saved.addChannel();
    writeFile(path("My Song.vlp"), BSON::encode(saved));
    writeFile(path("UPPER.VLP"), BSON::encode(saved));

    // Ignored: upper-case suffix, a web address, another suffix.
    const QList<QUrl> ignored = {QUrl::fromLocalFile(path("UPPER.VLP")), QUrl(QStringLiteral("http://example.org/a.vlp")),
                                 QUrl::fromLocalFile(path("notes.txt"))};
    for (const QUrl& url : ignored) {
        SCOPED_TRACE(url.toString().toStdString());
        drop({url});
        EXPECT_EQ(project().tempo(), 120);
        EXPECT_EQ(status(), "Template loaded.");
    }

    // The blank travels as %20 in the address.
    const QUrl url(QStringLiteral("file://") + folder->path() + QStringLiteral("/My%20Song.vlp"));
    drop({url});
    EXPECT_EQ(status(), "Opened My Song.vlp.");
    EXPECT_EQ(project().tempo(), 150);
    EXPECT_EQ(project().channelCount(), 1);
    EXPECT_EQ(title(), "Vellophone Studio [My Song.vlp]");
}

TEST_F(ProjectFilesTest, ADroppedMIDIFileIsOneUndoableStep)
{
    shownWindow();
    // Format 0, one track: a note 60 for a quarter at 96 ticks per quarter.
    QByteArray midi("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    const QByteArray track("\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00", 12);
    midi += QByteArray("MTrk", 4);
    midi.append(char(0)).append(char(0)).append(char(0)).append(char(track.size()));
    midi += track;
    writeFile(path("tune.mid"), midi);
    const int channels = project().channelCount();
    drop({QUrl::fromLocalFile(path("tune.mid"))});
    EXPECT_EQ(status(), "Opened tune.mid.");
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_GT(project().channelCount(), channels);
    undoStack().undo();
    EXPECT_EQ(project().channelCount(), channels);

    // A file that is no MIDI file is refused and adds no step.
    writeFile(path("noise.mid"), "not a MIDI file at all");
    drop({QUrl::fromLocalFile(path("noise.mid"))});
    EXPECT_EQ(status(), "error decoding file: the file holds no MIDI header.");
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().index(), 0);
}

// A format 1 file of more one-note tracks than a project may hold channels: the drop stops at the ceiling the
// project reader sets and says so, stays one step, refreshes the window once rather than per track, and what
// it leaves behind saves and opens again.
TEST_F(ProjectFilesTest, ADroppedMIDIFileStopsAtTheChannelCeilingAndTheResultOpens)
{
    shownWindow();
    // A thousand rows of the rack and the playlist would only make the test slow to lay out.
    for (const char* title : {"Channels", "Playlist"}) {
        QMdiSubWindow* sub = subWindowTitled(QString::fromLatin1(title));
        ASSERT_NE(sub, nullptr) << title;
        sub->close();
    }
    const int before = project().channelCount();
    const int tracks = LoadCheck::kMaxChannels + 40;
    const QByteArray note("\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00", 12);
    QByteArray midi("MThd\0\0\0\6\0\1", 10);
    midi.append(char(tracks >> 8)).append(char(tracks & 0xFF)).append("\0\x60", 2);
    for (int i = 0; i < tracks; ++i)
        midi += QByteArray("MTrk\0\0\0", 7) + char(note.size()) + note;
    writeFile(path("many.mid"), midi);

    const int refreshes = doUpdates();
    drop({QUrl::fromLocalFile(path("many.mid"))});
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    EXPECT_EQ(status(), QString("Opened many.mid; %1 tracks were left out.").arg(tracks - (LoadCheck::kMaxChannels - before)));
    EXPECT_LE(doUpdates() - refreshes, 3);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().channelCount(), before);
    undoStack().redo();
    ASSERT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    EXPECT_EQ(project().getChannel(LoadCheck::kMaxChannels - 1).name(),
              QString("Track #%1").arg(LoadCheck::kMaxChannels - before));

    triggerWithFile("actionSaveAs", path("many.vlp"));
    EXPECT_EQ(status(), "Saved many.vlp.");
    window().loadEmptyTemplate();
    triggerWithFile("actionOpen", path("many.vlp"));
    EXPECT_EQ(status(), "Opened many.vlp.");
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);

    // A project already full loads none of the file's tracks and adds no step.
    undoStack().clear();
    drop({QUrl::fromLocalFile(path("many.mid"))});
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    EXPECT_EQ(status(), "A project holds at most 1,024 channels.");
    EXPECT_EQ(undoStack().count(), 0);
}

// A dropped MIDI file that loads nothing says so and adds no step.
TEST_F(ProjectFilesTest, ADroppedMIDIFileOfNoNotesSaysSoAndAddsNoStep)
{
    shownWindow();
    const QByteArray header("MThd\0\0\0\6\0\1\0\1\0\x60", 14);
    auto track = [](const QByteArray& events) {
        const QByteArray body = events + QByteArray("\x00\xff\x2f\x00", 4);
        const qsizetype size = body.size();
        return QByteArray("MTrk", 4) + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size) + body;
    };
    // Only a tempo: the file holds no note.
    writeFile(path("quiet.mid"), header + track(QByteArray("\x00\xff\x51\x03\x07\xa1\x20", 7)));
    const int channels = project().channelCount();
    const QByteArray before = BSON::encode(project());
    drop({QUrl::fromLocalFile(path("quiet.mid"))});
    EXPECT_EQ(status(), "Nothing loaded: quiet.mid holds no notes.");
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(BSON::encode(project()), before);

    // A note is enough for a channel and a step.
    writeFile(path("one.mid"), header + track(QByteArray("\x00\x90\x3c\x64\x60\x80\x3c\x00", 8)));
    drop({QUrl::fromLocalFile(path("one.mid"))});
    EXPECT_EQ(status(), "Opened one.mid.");
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(project().channelCount(), channels + 1);
}

// The drop checks the file and loads it from one read: a file replaced in between could otherwise load
// something other than what was checked. The kernel reports every open of the file.
TEST_F(ProjectFilesTest, ADroppedMIDIFileIsReadOnce)
{
    shownWindow();
    QByteArray midi("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    const QByteArray track("\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00", 12);
    midi += QByteArray("MTrk\0\0\0", 7) + char(track.size()) + track;
    writeFile(path("once.mid"), midi);

    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, QFile::encodeName(path("once.mid")).constData(), IN_OPEN), 0);
    drop({QUrl::fromLocalFile(path("once.mid"))});
    EXPECT_EQ(status(), "Opened once.mid.");
    EXPECT_EQ(undoStack().count(), 1);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t length; (length = read(watcher, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    EXPECT_EQ(opens, 1);
}

// A refused MIDI file says why after the text every reader gives, and adds no step.
TEST_F(ProjectFilesTest, ARefusedMIDIDropSaysWhy)
{
    shownWindow();
    const int channels = project().channelCount();
    QDir(folder->path()).mkdir(QStringLiteral("folder.mid"));
    drop({QUrl::fromLocalFile(path("folder.mid"))});
    EXPECT_EQ(status(), "error decoding file: not a regular file.");
    writeFile(path("smpte.mid"), QByteArray("MThd\0\0\0\6\0\0\0\1\xe7\x28", 14));
    drop({QUrl::fromLocalFile(path("smpte.mid"))});
    EXPECT_EQ(status(), "error decoding file: time in SMPTE frames is not supported.");
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(project().channelCount(), channels);
}

TEST_F(ProjectFilesTest, ProjectInformationShowsAfterADropWhenTheProjectAsks)
{
    shownWindow();
    Project saved;
    saved.showInfoOnOpen(true);
    saved.info().setTitle(QStringLiteral("Card"));
    writeFile(path("card.vlp"), BSON::encode(saved));
    drop({QUrl::fromLocalFile(path("card.vlp"))});
    const QList<QMdiSubWindow*> windows = window().area()->subWindowList();
    const bool shown = std::any_of(windows.begin(), windows.end(), [](QMdiSubWindow* sub) {
        return sub->widget() && sub->widget()->inherits("ProjectInfoScreenDialog");
    });
    EXPECT_TRUE(shown);
}

TEST_F(ProjectFilesTest, TheInformationCardShowsAllOfTheNotes)
{
    shownWindow();
    struct Case {
        const char* name;
        QString notes;
        // The last words of the notes.
        const char* last;
    };
    QString longNotes = QStringLiteral("text\n");
    for (int line = 1; line <= 80; ++line)
        longNotes += QStringLiteral("- line %1\n").arg(line);
    const Case cases[] = {
        {"a line and two bullets", QStringLiteral("text\n- one\n- two"), "two"},
        // Lines that wrap at the card's width need more height than the card's smallest size gives.
        {"a line that wraps", QStringLiteral("Written on a rainy afternoon for two chips\n- one\n- two"), "two"},
        {"a bullet that wraps", QStringLiteral("text\n- one\n- two bullets which run on past the card's width"), "width"},
        {"more than the area holds", longNotes, "line 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project saved;
        saved.showInfoOnOpen(true);
        // Nothing but the notes, as a user who fills in only those makes it.
        saved.info().setNotes(c.notes);
        writeFile(path("card.vlp"), BSON::encode(saved));
        drop({QUrl::fromLocalFile(path("card.vlp"))});
        QMdiSubWindow* card = nullptr;
        for (QMdiSubWindow* sub : window().area()->subWindowList()) {
            if (sub->widget() && sub->widget()->inherits("ProjectInfoScreenDialog"))
                card = sub;
        }
        ASSERT_NE(card, nullptr);
        QApplication::processEvents();
        auto* notes = card->findChild<QLabel*>(QStringLiteral("notesLabel"));
        ASSERT_NE(notes, nullptr);
        ASSERT_TRUE(notes->text().contains(QLatin1String(c.last)));
        // The label is as tall as its text at its width.
        EXPECT_GE(notes->height(), notes->heightForWidth(notes->width()));
        // Each part of it can be seen: inside the card, or scrolled into view.
        QScrollArea* scroll = nullptr;
        for (QWidget* up = notes->parentWidget(); up && up != card && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        QWidget* clip = scroll ? scroll->viewport() : static_cast<QWidget*>(card);
        const QRect shown(notes->mapTo(clip, QPoint(0, 0)), notes->size());
        const QRect visible = scroll ? clip->rect() : card->contentsRect();
        if (!visible.contains(shown)) {
            ASSERT_NE(scroll, nullptr) << "the notes run past the card's edge";
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), shown.height() - visible.height());
        }
        // The card stays inside the editor area.
        EXPECT_TRUE(window().area()->viewport()->rect().contains(card->geometry()));
    }
}

// Every way that puts another project in the place of the open one.
struct Replacement {
    std::string name;
    // Does it, answering the file dialogs it opens with files of the folder.
    std::function<void()> replace;
    // The tempo of the project it brings.
    int tempo;
};

class ReplacingTest : public ProjectFilesTest
{
protected:
    QList<Replacement> replacements()
    {
        QList<Replacement> all;
        QList<QAction*> entries = window().findChild<QMenu*>(QStringLiteral("menuFromTemplate"))->actions();
        entries.prepend(action("actionEmptyProject"));
        for (QAction* entry : entries) {
            if (entry->isSeparator() || entry->menu())
                continue;
            all.append({entry->text().remove(QLatin1Char('&')).toStdString(), [entry] { entry->trigger(); }, 120});
        }
        all.append({"Open", [this] { triggerWithFile("actionOpen", path("other.vlp")); }, 150});
        all.append({"drop", [this] { drop({QUrl::fromLocalFile(path("other.vlp"))}); }, 150});
        return all;
    }

    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        Project other;
        other.setTempo(150);
        other.addChannel();
        writeFile(path("other.vlp"), BSON::encode(other));
    }

    // A clean PSG template with one edit and the first channel's piano roll open.
    void modify()
    {
        window().loadTemplate(QStringLiteral(":/templates/opn-psg.vlp"));
        changeTempo(133);
        window().pianoRollTriggered(0, true);
        ASSERT_EQ(window().channelWindows().value(0).size(), 1);
    }

    void expectKept()
    {
        EXPECT_EQ(project().tempo(), 133);
        EXPECT_EQ(project().channelCount(), 4);
        EXPECT_EQ(undoStack().count(), 1);
        EXPECT_EQ(undoStack().index(), 1);
        EXPECT_EQ(title(), "Vellophone Studio [untitled*]");
        EXPECT_EQ(window().channelWindows().value(0).size(), 1);
    }
};

TEST_F(ReplacingTest, CancelOrACancelledSaveKeepsTheModifiedProjectAsItWas)
{
    shownWindow();
    const QList<Replacement> all = replacements();
    ASSERT_EQ(all.size(), 11);
    for (const Replacement& way : all) {
        SCOPED_TRACE(way.name);
        modify();
        QString asked;
        answerQuestion(QMessageBox::Cancel, &asked);
        way.replace();
        EXPECT_EQ(asked, "Save changes: Save your project?");
        expectKept();

        // Yes, then the Save as dialog cancelled: nothing is written, nothing replaced.
        asked.clear();
        whenModal<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            answerFileDialog(QString());
            box->button(QMessageBox::Yes)->click();
        });
        way.replace();
        EXPECT_EQ(asked, "Save your project?");
        expectKept();
    }
}

TEST_F(ReplacingTest, DiscardReplacesAndSaveWritesTheWorkFirst)
{
    shownWindow();
    const QList<Replacement> all = replacements();
    for (const Replacement& way : all) {
        SCOPED_TRACE(way.name);
        modify();
        answerQuestion(QMessageBox::No);
        way.replace();
        EXPECT_EQ(project().tempo(), way.tempo);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_TRUE(window().channelWindows().value(0).isEmpty());
    }

    // Yes with a name: the work is in that file, then the template takes its place.
    modify();
    whenModal<QMessageBox>([this](QMessageBox* box) {
        answerFileDialog(path("work"));
        box->button(QMessageBox::Yes)->click();
    });
    action("actionEmptyProject")->trigger();
    EXPECT_EQ(BSON::decode(path("work.vlp")).tempo(), 133);
    EXPECT_EQ(project().channelCount(), 0);
    EXPECT_EQ(title(), "Vellophone Studio [untitled]");
}

TEST_F(ReplacingTest, ANewOrOpenedProjectStartsAtTheBeginning)
{
    shownWindow();
    auto* display = window().topWidget()->findChild<TimeDisplayWidget*>();
    ASSERT_NE(display, nullptr);
    for (const Replacement& way : replacements()) {
        SCOPED_TRACE(way.name);
        undoStack().clear();
        // Far into the song, as after playing and stopping there.
        app->setPosition(37.0f);
        ASSERT_GT(app->position(), 36.0f);
        way.replace();
        EXPECT_EQ(app->position(), 0.0f);
        EXPECT_EQ(display->text(), "01:01");
    }

    // While it plays: it stops, and Play starts at the start.
    undoStack().clear();
    app->setPosition(6.0f);
    window().play(false);
    ASSERT_TRUE(waitFor([&] { return app->isPlaying(); }));
    action("actionEmptyProject")->trigger();
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(app->position(), 0.0f);
}

// A loop band dragged on a ruler belongs to the song it was drawn over: another project starts without one,
// in the playlist and in the piano rolls, and Play in song mode starts at bar 1.
TEST_F(ReplacingTest, ANewOrOpenedProjectHasNoLoopBand)
{
    shownWindow();
    // A press at the first beat's x, a drag to the last's and the release there.
    auto dragLoop = [](GanttWidget* gantt, float firstBeat, float lastBeat) {
        GanttHeaderWidget* ruler = gantt->headerWidget();
        const float pixelsPerBeat = gantt->cellWidth() / gantt->cellBeats();
        const int from = int(firstBeat * pixelsPerBeat) + 2;
        const int to = int(lastBeat * pixelsPerBeat) + 2;
        QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(from, 6));
        QTest::mouseMove(ruler, QPoint((from + to) / 2, 6));
        QTest::mouseMove(ruler, QPoint(to, 6));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(to, 6));
    };
    auto openRoll = [this]() -> PianoRollWidget* {
        window().pianoRollTriggered(0, true);
        QMdiSubWindow* active = window().area()->activeSubWindow();
        return active ? qobject_cast<PianoRollWidget*>(active->widget()) : nullptr;
    };
    // One long note on the first channel, the pattern at the start of the song: Play has a song to play.
    auto fillSong = [this] {
        if (project().channelCount() == 0)
            project().addChannel();
        project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 32.0f, 100));
        if (project().playlist().items().isEmpty())
            project().playlist().addItem(0.0f, 0);
        project().setPlayMode(Project::SONG);
        window().doUpdate();
    };

    QList<Replacement> all = replacements();
    // The song maker starts from the empty template without asking.
    all.append({"generated song", [this] { window().loadTemplate(QStringLiteral(":/templates/empty.vlp")); }, 120});
    for (const Replacement& way : all) {
        SCOPED_TRACE(way.name);
        window().loadTemplate(QStringLiteral(":/templates/opn-psg.vlp"));
        fillSong();
        // Bars 3 to 5 on the playlist's ruler, beats 2 to 4 on a roll's.
        window().showPlaylistWindow();
        PlaylistWidget* playlist = window().playlist();
        ASSERT_NE(playlist, nullptr);
        dragLoop(playlist->ganttWidget(), 8.0f, 20.0f);
        ASSERT_TRUE(playlist->hasLoop());
        ASSERT_FLOAT_EQ(playlist->loopStart(), 8.0f);
        PianoRollWidget* roll = openRoll();
        ASSERT_NE(roll, nullptr);
        dragLoop(roll->ganttWidget(), 2.0f, 4.0f);
        ASSERT_TRUE(roll->hasLoop());
        // Nothing to save: no question comes between.
        undoStack().clear();
        undoStack().setClean();

        way.replace();
        EXPECT_FALSE(playlist->hasLoop());
        EXPECT_FALSE(playlist->ganttWidget()->headerWidget()->hasLoop());
        fillSong();
        roll = openRoll();
        ASSERT_NE(roll, nullptr);
        EXPECT_FALSE(roll->hasLoop());

        // Play with the playlist in front: the song from its start, not the old band's bar 3.
        window().showPlaylistWindow();
        QMdiSubWindow* front = window().area()->activeSubWindow();
        ASSERT_TRUE(front && front->widget() == playlist);
        window().play(false);
        app->waitForWorkers();
        ASSERT_TRUE(app->vellophone()->isPlaying());
        pump(4410);
        EXPECT_LT(app->position(), 1.0f);
        window().stop();
        undoStack().clear();
        undoStack().setClean();
    }
}

TEST_F(ProjectFilesTest, TypingATempoOrTimeSignatureAndEnterIsOneUndoStep)
{
    shownWindow();
    struct Case {
        const char* spinBox;
        const char* typed;
        std::function<int()> value;
        int before;
        int after;
    };
    const Case cases[] = {
        {"tempoSpinBox", "140", [this] { return project().tempo(); }, 120, 140},
        {"beatsPerBarSpinBox", "3", [this] { return project().beatsPerBar(); }, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spinBox);
        undoStack().clear();
        auto* spin = window().topWidget()->findChild<QSpinBox*>(QLatin1String(c.spinBox));
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QLatin1String(c.typed));
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(c.value(), c.after);
        EXPECT_EQ(undoStack().count(), 1);
        undoStack().undo();
        EXPECT_EQ(c.value(), c.before);
        EXPECT_EQ(spin->value(), c.before);
    }
}

TEST_F(ProjectFilesTest, SaveDialogsAddTheSuffixOfTheirType)
{
    shownWindow();
    triggerWithFile("actionSaveAs", path("generated"));
    EXPECT_EQ(status(), "Saved generated.vlp.");
    EXPECT_EQ(title(), "Vellophone Studio [generated.vlp]");
    EXPECT_EQ(project().path(), path("generated.vlp"));
    EXPECT_EQ(BSON::decode(path("generated.vlp")).channelCount(), 4);
    EXPECT_FALSE(QFile::exists(path("generated")));

    // A name with a dot in it is not yet a project's.
    triggerWithFile("actionSaveAs", path("song v1.2"));
    EXPECT_EQ(status(), "Saved song v1.2.vlp.");
    EXPECT_TRUE(QFile::exists(path("song v1.2.vlp")));

    // The completed name is replaced only when the user agrees.
    changeTempo(141);
    QString asked;
    whenModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    triggerWithFile("actionSaveAs", path("song v1.2"));
    EXPECT_EQ(asked, "song v1.2.vlp already exists.\nDo you want to replace it?");
    EXPECT_EQ(BSON::decode(path("song v1.2.vlp")).tempo(), 120);
    EXPECT_EQ(title(), "Vellophone Studio [song v1.2.vlp*]");
    answerQuestion(QMessageBox::Yes);
    triggerWithFile("actionSaveAs", path("song v1.2"));
    EXPECT_EQ(BSON::decode(path("song v1.2.vlp")).tempo(), 141);

    triggerWithFile("actionRender", path("tune"));
    ASSERT_TRUE(waitFor([&] { return window().runningFileWorkers() == 0 && status() == "Saved tune.vgm."; }));
    EXPECT_EQ(readFile(path("tune.vgm")).left(4), QByteArray("Vgm "));
}

// Publish.

class PublishTest : public ProjectFilesTest
{
protected:
    // The project saved in its own folder beside its ROM.
    void makeProjectWithROM()
    {
        ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("work")));
        ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("out")));
        writeFile(path("work/drums.rom"), oneSampleROM(QByteArray(64, char(0x40))));
        shownWindow();
        triggerWithFile("actionSaveAs", path("work/song.vlp"));
        project().setPCMFile(path("work/drums.rom"));
        ASSERT_EQ(project().storedPCMFile(), "drums.rom");
        action("actionSave")->trigger();
        undoStack().clear();
    }
};

TEST_F(PublishTest, AnUntitledProjectWithoutROMIsPublishedAsProjectVlp)
{
    shownWindow();
    ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("out")));
    triggerWithFile("actionPublish", path("out"));
    EXPECT_EQ(status(), "Published project.vlp.");
    EXPECT_EQ(BSON::decode(path("out/project.vlp")).channelCount(), 4);
    EXPECT_TRUE(project().path().isEmpty());
    EXPECT_EQ(title(), "Vellophone Studio [untitled]");
}

TEST_F(PublishTest, TheProjectTravelsWithItsROMAndTheOpenProjectIsUntouched)
{
    makeProjectWithROM();
    triggerWithFile("actionPublish", path("out"));
    EXPECT_EQ(status(), "Published song.vlp. PCM ROM drums.rom included.");
    EXPECT_EQ(readFile(path("out/drums.rom")), readFile(path("work/drums.rom")));
    const Project published = BSON::decode(path("out/song.vlp"));
    EXPECT_EQ(published.storedPCMFile(), "drums.rom");
    EXPECT_EQ(published.pcmFile(), path("out/drums.rom"));
    // The open project still is the one in its own folder.
    EXPECT_EQ(project().path(), path("work/song.vlp"));
    EXPECT_EQ(project().pcmFile(), path("work/drums.rom"));
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(title(), "Vellophone Studio [song.vlp]");
}

TEST_F(PublishTest, ARomAlreadyInTheFolderIsKeptAndANonROMIsNotCopied)
{
    makeProjectWithROM();
    writeFile(path("out/drums.rom"), "theirs");
    triggerWithFile("actionPublish", path("out"));
    EXPECT_EQ(readFile(path("out/drums.rom")), QByteArray("theirs"));

    // A file that is no sample ROM stays where it is; the status says so.
    writeFile(path("work/notes.rom"), "plain text, not a ROM");
    project().setPCMFile(path("work/notes.rom"));
    ASSERT_TRUE(QDir(folder->path()).mkpath(QStringLiteral("out2")));
    triggerWithFile("actionPublish", path("out2"));
    EXPECT_EQ(status(), "Published song.vlp. notes.rom is not a PCM sample ROM: no PCM data included.");
    EXPECT_FALSE(QFile::exists(path("out2/notes.rom")));
}

TEST_F(PublishTest, SavingElsewhereKeepsTheROMItNamed)
{
    makeProjectWithROM();
    triggerWithFile("actionSaveAs", path("out/moved.vlp"));
    EXPECT_EQ(project().pcmFile(), path("work/drums.rom"));
    EXPECT_EQ(BSON::decode(path("out/moved.vlp")).pcmFile(), path("work/drums.rom"));
    // Back beside the ROM, the name is bare again.
    triggerWithFile("actionSaveAs", path("work/back.vlp"));
    EXPECT_EQ(project().storedPCMFile(), "drums.rom");
}

// Render and upload.

class RenderTest : public ProjectFilesTest
{
protected:
    void addNotes()
    {
        Track* track = project().getFrontPattern()->getTrack(0);
        track->addItem(0.0f, Note(69, 1.0f, 100));
        track->addItem(1.0f, Note(72, 1.0f, 100));
    }
};

TEST_F(RenderTest, RenderWritesTheFrontPatternWithItsTagAndReportsIt)
{
    shownWindow();
    addNotes();
    const QString file = path("x.vgm");
    StatusTrail trail(&window(), [this] { return status(); });
    triggerWithFile("actionRender", file);
    ASSERT_TRUE(waitFor([&] { return window().runningFileWorkers() == 0 && status() == "Saved x.vgm."; }));
    EXPECT_EQ(trail.seen(), QStringList({"Template loaded.", "Compiling song...", "Saved x.vgm."}));
    const QByteArray bytes = readFile(file);
    ASSERT_GE(bytes.size(), 0x40);
    EXPECT_EQ(bytes.left(4), QByteArray("Vgm "));
    EXPECT_TRUE(bytes.contains("Gd3 "));
}

TEST_F(RenderTest, TheWorkerRendersTheProjectAsItWasWhenAsked)
{
    shownWindow();
    addNotes();
    std::unique_ptr<Project> copy = ProjectSnapshot::take(project());
    VGMStream stream(Vellophone_Studio::profileFromSettings());
    const QByteArray expected = stream.compile(*copy, *copy->getFrontPattern(), true, nullptr, -1, -1, 0, nullptr);

    triggerWithFile("actionRender", path("a.vgm"));
    // Edits right after the request do not reach the render.
    project().getFrontPattern()->getTrack(0)->addItem(2.0f, Note(60, 8.0f, 100));
    project().setTempo(60);
    triggerWithFile("actionRender", path("b.vgm"));
    ASSERT_TRUE(waitFor([&] { return window().runningFileWorkers() == 0; }));
    EXPECT_EQ(readFile(path("a.vgm")), expected);
    EXPECT_FALSE(readFile(path("b.vgm")).isEmpty());
    EXPECT_NE(readFile(path("b.vgm")), expected);
}

TEST_F(RenderTest, RenderSaysWhatTheTargetsCannotPlay)
{
    shownWindow();
    while (project().channelCount() > 0)
        project().removeChannel(0);
    for (Channel::Type type : {Channel::FM, Channel::MELODY}) {
        project().addChannel();
        project().getChannel(project().channelCount() - 1).setType(type);
    }
    // Seven notes at once on the YM2612's six voices.
    for (int key = 60; key < 67; ++key)
        project().getFrontPattern()->getTrack(0)->addItem(0.0f, Note(key, 1.0f, 100));
    window().doUpdate();
    triggerWithFile("actionRender", path("x.vgm"));
    const QString expected = QStringLiteral(
        "Saved x.vgm. FM channels are silent while the project has OPLL channels. 1 notes had no free voice.");
    ASSERT_TRUE(waitFor([&] { return window().runningFileWorkers() == 0 && status() == expected; }))
        << status().toStdString();
}

TEST_F(RenderTest, AnUnwritableRenderTargetIsReported)
{
    shownWindow();
    writeFile(path("file"), "x");
    triggerWithFile("actionRender", path("file/x.vgm"));
    ASSERT_TRUE(waitFor([&] {
        return window().runningFileWorkers() == 0 && status() == "Could not save x.vgm: the folder does not exist";
    }));
}

TEST_F(RenderTest, UploadHandsTheLeadingPCMBlockToTheStandIn)
{
    store().setValue(Vellophone_Studio::Vellophone1Key, Vellophone_Studio::VellophoneDirect);
    shownWindow();
    auto* standin = qobject_cast<Vellophone_Standin*>(app->vellophone());
    ASSERT_NE(standin, nullptr);
    QList<QByteArray> uploaded;
    standin->setPCMSink([&](const QByteArray& block) { uploaded.append(block); });

    const QByteArray sample(300, char(0x55));
    writeFile(path("drums.rom"), oneSampleROM(sample));
    window().loadFM4Template();
    project().setPCMFile(path("drums.rom"));
    const int pcm = project().channelCount() - 1;
    ASSERT_EQ(project().getChannel(pcm).type(), Channel::PCM);
    static_cast<PCMChannelSettings*>(project().getChannel(pcm).settings())->setSample(60, 0);
    project().getFrontPattern()->getTrack(pcm)->addItem(0.0f, Note(60, 1.0f, 100));

    // What the stream the upload compiles starts with, read by the format's rule.
    VGMStream stream(Vellophone_Studio::profileFromSettings());
    const QByteArray compiled = stream.compile(project(), *project().getFrontPattern(), false, nullptr, -1, -1, 0, nullptr);
    const quint32 relative = quint8(compiled[0x34]) | quint8(compiled[0x35]) << 8 | quint8(compiled[0x36]) << 16
        | quint32(quint8(compiled[0x37])) << 24;
    const int start = 0x34 + int(relative);
    ASSERT_EQ(quint8(compiled[start]), 0x67);
    const int length = quint8(compiled[start + 3]) | quint8(compiled[start + 4]) << 8 | quint8(compiled[start + 5]) << 16;

    QMetaObject::invokeMethod(window().topWidget(), "uploadClicked");
    ASSERT_TRUE(waitFor([&] { return !uploaded.isEmpty(); }));
    ASSERT_EQ(uploaded.size(), 1);
    EXPECT_EQ(uploaded.first().size(), 7 + length);
    EXPECT_EQ(uploaded.first(), compiled.mid(start, 7 + length));
    EXPECT_TRUE(uploaded.first().contains(sample.left(16)));

    // A stream that does not begin with a data block uploads nothing.
    window().loadPSGTemplate();
    project().getFrontPattern()->getTrack(0)->addItem(0.0f, Note(60, 1.0f, 100));
    const QByteArray plain = stream.compile(project(), *project().getFrontPattern(), false, nullptr, -1, -1, 0, nullptr);
    ASSERT_NE(quint8(plain[0x34 + quint8(plain[0x34])]), 0x67);
    QMetaObject::invokeMethod(window().topWidget(), "uploadClicked");
    ASSERT_TRUE(waitFor([&] { return window().runningFileWorkers() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(uploaded.size(), 1);
}

} // namespace
