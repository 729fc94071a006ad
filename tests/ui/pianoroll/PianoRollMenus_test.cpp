// The roll's menu operations: clipboard, quantize, velocity, MIDI files and drops, settings changes on
// the ruler, as the track and the undo stack hold them afterwards.
#include "PianoRollSupport.h"

#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "ui/pianoroll/PianoRollQuantizationDivisionDialog.h"
#include "ui/pianoroll/PianoRollVelocityDialog.h"
#include "ui/pianoroll/SettingsChangeFooterWidget.h"
#include "ui/pianoroll/SettingsChangeWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/transport/TopWidget.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>

#include <bson/bson.h>

namespace {

// Takes copies rather than pointers, so a list made before an undo, a New or a file load can still
// be compared after the track's own items have gone. Sorting makes the comparison independent of
// the order in which the track stores its items.
QList<Track::Item> notesOf(const Track& track)
{
    QList<Track::Item> notes;
    for (const Track::Item* item : track.items())
        notes.append(*item);
    // Notes that start together are ordered by key, which makes a chord compare the same way each
    // time. Two notes equal in both time and key have no fixed order here.
    std::sort(notes.begin(), notes.end(), [](const Track::Item& a, const Track::Item& b) {
        return a.time() != b.time() ? a.time() < b.time() : a.note().key() < b.note().key();
    });
    return notes;
}

// Puts raw bytes on the system clipboard under one MIME type. The default is the type the paste
// tests use for note data; passing another type imitates foreign content.
void setClipboard(const QByteArray& bytes, const QString& format = QStringLiteral("application/bson"))
{
    // No delete is needed: QClipboard::setMimeData takes ownership of the object.
    auto* data = new QMimeData;
    data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A clipboard document written by hand, so the test can get its types wrong on purpose.
QByteArray trackItemsDocument(void (*fill)(bson_t*))
{
    // Builds a document with one array, "trackItems", and lets the callback append the elements.
    // The array has to be closed before the document's bytes are read, because closing it
    // completes the parent document.
    bson_t document;
    bson_init(&document);
    bson_t array;
    // A key length of -1 makes libbson measure the zero-terminated key itself.
    bson_append_array_begin(&document, "trackItems", -1, &array);
    fill(&array);
    bson_append_array_end(&document, &array);
    // QByteArray copies the bytes, so the result outlives the bson_destroy that follows. The
    // length has to be passed because BSON contains zero bytes.
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

// Appends one element of the form {time, note: {key, duration, velocity}}. BSON stores an array as
// a document whose keys are decimal positions, so callers pass "0", "1" and so on. Values go in
// unchecked, which lets a test write key 999 or velocity 300.
void appendNote(bson_t* array, const char* index, double time, int key, double duration, int velocity)
{
    bson_t element, note;
    bson_append_document_begin(array, index, -1, &element);
    bson_append_double(&element, "time", -1, time);
    bson_append_document_begin(&element, "note", -1, &note);
    bson_append_int32(&note, "key", -1, key);
    bson_append_double(&note, "duration", -1, duration);
    bson_append_int32(&note, "velocity", -1, velocity);
    // Nested documents close from the inside out: the note completes the element, and the element
    // completes the array.
    bson_append_document_end(&element, &note);
    bson_append_document_end(array, &element);
}


} // namespace

// Adds a way to put the mouse at a given beat to the shared fixture, since paste takes its target
// time from the mouse.
class PianoRollMenusTest : public PianoRollTest
{
protected:
    // Moves over the row of key 60 and checks that the roll reports exactly this beat, so a wrong
    // paste position can't come from a wrong mouse position. A failing ASSERT returns from this
    // helper, not from the test that called it.
    void mouseTo(PianoRollWidget* roll, float beat)
    {
        QTest::mouseMove(editor(roll), at(roll, 60, beat, 1));
        ASSERT_FLOAT_EQ(roll->ganttWidget()->mousePosition(), beat);
    }
};

// Copies two notes, destroys the originals and pastes at beat 2, so the pasted notes can come only
// from the clipboard's own data.
TEST_F(PianoRollMenusTest, CopiedNotesPasteAtTheMouseKeepingTheirDistancesAndBecomeSelected)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    showKey(roll, 60);
    Track::Item* a = track(roll).addItem(8.0f, Note(60, 1.0f, 80));
    Track::Item* b = track(roll).addItem(9.5f, Note(67, 0.5f, 40));
    window().doUpdate();
    roll->ganttWidget()->selectItems({a, b});
    roll->copy();
    // removeItems hands the notes back to the caller, hence the two deletes. With the originals
    // gone, a clipboard that merely pointed at them could not pass.
    track(roll).removeItems({a, b});
    delete a;
    delete b;
    window().doUpdate();

    mouseTo(roll, 2.0f);
    roll->paste();
    const QList<Track::Item> notes = notesOf(track(roll));
    ASSERT_EQ(notes.size(), 2);
    // The earliest copied note lands on the mouse and the others keep their distance from it: 8.0
    // becomes 2.0, and 9.5, which is 1.5 beats later, becomes 3.5. Key, duration and velocity stay
    // as they were.
    EXPECT_EQ(notes[0], Track::Item(2.0f, Note(60, 1.0f, 80)));
    EXPECT_EQ(notes[1], Track::Item(3.5f, Note(67, 0.5f, 40)));
    EXPECT_EQ(roll->ganttWidget()->selectedItems().size(), 2);
    EXPECT_EQ(undoStack().text(undoStack().count() - 1), QStringLiteral("paste notes"));
    undoStack().undo();
    EXPECT_TRUE(track(roll).items().isEmpty());
    // The undone notes have to leave the selection as well, or it would still refer to items that
    // are no longer in the track.
    EXPECT_TRUE(roll->ganttWidget()->selectedItems().isEmpty());
}

// Feeds paste a row of unusable clipboards. Each must leave the track empty and add no undo step,
// so the user never gets a "paste notes" entry that does nothing.
TEST_F(PianoRollMenusTest, HostileClipboardsPasteNothingHarmful)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    mouseTo(roll, 1.0f);
    // One valid document serves as the base for the first rows, so what makes them fail is the
    // format, the cut or the extra bytes and not the note. The lambda captures nothing, which is
    // what lets it convert to the plain function pointer the builder takes.
    const QByteArray good = trackItemsDocument([](bson_t* array) { appendNote(array, "0", 0.0, 60, 1.0, 50); });
    struct Case { const char* what; QByteArray bytes; QString format; };
    const Case cases[] = {
        {"another program's format", good, QStringLiteral("text/plain")},
        {"truncated", good.left(good.size() - 3), QStringLiteral("application/bson")},
        {"bytes after the document", good + QByteArray("xx"), QStringLiteral("application/bson")},
        {"a length that lies", QByteArray("\xff\xff\xff\x7f\x00", 5), QStringLiteral("application/bson")},
        {"empty", QByteArray(), QStringLiteral("application/bson")},
        {"key 999", trackItemsDocument([](bson_t* array) { appendNote(array, "0", 0.0, 999, 1.0, 50); }),
         QStringLiteral("application/bson")},
        {"zero duration", trackItemsDocument([](bson_t* array) { appendNote(array, "0", 0.0, 60, 0.0, 50); }),
         QStringLiteral("application/bson")},
        {"velocity 300", trackItemsDocument([](bson_t* array) { appendNote(array, "0", 0.0, 60, 1.0, 300); }),
         QStringLiteral("application/bson")},
        {"wrong types", trackItemsDocument([](bson_t* array) {
             // These elements are a string and a number where paste expects a document, so the
             // reader has to check an element's type before looking inside it.
             bson_append_utf8(array, "0", -1, "a note", -1);
             bson_append_int32(array, "1", -1, 7);
         }),
         QStringLiteral("application/bson")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is read afresh for each row, so a stray undo step is reported under the row
        // that caused it.
        const int count = undoStack().count();
        setClipboard(c.bytes, c.format);
        roll->paste();
        EXPECT_TRUE(track(roll).items().isEmpty());
        EXPECT_EQ(undoStack().count(), count);
    }
    // One bad element among good ones is skipped alone.
    setClipboard(trackItemsDocument([](bson_t* array) {
        // The refused note comes first and has the earliest time, so it would shift the result if
        // it still counted when the paste offset is worked out.
        appendNote(array, "0", 0.0, 999, 1.0, 50);
        appendNote(array, "1", 0.5, 62, 1.0, 50);
    }));
    roll->paste();
    ASSERT_EQ(track(roll).items().size(), 1);
    // The offset comes from the accepted notes alone: the note at 0.5 is the earliest of them and
    // lands on the mouse at beat 1.0. Measured from the skipped note at 0.0 it would land at 1.5.
    EXPECT_EQ(*track(roll).items().first(), Track::Item(1.0f, Note(62, 1.0f, 50)));
}

// Runs key-on quantizing on a selection first, then key-on and duration quantizing with nothing
// selected, and checks that each run is a single undo step that can be taken back.
TEST_F(PianoRollMenusTest, QuantizeMovesTheSelectionOrEveryNoteInOneStep)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    // With the default denominator of 16 the grid step is 4 / 16 = 0.25 beat. The first start lies
    // below the middle between two lines, the second exactly on it.
    Track::Item* early = track(roll).addItem(1.1f, Note(60, 1.0f, 100));
    Track::Item* late = track(roll).addItem(1.125f, Note(62, 0.1f, 100));
    window().doUpdate();
    EXPECT_EQ(roll->divisionDialog()->denominator(), 16);

