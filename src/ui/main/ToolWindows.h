// The main window's tool windows: each exists at most once, in a delete-on-close sub-window of the editor
// area, and opening it again activates it. The registry keeps per tool how it is made, how its sub-window
// is sized and, while it is open, its sub-window and widget.
#ifndef TOOLWINDOWS_H
#define TOOLWINDOWS_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class MdiArea;
class MdiSubWindow;
class QAction;
class QWidget;

class ToolWindows : public QObject
{
    Q_OBJECT

public:
    // In the order in which the window closes them when it goes; the last two, the songmaker and the
    // information screen, are left to the editor area, which deletes them with itself.
    enum Tool {
        Channels,
        Playlist,
        Settings,
        ProjectInfo,
        Styles,
        OPNImport,
        OPLImport,
        Player,
        FMGlobals,
        SSGGlobals,
        MelodyGlobals,
        Composer,
        PCMGlobals,
        ROMBuilder,
        SongMaker,
        ProjectInfoScreen,
        ToolCount
    };

    enum class SizeRule {
        None,
        MinimumSize,
        FixedSize,
        // Fixed in the sub-window view; in tabs the tool fills the area.
        FixedSizeInWindows,
        // Starts at its smallest and may grow.
        MinimumSizeHint,
    };

    using Opened = std::function<void(QWidget* widget, MdiSubWindow* subWindow)>;
    struct Spec {
        Spec() = default;
        Spec(std::function<QWidget*()> make, SizeRule sizeRule = SizeRule::None, QString title = QString(),
             bool titleFromWidget = false, Opened opened = Opened())
            : make(std::move(make))
            , sizeRule(sizeRule)
            , title(std::move(title))
            , titleFromWidget(titleFromWidget)
            , opened(std::move(opened))
        {
        }
        // Makes the tool's widget; null when it cannot be made (nothing opens then).
        std::function<QWidget*()> make;
        SizeRule sizeRule = SizeRule::None;
        // The sub-window's title; empty for none of its own.
        QString title;
        // The widget's own title becomes the sub-window's.
        bool titleFromWidget = false;
        // Wiring that needs the sub-window, run once it is shown.
        Opened opened;
    };

    explicit ToolWindows(QObject* parent);

    // The area new sub-windows open in; the window replaces it on a change of view mode.
    void setArea(MdiArea* area) { mdiArea = area; }
    // The action, when given, opens the tool.
    void add(Tool tool, QAction* action, Spec spec);

    // Activates the tool's sub-window when it is open, else makes the tool and shows it. The sub-window, or
    // null when the tool could not be made.
    MdiSubWindow* open(Tool tool);
    // Null while closed. A sub-window whose widget refuses to close is forgotten all the same: the
    // next open makes a new one.
    MdiSubWindow* subWindow(Tool tool) const;
    // The tool's widget while its sub-window is open, else null.
    QWidget* widget(Tool tool) const;
    template <typename T>
    T* get(Tool tool) const
    {
        return qobject_cast<T*>(widget(tool));
    }
    // Closes the tool's sub-window when it is open.
    void close(Tool tool);
    // Closes, in the order of the list, each open sub-window; one still listed after its close (it was not
    // let go) is deleted.
    void closeAll(std::initializer_list<Tool> order);

private:
    struct Entry {
        Spec spec;
        QPointer<MdiSubWindow> subWindow;
        QPointer<QWidget> widget;
    };
    void forget(Tool tool, const MdiSubWindow* closing);

    MdiArea* mdiArea = nullptr;
    Entry entries[ToolCount];
};

#endif
