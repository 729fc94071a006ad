/*
 * Drives the SSG editor widgets through their child buttons, spin boxes and labels, and checks the
 * display by grabbing it into an image. The rule tested throughout is that set() shows a value
 * without emitting changed, while a click or key that really alters the value emits it once. A
 * global test environment creates the QApplication before the first test, as no widget can be
 * built without one. Child widgets are found by object name, so these names are part of what the
 * tests rely on.
 */
#include "ui/psg/SSGEnvelopeDisplayWidget.h"
#include "ui/psg/SSGEnvelopeFreqWidget.h"
#include "ui/psg/SSGEnvelopeShapeWidget.h"
#include "ui/psg/SSGNoiseFreqWidget.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The widgets need a QApplication for the whole run, deleted at the end so nothing it holds leaks.
class WidgetApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { app = new QApplication(argc, argv); }
    void TearDown() override { delete app; }

private:
    // QApplication keeps using argc and argv for as long as it lives, so they are members here and
    // not locals of SetUp(). The name takes 11 characters and its terminator, and argv ends in a
    // null pointer as main()'s does.
    int argc = 1;
    char name[12] = "ssg_widgets";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// owns the environment and deletes it; the pointer must not be deleted here.
const auto* environment = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

using SSGWidgetsTest = ::testing::Test;

SSGEnvelopeSettings shape(bool cont, bool att, bool alt, bool hold)
{
    SSGEnvelopeSettings settings;
    settings.setCont(cont);
    settings.setAtt(att);
    settings.setAlt(alt);
    settings.setHold(hold);
    return settings;
}

