/*
 * Builds the songmaker window for callers that see only a QWidget, not its class.
 */
#include "ui/songmaker/SongMakerTool.h"

#include "ui/songmaker/SongMakerDialog.h"

namespace SongMakerTool {

QWidget* make(QWidget* parent, EditContext* context, ProjectWindow* window)
{
    return new SongMakerDialog(parent, context, window);
}

} // namespace SongMakerTool
