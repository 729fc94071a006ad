// The transport bar as a user meets it: what the position display and the seek bar show, what clicks
// on them report, and which controls emit what.
#include "WindowTest.h"

#include "device/Vellophone.h"
#include "settings/VellophoneStudio.h"
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "ui/transport/SeekWidget.h"
#include "ui/timeline/TextContrast.h"
#include "ui/transport/TimeDisplayWidget.h"
#include "ui/transport/TopWidget.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cstring>

namespace {

// Builds the bar on first use, on top of the application that WindowTest provides. A test can
// therefore prepare the project before the bar exists, and a test that makes its own TopWidget
// never creates this one.
class TransportTest : public WindowTest
{
protected:
    TopWidget& bar()
    {
        if (!topWidget) {
            topWidget = std::make_unique<TopWidget>(nullptr, app.get());
            // A fixed size keeps the pixel checks and click positions independent of the
            // platform's default window size.
            topWidget->resize(1387, 148);
        }
        return *topWidget;
    }
    template <typename T>
    T* child(const char* name)
    {
        // The lookup goes by object name and type. EXPECT is used because a fatal ASSERT cannot
        // return from a function that has a result; a missing child is reported by name and null
        // is returned.
        T* found = bar().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void TearDown() override
    {
        // The bar holds the raw pointer from app.get(), so it must go before the base class tears
        // down. Left to the member's destructor, it would outlive that step.
        topWidget.reset();
        WindowTest::TearDown();
    }

    std::unique_ptr<TopWidget> topWidget;
};

// A pattern whose one note lasts `beats`.
void addPatternOfLength(Project& project, float beats)
{
    // The index is one past the last pattern, so this counts on getPattern() creating what is not
    // there yet. In a new project that is pattern 0.
    Pattern* pattern = project.getPattern(project.patterns().size());
    pattern->getTrack(0)->addItem(0.0f, Note(60, beats, 100));
}

} // namespace

TEST_F(TransportTest, PositionDisplayShowsBarsAndStepsOrTime)
{
    struct Case {
        float position;
        int tempo;
        int beatsPerBar;
        int mode;
        const char* text;
    };
    // A step is a quarter of a beat and both numbers count from 1: 1.25 beats is 5 whole steps
    // into bar 1, hence 01:06. Steps are cut, not rounded: 3.99 beats is 15.96 steps and still
    // shows 16. In time mode 60 beats at tempo 120 last 60 * 60 / 120 = 30 seconds.
    const Case cases[] = {
        {0.0f, 120, 4, TimeDisplayWidget::BarsAndSteps, "01:01"},
        {4.0f, 120, 4, TimeDisplayWidget::BarsAndSteps, "02:01"},
        {1.25f, 120, 4, TimeDisplayWidget::BarsAndSteps, "01:06"},
        {3.0f, 120, 3, TimeDisplayWidget::BarsAndSteps, "02:01"},
        {3.99f, 120, 4, TimeDisplayWidget::BarsAndSteps, "01:16"},
        // A damaged file's 0 beats per bar counts as one beat.
        {2.0f, 120, 0, TimeDisplayWidget::BarsAndSteps, "03:01"},
        {60.0f, 120, 4, TimeDisplayWidget::Time, "00:30.000"},
        {1.0f, 60, 4, TimeDisplayWidget::Time, "00:01.000"},
        // 3,650 seconds: the minutes wrap after 59.
        {7300.0f, 120, 4, TimeDisplayWidget::Time, "00:50.000"},
        // A tempo of 0 never divides.
        {8.0f, 0, 4, TimeDisplayWidget::Time, "00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeDisplayWidget::text(c.position, c.tempo, c.beatsPerBar, c.mode), QString::fromLatin1(c.text));
    }
}

// The LCD draws its digits itself, spread over the digit count across the widget: every digit must come out
// whole and inside the frame, the last one included, and a cell that lights only a 1 still shows the extent
// of a whole digit through its unlit segments.
TEST_F(TransportTest, PositionDisplayDrawsEveryDigitWholeInsideItsFrame)
{
    // The time cases depend on this tempo: 960 beats last 480 seconds (08:00.000) and 1599 beats
    // last 799.5 seconds (13:19.500).
    project().setTempo(120);
    bar().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar()));
    TimeDisplayWidget* display = bar().positionDisplay();
    // The picture is for a person to look at after a run; no check depends on it.
    bar().grab().save(QDir::current().filePath(QStringLiteral("transport-bar.png")));

