// Variable-length quantities of standard MIDI files, and the bound every length read from a file is held to.
#ifndef VELLO_MIDI_UTIL_H
#define VELLO_MIDI_UTIL_H

#include <QByteArray>
#include <QDataStream>

class Util {
public:
    // The longest quantity a MIDI file may hold: four bytes of seven bits.
    static constexpr quint32 kMaxVariableLengthQuantity = 0x0FFFFFFF;

    // Reads seven bits per byte, most significant group first, until a byte without bit 7. A fifth byte with
    // bit 7 still set marks the stream ReadCorruptData; data that ends early leaves it ReadPastEnd.
    static quint32 getVariableLengthQuantity(QDataStream& in);
    static QByteArray toVariableLengthQuantity(quint32 value);

    // Bytes still to come from the stream's device; 0 without a device.
    static qint64 bytesLeft(const QDataStream& in);
};

#endif
