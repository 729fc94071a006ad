#pragma once

#include <QString>
#include <QStringList>

// The names of the YM2413 patch sets. Never instantiated; the register contents of the built-in
// instruments belong to the chip emulation.
class OPLL
{
public:
    enum Type : int {
        STANDARD = 0,
        OPLL_X = 1,
        OPLL_B = 2,
    };

    // Sixteen names each, index = instrument number, index 0 the user tone.
    static const QStringList OPLL_PATCHES;
    static const QStringList OPLL_X_PATCHES;
    static const QStringList OPLL_B_PATCHES;

    // The names of the set; the STANDARD list for any value outside the three.
    static const QStringList& patches(Type type);
    // The name at index; empty for an index outside 0-15 (instrument numbers read from files are unchecked).
    static QString patchToString(Type type, int index);
    // The index of the first equal name (case-sensitive), or -1.
    static int patchFromString(Type type, const QString& name);

    // "OPLL-X", "OPLL-B", and "STANDARD" for 0 and any other value.
    static QString typeToString(Type type);
    // Exact match; any other text gives STANDARD.
    static Type typeFromString(const QString& text);

    OPLL() = delete;
};
