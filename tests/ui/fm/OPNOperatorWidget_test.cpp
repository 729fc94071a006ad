// The operator editor inside an FM channel's editor: each control pushes one command, the controls follow
// only the refresh, and a turn of a dial is one undo step.
#include "support/FMEditorFixture.h"

#include "ui/fm/OPNEnvelopeDisplayWidget.h"
#include "ui/fm/OPNOperatorWidget.h"
#include "ui/widgets/LED.h"

#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class OPNOperatorWidgetTest : public FMEditorFixture
{
protected:
    void SetUp() override
    {
        FMEditorFixture::SetUp();
        editorWindow = openEditor();
        ASSERT_NE(editorWindow, nullptr);
        op1 = child<OPNOperatorWidget>(editorWindow, "operatorWidget1");
        ASSERT_NE(op1, nullptr);
    }
    OPNOperatorSettings& operator1() { return patch().operators()[0]; }

    QPointer<OPNWidgetWindow> editorWindow;
    OPNOperatorWidget* op1 = nullptr;
};

TEST_F(OPNOperatorWidgetTest, ComboTextsAndStoredCodes)
{
    auto* mul = child<QComboBox>(op1, "mulComboBox");
    ASSERT_EQ(mul->count(), 16);
    EXPECT_EQ(mul->itemText(0), QStringLiteral("×1/2"));
    EXPECT_EQ(mul->itemText(1), QStringLiteral("×1"));
    EXPECT_EQ(mul->itemText(15), QStringLiteral("×15"));

    // Each DT entry stores its chip code; the middle one is "no detune".
    auto* dt = child<QComboBox>(op1, "dtComboBox");
    const QStringList texts = {"×(1-3ε)", "×(1-2ε)", "×(1-ε)", "×1", "×(1+ε)", "×(1+2ε)", "×(1+3ε)"};
    const int codes[] = {7, 6, 5, 0, 1, 2, 3};
    ASSERT_EQ(dt->count(), texts.size());
    for (int index = 0; index < dt->count(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(dt->itemText(index), texts[index]);
        operator1().setDt(index == 0 ? 6 : 7); // something else, so that the choice is a change
        editorWindow->doUpdate();
        dt->setCurrentIndex(index);
        EXPECT_EQ(operator1().dt(), codes[index]);
        EXPECT_EQ(dt->currentIndex(), index);
    }
}

TEST_F(OPNOperatorWidgetTest, StoredDetuneShowsItsEntry)
{
    struct DtCase { int dt; int index; };
    const DtCase cases[] = {{0, 3}, {1, 4}, {3, 6}, {4, 3}, {5, 2}, {7, 0}};
    auto* dt = child<QComboBox>(op1, "dtComboBox");
    for (const DtCase& c : cases) {
        SCOPED_TRACE(c.dt);
        EXPECT_EQ(op1->dtToIndex(c.dt), c.index);
        operator1().setDt(c.dt);
        editorWindow->doUpdate();
        EXPECT_EQ(dt->currentIndex(), c.index);
    }
    EXPECT_EQ(undoStack().count(), 0);

    // DT 4 is the chip's second zero: it shows as "×1", and choosing "×1" from elsewhere stores 0.
    operator1().setDt(4);
    editorWindow->doUpdate();
    dt->setCurrentIndex(4);
    dt->setCurrentIndex(3);
    EXPECT_EQ(operator1().dt(), 0);
}

TEST_F(OPNOperatorWidgetTest, DialTurnIsOneUndoStepAndUndoMovesTheDialBack)
{
    operator1().envelopeSettings().setAr(10);
    editorWindow->doUpdate();
    auto* ar = child<QDial>(op1, "arDial");
    auto* arValue = child<QLabel>(op1, "arValueLabel");
    ASSERT_EQ(ar->value(), 10);
    const int refreshes = window().settingsUpdates;

    for (int step = 0; step < 3; ++step)
        QTest::keyClick(ar, Qt::Key_Up);

    EXPECT_EQ(window().settingsUpdates - refreshes, 3) << "one command per value reached";
    EXPECT_EQ(undoStack().count(), 1) << "the three merge into one step";
    EXPECT_EQ(operator1().envelopeSettings().ar(), 13);
    EXPECT_EQ(ar->value(), 13);
    EXPECT_EQ(arValue->text(), QStringLiteral("13"));
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("edit channel settings"));

    undoStack().undo();
    EXPECT_EQ(operator1().envelopeSettings().ar(), 10);
    EXPECT_EQ(ar->value(), 10);
    EXPECT_EQ(arValue->text(), QStringLiteral("10"));
    EXPECT_EQ(undoStack().count(), 1) << "moving the dial back pushed nothing";
    EXPECT_EQ(undoStack().index(), 0);

    undoStack().redo();
    EXPECT_EQ(ar->value(), 13);

    // Another dial starts a step of its own.
    QTest::keyClick(child<QDial>(op1, "d1rDial"), Qt::Key_Up);
    EXPECT_EQ(undoStack().count(), 2);
}

