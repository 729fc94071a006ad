#pragma once

class EditContext;
class ProjectWindow;
class QWidget;

// What makes the main window's "AI Songmaker" window. The window links libtorch, so the main window does
// not know it: a program that has it installs this as the main window's songmaker factory, before the main
// window is built.
namespace SongMakerTool {

// A new songmaker window in parent, writing into the context's project through window.
QWidget* make(QWidget* parent, EditContext* context, ProjectWindow* window);

} // namespace SongMakerTool
