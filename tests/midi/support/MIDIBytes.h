// Building MIDI file bytes in tests.
#ifndef VELLO_TESTS_MIDI_MIDIBYTES_H
#define VELLO_TESTS_MIDI_MIDIBYTES_H

#include <QByteArray>
#include <initializer_list>

// Takes ints so that values such as 0xFF need no cast; the low eight bits of each are kept.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// A chunk: four type characters, the body's length big-endian, the body.
inline QByteArray chunk(const char* type, const QByteArray& body)
{
    const auto size = quint32(body.size());
    // Copies exactly four characters, so the type needs at least that many. A body of 300 bytes
    // gives the length bytes 0, 0, 1, 44.
    return QByteArray(type, 4) + bytes({int(size >> 24), int((size >> 16) & 0xFF), int((size >> 8) & 0xFF),
                                        int(size & 0xFF)})
        + body;
}

inline QByteArray header(int format, int tracks, int division)
{
    return chunk("MThd", bytes({format >> 8, format & 0xFF, tracks >> 8, tracks & 0xFF, division >> 8,
                                division & 0xFF}));
}

// Delta time 0, then the end-of-track meta event with an empty body.
inline QByteArray endOfTrack()
{
    return bytes({0x00, 0xFF, 0x2F, 0x00});
}

#endif
