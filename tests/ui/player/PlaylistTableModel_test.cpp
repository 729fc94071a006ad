/*
 * Checks how a list of playlist entries appears as a table, how edits made through the table reach
 * that list, and what a drag of its rows carries. The model works on the fixture's own list, so a
 * test can append entries directly and read the cells, or edit through the model and look at the
 * list. Signal spies cover the announcements that attached views depend on.
 */
#include "support/PlayerTest.h"

#include "ui/player/PlaylistTableModel.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

namespace {

class PlaylistModelTest : public PlayerTest
{
protected:
    // Declared before the model, because members are built in order and the model receives this
    // list in its constructor.
    QList<PlaylistItem> items;
    PlaylistTableModel model{nullptr, items};

    // Goes through insertRow, so the row signals fire. Row i gets the path /music/i.vgm and a
    // length of i seconds.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            model.insertRow(PlaylistItem(QStringLiteral("/music/%1.vgm").arg(i), "t", "a", "b", i));
    }
};

TEST_F(PlaylistModelTest, FourColumnsUnderTheirHeadersAndNoRowNumbers)
{
    items << PlaylistItem("/music/x.vgm", "Green Hill", "Composer", "The Game", 125);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 4);
    // A cell has no children, so a valid parent index gives no rows.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    const QStringList headers{"Title", "Artist", "Album", "Length"};
    for (int section = 0; section < 4; ++section)
        EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(), headers[section]);
    // Past the columns: an empty text, not an invalid value.
    EXPECT_TRUE(model.headerData(4, Qt::Horizontal).isValid());
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // 125 seconds is 2 * 60 + 5, shown as 2:05.
    const QStringList cells{"Green Hill", "Composer", "The Game", "2:05"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(model.data(model.index(0, column)).toString(), cells[column]);
    EXPECT_EQ(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(PlaylistModelTest, LengthsAreMinutesAndSecondsWithoutHours)
{
    const std::pair<int, const char*> cases[] = {{0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3599, "59:59"},
                                                 {3600, "60:00"}, {36000, "600:00"}};
    // Minutes do not wrap at 60: 3600 seconds gives 60:00, while the seconds keep two digits.
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        items.clear();
        items << PlaylistItem("/a.vgm", "", "", "", seconds);
        EXPECT_EQ(model.data(model.index(0, 3)).toString(), text);
    }
}

TEST_F(PlaylistModelTest, ClearAnnouncesOneRemovalOrNone)
{
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    model.clear();
    EXPECT_EQ(removing.count(), 0);

    fill(3);
    model.clear();
    ASSERT_EQ(removing.count(), 1);
    // Arguments 1 and 2 are the first and last row, both inclusive, so three rows leave as 0 to 2
    // in a single signal.
    EXPECT_EQ(removing[0][1].toInt(), 0);
    EXPECT_EQ(removing[0][2].toInt(), 2);
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(PlaylistModelTest, InsertAndRemoveChangeTheWindowsList)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    fill(3);
    EXPECT_EQ(inserted.count(), 3);
    // The third insertion reports row 2, so new entries go to the end.
    EXPECT_EQ(inserted[2][1].toInt(), 2);
    model.removeRow(1);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].path(), "/music/2.vgm");
    // A row past the end is ignored.
    model.removeRow(7);
    EXPECT_EQ(items.size(), 2);
}

TEST_F(PlaylistModelTest, DraggedRowsBecomeFileUrlsOncePerRow)
{
    items << PlaylistItem("/music/a b.vgm", "", "", "", 0) << PlaylistItem("/music/caf\u00e9.pcm", "", "", "", 0);
    // A whole row of the table: four indexes; then the first row again.
    QModelIndexList dragged;
    for (int column = 0; column < 4; ++column)
        dragged << model.index(1, column);
    // Row 0 comes after row 1 here, and the URLs keep that order of first appearance. The invalid
    // index adds no URL.
    dragged << model.index(0, 2) << QModelIndex();
    std::unique_ptr<QMimeData> data(model.mimeData(dragged));
    EXPECT_EQ(model.mimeTypes(), QStringList{"text/uri-list"});
    ASSERT_TRUE(data->hasFormat("text/uri-list"));
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toLocalFile(), "/music/caf\u00e9.pcm");
    EXPECT_EQ(urls[1].toLocalFile(), "/music/a b.vgm");
    // Encoded as a URL, so that any drop target reads the space back.
    EXPECT_TRUE(data->data("text/uri-list").contains("a%20b.vgm"));
}

TEST_F(PlaylistModelTest, NothingDraggedGivesAnEmptyList)
{
    fill(1);
    std::unique_ptr<QMimeData> data(model.mimeData({QModelIndex()}));
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(data->data("text/uri-list").size(), 0);
}

TEST_F(PlaylistModelTest, AFailedEntrySaysWhy)
{
    items << PlaylistItem("/music/broken.vgm", "", "", "", 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setError(0, "is cut short");
    EXPECT_EQ(changed.count(), 1);
    // With an empty title, the error text follows the file name taken from the path.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "broken.vgm (is cut short)");
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("is cut short"));
    // An empty error clears the mark: the cell falls back to the title, which is empty here, and
    // the icon goes.
    model.setError(0, QString());
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "");
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
}

} // namespace
