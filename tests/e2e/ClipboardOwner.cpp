// Puts a file's bytes on the clipboard under the MIME type given, as another program copying them would,
// and stays the clipboard's owner (X11 hands the data over only while its owner runs) until it is killed.
// Says "owner" on stdout once the clipboard is its own.
// Usage: e2e_clipboard_owner <file> <MIME type>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto* data = new QMimeData;
    data->setData(QString::fromLocal8Bit(argv[2]), file.readAll());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Ownership is confirmed by the X server; the test pastes only once it is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clipboard->ownsClipboard()) {
            std::printf("owner\n");
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}
