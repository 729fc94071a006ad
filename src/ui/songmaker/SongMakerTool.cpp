#include "ui/songmaker/SongMakerTool.h"

#include "ui/main/MainWindow.h"
#include "ui/songmaker/SongMakerDialog.h"

namespace SongMakerTool {

void install()
{
    MainWindow::setSongMakerFactory([](MainWindow* window) -> QWidget* { return new SongMakerDialog(window); });
}

} // namespace SongMakerTool