    // Only the selected note moves.
    roll->ganttWidget()->selectItems({late});
    const int before = undoStack().count();
    roll->quantizeKeyOn();
    EXPECT_EQ(undoStack().count(), before + 1);
    QList<Track::Item> notes = notesOf(track(roll));
    EXPECT_EQ(notes[0], Track::Item(1.1f, Note(60, 1.0f, 100)));
    // 1.125 / 0.25 = 4.5 rounds away from zero to 5 steps, which is 1.25. The duration of 0.1
    // stays, because this operation touches starts only.
    EXPECT_EQ(notes[1], Track::Item(1.25f, Note(62, 0.1f, 100)));
    // Puts the late note back at 1.125, so the next part starts from the same two notes.
    undoStack().undo();

    // Nothing selected: every note, durations too, never shorter than a grid step.
    roll->ganttWidget()->selectItems({});
    roll->quantizeKeyOnAndDuration();
    notes = notesOf(track(roll));
    ASSERT_EQ(notes.size(), 2);
    // 1.1 / 0.25 = 4.4 rounds to 4 steps, which is 1.0; the duration is already a whole number of
    // steps.
    EXPECT_EQ(notes[0], Track::Item(1.0f, Note(60, 1.0f, 100)));
    // A duration of 0.1 would round to no steps at all, so it is raised to one step of 0.25.
    EXPECT_EQ(notes[1], Track::Item(1.25f, Note(62, 0.25f, 100)));
    // Quantizing swaps the old notes for new ones in one command, and that command has the same
    // text as the one that loads a MIDI file.
    EXPECT_EQ(undoStack().text(undoStack().count() - 1), QStringLiteral("load track"));
    undoStack().undo();
    // Compares pointers: undo must return the very same items, not equal copies. The command
    // therefore has to keep the replaced notes alive while it can still be undone.
    EXPECT_TRUE(track(roll).items().contains(early));
    EXPECT_TRUE(track(roll).items().contains(late));
}

