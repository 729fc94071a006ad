// The songmaker window offscreen inside the main window: its options, the retrain lock, the backend
// menu, Random, the busy state and the whole run from OK to the song in the project, seeded and small.
#include "ui/songmaker/support/SongMakerFixture.h"

#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/songmaker/ModelWidget.h"
#include "ui/songmaker/SongWriter.h"
#include "ui/transport/TopWidget.h"

#include <ATen/ATen.h>

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

// The tests sort this list before comparing it or only ask whether it contains a name, so its
// order carries no meaning. Twelve entries make 11 the last valid index of the key box.
const QStringList kKeys = {"C Major - A Minor", "Db Major - Bb Minor", "D Major - B Minor", "Eb Major - C Minor",
                           "E Major - C# Minor", "F Major - D Minor", "Gb Major - Eb Minor", "G Major - E Minor",
                           "Ab Major - F Minor", "A Major - F# Minor", "Bb Major - G Minor", "B Major - G# Minor"};
// Kept in alphabetical order: the drum box's entries are sorted and then compared with this list
// as it stands, so a new name has to go in its sorted place.
const QStringList kDrums = {"Crown", "Deity", "Prevail", "Savage", "Truth"};

QStringList items(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(SongMakerTest, OpensWithTheEmbeddedSetsAndItsDefaults)
{
    SongMakerDialog& dialog = songMaker();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AI Songmaker"));
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("AI Songmaker"));
    QComboBox* keys = child<QComboBox>("octavesComboBox");
    EXPECT_EQ(sorted(items(keys)), sorted(kKeys));
    EXPECT_EQ(keys->currentIndex(), 0);
    EXPECT_EQ(items(child<QComboBox>("progressionSetComboBox")), (QStringList{"Diatonic triads", "Advanced"}));
    EXPECT_TRUE(child<QRadioButton>("majorRadioButton")->isChecked());
    EXPECT_EQ(items(child<QComboBox>("melodySetComboBox")), QStringList{"Default"});
    EXPECT_EQ(sorted(items(child<QComboBox>("drumTrackComboBox"))), kDrums);
    EXPECT_EQ(child<QSpinBox>("barsSpinBox")->value(), 32);
    EXPECT_EQ(child<QSlider>("trainingLevelSlider")->value(), 1);
    EXPECT_FALSE(child<QCheckBox>("retrainCheckBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("retrainCheckBox")->isEnabled());
    EXPECT_EQ(losses(), QStringList(5, QStringLiteral("-----")));
    EXPECT_FALSE(child<QMenuBar>("menubar")->isNativeMenuBar());
    EXPECT_EQ(action("actionRandom")->shortcut(), QKeySequence(QStringLiteral("Alt+R")));

    // The default choices lead to the key's "diatonic triads" major folder.
    const QString key = keys->currentText();
    // The key is read from the box because its first entry is not fixed above. Only the end of the
    // path is compared: the folder's name puts a number before the key, as in "01 - C Major - A
    // Minor". The set's name is in lower case there.
    EXPECT_TRUE(dialog.chordFolder().endsWith(key + QStringLiteral("/diatonic triads/major"))) << dialog.chordFolder().toStdString();
    EXPECT_EQ(dialog.melodyFolder(), QStringLiteral(":/rozevu/melodies/"));
    EXPECT_TRUE(dialog.drumFile().startsWith(QStringLiteral(":/rozevu/drumkits/")));

    // Alt+S again activates the same window.
    MdiSubWindow* opened = frame();
    window().songMakerTriggered();
    EXPECT_EQ(frame(), opened);
    // A second songmaker could go unseen if only frame() were asked, so the subwindows are
    // counted: qobject_cast gives null for other widgets, and the comparison adds 0 or 1.
    int songMakers = 0;
    for (QMdiSubWindow* sub : window().area()->subWindowList())
        songMakers += qobject_cast<SongMakerDialog*>(sub->widget()) != nullptr;
    EXPECT_EQ(songMakers, 1);
}

TEST_F(SongMakerTest, OnlyTheCPUBackendIsOffered)
{
    SongMakerDialog& dialog = songMaker();
    QMenu* backend = child<QMenu>("menuBackend");
    ASSERT_EQ(backend->actions().size(), 1);
    QAction* cpu = action("actionCPU");
    EXPECT_EQ(backend->actions().first(), cpu);
    EXPECT_TRUE(cpu->isChecked());
    EXPECT_FALSE(action("actionCUDA")->isChecked());
    EXPECT_FALSE(action("actionMetal")->isChecked());
    EXPECT_EQ(dialog.computeDevice(), 0);
    // The entries are independent marks: clicking the checked one clears it, the device stays the CPU.
    cpu->trigger();
    EXPECT_FALSE(cpu->isChecked());
    EXPECT_EQ(dialog.computeDevice(), 0);
}

// Each row makes one change in a newly opened window and then looks at the Retrain box. Locked
// means checked and disabled: the networks no longer match the training set, and the user cannot
// decline the training.
TEST_F(SongMakerTest, ChoicesThatChangeTheTrainingSetLockRetrain)
{
    // The changes capture nothing and look their widgets up when called, because the window is
    // closed between rows; pointers taken beforehand would belong to a closed one.
    struct Case { const char* what; std::function<void(SongMakerTest&)> change; bool locks; };
    // The values have to differ from the defaults, since Qt's widgets signal a change only when
    // the value moves: key index 3 against 0, level 3 against 1, 8 bars against 32. "/nowhere" is
    // not in the list and acts as a typed folder.
    const Case cases[] = {
        {"key", [](SongMakerTest& t) { t.child<QComboBox>("octavesComboBox")->setCurrentIndex(3); }, true},
        {"progression set", [](SongMakerTest& t) { t.child<QComboBox>("progressionSetComboBox")->setCurrentIndex(1); }, true},
        {"minor", [](SongMakerTest& t) { t.child<QRadioButton>("minorRadioButton")->click(); }, true},
        {"melody set", [](SongMakerTest& t) { t.child<QComboBox>("melodySetComboBox")->setCurrentText("/nowhere"); }, true},
        {"training level", [](SongMakerTest& t) { t.child<QSlider>("trainingLevelSlider")->setValue(3); }, true},
        {"drum track", [](SongMakerTest& t) { t.child<QComboBox>("drumTrackComboBox")->setCurrentIndex(2); }, false},
        {"bars", [](SongMakerTest& t) { t.child<QSpinBox>("barsSpinBox")->setValue(8); }, false},
        {"layer size", [](SongMakerTest& t) { t.child<ModelWidget>("chordsModelWidget")->setLayerSizes(std::vector<int>{3}); }, false},
    };
    // The rows that lock come first, so in a shared window a lock left by one of them could still
    // show in the last three rows, which expect none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window each time.
        if (frame())
            frame()->close();
        c.change(*this);
        QCheckBox* retrain = child<QCheckBox>("retrainCheckBox");
        EXPECT_EQ(retrain->isChecked(), c.locks);
        EXPECT_EQ(retrain->isEnabled(), !c.locks);
    }
}

TEST_F(SongMakerTest, TypedKeyFolderTakesThePlaceOfTheSets)
{
    SongMakerDialog& dialog = songMaker();
    QTemporaryDir folder;
    QComboBox* keys = child<QComboBox>("octavesComboBox");
    keys->setCurrentText(folder.path());
    // No key folder ends with the path: the set list is empty, and the path itself is the chord folder.
    EXPECT_EQ(child<QComboBox>("progressionSetComboBox")->count(), 0);
    EXPECT_EQ(dialog.chordFolder(), folder.path());
    // A text that is neither a folder nor a key leads nowhere, and OK does nothing but say so.
    keys->setCurrentText(folder.path() + QStringLiteral("/missing"));
    EXPECT_TRUE(dialog.chordFolder().isEmpty());
    child<QPushButton>("okPushButton")->click();
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(status(), QStringLiteral("There is no chord folder for these choices."));

    // Minor in the C major / A minor key, diatonic triads.
    keys->setCurrentText(QStringLiteral("C Major - A Minor"));
    child<QRadioButton>("minorRadioButton")->click();
    EXPECT_EQ(dialog.chordFolder(),
              QStringLiteral(":/rozevu/progressions/01 - C Major - A Minor/diatonic triads/minor"));
}

TEST_F(SongMakerTest, LossDisplaysShowNumbersOrDashes)
{
    SongMakerDialog& dialog = songMaker();
    struct Case { std::vector<float> losses; QStringList shown; };
    // Five displays take the losses in order. Missing ones show dashes, a sixth is dropped, and a
    // loss of exactly 0 counts as no value. 0.7 has no exact float, so its expected text is made
    // from the widened float; 0.25, 0.5 and 0.125 are exact and can be written out.
    const Case cases[] = {
        {{0.25f, 0.5f, 0.125f}, {"0.25", "0.5", "0.125", "-----", "-----"}},
        {{0.7f}, {QString::number(double(0.7f)), "-----", "-----", "-----", "-----"}},
        {{0, 0, 0, 0, 0}, QStringList(5, QStringLiteral("-----"))},
        {{1, 2, 3, 4, 5, 6}, {"1", "2", "3", "4", "5"}},
    };
    // One window takes the cases in turn, so old numbers have to go away too: after three losses,
    // the single 0.7 must turn the second and third displays back to dashes.
    for (const Case& c : cases) {
        std::vector<at::Tensor> tensors;
        for (float loss : c.losses)
            tensors.push_back(at::tensor(loss));
        dialog.lossUpdated(tensors);
        EXPECT_EQ(losses(), c.shown);
    }
}

TEST_F(SongMakerTest, BadLayerSizesAreRefusedBeforeAnythingRuns)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    for (const std::vector<int>& sizes : {std::vector<int>{}, std::vector<int>{0}, std::vector<int>{100000}}) {
        // Only the phrases network gets the bad sizes. Chords are trained first, so a check made
        // as each training starts would come too late and leave the dialog busy.
        child<ModelWidget>("phrasesModelWidget")->setLayerSizes(sizes);
        child<QPushButton>("okPushButton")->click();
        EXPECT_FALSE(dialog.isBusy());
        EXPECT_EQ(status(), QStringLiteral("Every network needs hidden layers of 1 to 4096 nodes."));
    }
    EXPECT_EQ(AnsweringSongMaker::questions, 0);
}

