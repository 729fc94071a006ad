#pragma once

// Makes the main window's "AI Songmaker" action open the songmaker window. The window links libtorch, so
// the main window does not know it: a program that has it installs it once, before the main window is built.
namespace SongMakerTool {

void install();

} // namespace SongMakerTool