// The dialog's field may differ from the division in force while it is open: reject drops the
// edit, accept makes it the grid that later quantize calls use.
TEST_F(PianoRollMenusTest, ACancelledDivisionKeepsTheOldOneAndOkSetsTheGrid)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    PianoRollQuantizationDivisionDialog* dialog = roll->divisionDialog();
    auto* field = dialog->findChild<QSpinBox*>("denominatorSpinBox");
    roll->quantizeDivisionTriggered();
    ASSERT_TRUE(dialog->isVisible());
    field->setValue(32);
    dialog->reject();
    // The field was set to 32 before the reject, so a dialog that simply read its spin box back
    // would answer 32 here.
    EXPECT_EQ(dialog->denominator(), 16);

    roll->quantizeDivisionTriggered();
    field->setValue(4);
    dialog->accept();
    EXPECT_EQ(dialog->denominator(), 4);
    track(roll).addItem(1.4f, Note(60, 0.4f, 100));
    window().doUpdate();
    roll->quantizeKeyOnAndDuration();
    // Denominator 4 gives a step of one beat. 1.4 goes down to 1.0, and the duration of 0.4 would
    // round to zero and is raised to 1.0. With the old step of 0.25 the start would be 1.5.
    EXPECT_EQ(notesOf(track(roll)).first(), Track::Item(1.0f, Note(60, 1.0f, 100)));
}