    // Runs of columns holding a pixel darker than `below` (below the caption): a digit is one run, its
    // segments join; a colon or a point is a narrow run.
    struct Run { int left, right; int width() const { return right - left + 1; } };
    // Walks the columns from left to right. A column counts as inked as soon as one of its pixels
    // is darker than the limit, and neighbouring inked columns merge into one run.
    auto runsDarkerThan = [](const QImage& image, const QRect& inside, int below) {
        QList<Run> runs;
        bool inRun = false;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            bool inked = false;
            for (int y = inside.top(); y <= inside.bottom() && !inked; ++y)
                inked = qGray(image.pixel(x, y)) < below;
            // The first inked column after a blank one opens a run; the step below then moves its
            // right end along with each further inked column.
            if (inked && !inRun)
                runs.append({x, x});
            if (inked)
                runs.last().right = x;
            inRun = inked;
        }
        return runs;
    };
    auto widest = [](const QList<Run>& runs) {
        // An empty list gives 0, so callers check that there are runs before they compare widths.
        int width = 0;
        for (const Run& run : runs)
            width = std::max(width, run.width());
        return width;
    };

    struct Case { float position; int mode; const char* text; };
    // At 29.75 beats, 7 bars of 4 are complete and 1.75 beats, or 7 steps, have passed in the
    // eighth, hence 08:08.
    const Case cases[] = {
        {29.75f, TimeDisplayWidget::BarsAndSteps, "08:08"},
        {0.0f, TimeDisplayWidget::BarsAndSteps, "01:01"},
        {960.0f, TimeDisplayWidget::Time, "08:00.000"},
        {1599.0f, TimeDisplayWidget::Time, "13:19.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A click toggles between the two modes, so it is sent only when the display is not yet in
        // the one wanted. With the cases in this order that happens once at most after the first.
        if (display->mode() != c.mode)
            QTest::mouseClick(display, Qt::LeftButton);
        bar().doUpdate(c.position);
        // Settles that the right text is up before any pixel is measured; otherwise a wrong
        // position would look like a drawing error.
        ASSERT_EQ(display->text(), QString::fromLatin1(c.text));
        const QImage image = display->grab().toImage();
        // The colon is replaced because Windows does not allow it in a file name.
        QString name = QString::fromLatin1(c.text);
        image.save(QDir::current().filePath(QStringLiteral("position-%1.png").arg(name.replace(QLatin1Char(':'), QLatin1Char('-')))));
        // Inside the frame and below the caption.
        const QRect inside = display->contentsRect().adjusted(0, 20, 0, 0);
        // The ground's own gray level is the reference for finding unlit segments, which are only
        // slightly darker than it.
        const int ground = qGray(display->palette().color(display->backgroundRole()).rgb());

        // The fixed limit of 64 picks out the dark, lit segments and passes over the faint unlit
        // ones.
        const QList<Run> lit = runsDarkerThan(image, inside, 64);
        ASSERT_FALSE(lit.isEmpty());
        // Being strictly below right() - 1 leaves at least two clear columns between the last
        // digit and the edge.
        EXPECT_LT(lit.last().right, inside.right() - 1) << "the last digit touches the frame";
        // A 0 or an 8 lights the segments on both sides: the last one is as wide as the widest.
        const char last = c.text[std::strlen(c.text) - 1];
        // Other digits prove nothing here: a 1 lights only one side and is narrow even when whole,
        // so 01:01 skips this check.
        if (last == '0' || last == '8') {
            EXPECT_EQ(lit.last().width(), widest(lit)) << "the last digit is cut";
        }

        // Lit or not, every cell of the text shows a whole digit (give or take the pixel of the segments'
        // shading), and the last cell is the one of the last lit digit.
        const QList<Run> drawn = runsDarkerThan(image, inside, ground - 6);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_GE(drawn.last().width(), widest(drawn) - 1) << "the last cell does not show a whole digit";
        // If the last cell were cut off or pushed out of the frame, its right end would part from
        // that of the lit digit.
        EXPECT_NEAR(drawn.last().right, lit.last().right, 1);
    }
}

