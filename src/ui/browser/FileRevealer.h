// Asks the desktop's file manager to show a file. The D-Bus form talks to org.freedesktop.FileManager1 in
// this process, so no program is started with a file name in its arguments; without a session bus it
// does nothing.
#ifndef FILEREVEALER_H
#define FILEREVEALER_H

#include <QString>

class FileRevealer
{
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString& absolutePath) = 0;
};

class DBusFileRevealer : public FileRevealer
{
public:
    void reveal(const QString& absolutePath) override;
};

#endif
