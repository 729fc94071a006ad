// The settings-change editor: its page follows the settings' type, the footer's volume goes straight into
// the settings and marks the project changed, and letting go unbinds everything.
#include "WindowTest.h"

#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "ui/pianoroll/SettingsChangeFooterWidget.h"
#include "ui/pianoroll/SettingsChangeWidget.h"

#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Empty on purpose: it gives these tests a suite name of their own, while WindowTest supplies
// context() and undoStack().
class SettingsChangeWidgetTest : public WindowTest
{
};

} // namespace

TEST_F(SettingsChangeWidgetTest, EachSettingsTypeShowsItsOwnPage)
{
    SettingsChangeWidget editor;
    editor.setEditContext(&context());
    editor.show();
    ToneChannelSettings tone;
    FMChannelSettings fm;
    NoiseChannelSettings noise;
    SSGChannelSettings ssg;
    MelodyChannelSettings melody;
    RhythmChannelSettings rhythm;
    PCMChannelSettings pcm;
    struct Case { ChannelSettings* settings; int page; };
    // FM before noise, although the channel types number them the other way round.
    const Case cases[] = {{&tone, 0}, {&fm, 1}, {&noise, 2}, {&ssg, 3}, {&melody, 4}, {&rhythm, 5}, {&pcm, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        editor.setSettings(*c.settings);
        EXPECT_EQ(editor.currentPage(), c.page);
        EXPECT_EQ(editor.footer()->settings(), c.settings);
        // Page 0 has no editor checked here, so for the tone settings the loop demands that the
        // editors of pages 1 to 6 are all hidden. A page without an editor is passed over, not
        // failed.
        for (int page = 1; page <= 6; ++page) {
            if (QWidget* pageEditor = editor.editor(page)) {
                EXPECT_EQ(pageEditor->isVisible(), page == c.page) << page;
            }
        }
    }
    // The settings are declared after the editor and so are destroyed before it; unbinding here
    // drops the footer's pointer while they still exist. The page falls back to 0, the same number
    // that tone settings have.
    editor.unbind();
    EXPECT_EQ(editor.currentPage(), 0);
    EXPECT_EQ(editor.footer()->settings(), nullptr);
}

TEST_F(SettingsChangeWidgetTest, TheVolumeDialWritesIntoTheSettingsAndMarksTheProjectChanged)
{
    SettingsChangeWidget editor;
    editor.setEditContext(&context());
    editor.show();
    auto* dial = editor.footer()->findChild<QDial*>("volumeDial");
    auto* value = editor.footer()->findChild<QLabel*>("volumeValueLabel");
    ASSERT_TRUE(dial && value);

    // Unbound, the dial writes nowhere.
    dial->setValue(12);
    EXPECT_TRUE(undoStack().isClean());

    ToneChannelSettings tone;
    tone.setVolume(80);
    editor.setSettings(tone);
    EXPECT_EQ(dial->value(), 80);
    EXPECT_EQ(value->text(), QStringLiteral("80"));
    // Showing the volume is no edit.
    EXPECT_TRUE(undoStack().isClean());

    dial->setFocus();
    dial->setValue(37);
    EXPECT_EQ(tone.volume(), 37);
    EXPECT_EQ(value->text(), QStringLiteral("37"));
    // A QUndoStack with no commands counts as clean until it is told otherwise. A count of 0
    // together with "not clean" therefore shows that the change was marked without an undo command
    // being pushed.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
}

TEST_F(SettingsChangeWidgetTest, FooterButtonsAreRelayed)
{
    SettingsChangeWidget editor;
    editor.resize(624, 485);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // The spies listen to the editor's own signals while the clicks go to the footer's buttons, so
    // a count of 1 shows that each click was passed on exactly once. No settings are bound here;
    // the relay has to work without them.
    QSignalSpy removed(&editor, &SettingsChangeWidget::removeClicked);
    QSignalSpy done(&editor, &SettingsChangeWidget::doneClicked);
    QTest::mouseClick(editor.footer()->findChild<QPushButton*>("removeButton"), Qt::LeftButton);
    QTest::mouseClick(editor.footer()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(done.count(), 1);
}
