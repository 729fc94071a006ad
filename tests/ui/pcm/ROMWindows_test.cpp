// The PCM sample ROM panel and window (with Optimize) and the ROM builder, driven as a user does: drops,
// menu actions, file dialogs answered, and what the project, the undo stack and the disk hold afterwards.
#include "support/PCMWindowTest.h"

#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/ROM.h"
#include "model/Track.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/pcm/PCMGlobalsWidget.h"
#include "ui/pcm/PCMGlobalsWindow.h"
#include "ui/pcm/ROMBuilderDialog.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QDir>
#include <QStatusBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Tests the panel on its own, outside its window, so no undo stack or project takes part in what
// it shows.
class ROMPanelTest : public PCMWindowTest
{
protected:
    void SetUp() override
    {
        PCMWindowTest::SetUp();
        owned = std::make_unique<PCMGlobalsWidget>();
        panel = owned.get();
    }
    void TearDown() override
    {
        // The panel goes first, while everything the base fixture set up still exists.
        owned.reset();
        PCMWindowTest::TearDown();
    }
    // Page 0 is the drop hint shown without a ROM, and page 1 is the sample table.
    int page() const { return panel->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex(); }
    // Reads the model through the view, so the tests check what the table really displays.
    QAbstractItemModel* model() const { return panel->findChild<QTableView*>(QStringLiteral("tableView"))->model(); }
    QString label() const { return panel->findChild<QLabel*>(QStringLiteral("label"))->text(); }

    std::unique_ptr<PCMGlobalsWidget> owned;
    // The same object as owned, kept as a plain pointer for the helpers; it is not valid after
    // TearDown() resets owned.
    PCMGlobalsWidget* panel = nullptr;
};

