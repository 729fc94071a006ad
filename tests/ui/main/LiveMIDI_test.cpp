// A MIDI keyboard played into the main window: which messages sound as keys, pads and bends, the count-off
// before recording, and the take that becomes one undoable edit.
#include "WindowTest.h"

#include "midi/FakeMIDIBackend.h"
#include "model/LoadCheck.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "support/ModalAnswer.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/midi/MIDIPadsDialog.h"
#include "ui/rack/ChannelsWidget.h"
#include "ui/transport/TopWidget.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// Drives the main window with MIDI notes, pads and bends and checks what lands in the
// application's take, then in the project. Messages reach the window by two roads: handed straight
// to handleMIDIMessage(), where the take can be read at once, or pushed into a scripted keyboard,
// where the result is waited for. Tests of single messages start with app->record() and read the
// take before app->stop(). Tests of the whole recording press the transport's buttons through
// countOff(), and after Stop look in the project and its undo stack, because the take is emptied
// by then.
long message(int status, int data1, int data2)
{
    // Status goes in the lowest byte, then the two data bytes: message(0x90, 60, 90) gives
    // 0x5A3C90. Nothing is masked here, so a data byte with its top bit set reaches the window as
    // it is.
    return long(status | (data1 << 8) | (data2 << 16));
}

class LiveMIDITest : public WindowTest
{
protected:
    // Shows the window with a scripted keyboard plugged in.
    void showWithKeyboard()
    {
        addMIDIDevice(QStringLiteral("Scripted Keys"));
        keyboard = midi;
        shownWindow();
    }

    // Selected in the rack, as a user selects a channel; no editor window is then the active one
    // (selecting a channel may open its instrument editor).
    void selectInRack(int index)
    {
        ChannelsWidget* rack = window().channelRack();
        ASSERT_NE(rack, nullptr);
        rack->select(index);
        // Has to follow select(): an active channel window takes the keys before the rack's
        // selection does, so an editor left open by the selection could decide where they go.
        window().area()->setActiveSubWindow(nullptr);
    }

    QString status() { return window().topWidget()->statusMessage(); }

    // The keys sounded while recording, as the take notes them: key and velocity of each.
    QList<QPair<int, int>> takeKeys()
    {
        QList<QPair<int, int>> keys;
        for (const Track::Item* item : app->recording().items())
            keys.append({item->note().key(), item->note().velocity()});
        return keys;
    }

    // Click Record, then Play; every status until recording starts.
    QStringList countOff()
    {
        transportButton("recordButton")->setChecked(true);
        QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
        QStringList seen;
        // Runs on every poll but notes a text just when it differs from the last, so a "3" seen
        // many times is one entry. After a timeout the list simply lacks its final "Ready.".
        waitFor([&] {
            if (seen.isEmpty() || seen.last() != status())
                seen.append(status());
            return status() == "Ready.";
        });
        return seen;
    }

    // Counts off, plays one note on the keyboard and stops; false when the note never reached the take.
    bool recordOneNote(int key, int velocity)
    {
        countOff();
        keyboard->push({message(0x90, key, velocity)});
        if (!waitFor([&] { return keyboard->pending() == 0; }))
            return false;
        keyboard->push({message(0x80, key, 0)});
        // The take has to be checked before Stop, which moves its notes into the project and
        // leaves it empty. The size must be exactly 1, so the take has to start empty.
        if (!waitFor([&] { return app->recording().items().size() == 1; }))
            return false;
        QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
        return true;
    }

    // Stays null until showWithKeyboard() has run, so tests that begin with shownWindow() have to
    // hand their messages to the window itself. Borrowed from the fixture and not deleted here.
    FakeMIDIBackend* keyboard = nullptr;
};

