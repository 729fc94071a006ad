// Where and how large a new sub-window opens: at its form's size with its whole title, inside the editor
// area, where it covers the fewest open windows (a channel editor beside the rack's rows); the main window
// never grows for a sub-window, and starts inside its screen.
#include "WindowTest.h"

#include "model/Project.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/rack/ChannelsWidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace {

class SubWindowPlacementTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window().resize(1900, 1123);
        shownWindow();
        ASSERT_TRUE(waitFor([&] { return window().channelRack() != nullptr; }));
    }

    MdiArea& area() { return *window().area(); }
    QRect areaRect() { return area().viewport()->rect(); }

    // A panel shown through showWindow; the test keeps the panel.
    QMdiSubWindow* open(QSize size)
    {
        panels.push_back(std::make_unique<QWidget>());
        panels.back()->resize(size);
        window().showWindow(panels.back().get(), true);
        QMdiSubWindow* sub = subWindowOf(panels.back().get());
        EXPECT_NE(sub, nullptr);
        return sub;
    }

    // The open windows, other than this one, that a rectangle overlaps.
    int covered(const QMdiSubWindow* sub, const QRect& rect)
    {
        int count = 0;
        for (const QMdiSubWindow* other : area().subWindowList()) {
            if (other != sub && other->isVisible() && other->geometry().intersects(rect))
                ++count;
        }
        return count;
    }
    int coveredBy(const QMdiSubWindow* sub) { return covered(sub, sub->geometry()); }

    // The fewest windows the sub-window could cover anywhere inside the area, tried every 4 pixels.
    int fewestCoverable(const QMdiSubWindow* sub)
    {
        int fewest = INT_MAX;
        const QSize size = sub->size();
        for (int y = 0; y + size.height() <= areaRect().height(); y += 4) {
            for (int x = 0; x + size.width() <= areaRect().width(); x += 4)
                fewest = std::min(fewest, covered(sub, QRect(QPoint(x, y), size)));
        }
        return fewest == INT_MAX ? covered(sub, QRect(QPoint(0, 0), size)) : fewest;
    }

    // Qt's own rule: the title is elided when it is wider than the label's share of the title bar.
    static bool titleElided(const QMdiSubWindow* sub)
    {
        QStyleOptionTitleBar option;
        option.initFrom(sub);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = sub->windowFlags();
        option.titleBarState = int(sub->windowState());
        option.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub));
        option.text = sub->windowTitle();
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QRect label = sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, sub);
        return QFontMetrics(font).horizontalAdvance(sub->windowTitle()) > label.width();
    }

    void TearDown() override
    {
        // A panel still in its sub-window leaves it as it goes.
        panels.clear();
        WindowTest::TearDown();
    }

    std::vector<std::unique_ptr<QWidget>> panels;
};

