// The melody and rhythm channel editors and the melody globals window, driven as a user drives them,
// checked against the project and the undo stack.
#include "WindowTest.h"

#include "model/Channel.h"
#include "model/MelodyChannelSettings.h"
#include "model/OPLL.h"
#include "model/RhythmChannelSettings.h"
#include "ui/opl/MelodyGlobalsWidget.h"
#include "ui/opl/MelodyPatchsetWidget.h"
#include "ui/opl/MelodyWidget.h"
#include "ui/opl/OPLWidget.h"
#include "ui/opl/RhythmWidget.h"

#include <QAction>
#include <QComboBox>
#include <QDial>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in QString's own
// namespace, which the macros open when Qt is built with one. Failures then show the text in
// quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Finds a named child at any depth. A missing one is reported by name but does not stop the test,
// since a fatal assertion cannot be used in a function that returns a value; the caller then holds
// null.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

using MelodyEditorsTest = WindowTest;

} // namespace

TEST_F(MelodyEditorsTest, MelodyNamesFollowThePatchSetAtTheSameIndex)
{
    // Declared before the editor so that it outlives the editor, which is given its address.
    MelodyChannelSettings settings;
    settings.setPatch(4);
    MelodyWidget editor(nullptr, &context());
    editor.setSettings(&settings);
    auto* combo = child<QComboBox>(editor, "instrumentComboBox");
    struct Case {
        OPLL::Type type;
        const char* fourth;
    };
    const Case cases[] = {{OPLL::STANDARD, "Flute"}, {OPLL::OPLL_X, "Electric Piano"}, {OPLL::OPLL_B, "Organ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourth);
        project().setOpllType(c.type);
        // The type is set on the project directly, and the update then brings the names in line
        // with it. Entry 4 stays chosen while its text goes from Flute to Electric Piano to Organ.
        editor.doUpdate();
        ASSERT_EQ(combo->count(), 16);
        EXPECT_EQ(combo->currentIndex(), 4);
        EXPECT_EQ(combo->currentText(), QLatin1String(c.fourth));
        EXPECT_EQ(combo->itemText(0), QStringLiteral("User tone"));
    }
    // Refilling the combo box must not count as a choice: the patch is still 4 and no undo step
    // was made.
    EXPECT_EQ(settings.patch(), 4);
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(MelodyEditorsTest, ChoosingAnInstrumentIsOneUndoableEditOfTheChannel)
{
    window();
    project().addChannel();
    const int index = project().channelCount() - 1;
    // The type comes before the cast below, which only succeeds if the channel's settings are
    // those of a melody channel.
    project().getChannel(index).setType(Channel::MELODY);
    auto* settings = dynamic_cast<MelodyChannelSettings*>(project().getChannel(index).settings());
    ASSERT_NE(settings, nullptr);
    const int before = settings->patch();
    MelodyWidget editor(nullptr, &context());
    editor.setSettings(settings);
    auto* combo = child<QComboBox>(editor, "instrumentComboBox");
    const int updates = window().settingsUpdates;

    // QComboBox reports no index change when the index stays the same, so no command is pushed.
    combo->setCurrentIndex(before);
    EXPECT_EQ(undoStack().count(), 0) << "the entry already chosen";
    combo->setCurrentIndex(9);
    EXPECT_EQ(settings->patch(), 9);
    EXPECT_EQ(undoStack().count(), 1);
    // Checks only that the window was told of the edit, not how many times.
    EXPECT_GT(window().settingsUpdates, updates);
    undoStack().undo();
    EXPECT_EQ(settings->patch(), before);
    undoStack().redo();
    EXPECT_EQ(settings->patch(), 9);
}

TEST_F(MelodyEditorsTest, AnEditorBuiltWithoutApplicationGetsTheNamesLater)
{
    MelodyWidget editor;
    auto* combo = child<QComboBox>(editor, "instrumentComboBox");
    EXPECT_EQ(combo->count(), 0);
    project().setOpllType(OPLL::OPLL_B);
    // The list is empty until the context arrives; the names then follow the type the project
    // already has, with Noise last in OPLL_B.
    editor.setEditContext(&context());
    EXPECT_EQ(combo->itemText(15), QStringLiteral("Noise"));
    // Nothing to edit yet: a choice does nothing.
    combo->setCurrentIndex(3);
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(MelodyEditorsTest, ARhythmChannelShowsAndChangesItsDrum)
{
    window();
    RhythmChannelSettings settings;
    settings.setInstrument(RhythmChannelSettings::HighHat);
    RhythmWidget editor(nullptr, &context());
    editor.setSettings(&settings);
    auto* combo = child<QComboBox>(editor, "instrumentComboBox");
    EXPECT_EQ(combo->currentText(), QStringLiteral("High hat"));
    EXPECT_EQ(undoStack().count(), 0);
    combo->setCurrentIndex(1);
    EXPECT_EQ(settings.instrument(), RhythmChannelSettings::SnareDrum);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(settings.instrument(), RhythmChannelSettings::HighHat);
    // The undo is checked on the settings first; the combo box is compared only after it has been
    // updated from them.
    editor.doUpdate();
    EXPECT_EQ(combo->currentText(), QStringLiteral("High hat"));
}

TEST_F(MelodyEditorsTest, ThePatchSetIsChosenAsOneStepAndShownWithoutOne)
{
    window();
    // Set directly on the project and not through the combo box, so the undo stack is still empty
    // when the test starts counting.
    project().setOpllType(OPLL::OPLL_B);
    MelodyGlobalsWidget globals(nullptr, &context());
    globals.setSettings(&project().userTone());
    auto* combo = child<QComboBox>(globals, "patchSetComboBox");
    auto* list = child<QListView>(globals, "patchListView");
    EXPECT_EQ(combo->currentText(), QStringLiteral("OPLL-B"));
    ASSERT_EQ(list->model()->rowCount(), 16);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("User tone"));
    EXPECT_EQ(list->model()->index(15, 0).data().toString(), QStringLiteral("Noise"));
    EXPECT_EQ(undoStack().count(), 0);

    combo->setCurrentIndex(1);
    EXPECT_EQ(project().opllType(), OPLL::OPLL_X);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit melody implementation"));
    undoStack().undo();
    // Showing the restored type moves the combo box back from index 1, which must not be taken for
    // a new choice.
    globals.doUpdate();
    EXPECT_EQ(project().opllType(), OPLL::OPLL_B);
    EXPECT_EQ(combo->currentText(), QStringLiteral("OPLL-B"));
    EXPECT_EQ(list->model()->index(4, 0).data().toString(), QStringLiteral("Organ"));
    EXPECT_EQ(undoStack().count(), 1);
    // The count alone would not reveal a stray command: a push after the undo discards the undone
    // step and leaves the count at 1, but moves the index to 1.
    EXPECT_EQ(undoStack().index(), 0);
}

TEST_F(MelodyEditorsTest, TheNameListCannotBeSelected)
{
    MelodyPatchsetWidget chooser(nullptr, &context());
    // The list has to be laid out on a shown window before visualRect gives a place to click.
    chooser.show();
    auto* list = child<QListView>(chooser, "patchListView");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    const QModelIndex fourth = list->model()->index(4, 0);
    EXPECT_FALSE(list->model()->flags(fourth) & Qt::ItemIsSelectable);
    // Item views take mouse events on their viewport, so the click goes there and not to the list
    // itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(fourth).center());
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
}

TEST_F(MelodyEditorsTest, TurningAUserToneDialAndUndoingRestoresTheTone)
{
    window();
    // A copy, so the edits below do not change it and the whole tone can be compared after the
    // undo.
    const OPLSettings before = project().userTone();
    MelodyGlobalsWidget globals(nullptr, &context());
    globals.setSettings(&project().userTone());
    auto* fb = child<QDial>(globals, "fbDial");
    // Six dial steps stand for one turn of the knob: they leave fb at 6 but merge into a single
    // command, so one undo goes back past all of them.
    for (int value = 1; value <= 6; ++value)
        fb->setValue(value);
    EXPECT_EQ(project().userTone().fb(), 6);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().userTone(), before);

    // File > New acts on the user tone.
    project().userTone().setFb(3);
    // The tone was changed behind the window's back, so the window is updated before the action
    // runs. The action must then replace the 3 and everything else with a default tone.
    globals.doUpdate();
    child<QAction>(globals, "actionNew")->trigger();
    EXPECT_EQ(project().userTone(), OPLSettings());
}
