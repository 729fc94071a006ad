#include "device/Application.h"
#include "ui/main/MainWindow.h"
#ifdef VELLO_HAS_SONGMAKER
#include "ui/songmaker/SongMakerTool.h"
#endif

int main(int argc, char** argv)
{
    int result = 0;
    {
        // Builds the playback device from the settings.
        Application application(argc, argv);
#ifdef VELLO_HAS_SONGMAKER
        MainWindow::setSongMakerFactory(
            [](MainWindow* window) { return SongMakerTool::make(window, window->editContext(), window); });
#endif
        {
            MainWindow window(nullptr, &application);
            QApplication::setStyle(QStringLiteral("fusion"));
            // The form is made for a large screen.
            window.fitToScreen();
            window.show();
            result = application.exec();
        }
    }
    return result;
}
