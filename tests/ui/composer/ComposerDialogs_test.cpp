/*
 * Checks the texts, size limits and child widgets of the composer's instruments and
 * acknowledgements dialogs, each test building its dialog on the stack with no composer or main
 * window around it. Child widgets are found by object name, so renaming one in a form breaks these
 * tests. Tables of names and expected texts drive the loops. Two tests also save a picture of the
 * dialog, which no assertion reads back.
 */
#include "support/ComposerTest.h"

#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerChannelSelector.h"
#include "ui/composer/ComposerInstrumentsDialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

class ComposerDialogsTest : public ComposerTest
{
};

// Where screenshots for a person to look at go.
QString shotPath(const QString& name)
{
    return QDir::current().absoluteFilePath(name);
}

} // namespace

TEST_F(ComposerDialogsTest, InstrumentsDialogHasATabPerChannelTypeStartingAtTone)
{
    ComposerInstrumentsDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Instruments"));
    EXPECT_EQ(dialog.minimumSize(), QSize(680, 545));
    // A request below the minimum size is raised to it, so 100 x 100 ends as 680 x 545.
    dialog.resize(100, 100);
    EXPECT_EQ(dialog.size(), QSize(680, 545));

    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Index i joins a tab, its title and the selector inside it; a new tab needs an entry in both
    // arrays, a new count and a new loop bound.
    const char* const titles[] = {"Tone", "Noise", "FM", "SSG", "Melody", "Rhythm", "PCM"};
    const char* const selectors[] = {"toneSelector",   "noiseSelector",  "fmSelector", "ssgSelector",
                                     "melodySelector", "rhythmSelector", "pcmSelector"};
    ASSERT_EQ(tabs->count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(tabs->tabText(i), QLatin1String(titles[i]));
        // Searched from the page and not from the dialog, so a selector placed on the wrong tab is
        // not found.
        auto* selector = tabs->widget(i)->findChild<ComposerChannelSelector*>(QLatin1String(selectors[i]));
        ASSERT_NE(selector, nullptr);
        // Both lists have nothing to show.
        const auto tables = selector->findChildren<QTableView*>();
        ASSERT_EQ(tables.size(), 2);
        // A table without a model counts as zero rows, so a view with no model and one with an
        // empty model both pass.
        for (const QTableView* table : tables)
            EXPECT_EQ(table->model() ? table->model()->rowCount() : 0, 0);
    }
    dialog.grab().save(shotPath(QStringLiteral("composer_instruments.png")));
}

TEST_F(ComposerDialogsTest, ButtonsChangeNothing)
{
    ComposerInstrumentsDialog dialog;
    dialog.show();
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    // FM is tab 2, away from the starting tab 0, so a button that reset the tab would show up in
    // the index check.
    tabs->setCurrentIndex(2);
    const char* const buttons[] = {"okButton", "cancelButton"};
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Accepting or rejecting a QDialog hides it, so staying visible shows that neither
        // happened.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(tabs->currentIndex(), 2);
    }
    auto* selector = dialog.findChild<ComposerChannelSelector*>(QStringLiteral("fmSelector"));
    for (const char* name : {"addButton", "configChannelButton"}) {
        SCOPED_TRACE(name);
        // Looked up inside the FM selector: all seven tabs hold a selector of the same class, and
        // a search from the dialog could return another tab's button.
        auto* button = selector->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
    }
    for (const QTableView* table : selector->findChildren<QTableView*>())
        EXPECT_EQ(table->model() ? table->model()->rowCount() : 0, 0);
}

TEST_F(ComposerDialogsTest, AcknowledgementsCreditTheProgramsOwnSymbolsAndTheFont)
{
    ComposerAckDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Acknowledgements"));
    EXPECT_EQ(dialog.minimumSize(), QSize(644, 480));
    EXPECT_EQ(dialog.maximumSize(), QSize(647, 506));

    // An object name and the text its label must show. The names don't always match the text:
    // restsLabel_2 is the Dynamics heading and wholeRestLabel_2 the Mezzo entry.
    struct LabelCase {
        const char* name;
        const char* first;
    };
    const LabelCase headings[] = {{"clefsLabel", "Clefs"}, {"accLabel", "Accidentals"}, {"restsLabel_2", "Dynamics"},
                                  {"notesLabel", "Notes"}, {"restsLabel", "Rests"}};
    for (const LabelCase& c : headings) {
        SCOPED_TRACE(c.name);
        auto* label = dialog.findChild<QLabel*>(QLatin1String(c.name));
        ASSERT_NE(label, nullptr);
        // The headings carry markup, so the title is looked for inside the text; the plain entries
        // further down are compared whole.
        EXPECT_TRUE(label->text().contains(QLatin1String(c.first)));
        EXPECT_TRUE(label->text().contains(QLatin1String("font-weight:700")));
        EXPECT_GE(label->height(), 24);
    }
    const LabelCase entries[] = {
        {"trebleLabel", "Treble Clef"},          {"bassLabel", "Bass Clef"},
        {"sharpLabel", "Sharp"},                 {"flatLabel", "Flat"},
        {"wholeRestLabel_2", "Mezzo"},           {"halfRestLabel_2", "Piano"},
        {"quarterRestLabel_2", "Forte"},         {"wholeNoteLabel", "Whole Note"},
        {"halfNoteLabel", "Half Note"},          {"quarterNoteLabel", "Quarter Note"},
        {"eighthNoteLabel", "Eighth Note"},      {"sixtnthNoteLabel", "Sixteenth Note"},
        {"sixtnthNoteLabel_2", "Beamed Eighth Notes"}, {"sixtnthNoteLabel_3", "Beamed Sixteenth Notes"},
        {"wholeRestLabel", "Whole Rest"},        {"halfRestLabel", "Half Rest"},
        {"quarterRestLabel", "Quarter Rest"},    {"eigthRestLabel", "Eighth Rest"},
        {"sixtnthRestLabel", "Sixteenth Rest"},
    };
    for (const LabelCase& c : entries) {
        SCOPED_TRACE(c.name);
        auto* label = dialog.findChild<QLabel*>(QLatin1String(c.name));
        ASSERT_NE(label, nullptr);
        // The symbol's name, then who drew it: this program's own icon set.
        EXPECT_EQ(label->text(), QString::fromLatin1(c.first) + QStringLiteral("\nVellophone Studio"));
        EXPECT_GE(label->height(), 48);
    }
    for (const char* name : {"iconCreditLabel", "fontCreditLabel"}) {
        SCOPED_TRACE(name);
        auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QLatin1String("#1f9b5d")));
        EXPECT_FALSE(label->openExternalLinks());
    }
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("iconCreditLabel"))->text().contains("Vellophone Studio"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("fontCreditLabel"))->text().contains("DejaVu Sans"));
    dialog.grab().save(shotPath(QStringLiteral("composer_acknowledgements.png")));
}