// The "B:S" caption is faint but must read on whatever ground the display has.
TEST_F(TransportTest, TheCaptionReadsOnTheDisplaysGround)
{
    TimeDisplayWidget* display = bar().positionDisplay();
    // Besides the display's own ground the list runs from white to black. The middle tones are the
    // hard ones, since neither light nor dark text stands far from them.
    const QColor grounds[] = {display->palette().color(display->backgroundRole()), QColor(0xef, 0xef, 0xef),
                              QColor(128, 128, 128), QColor(100, 110, 140), QColor(32, 32, 32), Qt::black, Qt::white};
    for (const QColor& ground : grounds) {
        SCOPED_TRACE(ground.name().toStdString());
        // Works on a copy of the palette, which has no effect until it is set again. The caption
        // colour is read afterwards and must follow the new ground.
        QPalette palette = display->palette();
        palette.setColor(display->backgroundRole(), ground);
        display->setPalette(palette);
        EXPECT_GE(TextContrast::ratio(display->captionColor(), ground), TextContrast::kReadable);
        EXPECT_NE(display->captionColor(), ground);
    }
}

TEST_F(TransportTest, ClickOnThePositionDisplaySwitchesBetweenBarsAndTime)
{
    project().setTempo(120);
    // 60 beats are 15 full bars of 4, so the display stands at the first step of bar 16; at tempo
    // 120 they last 30 seconds.
    bar().doUpdate(60.0f);
    TimeDisplayWidget* display = bar().positionDisplay();
    EXPECT_EQ(display->text(), QStringLiteral("16:01"));
    // The description has to change along with the text, or a screen reader would announce an old
    // position.
    EXPECT_EQ(display->accessibleDescription(), QStringLiteral("16:01"));

    QTest::mouseClick(display, Qt::LeftButton);
    EXPECT_EQ(display->text(), QStringLiteral("00:30.000"));
    EXPECT_EQ(display->accessibleDescription(), QStringLiteral("00:30.000"));
    // The right button switches as well, which brings the display back to bars.
    QTest::mouseClick(display, Qt::RightButton);
    EXPECT_EQ(display->text(), QStringLiteral("16:01"));
}

