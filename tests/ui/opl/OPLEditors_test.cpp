// The YM2413 operator and user-tone editors: the envelope drawing, the operator's own copy, and the
// tone editor's edits, file actions and drops as the project and the undo stack see them.
#include "WindowTest.h"

#include "commands/ChannelSettingsCommands.h"
#include "model/BSON.h"
#include "model/OPLSettings.h"
#include "ui/opl/GreenLED.h"
#include "ui/opl/OPLEnvelopeDisplayWidget.h"
#include "ui/opl/OPLOperatorWidget.h"
#include "ui/opl/OPLWidget.h"
#include "ui/transport/TopWidget.h"
#include "ui/support/FileDialogAnswer.h"

#include <QComboBox>
#include <QDial>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <ostream>

// Drives the operator and tone editors as a user would, with dial turns, lamp clicks, file dialogs
// and synthetic drops, then checks painted pixels, the edited settings, the bound tone and the
// undo stack. An edit changes the editor's own copy first and is announced by a signal; the
// handler installed by boundEditor() turns that into an undo command and then refreshes the
// editor. File dialogs are answered by a timer queued before the blocking call that opens them.
// The printer declared here sits in Qt's namespace because GoogleTest finds PrintTo through the
// argument's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Takes the type as a plain int so that tests can also pass raw values such as 5 and 7, which the
// editors are expected to treat as sustained.
OPLEnvelopeSettings envelope(int type, int ar, int dr, int sl, int rr, int tl)
{
    OPLEnvelopeSettings e;
    e.setType(OPLEnvelopeSettings::EGType(type));
    e.setAr(ar);
    e.setDr(dr);
    e.setSl(sl);
    e.setRr(rr);
    e.setTl(tl);
    return e;
}

const QPointF kNull = OPLEnvelopeDisplayWidget::NULL_POINTF;