TEST_F(SongMakerTest, RunFromOkToTheSongInTheProject)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(4);
    child<QComboBox>("drumTrackComboBox")->setCurrentText(QStringLiteral("Crown"));
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(statuses, (QStringList{"Training chords...", "Training phrases...", "Training note durations...",
                                     "Generating chords...", "Generating phrases...", "Generating durations...",
                                     "Generating melody...", "Done."}));
    // Seven stages share the bar at 100 / 7 = 14 in whole numbers. Six steps reach 84, and the
    // last goes to 100 rather than 98, so the bar ends full.
    EXPECT_EQ(totals, (std::vector<int>{14, 28, 42, 56, 70, 84, 100}));
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("Enjoy!"));
    EXPECT_EQ(child<QProgressBar>("taskProgressBar")->value(), 100);
    EXPECT_EQ(losses(), QStringList(5, QStringLiteral("-----")));
    EXPECT_TRUE(child<QPushButton>("okPushButton")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("retrainCheckBox")->isChecked());
    EXPECT_FALSE(dialog.chords().W1.empty());
    EXPECT_FALSE(dialog.phrases().W1.empty());
    EXPECT_FALSE(dialog.durations().W1.empty());

    Project& song = project();
    ASSERT_EQ(song.channelCount(), 3);
    const char* names[] = {"Chords", "Melody", "Drums"};
    const Channel::Type types[] = {Channel::FM, Channel::FM, Channel::PCM};
    const int volumes[] = {SongWriter::kChordsVolume, SongWriter::kMelodyVolume, 100};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(names[c]);
        EXPECT_EQ(song.getChannel(c).name(), QString::fromUtf8(names[c]));
        EXPECT_EQ(song.getChannel(c).type(), types[c]);
        EXPECT_EQ(song.getChannel(c).settings()->volume(), volumes[c]);
        // Pattern c carries the track of channel c, so chords, melody and drums each have a
        // pattern of their own and can be repeated separately in the playlist.
        Track* track = song.getPattern(c)->getTrack(c);
        EXPECT_TRUE(track->doesUsePianoRoll());
        EXPECT_FALSE(track->items().isEmpty());
    }
    EXPECT_EQ(song.storedPCMFile(), QStringLiteral(":/factory/drums.rom"));
    EXPECT_EQ(dynamic_cast<const PCMChannelSettings*>(song.getChannel(2).settings())->keySampleMappings().size(), 48);
    EXPECT_EQ(song.playMode(), Project::SONG);
    EXPECT_EQ(song.playlist().loopOffset(), 0.0f);
    // Four bars of melody against sixteen beats of drums: one placement of each pattern at the start.
    ASSERT_EQ(song.playlist().items().size(), 3);
    for (const Playlist::Item* item : song.playlist().items())
        EXPECT_EQ(item->time(), 0.0f);

    // Chords on whole beats, 2 or 4 beats long; the melody fills the same 16 beats.
    float melodyEnd = 0;
    for (const Track::Item* item : song.getPattern(0)->getTrack(0)->items()) {
        EXPECT_EQ(item->time(), float(int(item->time())));
        EXPECT_TRUE(item->duration() == 2.0f || item->duration() == 4.0f);
    }
    for (const Track::Item* item : song.getPattern(1)->getTrack(1)->items()) {
        // Casting to int drops the fraction, so this passes only for whole quarter beats: 0.75
        // gives 3 and passes, 0.3 gives 1.2 and fails.
        EXPECT_EQ(item->duration() * 4, float(int(item->duration() * 4)));
        // The largest end is kept instead of the last item's, so the result does not lean on the
        // order of the list. Four bars of 4 beats end at 16.
        melodyEnd = std::max(melodyEnd, item->time() + item->duration());
    }
    EXPECT_EQ(melodyEnd, 16.0f);
    EXPECT_EQ(AnsweringSongMaker::questions, 0); // the template project was unmodified
}