TEST_F(SubWindowPlacementTest, ToolWindowsOpenAtTheirFormsSizeWithTheirWholeTitle)
{
    struct Case {
        const char* name;
        std::function<void()> trigger;
        QString title;
    };
    MainWindow& w = window();
    const Case cases[] = {
        {"styles", [&] { w.stylesTriggered(); }, "Edit Styles"},
        {"settings", [&] { w.settingsTriggered(); }, ""},
        {"fm globals", [&] { w.fmGlobalsTriggered(); }, "FM Globals"},
        {"ssg globals", [&] { w.ssgGlobalsTriggered(); }, ""},
        {"melody globals", [&] { w.melodyGlobalsTriggered(); }, "Melody Globals"},
        {"pcm globals", [&] { w.romGlobalsTriggered(); }, "PCM Sample ROM"},
        {"player", [&] { w.playerTriggered(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QMdiSubWindow*> before = area().subWindowList();
        c.trigger();
        QMdiSubWindow* sub = area().activeSubWindow();
        ASSERT_NE(sub, nullptr);
        ASSERT_FALSE(before.contains(sub));
        if (!c.title.isEmpty()) {
            EXPECT_EQ(sub->windowTitle(), c.title);
        }
        const QWidget* tool = sub->widget();
        ASSERT_NE(tool, nullptr);
        // Its form's size, where the area has the room.
        const QMargins frame = sub->contentsMargins();
        const QSize room = areaRect().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        EXPECT_GE(tool->width(), std::min(tool->sizeHint().width(), room.width())) << tool->width() << "x" << tool->height();
        EXPECT_GE(tool->height(), std::min(tool->sizeHint().height(), room.height()))
            << tool->width() << "x" << tool->height();
        EXPECT_GE(tool->width(), tool->minimumSizeHint().width());
        EXPECT_FALSE(titleElided(sub)) << sub->windowTitle().toStdString() << " in " << sub->width();
        // Inside the area, unless its minimum is larger: then at the top left.
        if (sub->minimumWidth() <= areaRect().width() && sub->minimumHeight() <= areaRect().height()) {
            EXPECT_TRUE(areaRect().contains(sub->geometry()))
                << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height() << " in "
                << areaRect().width() << "x" << areaRect().height();
        }
    }
    // The style editor's form is 800 by 600, and it opens so.
    ASSERT_NE(w.styleWindow(), nullptr);
    EXPECT_EQ(w.styleWindow()->widget()->size(), QSize(800, 600));
}

TEST_F(SubWindowPlacementTest, FormsThatCannotGrowOpenAtTheirSizeHint)
{
    // A combo box or a few dials: any room beyond the hint would be empty space.
    MainWindow& w = window();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"fm globals", [&] { w.fmGlobalsTriggered(); }},
        {"ssg globals", [&] { w.ssgGlobalsTriggered(); }},
    };
    for (const auto& [name, trigger] : cases) {
        SCOPED_TRACE(name);
        trigger();
        QMdiSubWindow* sub = area().activeSubWindow();
        ASSERT_NE(sub, nullptr);
        const QWidget* tool = sub->widget();
        const QSize hint = tool->sizeHint().expandedTo(tool->minimumSizeHint());
        const QMargins frame = sub->contentsMargins();
        EXPECT_EQ(tool->height(), hint.height()) << tool->width() << "x" << tool->height();
        EXPECT_LE(tool->width(), std::max(hint.width(), MdiArea::titleWidth(sub) - frame.left() - frame.right()))
            << tool->width() << "x" << tool->height();
        EXPECT_FALSE(titleElided(sub));
    }
    // The style editor's text can use any room: it keeps its form's size.
    w.stylesTriggered();
    ASSERT_NE(w.styleWindow(), nullptr);
    EXPECT_EQ(w.styleWindow()->widget()->size(), QSize(800, 600));
}

TEST_F(SubWindowPlacementTest, LaterWindowsLeaveTheSettingsButtonRowInSight)
{
    MainWindow& w = window();
    w.settingsTriggered();
    QMdiSubWindow* settings = area().activeSubWindow();
    ASSERT_NE(settings, nullptr);
    const auto* box = settings->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    const QRect row(box->mapTo(area().viewport(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(areaRect().contains(row));

    // Other tools that leave the room to miss it, then panels of a quarter of the area until it is full
    // twice over.
    const std::function<void()> tools[] = {
        [&] { w.stylesTriggered(); }, [&] { w.fmGlobalsTriggered(); }, [&] { w.ssgGlobalsTriggered(); },
        [&] { w.romGlobalsTriggered(); }, [&] { w.playerTriggered(); },
    };
    QList<QMdiSubWindow*> later;
    for (const auto& tool : tools) {
        tool();
        later.append(area().activeSubWindow());
    }
    for (int panel = 0; panel < 8; ++panel)
        later.append(open(areaRect().size() / 2 - QSize(20, 20)));
    for (const QMdiSubWindow* sub : std::as_const(later)) {
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->geometry().intersects(row))
            << sub->windowTitle().toStdString() << " at " << sub->x() << "," << sub->y() << " " << sub->width()
            << "x" << sub->height() << " over the row at " << row.x() << "," << row.y() << " " << row.width() << "x"
            << row.height() << " in " << areaRect().width() << "x" << areaRect().height();
    }
}

TEST_F(SubWindowPlacementTest, AChannelEditorShowsItsWholeTitle)
{
    window().loadFM2RhythmSSGTemplate();
    int rhythm = -1;
    for (int index = 0; index < project().channelCount(); ++index) {
        if (project().getChannel(index).type() == Channel::RHYTHM)
            rhythm = index;
    }
    ASSERT_GE(rhythm, 0);
    window().channelSelected(rhythm);
    QMdiSubWindow* editor = area().activeSubWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->windowTitle().startsWith(project().getChannel(rhythm).name()));
    EXPECT_FALSE(titleElided(editor)) << editor->windowTitle().toStdString() << " in " << editor->width();
    EXPECT_TRUE(areaRect().contains(editor->geometry()));
}

TEST_F(SubWindowPlacementTest, ANewWindowCoversTheFewestOpenWindows)
{
    // Tools one after another: each covers as few other windows as any place in the area would.
    MainWindow& w = window();
    const std::function<void()> triggers[] = {
        [&] { w.fmGlobalsTriggered(); }, [&] { w.ssgGlobalsTriggered(); }, [&] { w.melodyGlobalsTriggered(); },
        [&] { w.romGlobalsTriggered(); }};
    for (const auto& trigger : triggers) {
        trigger();
        QMdiSubWindow* sub = area().activeSubWindow();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(coveredBy(sub), fewestCoverable(sub))
            << sub->windowTitle().toStdString() << " at " << sub->x() << "," << sub->y();
        EXPECT_TRUE(areaRect().contains(sub->geometry()) || sub->minimumWidth() > areaRect().width()
                    || sub->minimumHeight() > areaRect().height());
    }

    // The area tiled by four quarters but one: the new window takes the free quarter.
    for (QMdiSubWindow* sub : area().subWindowList())
        sub->close();
    const QSize quarter = areaRect().size() / 2;
    const QPoint corners[] = {{0, 0}, {quarter.width(), 0}, {0, quarter.height()}};
    for (const QPoint corner : corners)
        open(quarter - QSize(40, 40))->setGeometry(QRect(corner, quarter));
    QMdiSubWindow* opened = open(quarter - QSize(60, 60));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(coveredBy(opened), 0) << opened->x() << "," << opened->y();
    EXPECT_TRUE(areaRect().contains(opened->geometry()));
}

TEST_F(SubWindowPlacementTest, AWindowLargerThanTheAreaIsFittedToIt)
{
    const QSize room = areaRect().size();
    const QSize sizes[] = {QSize(200, 150), room + QSize(300, 200), QSize(room.width() / 2, room.height() * 2)};
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        QMdiSubWindow* opened = open(size);
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(areaRect().contains(opened->geometry()))
            << opened->x() << "," << opened->y() << " " << opened->width() << "x" << opened->height();
        opened->close();
    }
}

TEST_F(SubWindowPlacementTest, AWindowShownAgainKeepsItsPlace)
{
    QMdiSubWindow* panel = open(QSize(300, 200));
    ASSERT_NE(panel, nullptr);
    panel->move(40, 60);
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->pos(), QPoint(40, 60));
}