TEST_F(OPNOperatorWidgetTest, ShowingSettingsPushesNothing)
{
    OPNOperatorSettings shown;
    OPNEnvelopeSettings envelope;
    envelope.setAr(20);
    envelope.setT1l(30);
    envelope.setD1r(10);
    envelope.setT2l(5);
    envelope.setD2r(8);
    envelope.setRr(3);
    shown.setEnvelopeSettings(envelope);
    shown.setMul(0);
    shown.setDt(5);
    shown.setRs(2);
    shown.setAm(true);
    op1->setSettings(&shown);
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(child<QComboBox>(op1, "mulComboBox")->currentText(), QStringLiteral("×1/2"));
    EXPECT_EQ(child<QDial>(op1, "t1lDial")->value(), 30);
    EXPECT_EQ(child<QLabel>(op1, "rrValueLabel")->text(), QStringLiteral("3"));
    EXPECT_EQ(child<QDial>(op1, "rsDial")->value(), 2);
    EXPECT_TRUE(child<LED>(op1, "amLed")->on());
    const QList<QPointF> points = child<OPNEnvelopeDisplayWidget>(op1, "envelopeDisplayWidget")->getPoints();
    EXPECT_EQ(points, OPNEnvelopeDisplayWidget::getPoints(envelope));
    editorWindow->doUpdate(); // back to the channel's operator
}

TEST_F(OPNOperatorWidgetTest, AmLampTogglesTheStoredValue)
{
    auto* am = child<LED>(op1, "amLed");
    const bool before = operator1().am();
    QTest::mouseClick(am, Qt::LeftButton, Qt::ShiftModifier, am->rect().center());
    EXPECT_EQ(operator1().am(), !before);
    EXPECT_EQ(am->on(), !before);
    QTest::mouseClick(am, Qt::LeftButton, {}, am->rect().center());
    EXPECT_EQ(operator1().am(), before);
    EXPECT_EQ(undoStack().count(), 2);
}

TEST_F(OPNOperatorWidgetTest, ResetKeepsEverythingButTheEnvelope)
{
    OPNOperatorSettings& op = operator1();
    OPNEnvelopeSettings envelope;
    envelope.setAr(20);
    envelope.setT1l(30);
    envelope.setD1r(10);
    envelope.setT2l(5);
    envelope.setD2r(8);
    envelope.setRr(3);
    op.setEnvelopeSettings(envelope);
    op.setMul(7);
    op.setDt(2);
    op.setRs(3);
    op.setAm(true);
    editorWindow->doUpdate();

    QTest::mouseClick(child<QPushButton>(op1, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(op.envelopeSettings(), OPNEnvelopeSettings());
    EXPECT_EQ(op.envelopeSettings().rr(), 15);
    EXPECT_EQ(op.mul(), 7);
    EXPECT_EQ(op.dt(), 2);
    EXPECT_EQ(op.rs(), 3);
    EXPECT_TRUE(op.am());
    EXPECT_EQ(child<QDial>(op1, "arDial")->value(), 0);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(op.envelopeSettings(), envelope);
}

// The algorithm diagram numbers the operators 1 to 4 (entry n - 1 of the patch, which the compiler writes as
// the chip's operator n): each row shows that number, the rows read 1 to 4 top to bottom, and the row
// numbered n edits operator n.
TEST_F(OPNOperatorWidgetTest, EachOperatorRowShowsItsNumberAndTheRowsReadOneToFour)
{
    QWidget* editor = editorWindow->editor();
    const QList<OPNOperatorWidget*> rows = editor->findChildren<OPNOperatorWidget*>();
    ASSERT_EQ(rows.size(), 4);
    // The operator row a label stands beside, on its left, or null.
    auto rowBeside = [&](const QLabel* label) -> OPNOperatorWidget* {
        const QPoint middle = label->mapTo(editor, label->rect().center());
        for (OPNOperatorWidget* row : rows) {
            const QRect area(row->mapTo(editor, QPoint(0, 0)), row->size());
            if (middle.y() >= area.top() && middle.y() <= area.bottom() && middle.x() < area.left())
                return row;
        }
        return nullptr;
    };
    int lastY = -1;
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        QList<QLabel*> shown;
        for (QLabel* label : editor->findChildren<QLabel*>()) {
            if (label->text() == QString::number(number) && label->isVisible() && rowBeside(label))
                shown.append(label);
        }
        ASSERT_EQ(shown.size(), 1) << "one number beside an operator row";
        EXPECT_FALSE(shown.first()->visibleRegion().isEmpty());
        OPNOperatorWidget* row = rowBeside(shown.first());
        const int middleY = shown.first()->mapTo(editor, shown.first()->rect().center()).y();
        // The rows go down as the numbers go up.
        EXPECT_GT(middleY, lastY);
        lastY = middleY;
        // The screen reader's name says the same number.
        EXPECT_EQ(row->accessibleName(), QStringLiteral("Operator %1").arg(number));

        // The row edits its own operator and no other.
        const FMChannelSettings before = patch();
        QTest::keyClick(row->findChild<QDial*>(QStringLiteral("d2rDial")), Qt::Key_Up);
        for (int op = 0; op < 4; ++op) {
            const bool changed = patch().operators()[op] != before.operators()[op];
            EXPECT_EQ(changed, op == number - 1) << "operator index " << op;
        }
    }
}

} // namespace