// One note is selected and another, unselected, is the one the context menu was opened on. Each
// dialog operation must change both notes in a single undo step.
TEST_F(PianoRollMenusTest, VelocityOperationsReachTheSelectionAndTheContextNoteClamped)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    showKey(roll, 60);
    Track::Item* selected = track(roll).addItem(0.0f, Note(64, 1.0f, 90));
    Track::Item* context = track(roll).addItem(2.0f, Note(60, 1.0f, 75));
    window().doUpdate();
    roll->ganttWidget()->selectItems({selected});

    // Shift + right click on the note outside the selection opens the menu for it.
    click(roll, at(roll, 60, 2.5f), Qt::RightButton, Qt::ShiftModifier);
    // The velocity operation depends on this context note, and it has to remain set after the menu
    // is hidden below.
    ASSERT_EQ(roll->contextItem(), context);
    roll->contextMenu()->hide();

    // The last two numbers are the velocities expected for the selected note, which starts at 90,
    // and for the context note, which starts at 75.
    struct Case { PianoRollVelocityDialog::Operation operation; int value; double factor; int selected; int context; };
    // Halving gives 45 and 37.5, and the fraction is cut to 37. Adding 80 gives 170 and 155, both
    // held at 100. Scaling by 100 checks the same upper limit for a product.
    const Case cases[] = {
        {PianoRollVelocityDialog::SCALE, 0, 0.5, 45, 37},
        {PianoRollVelocityDialog::ADD, 80, 1.0, 100, 100},
        {PianoRollVelocityDialog::SET, 20, 1.0, 20, 20},
        {PianoRollVelocityDialog::SCALE, 0, 100.0, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.operation));
        // Set directly on the notes and not through a command, so each row starts from 90 and 75
        // without adding an undo step of its own.
        selected->note().setVelocity(90);
        context->note().setVelocity(75);
        roll->velocityTriggered();
        PianoRollVelocityDialog* dialog = roll->velocityDialog();
        ASSERT_TRUE(dialog->isVisible());
        // The dialog opens with the context note's velocity, not the 90 of the selected note.
        EXPECT_EQ(dialog->value(), 75);
        dialog->setOperation(c.operation);
        dialog->setValue(c.value);
        dialog->findChild<QDoubleSpinBox*>("valueDoubleSpinBox")->setValue(c.factor);
        const int before = undoStack().count();
        dialog->accept();
        EXPECT_EQ(selected->note().velocity(), c.selected);
        EXPECT_EQ(context->note().velocity(), c.context);
        EXPECT_EQ(undoStack().count(), before + 1);
    }
    // One undo is enough to reach 90 and 75, because the velocities were reset just before the
    // last row's command recorded them.
    undoStack().undo();
    EXPECT_EQ(selected->note().velocity(), 90);
    EXPECT_EQ(context->note().velocity(), 75);
}

// Saves four notes, empties the track, loads the file and expects equal notes. The times and
// durations are sums of powers of two, so they have exact float values.
TEST_F(PianoRollMenusTest, SavedMIDIOpensAsTheSameTrack)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    track(roll).addItem(0.0f, Note(60, 1.0f, 100));
    // Velocity 0 is the delicate one: in MIDI a note-on with velocity 0 means note-off, yet this
    // note has to come back with its full length and velocity 0.
    track(roll).addItem(0.5f, Note(64, 0.25f, 0));
    track(roll).addItem(1.0f, Note(67, 2.5f, 50));
    track(roll).addItem(3.75f, Note(72, 0.125f, 1));
    window().doUpdate();
    const QList<Track::Item> saved = notesOf(track(roll));
    QTemporaryDir dir;
    const QString path = dir.filePath("track.mid");
    ASSERT_TRUE(roll->saveMIDI(path));
    EXPECT_EQ(window().topWidget()->findChild<QLabel*>("statusLabel")->text(), QStringLiteral("Saved track.mid."));

    // Without emptying the track first, a load that did nothing would still compare equal.
    roll->newTriggered();
    EXPECT_TRUE(track(roll).items().isEmpty());
    ASSERT_TRUE(roll->openMIDI(path));
    EXPECT_EQ(notesOf(track(roll)), saved);
    EXPECT_EQ(undoStack().text(undoStack().count() - 1), QStringLiteral("load track"));

    // A save that cannot be written says so.
    EXPECT_FALSE(roll->saveMIDI(dir.filePath("missing/folder/track.mid")));
    // The message gives just the file's name and the cause, not the full path.
    EXPECT_EQ(window().topWidget()->findChild<QLabel*>("statusLabel")->text(),
              QStringLiteral("Could not save track.mid: the folder does not exist"));
}