// Renders without needing the widget on screen. A new QImage has undefined contents, so it is
// filled first; black also makes any spot the widget leaves unpainted differ from the expected
// white.
QImage grab(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// The search is recursive and by object name, so a name used inside both operator editors has to
// be looked up from the operator meant. EXPECT is used because the ASSERT macros can only return
// from void functions.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The click goes to the centre of the lamp's current rectangle, so callers show the editor first
// to have its layout applied.
void clickLamp(QWidget& lamp)
{
    QTest::mouseClick(&lamp, Qt::LeftButton, Qt::NoModifier, lamp.rect().center());
}

// Answers the next file dialog with a path (or cancels it when the path is empty).
void answerFileDialog(const QString& path)
{
    // Must be queued before the call that opens the dialog: that call blocks in a nested event
    // loop, and the zero timer fires inside it. The path is captured by value because the caller's
    // string may be a temporary that is gone by then.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        chooseInFileDialog(dialog, path);
        // QFileDialog declares accept() protected while QDialog has it public. The call goes
        // through the base type and still reaches the file dialog's override by virtual dispatch.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Sends the enter event and then the drop, both synchronously, so the MIME data can live on the
// stack. Lists that will be refused must be accepted on entering too; their refusal is tested at
// the drop itself.
void drop(QWidget& target, const QByteArray& uriList)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// Builds an equal tone on each call, so tests can compare with a fresh one instead of keeping a
// copy. It sets values in both operators and in the tone itself, which makes a partial copy or a
// reset to defaults show up in the comparison.
OPLSettings distinctTone()
{
    OPLSettings tone;
    tone.operators()[0].setEnvelopeSettings(envelope(0, 12, 6, 3, 9, 0));
    tone.operators()[0].setMulti(4);
    tone.operators()[1].setAm(true);
    tone.setTl(21);
    tone.setFb(5);
    return tone;
}

class OPLEditorsTest : public WindowTest
{
protected:
    // An editor bound to the project's user tone, whose edits become commands as its owners make them.
    std::unique_ptr<OPLWidget> boundEditor()
    {
        auto editor = std::make_unique<OPLWidget>(nullptr, &context());
        editor->setSettings(&project().userTone());
        OPLWidget* raw = editor.get();
        // The raw pointer is captured because the unique_ptr is moved out to the caller. Using the
        // editor as context object as well ends the connection when the editor is destroyed.
        QObject::connect(raw, &OPLWidget::changed, raw, [this, raw] {
            // Pushing runs the command at once, so the bound tone holds the new values before
            // setSettings() reloads the editor from it. In the reverse order the reload would
            // overwrite the edit with the old tone.
            undoStack().push(new EditOPLSettingsCommand(&window(), *raw->boundSettings(), raw->settings()));
            raw->setSettings(raw->boundSettings());
        });
        return editor;
    }
};

} // namespace

TEST_F(OPLEditorsTest, EnvelopePointsFollowTheRatesAndLevels)
{
    OPLEnvelopeDisplayWidget display;
    // The height matters to the expected numbers: both coordinates are fractions of it, so the 64
    // pixel hold appears as x = 0.64 here.
    display.resize(300, 100);
    const double quarterTurn = 1.5707963267948966;
    struct Case {
        const char* what;
        OPLEnvelopeSettings settings;
        QList<QPointF> points;
    };
    // A rate r is drawn at r/15 of a quarter turn from the horizontal. AR 8 gives 48 degrees, and
    // rising one full height at that angle takes 1/tan(48°), about 0.90 heights. Rate 15 is
    // vertical, so x stays 0.
    const double attack = 1.0 / std::tan(8.0 / 15.0 * quarterTurn);
    // The points are the ends of successive strokes, with y running from 0 at the top to 1 at the
    // bottom; SL 5 therefore lies at 5/15. A percussive envelope has its release end in the third
    // slot, while a sustained one puts the end of the hold there and the release in the fourth.
    // Strokes that are not drawn leave the null point.
    const Case cases[] = {
        {"no attack: nothing", envelope(1, 0, 5, 5, 5, 0), {kNull, kNull, kNull, kNull}},
        {"full attack at TL 0, no decay", envelope(0, 15, 0, 0, 0, 0), {QPointF(0, 0), kNull, kNull, kNull}},
        {"TL 63 peaks on the bottom edge", envelope(0, 15, 0, 0, 0, 63), {QPointF(0, 1), kNull, kNull, kNull}},
        {"DR 15 drops straight to SL", envelope(0, 15, 15, 5, 0, 0), {QPointF(0, 0), QPointF(0, 5.0 / 15.0), kNull, kNull}},
        {"SL 15 ends the decay at silence", envelope(0, 15, 15, 15, 0, 0), {QPointF(0, 0), QPointF(0, 1), kNull, kNull}},
        {"percussive with full release", envelope(0, 15, 15, 6, 15, 0),
         {QPointF(0, 0), QPointF(0, 6.0 / 15.0), QPointF(0, 1), kNull}},
        {"a slanted attack", envelope(0, 8, 0, 0, 0, 0), {QPointF(attack, 0), kNull, kNull, kNull}},
        {"sustained, RR 0: the hold only", envelope(1, 15, 15, 6, 0, 0),
         {QPointF(0, 0), QPointF(0, 6.0 / 15.0), QPointF(0.64, 6.0 / 15.0), kNull}},
        {"type 7 counts as sustained", envelope(7, 15, 15, 6, 15, 0),
         {QPointF(0, 0), QPointF(0, 6.0 / 15.0), QPointF(0.64, 6.0 / 15.0), QPointF(0.64, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display.setSettings(&c.settings);
        const QList<QPointF> points = display.getPoints();
        // Stops the test before the loop indexes a list of another length.
        ASSERT_EQ(points.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-6) << "P" << i;
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-6) << "P" << i;
        }
    }
    display.setSettings(nullptr);
    EXPECT_EQ(display.getPoints(), (QList<QPointF>{kNull, kNull, kNull, kNull}));
}

TEST_F(OPLEditorsTest, EnvelopeASustainedEnvelopeHoldsFor64PixelsAtAnyHeight)
{
    // Attack and decay vertical at the left edge, sustain at 7/15; the hold runs 64 px to the right, then
    // the release falls at 48 degrees.
    const OPLEnvelopeSettings sustained = envelope(1, 15, 15, 7, 8, 0);
    for (int height : {40, 100, 260}) {
        SCOPED_TRACE(height);
        OPLEnvelopeDisplayWidget display;
        display.resize(400, height);
        display.setSettings(&sustained);
        const QList<QPointF> points = display.getPoints();
        // Multiplying by the height turns the fraction back into pixels: the hold is 1.6 wide at
        // height 40 and 0.64 at height 100, yet 64 pixels in both.
        EXPECT_NEAR((points[2].x() - points[1].x()) * height, 64.0, 1e-9);
        const QImage image = grab(display);
        const int y = int(points[1].y() * height);
        // Samples close to the start, middle and end of the hold, whose last pixel column is 63.
        for (int x : {4, 32, 63})
            EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::blue)) << x;
        // Past the hold the line has fallen away.
        EXPECT_NE(image.pixelColor(84, y), QColor(Qt::blue));
    }
}