TEST_F(SubWindowPlacementTest, MelodyGlobalsOpensAtTheSizeItsContentNeeds)
{
    window().melodyGlobalsTriggered();
    QMdiSubWindow* sub = area().activeSubWindow();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->windowTitle(), "Melody Globals");
    const QWidget* tool = sub->widget();
    const QSize hint = tool->sizeHint().expandedTo(tool->minimumSizeHint());
    const QMargins frame = sub->contentsMargins();
    // No empty stretch below the user tone: its height is what its controls ask for.
    EXPECT_EQ(tool->height(), hint.height()) << tool->width() << "x" << tool->height();
    EXPECT_LE(tool->width(), std::max(hint.width(), MdiArea::titleWidth(sub) - frame.left() - frame.right()))
        << tool->width() << "x" << tool->height();
    const auto* userTone = tool->findChild<QWidget*>(QStringLiteral("fmWidget"));
    ASSERT_NE(userTone, nullptr);
    const int below = tool->height() - userTone->mapTo(tool, QPoint(0, userTone->height())).y();
    EXPECT_LT(below, 60) << "empty below the user tone: " << below;
}

TEST_F(SubWindowPlacementTest, AChannelEditorLeavesTheRacksRowsInSight)
{
    // On a large screen there is room for an FM editor, the largest, below the rack's rows; two small tools
    // lie at the bottom of the area, where a place below the rows covers them both, and a place over the
    // rows covers only the rack beside the playlist.
    window().resize(2560, 1440);
    QApplication::processEvents();
    window().loadFM4Template();
    ChannelsWidget* rack = window().channelRack();
    ASSERT_NE(rack, nullptr);
    QMdiSubWindow* rackWindow = subWindowOf(rack);
    ASSERT_NE(rackWindow, nullptr);
    int left = 0;
    for (const auto& trigger : {std::function<void()>([&] { window().fmGlobalsTriggered(); }),
                                std::function<void()>([&] { window().ssgGlobalsTriggered(); })}) {
        trigger();
        QMdiSubWindow* tool = area().activeSubWindow();
        ASSERT_NE(tool, nullptr);
        tool->move(left, areaRect().height() - tool->height());
        left += tool->width();
    }
    QList<int> fm;
    for (int index = 0; index < project().channelCount(); ++index) {
        if (project().getChannel(index).type() == Channel::FM)
            fm.append(index);
    }
    ASSERT_GE(fm.size(), 2);
    const QWidget* rowsArea = rack->rowsArea();
    const QRect rows(rowsArea->mapTo(area().viewport(), QPoint(0, 0)), rowsArea->size());
    for (const int channel : {fm[0], fm[1]}) {
        SCOPED_TRACE(channel);
        window().channelSelected(channel);
        QMdiSubWindow* editor = area().activeSubWindow();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, rackWindow);
        const QRect room = areaRect();
        ASSERT_GE(room.bottom() - rows.bottom(), editor->height());
        ASSERT_GE(room.width(), editor->width());
        EXPECT_FALSE(editor->geometry().intersects(rows))
            << "the editor at " << editor->x() << "," << editor->y() << " " << editor->width() << "x"
            << editor->height() << " over the rows at " << rows.x() << "," << rows.y() << " " << rows.width()
            << "x" << rows.height();
        EXPECT_TRUE(room.contains(editor->geometry()));
    }
}

