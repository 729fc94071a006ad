/*
 * Checks where raw bytes turn into BSON documents: which data is accepted, how many of its bytes
 * belong to the document and what is refused. A small document holding volume 80 is padded, cut or
 * damaged and then read back through volumeOf. Its own length field decides where it ends,
 * whatever follows. Refusal shows as null from fromData and readFile, as false from view and as an
 * empty array from readDocument. The Writer is tested by comparing its bytes with those of a
 * document built by plain libbson calls.
 */
#include "model/BSONFrame.h"

#include "model/BSONCursor.h"

#include "model/support/BsonFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// {"volume": 80}
QByteArray smallDocument()
{
    bson_t* document = bson_new();
    bson_append_int32(document, "volume", -1, 80);
    // The result is used after the document is destroyed, so it has to hold its own bytes.
    const QByteArray bytes = BSONFrame::bytes(document);
    bson_destroy(document);
    return bytes;
}

int volumeOf(const bson_t* document)
{
    bson_iter_t it;
    bson_iter_init(&it, document);
    // Stays -1 when the key is not found, which no test expects.
    int volume = -1;
    BSONCursor(it).readInt("volume", volume);
    return volume;
}

}

TEST(BSONFrame, WritersWriteTheDocumentOwnBytesOnly)
{
    const QByteArray bytes = smallDocument();
    // 4 length + (type, "volume\0", int32) + terminating zero.
    ASSERT_EQ(bytes.size(), 4 + 1 + 7 + 4 + 1);
    // The length is little-endian and 17 fits in its first byte.
    EXPECT_EQ(bytes.at(0), char(bytes.size()));
    EXPECT_EQ(bytes.back(), '\0');
}

TEST(BSONFrame, SpareBytesAfterTheDocumentAreIgnored)
{
    // Files written earlier hold a whole writer buffer, padded to a power of two with any bytes.
    QByteArray padded = smallDocument();
    // Adds 47 bytes to the 17 of the document. They are not zero, so a reader that took them for
    // elements would stumble.
    padded.append(QByteArray(64 - padded.size(), '\xAB'));
    const BsonDoc document(BSONFrame::fromData(padded));
    ASSERT_NE(document.get(), nullptr);
    EXPECT_EQ(document.get()->len, uint32_t(smallDocument().size()));
    EXPECT_EQ(volumeOf(document.get()), 80);
}

TEST(BSONFrame, DataThatDoesNotBeginWithACompleteDocumentIsRefused)
{
    const QByteArray good = smallDocument();
    QByteArray noTerminator = good;
    // The length is still right, but the document no longer ends in a zero byte.
    noTerminator[noTerminator.size() - 1] = 'x';
    QByteArray negative = good;
    // Byte 3 is the highest of the length, so 0x80 there makes it negative as a signed 32-bit
    // number.
    negative[3] = char(0x80);
    QByteArray tooShortLength = good;
    // The smallest document has 5 bytes: the length and the final zero.
    tooShortLength[0] = 4;
    // The cuts leave the length field alone, then one byte less than the length claims. The last
    // entry does not even hold a whole length field.
    const QByteArray cases[] = {
        QByteArray(),
        good.left(4),
        good.left(good.size() - 1),
        noTerminator,
        negative,
        tooShortLength,
        QByteArray("\x05\x00\x00", 3),
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.toHex().toStdString());
        EXPECT_EQ(BSONFrame::fromData(data), nullptr);
        // Both ways of reading have to refuse the same data.
        bson_t view;
        EXPECT_FALSE(BSONFrame::view(data, &view));
    }
    // Exactly 5 bytes is an empty document and valid, the counterpart to the length of 4 above.
    const BsonDoc empty(BSONFrame::fromData(QByteArray("\x05\x00\x00\x00\x00", 5)));
    EXPECT_NE(empty.get(), nullptr);
}