TEST_F(ROMPanelTest, ShowsTheSamplesWithTheirOffsetsAndResetsToTheDropHint)
{
    EXPECT_EQ(page(), 0);
    QSignalSpy updated(panel, &PCMGlobalsWidget::updated);
    const QString kit = rom(QStringLiteral("kit.rom"), {"kick", "snare"}, {100, 50});
    panel->setROMFile(kit);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(label(), QStringLiteral("kit.rom"));
    ASSERT_EQ(model()->rowCount(), 2);
    // The first sample starts right after the header: 2 + (4 + 4 + 1) + (4 + 5 + 1).
    EXPECT_EQ(model()->index(0, 0).data().toUInt(), 21u);
    // The second sample follows the 100 bytes of the first: 21 + 100 = 121.
    EXPECT_EQ(model()->index(1, 0).data().toUInt(), 121u);
    EXPECT_EQ(model()->index(1, 1).data().toString(), QStringLiteral("snare"));
    EXPECT_EQ(model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Offset"));
    EXPECT_FALSE(model()->headerData(0, Qt::Vertical).isValid());

    // The same path set again reads the file afresh.
    rom(QStringLiteral("kit.rom"), {"a", "b", "c"}, {1, 2, 3});
    // The path is equal but the file behind it has changed, so the panel must not skip the call
    // just because the path is the same.
    panel->setROMFile(kit);
    EXPECT_EQ(model()->rowCount(), 3);

    panel->reset();
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(model()->rowCount(), 0);
    // Two calls of setROMFile() and one reset; setting the same path again counts too.
    EXPECT_EQ(updated.count(), 3);
}

TEST_F(ROMPanelTest, DropsTakeOnlyAFirstRomFile)
{
    const QString kit = rom(QStringLiteral("my drums.rom"), {"kick"}, {10});
    QFile::copy(kit, path(QStringLiteral("LOUD.ROM")));
    QSignalSpy updated(panel, &PCMGlobalsWidget::updated);
    // The first file decides. Its suffix is in capitals and is not taken, and the valid ROM behind
    // it is not tried instead.
    ASSERT_TRUE(dropUris(panel, {uri(path(QStringLiteral("LOUD.ROM"))), uri(kit)}));
    EXPECT_EQ(updated.count(), 0);
    // A link that names no local file is no file.
    dropUris(panel, {"http://example.com/kit.rom"});
    EXPECT_EQ(updated.count(), 0);
    ASSERT_TRUE(dropUris(panel, {uri(kit)}));
    // The space in the name is encoded in the link, and the panel must give back the plain local
    // path.
    EXPECT_EQ(panel->romFile(), kit);
    EXPECT_EQ(updated.count(), 1);
}

TEST_F(ROMPanelTest, AFileThatIsNoRomShowsNoSamples)
{
    // Taken as a count, the first two bytes 0x7878 would mean 30840 samples, far more than 300
    // bytes can describe. The panel still changes to the table page, but with no rows.
    panel->setROMFile(write(QStringLiteral("notes.rom"), QByteArray(300, 'x')));
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(model()->rowCount(), 0);
    panel->setROMFile(path(QStringLiteral("gone.rom")));
    EXPECT_EQ(model()->rowCount(), 0);
}

// A project of one PCM channel whose notes play samples 1 and 3 of a five-sample ROM.
class ROMWindowTest : public PCMWindowTest
{
protected:
    void SetUp() override
    {
        PCMWindowTest::SetUp();
        window();
        source = rom(QStringLiteral("five.rom"), {"s0", "s1", "s2", "s3", "s4"}, {10, 11, 12, 13, 14});
        // Set directly on the project and not through a command, so the undo stack is still empty
        // when a test starts.
        project().setPCMFile(source);
        project().addChannel();
        // The new channel is the last one; its number is taken from the count because the project
        // may already have others.
        channel = project().channelCount() - 1;
        project().getChannel(channel).setType(Channel::PCM);
        own().setSample(60, 0);
        own().setSample(61, 1);
        own().setSample(62, 3);
        // Sample 7 does not exist in this ROM of five. The mapping is there to show how optimizing
        // renumbers it.
        own().setSample(63, 7);
        Track* track = project().getPattern(0)->getTrack(channel);
        // Keys 61 and 62 are played, which uses samples 1 and 3. Key 60 is mapped but has no note,
        // so its sample 0 is unused.
        track->addItem(0, Note(61, 1, 100));
        track->addItem(1, Note(62, 1, 100));
    }

    // Uses the result of the cast unchecked, so the channel must already be of type PCM.
    PCMChannelSettings& own() { return *dynamic_cast<PCMChannelSettings*>(project().getChannel(channel).settings()); }

    // Opens the window through its menu action and checks that exactly one exists in the area. It
    // returns null when there is none, so callers test the result before using it.
    PCMGlobalsWindow* open()
    {
        QAction* action = window().findChild<QAction*>(QStringLiteral("actionPCMGlobals"));
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        const QList<PCMGlobalsWindow*> windows = window().area()->findChildren<PCMGlobalsWindow*>();
        EXPECT_EQ(windows.size(), 1);
        if (windows.isEmpty())
            return nullptr;
        // The title belongs to the sub-window around the PCM window, which is its parent widget.
        EXPECT_EQ(windows[0]->parentWidget()->windowTitle(), QStringLiteral("PCM Sample ROM"));
        return windows[0];
    }
    QPushButton* optimizeButton(PCMGlobalsWindow* pcm)
    {
        return pcm->findChild<QPushButton*>(QStringLiteral("optimizePCMButton"));
    }

    QString source;
    int channel = 0;
};

TEST_F(ROMWindowTest, APanelChangeIsOneUndoableStepOfTheProjectsPath)
{
    PCMGlobalsWindow* pcm = open();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->panel()->romFile(), source);
    // isHidden() tells whether the button itself was hidden, whereas isVisible() would also depend
    // on its parents being shown.
    EXPECT_FALSE(optimizeButton(pcm)->isHidden());
    EXPECT_EQ(undoStack().count(), 0);

    const QString other = rom(QStringLiteral("other.rom"), {"x"}, {5});
    ASSERT_TRUE(dropUris(pcm->panel(), {uri(other)}));
    // The drop reaches the project through an undo command, which the next check counts.
    EXPECT_EQ(project().pcmFile(), other);
    EXPECT_EQ(undoStack().count(), 1);
    // Dropping the same file again is no new step.
    dropUris(pcm->panel(), {uri(other)});
    EXPECT_EQ(undoStack().count(), 1);

    // Reset clears the path as a step of its own, and without a ROM there is nothing to optimize,
    // so the button goes away.
    pcm->findChild<QAction*>(QStringLiteral("actionReset"))->trigger();
    EXPECT_TRUE(project().pcmFile().isEmpty());
    EXPECT_TRUE(optimizeButton(pcm)->isHidden());
    EXPECT_EQ(undoStack().count(), 2);

    // The first undo brings back the dropped ROM and the second the one from SetUp.
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(project().pcmFile(), source);
    EXPECT_EQ(pcm->panel()->romFile(), source);
    EXPECT_FALSE(optimizeButton(pcm)->isHidden());
    // The refreshes pushed nothing.
    EXPECT_EQ(undoStack().count(), 2);

    // A cancelled Open changes nothing.
    answerFileDialog(QString());
    pcm->findChild<QAction*>(QStringLiteral("actionOpen"))->trigger();
    EXPECT_EQ(undoStack().count(), 2);
    // Still at the bottom of the stack: both steps remain undone and can be redone.
    EXPECT_EQ(undoStack().index(), 0);
}

