#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The songmaker's training material, made by rule: chord progressions in every key, rule-made melodies and
// General MIDI drum patterns, all standard MIDI files of one track at 480 ticks per beat. The same bytes
// on every run.
class SongSets
{
public:
    struct File {
        QString path; // relative to resources/rozevu/, as embedded under ":/rozevu/"
        QByteArray bytes;
    };

    static constexpr int kTicksPerBeat = 480;

    // "progressions/<key folder>/<set>/<mode>/<nn> - <numerals>.mid": twelve keys, the sets "diatonic triads"
    // and "advanced", "major" and "minor", 24 files each.
    static std::vector<File> progressions();
    // "melodies/<nn> - <name>.mid": twelve melodies.
    static std::vector<File> melodies();
    // "drumkits/<name>.mid": five patterns of 16 beats on channel 10.
    static std::vector<File> drumkits();

    static std::vector<File> all();
    static QStringList keyFolders();

    // The resource file that embeds every file of all() under ":/rozevu/".
    static QByteArray resourceFile();
};