TEST_F(SubWindowPlacementTest, MaximizingASubWindowNeverGrowsTheMainWindow)
{
    window().loadFM2RhythmSSGTemplate();
    QApplication::processEvents();
    const QSize before = window().size();
    const QList<QMdiSubWindow*> rackAndPlaylist = area().subWindowList();
    ASSERT_EQ(rackAndPlaylist.size(), 2);
    for (QMdiSubWindow* sub : rackAndPlaylist) {
        sub->showMaximized();
        QApplication::processEvents();
        EXPECT_EQ(window().size(), before) << sub->windowTitle().toStdString();
        EXPECT_LE(window().minimumSizeHint().height(), before.height());
        sub->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(window().size(), before) << sub->windowTitle().toStdString();
    }
}

// The program started on screens of several sizes: on a laptop's screen the main window must fit.
class ScreenSizeTest : public WindowTest, public ::testing::WithParamInterface<QSize>
{
protected:
    void SetUp() override
    {
        // The offscreen platform's screen, as its configuration file sets it.
        ASSERT_TRUE(configDir.isValid());
        const QString path = configDir.filePath(QStringLiteral("screens.json"));
        const QJsonObject screen{{"name", "laptop"}, {"x", 0}, {"y", 0}, {"width", GetParam().width()},
                                 {"height", GetParam().height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96},
                                 {"dpr", 1}};
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
        WindowTest::SetUp();
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QTemporaryDir configDir;
};

TEST_P(ScreenSizeTest, TheMainWindowStartsInsideTheScreen)
{
    MainWindow& w = window();
    const QRect available = w.screen()->availableGeometry();
    ASSERT_EQ(available.size(), GetParam());
    // As the program starts it.
    w.fitToScreen();
    shownWindow();
    ASSERT_TRUE(waitFor([&] { return w.channelRack() != nullptr && w.playlist() != nullptr; }));
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(w.frameGeometry()))
        << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
        << w.frameGeometry().height() << " on " << available.width() << "x" << available.height();
    // The form's size where it fits.
    if (GetParam().width() >= 1920 && GetParam().height() >= 1200) {
        EXPECT_EQ(w.size(), QSize(1900, 1123));
    }
    // The transport's controls are on the screen.
    for (const char* name : {"songRadioButton", "tempoSpinBox", "beatsPerBarSpinBox", "positionDisplay", "playButton"}) {
        SCOPED_TRACE(name);
        const auto* control = w.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr);
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(available.contains(onScreen)) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width()
                                                  << "x" << onScreen.height();
    }
    // So are the rack and the playlist, inside the editor area.
    const QWidget* viewport = w.area()->viewport();
    const QRect visible(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    EXPECT_TRUE(available.contains(visible));
    for (const QMdiSubWindow* sub : w.area()->subWindowList()) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        const QRect onScreen(sub->mapToGlobal(QPoint(0, 0)), sub->size());
        EXPECT_TRUE(visible.contains(onScreen)) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width()
                                                << "x" << onScreen.height();
    }
}

TEST_P(ScreenSizeTest, AGeometrySetBeforeTheStartIsFittedToTheScreen)
{
    // A size and a place from a larger screen: larger than this one, or off its edge.
    const QRect geometries[] = {{300, 200, 2400, 1500}, {GetParam().width() - 100, GetParam().height() - 100, 700, 400}};
    for (const QRect& geometry : geometries) {
        SCOPED_TRACE(geometry.x());
        closeWindow();
        MainWindow& w = window();
        w.setGeometry(geometry);
        w.fitToScreen();
        shownWindow();
        QApplication::processEvents();
        const QRect available = w.screen()->availableGeometry();
        EXPECT_TRUE(available.contains(w.frameGeometry()))
            << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
            << w.frameGeometry().height() << " on " << available.width() << "x" << available.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizeTest,
                         ::testing::Values(QSize(1366, 768), QSize(1280, 1024), QSize(1920, 1200)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

} // namespace
