/*
 * Checks the LFO mode selector on its own, without a main window: its combo box index serves as
 * the mode number, a user's choice is signalled through changed, and a value set by code is not.
 */
#include "support/FMApp.h"

#include "ui/fm/LFOWidget.h"

#include <QComboBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class LFOWidgetTest : public ::testing::Test {
protected:
    // Qt widgets cannot be created before an application object exists.
    void SetUp() override { ensureApplication(); }
};

TEST_F(LFOWidgetTest, EntriesInModeOrder)
{
    LFOWidget widget;
    auto* combo = widget.findChild<QComboBox*>("modeComboBox");
    ASSERT_NE(combo, nullptr);
    const QStringList texts = {"Off", "3.98 Hz", "5.56 Hz", "6.02 Hz", "6.37 Hz",
                               "6.88 Hz", "9.63 Hz", "48.1 Hz", "72.2 Hz"};
    ASSERT_EQ(combo->count(), texts.size());
    for (int mode = 0; mode < texts.size(); ++mode)
        EXPECT_EQ(combo->itemText(mode), texts[mode]) << mode;
}

TEST_F(LFOWidgetTest, ChoosingReportsSettingDoesNot)
{
    LFOWidget widget;
    auto* combo = widget.findChild<QComboBox*>("modeComboBox");
    QSignalSpy changed(&widget, &LFOWidget::changed);
    widget.set(5);
    EXPECT_EQ(widget.setting(), 5);
    EXPECT_EQ(changed.size(), 0);

    combo->setCurrentIndex(7);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(widget.setting(), 7);
    combo->setCurrentIndex(7); // the current entry again: no change
    EXPECT_EQ(changed.size(), 1);

    // The entries cover modes 0 to 8, so 42 matches none: the selection is cleared, setting()
    // gives -1 and no signal is sent.
    widget.set(42); // a damaged value shows no entry
    EXPECT_EQ(widget.setting(), -1);
    EXPECT_EQ(changed.size(), 0 + 1);
}

} // namespace
