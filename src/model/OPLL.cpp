/*
 * Translates between instrument numbers and names for three YM2413-type patch sets, and between
 * the sets and the text that identifies them. Both patch lookups go through patches(), which picks
 * the list, so a name or number has meaning only together with its Type. A list's order is its
 * data: the position of a name is the instrument number.
 */
#include "model/OPLL.h"

// Inserting or moving an entry renumbers those after it; "Violin" must stay at 1 and "Electric
// Guitar" at 15.
const QStringList OPLL::OPLL_PATCHES = {
    QStringLiteral("User tone"),   QStringLiteral("Violin"),      QStringLiteral("Guitar"),
    QStringLiteral("Piano"),       QStringLiteral("Flute"),       QStringLiteral("Clarinet"),
    QStringLiteral("Oboe"),        QStringLiteral("Trumpet"),     QStringLiteral("Organ"),
    QStringLiteral("Horn"),        QStringLiteral("Synthesizer"), QStringLiteral("Harpsichord"),
    QStringLiteral("Vibraphone"),  QStringLiteral("Synth Bass"),  QStringLiteral("Wood Bass"),
    QStringLiteral("Electric Guitar"),
};

// The same name can sit at another number here: "Electric Guitar" is 3, not 15, and "Synth Bass"
// is 14, not 13.
const QStringList OPLL::OPLL_X_PATCHES = {
    QStringLiteral("User tone"),   QStringLiteral("Strings"),         QStringLiteral("Guitar"),
    QStringLiteral("Electric Guitar"), QStringLiteral("Electric Piano"), QStringLiteral("Flute"),
    QStringLiteral("Marimba"),     QStringLiteral("Trumpet"),         QStringLiteral("Harmonica"),
    QStringLiteral("Tuba"),        QStringLiteral("Synth Brass"),     QStringLiteral("Short Saw"),
    QStringLiteral("Vibraphone"),  QStringLiteral("Electric Guitar 2"), QStringLiteral("Synth Bass"),
    QStringLiteral("Sitar"),
};

// "Trumpet" is 7 and "Vibraphone" 12 in all three lists, but "Organ" is 4 here and 8 in the
// standard one.
const QStringList OPLL::OPLL_B_PATCHES = {
    QStringLiteral("User tone"),   QStringLiteral("Electric String"), QStringLiteral("Bow Wow"),
    QStringLiteral("Piano"),       QStringLiteral("Organ"),           QStringLiteral("Clarinet"),
    QStringLiteral("Saxophone"),   QStringLiteral("Trumpet"),         QStringLiteral("Street Organ"),
    QStringLiteral("Synth Brass"), QStringLiteral("Electric Piano"),  QStringLiteral("Bass"),
    QStringLiteral("Vibraphone"),  QStringLiteral("Chime"),           QStringLiteral("Tom Tom"),
    QStringLiteral("Noise"),
};

// Returns a reference to a static list, so nothing is copied.
const QStringList& OPLL::patches(Type type)
{
    switch (type) {
    case OPLL_X:
        return OPLL_X_PATCHES;
    case OPLL_B:
        return OPLL_B_PATCHES;
    case STANDARD:
        break;
    }
    return OPLL_PATCHES;
}

QString OPLL::patchToString(Type type, int index)
{
    const QStringList& names = patches(type);
    // QStringList::at requires a valid index, so the range is tested first: 15 gives the last
    // name, while -1 and 16 give an empty string.
    if (index < 0 || index >= names.size()) {
        return QString();
    }
    return names.at(index);
}

int OPLL::patchFromString(Type type, const QString& name)
{
    // indexOf gives the first match or -1. "Sitar" is 15 for OPLL_X but -1 for STANDARD, so
    // callers must handle -1 before using the result as an instrument number.
    return static_cast<int>(patches(type).indexOf(name));
}

QString OPLL::typeToString(Type type)
{
    switch (type) {
    case OPLL_X:
        return QStringLiteral("OPLL-X");
    case OPLL_B:
        return QStringLiteral("OPLL-B");
    case STANDARD:
        break;
    }
    return QStringLiteral("STANDARD");
}

// Undoes typeToString for the three sets; these texts must stay the same in both.
OPLL::Type OPLL::typeFromString(const QString& text)
{
    if (text == QLatin1String("OPLL-X")) {
        return OPLL_X;
    }
    if (text == QLatin1String("OPLL-B")) {
        return OPLL_B;
    }
    return STANDARD;
}
