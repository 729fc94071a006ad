#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Makes every file under resources/ that the program embeds from data (templates, drum kit, FM banks, the
// songmaker's MIDI sets with their resource file rozevu.qrc).
// The output depends on nothing but this code: the same bytes on every run.
class ResourceGenerator
{
public:
    struct Resource {
        QString path; // relative to resources/
        QByteArray bytes;
    };

    static std::vector<Resource> resources();

    // The project templates: documents of the earlier project form, each in a whole writer buffer (the
    // document, then zero bytes up to the next power of two), as the program has always shipped them.
    static QByteArray templateFile(const QString& name);
    static QStringList templateNames();

    // The drum sample ROM (keys 35 to 82, in key order) and the PCM layout that maps key k to sample k - 35.
    static QByteArray drumRom();
    static QByteArray drumLayout();

    // The two OPM text banks of eight patches each.
    static QByteArray opmBank(const QString& name);

    // Writes every resource below dir. False with a message when a file cannot be written.
    static bool writeAll(const QString& dir, QString& error);
};
