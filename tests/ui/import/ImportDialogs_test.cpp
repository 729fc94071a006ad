// The OPN and OPL import windows as a user works them: open a file, read the table, rename, delete, save
// one or all, send to the project, checked against the files written, the project and the undo stack.
#include "WindowTest.h"

#include "model/BSON.h"
#include "model/Channel.h"
#include "model/FMChannelSettings.h"
#include "model/OPM.h"
#include "ui/import/OPLImportDialog.h"
#include "ui/import/OPNImportDialog.h"
#include "ui/import/PatchFiles.h"
#include "ui/widgets/TableView.h"
#include "vgm/YM2612Encoder.h"
#include "ui/support/FileDialogAnswer.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in QString's own
// namespace, which these macros open when Qt was built with one. Failed comparisons then print the
// text itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Each argument is cut to its low byte.
QByteArray write3(int command, int reg, int value)
{
    const char bytes[3] = {char(command), char(reg), char(value)};
    // The length is given because a value can be zero, as in oplKeyOn, and a C string would end
    // there.
    return QByteArray(bytes, 3);
}

// Wraps chip commands in the smallest header these tests need. Four magic bytes and 0x3C zeros
// make 0x40 bytes. The data offset at 0x34 is relative to its own position, so 0x34 + 0x0C = 0x40
// points just past the header. The closing 0x66 ends the command stream.
QByteArray vgm(const QByteArray& commands)
{
    QByteArray file("Vgm ", 4);
    file.append(QByteArray(0x3C, 0));
    file[0x34] = 0x0C;
    return file + commands + QByteArray(1, char(0x66));
}

// Only the algorithm varies, so two patches made with the same number compare equal and those with
// different numbers do not. The tests use this to tell which patch a row, file or channel holds.
FMChannelSettings patch(int algorithm)
{
    FMChannelSettings settings;
    settings.algorithm().setAlgorithm(algorithm);
    settings.algorithm().setFeedback(3);
    settings.operators()[0].envelopeSettings().setT1l(33);
    return settings;
}

// Voice 0 keyed on with a patch at each block.
QByteArray played(const FMChannelSettings& settings, const QList<int>& blocks, int voice = 0)
{
    QByteArray out;
    YM2612Encoder::writeInstrument(out, voice, settings, 100, 100);
    // The key is released after each note, so every block starts with a fresh key-on. With no
    // blocks the instrument is written but never sounded.
    for (int block : blocks) {
        YM2612Encoder::writeFrequency(out, voice, block, 0x200);
        YM2612Encoder::writeKey(out, voice, true);
        YM2612Encoder::writeKey(out, voice, false);
    }
    return out;
}

// Writes the eight user-tone registers of the YM2413. Register 3 holds the feedback in its low
// three bits, so tones that differ in the argument differ only there.
QByteArray oplTone(int feedback)
{
    QByteArray out;
    const int registers[8] = {0x21, 0x01, 0x0A, feedback, 0xF2, 0xF3, 0x47, 0x1C};
    for (int r = 0; r < 8; ++r)
        out += write3(0x51, r, registers[r]);
    return out;
}

QByteArray oplKeyOn(int voice, int block)
{
    // The first write selects instrument 0, the user tone, and must come before the key-on in the
    // second. There 0x10 is the key-on bit and the block sits in bits 1 to 3: block 4 gives 0x10 |
    // 0x08 = 0x18.
    return write3(0x51, 0x30 + voice, 0x00) + write3(0x51, 0x20 + voice, 0x10 | (block << 1));
}

template <typename T>
T* child(QWidget& parent, const char* name)
{
    // ASSERT_NE cannot be used in a function that returns a value, so a missing widget is recorded
    // with its name and null goes back to the caller.
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs answer on the next modal dialog once it is up; a dialog of another kind fails the test and is
// closed, so that nothing waits for ever.
template <typename Dialog>
void whenModal(std::function<void(Dialog*)> answer)
{
    // Owned by the application, which goes at the end of the test.
    auto* timer = new QTimer(qApp);
    // A modal dialog blocks the call that opens it, so this has to be armed before that call. The
    // timer then fires inside the dialog's own event loop, and each tick without a modal widget
    // just waits for the next.
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the answer runs, since an answer that spins the event loop would
        // otherwise be called again for the same dialog. The timer is inside its own signal, so it
        // can only be deleted later.
        timer->stop();
        timer->deleteLater();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            answer(dialog);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
        else
            ADD_FAILURE() << "unexpected dialog";
        static_cast<QDialog*>(modal)->reject();
    });
    timer->start(10);
}

