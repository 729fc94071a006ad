// A window from which the end-to-end test drags files, as a user drags them from a file manager: a press
// on it starts a drag of the paths given on the command line as file URLs. It stands in the screen's
// bottom right corner, where the program's window does not reach. It tells the test on stdout, a line each,
// when the drag has begun ("dragging"), when a target takes or refuses it ("accepted", "refused"), and how
// it ended ("done copy" or "done none"), so that the test moves and lets go only when the drag is there.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QLabel
{
public:
    explicit DragSource(QList<QUrl> urls)
        : QLabel(QStringLiteral("Drag me"))
        , urls(std::move(urls))
    {
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("Drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this,
                [](Qt::DropAction action) { say(action == Qt::IgnoreAction ? "refused" : "accepted"); });
        say("dragging");
        say(drag->exec(Qt::CopyAction) == Qt::CopyAction ? "done copy" : "done none");
    }

private:
    static void say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    QList<QUrl> urls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource source(urls);
    source.setGeometry(1600, 1000, 300, 180);
    source.show();
    return app.exec();
}
