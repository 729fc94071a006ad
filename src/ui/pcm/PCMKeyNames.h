#pragma once

#include <QString>

// The name of a key in the PCM key table: the letter, "b" for a black key (always named as the flat of the
// natural key above it) and the octave, counted from 0 for keys 0 to 11; key 60 is "C5".
QString pcmKeyToString(int key);

// The key of a Key cell: a decimal number, or a name such as "C5", "db5", "D#5" or "C|5" (any character
// other than b and # between the letter and the octave changes nothing). Gives -1 for a text that is
// neither, or for a key outside 0 to 127.
int pcmStringToKey(const QString& text);

// The pattern the Key cell's editor accepts.
QString pcmKeyPattern();