// New takes every note of the track out in one step and leaves its pitch changes; undo puts the same notes
// back in their order, redo takes them out again.
TEST_F(PianoRollMenusTest, NewEmptiesTheTrackAndUndoBringsTheSameNotesBackInOrder)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    QList<Track::Item*> notes;
    // Lays out groups of seven notes half a beat apart, one group every 4 beats, with keys cycling
    // through 48 to 71. Note 13, for example, lies at 6 * 0.5 + 1 * 4 = 7.0 with key 61.
    for (int i = 0; i < 5000; ++i)
        notes.append(new Track::Item(float(i % 7) * 0.5f + float(i / 7) * 4.0f, Note(48 + i % 24, 0.5f, 100)));
    track(roll).addItems(notes);
    Track::PitchChange* bend = track(roll).addPitchChange(1.0f, 0.5f);
    window().doUpdate();
    const int before = undoStack().count();

    // Triggers the action found by its object name, so the test also covers the connection from
    // the menu entry to the operation.
    roll->findChild<QAction*>(QStringLiteral("actionNew"))->trigger();
    EXPECT_TRUE(track(roll).items().isEmpty());
    EXPECT_EQ(track(roll).pitchChanges(), QList<Track::PitchChange*> {bend});
    EXPECT_EQ(undoStack().count(), before + 1);
    undoStack().undo();
    // Both lists hold pointers, so this demands the same objects in the same positions. Equal
    // copies or a different order would fail.
    EXPECT_EQ(track(roll).items(), notes);
    undoStack().redo();
    EXPECT_TRUE(track(roll).items().isEmpty());
    // A second round shows that redo gave the notes back to the command intact, and not just that
    // the first undo worked.
    undoStack().undo();
    EXPECT_EQ(track(roll).items(), notes);
}

// A file with no usable timing and a path with no file must both be refused before anything
// changes: no undo step, and the existing note stays.
TEST_F(PianoRollMenusTest, MIDIFilesWithoutTimingOrNotesChangeNothingHarmful)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    track(roll).addItem(0.0f, Note(60, 1.0f, 100));
    window().doUpdate();
    QTemporaryDir dir;
    // Header with division 0, then a track with one note.
    QByteArray zeroDivision("MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x00", 14);
    // The explicit lengths here and above are needed because the data holds zero bytes, at which a
    // plain C string would end.
    zeroDivision += QByteArray("MTrk\x00\x00\x00\x0c\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00", 20);
    QFile file(dir.filePath("zero.mid"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zeroDivision);
    // Closing flushes the buffered bytes, so the reader finds the complete file.
    file.close();
    const int before = undoStack().count();
    EXPECT_FALSE(roll->openMIDI(file.fileName()));
    EXPECT_FALSE(roll->openMIDI(dir.filePath("nothing-here.mid")));
    EXPECT_EQ(undoStack().count(), before);
    EXPECT_EQ(track(roll).items().size(), 1);
}

// What the reader refuses is named in the status line, so a user knows why the roll stayed as it was.
TEST_F(PianoRollMenusTest, ARefusedMIDIFileShowsTheReadersErrorInTheStatus)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    track(roll).addItem(0.0f, Note(60, 1.0f, 100));
    window().doUpdate();
    QTemporaryDir dir;
    const QString large = dir.filePath("large.mid");
    {
        // The inner block destroys the QFile at its end, which closes the file before the roll
        // opens it.
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Sets the size to one byte above the reader's limit without having to write the content.
        ASSERT_TRUE(out.resize(MIDIFile::kMaxFileBytes + 1));
    }
    const QString noMIDI = dir.filePath("text.mid");
    {
        QFile out(noMIDI);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("no chunks here");
    }
    const QString headerOnly = dir.filePath("header.mid");
    {
        QFile out(headerOnly);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    }
    // A folder whose name ends in .mid passes a check of the name and exists, so it needs a test
    // of its own for being a regular file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.mid"));
    const struct {
        QString path;
        const char* status;
    } cases[] = {
        {headerOnly, "error decoding file: the file holds no track."},
        {large, "error decoding file: larger than 16 MiB."},
        {dir.filePath("folder.mid"), "error decoding file: not a regular file."},
        {dir.filePath("missing.mid"), "error decoding file: the file does not exist."},
        {noMIDI, "error decoding file: the file holds no MIDI header."},
    };
    const int before = undoStack().count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(roll->openMIDI(c.path));
        // Checked after each row, because the next refusal replaces the text in the label.
        EXPECT_EQ(window().topWidget()->findChild<QLabel*>("statusLabel")->text(), QString(c.status));
    }
    EXPECT_EQ(undoStack().count(), before);
    EXPECT_EQ(track(roll).items().size(), 1);
}