TEST_F(TransportTest, SeekBarReportsLeftClicksAsAFractionOfItsWidth)
{
    bar().show();
    SeekWidget* seek = bar().seekWidget();
    // Listens to the bar, not to the seek widget, so the test also covers the passing on of the
    // click.
    QSignalSpy clicked(&bar(), &TopWidget::seekClicked);

    // The other buttons are tried first, at the same spot, so the count of 0 can only mean that
    // they were ignored.
    QTest::mouseClick(seek, Qt::RightButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
    QTest::mouseClick(seek, Qt::MiddleButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    // Half of an odd width is rounded down to a whole pixel, so the fraction may be off by up to
    // one pixel's share of the width.
    EXPECT_NEAR(clicked.at(0).at(0).toFloat(), 0.5f, 1.0f / float(seek->width()));
    // The press seeks; it does not drag the handle.
    EXPECT_EQ(seek->value(), 0);
}

TEST_F(TransportTest, SeekLengthFollowsTheModeAndTheTimeSignature)
{
    struct Case {
        const char* what;
        Project::PlayMode mode;
        int beatsPerBar;
        float patternBeats; // < 0: no pattern
        bool placed;
        float length;
    };
    // Lengths round up to whole bars: 10 beats in bars of 4 give 12, 5 beats give 8, and exactly 8
    // stay 8. Without a pattern one bar is the length, and 0 beats per bar counts as 1, which
    // gives 1. A pattern without notes has length 0, unlike no pattern at all.
    const Case cases[] = {
        {"song of 10 beats in bars of 4", Project::SONG, 4, 10.0f, true, 12.0f},
        {"song of exactly two bars", Project::SONG, 4, 8.0f, true, 8.0f},
        {"song with an empty playlist", Project::SONG, 4, 10.0f, false, 0.0f},
        {"no patterns, bars of 3", Project::PATTERN, 3, -1.0f, false, 3.0f},
        {"front pattern of 5 beats", Project::PATTERN, 4, 5.0f, false, 8.0f},
        {"front pattern without notes", Project::PATTERN, 4, 0.0f, false, 0.0f},
        {"damaged time signature", Project::PATTERN, 0, -1.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new project for each case keeps patterns and playlist entries from piling up.
        Project song;
        song.setPlayMode(c.mode);
        song.setBeatsPerBar(c.beatsPerBar);
        // Three cases: a positive length adds a note of that length, exactly 0 only makes the
        // empty pattern exist, and a negative length leaves the project without patterns.
        if (c.patternBeats > 0.0f)
            addPatternOfLength(song, c.patternBeats);
        else if (c.patternBeats == 0.0f)
            song.getPattern(0);
        if (c.placed)
            song.playlist().addItem(0.0f, 0);
        EXPECT_FLOAT_EQ(SeekWidget::playLength(song), c.length);
    }
}

TEST_F(TransportTest, SeekBarShowsThePositionWithinWhatPlays)
{
    project().setPlayMode(Project::PATTERN);
    project().setBeatsPerBar(4);
    addPatternOfLength(project(), 8.0f);
    bar().doUpdate(4.0f);
    // Beat 4 of 8 is one half, and half of a range that ends at 99 is 49.5, cut to 49.
    EXPECT_EQ(bar().seekWidget()->value(), 49);

    // Nothing to measure against: the handle rests at the start.
    project().setPlayMode(Project::SONG);
    bar().doUpdate(4.0f);
    EXPECT_EQ(bar().seekWidget()->value(), 0);
}

TEST_F(TransportTest, ShowingTheProjectEmitsNothingWhileSetPlayModeDoes)
{
    project().setTempo(140);
    project().setBeatsPerBar(3);
    project().setFrontPattern(4);
    project().setPlayMode(Project::SONG);
    // The spies are set up before the bar is refreshed, so a signal sent while the controls take
    // their new values would be counted.
    QSignalSpy pattern(&bar(), &TopWidget::patternChanged);
    QSignalSpy tempo(&bar(), &TopWidget::tempoChanged);
    QSignalSpy beats(&bar(), &TopWidget::beatsPerBarChanged);
    QSignalSpy mode(&bar(), &TopWidget::playModeChanged);

    bar().doUpdate(0.0f);
    bar().updateFromProject(project());
    // The project counts patterns from 0 while the box shows them from 1, so front pattern 4
    // appears as 5.
    EXPECT_EQ(child<QSpinBox>("patSpinBox")->value(), 5);
    EXPECT_EQ(child<QSpinBox>("tempoSpinBox")->value(), 140);
    EXPECT_EQ(child<QSpinBox>("beatsPerBarSpinBox")->value(), 3);
    EXPECT_TRUE(child<QRadioButton>("songRadioButton")->isChecked());
    EXPECT_EQ(pattern.count() + tempo.count() + beats.count() + mode.count(), 0);

    // Unlike the refresh above, this call has to report the change, and exactly once.
    bar().setPlayMode(Project::PATTERN);
    EXPECT_TRUE(child<QRadioButton>("patRadioButton")->isChecked());
    ASSERT_EQ(mode.count(), 1);
    EXPECT_EQ(mode.at(0).at(0).value<Project::PlayMode>(), Project::PATTERN);
}

TEST_F(TransportTest, ControlsEmitWhatTheUserChose)
{
    bar().show();
    QSignalSpy pattern(&bar(), &TopWidget::patternChanged);
    QSignalSpy tempo(&bar(), &TopWidget::tempoChanged);
    QSignalSpy beats(&bar(), &TopWidget::beatsPerBarChanged);
    QSignalSpy mode(&bar(), &TopWidget::playModeChanged);

    // The box starts at 1, and the signal carries the number shown, 2, not the project's index.
    child<QSpinBox>("patSpinBox")->stepUp();
    child<QSpinBox>("tempoSpinBox")->setValue(150);
    child<QSpinBox>("beatsPerBarSpinBox")->setValue(3);
    // Choosing one radio button also unchecks the other, yet a single mode signal is expected for
    // the pair.
    QTest::mouseClick(child<QRadioButton>("songRadioButton"), Qt::LeftButton);

    ASSERT_EQ(pattern.count(), 1);
    EXPECT_EQ(pattern.at(0).at(0).toInt(), 2);
    ASSERT_EQ(tempo.count(), 1);
    EXPECT_EQ(tempo.at(0).at(0).toInt(), 150);
    ASSERT_EQ(beats.count(), 1);
    EXPECT_EQ(beats.at(0).at(0).toInt(), 3);
    ASSERT_EQ(mode.count(), 1);
    EXPECT_EQ(mode.at(0).at(0).value<Project::PlayMode>(), Project::SONG);
}

TEST_F(TransportTest, PlayTogglesToPauseAndStopResetsBothButtons)
{
    bar().show();
    auto* play = child<QPushButton>("playButton");
    auto* stop = child<QPushButton>("stopButton");
    auto* record = child<QPushButton>("recordButton");
    QSignalSpy played(&bar(), &TopWidget::play);
    QSignalSpy paused(&bar(), &TopWidget::pause);
    QSignalSpy stopped(&bar(), &TopWidget::stop);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop"));
    EXPECT_EQ(record->accessibleName(), QStringLiteral("Record"));

    // Record goes down before play, because the play signal carries a flag that is expected to be
    // true here.
    QTest::mouseClick(record, Qt::LeftButton);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(played.count(), 1);
    EXPECT_TRUE(played.at(0).at(0).toBool());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));

    // The same button now acts as pause, so a second click must not send another play signal.
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));

    // Starts playback again so that stop meets a playing bar with record still down and has both
    // buttons to reset.
    QTest::mouseClick(play, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(bar().isPlaying());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
}