TEST_F(ROMWindowTest, OptimizeKeepsThePlayedSamplesAndUndoesInOneStep)
{
    PCMGlobalsWindow* pcm = open();
    ASSERT_NE(pcm, nullptr);
    const QString target = path(QStringLiteral("small.rom"));
    QString notice;
    // The notice comes first and the save dialog after it, so the answer to the dialog is prepared
    // from within the answer to the notice. Both must be in place before the click, since the
    // dialogs open while it is handled.
    answerMessageBox(&notice, [target] { answerFileDialog(target); });
    QTest::mouseClick(optimizeButton(pcm), Qt::LeftButton);
    EXPECT_EQ(notice, QStringLiteral("In the next dialog, please choose a save location for the optimized ROM."));

    const ROM small(target);
    EXPECT_EQ(small.names(), (QStringList{"s1", "s3"}));
    // Samples 1 and 3 had 11 and 13 bytes, so the sizes show that the right data went with the
    // names.
    EXPECT_EQ(small.size(0), 11);
    EXPECT_EQ(small.size(1), 13);
    EXPECT_EQ(project().pcmFile(), target);
    // Dropped keys go; a mapping past the old ROM is lowered by the three removed samples.
    EXPECT_EQ(own().keySampleMappings(), (QMap<int, int>{{61, 0}, {62, 1}, {63, 4}}));
    // The panel has followed the project to the new file by itself.
    EXPECT_EQ(pcm->panel()->rom().names(), (QStringList{"s1", "s3"}));
    EXPECT_EQ(undoStack().count(), 1);

    undoStack().undo();
    EXPECT_EQ(project().pcmFile(), source);
    // One undo restores the path and all four mappings, including key 60, which had been dropped.
    EXPECT_EQ(own().keySampleMappings(), (QMap<int, int>{{60, 0}, {61, 1}, {62, 3}, {63, 7}}));
    // The source is untouched on disk.
    EXPECT_EQ(ROM(source).count(), 5);
}

