// The main window's project files: the templates, open, save, drops and the question before the project
// goes; and what hands the project to the outside world: publish, render to VGM and the PCM upload.
#ifndef PROJECTFILES_H
#define PROJECTFILES_H

#include "device/CompileService.h"
#include "model/Project.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Application;
class MainWindow;
class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;

class ProjectFiles : public QObject
{
    Q_OBJECT

public:
    // The New entries, in the order of the menu.
    enum Template { Empty, PSG, FM4, FM4PSG, SSG, FM2, FM2SSG, FM2Rhythm, FM2RhythmSSG, TemplateCount };

    ProjectFiles(MainWindow& window, Application* app);
    ~ProjectFiles() override;

    // Fills the "From template" menu with its two sections; the empty project has the form's own entry.
    void addTemplateActions(QMenu* menu, QAction* emptyProject);
    QAction* templateAction(Template entry) const;

    // A template as the New entries load it: after the question about a modified project.
    bool newFromTemplate(Template entry);
    // Replaces the project by the one in the resource without asking; false (status "error decoding file",
    // project kept) when it does not decode.
    bool loadTemplate(const QString& resourcePath);
    // The whole load sequence of a project file. The file is decoded first: only a project that decodes
    // replaces the open one with its windows, history and title, and a modified one only after the
    // question; otherwise nothing changes and the result is false (the status shows the decoder's error).
    bool load(const QString& path);
    // The window's title names the project's file and marks unsaved changes.
    void updateWindowTitle();

    void openTriggered();
    void saveTriggered();
    void saveAsTriggered();
    void publishTriggered();
    void renderTriggered();
    void uploadPCM();

    void dragEnterEvent(QDragEnterEvent* event);
    void dropEvent(QDropEvent* event);
    // The window may close once the project is saved or let go.
    void closeEvent(QCloseEvent* event);

private:
    // The load sequence around decode(), which gives the project or throws the decoder's error: see load().
    // With askFirst, a modified project is replaced only after the question closing asks (Save, Discard,
    // Cancel); Cancel, or a Save that is cancelled or fails, changes nothing and gives false. The new
    // project starts at its beginning.
    bool replaceProject(const std::function<Project()>& decode, bool askFirst);
    // True when the project may go: it is unchanged, or the user saved it or let the changes go.
    bool mayReplaceProject();
    // Writes the project whole or not at all; reports "Saved %1." or "Could not save %1: <reason>".
    bool saveProject(const QString& path);
    // Worker threads: they read only their own snapshot and report to the window by queued calls.
    static void render(MainWindow* window, CompileService::Job& job, const QString& path);
    static void upload(MainWindow* window, CompileService::Job& job);
    // Queued onto the GUI thread from a worker.
    static void postStatus(MainWindow* window, const QString& text);

    MainWindow& mainWindow;
    Application* app;
    // The template entries but the empty project's, which the form has: no parent, as the menu only shows them.
    std::vector<std::unique_ptr<QAction>> templateActions;
};

#endif