TEST_F(OPLEditorsTest, EnvelopePaintsTheFrameAloneOrABottomLineWithoutAttack)
{
    OPLEnvelopeDisplayWidget display;
    display.resize(200, 80);
    // No settings have been given yet, so this first picture holds the frame and the white
    // background. Row 78 is the last one inside the frame and row 79 belongs to the frame.
    QImage image = grab(display);
    EXPECT_EQ(image.pixelColor(100, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, 78), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(0, 40), QColor(Qt::white));
    const QColor frameOnly = image.pixelColor(100, 79);

    const OPLEnvelopeSettings silent = envelope(1, 0, 3, 3, 3, 0);
    display.setSettings(&silent);
    image = grab(display);
    // The line along the bottom edge, under the frame.
    const QColor bottom = image.pixelColor(100, 79);
    // The frame is painted over the line, so the pixel need not be pure blue. Comparing how far
    // blue exceeds red against the same pixel of the bare frame detects the line without fixing
    // the exact mixed colour.
    EXPECT_GT(bottom.blue() - bottom.red(), frameOnly.blue() - frameOnly.red() + 64);
    EXPECT_EQ(image.pixelColor(100, 40), QColor(Qt::white));
}

TEST_F(OPLEditorsTest, TheOperatorEditorEditsItsOwnCopyAndReportsEachEdit)
{
    OPLOperatorWidget editor;
    QSignalSpy changed(&editor, &OPLOperatorWidget::changed);
    OPLOperatorSettings shown;
    // Type 5 is expected to be shown as "Sustained", and the other values differ from one another
    // so that a mix-up between dials would be noticed.
    shown.setEnvelopeSettings(envelope(5, 1, 2, 3, 4, 6));
    shown.setMulti(9);
    shown.setKsl(2);
    shown.setVib(true);
    editor.set(shown);
    // Loading settings must stay silent: only edits may be reported, or an owner that answers the
    // signal by loading again would be called back in turn.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(child<QComboBox>(editor, "envTypeComboBox")->currentText(), QStringLiteral("Sustained"));
    EXPECT_EQ(child<QLabel>(editor, "multiValueLabel")->text(), QStringLiteral("9"));
    EXPECT_TRUE(child<GreenLED>(editor, "vibLed")->on());

    child<QDial>(editor, "arDial")->setValue(11);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.settings().envelopeSettings().ar(), 11);
    // The label waits for the owner's set().
    EXPECT_EQ(child<QLabel>(editor, "arValueLabel")->text(), QStringLiteral("1"));

    child<QComboBox>(editor, "envTypeComboBox")->setCurrentIndex(0);
    EXPECT_EQ(editor.settings().envelopeSettings().type(), int(OPLEnvelopeSettings::PERCUSSIVE));

    auto* dist = child<GreenLED>(editor, "dLed");
    editor.show();
    clickLamp(*dist);
    EXPECT_TRUE(editor.settings().d());
    clickLamp(*dist);
    EXPECT_FALSE(editor.settings().d());
    // One signal each for the dial, the combo box and the two lamp clicks.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(editor.settings().ksl(), 2);
}

