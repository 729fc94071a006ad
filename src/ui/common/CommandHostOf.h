#pragma once

class Application;
class CommandHost;
class QWidget;

// The command host edits are pushed with: the program's main window. Editors below the main window's
// folder find it here, without its header.

// The application's main window; null while the application (or its window) is missing.
CommandHost* commandHostOf(Application* application);

// The main window that holds the editor (its parents), or else the one window of the program that is a
// host. Looked up when a command is made, since an editor gets its sub-window (and so its way to the main
// window) after it is built.
CommandHost* commandHostOf(const QWidget* editor);
