#include "ui/songmaker/SongMakerTool.h"

#include "ui/songmaker/SongMakerDialog.h"

namespace SongMakerTool {

QWidget* make(QWidget* mainWindow)
{
    return new SongMakerDialog(mainWindow);
}

} // namespace SongMakerTool