TEST_F(OPLEditorsTest, TheResetButtonRestoresTheDefaultEnvelopeButKeepsTheLevel)
{
    OPLOperatorWidget editor;
    OPLOperatorSettings shown;
    shown.setEnvelopeSettings(envelope(0, 1, 2, 3, 4, 30));
    shown.setMulti(7);
    editor.set(shown);
    // Created after set(), so the count below belongs to the button alone.
    QSignalSpy changed(&editor, &OPLOperatorWidget::changed);
    QTest::mouseClick(child<QWidget>(editor, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    // The level 30 survives while the other envelope fields become type 1, AR 0, DR 0, SL 0 and RR
    // 15. One signal covers the whole reset although several fields change.
    EXPECT_EQ(editor.settings().envelopeSettings(), envelope(1, 0, 0, 0, 15, 30));
    EXPECT_EQ(editor.settings().multi(), 7);
}

TEST_F(OPLEditorsTest, TurningTLSetsBothEnvelopesAndIsOneUndoStepPerDrag)
{
    // A copy, not a reference, because the commands change the project's tone in place.
    const OPLSettings before = project().userTone();
    auto editor = boundEditor();
    QSignalSpy changed(editor.get(), &OPLWidget::changed);
    auto* tl = child<QDial>(*editor, "tlDial");
    for (int value = 30; value <= 40; ++value)
        tl->setValue(value);
    // The values 30 to 40 are eleven separate changes, each signalled and pushed. The stack still
    // ends with one entry because successive TL commands merge, and undoing it returns to the tone
    // from before the first.
    EXPECT_EQ(changed.count(), 11);
    const OPLSettings& tone = project().userTone();
    EXPECT_EQ(tone.tl(), 40);
    EXPECT_EQ(tone.operators()[0].envelopeSettings().tl(), 40);
    EXPECT_EQ(tone.operators()[1].envelopeSettings().tl(), 40);
    EXPECT_EQ(child<QLabel>(*editor, "tlValueLabel")->text(), QStringLiteral("40"));
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().userTone(), before);
}

TEST_F(OPLEditorsTest, TheChangedSignalLeavesTheBoundToneAsItWas)
{
    OPLWidget editor(nullptr, &context());
    OPLSettings bound;
    editor.setSettings(&bound);
    // Starts false so that a signal that never arrives fails the test as well.
    bool boundUnchanged = false;
    // Runs synchronously inside setValue(). An owner builds its undo command at this moment, while
    // the bound tone still holds the values from before the edit.
    QObject::connect(&editor, &OPLWidget::changed, [&] { boundUnchanged = bound.fb() == 0; });
    child<QDial>(editor, "fbDial")->setValue(6);
    EXPECT_TRUE(boundUnchanged);
    EXPECT_EQ(editor.settings().fb(), 6);
    // Nothing here applies the edit, so the bound tone keeps 0 while the editor's copy has 6.
    EXPECT_EQ(bound.fb(), 0);
}

TEST_F(OPLEditorsTest, ALampOfOperatorTwoChangesOnlyOperatorTwo)
{
    auto editor = boundEditor();
    editor->show();
    auto* operator2 = child<OPLOperatorWidget>(*editor, "operatorWidget2");
    // Looked up below operatorWidget2, since a search from the whole editor could return the lamp
    // of the other operator.
    clickLamp(*child<GreenLED>(*operator2, "amLed"));
    EXPECT_TRUE(project().userTone().operators()[1].am());
    EXPECT_FALSE(project().userTone().operators()[0].am());
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(OPLEditorsTest, NewMakesTheBoundToneTheDefaultInOneStep)
{
    // Assigned directly, without a command, so the undo stack is still empty when New is
    // triggered.
    project().userTone() = distinctTone();
    auto editor = boundEditor();
    editor->newTriggered();
    EXPECT_EQ(project().userTone(), OPLSettings());
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().userTone(), distinctTone());
}

TEST_F(OPLEditorsTest, SaveWritesTheShownToneUnderTheChosenNameAndOpenReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bell"));
    project().userTone() = distinctTone();
    auto editor = boundEditor();
    answerFileDialog(path);
    editor->saveTriggered();
    // Typed without its suffix, the patch is written with it, where Open and drops look for it.
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".opl")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("Saved bell.opl."));

    // Resetting the tone first makes sure that the later match comes from the file and not from
    // values left in the editor.
    editor->newTriggered();
    ASSERT_EQ(project().userTone(), OPLSettings());
    answerFileDialog(path + QStringLiteral(".opl"));
    editor->openTriggered();
    EXPECT_EQ(project().userTone(), distinctTone());
    // New and Open add one step each and do not merge, unlike the steps of a dial drag; Save adds
    // none.
    EXPECT_EQ(undoStack().count(), 2);

    // Cancelled dialogs change nothing.
    answerFileDialog(QString());
    editor->openTriggered();
    answerFileDialog(QString());
    editor->saveTriggered();
    EXPECT_EQ(undoStack().count(), 2);
}