// Sends real drag and drop events to the roll and checks both what it accepts and what ends up in
// the track.
TEST_F(PianoRollMenusTest, ADroppedMidFileReplacesTheNotesAndOthersAreRefused)
{
    PianoRollWidget* roll = openRoll(1);
    ASSERT_NE(roll, nullptr);
    QTemporaryDir dir;
    PianoRollWidget* source = roll;
    track(source).addItem(1.0f, Note(62, 1.0f, 100));
    const QString path = dir.filePath("my song.mid");
    ASSERT_TRUE(source->saveMIDI(path));
    const QString upper = dir.filePath("LOUD.MID");
    // The copy has the same valid content, so its refusal can come only from the upper-case
    // suffix.
    QFile::copy(path, upper);
    roll->newTriggered();

    // Returns true when both the enter and the drop were accepted. The MIME data may live on the
    // stack because sendEvent delivers at once and returns after the roll has handled the event.
    auto drop = [&](const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // As the platform delivers it: the drag enters first.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(roll, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(roll, &event);
        return enter.isAccepted() && event.isAccepted();
    };
    EXPECT_FALSE(drop(upper));
    EXPECT_TRUE(track(roll).items().isEmpty());
    EXPECT_TRUE(drop(path));
    ASSERT_EQ(track(roll).items().size(), 1);
    // The file's name contains a space, so it also has to survive the trip through a URL and back
    // to a path.
    EXPECT_EQ(*track(roll).items().first(), Track::Item(1.0f, Note(62, 1.0f, 100)));
}

// Follows one settings change through its life: placed by a click, opened, removed, brought back
// by undo, opened again, and finally undone while its editor is open.
TEST_F(PianoRollMenusTest, ShiftClickOnTheRulerPlacesASettingsChangeThatOpensAndGoes)
{
    PianoRollWidget* roll = openRoll(3);
    ASSERT_NE(roll, nullptr);
    QMdiSubWindow* subWindow = window().area()->activeSubWindow();
    const QSize before = subWindow->size();
    GanttHeaderWidget* ruler = roll->ganttWidget()->headerWidget();
    // x is 131, 3 px to the right of beat 2 at 128, so the test also shows that the time snaps to
    // the grid.
    const int x = 4 * 16 * 2 + 3; // beat 2 at 16 px per quarter beat
    // Ctrl held together with Shift must not place a change.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(x, 10));
    EXPECT_TRUE(track(roll).settingsChanges().isEmpty());
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
    ASSERT_EQ(track(roll).settingsChanges().size(), 1);
    Track::SettingsChange* change = track(roll).settingsChanges().first();
    EXPECT_FLOAT_EQ(change->time(), 2.0f);
    // The new marker has to be laid out on the ruler before the next click can hit its label.
    window().doUpdate();
    QCoreApplication::processEvents();

    // Shift + click on the marker's label opens its page for the channel's type (noise).
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(x + 2, ruler->height() - 10));
    // A Shift click on the label opens the existing change, where the same click on empty ruler
    // would place a new one.
    EXPECT_EQ(roll->openSettingsChange(), change);
    EXPECT_EQ(roll->settingsChangeWidget()->currentPage(), SettingsChangeWidget::NoisePage);
    EXPECT_TRUE(roll->settingsChangeWidget()->isVisible());
    // While a change is open, the roll's current settings are those of the change and not the
    // channel's own.
    EXPECT_EQ(roll->currentSettings(), change->settings());

    // Remove closes the editor (the window shrinks back) and undo brings the change back.
    QTest::mouseClick(roll->settingsChangeWidget()->footer()->findChild<QPushButton*>("removeButton"), Qt::LeftButton);
    EXPECT_TRUE(track(roll).settingsChanges().isEmpty());
    EXPECT_EQ(roll->openSettingsChange(), nullptr);
    EXPECT_FALSE(roll->settingsChangeWidget()->isVisible());
    EXPECT_EQ(subWindow->size(), before);
    undoStack().undo();
    ASSERT_EQ(track(roll).settingsChanges().size(), 1);

    // An open change that an undo takes away closes its editor.
    window().doUpdate();
    QCoreApplication::processEvents();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(x + 2, ruler->height() - 10));
    ASSERT_NE(roll->openSettingsChange(), nullptr);
    // Steps back until the placement itself is undone. The canUndo check ends the loop if the
    // change never leaves the track.
    while (!track(roll).settingsChanges().isEmpty() && undoStack().canUndo())
        undoStack().undo();
    // The editor must let go of the change as soon as the track no longer has it, and the window
    // returns to its first size just as it does after Remove.
    EXPECT_EQ(roll->openSettingsChange(), nullptr);
    EXPECT_EQ(subWindow->size(), before);
}

