#pragma once

#include "model/Project.h"

class Application;
class QString;

// What a tool window asks of the window that holds the open project beyond the edit commands (those go
// through its CommandHost): the application, saving, replacing the project by a template, the play mode.
// The main window implements it and hands it to the tools that need it when it makes them.
class ProjectWindow
{
public:
    virtual ~ProjectWindow() = default;

    virtual Application* app() const = 0;
    // As the "Save" action: a cancelled or failed save leaves the undo stack unclean.
    virtual void saveTriggered() = 0;
    // Replaces the project by the one in the resource; false (project kept) when it does not decode.
    virtual bool loadTemplate(const QString& resourcePath) = 0;
    // An undoable change of the play mode, as the transport's mode buttons make.
    virtual void setPlayMode(Project::PlayMode mode) = 0;
};