QPushButton* button(QWidget& widget, const char* name)
{
    // Gives null when no button of that object name exists.
    return widget.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST_F(SSGWidgetsTest, ClickingAFlagIsOneChange)
{
    SSGEnvelopeShapeWidget widget;
    widget.set(shape(true, false, false, false));
    // Attached after set(), so that the count holds the click alone.
    QSignalSpy changed(&widget, &SSGEnvelopeShapeWidget::changed);
    QTest::mouseClick(button(widget, "holdButton"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(widget.settings(), shape(true, false, false, true));
    auto* display = widget.findChild<SSGEnvelopeDisplayWidget*>(QStringLiteral("displayWidget"));
    ASSERT_NE(display, nullptr);
    // One fall, then the bottom.
    EXPECT_EQ(display->getPoints(), (QList<QPointF>{{0, 0}, {1, 1}, {1, 1}}));
}

TEST_F(SSGWidgetsTest, ShowingAShapeIsNoEdit)
{
    SSGEnvelopeShapeWidget widget;
    // Attached before the first set(), so showing a shape on a fresh widget is counted as well as
    // showing the same one again.
    QSignalSpy changed(&widget, &SSGEnvelopeShapeWidget::changed);
    widget.set(shape(true, true, true, true));
    for (const char* name : {"contButton", "attButton", "altButton", "holdButton"}) {
        EXPECT_TRUE(button(widget, name)->isChecked()) << name;
    }
    widget.set(shape(true, true, true, true));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(widget.settings(), shape(true, true, true, true));
}

TEST_F(SSGWidgetsTest, DisplayDrawsHeldLevelToTheRightEdge)
{
    // Declared before the display, which gets a pointer to it, so it is destroyed after the
    // display.
    SSGEnvelopeSettings settings = shape(false, false, false, false);
    SSGEnvelopeDisplayWidget display;
    display.setSettings(&settings);
    display.resize(200, 48);
    const QImage image = display.grab().toImage();
    const QColor envelope = display.envelopeColor();
    // The band runs from 10 to 38: the fall starts at the top of it and the held level lies along its bottom.
    EXPECT_EQ(image.pixelColor(150, 38).rgb(), envelope.rgb());
    // Halfway down the band and well past the first period, where the fall is over: only
    // background is left between the held line and the top.
    EXPECT_EQ(image.pixelColor(150, 24).rgb(), display.backgroundColor().rgb());
    // At x 0 the envelope is at the top of the band, so halfway down this column only the left
    // border shows. The next check reads row 47, the last of 48, for the bottom border.
    EXPECT_EQ(image.pixelColor(0, 24).rgb(), display.borderColor().rgb());
    EXPECT_EQ(image.pixelColor(100, 47).rgb(), display.borderColor().rgb());
}

TEST_F(SSGWidgetsTest, ContactSheetOfTheSixteenShapes)
{
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    QList<SSGEnvelopeSettings> shapes;
    // The displays below keep pointers to elements of this list, so it is filled completely before
    // the first address is taken. Appending in the second loop could move the elements.
    shapes.reserve(16);
    for (int bits = 0; bits < 16; ++bits) {
        // The flags are the bits of the number from Cont down to Hold: 9 is 1001, so Cont and Hold
        // are on.
        shapes.append(shape(bits & 8, bits & 4, bits & 2, bits & 1));
    }
    for (int bits = 0; bits < 16; ++bits) {
        auto* label = new QLabel(QStringLiteral("Cont %1 Att %2 Alt %3 Hold %4")
                                     .arg(bits & 8 ? 1 : 0)
                                     .arg(bits & 4 ? 1 : 0)
                                     .arg(bits & 2 ? 1 : 0)
                                     .arg(bits & 1 ? 1 : 0));
        auto* display = new SSGEnvelopeDisplayWidget;
        display->setSettings(&shapes[bits]);
        display->setFixedSize(200, 64);
        // Four shapes a line, each taking two grid rows, the label above its display. Shape 9 has
        // its label at row 4, column 1 and its display at row 5.
        grid->addWidget(label, (bits / 4) * 2, bits % 4);
        grid->addWidget(display, (bits / 4) * 2 + 1, bits % 4);
    }
    sheet.adjustSize();
    const QString path = QDir::temp().filePath(QStringLiteral("ssg_envelopes.png"));
    // Only the writing of the picture is checked, not what it shows.
    EXPECT_TRUE(sheet.grab().save(path));
}

TEST_F(SSGWidgetsTest, EnvelopeFrequencyEditor)
{
    SSGEnvelopeFreqWidget widget;
    auto* spin = widget.findChild<QSpinBox*>(QStringLiteral("freqSpinBox"));
    auto* label = widget.findChild<QLabel*>(QStringLiteral("freqLabel"));
    ASSERT_TRUE(spin && label);
    EXPECT_EQ(label->text(), QStringLiteral("0 Hz"));
    QSignalSpy changed(&widget, &SSGEnvelopeFreqWidget::changed);
    widget.set(300);
    EXPECT_EQ(spin->value(), 300);
    // The frequency of period 1, 6991.3 Hz, divided by 300. A longer period is a lower frequency,
    // so the Up key below lowers the figure shown.
    EXPECT_EQ(label->text(), QStringLiteral("23.3043 Hz"));
    EXPECT_EQ(changed.count(), 0);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(widget.setting(), 301);
    EXPECT_EQ(label->text(), QStringLiteral("23.2269 Hz"));
    EXPECT_EQ(changed.count(), 1);
    widget.set(65535);
    // 65535 is the top of the range, so the key has nothing to change and the count stays at 1;
    // the set() before it adds none either.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(widget.setting(), 65535);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SSGWidgetsTest, NoiseFrequencyEditor)
{
    SSGNoiseFreqWidget widget;
    auto* spin = widget.findChild<QSpinBox*>(QStringLiteral("freqSpinBox"));
    auto* label = widget.findChild<QLabel*>(QStringLiteral("freqLabel"));
    ASSERT_TRUE(spin && label);
    QSignalSpy changed(&widget, &SSGNoiseFreqWidget::changed);
    widget.set(30);
    EXPECT_EQ(changed.count(), 0);
    // The first Up reaches 31, the highest noise period, and the second is stopped there, which is
    // why two keys give one change.
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(widget.setting(), 31);
    EXPECT_EQ(label->text(), QStringLiteral("3608.41 Hz"));
    EXPECT_EQ(changed.count(), 1);
    // Period 0 has a text of its own, as no frequency can be worked out by dividing by it.
    widget.set(0);
    EXPECT_EQ(label->text(), QStringLiteral("0 Hz"));
}

} // namespace