TEST_F(LiveMIDITest, MessagesBecomeKeysPadsAndBends)
{
    shownWindow();
    // The entries are hexadecimal note numbers, and their place in the list is the pad's number:
    // 24 is pad 0, 26 is pad 1. The unreadable zz still takes place 2, so 2a is pad 3, one past
    // the three mapped keys, and plays nothing. Were zz skipped, 2a would be pad 2 and sound key
    // 64.
    store().setValue("midiPads", "24,26,zz,2a");
    // Channel 0 plays the keys; a PCM channel at the end maps three keys for the pads.
    window().loadFM4Template();
    const int pcm = project().channelCount() - 1;
    auto* mapping = static_cast<PCMChannelSettings*>(project().getChannel(pcm).settings());
    mapping->setSample(60, 0);
    mapping->setSample(62, 0);
    mapping->setSample(64, 0);

    struct Case {
        const char* what;
        int channel;
        QList<long> messages;
        QList<QPair<int, int>> keys;
    };
    // The low half of the status byte is the channel counted from 0: 0x91 is channel 2 and is
    // dropped, 0x99 is channel 10, where the pads are. Velocities above 100 come down to 100,
    // lower ones pass unchanged. In the seven-bit case 0x80 | 64 is 192, and keeping the low seven
    // bits gives 64 again; 148 gives 20 in the same way.
    const Case cases[] = {
        {"note on and off", 0, {message(0x90, 60, 90), message(0x80, 60, 0)}, {{60, 90}}},
        {"velocity capped", 0, {message(0x90, 61, 127), message(0x80, 61, 0)}, {{61, 100}}},
        {"velocity 0 ends the note", 0, {message(0x90, 62, 50), message(0x90, 62, 0)}, {{62, 50}}},
        {"channel 2 is not played", 0, {message(0x91, 63, 90), message(0x81, 63, 0)}, {}},
        {"control change", 0, {message(0xB0, 7, 90)}, {}},
        {"data bytes cut to seven bits", 0, {message(0x90, 0x80 | 64, 0x80 | 20), message(0x80, 64, 0)}, {{64, 20}}},
        {"pad 1 plays the second mapped key", pcm, {message(0x99, 0x26, 80), message(0x89, 0x26, 0)}, {{62, 80}}},
        {"pad 0", pcm, {message(0x99, 0x24, 127), message(0x99, 0x24, 0)}, {{60, 100}}},
        {"a pad beyond the mapped keys", pcm, {message(0x99, 0x2a, 80), message(0x89, 0x2a, 0)}, {}},
        {"a note not in the pad list", pcm, {message(0x99, 0x30, 80), message(0x89, 0x30, 0)}, {}},
        {"pads on a channel that is not PCM", 0, {message(0x99, 0x24, 80), message(0x89, 0x24, 0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectInRack(c.channel);
        app->record();
        for (long msg : c.messages)
            window().handleMIDIMessage(msg);
        EXPECT_EQ(takeKeys(), c.keys);
        app->stop();
    }
}

TEST_F(LiveMIDITest, BendsSpanMinusOneToOneAndSkipPCM)
{
    shownWindow();
    window().loadFM4Template();
    struct Case {
        int data1, data2;
        float bend;
    };
    // The first data byte is the low seven bits, the second the high seven: 0, 0x40 is 64 * 128 =
    // 8192. Spread over 0 to 16383, 0 becomes -1, 16383 becomes 1 and 8192 becomes about 0.00006,
    // half a step above the true middle.
    const Case cases[] = {{0, 0, -1.0f}, {0x7F, 0x7F, 1.0f}, {0, 0x40, float(8192.0 / 16383.0 * 2.0 - 1.0)}};
    selectInRack(0);
    // One take per bend: bends at the same moment replace each other.
    for (const Case& c : cases) {
        app->record();
        window().handleMIDIMessage(message(0xE0, c.data1, c.data2));
        const QList<Track::PitchChange*>& bends = app->recording().pitchChanges();
        ASSERT_EQ(bends.size(), 1);
        EXPECT_FLOAT_EQ(bends.first()->pitch(), c.bend);
        app->stop();
    }
    EXPECT_GT(cases[2].bend, 0.0f);

    // The take starts while an FM channel is selected and the rack moves to the PCM one
    // afterwards: the channel counts when the message comes, not when recording began.
    app->record();
    selectInRack(project().channelCount() - 1);
    window().handleMIDIMessage(message(0xE0, 0, 0));
    EXPECT_TRUE(app->recording().pitchChanges().isEmpty());
    app->stop();
}

TEST_F(LiveMIDITest, KeysWithNoChannelsAreIgnored)
{
    shownWindow();
    window().loadEmptyTemplate();
    app->record();
    window().handleMIDIMessage(message(0x90, 60, 90));
    window().handleMIDIMessage(message(0x80, 60, 0));
    window().handleMIDIMessage(message(0xE0, 0, 0x40));
    EXPECT_TRUE(app->recording().items().isEmpty());
    EXPECT_TRUE(app->recording().pitchChanges().isEmpty());
    app->stop();
}

TEST_F(LiveMIDITest, KeysWithTheRackClosedAreIgnored)
{
    shownWindow();
    selectInRack(1);
    // selectInRack() left no sub-window active. The action brings the rack to the front, so the
    // active sub-window closed next is the rack's.
    window().findChild<QAction*>(QStringLiteral("actionChannels"))->trigger();
    ASSERT_NE(window().channelRack(), nullptr);
    window().area()->activeSubWindow()->close();
    ASSERT_TRUE(waitFor([&] { return window().channelRack() == nullptr; }));
    app->record();
    window().handleMIDIMessage(message(0x90, 60, 90));
    window().handleMIDIMessage(message(0x80, 60, 0));
    EXPECT_TRUE(app->recording().items().isEmpty());
    app->stop();
}

TEST_F(LiveMIDITest, AnEmptyPadListHoldsOnePadForNoteZero)
{
    shownWindow();
    window().loadFM4Template();
    const int pcm = project().channelCount() - 1;
    static_cast<PCMChannelSettings*>(project().getChannel(pcm).settings())->setSample(48, 0);
    selectInRack(pcm);
    app->record();
    // No pad list is stored by this test, and note 0 is then pad 0, which plays the first mapped
    // key, 48.
    window().handleMIDIMessage(message(0x99, 0, 70));
    window().handleMIDIMessage(message(0x89, 0, 0));
    EXPECT_EQ(takeKeys(), (QList<QPair<int, int>>{{48, 70}}));
    app->stop();
}

TEST_F(LiveMIDITest, RecordCountsOffThenTheTakeBecomesARecordingChannel)
{
    showWithKeyboard();
    const int channels = project().channelCount();
    const QStringList seen = countOff();
    // Texts shown before the count, such as the template's, are cut off. Without any "3" the
    // comparison fails whatever mid() returns, as the expected list begins with it.
    EXPECT_EQ(seen.mid(seen.indexOf("3")), QStringList({"3", "2", "1", "Ready."}));

    // The scripted keyboard: two notes, one ended by a velocity-0 note-on.
    keyboard->push({message(0x90, 60, 100), message(0x90, 64, 90)});
    ASSERT_TRUE(waitFor([&] { return keyboard->pending() == 0; }));
    // Time between pressing and releasing, so that both durations come out above 0 when checked
    // below.
    QTest::qWait(30);
    keyboard->push({message(0x80, 60, 0), message(0x90, 64, 0)});
    ASSERT_TRUE(waitFor([&] { return app->recording().items().size() == 2; }));

    QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
    ASSERT_EQ(project().channelCount(), channels + 1);
    EXPECT_EQ(project().getChannel(channels).name(), "Recording");
    const Track* take = project().getFrontPattern()->getTrack(channels);
    ASSERT_EQ(take->items().size(), 2);
    EXPECT_TRUE(take->doesUsePianoRoll());
    QList<int> keys;
    for (const Track::Item* item : take->items()) {
        keys.append(item->note().key());
        EXPECT_GE(item->time(), 0.0f);
        EXPECT_GT(item->note().duration(), 0.0f);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, QList<int>({60, 64}));
    EXPECT_TRUE(app->recording().items().isEmpty());
    EXPECT_EQ(status(), "Ready.");

    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().channelCount(), channels);
    undoStack().redo();
    // Fetched anew through the project: undo removed the channel, so the earlier take pointer must
    // not be used any more.
    EXPECT_EQ(project().getFrontPattern()->getTrack(channels)->items().size(), 2);
}

TEST_F(LiveMIDITest, WithAChannelSelectedTheTakeGoesIntoItsFrontTrack)
{
    showWithKeyboard();
    selectInRack(1);
    const int channels = project().channelCount();
    ASSERT_TRUE(recordOneNote(67, 80));

    EXPECT_EQ(project().channelCount(), channels);
    const Track* track = project().getFrontPattern()->getTrack(1);
    ASSERT_EQ(track->items().size(), 1);
    EXPECT_EQ(track->items().first()->note().key(), 67);
    EXPECT_EQ(track->items().first()->note().velocity(), 80);
    EXPECT_TRUE(track->doesUsePianoRoll());
    undoStack().undo();
    EXPECT_TRUE(track->items().isEmpty());
}

TEST_F(LiveMIDITest, InAFullProjectTheTakeGoesIntoTheLastChannelAndTheStatusSaysSo)
{
    showWithKeyboard();
    window().loadEmptyTemplate();
    while (project().channelCount() < LoadCheck::kMaxChannels)
        project().addChannel();
    undoStack().clear();
    window().doUpdate();
    ASSERT_TRUE(recordOneNote(62, 70));

    // No channel for the take, and the take is not lost: it is in the last channel, one undo step.
    EXPECT_EQ(project().channelCount(), LoadCheck::kMaxChannels);
    const Track* last = project().getFrontPattern()->getTrack(LoadCheck::kMaxChannels - 1);
    ASSERT_EQ(last->items().size(), 1);
    EXPECT_EQ(last->items().first()->note().key(), 62);
    EXPECT_EQ(status(), "A project holds at most 1,024 channels. The recording went into channel 1024.");
    ASSERT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_TRUE(last->items().isEmpty());
}

TEST_F(LiveMIDITest, StopWithNothingRecordedOrDuringTheCountOffMakesNothing)
{
    showWithKeyboard();
    countOff();
    QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
    EXPECT_EQ(undoStack().count(), 0);

    // Stopped at "3": no recording starts when the count-off would have ended.
    transportButton("recordButton")->setChecked(true);
    QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return status() == "3"; }));
    QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
    // Must outlast the whole count-off: a shorter wait would end before a recording could have
    // begun, and the check would prove nothing.
    QTest::qWait(3500);
    EXPECT_EQ(status(), "Ready.");
    window().keyOn(60, 90);
    window().keyOff(60);
    EXPECT_TRUE(app->recording().items().isEmpty());
}

