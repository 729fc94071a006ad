// What the PCM window tests share: small sample files and ROMs made in the test, drops delivered as a
// drag from outside delivers them, and answers to the modal dialogs a user would give.
#pragma once

#include "WindowTest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QWidget;

class PCMWindowTest : public WindowTest
{
protected:
    // A file of the given bytes under the test's folder (sub-folders made on the way).
    QString write(const QString& name, const QByteArray& bytes) const;
    // A raw sample file of size bytes, each byte its position's low 8 bits plus seed.
    QString sample(const QString& name, int size, int seed = 0) const;
    // A ROM of samples named after names, of the given sizes, built by the builder's writer.
    QString rom(const QString& name, const QStringList& names, const QList<int>& sizes) const;
    QString path(const QString& name) const { return dir.filePath(name); }

    // Delivers a drop of these URI lines on target; false when the drag was refused on entering.
    static bool dropUris(QWidget* target, const QList<QByteArray>& uris);
    static QByteArray uri(const QString& path);

    // Answers the next file dialog with the file, or cancels it when file is empty.
    // Then runs next (to answer what the choice brings up).
    static void answerFileDialog(const QString& file, std::function<void()> next = {});
    // Closes the next message box with its first button; its text lands in *text when given.
    // Then runs next (to answer the dialog that follows).
    static void answerMessageBox(QString* text = nullptr, std::function<void()> next = {});

    QTemporaryDir dir;
};
