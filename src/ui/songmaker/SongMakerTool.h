#pragma once

class QWidget;

// What makes the main window's "AI Songmaker" window. The window links libtorch, so the main window does
// not know it: a program that has it installs this as the main window's songmaker factory, before the main
// window is built.
namespace SongMakerTool {

// A new songmaker window; the main window is its parent and the project it writes into.
QWidget* make(QWidget* mainWindow);

} // namespace SongMakerTool
