/*
 * Drives the editor that opens when a change marker on the playlist is pressed. Pressing a marker
 * brings up page 1 with the values of that change, edits go to the playlist through the undo
 * stack, and Done or Remove leads back to page 0, the timeline. The tests add changes straight to
 * the playlist, which records no undo step, and then call refresh so that the markers exist before
 * one is pressed.
 */
#include "support/PlaylistTest.h"

#include "model/Project.h"
#include "ui/playlist/PlaylistChangeWidget.h"

#include <QComboBox>
#include <QDial>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

class PlaylistChangesTest : public PlaylistTest
{
protected:
    // Finds a button by its object name; the result is null if the editor has none of that name.
    QPushButton* button(const char* name) const
    {
        return playlistWidget->changeWidget()->findChild<QPushButton*>(QLatin1String(name));
    }
    // Presses (without releasing) a button of the change editor.
    void press(const char* name) { QTest::mousePress(button(name), Qt::LeftButton); QTest::mouseRelease(button(name), Qt::LeftButton); }
    QComboBox* lfoBox() const { return playlistWidget->changeWidget()->findChild<QComboBox*>(QStringLiteral("modeComboBox")); }
};

TEST_F(PlaylistChangesTest, ChoosingAMarkerOpensItsPageAndRemoveTakesOutOnlyThatChange)
{
    playlist().addLFOChange(4.0f, 0);
    playlist().addNoiseFrequencyChange(8.0f, 5);
    refresh();

    pressMarker(4.0f);
    ASSERT_EQ(playlistWidget->currentPage(), 1);
    EXPECT_EQ(lfoBox()->currentIndex(), 0);
    // Filling the page with the values of the change must not count as an edit.
    EXPECT_EQ(undoStack().count(), 0);
    press("removeButton");
    EXPECT_EQ(playlistWidget->currentPage(), 0);
    EXPECT_TRUE(playlist().lfoChanges().isEmpty());
    EXPECT_EQ(playlist().noiseFrequencyChanges().size(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("remove LFO change"));
    undoStack().undo();
    ASSERT_EQ(playlist().lfoChanges().size(), 1);

    // LFO chosen, Done, then the noise marker: Remove takes the noise change only.
    pressMarker(4.0f);
    press("doneButton");
    EXPECT_EQ(playlistWidget->currentPage(), 0);
    pressMarker(8.0f);
    press("removeButton");
    EXPECT_EQ(playlist().lfoChanges().size(), 1);
    EXPECT_TRUE(playlist().noiseFrequencyChanges().isEmpty());
}

TEST_F(PlaylistChangesTest, AnEditIsOneStepAndItsUndoShowsTheOldValue)
{
    playlist().addLFOChange(4.0f, 0);
    refresh();
    pressMarker(4.0f);
    // Setting the index from code emits the same change signal as a choice by the user, so this
    // runs the whole edit path.
    lfoBox()->setCurrentIndex(3);
    EXPECT_EQ(playlist().lfoChanges().first()->mode(), 3);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit LFO change"));
    undoStack().undo();
    EXPECT_EQ(playlist().lfoChanges().first()->mode(), 0);
    EXPECT_EQ(lfoBox()->currentIndex(), 0);
}

TEST_F(PlaylistChangesTest, AShapeEditChangesOnlyTheShownChange)
{
    playlist().addNoiseFrequencyChange(4.0f, 5);
    playlist().addEnvelopeShapeChange(8.0f, SSGEnvelopeSettings());
    refresh();
    // The second marker is pressed without Done in between, so the editor has to switch from the
    // noise change to the shape change. If it held on to the first, the click below would edit the
    // wrong one.
    pressMarker(4.0f);
    pressMarker(8.0f);
    auto* att = playlistWidget->changeWidget()->findChild<QPushButton*>(QStringLiteral("attButton"));
    ASSERT_NE(att, nullptr);
    // Compared with the value read beforehand, so the test does not depend on the default of the
    // shape.
    const bool before = playlist().envelopeShapeChanges().first()->shape().att();
    QTest::mouseClick(att, Qt::LeftButton);
    EXPECT_NE(playlist().envelopeShapeChanges().first()->shape().att(), before);
    EXPECT_EQ(playlist().noiseFrequencyChanges().first()->frequency(), 5);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit SSG envelope shape"));
}

TEST_F(PlaylistChangesTest, AUserToneEditIsUndoneToTheToneBeforeIt)
{
    OPLSettings tone;
    tone.setFb(2);
    playlist().addUserToneChange(4.0f, tone);
    refresh();
    pressMarker(4.0f);
    auto* feedback = playlistWidget->changeWidget()->findChild<QDial*>(QStringLiteral("fbDial"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->value(), 2);
    // Showing the tone moved the dial to 2, which must not be recorded as an edit.
    EXPECT_EQ(undoStack().count(), 0);

    feedback->setValue(6);
    EXPECT_EQ(playlist().userToneChanges().first()->userTone().fb(), 6);
    ASSERT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(playlist().userToneChanges().first()->userTone().fb(), 2);
    // The dial has to follow the undo as well as the model, or the next edit would start from a
    // stale value.
    EXPECT_EQ(feedback->value(), 2);
    undoStack().redo();
    EXPECT_EQ(feedback->value(), 6);
}

TEST_F(PlaylistChangesTest, AChangeThatGoesAwayWhileShownSendsTheWindowBackToTheTimeline)
{
    playlist().addLFOChange(4.0f, 2);
    refresh();
    pressMarker(4.0f);
    ASSERT_EQ(playlistWidget->currentPage(), 1);
    // The change leaves the playlist behind the editor's back (as an undone addition does) and is freed.
    Playlist::LFOChange* change = playlist().lfoChanges().first();
    // The change is freed by this call, so the pointer must not be used afterwards. The refresh
    // that follows is what makes the editor let go of it.
    playlist().removeLFOChange(change, false);
    refresh();
    EXPECT_EQ(playlistWidget->currentPage(), 0);
    EXPECT_FALSE(playlistWidget->changeWidget()->hasChange());
    // Remove now has nothing to remove.
    playlistWidget->removeButtonClicked();
    // With no change shown, the slot pushes no command.
    EXPECT_EQ(undoStack().count(), 0);
}

} // namespace
