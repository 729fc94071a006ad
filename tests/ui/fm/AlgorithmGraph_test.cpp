/*
 * Checks the eight FM algorithm diagrams, first as geometry and then as painted pictures. The
 * plain tests compare them with the carrier table of VGMStream and with positions worked out by
 * hand. The display tests need an application, since they grab a widget and read its pixels back.
 */
#include "support/FMApp.h"

#include "ui/fm/AlgorithmDisplayWidget.h"
#include "ui/fm/AlgorithmGraph.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(AlgorithmGraph, CarriersAreTheCompilersCarriers)
{
    ASSERT_EQ(AlgorithmDisplayWidget::GRAPHS.size(), 8);
    for (int alg = 0; alg < 8; ++alg) {
        SCOPED_TRACE(alg);
        std::vector<int> boxes;
        for (int op : AlgorithmDisplayWidget::GRAPHS[alg].slotOps())
            boxes.push_back(op - 1); // box n is operator index n - 1
        // The vectors are compared element by element, so the order of the carriers has to agree
        // as well.
        EXPECT_EQ(boxes, VGMStream::slotsByAlg[alg]);
    }
}

TEST(AlgorithmGraph, EveryDiagramPlacesAllFourBoxesInside)
{
    for (int alg = 0; alg < 8; ++alg) {
        SCOPED_TRACE(alg);
        const AlgorithmGraph& g = AlgorithmDisplayWidget::GRAPHS[alg];
        for (int op = 1; op <= 4; ++op) {
            // Each box is 33 pixels square, and the whole of it has to lie inside the diagram, not
            // just its corner.
            const QRect box(g.topLeft(op), QSize(33, 33));
            EXPECT_TRUE(g.rect().contains(box)) << "op " << op;
        }
        // Links run from left to right; an upright or backward one would fail here.
        for (const QLine& edge : g.edges())
            EXPECT_LT(edge.x1(), edge.x2());
    }
}

TEST(AlgorithmGraph, ParsesLikeLineReading)
{
    struct ParseCase { QString links; int count; };
    // A semicolon at the end adds no link, so "1,2;3,4;" gives 2, and spaces around the numbers do
    // not matter.
    const ParseCase cases[] = {{"", 0}, {"1,2", 1}, {"1,2;3,4;", 2}, {" 1, 2; 3,4", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.links.toStdString());
        EXPECT_EQ(AlgorithmGraph(2, 2, "1,3;2,4", c.links).links.size(), c.count);
    }
    const AlgorithmGraph g(3, 2, "1,2;-1,3;4", "1,4;2,3;3,4");
    // The -1 stays in its column as an entry of its own instead of being dropped.
    EXPECT_EQ(g.columns, (QList<QList<int>>{{1, 2}, {-1, 3}, {4}}));
    // A box that is not in the diagram is placed at (-1, -1).
    EXPECT_EQ(g.topLeft(9), QPoint(-1, -1));
}

TEST(AlgorithmGraph, Geometry)
{
    // Algorithm 2: box 4 centred 24 pixels below box 1; its links turn 7 pixels left of it.
    const AlgorithmGraph& two = AlgorithmDisplayWidget::GRAPHS[2];
    // Three columns of 33 pixels with two gaps of 15 make 129. The third column therefore starts
    // at 2 * 48 = 96, the x of box 4.
    EXPECT_EQ(two.width(), 3 * 33 + 2 * 15);
    EXPECT_EQ(two.topLeft(4), QPoint(96, 24));
    EXPECT_EQ(two.topLeft(1).y() + 24, two.topLeft(4).y());
    EXPECT_EQ(two.topLeft(3).y() - 24, two.topLeft(4).y());
    // The input is halfway down the left side: half of 33 rounds down to 16, and 24 + 16 = 40. The
    // output of box 1 has x = 33, one past its last pixel column.
    EXPECT_EQ(two.connector(4, AlgorithmGraph::INPUT), QPoint(96, 40));
    EXPECT_EQ(two.connector(1, AlgorithmGraph::OUTPUT), QPoint(33, 16));
    EXPECT_EQ(two.connector(1, AlgorithmGraph::TOP), QPoint(16, 0));
    EXPECT_EQ(two.connector(1, AlgorithmGraph::Connector(7)), QPoint(-1, -1));

    const AlgorithmGraph& zero = AlgorithmDisplayWidget::GRAPHS[0];
    // Four boxes in a row: 4 * 33 + 3 * 15 = 177.
    EXPECT_EQ(zero.rect(), QRect(0, 0, 177, 33));
}

class AlgorithmDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_F(AlgorithmDisplayTest, DiagramIsCentredAndCarriersFilled)
{
    AlgorithmDisplayWidget widget;
    // The 177 x 33 diagram of algorithm 0 is centred in this square: (256 - 177) / 2 = 39 and (256
    // - 33) / 2 = 111, both rounded down.
    widget.resize(256, 256);
    widget.setAlgorithm(0);
    const QImage image = widget.grab().toImage();
    // Shifted by (39, 111): box 1 fills from there, box 4 (the carrier) at x = 39 + 144.
    EXPECT_EQ(image.pixelColor(39 + 5, 111 + 5).rgb(), widget.operatorColor().rgb());
    EXPECT_EQ(image.pixelColor(39 + 144 + 5, 111 + 5).rgb(), widget.slotColor().rgb());
    // x = 30 is left of the diagram, which starts at 39, so the background has to show.
    EXPECT_EQ(image.pixelColor(30, 111 + 5).rgb(), widget.backgroundColor().rgb());
}

TEST_F(AlgorithmDisplayTest, OutOfRangeAlgorithmDrawsOnlyTheFrame)
{
    AlgorithmDisplayWidget widget;
    widget.resize(256, 256);
    const QColor background = widget.backgroundColor();
    for (int alg : {8, 255, -1}) {
        SCOPED_TRACE(alg);
        widget.setAlgorithm(alg);
        // Feedback is turned up so that a feedback mark drawn without a diagram would be noticed.
        widget.setFeedback(7);
        const QImage image = widget.grab().toImage();
        int painted = 0;
        // Inside the antialiased outline.
        for (int y = 2; y < 254; ++y)
            for (int x = 2; x < 254; ++x)
                painted += image.pixelColor(x, y).rgb() != background.rgb();
        EXPECT_EQ(painted, 0);
    }
    EXPECT_EQ(AlgorithmDisplayWidget::graph(8), nullptr);
}

TEST_F(AlgorithmDisplayTest, EightDiagramsGrabbed)
{
    // The pictures land next to the test for a look; each must differ from its neighbour.
    const QString dir = QDir::temp().filePath("ui_fm_algorithms");
    QDir().mkpath(dir);
    AlgorithmDisplayWidget widget;
    widget.resize(256, 256);
    widget.setFeedback(5);
    // Starts as a null image, so the first picture passes the comparison as long as it is not null
    // itself.
    QImage previous;
    for (int alg = 0; alg < 8; ++alg) {
        SCOPED_TRACE(alg);
        widget.setAlgorithm(alg);
        const QImage image = widget.grab().toImage();
        EXPECT_TRUE(image.save(QDir(dir).filePath(QString("algorithm%1.png").arg(alg))));
        EXPECT_NE(image, previous);
        previous = image;
    }
}

} // namespace
