// Every way a user adds channels stops at the most a project file may hold: a project that reaches it
// takes no further channel, adds no undo step and says why; one that has room for some of a drop takes
// those, each whole.
#include "support/RackTest.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "model/FMChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "ui/import/OPNImportDialog.h"
#include "ui/transport/TopWidget.h"
#include "ui_ChannelsWidget.h"

#include <QTableView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <functional>

namespace {

// The number is written out here, so a change of LoadCheck::kMaxChannels needs this text changed
// with it.
const QString kFull = QStringLiteral("A project holds at most 1,024 channels.");

// Adds to the rack fixture the two ways in that need some preparation: the patch import window and
// a file dropped on the main window.
class ChannelCeilingTest : public RackTest
{
protected:
    QString status() { return window().topWidget()->statusMessage(); }

    // The patch import window with one patch read from an OPM bank, set to send it as a new channel.
    std::unique_ptr<OPNImportDialog> importWindow()
    {
        QFile bank(path(QStringLiteral("bank.opm")));
        EXPECT_TRUE(bank.open(QIODevice::WriteOnly));
        bank.write("@:0 Horn\n"
                   "LFO: 0 0 0 0 0\n"
                   "CH: 64 5 2 1 3 120 0\n"
                   "M1: 24 1 1 3 15 41 1 1 2 0 0\n"
                   "C1: 24 5 1 3 15 59 2 7 7 0 0\n"
                   "M2: 22 1 1 4 3 29 1 0 0 0 0\n"
                   "C2: 20 8 1 6 3 0 2 1 0 0 128\n");
        // Closed before the dialog loads it, so that the whole text is on disk and not partly in
        // the file's buffer.
        bank.close();
        auto dialog = std::make_unique<OPNImportDialog>();
        dialog->setEditContext(&context());
        dialog->load(bank.fileName());
        // Sending needs both a selected patch and a destination. The bank holds one patch, so row
        // 0 is it, and with both set here a test only has to click the send button.
        dialog->findChild<QTableView*>(QStringLiteral("patchTableView"))->selectRow(0);
        dialog->findChild<QRadioButton*>(QStringLiteral("newChannelRadioButton"))->setChecked(true);
        return dialog;
    }

    void dropOnWindow(const QString& file)
    {
        // Can be a local because sendEvent() returns only after the event is handled. The enter
        // event goes first and must be accepted, as in a real drag, where a refused enter is
        // followed by no drop.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &dropped);
    }
};

} // namespace

TEST_F(ChannelCeilingTest, AFullProjectTakesNoChannelFromAnyPathAndSaysWhy)
{
    // Starts exactly at the limit, so a single added channel would be one too many.
    openRack(LoadCheck::kMaxChannels);
    const QString patch = writeOPN(QStringLiteral("a.opn"));
    const QString song = writeMIDI(QStringLiteral("b.mid"), {Note(60, 1, 100), Note(64, 1, 100)});
    // Made once, before the cases run: reading a bank adds no channel, only sending a patch from
    // it would.
    std::unique_ptr<OPNImportDialog> import = importWindow();
    CommandHost* host = &window();
    // The stack runs a command as it is pushed and owns it from then on. No widget stands in
    // between to refuse first, so the command itself has to leave the project alone and keep off
    // the stack.
    auto push = [this](QUndoCommand* command) { undoStack().push(command); };

    struct Case {
        const char* name;
        std::function<void()> add;
    };
    const Case cases[] = {
        {"the rack's add button", [&] { QTest::mouseClick(rack().form()->addButton, Qt::LeftButton); }},
        {"a patch dropped on the rack", [&] { drop(&rack(), uriList({patch})); }},
        {"a MIDI file dropped on the rack", [&] { drop(&rack(), uriList({song})); }},
        {"a MIDI file dropped on the window", [&] { dropOnWindow(song); }},
        {"a patch sent as a new channel",
         [&] { QTest::mouseClick(import->findChild<QPushButton*>(QStringLiteral("sendButton")), Qt::LeftButton); }},
        // What the other paths push (a recorded take, the songmaker): the commands refuse on their own.
        {"an add channel command", [&] { push(new AddChannelCommand(host)); }},
        {"an add FM channel command", [&] { push(new AddFMChannelCommand(host, FMChannelSettings(), "FM")); }},
        {"an add PCM channel command", [&] { push(new AddPCMChannelCommand(host, PCMChannelSettings(), "PCM")); }},
        {"an add track command",
         [&] { push(new AddTrackCommand(host, {new Track::Item(0.0f, Note(60, 1, 100))}, "Take")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each case, or the message left by the one before would pass for this
        // one's.
        window().setStatusMessage(QString());
        c.add();
        EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
        // The cases share one project and one history, so a step slipped in by one of them would
        // also fail those after it.
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(status(), kFull);
    }
    // The import window repeats the reason in its own status bar, beside the main window's.
    EXPECT_EQ(import->findChild<QStatusBar*>(QStringLiteral("statusbar"))->currentMessage(), kFull);
    EXPECT_EQ(rack().rows().size(), LoadCheck::kMaxChannels);
    // The last channel still has the name it was made with, so none was replaced to make room.
    EXPECT_EQ(project().getChannel(LoadCheck::kMaxChannels - 1).name(),
              QStringLiteral("Channel %1").arg(LoadCheck::kMaxChannels));
}

TEST_F(ChannelCeilingTest, ADropTakesWhatFitsEachFileWholeThenStops)
{
    // Leaves two places for three files: a takes index 1022, b takes 1023, the last, and c is
    // refused.
    openRack(LoadCheck::kMaxChannels - 2);
    const QStringList patches = {writeOPN(QStringLiteral("a.opn")), writeOPN(QStringLiteral("b.opn")),
                                 writeOPN(QStringLiteral("c.opn"))};
    drop(&rack(), uriList(patches));
    ASSERT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    EXPECT_EQ(project().getChannel(LoadCheck::kMaxChannels - 2).name(), QStringLiteral("a"));
    EXPECT_EQ(project().getChannel(LoadCheck::kMaxChannels - 1).name(), QStringLiteral("b"));
    EXPECT_EQ(project().getChannel(LoadCheck::kMaxChannels - 1).type(), Channel::FM);
    // One step for each file taken; the refused one leaves none.
    EXPECT_EQ(undoStack().count(), 2);
    EXPECT_EQ(status(), kFull);

    // Undone, the room is there again and the last channel goes back to its patch.
    undoStack().undo();
    // Takes back b alone, since each file is a step of its own, and a stays.
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels - 1);
    QTest::mouseClick(rack().form()->addButton, Qt::LeftButton);
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    // Again two: the step for a, and the new channel in place of the undone b. A new command
    // discards what could be redone, so b cannot come back on top of a full project.
    EXPECT_EQ(undoStack().count(), 2);
    EXPECT_FALSE(undoStack().canRedo());
}