TEST_F(LiveMIDITest, KeysGoToTheChannelWhoseWindowIsActive)
{
    shownWindow();
    window().loadFM4Template();
    const int pcm = project().channelCount() - 1;
    static_cast<PCMChannelSettings*>(project().getChannel(pcm).settings())->setSample(50, 0);
    selectInRack(0);
    // An editor of the PCM channel is the active window: the pad plays its first key.
    auto* editor = new MdiSubWindow(window().area());
    editor->setWidget(new QWidget);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    window().area()->addSubWindow(editor);
    // Ties the editor to the PCM channel; without this an active sub-window says nothing about
    // which channel it belongs to.
    window().addChannelWindow(pcm, editor);
    editor->show();
    window().area()->setActiveSubWindow(editor);
    ASSERT_EQ(window().area()->activeSubWindow(), editor);
    app->record();
    window().handleMIDIMessage(message(0x99, 0, 90));
    window().handleMIDIMessage(message(0x89, 0, 0));
    EXPECT_EQ(takeKeys(), (QList<QPair<int, int>>{{50, 90}}));
    app->stop();

    // Once it is closed the selected channel, an FM one, plays no pads.
    editor->close();
    app->record();
    window().handleMIDIMessage(message(0x99, 0, 90));
    window().handleMIDIMessage(message(0x89, 0, 0));
    EXPECT_TRUE(takeKeys().isEmpty());
    app->stop();
}