TEST(BSONFrame, AViewReadsTheFirstDocumentInPlace)
{
    QByteArray padded = smallDocument();
    padded.append(QByteArray(64 - padded.size(), '\xAB'));
    bson_t view;
    ASSERT_TRUE(BSONFrame::view(padded, &view));
    // The same address proves that nothing was copied, so the padded array must outlive the view.
    EXPECT_EQ(bson_get_data(&view), reinterpret_cast<const uint8_t*>(padded.constData()));
    EXPECT_EQ(view.len, uint32_t(smallDocument().size()));
    EXPECT_EQ(volumeOf(&view), 80);
    bson_destroy(&view);
}

TEST(BSONFrame, AWriterGrowsPastItsExpectedSizeAndWritesChildrenInPlace)
{
    // The same document built the ordinary way, children apart and copied in.
    auto build = [](bson_t* document) {
        // Each child is written straight into the parent's buffer. Between begin and end only the
        // child may be appended to, and it needs no destroy of its own.
        for (int i = 0; i < 200; ++i) {
            const QByteArray key = QByteArray::number(i);
            bson_t child;
            bson_append_document_begin(document, key.constData(), -1, &child);
            bson_append_int32(&child, "volume", -1, i);
            bson_append_utf8(&child, "name", -1, "a name long enough to grow the buffer", -1);
            bson_append_document_end(document, &child);
        }
    };
    bson_t* ordinary = bson_new();
    for (int i = 0; i < 200; ++i) {
        const QByteArray key = QByteArray::number(i);
        bson_t* child = bson_new();
        bson_append_int32(child, "volume", -1, i);
        bson_append_utf8(child, "name", -1, "a name long enough to grow the buffer", -1);
        bson_append_document(ordinary, key.constData(), -1, child);
        bson_destroy(child);
    }
    const QByteArray expected = BSONFrame::bytes(ordinary);
    bson_destroy(ordinary);

    // A child takes 65 bytes, so 200 of them come to more than 13,000. Starting from 0 or 100 the
    // buffer has to grow, from 1 MiB it does not.
    for (const qsizetype expectedSize : {qsizetype(0), qsizetype(100), qsizetype(1) << 20}) {
        SCOPED_TRACE(expectedSize);
        BSONFrame::Writer writer(expectedSize);
        build(writer.document());
        // Equal bytes also show that unused buffer space is not part of the result.
        EXPECT_EQ(writer.take(), expected);
    }
    BSONFrame::Writer empty;
    EXPECT_EQ(empty.take(), QByteArray("\x05\x00\x00\x00\x00", 5));
}

TEST(BSONFrame, ReadsTheFirstDocumentOfAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString padded = dir.filePath("padded.opn");
    {
        // The scope closes the file, so its bytes are written out before it is read.
        QFile file(padded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes = smallDocument();
        bytes.append(QByteArray(2048 - bytes.size(), '\0'));
        file.write(bytes);
    }
    const BsonDoc document(BSONFrame::readFile(padded));
    ASSERT_NE(document.get(), nullptr);
    EXPECT_EQ(volumeOf(document.get()), 80);
    EXPECT_EQ(BSONFrame::readDocument(padded), smallDocument());

    // A length that claims more than the file holds is refused before anything is allocated for it.
    const QString truncated = dir.filePath("truncated.opn");
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length reads as 2147483647 in a file of 5 bytes.
        file.write(QByteArray("\xFF\xFF\xFF\x7F\x10", 5));
    }
    EXPECT_EQ(BSONFrame::readFile(truncated), nullptr);
    EXPECT_EQ(BSONFrame::readFile(dir.filePath("missing.opn")), nullptr);
    EXPECT_TRUE(BSONFrame::readDocument(truncated).isEmpty());
    EXPECT_TRUE(BSONFrame::readDocument(dir.filePath("missing.opn")).isEmpty());
    // A directory exists but cannot be read as a file.
    EXPECT_TRUE(BSONFrame::readDocument(dir.path()).isEmpty());
    // No more than the caller allows.
    EXPECT_TRUE(BSONFrame::readDocument(padded, smallDocument().size() - 1).isEmpty());
}
