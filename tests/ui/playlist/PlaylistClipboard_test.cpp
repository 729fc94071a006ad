/*
 * Covers copying and pasting playlist items through a BSON document on the system clipboard. The
 * helpers build such documents field by field, so a test can compare a copy byte for byte or paste
 * data that a copy would not produce. A paste lands at the beat under the mouse, which is why
 * pasteAt hovers first. Elements that cannot be used are dropped one by one, while a damaged,
 * oversized or too far reaching document is refused as a whole.
 */
#include "support/PlaylistTest.h"

#include "model/BSON.h"
#include "model/Project.h"
#include "model/support/NestedDocument.h"
#include "ui/transport/TopWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <bson/bson.h>

namespace {

const QString kMime = QStringLiteral("application/bson");

// One field of a clipboard element: a double or an int32 under a key.
struct Field {
    const char* key;
    // Selects the BSON type, so that a test can give a field the wrong type on purpose; an int32
    // is cut from the double value.
    bool isDouble;
    double value;
};
using Element = std::vector<Field>;

// A clipboard document built by hand: {arrayKey: [elements...]}.
QByteArray document(const std::vector<Element>& elements, const char* arrayKey = "playlistItems")
{
    bson_t doc;
    bson_init(&doc);
    bson_t array;
    bson_append_array_begin(&doc, arrayKey, -1, &array);
    for (size_t i = 0; i < elements.size(); ++i) {
        // BSON arrays are documents whose keys are the decimal indexes "0", "1" and so on.
        const QByteArray key = QByteArray::number(qulonglong(i));
        bson_t element;
        bson_append_document_begin(&array, key.constData(), -1, &element);
        for (const Field& field : elements[i]) {
            if (field.isDouble)
                bson_append_double(&element, field.key, -1, field.value);
            else
                bson_append_int32(&element, field.key, -1, int(field.value));
        }
        // Each nested document must be closed before its parent is written to again or read.
        bson_append_document_end(&array, &element);
    }
    bson_append_array_end(&doc, &array);
    // Copied out before bson_destroy, since bson_get_data points into the buffer that doc owns.
    QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&doc)), int(doc.len));
    bson_destroy(&doc);
    return bytes;
}

// The well-formed shape of an element: time as a double, pattern as an int32.
Element item(double time, int pattern)
{
    return {{"time", true, time}, {"pattern", false, double(pattern)}};
}

void putOnClipboard(const QByteArray& bytes)
{
    auto* mime = new QMimeData;
    mime->setData(kMime, bytes);
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
}

class PlaylistClipboardTest : public PlaylistTest
{
protected:
    // Points the editor at a beat, then pastes there.
    void pasteAt(float beat)
    {
        hover(cell(beat, 8));
        playlistWidget->paste();
    }
};

TEST_F(PlaylistClipboardTest, CopyAtFourPastesAtEightAndSelectsTheCopies)
{
    place(4, 0);
    place(6, 1);
    playlistWidget->selectAll();
    playlistWidget->copy();
    const QByteArray copied = QApplication::clipboard()->mimeData()->data(kMime);
    // The copy keeps the absolute times 4 and 6; shifting is left to the paste.
    EXPECT_EQ(copied, document({item(4.0, 0), item(6.0, 1)}));

    pasteAt(8);
    ASSERT_EQ(playlist().items().size(), 4);
    // The earliest item lands on the target beat and the rest keep their distance: 4 becomes 8,
    // and 6 becomes 10.
    EXPECT_FLOAT_EQ(playlist().items().at(2)->time(), 8.0f);
    EXPECT_EQ(playlist().items().at(2)->pattern(), 0);
    EXPECT_FLOAT_EQ(playlist().items().at(3)->time(), 10.0f);
    EXPECT_EQ(playlist().items().at(3)->pattern(), 1);
    const QList<GanttItem*> selected = playlistWidget->ganttWidget()->selectedItems();
    EXPECT_EQ(selected, (QList<GanttItem*>{playlist().items().at(2), playlist().items().at(3)}));
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(playlist().items().size(), 2);
}

