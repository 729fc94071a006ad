/*
 * Builds a key's name from its number: 61 gives "Db" and octave 5.
 */
#include "ui/common/KeyNames.h"

QString keyName(int key)
{
    static const char* const kNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    // A negative remainder would index outside the table.
    if (key < 0)
        return QString::number(key);
    return QStringLiteral("%1%2").arg(QLatin1String(kNames[key % 12])).arg(key / 12);
}
