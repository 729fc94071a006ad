/*
 * Builds test input on disk and plays the user's part against modal dialogs. Sample files pass
 * through write(): sample() fills a byte pattern for it, and rom() packs several samples into one
 * ROM through ROMBuilderCore, all inside the fixture's temporary folder. The two answer functions
 * only arm a timer and return, so a test calls them before the action that opens the dialog; the
 * timer then fires inside that dialog's own event loop.
 */
#include "support/PCMWindowTest.h"

#include "ui/pcm/ROMBuilderCore.h"
#include "ui/support/FileDialogAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

QString PCMWindowTest::write(const QString& name, const QByteArray& bytes) const
{
    const QString file = dir.filePath(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return file;
}

QString PCMWindowTest::sample(const QString& name, int size, int seed) const
{
    QByteArray bytes(size, '\0');
    // The sum wraps at 256: with seed 37, byte 0 is 37 and byte 219 is 0.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i + seed) & 0xFF);
    return write(name, bytes);
}

QString PCMWindowTest::rom(const QString& name, const QStringList& names, const QList<int>& sizes) const
{
    QStringList files;
    // The seeds run 0, 37, 74 and so on, so neighbouring samples start with different bytes. sizes
    // needs at least as many entries as names.
    for (int i = 0; i < names.size(); ++i)
        files << sample(QStringLiteral("sources/%1-%2.pcm").arg(name, names[i]), sizes[i], i * 37);
    const QString target = dir.filePath(name);
    QString error;
    EXPECT_TRUE(ROMBuilderCore::write(target, names, files, &error)) << error.toStdString();
    return target;
}

bool PCMWindowTest::dropUris(QWidget* target, const QList<QByteArray>& uris)
{
    QMimeData data;
    QByteArray list;
    for (const QByteArray& line : uris)
        list += line + "\r\n";
    data.setData(QStringLiteral("text/uri-list"), list);
    const QPoint where(10, 10);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

QByteArray PCMWindowTest::uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

namespace {

// Waits (in the event loop of whatever is running) until a modal widget of the type is up, then acts on it.
template <typename Modal>
void whenModal(std::function<void(Modal*)> act, int triesLeft = 500)
{
    // The first look comes at once, then up to 500 more at 10 ms intervals, about five seconds in
    // all. A modal of another type counts as none.
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [act, triesLeft] {
        auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
        if (!modal) {
            if (triesLeft > 0)
                whenModal<Modal>(act, triesLeft - 1);
            else
                ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        act(modal);
    });
}

} // namespace

void PCMWindowTest::answerFileDialog(const QString& file, std::function<void()> next)
{
    whenModal<QFileDialog>([file, next](QFileDialog* dialog) {
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(QFileInfo(file).absolutePath());
        chooseInFileDialog(dialog, QFileInfo(file).fileName());
        // Runs before accept, which can itself bring up a nested dialog, such as a replace
        // question, and block until that is answered.
        if (next)
            next();
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

void PCMWindowTest::answerMessageBox(QString* text, std::function<void()> next)
{
    whenModal<QMessageBox>([text, next](QMessageBox* box) {
        if (text)
            *text = box->text();
        // The affirmative answer where there is a choice (Yes to "replace it?").
        QAbstractButton* answer = box->buttons().first();
        // Without a Yes or accept button the first one stays; with several, the last match wins.
        for (QAbstractButton* button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole)
                answer = button;
        }
        answer->click();
        if (next)
            next();
    });
}