void answerFileDialog(const QString& path)
{
    // One helper serves both kinds of dialog: save-all asks for a folder, which becomes the
    // dialog's directory, while open and save ask for a file.
    whenModal<QFileDialog>([path](QFileDialog* dialog) {
        if (dialog->fileMode() == QFileDialog::Directory)
            dialog->setDirectory(path);
        else
            chooseInFileDialog(dialog, path);
        // QFileDialog declares accept() protected. Calling it through QDialog, where it is public
        // and virtual, still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

void expectMessageBox(const QString& text)
{
    // The text is compared while the box is up, within the call that shows it. Each call answers
    // one box, so a test expecting two must arm it twice.
    whenModal<QMessageBox>([text](QMessageBox* box) {
        EXPECT_EQ(box->text(), text);
        box->accept();
    });
}

QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

// Sends the enter event and then the drop, as a real drag would. The enter has to be accepted even
// for a list from which nothing will be loaded; the choice of file is made on the drop. A failed
// ASSERT leaves this helper only, not the calling test.
void drop(QWidget& target, const QByteArray& uris)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

class ImportDialogsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        window();
    }

    // Opening for writing truncates, so reusing a name replaces the earlier contents. The QFile
    // closes when it goes out of scope, so the bytes are on disk before the caller loads the path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    std::unique_ptr<OPNImportDialog> opnDialog()
    {
        auto dialog = std::make_unique<OPNImportDialog>();
        // Sending a patch works through this context, and the tests then look for the result in
        // the fixture's project and undo stack.
        dialog->setEditContext(&context());
        return dialog;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImportDialogsTest, AVGMFileGivesOneRowPerPatchWithItsOctaves)
{
    auto dialog = opnDialog();
    // Patch 4 sounds on two voices, with blocks 4, 2, 4 and then 5. The voice does not matter:
    // equal patches share one row, whose octaves are sorted and listed once, giving "2, 4, 5".
    const QString song = file("song.vgm", vgm(played(patch(4), {4, 2, 4}) + played(patch(4), {5}, 4)
                                               + played(patch(5), {1}, 2)));
    answerFileDialog(song);
    dialog->openTriggered();
    const QAbstractItemModel& model = dialog->tableModel();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Octaves"));
    EXPECT_EQ(column(model, 0), (QStringList{"Patch 001", "Patch 002"}));
    EXPECT_EQ(column(model, 1), (QStringList{"2, 4, 5", "1"}));
    ASSERT_EQ(dialog->patchList().size(), 2);
    EXPECT_EQ(dialog->patchList()[1], patch(5));

    // Loading another file clears the table, renamed rows included; upper-case endings are not loaded.
    dialog->tableModel().setData(model.index(0, 0), QStringLiteral("Brass"));
    EXPECT_EQ(column(model, 0).first(), QStringLiteral("Brass"));
    // The refused file must leave the table as it was, so the renamed row is still there. The load
    // after it replaces everything and numbering starts again at 001.
    dialog->load(file("SHOUT.VGM", vgm(played(patch(1), {3}))));
    EXPECT_EQ(column(model, 0), (QStringList{"Brass", "Patch 002"}));
    dialog->load(file("other.vgm", vgm(played(patch(1), {3}))));
    EXPECT_EQ(column(model, 0), (QStringList{"Patch 001"}));
    EXPECT_EQ(column(model, 1), (QStringList{"3"}));
}

TEST_F(ImportDialogsTest, AnOPMBankKeepsItsNamesAndListsEqualPatchesOnce)
{
    const QByteArray block = "LFO: 0 0 0 0 0\n"
                             "CH: 64 5 2 1 3 120 0\n"
                             "M1: 24 1 1 3 15 41 1 1 2 0 0\n"
                             "C1: 24 5 1 3 15 59 2 7 7 0 0\n"
                             "M2: 22 1 1 4 3 29 1 0 0 0 0\n"
                             "C2: 20 8 1 6 3 0 2 1 0 0 128\n";
    QByteArray other = block;
    // One changed number on the CH line is enough to make the second patch a different one.
    other.replace("CH: 64 5 2", "CH: 64 5 6");
    auto dialog = opnDialog();
    dialog->load(file("bank.opm", "@:0 Bass\n" + block + "@:1 Lead\n" + other + "@:2 Bass again\n" + block));
    // The third entry equals the first, so it adds no row and the first name stays. Names keep the
    // space that follows the entry number.
    EXPECT_EQ(column(dialog->tableModel(), 0), (QStringList{" Bass", " Lead"}));
    // A bank holds no notes, so there are no octaves to show.
    EXPECT_EQ(column(dialog->tableModel(), 1), (QStringList{"", ""}));
}

TEST_F(ImportDialogsTest, DeletingARowThenSavingAllWritesTheRestWithAManifest)
{
    auto dialog = opnDialog();
    dialog->load(file("three.vgm", vgm(played(patch(1), {2, 3}) + played(patch(2), {4}) + played(patch(3), {}))
                                       + QByteArray()));
    // The third patch is never keyed: two rows. Key it too.
    dialog->load(file("three.vgm", vgm(played(patch(1), {2, 3}) + played(patch(2), {4}) + played(patch(3), {6}))));
    ASSERT_EQ(dialog->tableModel().rowCount(), 3);
    auto* table = child<TableView>(*dialog, "patchTableView");
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    // The remaining rows keep their names instead of being renumbered, and patchList() shrinks in
    // step with the table, so index 1 is now the third patch.
    EXPECT_EQ(column(dialog->tableModel(), 0), (QStringList{"Patch 001", "Patch 003"}));
    EXPECT_EQ(dialog->patchList().size(), 2);
    EXPECT_EQ(dialog->patchList()[1], patch(3));

    QTemporaryDir out;
    answerFileDialog(out.path());
    dialog->saveAllTriggered();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files),
              (QStringList{"Manifest", "Patch 001.opn", "Patch 003.opn"}));
    QFile manifest(QDir(out.path()).filePath("Manifest"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // One line per patch in table order: file name, tab, octaves, CR LF.
    EXPECT_EQ(manifest.readAll(), QByteArray("Patch 001.opn\t2, 3\r\nPatch 003.opn\t6\r\n"));
    // The decoded patch belongs to the caller. Comparing it with patch(3) checks the whole way
    // from chip writes through the table to the saved file.
    std::unique_ptr<FMChannelSettings> saved(BSON::decodeOPNPatch(QDir(out.path()).filePath("Patch 003.opn")));
    EXPECT_EQ(*saved, patch(3));
    // The count covers patches only; the manifest is not included.
    EXPECT_TRUE(child<QStatusBar>(*dialog, "statusbar")->currentMessage().startsWith("Saved 2 patches"));
}

TEST_F(ImportDialogsTest, SaveAllKeepsEveryFileInsideTheChosenFolder)
{
    auto dialog = opnDialog();
    dialog->load(file("four.vgm", vgm(played(patch(1), {1}) + played(patch(2), {1}) + played(patch(3), {1})
                                      + played(patch(4), {1}))));
    // Traced through the naming rules: "../evil" loses its leading dots and its slash becomes an
    // underscore, giving "_evil". ".." leaves nothing and falls back to "Patch". The third drops
    // its control character and becomes "a_b_c", which collides with the fourth, so one of the two
    // gets " (2)".
    const QStringList hostile = {"../evil", "..", "a\\b:c\x01", "a_b_c"};
    for (int row = 0; row < hostile.size(); ++row)
        dialog->tableModel().setData(dialog->tableModel().index(row, 0), hostile[row]);
    // The chosen folder lies one level down, so a name that climbed out of it would leave a file
    // in the parent, where the test can see it.
    QTemporaryDir parent;
    const QString folder = QDir(parent.path()).filePath("patches");
    ASSERT_TRUE(QDir().mkpath(folder));
    answerFileDialog(folder);
    dialog->saveAllTriggered();
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::Files), QStringList()) << "nothing beside the folder";
    QStringList written = QDir(folder).entryList(QDir::Files);
    // Sorting by character code puts capitals before the underscore and the underscore before
    // small letters. It also puts "a_b_c (2).opn" before "a_b_c.opn", as a space sorts below a
    // dot.
    written.sort(Qt::CaseSensitive);
    EXPECT_EQ(written, (QStringList{"Manifest", "Patch.opn", "_evil.opn", "a_b_c (2).opn", "a_b_c.opn"}));
    // Names starting with a dot are listed only with QDir::Hidden, so equal counts mean that none
    // was written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), written.size()) << "no hidden files";
    QFile manifest(QDir(folder).filePath("Manifest"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll().count("\r\n"), 4);
}

TEST_F(ImportDialogsTest, SaveAllReportsWhatCouldNotBeWritten)
{
    // A regular file stands where the folder should be: nothing can be written inside it, even by root.
    const QString notAFolder = file("plain", "x");
    const PatchFiles::Result result = PatchFiles::writeAll(notAFolder, {{"Bass", "doc", {1}}}, "opn");
    EXPECT_EQ(result.written, 0);
    // The manifest is reported like any other file, after the patches.
    EXPECT_EQ(result.failed, (QStringList{"Bass.opn", "Manifest"}));
    EXPECT_EQ(result.reason, QStringLiteral("the folder does not exist"));
    // Outer blanks and leading dots go, and the backslash, slash and colon each become an
    // underscore.
    EXPECT_EQ(PatchFiles::plainFileName(QStringLiteral(" ..\\x/y:z\t ")), QStringLiteral("_x_y_z"));
    EXPECT_EQ(PatchFiles::plainFileName(QString()), QStringLiteral("Patch"));
}

TEST_F(ImportDialogsTest, SendingToAChannelPastTheLastAddsOneAndToAnExistingOneSetsIt)
{
    for (int i = 0; i < 3; ++i)
        project().addChannel();
    auto dialog = opnDialog();
    dialog->load(file("song.vgm", vgm(played(patch(6), {3}))));
    dialog->tableModel().setData(dialog->tableModel().index(0, 0), QStringLiteral("Horn"));
    child<TableView>(*dialog, "patchTableView")->selectRow(0);
    auto* send = child<QPushButton>(*dialog, "sendButton");
    auto* number = child<QSpinBox>(*dialog, "channelSpinBox");
    EXPECT_TRUE(child<QRadioButton>(*dialog, "channelRadioButton")->isChecked());

    number->setValue(5);
    QTest::mouseClick(send, Qt::LeftButton);
    // Channel 5 is asked for while there are three: one channel is added at the end, without
    // filling the gap up to 5.
    ASSERT_EQ(project().channelCount(), 4);
    // Adding, naming and setting the patch form one undo step, so a single undo takes the channel
    // away again.
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(project().getChannel(3).name(), QStringLiteral("Horn"));
    EXPECT_EQ(*dynamic_cast<const FMChannelSettings*>(project().getChannel(3).settings()), patch(6));
    undoStack().undo();
    EXPECT_EQ(project().channelCount(), 3);

    // The spin box counts from 1, so 2 means the channel at index 1.
    number->setValue(2);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(project().channelCount(), 3);
    EXPECT_EQ(project().getChannel(1).type(), Channel::FM);
    EXPECT_EQ(*dynamic_cast<const FMChannelSettings*>(project().getChannel(1).settings()), patch(6));
    // The undone command is discarded when a new one is pushed, so the index is 1 again, not 2.
    EXPECT_EQ(undoStack().index(), 1);

    // With a new channel chosen, the number still standing in the spin box is ignored.
    child<QRadioButton>(*dialog, "newChannelRadioButton")->setChecked(true);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(project().channelCount(), 4);
}

TEST_F(ImportDialogsTest, ActionsThatNeedAPatchSayWhenNoneIsSelected)
{
    for (int i = 0; i < 3; ++i)
        project().addChannel();
    auto dialog = opnDialog();
    dialog->load(file("song.vgm", vgm(played(patch(6), {3}))));
    expectMessageBox(QStringLiteral("Please select a patch."));
    dialog->sendTriggered();
    expectMessageBox(QStringLiteral("Please select a patch."));
    dialog->saveTriggered();
    // Neither refusal may leave a command behind or change the project.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(project().channelCount(), 3);
    // Delete with nothing selected does nothing.
    QTest::keyClick(child<TableView>(*dialog, "patchTableView"), Qt::Key_Delete);
    EXPECT_EQ(dialog->tableModel().rowCount(), 1);
}

TEST_F(ImportDialogsTest, SaveWritesTheSelectedPatch)
{
    auto dialog = opnDialog();
    dialog->load(file("song.vgm", vgm(played(patch(6), {3}) + played(patch(2), {1}))));
    child<TableView>(*dialog, "patchTableView")->selectRow(1);
    const QString path = dir.filePath("chosen.opn");
    answerFileDialog(path);
    dialog->saveTriggered();
    std::unique_ptr<FMChannelSettings> saved(BSON::decodeOPNPatch(path));
    // Row 1 is the second patch, so saving the first by mistake would show here.
    EXPECT_EQ(*saved, patch(2));
    EXPECT_EQ(child<QStatusBar>(*dialog, "statusbar")->currentMessage(), QStringLiteral("Saved chosen.opn."));
}

// A file the readers will not take is not reported as an empty bank: the status says why nothing was found.
TEST_F(ImportDialogsTest, AFileTheReaderRefusesSaysWhyNoPatchWasFound)
{
    const QString fifo = dir.filePath("pipe.opm");
    // Opening a pipe that has no writer blocks, so the reader has to look at the kind of file
    // before opening it; otherwise this test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The ending lets the folder past the check by name, so that the refusal comes from the
    // reader.
    QDir(dir.path()).mkdir(QStringLiteral("folder.vgm"));
    const QString large = dir.filePath("large.opm");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Resizing gives a file one byte over the limit without writing its contents. The
        // enclosing block closes it before it is loaded.
        ASSERT_TRUE(out.resize(OPM::kMaxTextBytes + 1));
    }
    const struct {
        QString path;
        const char* status;
    } cases[] = {
        {fifo, "0 patches found in pipe.opm: not a regular file."},
        {QStringLiteral("/dev/null"), "0 patches found in null: not a regular file."},
        {dir.filePath("folder.vgm"), "0 patches found in folder.vgm: not a regular file."},
        {large, "0 patches found in large.opm: larger than 4 MiB."},
        {dir.filePath("missing.opm"), "0 patches found in missing.opm: the file does not exist."},
        // A readable file without patches is just that.
        {file("empty.opm", "// nothing\n"), "0 patches found in empty.opm."},
    };
    auto dialog = opnDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The device has no ending: it goes in as a bank, as Open would give it with all files shown.
        if (c.path.startsWith(QLatin1String("/dev")))
            dialog->loadOPM(c.path);
        else
            dialog->load(c.path);
        EXPECT_EQ(child<QStatusBar>(*dialog, "statusbar")->currentMessage(), QString(c.status));
        EXPECT_EQ(dialog->tableModel().rowCount(), 0);
    }
}

