// The PCM key-to-sample table, edited as a user edits it: cells committed through their editors, Add,
// Remove, layout files opened, saved and dropped. The table edits the bound settings in place and marks
// the project modified.
#include "support/PCMWindowTest.h"

#include "model/BSON.h"
#include "model/PCMChannelSettings.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/pcm/PCMWidget.h"
#include "ui/pcm/PCMWidgetWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

class PCMKeyEditorTest : public PCMWindowTest
{
protected:
    void SetUp() override
    {
        PCMWindowTest::SetUp();
        window();
        project().setPCMFile(rom(QStringLiteral("kit.rom"), {"kick", "snare", "hat"}, {10, 20, 30}));
        settings.setVolume(80);
        settings.setSample(60, 0);
        settings.setSample(64, 2);
        editor = std::make_unique<PCMWidget>(nullptr, &context());
        editor->setSettings(&settings);
        editor->resize(420, 300);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        undoStack().setClean();
    }

    void TearDown() override
    {
        // Widgets go before the application does.
        editor.reset();
        PCMWindowTest::TearDown();
    }

    QTableView* table() const { return editor->findChild<QTableView*>(QStringLiteral("tableView")); }
    QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(QString::fromLatin1(name)); }
    int page() const { return editor->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex(); }

    // What the table shows, one "key=sample name" per row.
    QStringList rows() const
    {
        QStringList shown;
        QAbstractItemModel* model = table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, 0).data().toString() + "=" + model->index(row, 1).data().toString();
        return shown;
    }

    // Opens the cell's editor as a double click does, types text and presses Enter.
    void typeKey(int row, const QString& text)
    {
        const QModelIndex index = table()->model()->index(row, 0);
        table()->setCurrentIndex(index);
        table()->edit(index);
        auto* line = table()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        settle();
    }

    // Picks the sample in the cell's combo box and commits it.
    void pickSample(int row, int sample)
    {
        const QModelIndex index = table()->model()->index(row, 1);
        table()->setCurrentIndex(index);
        table()->edit(index);
        auto* combo = table()->viewport()->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(sample);
        QTest::keyClick(combo, Qt::Key_Return);
        settle();
    }

    // The delegate commits, and the table rebuilds, from the event loop.
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    PCMChannelSettings settings;
    std::unique_ptr<PCMWidget> editor;
};

TEST_F(PCMKeyEditorTest, ShowsTheMappingSortedWithKeyNamesAndNoRowNumbers)
{
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(rows(), (QStringList{"C5=kick", "E5=hat"}));
    EXPECT_FALSE(table()->verticalHeader()->isVisible());
    EXPECT_EQ(table()->model()->headerData(0, Qt::Horizontal), QStringLiteral("Key"));
    EXPECT_EQ(table()->model()->headerData(1, Qt::Horizontal), QStringLiteral("Sample"));
    EXPECT_FALSE(table()->model()->headerData(0, Qt::Vertical).isValid());
}

TEST_F(PCMKeyEditorTest, NoticeUntilTheProjectHasARomWithSamples)
{
    project().setPCMFile(QString());
    editor->doUpdate();
    EXPECT_EQ(page(), 0);
    project().setPCMFile(rom(QStringLiteral("empty.rom"), {}, {}));
    editor->doUpdate();
    EXPECT_EQ(page(), 0);
    project().setPCMFile(write(QStringLiteral("notes.txt"), "not a rom at all"));
    editor->doUpdate();
    EXPECT_EQ(page(), 0);
    project().setPCMFile(path(QStringLiteral("kit.rom")));
    editor->doUpdate();
    EXPECT_EQ(page(), 1);

    PCMWidget unbound(nullptr, nullptr);
    EXPECT_EQ(unbound.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex(), 0);
}

