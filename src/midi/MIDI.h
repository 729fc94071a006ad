// Conversions between project tracks and MIDI tracks, and the names of the General MIDI programs.
#ifndef VELLO_MIDI_MIDI_H
#define VELLO_MIDI_MIDI_H

#include <QString>
#include <QStringList>

// The 128 General MIDI program names, by program number.
extern const QStringList MIDI_PROGRAMS;

class MIDI {
public:
    MIDI() = delete;

    // Empty outside 0 to 127.
    static QString programName(int program);
};

#endif