TEST_F(ImportDialogsTest, DropsLoadOnlyAFirstVGMOrOPMFile)
{
    auto dialog = opnDialog();
    const QString song = file("my song.vgm", vgm(played(patch(6), {3})));
    const QString midi = file("tune.mid", "MThd");
    // Only the first entry counts: the song in second place is not picked up after the MIDI file.
    drop(*dialog, QUrl::fromLocalFile(midi).toEncoded() + "\r\n" + QUrl::fromLocalFile(song).toEncoded() + "\r\n");
    EXPECT_EQ(dialog->tableModel().rowCount(), 0);
    // The name contains a space, which is percent-encoded in the list and has to be decoded before
    // the file can be found.
    drop(*dialog, QUrl::fromLocalFile(song).toEncoded() + "\r\n");
    EXPECT_EQ(dialog->tableModel().rowCount(), 1);
}

TEST_F(ImportDialogsTest, TheOPLWindowSendsAUserToneToTheProject)
{
    OPLImportDialog dialog;
    dialog.setEditContext(&context());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import FM Patches"));
    // The chip has a single user tone, so each oplTone overwrites the one before, and a key-on
    // belongs to the tone in force at that moment. Blocks 4, 2, 4 fall to the first tone, giving
    // "2, 4".
    const QString song = file("msx.vgm", vgm(oplTone(0x05) + oplKeyOn(0, 4) + oplKeyOn(1, 2) + oplKeyOn(2, 4)
                                             + oplTone(0x06) + oplKeyOn(3, 1) + oplTone(0x07) + oplKeyOn(4, 5)));
    drop(dialog, QUrl::fromLocalFile(song).toEncoded() + "\r\n");
    EXPECT_EQ(column(dialog.tableModel(), 0), (QStringList{"Patch 001", "Patch 002", "Patch 003"}));
    EXPECT_EQ(column(dialog.tableModel(), 1), (QStringList{"2, 4", "1", "5"}));

    auto* table = child<TableView>(dialog, "patchTableView");
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(column(dialog.tableModel(), 0), (QStringList{"Patch 001", "Patch 003"}));

    table->selectRow(1);
    QTest::mouseClick(child<QPushButton>(dialog, "sendButton"), Qt::LeftButton);
    // After the deletion, row 1 is Patch 003, the tone written with feedback 7.
    EXPECT_EQ(project().userTone().fb(), 7);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit user tone"));
    undoStack().undo();
    // The project started with a default tone, so undoing the only command brings that back.
    EXPECT_EQ(project().userTone(), OPLSettings());

    QTemporaryDir out;
    answerFileDialog(out.path());
    dialog.saveAllTriggered();
    QFile manifest(QDir(out.path()).filePath("Manifest"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), QByteArray("Patch 001.opl\t2, 4\r\nPatch 003.opl\t5\r\n"));
    std::unique_ptr<OPLSettings> saved(BSON::decodeOPLPatch(QDir(out.path()).filePath("Patch 003.opl")));
    EXPECT_EQ(saved->fb(), 7);
}
