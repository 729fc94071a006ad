/*
 * Checks the table model behind the ROM builder: offset, name and file columns over two lists that
 * the model shares with its owner. Edits made through the model must keep both lists in step and
 * move the offsets, which depend on the names as well as on the sizes. The total counts sample
 * bytes without the header. Dragged cells are handed out as file links.
 */
#include "ui/pcm/ROMBuilderTableModel.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ROMBuilderTableModelTest : public ::testing::Test
{
protected:
    QString sample(const QString& name, qint64 bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        return path;
    }

    QTemporaryDir dir;
    QList<QString> names;
    QList<QString> files;
    // The model works on the fixture's own lists, so the tests can read its edits in names and
    // files. Both lists must be declared before it: members are built in this order and destroyed
    // in reverse.
    ROMBuilderTableModel model{nullptr, names, files};
};

TEST_F(ROMBuilderTableModelTest, OffsetsFollowNamesAndCutSizes)
{
    model.insertRow(QStringLiteral("kick"), sample(QStringLiteral("kick.pcm"), 1000));
    model.insertRow(QStringLiteral("snare"), sample(QStringLiteral("snare.hit.pcm"), 70000));
    EXPECT_EQ(model.offsetOf(0), 21u);
    EXPECT_EQ(model.offsetOf(1), 1021u);
    // 1000 + 65535; the 21 header bytes are not part of the total.
    EXPECT_EQ(model.totalBytes(), 66535u);
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("snare.hit.pcm"));
    EXPECT_EQ(model.data(model.index(1, 0)).toUInt(), 1021u);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Offset"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    // A longer name grows the header and moves every offset; the view is told about all of them.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("kick drum")));
    // "kick drum" is five bytes longer than "kick", so both offsets grow by five.
    EXPECT_EQ(model.offsetOf(0), 26u);
    EXPECT_EQ(model.offsetOf(1), 1026u);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 1);
    // The file column cannot be edited, so the call reports failure.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("x")));
    EXPECT_EQ(model.totalBytes(), 66535u);
}

TEST_F(ROMBuilderTableModelTest, MovesAndRemovalsKeepTheListsInStep)
{
    const QString a = sample(QStringLiteral("a.pcm"), 10);
    const QString b = sample(QStringLiteral("b.pcm"), 20);
    model.insertRow(QStringLiteral("a"), a);
    model.insertRow(QStringLiteral("b"), b);
    model.moveUp(1);
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(files, (QList<QString>{b, a}));
    // The row now on top is b with 20 bytes, so the second sample starts 20 bytes after the first.
    EXPECT_EQ(model.offsetOf(1), model.offsetOf(0) + 20);
    model.moveUp(0);  // nothing above
    model.moveDown(1); // nothing below
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("b"), QStringLiteral("a")}));
    model.moveDown(0);
    EXPECT_EQ(files, (QList<QString>{a, b}));
    model.removeRow(0);
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("b")}));
    EXPECT_EQ(model.totalBytes(), 20u);
    // One row is left, so row 5 is out of range.
    model.removeRow(5);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.totalBytes(), 0u);
}

TEST_F(ROMBuilderTableModelTest, DraggedRowsCarryTheirPaths)
{
    const QString a = sample(QStringLiteral("a.pcm"), 1);
    model.insertRow(QStringLiteral("a"), a);
    // mimeData() returns a new object that the caller has to delete.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0), model.index(0, 1)}));
    EXPECT_EQ(model.mimeTypes(), QStringList{QStringLiteral("text/uri-list")});
    // One line per cell; Qt may end the list with a line break of its own.
    const QStringList lines = QString::fromUtf8(data->data(QStringLiteral("text/uri-list")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString url = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
    // Two cells of the same row give the same link twice; the model does not merge them.
    EXPECT_EQ(lines, (QStringList{url, url}));
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsDragEnabled);
}

} // namespace