TEST_F(ROMWindowTest, OptimizeThatCannotWriteChangesNothingAndSaysSo)
{
    PCMGlobalsWindow* pcm = open();
    ASSERT_NE(pcm, nullptr);
    // The ROM it reads cannot also be the one it writes.
    QString warning;
    // Four dialogs are answered in turn: the notice, the save dialog with the source as target,
    // the question about replacing it, and the warning whose text is kept.
    answerMessageBox(nullptr, [this, &warning] {
        // Yes to replacing it, then the warning.
        answerFileDialog(source, [&warning] { answerMessageBox(nullptr, [&warning] { answerMessageBox(&warning); }); });
    });
    QTest::mouseClick(optimizeButton(pcm), Qt::LeftButton);
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(ROM(source).count(), 5);

    // An unreadable ROM: nothing written, nothing changed.
    QFile::remove(source);
    // Cleared so that the text from the first part cannot satisfy the check below.
    warning.clear();
    const QString target = path(QStringLiteral("never.rom"));
    // The target does not exist yet, so no question about replacing it comes between the save
    // dialog and the warning.
    answerMessageBox(nullptr, [&warning, target] { answerFileDialog(target, [&warning] { answerMessageBox(&warning); }); });
    QTest::mouseClick(optimizeButton(pcm), Qt::LeftButton);
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(undoStack().count(), 0);
    // All four mappings from SetUp are still there; a partly applied renumbering would have
    // dropped key 60.
    EXPECT_EQ(own().keySampleMappings().size(), 4);

    // Cancelling the save dialog after the notice: nothing at all.
    answerMessageBox(nullptr, [] { answerFileDialog(QString()); });
    QTest::mouseClick(optimizeButton(pcm), Qt::LeftButton);
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(ROMWindowTest, NoRomNoOptimizeAndTheWindowClosesWithItsSubWindow)
{
    project().setPCMFile(QString());
    PCMGlobalsWindow* pcm = open();
    ASSERT_NE(pcm, nullptr);
    EXPECT_TRUE(optimizeButton(pcm)->isHidden());
    EXPECT_EQ(pcm->panel()->findChild<QStackedWidget*>()->currentIndex(), 0);
    // QPointer turns null when the widget is deleted, so it shows that the sub-window is destroyed
    // and not merely hidden.
    QPointer<QWidget> sub = pcm->parentWidget();
    pcm->findChild<QAction*>(QStringLiteral("actionClose"))->trigger();
    // Waits for the deletion instead of expecting it as soon as the action returns.
    EXPECT_TRUE(waitFor([&] { return sub.isNull(); }));
    // An update with the window gone must not reach for it, and the menu action must then be able
    // to open a new one.
    window().doUpdate();
    EXPECT_NE(open(), nullptr);
}

// Opens the builder inside the main window. Its helpers find the table, buttons and size label by
// object name, so renaming one of them in the form breaks these tests.
class ROMBuilderTest : public PCMWindowTest
{
protected:
    void SetUp() override
    {
        PCMWindowTest::SetUp();
        window().findChild<QAction*>(QStringLiteral("actionROMBuilder"))->trigger();
        builder = window().area()->findChild<ROMBuilderDialog*>();
        ASSERT_NE(builder, nullptr);
        EXPECT_EQ(builder->parentWidget()->windowTitle(), QStringLiteral("ROM Builder"));
        // Offscreen, a view edits and drags only while shown.
        window().show();
        // Waits until the window is really on screen, because show() returns before that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    QTableView* table() const { return builder->findChild<QTableView*>(QStringLiteral("tableView")); }
    QPushButton* button(const char* name) const
    {
        return builder->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString sizeLabel() const { return builder->findChild<QLabel*>(QStringLiteral("label"))->text(); }
    // Text of a cell as the view gets it: column 0 is the offset, 1 the name and 2 the file.
    QString cell(int row, int column) const { return table()->model()->index(row, column).data().toString(); }
    void selectRow(int row) { table()->selectRow(row); }

    // Belongs to the main window's area; the fixture does not delete it.
    ROMBuilderDialog* builder = nullptr;
};

TEST_F(ROMBuilderTest, BuildsTheFileTheRomReaderReadsBack)
{
    const QString kick = sample(QStringLiteral("kick.pcm"), 1000);
    const QString snare = sample(QStringLiteral("snare.pcm"), 70000, 5);
    answerFileDialog(kick);
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    // The second sample comes by drop, so one ROM covers both ways of adding a file.
    ASSERT_TRUE(dropUris(builder, {uri(snare)}));
    EXPECT_EQ(cell(0, 0), QStringLiteral("21"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1021"));
    // The samples make 1000 + 65535 = 66535 bytes, which is 64 whole kibibytes.
    EXPECT_EQ(sizeLabel(), QStringLiteral("Size: 64 kB"));
    EXPECT_EQ(builder->header().size(), 21);

    const QString target = path(QStringLiteral("built.rom"));
    answerFileDialog(target);
    builder->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The 21 header bytes plus the 66535 sample bytes.
    EXPECT_EQ(bytes.size(), 66556);
    const ROM read(target);
    EXPECT_TRUE(read.isSampleROM());
    EXPECT_EQ(read.names(), (QStringList{"kick", "snare"}));
    EXPECT_EQ(read.offsets(), (QList<uint32_t>{21, 1021}));
    QFile source(snare);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The long sample is cut to what a sample can hold.
    EXPECT_EQ(bytes.mid(1021), source.read(65535));
}

TEST_F(ROMBuilderTest, AnEmptyTableSavesTwoZeroBytes)
{
    const QString target = path(QStringLiteral("empty.rom"));
    // Calls the save directly with a path, so no file dialog has to be answered.
    ASSERT_TRUE(builder->saveTo(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(2, '\0'));
    // The label counts sample bytes only, so it shows 0 although the saved file has two bytes.
    EXPECT_EQ(sizeLabel(), QStringLiteral("Size: 0 B"));
    // A cancelled Add adds nothing.
    answerFileDialog(QString());
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    EXPECT_EQ(table()->model()->rowCount(), 0);
    // A target that cannot be written is reported and leaves nothing behind.
    EXPECT_FALSE(builder->saveTo(path(QStringLiteral("no/such/folder.rom"))));
    // The message names the file without its folders and gives the reason.
    EXPECT_EQ(builder->findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("Could not save folder.rom: the folder does not exist"));
}

TEST_F(ROMBuilderTest, DropsAddOnlyPcmFilesOncePerDrop)
{
    const QString a = sample(QStringLiteral("a.pcm"), 10);
    const QString wav = sample(QStringLiteral("b.wav"), 10);
    const QString caps = sample(QStringLiteral("A.PCM"), 10);
    const QString hit = sample(QStringLiteral("snare.hit.pcm"), 10);
    // Two of the five become rows. The .wav file and the suffix in capitals are not taken, and the
    // second a.pcm repeats a file of the same drop.
    ASSERT_TRUE(dropUris(builder, {uri(a), uri(wav), uri(caps), uri(a), uri(hit)}));
    ASSERT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("a"));
    // The sample name ends at the first dot of the file name, not at the last one.
    EXPECT_EQ(cell(1, 1), QStringLiteral("snare"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("snare.hit.pcm"));
}

TEST_F(ROMBuilderTest, DroppedFilesItDoesNotTakeAreNamedWithTheReason)
{
    // A folder with the right suffix shows that the name alone is not enough for a file to be
    // taken.
    QDir().mkpath(path(QStringLiteral("folder.pcm")));
    // The files are created while this array is filled, so all of them exist before the first
    // drop.
    const struct { const char* dropped; QByteArray uri; const char* said; } cases[] = {
        {"drum.wav", uri(sample(QStringLiteral("drum.wav"), 10)), "drum.wav (not raw 8-bit PCM, .pcm)"},
        {"LOUD.PCM", uri(sample(QStringLiteral("LOUD.PCM"), 10)), "LOUD.PCM (not raw 8-bit PCM, .pcm)"},
        {"a folder", uri(path(QStringLiteral("folder.pcm"))), "folder.pcm (not a file)"},
        {"a missing file", uri(path(QStringLiteral("gone.pcm"))), "gone.pcm (not found)"},
        {"a link to no file", "http://example.com/hat.pcm", "http://example.com/hat.pcm (not a local file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        ASSERT_TRUE(dropUris(builder, {c.uri}));
        EXPECT_EQ(table()->model()->rowCount(), 0);
        // With nothing added, the message has no part about added samples. The link to no local
        // file is quoted whole.
        EXPECT_EQ(builder->statusBar()->currentMessage(), QStringLiteral("Not added: %1.").arg(QLatin1String(c.said)));
    }
}

TEST_F(ROMBuilderTest, AMixedDropTakesTheGoodFilesAndNamesEachOther)
{
    const QString kick = sample(QStringLiteral("kick.pcm"), 10);
    const QString snare = sample(QStringLiteral("snare.pcm"), 20);
    // Good and refused files are mixed on purpose, and the kick comes twice, so both the order of
    // the rows and the grouping of the message are tested.
    ASSERT_TRUE(dropUris(builder, {uri(sample(QStringLiteral("drum.wav"), 10)), uri(kick),
                                   uri(path(QStringLiteral("gone.pcm"))), uri(sample(QStringLiteral("hat.wav"), 10)),
                                   uri(snare), uri(kick)}));
    ASSERT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("kick"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("snare"));
    EXPECT_EQ(sizeLabel(), QStringLiteral("Size: 30 B"));
    // Files refused for the same reason are listed together: hat.wav joins drum.wav although
    // gone.pcm came between them. The repeated kick is left out without being mentioned.
    EXPECT_EQ(builder->statusBar()->currentMessage(),
              QStringLiteral("Added 2 samples. Not added: drum.wav, hat.wav (not raw 8-bit PCM, .pcm); "
                             "gone.pcm (not found)."));
    // Wider than the window: the tooltip holds it whole.
    EXPECT_EQ(builder->statusBar()->toolTip(), builder->statusBar()->currentMessage());
    // Repeats are dropped only within one drop, so the kick can be added again by a later one.
    ASSERT_TRUE(dropUris(builder, {uri(kick)}));
    EXPECT_EQ(builder->statusBar()->currentMessage(), QStringLiteral("Added 1 sample."));
}

TEST_F(ROMBuilderTest, RenamingMovesTheOffsetsButNotTheSize)
{
    dropUris(builder, {uri(sample(QStringLiteral("a.pcm"), 100)), uri(sample(QStringLiteral("b.pcm"), 100))});
    const QString before = sizeLabel();
    // The header is 2 + 2 * (4 + 1 + 1) = 14 bytes, and a.pcm takes the next 100.
    EXPECT_EQ(cell(1, 0), QStringLiteral("114"));
    // Non-ASCII names count their UTF-8 bytes: "é" is two.
    table()->model()->setData(table()->model()->index(0, 1), QStringLiteral("aé"));
    // The name has grown from one byte to three, so both offsets move by two, while the size label
    // counts no header bytes and stays the same.
    EXPECT_EQ(cell(0, 0), QStringLiteral("16"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("116"));
    EXPECT_EQ(sizeLabel(), before);
}

TEST_F(ROMBuilderTest, ButtonsFollowTheSelectedRow)
{
    dropUris(builder, {uri(sample(QStringLiteral("a.pcm"), 1)), uri(sample(QStringLiteral("b.pcm"), 2))});
    // Rows added by a drop are not selected, so the buttons have no row to act on yet.
    EXPECT_FALSE(button("moveUpButton")->isEnabled());
    EXPECT_FALSE(button("removeButton")->isEnabled());
    selectRow(1);
    EXPECT_TRUE(button("moveUpButton")->isEnabled());
    // Row 1 is the last one and can only go up.
    EXPECT_FALSE(button("moveDownButton")->isEnabled());
    QTest::mouseClick(button("moveUpButton"), Qt::LeftButton);
    EXPECT_EQ(cell(0, 1), QStringLiteral("b"));
    // The selection followed the row to the top.
    EXPECT_FALSE(button("moveUpButton")->isEnabled());
    EXPECT_TRUE(button("moveDownButton")->isEnabled());
    // Removes the selected row, which is b since it moved to the top, so a is left.
    QTest::mouseClick(button("removeButton"), Qt::LeftButton);
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("a"));
    EXPECT_EQ(sizeLabel(), QStringLiteral("Size: 1 B"));
}

TEST_F(ROMBuilderTest, RowsDraggedOutCarryTheirFilesAndComeBackAsNewRows)
{
    // The space makes sure that the path survives being encoded as a link and decoded again.
    const QString a = sample(QStringLiteral("with space.pcm"), 3);
    dropUris(builder, {uri(a)});
    // The events below keep only a plain pointer to this data, so it has to live until both have
    // been handled.
    std::unique_ptr<QMimeData> dragged(table()->model()->mimeData({table()->model()->index(0, 0)}));
    EXPECT_EQ(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    // A drop is preceded by a drag enter in Qt, so the builder gets both events in that order.
    // They are sent to it directly, without a real mouse drag.
    QApplication::sendEvent(builder, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(builder, &drop);
    // The original row stays and the same file is added as a second one, just as if it had been
    // dropped from outside.
    EXPECT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), QStringLiteral("with space"));
}

} // namespace
