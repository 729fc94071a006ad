#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The fixture of the file readers' tests: a scratch folder, and whole files written into it and read back.
class ScratchFilesTest : public ::testing::Test
{
protected:
    // Writes bytes as a fresh file of that name in the scratch folder; returns its path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // A fresh file each time: truncating one in place makes some file systems flush it on close.
        QFile::remove(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
};