TEST_F(LiveMIDITest, ThePadsDialogLearnsPadsFromTheKeyboardAndStoresThemWhenAccepted)
{
    showWithKeyboard();
    struct Case {
        bool accept;
        QString stored;
    };
    const Case cases[] = {{false, QString()}, {true, QStringLiteral("24,26")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accept);
        store().remove("midiPads");
        bool answered = false;
        // Prepared before the click on the pads button, which returns only when the dialog has
        // been answered.
        whenModal<MIDIPadsDialog>([&](MIDIPadsDialog* dialog) {
            dialog->recordTriggered();
            // Drum notes reach the dialog while it runs; their note-offs and other keys do not.
            keyboard->push({message(0x99, 0x24, 100), message(0x89, 0x24, 0), message(0x99, 0x26, 90)});
            ASSERT_TRUE(waitFor([&] { return keyboard->pending() == 0 && dialog->setting() == "24,26"; }));
            // A failed ASSERT leaves just this lambda, so the flag tells the test whether it got
            // this far.
            answered = true;
            c.accept ? dialog->accept() : dialog->reject();
        });
        QTest::mouseClick(transportButton("padsButton"), Qt::LeftButton);
        EXPECT_TRUE(answered);
        EXPECT_EQ(store().value("midiPads").toString(), c.stored);
    }
}

TEST_F(LiveMIDITest, ClosingDuringATakeKeepsTheTakeAndAsksToSaveIt)
{
    showWithKeyboard();
    const int channels = project().channelCount();
    countOff();
    window().keyOn(65, 70);
    window().keyOff(65);
    // Set before close(), which asks its question and waits. Cancel keeps the window open, and the
    // take is already a channel by then, so the answer cannot lose it.
    answerQuestion(QMessageBox::Cancel);
    EXPECT_FALSE(window().close());
    ASSERT_EQ(project().channelCount(), channels + 1);
    EXPECT_EQ(project().getFrontPattern()->getTrack(channels)->items().size(), 1);
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(LiveMIDITest, OnScreenKeysSoundThroughTheSameRoad)
{
    shownWindow();
    selectInRack(2);
    app->record();
    // These calls come from no MIDI message, yet the note has to arrive in the same take with key
    // and velocity unchanged.
    window().keyOnWithSync(70, 55);
    window().keyOffWithSync(70);
    EXPECT_EQ(takeKeys(), (QList<QPair<int, int>>{{70, 55}}));
    app->stop();
}

} // namespace