TEST_F(SongMakerTest, TrainedNetworksGenerateAtOnceAfterTheReplaceQuestion)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    ASSERT_TRUE(runToEnd());
    // Copying an at::Tensor copies a handle on the same storage, not the numbers. The comparison
    // after retraining can therefore differ only because the training puts new tensors into W1,
    // while this handle keeps the old ones alive.
    const at::Tensor weights = dialog.chords().W1[0];

    // The song left the project modified: Cancel keeps it and starts nothing.
    statuses.clear();
    // The answer has to be set before the click, which asks the question before it returns. The
    // question count runs on through the whole test: 1 here, then 2 and 3.
    AnsweringSongMaker::answer = QMessageBox::Cancel;
    child<QPushButton>("okPushButton")->click();
    EXPECT_EQ(AnsweringSongMaker::questions, 1);
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(statuses, QStringList{"The project was kept."});

    // Discard: no training, generation from the same networks.
    statuses.clear();
    AnsweringSongMaker::answer = QMessageBox::No;
    // No training choice has changed since the first run, and Retrain is unchecked, so OK goes
    // straight to generation.
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(AnsweringSongMaker::questions, 2);
    EXPECT_EQ(statuses.first(), QStringLiteral("Generating chords..."));
    EXPECT_EQ(statuses.last(), QStringLiteral("Done."));
    EXPECT_TRUE(dialog.chords().W1[0].equal(weights));
    // One bar of melody against sixteen beats of drums: chords and melody four times.
    EXPECT_EQ(project().playlist().items().size(), 9);

    // Yes saves the project first, and the song follows.
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("before.vlp"));
    project().setPath(saved);
    statuses.clear();
    AnsweringSongMaker::answer = QMessageBox::Yes;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(AnsweringSongMaker::questions, 3);
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(statuses.last(), QStringLiteral("Done."));

    // Retrain checked: the networks are trained anew.
    AnsweringSongMaker::answer = QMessageBox::No;
    statuses.clear();
    child<QCheckBox>("retrainCheckBox")->setChecked(true);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(statuses.first(), QStringLiteral("Training chords..."));
    EXPECT_FALSE(dialog.chords().W1[0].equal(weights));
}

