// The rack as a person sees it: one row of every type, notes on the steps, a piano-roll track, the step
// keys open. Saved to VELLO_SCREENSHOT_DIR when that is set, for a person to look at.
#include "support/RackTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/main/MdiSubWindow.h"
#include "ui_ChannelWidget.h"
#include "ui_ChannelsWidget.h"

#include <QDir>
#include <QTest>

class RackScreenshotTest : public RackTest
{
};

TEST_F(RackScreenshotTest, EveryTypeInItsColour)
{
    openRack(7);
    const char* names[] = {"Lead", "Hats", "Bass", "Chime", "Organ", "Kick", "Snare"};
    for (int type = 0; type < 7; ++type) {
        Channel& channel = project().getChannel(type);
        channel.setName(QString::fromLatin1(names[type]));
        channel.setType(static_cast<Channel::Type>(type));
    }
    for (int step = 0; step < 16; step += 4)
        track(5).addItem(step * 0.25f, Note(60, 0.25f, 100));
    for (int step = 2; step < 16; step += 4)
        track(6).addItem(step * 0.25f, Note(60, 0.25f, 80));
    for (int n = 0; n < 8; ++n)
        track(2).addItem(n * 0.5f, Note(36 + (n % 3) * 5, 0.5f, 100));
    track(2).usePianoRoll();
    project().getChannel(1).setEnabled(false);
    window().doUpdate();
    pressName(5);
    QTest::mouseClick(rack().form()->pianoButton, Qt::LeftButton);
    rack().doUpdate(1.3f, false);
    QTest::qWait(50);

    auto* subWindow = qobject_cast<MdiSubWindow*>(rack().parentWidget());
    QWidget* shot = subWindow ? static_cast<QWidget*>(subWindow) : &rack();
    // Every label of the rows fits its button.
    for (int index = 0; index < 7; ++index) {
        QPushButton* button = row(index).form()->pushButton;
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8) << index;
        EXPECT_EQ(button->width(), 80);
    }
    const QByteArray folder = qgetenv("VELLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        EXPECT_TRUE(shot->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("rack.png"))));
        EXPECT_TRUE(window().grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("window.png"))));
    }
}
