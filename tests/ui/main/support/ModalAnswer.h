// Answers the modal dialog that an action is about to open, as a user would: the dialog is found once it
// is up, and the answer is given from inside its own event loop.
#ifndef MODALANSWER_H
#define MODALANSWER_H

#include "ui/support/FileDialogAnswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>

#include <functional>

// Polls for the next modal dialog of the type and hands it to answer once.
template <class Dialog>
void whenModal(std::function<void(Dialog*)> answer)
{
    // The application deletes a poll whose dialog never came.
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

// A file dialog answered with the path (a file, or a folder for a folder dialog); an empty path cancels.
inline void answerFileDialog(const QString& path)
{
    whenModal<QFileDialog>([path](QFileDialog* dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        chooseInFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// A question box answered with the button; the text it asked is kept in *asked when given.
inline void answerQuestion(QMessageBox::StandardButton button, QString* asked = nullptr)
{
    whenModal<QMessageBox>([button, asked](QMessageBox* box) {
        if (asked)
            *asked = box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    });
}

#endif