TEST_F(SongMakerTest, RandomPicksChoicesAndStarts)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    // The last key, as a starting point. Random may pick it again, so the checks below ask only
    // that the choices are valid, not that they changed.
    child<QComboBox>("octavesComboBox")->setCurrentIndex(11);
    action("actionRandom")->trigger();
    EXPECT_TRUE(dialog.isBusy());
    EXPECT_TRUE(kKeys.contains(child<QComboBox>("octavesComboBox")->currentText()));
    EXPECT_TRUE(QStringList({"Diatonic triads", "Advanced"}).contains(child<QComboBox>("progressionSetComboBox")->currentText()));
    EXPECT_TRUE(kDrums.contains(child<QComboBox>("drumTrackComboBox")->currentText()));
    // Melody set, bars and level stay as the form had them.
    EXPECT_EQ(child<QSpinBox>("barsSpinBox")->value(), 1);
    EXPECT_EQ(child<QSlider>("trainingLevelSlider")->value(), 0);
    for (const char* name : {"actionOpen", "actionSave", "actionRandom", "actionClose", "actionCPU"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(child<ModelWidget>("chordsModelWidget")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !dialog.isBusy(); }, 300000));
    EXPECT_EQ(status(), QStringLiteral("Done."));
    EXPECT_TRUE(action("actionRandom")->isEnabled());
}

