// The songmaker's stages on their threads, with the window alone (no project to write into): a run to its
// end, and the window destroyed in the middle of a training and of a generation. These also run under
// ThreadSanitizer: a worker that outlived the window would read freed arguments.
#include "ui/songmaker/ModelWidget.h"
#include "ui/songmaker/SongMakerDialog.h"

#include <ATen/ATen.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 300000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

class SongMakerThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        at::manual_seed(7);
        dialog = std::make_unique<SongMakerDialog>(nullptr);
        dialog->findChild<QSpinBox*>(QStringLiteral("barsSpinBox"))->setValue(1);
        for (const char* name : {"chordsModelWidget", "phrasesModelWidget", "durationsModelWidget"})
            dialog->findChild<ModelWidget*>(QString::fromUtf8(name))->setLayerSizes(std::vector<int>{4});
    }

    void level(int value) { dialog->findChild<QSlider*>(QStringLiteral("trainingLevelSlider"))->setValue(value); }
    void ok() { dialog->findChild<QPushButton*>(QStringLiteral("okPushButton"))->click(); }
    QString status() { return dialog->findChild<QStatusBar*>(QStringLiteral("statusbar"))->currentMessage(); }

    std::unique_ptr<SongMakerDialog> dialog;
};

} // namespace

TEST_F(SongMakerThreadsTest, RunEndsWithTheNetworksTrained)
{
    level(0);
    ok();
    ASSERT_TRUE(dialog->isBusy());
    ASSERT_TRUE(waitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(status(), QStringLiteral("Done."));
    EXPECT_FALSE(dialog->durations().W1.empty());
}

TEST_F(SongMakerThreadsTest, DestroyedInTheMiddleOfATraining)
{
    level(4);
    ok();
    auto* task = dialog->findChild<QProgressBar*>(QStringLiteral("taskProgressBar"));
    ASSERT_TRUE(waitFor([&] { return task->value() > 0; }));
    // A refused close keeps the window; destroying it stops the training and joins its thread.
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isBusy());
    dialog.reset();
}

TEST_F(SongMakerThreadsTest, DestroyedInTheMiddleOfAGeneration)
{
    level(0);
    ok();
    ASSERT_TRUE(waitFor([&] { return !dialog->isBusy(); }));
    dialog->findChild<QSpinBox*>(QStringLiteral("barsSpinBox"))->setValue(99);
    ok();
    ASSERT_TRUE(dialog->isBusy());
    EXPECT_EQ(status(), QStringLiteral("Generating chords..."));
    dialog.reset();
}
