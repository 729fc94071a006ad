// The noise and SSG channel editors and the SSG globals panel, driven as a user does inside the main
// window: each pick or lamp click is one command, undo shows the old value again without a new step.
#include "WindowTest.h"

#include "model/NoiseChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/psg/NoiseWidget.h"
#include "ui/psg/SSGEnvelopeShapeWidget.h"
#include "ui/psg/SSGGlobalsWidget.h"
#include "ui/psg/SSGWidget.h"
#include "ui/widgets/LED.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Adds channels straight to the model, which leaves the undo stack empty, and reaches their
// editors through the main window's lists of sub-windows. The pointers handed out belong to those
// windows and are good only while the windows stay open.
class PSGEditorsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window();
    }

    // Appends a channel of the type and returns its index.
    int addChannel(Channel::Type type, const QString& name)
    {
        // The new channel goes to the end, so its index is the count less one. The type must be
        // set before noise() or ssg() is used, because they cast the settings to the class that
        // goes with it.
        project().addChannel();
        const int index = project().channelCount() - 1;
        project().getChannel(index).setType(type);
        project().getChannel(index).setName(name);
        return index;
    }

    // Returns the first of the channel's sub-windows that holds an Editor, or null. A channel with
    // no windows yields an empty list from value(), so asking is harmless.
    template <typename Editor>
    Editor* editorOf(int channel)
    {
        for (MdiSubWindow* sub : window().channelWindows().value(channel)) {
            if (auto* editor = qobject_cast<Editor*>(sub->widget()))
                return editor;
        }
        return nullptr;
    }

    // Null when the channel has no window, so the tests check the editor before they use this.
    MdiSubWindow* subWindowOf(int channel) { return window().channelWindows().value(channel).value(0); }

    // The channel must be of the noise type, as the cast is dereferenced directly. Tests call this
    // anew after each edit or undo instead of keeping the reference, since an edit works on a copy
    // of the settings.
    NoiseChannelSettings& noise(int channel)
    {
        return *dynamic_cast<NoiseChannelSettings*>(project().getChannel(channel).settings());
    }
    SSGChannelSettings& ssg(int channel)
    {
        return *dynamic_cast<SSGChannelSettings*>(project().getChannel(channel).settings());
    }

    // Searches the whole tree under the parent. A missing child fails the test with its name and
    // comes back as null: ASSERT cannot be used in a function that returns a value.
    template <typename Child>
    static Child* child(QWidget* parent, const char* name)
    {
        auto* found = parent->findChild<Child*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(PSGEditorsTest, SelectingAChannelOpensItsEditorOnceTitledAfterIt)
{
    const int hiss = addChannel(Channel::NOISE, QStringLiteral("Hiss"));
    const int square = addChannel(Channel::SSG, QStringLiteral("Square"));
    const int tone = addChannel(Channel::TONE, QStringLiteral("Beep"));

    window().channelSelected(hiss);
    window().channelSelected(square);
    window().channelSelected(tone);
    ASSERT_NE(editorOf<NoiseWidget>(hiss), nullptr);
    ASSERT_NE(editorOf<SSGWidget>(square), nullptr);
    EXPECT_EQ(subWindowOf(hiss)->windowTitle(), QStringLiteral("Hiss: Noise"));
    EXPECT_EQ(subWindowOf(square)->windowTitle(), QStringLiteral("Square: SSG"));
    // A tone channel has no editor window.
    EXPECT_TRUE(window().channelWindows().value(tone).isEmpty());

    // A second selection brings the open editor forward instead of opening another.
    window().channelSelected(hiss);
    EXPECT_EQ(window().channelWindows().value(hiss).size(), 1);
    // The square channel's editor was opened after this one, so being active again shows that the
    // selection raised it.
    EXPECT_EQ(window().area()->activeSubWindow(), subWindowOf(hiss));
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(PSGEditorsTest, NoiseEditorShowsTheSettingsWithoutEditingThem)
{
    const int hiss = addChannel(Channel::NOISE, QStringLiteral("Hiss"));
    // Neither value is the first item of its combo box, so the texts below match only if the
    // editor has read the settings.
    noise(hiss).setNoiseType(NoiseChannelSettings::WHITE);
    noise(hiss).setShiftRate(NoiseChannelSettings::RATE_2048);
    window().channelSelected(hiss);
    NoiseWidget* editor = editorOf<NoiseWidget>(hiss);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(child<QComboBox>(editor, "typeComboBox")->currentText(), QStringLiteral("White Noise"));
    EXPECT_EQ(child<QComboBox>(editor, "rateComboBox")->currentText(), QStringLiteral("1/2048"));
    // Filling the combo boxes changes their index just as a pick does, yet it must not become a
    // command.
    EXPECT_EQ(undoStack().count(), 0);

    // Unbound, a refresh leaves the first items.
    NoiseWidget unbound(nullptr, &context());
    unbound.doUpdate();
    EXPECT_EQ(child<QComboBox>(&unbound, "typeComboBox")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(&unbound, "rateComboBox")->currentIndex(), 0);
}

TEST_F(PSGEditorsTest, EachNoisePickIsOneStepAndUndoShowsTheOldValue)
{
    const int hiss = addChannel(Channel::NOISE, QStringLiteral("Hiss"));
    // No control used here edits the volume, so it shows whether a command keeps the fields it
    // does not change.
    noise(hiss).setVolume(70);
    window().channelSelected(hiss);
    NoiseWidget* editor = editorOf<NoiseWidget>(hiss);
    ASSERT_NE(editor, nullptr);
    auto* type = child<QComboBox>(editor, "typeComboBox");
    auto* rate = child<QComboBox>(editor, "rateComboBox");

    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit channel settings"));
    EXPECT_EQ(noise(hiss).noiseType(), NoiseChannelSettings::WHITE);
    // The copy carried the base fields along.
    EXPECT_EQ(noise(hiss).volume(), 70);

    // Each key press is a step of its own: from 1/512 through the rate between to 1/2048, which
    // brings the count to 1 + 2 = 3.
    QTest::keyClick(rate, Qt::Key_Down);
    QTest::keyClick(rate, Qt::Key_Down);
    EXPECT_EQ(undoStack().count(), 3);
    EXPECT_EQ(noise(hiss).shiftRate(), NoiseChannelSettings::RATE_2048);
    // Past the last item the combo stays where it is: no change, no step.
    QTest::keyClick(rate, Qt::Key_Down);
    EXPECT_EQ(undoStack().count(), 3);

    undoStack().undo();
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(noise(hiss).noiseType(), NoiseChannelSettings::PERIODIC);
    EXPECT_EQ(noise(hiss).shiftRate(), NoiseChannelSettings::RATE_512);
    EXPECT_EQ(type->currentText(), QStringLiteral("Periodic Noise"));
    EXPECT_EQ(rate->currentText(), QStringLiteral("1/512"));
    // Showing the old values pushed nothing: the three steps are still there to redo.
    EXPECT_EQ(undoStack().count(), 3);
    // The index is the number of steps applied. A push from this undone state would have discarded
    // the three steps and left a count of 1.
    EXPECT_EQ(undoStack().index(), 0);
}

TEST_F(PSGEditorsTest, SSGLampsShowTheFlagsWithoutEditingThem)
{
    const int square = addChannel(Channel::SSG, QStringLiteral("Square"));
    // Noise differs from the other two flags, so its lamp would fail the test if it showed either
    // of them.
    ssg(square).setTone(true);
    ssg(square).setNoise(false);
    ssg(square).setEnvelope(true);
    window().channelSelected(square);
    SSGWidget* editor = editorOf<SSGWidget>(square);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(child<LED>(editor, "toneLed")->on());
    EXPECT_FALSE(child<LED>(editor, "noiseLed")->on());
    EXPECT_TRUE(child<LED>(editor, "envLed")->on());
    EXPECT_EQ(child<LED>(editor, "noiseLed")->accessibleName(), QStringLiteral("Noise"));
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(PSGEditorsTest, EachLampClickIsOneStepWithOrWithoutShift)
{
    const int square = addChannel(Channel::SSG, QStringLiteral("Square"));
    // Tone and volume are set beforehand to show that a click on the noise lamp alters that flag
    // alone.
    ssg(square).setTone(true);
    ssg(square).setVolume(55);
    window().channelSelected(square);
    SSGWidget* editor = editorOf<SSGWidget>(square);
    ASSERT_NE(editor, nullptr);
    LED* noiseLed = child<LED>(editor, "noiseLed");
    const QPoint centre = noiseLed->rect().center();

    QTest::mouseClick(noiseLed, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(noiseLed->on());
    EXPECT_TRUE(ssg(square).noise());
    EXPECT_TRUE(ssg(square).tone());
    EXPECT_EQ(ssg(square).volume(), 55);
    EXPECT_EQ(undoStack().count(), 1);

    undoStack().undo();
    EXPECT_FALSE(ssg(square).noise());
    EXPECT_FALSE(noiseLed->on());

    // Shift changes nothing for these switches; two clicks are two steps back to where it was.
    LED* envLed = child<LED>(editor, "envLed");
    QTest::mouseClick(envLed, Qt::LeftButton, Qt::ShiftModifier, envLed->rect().center());
    EXPECT_TRUE(ssg(square).envelope());
    QTest::mouseClick(envLed, Qt::LeftButton, Qt::NoModifier, envLed->rect().center());
    EXPECT_FALSE(ssg(square).envelope());
    EXPECT_FALSE(envLed->on());
    // The first envelope click discarded the undone noise step, so the count is 2 and not 3.
    EXPECT_EQ(undoStack().count(), 2);
    // Takes back the second click only, so the envelope is on again as the first click left it.
    undoStack().undo();
    EXPECT_TRUE(ssg(square).envelope());
    EXPECT_TRUE(envLed->on());
}

TEST_F(PSGEditorsTest, EditorsCloseWithTheirChannelType)
{
    const int square = addChannel(Channel::SSG, QStringLiteral("Square"));
    window().channelSelected(square);
    // A QPointer turns null when its object is deleted, so the wait below can watch the editor
    // without touching a dead one.
    QPointer<SSGWidget> editor = editorOf<SSGWidget>(square);
    ASSERT_FALSE(editor.isNull());
    // The editor cannot show another type's settings: it goes, and nothing points at the old settings.
    window().setChannelType(square, Channel::NOISE, nullptr, nullptr);
    EXPECT_TRUE(waitFor([&] { return editor.isNull(); }));
    window().channelSelected(square);
    EXPECT_NE(editorOf<NoiseWidget>(square), nullptr);
}

// These values belong to the project and not to a channel, so the tests here add no channel before
// opening the panel.
class SSGGlobalsTest : public PSGEditorsTest
{
protected:
    // Takes the user's way through the menu action and expects exactly one panel afterwards, so it
    // serves for a first opening as well as for one after a close. With no panel it returns null,
    // which the callers check.
    SSGGlobalsWidget* open()
    {
        QAction* action = window().findChild<QAction*>(QStringLiteral("actionSSGGlobals"));
        EXPECT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        const QList<SSGGlobalsWidget*> panels = window().area()->findChildren<SSGGlobalsWidget*>();
        EXPECT_EQ(panels.size(), 1);
        return panels.value(0);
    }
};

TEST_F(SSGGlobalsTest, OpensOnTheProjectsValuesWithoutEditing)
{
    SSGGlobalsWidget* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget()->windowTitle(), QStringLiteral("SSG Globals"));
    // Both frequency editors hold children of the same names, so the container has to be found
    // first; a search from the panel could return either spin box.
    auto* noiseFreq = panel->findChild<QWidget*>(QStringLiteral("noiseFreqWidget"));
    auto* envFreq = panel->findChild<QWidget*>(QStringLiteral("envFreqWidget"));
    ASSERT_NE(noiseFreq, nullptr);
    ASSERT_NE(envFreq, nullptr);
    for (QWidget* editor : {noiseFreq, envFreq}) {
        EXPECT_EQ(child<QSpinBox>(editor, "freqSpinBox")->value(), 0);
        // A period of 0 has no frequency to work out, so the label has to read 0 Hz.
        EXPECT_EQ(child<QLabel>(editor, "freqLabel")->text(), QStringLiteral("0 Hz"));
    }
    for (const char* name : {"contButton", "attButton", "altButton", "holdButton"})
        EXPECT_FALSE(child<QPushButton>(panel, name)->isChecked()) << name;
    EXPECT_EQ(undoStack().count(), 0);

    // A second request brings the one panel forward.
    window().findChild<QAction*>(QStringLiteral("actionSSGGlobals"))->trigger();
    EXPECT_EQ(window().area()->findChildren<SSGGlobalsWidget*>().size(), 1);
}

TEST_F(SSGGlobalsTest, TypedAndSteppedPeriodsAreOneStepEach)
{
    SSGGlobalsWidget* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* spin = child<QSpinBox>(panel->findChild<QWidget*>(QStringLiteral("noiseFreqWidget")), "freqSpinBox");
    // With the old 0 selected, the typed digit replaces it instead of being added to it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("5"));
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit SSG noise frequency"));
    EXPECT_EQ(project().ssgNoiseFrequency(), 5);

    undoStack().undo();
    EXPECT_EQ(project().ssgNoiseFrequency(), 0);
    EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(undoStack().count(), 1);

    for (int step = 0; step < 5; ++step)
        QTest::keyClick(spin, Qt::Key_Up);
    // The undone typing step is discarded by the first key press, so five presses give 5 steps,
    // not 6.
    EXPECT_EQ(undoStack().count(), 5);
    EXPECT_EQ(project().ssgNoiseFrequency(), 5);

    auto* envSpin = child<QSpinBox>(panel->findChild<QWidget*>(QStringLiteral("envFreqWidget")), "freqSpinBox");
    envSpin->selectAll();
    // The digits pass through 3 and 30 on the way to 300. Only the final value and the newest step
    // are checked here, not the number of steps.
    QTest::keyClicks(envSpin, QStringLiteral("300"));
    EXPECT_EQ(project().ssgEnvelopeFrequency(), 300);
    EXPECT_EQ(undoStack().text(undoStack().count() - 1), QStringLiteral("edit SSG envelope frequency"));
    EXPECT_EQ(child<QLabel>(panel->findChild<QWidget*>(QStringLiteral("envFreqWidget")), "freqLabel")->text(),
              QStringLiteral("23.3043 Hz"));
}

TEST_F(SSGGlobalsTest, ShapeToggleIsOneStepAndUndoTurnsTheButtonOff)
{
    SSGGlobalsWidget* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* att = child<QPushButton>(panel, "attButton");
    QTest::mouseClick(att, Qt::LeftButton);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit SSG envelope shape"));
    EXPECT_TRUE(project().ssgEnvelopeShape().att());

    undoStack().undo();
    EXPECT_FALSE(project().ssgEnvelopeShape().att());
    // The button goes back with the model through the refresh that follows an undo; the test calls
    // no update itself.
    EXPECT_FALSE(att->isChecked());
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(SSGGlobalsTest, ALoadedProjectShowsAndClosingThePanelClosesItsSubWindow)
{
    SSGGlobalsWidget* panel = open();
    ASSERT_NE(panel, nullptr);
    // Written directly to the model, as loading would do, so the panel has to be refreshed by
    // hand. Putting 12 into the spin box must not create a step.
    project().setSSGNoiseFrequency(12);
    window().doUpdate();
    auto* spin = child<QSpinBox>(panel->findChild<QWidget*>(QStringLiteral("noiseFreqWidget")), "freqSpinBox");
    EXPECT_EQ(spin->value(), 12);
    EXPECT_EQ(undoStack().count(), 0);

    // The sub-window is taken before the close, since the panel cannot be asked for its parent
    // once it is gone.
    QPointer<QWidget> sub = panel->parentWidget();
    panel->close();
    EXPECT_TRUE(waitFor([&] { return sub.isNull(); }));
    // The panel is forgotten: a refresh reaches nothing, and the action opens a new one.
    window().doUpdate();
    // open() also expects a single panel, so this would fail if the closed one were still in the
    // area.
    EXPECT_NE(open(), nullptr);
}

} // namespace