TEST_F(PCMKeyEditorTest, CommittedKeyTextsAreStoredAndShownByName)
{
    struct Case { const char* typed; int key; const char* shown; };
    const Case cases[] = {
        {"D#5", 63, "Eb5"}, {"63", 63, "Eb5"}, {"Cb5", 59, "B4"}, {"f#5", 66, "Gb5"},
        {"66", 66, "Gb5"},  {"120", 120, "C10"}, {"127", 127, "G10"}, {"c5", 60, "C5"}, {"B#5", 72, "C6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        settings.keySampleMappings().clear();
        settings.setSample(40, 1);
        editor->setSettings(&settings);
        typeKey(0, QString::fromLatin1(c.typed));
        EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{c.key, 1}}));
        EXPECT_EQ(rows(), QStringList{QString::fromLatin1(c.shown) + "=snare"});
    }
}

TEST_F(PCMKeyEditorTest, KeyTextsOutsideTheKeysAreRefused)
{
    // The validator lets digits through; a number past the last key is still no key.
    for (const char* typed : {"128", "99999999999"}) {
        SCOPED_TRACE(typed);
        typeKey(0, QString::fromLatin1(typed));
        EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 0}, {64, 2}}));
    }
    // What the validator would not let through is refused by the table too.
    for (const char* text : {"H5", "C#", "", "-3"})
        EXPECT_FALSE(table()->model()->setData(table()->model()->index(0, 0), QString::fromLatin1(text))) << text;
    // A key that keeps its number across later edits.
    typeKey(1, QStringLiteral("120"));
    pickSample(0, 1);
    EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 1}, {120, 2}}));
    EXPECT_EQ(rows(), (QStringList{"C5=snare", "C10=hat"}));
}

TEST_F(PCMKeyEditorTest, AKeyThatAnotherRowHasIsRefusedAndSaid)
{
    QStringList messages;
    QObject::connect(editor.get(), &PCMWidget::statusMessage, [&](const QString& text) { messages << text; });
    // C5 by name, by number and in lower case, and E5 spelt as the flat above D#: all taken by another row.
    const struct { int row; const char* typed; const char* said; } cases[] = {
        {1, "C5", "C5 already has a sample."}, {1, "60", "C5 already has a sample."},
        {1, "c5", "C5 already has a sample."}, {0, "Fb5", "E5 already has a sample."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        typeKey(c.row, QString::fromLatin1(c.typed));
        EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 0}, {64, 2}}));
        EXPECT_EQ(rows(), (QStringList{"C5=kick", "E5=hat"}));
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.said)});
    }
    // A row's own key, spelt otherwise, is no other row's.
    typeKey(1, QStringLiteral("64"));
    EXPECT_EQ(rows(), (QStringList{"C5=kick", "E5=hat"}));
    EXPECT_TRUE(undoStack().isClean());
}

TEST_F(PCMKeyEditorTest, EditsLeaveVolumeAndMarkTheProjectModified)
{
    EXPECT_TRUE(undoStack().isClean());
    pickSample(1, 1);
    EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 0}, {64, 1}}));
    EXPECT_EQ(settings.volume(), 80);
    // No undo step, but the project differs from its file.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_TRUE(window().windowTitle().contains(QLatin1Char('*')));
}

TEST_F(PCMKeyEditorTest, AddProposesAKeyThatHasNoSampleEachTime)
{
    for (int press = 0; press < 3; ++press)
        QTest::mouseClick(button("addButton"), Qt::LeftButton);
    settle();
    // The free keys from C5 up, each with the first sample, in the mapping at once.
    EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 2}}));
    EXPECT_EQ(rows(), (QStringList{"C5=kick", "Db5=kick", "D5=kick", "Eb5=kick", "E5=hat"}));
    // The last one added is the current cell, ready to be typed over.
    EXPECT_EQ(table()->currentIndex().data().toString(), QStringLiteral("Eb5"));
    // A refresh keeps them.
    editor->doUpdate();
    EXPECT_EQ(rows(), (QStringList{"C5=kick", "Db5=kick", "D5=kick", "Eb5=kick", "E5=hat"}));
    // No undo step, but the project differs from its file.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
}