TEST_F(PianoRollMenusTest, TheSettingsEditorGrowsASmallWindowAndDoneShrinksItBack)
{
    PianoRollWidget* roll = openRoll(3);
    ASSERT_NE(roll, nullptr);
    QMdiSubWindow* subWindow = window().area()->activeSubWindow();
    // The change gets a copy of the channel's settings, so the two can be edited apart. Added
    // straight to the track, it leaves the undo stack empty.
    Track::SettingsChange* change = track(roll).addSettingsChange(0.5f, project().getChannel(3).settings()->copy());
    ASSERT_NE(change, nullptr);
    window().doUpdate();
    subWindow->resize(260, 200);
    QCoreApplication::processEvents();
    // Reads the size the window really took, since that is what Done has to restore.
    const QSize small = subWindow->size();
    GanttHeaderWidget* ruler = roll->ganttWidget()->headerWidget();

    // Beat 0.5 lies at x = 4 * 16 / 2 = 32; the extra 2 px and the low y put the click on the
    // marker's label.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(4 * 16 / 2 + 2, ruler->height() - 10));
    ASSERT_EQ(roll->openSettingsChange(), change);
    const QSize grown = subWindow->size();
    EXPECT_GE(grown.width(), subWindow->minimumSizeHint().width());
    EXPECT_GE(grown.height(), subWindow->minimumSizeHint().height());
    // One dimension may already be large enough, so growth in either is accepted.
    EXPECT_TRUE(grown.width() > small.width() || grown.height() > small.height());

    QTest::mouseClick(roll->settingsChangeWidget()->footer()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_EQ(roll->openSettingsChange(), nullptr);
    EXPECT_EQ(subWindow->size(), small);
    // Done just closes the editor; unlike Remove, it leaves the change in the track.
    EXPECT_EQ(track(roll).settingsChanges().size(), 1);
}

TEST_F(PianoRollMenusTest, AWindowLargeEnoughForTheSettingsEditorKeepsItsSizeThroughOpenAndDone)
{
    PianoRollWidget* roll = openRoll(3);
    ASSERT_NE(roll, nullptr);
    QMdiSubWindow* subWindow = window().area()->activeSubWindow();
    track(roll).addSettingsChange(0.5f, project().getChannel(3).settings()->copy());
    window().doUpdate();
    subWindow->resize(1500, 1100);
    QCoreApplication::processEvents();
    const QSize large = subWindow->size();
    GanttHeaderWidget* ruler = roll->ganttWidget()->headerWidget();

    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(4 * 16 / 2 + 2, ruler->height() - 10));
    ASSERT_NE(roll->openSettingsChange(), nullptr);
    // Confirms the premise with the editor open: if the window were smaller than the hint, an
    // unchanged size would prove nothing.
    ASSERT_GE(large.width(), subWindow->minimumSizeHint().width());
    ASSERT_GE(large.height(), subWindow->minimumSizeHint().height());
    EXPECT_EQ(subWindow->size(), large);
    QTest::mouseClick(roll->settingsChangeWidget()->footer()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_EQ(subWindow->size(), large);
}

TEST_F(PianoRollMenusTest, AnEditInTheSettingsEditorAndItsUndoShowInTheEditor)
{
    PianoRollWidget* roll = openRoll(3);
    ASSERT_NE(roll, nullptr);
    Track::SettingsChange* change = track(roll).addSettingsChange(0.5f, project().getChannel(3).settings()->copy());
    window().doUpdate();
    GanttHeaderWidget* ruler = roll->ganttWidget()->headerWidget();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(4 * 16 / 2 + 2, ruler->height() - 10));
    ASSERT_EQ(roll->openSettingsChange(), change);
    auto* noise = dynamic_cast<NoiseChannelSettings*>(change->settings());
    ASSERT_NE(noise, nullptr);
    QComboBox* rate = roll->settingsChangeWidget()->editor(SettingsChangeWidget::NoisePage)->findChild<QComboBox*>(
        QStringLiteral("rateComboBox"));
    ASSERT_NE(rate, nullptr);
    const int before = rate->currentIndex();
    // Copied by value, because the edit below changes the settings object in place.
    const NoiseChannelSettings stored(*noise);

    // A pick in the editor is one step on the change's own settings; the channel keeps its own.
    auto* channel = dynamic_cast<NoiseChannelSettings*>(project().getChannel(3).settings());
    ASSERT_NE(channel, nullptr);
    const NoiseChannelSettings channelBefore(*channel);
    rate->setFocus();
    // Steps away from the end of the list: Down from the first entry, Up from any other. A key
    // press that could not move the index would make no command.
    QTest::keyClick(rate, before == 0 ? Qt::Key_Down : Qt::Key_Up);
    const int picked = rate->currentIndex();
    ASSERT_NE(picked, before);
    // The pick is the only step, since the change was added to the track without a command.
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_FALSE(*noise == stored);
    EXPECT_TRUE(*channel == channelBefore);

    // Undo and redo move the editor with the settings.
    undoStack().undo();
    EXPECT_TRUE(*noise == stored);
    EXPECT_EQ(rate->currentIndex(), before);
    undoStack().redo();
    EXPECT_EQ(rate->currentIndex(), picked);
    EXPECT_EQ(roll->openSettingsChange(), change);
}

