// The algorithm picker and the LFO sensitivities inside an FM channel's editor.
#include "support/FMEditorFixture.h"

#include "ui/fm/AlgorithmDisplayWidget.h"
#include "ui/fm/AlgorithmWidget.h"
#include "ui/fm/FMLFOWidget.h"

#include <QDial>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// Opens the editor of an FM channel and looks up the parts of its algorithm picker. Tests either
// write to the patch and refresh the window, or work the controls with mouse and keyboard. They
// then compare the patch, the widgets and the undo stack, which have to agree after each step.
class FMChannelControlsTest : public FMEditorFixture
{
protected:
    void SetUp() override
    {
        FMEditorFixture::SetUp();
        editorWindow = openEditor();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // window and the picker without checking them again.
        ASSERT_NE(editorWindow, nullptr);
        picker = child<AlgorithmWidget>(editorWindow, "algorithmWidget");
        ASSERT_NE(picker, nullptr);
        prev = child<QPushButton>(picker, "prevButton");
        next = child<QPushButton>(picker, "nextButton");
        label = child<QLabel>(picker, "algorithmLabel");
        display = child<AlgorithmDisplayWidget>(picker, "displayWidget");
    }
    // Writes to the patch directly, without a command, so the undo stack stays as it was. The
    // widgets learn of the change through doUpdate.
    void showAlgorithm(int algorithm)
    {
        patch().algorithm().setAlgorithm(algorithm);
        editorWindow->doUpdate();
    }

    QPointer<OPNWidgetWindow> editorWindow;
    AlgorithmWidget* picker = nullptr;
    QPushButton* prev = nullptr;
    QPushButton* next = nullptr;
    QLabel* label = nullptr;
    AlgorithmDisplayWidget* display = nullptr;
};

TEST_F(FMChannelControlsTest, StepsThroughAllAlgorithmsOneUndoStepEach)
{
    showAlgorithm(0);
    EXPECT_FALSE(prev->isEnabled());
    for (int algorithm = 1; algorithm <= 7; ++algorithm) {
        SCOPED_TRACE(algorithm);
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(patch().algorithm().algorithm(), algorithm);
        EXPECT_EQ(label->text(), QString::number(algorithm));
        EXPECT_EQ(display->algorithm(), algorithm);
        // Each click adds one command. Starting from algorithm 0 with an empty stack, the count
        // equals the algorithm reached: 3 commands at algorithm 3.
        EXPECT_EQ(undoStack().count(), algorithm);
    }
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prev->isEnabled());

    undoStack().undo();
    EXPECT_EQ(patch().algorithm().algorithm(), 6);
    EXPECT_EQ(label->text(), QStringLiteral("6"));
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(FMChannelControlsTest, FeedbackTurnIsOneStepAndAnAlgorithmChangeAnother)
{
    showAlgorithm(3);
    patch().algorithm().setFeedback(0);
    editorWindow->doUpdate();
    auto* fb = child<QDial>(picker, "fbDial");
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(fb, Qt::Key_Up);
    // Four key presses raise the feedback from 0 to 4, yet they merge into one command, as the
    // count below shows.
    EXPECT_EQ(patch().algorithm().feedback(), 4);
    EXPECT_EQ(child<QLabel>(picker, "fbValueLabel")->text(), QStringLiteral("4"));
    EXPECT_EQ(display->feedback(), 4);
    EXPECT_EQ(undoStack().count(), 1);

    QTest::mouseClick(prev, Qt::LeftButton);
    // The click takes the algorithm from 3 to 2. It is a change of another kind, so it must not
    // merge with the feedback turn.
    EXPECT_EQ(undoStack().count(), 2);
    undoStack().undo();
    // The second undo takes back the whole turn, from 4 to 0 and not to 3.
    undoStack().undo();
    EXPECT_EQ(patch().algorithm().algorithm(), 3);
    EXPECT_EQ(patch().algorithm().feedback(), 0);
    EXPECT_EQ(fb->value(), 0);
}

TEST_F(FMChannelControlsTest, AlgorithmOutOfRangeDrawsNothingAndEditsBackIntoRange)
{
    // Only a damaged file brings such a number; the readers clamp it, but the editor must not rely on it.
    showAlgorithm(9);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_EQ(AlgorithmDisplayWidget::graph(display->algorithm()), nullptr);
    display->grab(); // paints the frame only, without reading past the diagrams
    QTest::mouseClick(prev, Qt::LeftButton);
    // One step back from 9 lands on 7, the highest valid algorithm, and not on 8.
    EXPECT_EQ(patch().algorithm().algorithm(), 7);

    showAlgorithm(-3);
    EXPECT_FALSE(prev->isEnabled());
    // In the same way a step forward from -3 goes straight to 0.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(patch().algorithm().algorithm(), 0);
}

TEST_F(FMChannelControlsTest, DiagramsOfAlgorithmsFourAndSevenGrabbed)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("fm-editor-shots"));
    QDir().mkpath(folder);
    editorWindow->resize(editorWindow->sizeHint());
    for (int algorithm : {4, 7}) {
        showAlgorithm(algorithm);
        patch().algorithm().setFeedback(5);
        // showAlgorithm refreshed the window before the feedback was set, so a second refresh is
        // needed to get the feedback into the picture.
        editorWindow->doUpdate();
        const QImage shot = editorWindow->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/fm-editor-algorithm-%1.png").arg(algorithm)));
    }
}

TEST_F(FMChannelControlsTest, LfoDragIsOneStepAndOtherMovesAreUndone)
{
    auto* ams = child<QSlider>(editorWindow, "amsSlider");
    auto* fms = child<QSlider>(editorWindow, "fmsSlider");
    patch().lfo().setAMS(0);
    patch().lfo().setFMS(0);
    editorWindow->doUpdate();

    // A drag reports every value it passes.
    ams->setSliderDown(true);
    for (int value = 1; value <= 3; ++value)
        ams->setSliderPosition(value);
    // Letting go ends the drag. The values 1, 2 and 3 that it passed count as one command, so a
    // single undo returns to 0.
    ams->setSliderDown(false);
    EXPECT_EQ(patch().lfo().ams(), 3);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(patch().lfo().ams(), 0);
    EXPECT_EQ(ams->value(), 0);

    // The keyboard moves a slider without a command; the next refresh puts it back.
    QTest::keyClick(fms, Qt::Key_Up);
    EXPECT_EQ(patch().lfo().fms(), 0);
    // The index is checked and not the count: the undone drag stays on the stack for redo, so the
    // count is still 1 while the index is back at 0.
    EXPECT_EQ(undoStack().index(), 0);
    editorWindow->doUpdate();
    EXPECT_EQ(fms->value(), 0);
}

TEST_F(FMChannelControlsTest, LfoWidgetWithoutSettingsIgnoresDrags)
{
    // The widget gets an edit context but no settings to work on, so a drag has nothing to change
    // and must not push a command.
    FMLFOWidget bare;
    bare.setEditContext(&context());
    auto* ams = bare.findChild<QSlider*>(QStringLiteral("amsSlider"));
    // A Qt slider reports sliderMoved only while it is held down, so this has to come before the
    // move.
    ams->setSliderDown(true);
    ams->setSliderPosition(2);
    EXPECT_EQ(undoStack().count(), 0);
}

} // namespace