TEST_F(TransportTest, TheEndOfASongResetsPlayButLeavesRecord)
{
    bar().show();
    auto* play = child<QPushButton>("playButton");
    auto* record = child<QPushButton>("recordButton");
    QTest::mouseClick(record, Qt::LeftButton);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(bar().isPlaying());

    // The device of a later set-up ends the song: the bar hears it through the application.
    app->setupVellophone();
    // The bar was built by the first child() call, before setupVellophone() ran, so a connection
    // made then to a device alone would miss this signal.
    Q_EMIT app->vellophone()->stopped();
    EXPECT_FALSE(bar().isPlaying());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
    // This is where the end of a song differs from the stop button, which releases record too.
    EXPECT_TRUE(record->isChecked());
}

TEST_F(TransportTest, MIDIDevicesFillTheChoiceAndEnableThePads)
{
    {
        // Lives in a block of its own so that this bar is gone before the MIDI input beneath it is
        // replaced.
        TopWidget none(nullptr, app.get());
        EXPECT_EQ(none.findChild<QComboBox*>(QStringLiteral("deviceComboBox"))->count(), 0);
        EXPECT_FALSE(none.findChild<QPushButton*>(QStringLiteral("padsButton"))->isEnabled());
    }
    // The order matters: the old input goes first, then the new backend is set with its devices
    // already added, and only then does init() look for an input to open.
    MIDIInput::destroy();
    auto* keyboard = new FakeMIDIBackend;
    // The output port comes first on purpose: a list that took every device would have two
    // entries, and its first would be the wrong one.
    keyboard->addDevice(QStringLiteral("Out Port"), false);
    keyboard->addDevice(QStringLiteral("Keys"), true);
    MIDIInput::setBackend(keyboard);
    // The main window starts the input, which opens the first input device.
    MIDIInput::instance()->init();
    TopWidget one(nullptr, app.get());
    auto* devices = one.findChild<QComboBox*>(QStringLiteral("deviceComboBox"));
    ASSERT_EQ(devices->count(), 1);
    EXPECT_EQ(devices->itemText(0), QStringLiteral("Keys"));
    EXPECT_EQ(devices->currentIndex(), 0);
    EXPECT_TRUE(one.findChild<QPushButton*>(QStringLiteral("padsButton"))->isEnabled());
}

TEST_F(TransportTest, UploadButtonBelongsToADirectLinkWithTheApexDirectProfile)
{
    namespace Keys = Vellophone_Studio;
    struct Case {
        const char* device;
        int quantity;
        const char* first;
        const char* second;
        bool shown;
    };
    // The second link counts only when two are configured: rows four and five differ in nothing
    // but the quantity, and only the one with 2 shows the button. The last row has a direct link
    // but another device, so the button stays hidden.
    const Case cases[] = {
        {"apex", 1, "emulator", "emulator", false},
        {"apexDirect", 1, "emulator", "emulator", false},
        {"apexDirect", 1, "vellophoneDirect", "emulator", true},
        {"apexDirect", 2, "emulator", "vellophoneDirect", true},
        {"apexDirect", 1, "emulator", "vellophoneDirect", false},
        {"lumenDirect", 1, "vellophoneDirect", "emulator", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.quantity << " " << c.first << " " << c.second);
        QSettings settings = store();
        settings.setValue(Keys::DeviceKey, QString::fromLatin1(c.device));
        settings.setValue(Keys::NumberOfVellophonesKey, c.quantity);
        settings.setValue(Keys::Vellophone1Key, QString::fromLatin1(c.first));
        settings.setValue(Keys::Vellophone2Key, QString::fromLatin1(c.second));
        // Writes the values out before the bar is built, so that they are there to be read through
        // another QSettings object.
        settings.sync();
        // Each case needs a new bar that starts from the settings just stored. The local name
        // hides the fixture's bar() here.
        TopWidget bar(nullptr, app.get());
        // The bar is never shown, so isVisible() would be false for every child; isHidden() tells
        // whether the button itself was hidden.
        EXPECT_EQ(!bar.findChild<QPushButton*>(QStringLiteral("uploadButton"))->isHidden(), c.shown);
        EXPECT_EQ(!bar.findChild<QFrame*>(QStringLiteral("uploadLine"))->isHidden(), c.shown);
    }
}
