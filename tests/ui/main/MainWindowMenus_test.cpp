// The menu bar as a user walks it: titles, shortcuts and sections in their places; entries of tools this
// build has are enabled, the others present and disabled.
#include "WindowTest.h"

#include <QMenu>
#include <QMenuBar>

namespace {

// Walks every menu under the window's menu bar and compares what it finds with two tables. walk()
// turns a menu into lines, depth first, and fills a map from each entry's path to its action; one
// test compares the lines with the whole expected order, the other looks up single paths in the
// map and checks shortcut and enabled state. The paths are the link between them, so a changed
// title, ampersand or submenu can break both tables. Neither test shows the window first, so the
// menus have to be complete before that.
struct Entry {
    const char* path;     // menu titles and the entry's text, joined by " > "
    QKeySequence shortcut;
    bool enabled;
};

// "--" is a separator, "## text" a section.
QStringList walk(const QMenu* menu, const QString& prefix, QMap<QString, const QAction*>* actions)
{
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // A separator with text is a section heading. It takes the prefix too but stays out of
            // the map, and it adds nothing to a path: the entries below it are named by their
            // menus alone.
            lines << prefix + (action->text().isEmpty() ? QStringLiteral("--") : QStringLiteral("## ") + action->text());
            continue;
        }
        const QString path = prefix + action->text();
        lines << path;
        // The same path met twice keeps the later action: FM under From template stands in both
        // sections, and the map ends with the OPL one. An entry to be looked up by path therefore
        // needs one of its own, as FM + PSG has.
        actions->insert(path, action);
        if (action->menu())
            lines << walk(action->menu(), path + QStringLiteral(" > "), actions);
    }
    return lines;
}

} // namespace

class MainWindowMenusTest : public WindowTest
{
};

TEST_F(MainWindowMenusTest, MenusHoldTheirEntriesInOrder)
{
    QMap<QString, const QAction*> actions;
    QStringList lines;
    for (const QAction* title : window().menuBar()->actions())
        lines << title->text() << walk(title->menu(), title->text() + QStringLiteral(" > "), &actions);

    const QStringList expected = {
        "&File",
        "&File > &New",
        "&File > &New > &Empty project",
        "&File > &New > From &template",
        "&File > &New > From &template > ## OPN (Vellophone Apex, Kestrel)",
        "&File > &New > From &template > PSG (Tone + Noise)",
        "&File > &New > From &template > FM",
        "&File > &New > From &template > FM + PSG",
        "&File > &New > From &template > ## OPL (Vellophone Lumen)",
        "&File > &New > From &template > SSG (Tone + Noise)",
        "&File > &New > From &template > FM",
        "&File > &New > From &template > FM + SSG",
        "&File > &New > From &template > FM + Rhythm",
        "&File > &New > From &template > FM + Rhythm + SSG",
        "&File > --",
        "&File > &Open",
        "&File > &Save",
        "&File > Save &as",
        "&File > --",
        "&File > &Publish",
        "&File > &Render",
        "&File > --",
        "&File > Project &Info",
        "&File > --",
        "&File > E&xit",
        "&Edit",
        "&Edit > &Undo",
        "&Edit > &Redo",
        "&Edit > --",
        "&Edit > &Globals",
        "&Edit > &Globals > &FM",
        "&Edit > &Globals > &SSG",
        "&Edit > &Globals > &Melody",
        "&Edit > &Globals > &PCM",
        "&Edit > &Settings",
        "&Edit > --",
        "&Edit > S&tyles",
        "&View",
        "&View > C&hannels",
        "&View > &Playlist",
        "&View > &Composer",
        "&Tools",
        "&Tools > &Import FM Patches",
        "&Tools > &Import FM Patches > OPN (Vellophone Apex, Kestrel)",
        "&Tools > &Import FM Patches > OPL (Vellophone Lumen)",
        "&Tools > &Media Player",
        "&Tools > &ROM Builder",
        "&Tools > AI &Songmaker",
    };
    // Compared as one list, so an entry that is missing, extra or out of place fails, not just a
    // wrong text.
    EXPECT_EQ(lines, expected);
    // A native menu bar would be drawn by the desktop outside the window, as on macOS.
    EXPECT_FALSE(window().menuBar()->isNativeMenuBar());
}

TEST_F(MainWindowMenusTest, ShortcutsAndEnabledEntries)
{
    QMap<QString, const QAction*> actions;
    for (const QAction* title : window().menuBar()->actions())
        walk(title->menu(), title->text() + QStringLiteral(" > "), &actions);

    const QKeySequence none;
    // Takes the platform's first binding, the one QAction::shortcut() returns. Where the platform
    // has none, value(0) gives an empty sequence, and the entry is expected to have no shortcut.
    auto standard = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key).value(0); };
    // Undo and Redo are disabled because nothing has been edited yet.
    const Entry entries[] = {
        {"&File > &New > &Empty project", none, true},
        {"&File > &New > From &template > PSG (Tone + Noise)", standard(QKeySequence::New), true},
        {"&File > &New > From &template > FM + PSG", none, true},
        {"&File > &New > From &template > FM + Rhythm + SSG", none, true},
        {"&File > &Open", standard(QKeySequence::Open), true},
        {"&File > &Save", standard(QKeySequence::Save), true},
        {"&File > Save &as", standard(QKeySequence::SaveAs), true},
        {"&File > &Publish", none, true},
        {"&File > &Render", none, true},
        {"&File > Project &Info", none, true},
        {"&File > E&xit", standard(QKeySequence::Quit), true},
        {"&Edit > &Undo", standard(QKeySequence::Undo), false},
        {"&Edit > &Redo", standard(QKeySequence::Redo), false},
        {"&Edit > &Globals > &FM", none, true},
        {"&Edit > &Globals > &SSG", none, true},
        {"&Edit > &Globals > &Melody", none, true},
        {"&Edit > &Globals > &PCM", none, true},
        {"&Edit > &Settings", none, true},
        {"&Edit > S&tyles", none, true},
        {"&View > C&hannels", none, true},
        {"&View > &Playlist", none, true},
        {"&View > &Composer", none, true},
        {"&Tools > &Import FM Patches > OPN (Vellophone Apex, Kestrel)", none, true},
        {"&Tools > &Import FM Patches > OPL (Vellophone Lumen)", none, true},
        {"&Tools > &Media Player", none, true},
        {"&Tools > &ROM Builder", none, true},
        {"&Tools > AI &Songmaker", QKeySequence(QStringLiteral("Alt+S")), true},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.path);
        const QAction* action = actions.value(QString::fromUtf8(entry.path));
        // A path that is not in the map gives null; stopping here keeps the checks below from
        // using it.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), entry.shortcut);
        EXPECT_EQ(action->isEnabled(), entry.enabled);
    }
}