TEST_F(PCMKeyEditorTest, EditsAfterAddsNeverMakeARowVanish)
{
    for (int press = 0; press < 3; ++press)
        QTest::mouseClick(button("addButton"), Qt::LeftButton);
    settle();
    // Each row in turn: to the key of the row below it (refused), to a free key, and to another sample.
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        typeKey(row, table()->model()->index((row + 1) % 5, 0).data().toString());
        EXPECT_EQ(rows().size(), 5);
        typeKey(row, QString::number(90 + row));
        EXPECT_EQ(rows().size(), 5);
        pickSample(row, row % 3);
        EXPECT_EQ(rows().size(), 5);
        EXPECT_EQ(settings.keySampleMappings().size(), 5);
    }
    QSet<int> keys;
    for (int row = 0; row < 5; ++row)
        keys.insert(PCMWidget::stringToKey(table()->model()->index(row, 0).data().toString()));
    EXPECT_EQ(keys.size(), 5);
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
}

TEST_F(PCMKeyEditorTest, AddGoesBelowC5OnceTheKeysAboveAreTakenAndSaysWhenNoneIsFree)
{
    QStringList messages;
    QObject::connect(editor.get(), &PCMWidget::statusMessage, [&](const QString& text) { messages << text; });
    settings.keySampleMappings().clear();
    for (int key = 60; key <= 127; ++key)
        settings.setSample(key, 1);
    editor->setSettings(&settings);
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    EXPECT_EQ(settings.keySampleMappings().value(59, -1), 0);
    EXPECT_EQ(rows().size(), 69);

    for (int key = 0; key < 59; ++key)
        settings.setSample(key, 2);
    editor->setSettings(&settings);
    const QMap<int, int> full = settings.keySampleMappings();
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    EXPECT_EQ(settings.keySampleMappings(), full);
    EXPECT_EQ(rows().size(), 128);
    EXPECT_EQ(messages, QStringList{"Every key has a sample."});
}

