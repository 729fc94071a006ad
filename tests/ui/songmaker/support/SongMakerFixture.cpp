/*
 * Runs the songmaker inside a real main window with its replace question answered in code. SetUp()
 * registers a factory for the answering dialog, and songMaker() opens that dialog while no frame
 * exists and starts recording its status texts and progress values. The other helpers find
 * controls through child(), which goes through songMaker(), so calling one can open the window.
 */
#include "ui/songmaker/support/SongMakerFixture.h"

#include "ui/main/MdiSubWindow.h"
#include "ui/songmaker/ModelWidget.h"

#include <ATen/ATen.h>

QMessageBox::StandardButton AnsweringSongMaker::answer = QMessageBox::Cancel;
int AnsweringSongMaker::questions = 0;

AnsweringSongMaker::AnsweringSongMaker(MainWindow* window)
    : SongMakerDialog(window, window->editContext(), window)
{
}

QMessageBox::StandardButton AnsweringSongMaker::askToReplaceProject()
{
    ++questions;
    return answer;
}

void SongMakerTest::SetUp()
{
    WindowTest::SetUp();
    at::manual_seed(2026);
    // The answer and the count are static and outlive a test, so both go back to a known start
    // here.
    AnsweringSongMaker::answer = QMessageBox::Cancel;
    AnsweringSongMaker::questions = 0;
    MainWindow::setSongMakerFactory([](MainWindow* window) -> QWidget* { return new AnsweringSongMaker(window); });
}

void SongMakerTest::TearDown()
{
    MainWindow::setSongMakerFactory(nullptr);
    WindowTest::TearDown();
}

SongMakerDialog& SongMakerTest::songMaker()
{
    if (!frame()) {
        shownWindow();
        window().songMakerTriggered();
        auto* dialog = qobject_cast<SongMakerDialog*>(frame()->widget());
        QObject::connect(dialog->findChild<QStatusBar*>(QStringLiteral("statusbar")), &QStatusBar::messageChanged,
                         dialog, [this](const QString& text) {
                             // A status bar also signals when its message is cleared; those empty
                             // texts are not recorded.
                             if (!text.isEmpty())
                                 statuses.append(text);
                         });
        QObject::connect(dialog->findChild<QProgressBar*>(QStringLiteral("totalProgressBar")),
                         &QProgressBar::valueChanged, dialog, [this](int value) { totals.push_back(value); });
    }
    return *qobject_cast<SongMakerDialog*>(frame()->widget());
}

QStringList SongMakerTest::losses()
{
    QStringList shown;
    for (const char* name : {"loss1LcdNumber", "loss2LcdNumber", "loss3LcdNumber", "loss4LcdNumber", "loss5LcdNumber"})
        shown.append(child<QLCDNumber>(name)->accessibleDescription());
    return shown;
}

void SongMakerTest::prepareQuickRun(int bars)
{
    child<QSlider>("trainingLevelSlider")->setValue(0);
    child<QSpinBox>("barsSpinBox")->setValue(bars);
    for (const char* name : {"chordsModelWidget", "phrasesModelWidget", "durationsModelWidget"})
        child<ModelWidget>(name)->setLayerSizes(std::vector<int>{4});
    // Emptied last, so that what the setters above may have caused is not taken for part of the
    // run.
    statuses.clear();
    totals.clear();
}

bool SongMakerTest::runToEnd()
{
    child<QPushButton>("okPushButton")->click();
    // The limit is 300000 ms, five minutes.
    return waitFor([this] { return !songMaker().isBusy(); }, 300000);
}
