#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class Project;

// The GD3 1.00 tag after the commands of a VGM file: title, game, system, author, date and notes.
class GD3
{
public:
    GD3() = default;

    // Largest VGM file a tag is read from, as large as the engine plays.
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    // The whole tag ("Gd3 ", version, length, eleven UTF-16LE strings) from the project's information.
    static QByteArray generateGd3(const Project& project);
    // Title, game, author and date of the VGM file at path. A file that cannot be read, has no tag, or
    // whose header points anywhere but at a "Gd3 " tag inside the file gives empty fields and a null date;
    // so does anything but a regular file, or one larger than kMaxFileBytes.
    static GD3 parseGd3(const QString& path);
    // The same for a file already in memory.
    static GD3 parseGd3(const QByteArray& file);

    QString title() const { return m_title; }
    QString game() const { return m_game; }
    QString author() const { return m_author; }
    QDate releaseDate() const { return m_releaseDate; }

private:
    // Fields of a tag that starts with "Gd3 " at the first byte of tag.
    static GD3 parseTag(const QByteArray& tag);

    QString m_title;
    QString m_game;
    QString m_author;
    QDate m_releaseDate;
};