TEST_F(OPLEditorsTest, SavingIntoAFolderThatCannotBeWrittenSaysSo)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    auto editor = boundEditor();
    // A regular file stands where the folder should be: nothing can be written there, even by root.
    answerFileDialog(dir.filePath(QStringLiteral("plain/tone.opl")));
    editor->saveTriggered();
    EXPECT_EQ(window().topWidget()->statusMessage(),
              QStringLiteral("Could not save tone.opl: the folder does not exist"));
}

TEST_F(OPLEditorsTest, ADroppedPatchBecomesTheBoundTone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("my tone.opl"));
    {
        // The enclosing block closes the file, which flushes it to disk before the copies are
        // made. Those copies hold the same bytes, so a refusal of them can only be due to the
        // name.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const OPLSettings tone = distinctTone();
        file.write(BSON::encodeSettings(&tone));
    }
    QFile::copy(path, dir.filePath(QStringLiteral("CAPS.OPL")));
    QFile::copy(path, dir.filePath(QStringLiteral("other.opn")));
    {
        QFile broken(dir.filePath(QStringLiteral("broken.opl")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a patch at all");
    }

    // No handler is connected to this editor's signal, so the undo step counted at the end comes
    // from the drop handling itself. The tone is a local one, which shows that a drop goes to
    // whatever is bound and not to the project's user tone.
    OPLWidget editor(nullptr, &context());
    OPLSettings changeTone;
    editor.setSettings(&changeTone);

    struct Refused {
        const char* what;
        QByteArray uris;
    };
    const Refused refused[] = {
        {"upper-case suffix", QUrl::fromLocalFile(dir.filePath("CAPS.OPL")).toEncoded() + "\r\n"},
        {"another patch kind", QUrl::fromLocalFile(dir.filePath("other.opn")).toEncoded() + "\r\n"},
        {"not a file URL", "http://example.com/tone.opl\r\n"},
        {"not a patch", QUrl::fromLocalFile(dir.filePath("broken.opl")).toEncoded() + "\r\n"},
        {"empty", ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        drop(editor, r.uris);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(changeTone, OPLSettings());
    }
    // The refused file says why.
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("error decoding file: not a document."));

    // The space arrives as %20; only the first of several files counts; the bound tone is the target.
    const QByteArray uris = QUrl::fromLocalFile(path).toEncoded() + "\r\n"
        + QUrl::fromLocalFile(dir.filePath("other.opn")).toEncoded() + "\r\n";
    // Guards the test's own input: without an escaped space the drop below would not exercise the
    // decoding of the name.
    ASSERT_TRUE(uris.contains("%20"));
    drop(editor, uris);
    EXPECT_EQ(changeTone, distinctTone());
    EXPECT_EQ(project().userTone(), OPLSettings());
    EXPECT_EQ(undoStack().count(), 1);
    // The label is already up to date without a setSettings() call from here, so the drop also
    // refreshes the editor.
    EXPECT_EQ(child<QLabel>(editor, "fbValueLabel")->text(), QStringLiteral("5"));
}