TEST_F(PCMKeyEditorTest, RemoveTakesTheSelectedRowAndFollowsTheSelection)
{
    settings.keySampleMappings().clear();
    settings.setSample(61, 1);
    editor->setSettings(&settings);
    EXPECT_FALSE(button("removeButton")->isEnabled());
    table()->selectionModel()->select(table()->model()->index(0, 1), QItemSelectionModel::Select);
    EXPECT_TRUE(button("removeButton")->isEnabled());
    QTest::mouseClick(button("removeButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(settings.keySampleMappings().isEmpty());
    EXPECT_FALSE(button("removeButton")->isEnabled());
    editor->doUpdate();
    EXPECT_TRUE(rows().isEmpty());
    // Nothing selected: nothing to remove.
    editor->removeClicked();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(PCMKeyEditorTest, SampleNamesOutsideTheRomAreNeverReadPastTheList)
{
    settings.setSample(70, 7);
    editor->setSettings(&settings);
    EXPECT_EQ(rows().last(), QStringLiteral("Bb5=(no sample 7)"));
    // An empty combo box commits -1: refused.
    EXPECT_FALSE(table()->model()->setData(table()->model()->index(0, 1), -1));
    EXPECT_EQ(settings.keySampleMappings().value(60), 0);
}

TEST_F(PCMKeyEditorTest, LayoutsSaveAndOpenWholeAndDropsReadOnlyLayFiles)
{
    const QString saved = path(QStringLiteral("my layout.lay"));
    ASSERT_TRUE(editor->saveLayout(saved));

    PCMChannelSettings other;
    other.setPitchRange(7);
    other.setSample(30, 1);
    PCMWidget second(nullptr, &context());
    second.setSettings(&other);
    // A layout dropped with a space in its name (written %20 in the dragged data) reads whole.
    ASSERT_TRUE(dropUris(&second, {uri(saved)}));
    EXPECT_EQ(other.keySampleMappings(), settings.keySampleMappings());
    EXPECT_EQ(other.volume(), 80);
    EXPECT_EQ(other.pitchRange(), settings.pitchRange());

    // Capitals or another kind of file change nothing.
    PCMChannelSettings untouched;
    untouched.setSample(1, 1);
    second.setSettings(&untouched);
    QFile::copy(saved, path(QStringLiteral("CAPS.LAY")));
    dropUris(&second, {uri(path(QStringLiteral("CAPS.LAY")))});
    dropUris(&second, {uri(write(QStringLiteral("readme.txt"), "hello"))});
    // A .lay that is no layout: refused whole with the reader's error.
    dropUris(&second, {uri(write(QStringLiteral("bad.lay"), "not bson"))});
    EXPECT_EQ(untouched.keySampleMappings(), (QMap<int, int>{{1, 1}}));
}

TEST_F(PCMKeyEditorTest, OpenedLayoutsKeepOnlyKeysAndSamplesThatExist)
{
    PCMChannelSettings written;
    written.setSample(60, 1);
    written.setSample(61, 9);  // the ROM has three samples
    written.setSample(300, 0); // no such key
    written.setSample(62, -4);
    const QString file = write(QStringLiteral("wide.lay"), BSON::encodeSettings(&written));
    ASSERT_TRUE(editor->openLayout(file));
    EXPECT_EQ(settings.keySampleMappings(), (QMap<int, int>{{60, 1}}));
    EXPECT_FALSE(undoStack().isClean());
}

TEST_F(PCMKeyEditorTest, AFailedSaveSaysSoAndWritesNothing)
{
    QStringList messages;
    QObject::connect(editor.get(), &PCMWidget::statusMessage, [&](const QString& text) { messages << text; });
    EXPECT_FALSE(editor->saveLayout(path(QStringLiteral("missing/folder/x.lay"))));
    EXPECT_TRUE(editor->saveLayout(path(QStringLiteral("x.lay"))));
    EXPECT_EQ(messages, (QStringList{"Could not save x.lay: the folder does not exist", "Saved x.lay."}));
}

TEST_F(PCMKeyEditorTest, TheChannelWindowOpensForAPcmChannelAndSavesThroughItsMenu)
{
    project().addChannel();
    const int drums = project().channelCount() - 1;
    project().getChannel(drums).setType(Channel::PCM);
    project().getChannel(drums).setName(QStringLiteral("Drums"));
    auto* own = dynamic_cast<PCMChannelSettings*>(project().getChannel(drums).settings());
    own->setSample(62, 1);
    window().channelSelected(drums);
    MdiSubWindow* sub = window().channelWindows().value(drums).value(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Drums: PCM"));
    auto* pcmWindow = qobject_cast<PCMWidgetWindow*>(sub->widget());
    ASSERT_NE(pcmWindow, nullptr);
    EXPECT_EQ(pcmWindow->settings(), own);

    answerFileDialog(path(QStringLiteral("drums.lay")));
    pcmWindow->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
    std::unique_ptr<PCMChannelSettings> read(BSON::decodePCMLayout(path(QStringLiteral("drums.lay"))));
    EXPECT_EQ(read->keySampleMappings(), own->keySampleMappings());

    // A cancelled open changes nothing; a chosen one replaces the mapping, and a refresh shows it.
    answerFileDialog(QString());
    pcmWindow->findChild<QAction*>(QStringLiteral("actionOpen"))->trigger();
    EXPECT_EQ(own->keySampleMappings(), (QMap<int, int>{{62, 1}}));
    answerFileDialog(path(QStringLiteral("drums.lay")));
    pcmWindow->findChild<QAction*>(QStringLiteral("actionOpen"))->trigger();
    EXPECT_EQ(own->keySampleMappings(), (QMap<int, int>{{62, 1}}));

    // Close from the menu closes the sub-window and the main window forgets it.
    QPointer<MdiSubWindow> tracked = sub;
    pcmWindow->findChild<QAction*>(QStringLiteral("actionClose"))->trigger();
    EXPECT_TRUE(waitFor([&] { return tracked.isNull(); }));
    EXPECT_TRUE(window().channelWindows().value(drums).isEmpty());
}

} // namespace
