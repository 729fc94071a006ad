#include "ui/timeline/GanttBottomWidget.h"
#include "ui/timeline/GanttLeftWidget.h"
#include "ui/timeline/ScrollableWidget.h"

#include "ui/support/PaintingTest.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <memory>

namespace {

// Logs which paint the base asked for: 'F' full, 'P' partial.
class CountingScrollable : public GanttLeftWidget
{
public:
    CountingScrollable()
        : GanttLeftWidget(nullptr)
    {
    }

    float getScrollPercentage() override { return 0.0f; }
    void setScrollPercentage(float) override {}
    void scrollBy(int) override {}
    int length() const override { return 0; }
    void setRows(int) override {}
    void setRowHeight(int) override {}

    QString log;

protected:
    void paintFull(QPaintEvent*) override
    {
        log += QLatin1Char('F');
        QPainter(this).fillRect(rect(), Qt::blue);
    }
    void paintPartial(QPaintEvent*) override { log += QLatin1Char('P'); }
};

// The fixture fails each test on Qt's "Recursive repaint" warning.
class DamageBasesTest : public PaintingTest
{
protected:
    void SetUp() override
    {
        PaintingTest::SetUp();
        widget = std::make_unique<CountingScrollable>();
        widget->resize(200, 100);
    }

    void TearDown() override
    {
        widget.reset();
        PaintingTest::TearDown();
    }

    // Runs the event loop until the paints logged are `expected`, then a little longer for anything queued.
    void settle(const QString& expected)
    {
        waitFor([this, &expected] { return widget->log == expected; });
        QTest::qWait(20);
        EXPECT_EQ(widget->log, expected);
    }

    std::unique_ptr<CountingScrollable> widget;
};

TEST_F(DamageBasesTest, FirstPaintShowsEverythingThenRendersTheCache)
{
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // Onto the widget with the overlay, then into the cache once the paint is over.
    settle(QStringLiteral("FPF"));
    // What the later paints copy is the full picture.
    widget->log.clear();
    const QImage shown = widget->grab().toImage();
    EXPECT_EQ(widget->log, QStringLiteral("P"));
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::blue));
}

TEST_F(DamageBasesTest, UpdateRepaintsTheOverlayOnlyAndFlagAloneRepaintsNothing)
{
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    settle(QStringLiteral("FPF"));

    widget->log.clear();
    widget->update();
    settle(QStringLiteral("P"));

    widget->log.clear();
    widget->setNeedsFullPaint();
    QTest::qWait(50);
    EXPECT_EQ(widget->log, QString());
    widget->update();
    settle(QStringLiteral("FPF"));
}

TEST_F(DamageBasesTest, ResizeRendersANewCacheOfTheNewSize)
{
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    settle(QStringLiteral("FPF"));

    widget->log.clear();
    widget->resize(300, 150);
    settle(QStringLiteral("FPF"));

    std::unique_ptr<QPixmap> render(widget->getFullRender());
    EXPECT_EQ(render->deviceIndependentSize().toSize(), QSize(300, 150));
    EXPECT_EQ(render->devicePixelRatio(), widget->devicePixelRatioF());
}

} // namespace