TEST_F(SongMakerTest, BusyWindowRefusesToCloseAndGoesCleanlyWithTheProgram)
{
    SongMakerDialog& dialog = songMaker();
    // The level is set after prepareQuickRun, which puts it to 0; the other way round, the
    // training could be over too soon to be caught.
    prepareQuickRun(2);
    child<QSlider>("trainingLevelSlider")->setValue(4); // long enough to be caught in the middle
    child<QPushButton>("okPushButton")->click();
    ASSERT_TRUE(dialog.isBusy());
    // Progress above 0 shows that the training itself is under way, not merely that the run has
    // been started.
    ASSERT_TRUE(waitFor([&] { return child<QProgressBar>("taskProgressBar")->value() > 0; }));
    frame()->close();
    EXPECT_NE(frame(), nullptr);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(status(), QStringLiteral("The songmaker is busy: close it when the song is written."));
    action("actionClose")->trigger(); // disabled: nothing
    EXPECT_NE(frame(), nullptr);
    // The program ends mid-training: the training stops and its thread is joined.
    closeWindow();
}

TEST_F(SongMakerTest, ProgramEndsInTheMiddleOfGeneration)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    // A full run first, so that the networks exist and the next OK begins with generation.
    ASSERT_TRUE(runToEnd());
    AnsweringSongMaker::answer = QMessageBox::No;
    // 99 bars make the generation long enough to be interrupted. The number of bars does not lock
    // Retrain, so the networks stay in use.
    child<QSpinBox>("barsSpinBox")->setValue(99);
    child<QPushButton>("okPushButton")->click();
    ASSERT_TRUE(dialog.isBusy());
    closeWindow();
}

TEST_F(SongMakerTest, ClosedWhenIdleAndOpenedAnew)
{
    songMaker();
    frame()->close();
    // The window need not be gone when close() returns, so the test polls until frame() is null;
    // opening too early could bring back the old window.
    ASSERT_TRUE(waitFor([&] { return frame() == nullptr; }));
    songMaker();
    EXPECT_NE(frame(), nullptr);
}

TEST_F(SongMakerTest, MainWindowWithoutTheToolSaysSo)
{
    // The factory is static, shared by the class and not held by one window, so it is cleared
    // before the window is asked for the tool.
    MainWindow::setSongMakerFactory(nullptr);
    shownWindow().songMakerTriggered();
    EXPECT_EQ(window().songMakerWindow(), nullptr);
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("This build has no AI Songmaker."));
}