TEST_F(PlaylistClipboardTest, CopyOfNothingPastesNothing)
{
    playlistWidget->copy();
    // Copying without a selection still writes a document, one with an empty array, which replaces
    // what the clipboard held.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(kMime), document({}));
    pasteAt(8);
    EXPECT_TRUE(playlist().items().isEmpty());
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(PlaylistClipboardTest, HostileClipboardDataPastesOnlyTheGoodElements)
{
    const QByteArray good = document({item(0.0, 0)});
    QByteArray trailing = good;
    trailing.append('\0');
    QByteArray lengthTooLong = good;
    // A BSON document starts with its length as a little-endian int32. This one is 60 bytes long,
    // so changing the low byte alone makes it declare 64.
    lengthTooLong[0] = char(good.size() + 4);
    QByteArray corrupted = good;
    corrupted[5] = char(0x7f);  // an element type that does not exist

    // Indexes run from 0 to patterns - 1, so using the count itself as an index tests the first
    // one beyond the list.
    const int patterns = int(project().patterns().size());
    // The last member lists the patterns expected in the playlist after the paste, in order; an
    // empty list means that nothing is placed and no undo step is made.
    struct PasteCase { const char* what; QByteArray bytes; QList<int> patterns; };
    const PasteCase cases[] = {
        {"good", good, {0}},
        {"a byte after the document", trailing, {}},
        {"declared length past the end", lengthTooLong, {}},
        {"broken element type", corrupted, {}},
        {"too short", QByteArray("\x05\0\0", 3), {}},
        // Deep enough to exhaust the stack of a recursive validation.
        {"10,000 nested arrays", nestedArrays("playlistItems", 10000), {}},
        {"1,000,000 nested arrays", nestedArrays("playlistItems", 1000000), {}},
        {"no playlistItems", document({item(0.0, 0)}, "trackItems"), {}},
        {"pattern beyond the list", document({item(0.0, 1), item(4.0, patterns), item(8.0, 999999)}), {1}},
        {"negative pattern", document({item(0.0, -1), item(4.0, 0)}), {0}},
        {"negative or not finite time",
         document({item(-4.0, 0), item(std::nan(""), 0), item(HUGE_VAL, 0), item(2.0, 1)}), {1}},
        {"wrong types or missing fields",
         document({{{"time", false, 4}, {"pattern", false, 0}},
                   {{"time", true, 4.0}, {"pattern", true, 0.0}},
                   {{"time", true, 4.0}}}),
         {}},
    };
    for (const PasteCase& pc : cases) {
        SCOPED_TRACE(pc.what);
        // Undoing takes out the items of the previous case, and clearing then drops the history.
        // Clearing alone would leave those items in the playlist.
        while (undoStack().canUndo())
            undoStack().undo();
        undoStack().clear();
        putOnClipboard(pc.bytes);
        pasteAt(8);
        QList<int> pasted;
        for (const Playlist::Item* placed : playlist().items())
            pasted.append(placed->pattern());
        EXPECT_EQ(pasted, pc.patterns);
        // However many elements are good, the paste is a single undo step.
        EXPECT_EQ(undoStack().count(), pc.patterns.isEmpty() ? 0 : 1);
    }
}

// A clipboard larger than any playlist could fill, or a paste that would place a pattern past the last beat a
// project holds, is refused with the reason; the project and its history stay as they were.
TEST_F(PlaylistClipboardTest, ARefusedPasteSaysWhyAndChangesNothing)
{
    // Placed without an undo step, so the history counts below start from 0.
    place(4, 0);
    // One good placement, padded with a text to just over 16 MiB.
    QByteArray oversized = document({item(0.0, 0)});
    {
        bson_t doc;
        // bson_init_static only wraps the bytes without copying them, and the result is read-only,
        // so the padding goes into a copy.
        ASSERT_TRUE(bson_init_static(&doc, reinterpret_cast<const uint8_t*>(oversized.constData()),
                                     size_t(oversized.size())));
        bson_t* padded = bson_copy(&doc);
        // The text alone brings the original size to one byte over 16 MiB; the key and length of
        // the new field add a few more.
        const QByteArray text((qsizetype(16) << 20) - oversized.size() + 1, 'x');
        bson_append_utf8(padded, "pad", -1, text.constData(), int(text.size()));
        oversized = QByteArray(reinterpret_cast<const char*>(bson_get_data(padded)), int(padded->len));
        bson_destroy(padded);
    }
    ASSERT_GT(oversized.size(), qsizetype(16) << 20);
    const struct {
        const char* what;
        QByteArray bytes;
        const char* status;
    } cases[] = {
        {"over 16 MiB", oversized, "Nothing pasted: the clipboard holds more than 16 MiB."},
        {"past the last beat", document({item(0.0, 0), item(65536.0, 1)}),
         "Nothing pasted: a pattern would be placed past beat 65536."},
        {"no usable placement", document({item(0.0, 999), item(std::nan(""), 0)}),
         "Nothing pasted: the clipboard holds no placement of this project's patterns."},
    };
    // The encoded project serves as a snapshot, so a change to any encoded field shows, not just
    // one to the items.
    const QByteArray before = BSON::encode(project());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied so that the message of the previous case cannot satisfy the check.
        window().setStatusMessage(QString());
        putOnClipboard(c.bytes);
        pasteAt(8);
        EXPECT_EQ(window().topWidget()->statusMessage(), QString::fromUtf8(c.status));
        EXPECT_EQ(BSON::encode(project()), before);
        EXPECT_EQ(undoStack().count(), 0);
    }

    // Up to the last beat itself the paste goes in.
    putOnClipboard(document({item(0.0, 0), item(65528.0, 1)}));
    pasteAt(8);
    ASSERT_EQ(playlist().items().size(), 3);
    EXPECT_FLOAT_EQ(playlist().items().at(2)->time(), 65536.0f);
    EXPECT_EQ(undoStack().count(), 1);
}

} // namespace
