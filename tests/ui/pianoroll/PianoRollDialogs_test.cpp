// The velocity and division dialogs, driven as a user drives them.
#include "ui/pianoroll/PianoRollQuantizationDivisionDialog.h"
#include "ui/pianoroll/PianoRollVelocityDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace {

// One QApplication serves the whole suite, since Qt allows only one at a time and widgets need it
// to exist first. It is created only when none is there yet; otherwise application stays null and
// the teardown's delete does nothing, leaving the existing instance alone.
class PianoRollDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt picks its platform plugin while QApplication is constructed, so this has to come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and needs argv for its whole lifetime, so they
        // are static rather than plain locals of this function.
        static int argc = 1;
        static char name[] = "dialogs_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
    }
    static QApplication* application;
};

QApplication* PianoRollDialogs::application = nullptr;

// Searches all descendants by type and object name; a miss records a failure but still returns
// null to the caller.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void typeInto(QSpinBox* field, const QString& text)
{
    // With the old number selected, the typed digits replace it instead of being inserted into it.
    field->selectAll();
    QTest::keyClicks(field, text);
}

// On the indicator: a radio button takes clicks only on its circle and its text.
void clickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace

TEST_F(PianoRollDialogs, DivisionOkOnlyForPowersOfTwoAndTheLastOneStays)
{
    PianoRollQuantizationDivisionDialog dialog(nullptr);
    auto* field = child<QSpinBox>(dialog, "denominatorSpinBox");
    QPushButton* ok = child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dialog.denominator(), 16);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Division"));

    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->value(), 17);
    EXPECT_FALSE(ok->isEnabled());
    // denominator() is not simply the field's value: 17 is passed over and the last power of two,
    // 16, stays.
    EXPECT_EQ(dialog.denominator(), 16);

    for (int n = 4; n <= 128; ++n) {
        SCOPED_TRACE(n);
        dialog.setDenominator(n);
        const bool power = n == 4 || n == 8 || n == 16 || n == 32 || n == 64 || n == 128;
        EXPECT_EQ(ok->isEnabled(), power);
    }
    EXPECT_EQ(dialog.denominator(), 128);
    typeInto(field, "32");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.denominator(), 32);
    // The field holds nothing outside 4..128.
    dialog.setDenominator(1024);
    EXPECT_EQ(field->value(), 128);
    dialog.setDenominator(0);
    EXPECT_EQ(field->value(), 4);
    // Zero is the edge case: the common bit test n & (n - 1) gives 0 for it just as for 64, while
    // 12 & 11 gives 8.
    EXPECT_FALSE(isPowerOf2(0));
    EXPECT_TRUE(isPowerOf2(64));
    EXPECT_FALSE(isPowerOf2(12));
}

TEST_F(PianoRollDialogs, DivisionOkAcceptsAndIsRefusedWhileDisabled)
{
    PianoRollQuantizationDivisionDialog dialog(nullptr);
    dialog.show();
    auto* field = child<QSpinBox>(dialog, "denominatorSpinBox");
    QPushButton* ok = child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    // 12 lies within the field's 4..128, so it can be typed, and only the power-of-two rule
    // disables OK.
    typeInto(field, "12");
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    typeInto(field, "64");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.denominator(), 64);
}

TEST_F(PianoRollDialogs, VelocityRadioButtonsSwitchFieldsAndAddStartsAtZero)
{
    PianoRollVelocityDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Velocity"));
    auto* stack = child<QStackedWidget>(dialog, "stackedWidget");
    auto* set = child<QRadioButton>(dialog, "setRadioButton");
    auto* scale = child<QRadioButton>(dialog, "scaleRadioButton");
    auto* add = child<QRadioButton>(dialog, "addRadioButton");
    auto* factor = child<QDoubleSpinBox>(dialog, "valueDoubleSpinBox");

    // Nothing checked reads as Set.
    EXPECT_EQ(dialog.operation(), PianoRollVelocityDialog::SET);
    dialog.setOperation(PianoRollVelocityDialog::SET);
    dialog.setValue(80);
    EXPECT_EQ(dialog.value(), 80);

    clickRadio(add);
    EXPECT_EQ(dialog.operation(), PianoRollVelocityDialog::ADD);
    EXPECT_EQ(dialog.value(), 0);
    EXPECT_EQ(stack->currentIndex(), 0);
    clickRadio(set);
    // Set and Add share the integer field on page 0, so the 80 that Add cleared does not come
    // back.
    EXPECT_EQ(dialog.value(), 0);

    clickRadio(scale);
    EXPECT_EQ(dialog.operation(), PianoRollVelocityDialog::SCALE);
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(dialog.doubleValue(), 1.0);
    factor->setValue(0.5);
    clickRadio(set);
    EXPECT_EQ(stack->currentIndex(), 0);
    clickRadio(scale);
    // Unlike Add, Scale keeps what its field held: 0.5 survives the trip through Set.
    EXPECT_DOUBLE_EQ(dialog.doubleValue(), 0.5);

    // From code, Add shows the integer field without clearing it.
    dialog.setValue(33);
    // Scale is still checked here, so this call also has to switch the stack from page 1 back to
    // 0.
    dialog.setOperation(PianoRollVelocityDialog::ADD);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(dialog.value(), 33);
    // No value below 0: Add never lowers a velocity.
    dialog.setValue(-10);
    EXPECT_EQ(dialog.value(), 0);
}
