/*
 * Checks the title card that shows a project's information. The card gets a Project::Info when it
 * is built and fills its labels from it; an empty game and empty notes are hidden, and the notes
 * are turned from Markdown into HTML. The tests prepare the information, build the card with
 * make() and read the labels.
 */
#include "support/SettingsTestSupport.h"

#include "model/Project.h"
#include "ui/settings/ProjectInfoScreenDialog.h"

#include <QDate>
#include <QLabel>

namespace {

class InfoScreenTest : public SettingsTest
{
protected:
    void make(const Project::Info& info) { screen = std::make_unique<ProjectInfoScreenDialog>(nullptr, info); }
    QLabel* label(const char* name) const { return screen->findChild<QLabel*>(name); }
    // Looks for a plain QWidget, since "line" need not be a label, and uses isHidden because most
    // tests do not show the card.
    bool shown(const char* name) const { return !screen->findChild<QWidget*>(name)->isHidden(); }

    std::unique_ptr<ProjectInfoScreenDialog> screen;
};

TEST_F(InfoScreenTest, ShowsTheCardOfTheProject)
{
    Project::Info info;
    info.setTitle("Green Hill");
    info.setGame("The Game");
    info.setAuthor("Composer");
    info.setReleaseDate(QDate(1991, 6, 23));
    info.setNotes("Written for *two* chips.");
    make(info);
    EXPECT_EQ(label("titleLabel")->text(), "Green Hill");
    EXPECT_EQ(label("gameLabel")->text(), "The Game");
    EXPECT_EQ(label("authorLabel")->text(), "by Composer");
    // Just the year of the release date reaches the card.
    EXPECT_EQ(label("yearLabel")->text(), "1991");
    EXPECT_EQ(label("titleLabel")->font().pointSize(), 24);
    EXPECT_EQ(label("yearLabel")->font().pointSize(), 12);
    for (const char* name : {"gameLabel", "line", "notesLabel"})
        EXPECT_TRUE(shown(name)) << name;
    EXPECT_TRUE(screen->windowTitle().isEmpty());
}

TEST_F(InfoScreenTest, EmptyGameAndNotesLeaveTitleAuthorAndYear)
{
    Project::Info info;
    info.setTitle("Untitled");
    // Sets an invalid date on purpose; its year() is 0.
    info.setReleaseDate(QDate());
    make(info);
    EXPECT_FALSE(shown("gameLabel"));
    EXPECT_FALSE(shown("line"));
    EXPECT_FALSE(shown("notesLabel"));
    EXPECT_TRUE(shown("titleLabel"));
    // An empty author still has its line; an invalid date is the year 0.
    EXPECT_EQ(label("authorLabel")->text(), "by ");
    EXPECT_EQ(label("yearLabel")->text(), "0");
}

TEST_F(InfoScreenTest, NotesAreFormattedAndLinksAreInert)
{
    Project::Info info;
    info.setNotes("Some *emphasis*, a [site](http://example.com) and\n\n- one\n- two\n");
    make(info);
    QLabel* notes = label("notesLabel");
    const QString html = notes->text();
    EXPECT_TRUE(html.contains("font-style:italic")) << html.toStdString();
    EXPECT_TRUE(html.contains("<li")) << html.toStdString();
    // The address stays in the HTML; the label's own settings are what keep a click from following
    // it.
    EXPECT_TRUE(html.contains("href=\"http://example.com\""));
    EXPECT_FALSE(notes->openExternalLinks());
    EXPECT_FALSE(notes->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

TEST_F(InfoScreenTest, NotesFromAFileLoadNothing)
{
    // Raw HTML and images would make the label read these; the device never ends.
    Project::Info info;
    // Three ways to name a file: a raw image tag, a Markdown image and a style sheet.
    info.setNotes("<img src=\"/dev/zero\"> and ![cover](/dev/zero) <style>body{background:url(/dev/zero)}</style>");
    make(info);
    screen->show();
    // Painting makes a label fetch its resources, so a file the text still named would be read
    // here.
    screen->grab();
    const QString html = label("notesLabel")->text();
    EXPECT_FALSE(html.contains("<img")) << html.toStdString();
    EXPECT_FALSE(html.contains("<style>body")) << html.toStdString();
    // The description of the Markdown image stays as text.
    EXPECT_TRUE(html.contains("cover"));
}

TEST_F(InfoScreenTest, LaterChangesLeaveTheCardAsItWas)
{
    Project project;
    project.info().setTitle("Before");
    // The labels are filled already, so a later edit of the project's info does not reach them.
    make(project.info());
    project.info().setTitle("After");
    EXPECT_EQ(label("titleLabel")->text(), "Before");
}

} // namespace
