#pragma once

#include <QString>

// A key's name as the keyboards' octave headers count: the letter, "b" for a black key (named as the flat
// of the natural key above it) and the octave from 0 for keys 0 to 11; key 60 is "C5". A negative key is
// its number.
QString keyName(int key);