// Each roll has to remember its own size from before its editor opened; a single shared value
// would give one window the other's size.
TEST_F(PianoRollMenusTest, TwoRollsWithTheirSettingsEditorsOpenEachShrinkBackToTheirOwnSize)
{
    shownWindow();
    // Channel 2 becomes a noise channel before its roll opens, so both rolls edit the same type of
    // settings.
    project().getChannel(2).setType(Channel::NOISE);
    struct Roll {
        int channel;
        QSize small;
        PianoRollWidget* roll = nullptr;
        QMdiSubWindow* subWindow = nullptr;
    };
    // The two sizes differ, so a mix-up between the windows shows.
    Roll rolls[] = {{3, QSize(260, 200)}, {2, QSize(300, 230)}};
    for (Roll& r : rolls) {
        r.roll = openRoll(r.channel);
        ASSERT_NE(r.roll, nullptr);
        // Read right after openRoll, while the window just opened is still the active one.
        r.subWindow = window().area()->activeSubWindow();
        track(r.roll).addSettingsChange(0.5f, project().getChannel(r.channel).settings()->copy());
        window().doUpdate();
        r.subWindow->resize(r.small);
        QCoreApplication::processEvents();
        ASSERT_EQ(r.subWindow->size(), r.small);
    }
    // Both editors open, one after the other: both windows grow.
    for (Roll& r : rolls) {
        GanttHeaderWidget* ruler = r.roll->ganttWidget()->headerWidget();
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::ShiftModifier, QPoint(4 * 16 / 2 + 2, ruler->height() - 10));
        ASSERT_NE(r.roll->openSettingsChange(), nullptr);
        EXPECT_NE(r.subWindow->size(), r.small);
    }
    // Done on the first opened, then the other: each returns to its own size.
    for (Roll& r : rolls) {
        SCOPED_TRACE(r.channel);
        // The first window closes its editor while the second still has one open, so neither may
        // depend on the order of closing.
        QTest::mouseClick(r.roll->settingsChangeWidget()->footer()->findChild<QPushButton*>("doneButton"),
                          Qt::LeftButton);
        EXPECT_EQ(r.roll->openSettingsChange(), nullptr);
        EXPECT_EQ(r.subWindow->size(), r.small);
    }
}

TEST_F(PianoRollMenusTest, TheCursorFollowsThePatternOnlyWhereTheSongPlaysIt)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    roll->doUpdate(3.0f, false);
    EXPECT_FLOAT_EQ(roll->positionFunction(), 3.0f);
    track(roll).addItem(0.0f, Note(60, 4.0f, 100));
    // From here on the position passed to doUpdate is a place in the song and no longer one in the
    // pattern.
    project().setPlayMode(Project::SONG);
    project().playlist().addItem(8.0f, project().frontPattern());
    roll->doUpdate(3.0f, false);
    // The pattern enters the song at beat 8, so at beat 3 it is not playing and the answer is -1.
    EXPECT_FLOAT_EQ(roll->positionFunction(), -1.0f);
    roll->doUpdate(9.5f, false);
    // Within the pattern's stretch the cursor is the song position minus the item's start: 9.5 -
    // 8.0 = 1.5.
    EXPECT_FLOAT_EQ(roll->positionFunction(), 1.5f);
}
