#include "midi/MIDI.h"

const QStringList MIDI_PROGRAMS = {
    QStringLiteral("Acoustic Grand Piano"), QStringLiteral("Bright Acoustic Piano"),
    QStringLiteral("Electric Grand Piano"), QStringLiteral("Honky-tonk Piano"), QStringLiteral("Electric Piano 1"),
    QStringLiteral("Electric Piano 2"), QStringLiteral("Harpsichord"), QStringLiteral("Clavinet"),
    QStringLiteral("Celesta"), QStringLiteral("Glockenspiel"), QStringLiteral("Music Box"),
    QStringLiteral("Vibraphone"), QStringLiteral("Marimba"), QStringLiteral("Xylophone"),
    QStringLiteral("Tubular Bells"), QStringLiteral("Dulcimer"), QStringLiteral("Drawbar Organ"),
    QStringLiteral("Percussive Organ"), QStringLiteral("Rock Organ"), QStringLiteral("Church Organ"),
    QStringLiteral("Reed Organ"), QStringLiteral("Accordion"), QStringLiteral("Harmonica"),
    QStringLiteral("Bandoneon"), QStringLiteral("Nylon Guitar"), QStringLiteral("Steel Guitar"),
    QStringLiteral("Jazz Guitar"), QStringLiteral("Electric Guitar"), QStringLiteral("Muted E. Guitar"),
    QStringLiteral("Overdrive E. Guitar"), QStringLiteral("Distortion E. Guitar"),
    QStringLiteral("Harmonic E. Guitar"), QStringLiteral("Acoustic Bass"), QStringLiteral("Finger Bass"),
    QStringLiteral("Picked Bass"), QStringLiteral("Fretless Bass"), QStringLiteral("Slap Bass 1"),
    QStringLiteral("Slap Bass 2"), QStringLiteral("Synth Bass 1"), QStringLiteral("Synth Bass 2"),
    QStringLiteral("Violin"), QStringLiteral("Viola"), QStringLiteral("Cello"), QStringLiteral("Contrabass"),
    QStringLiteral("Tremolo Strings"), QStringLiteral("Pizzicato Strings"), QStringLiteral("Orchestral Harp"),
    QStringLiteral("Timpani"), QStringLiteral("String Ensemble 1"), QStringLiteral("String Ensemble 2"),
    QStringLiteral("Synth Strings 1"), QStringLiteral("Synth Strings 2"), QStringLiteral("Choir Aahs"),
    QStringLiteral("Voice Oohs"), QStringLiteral("Synth Voice"), QStringLiteral("Orchestra Hit"),
    QStringLiteral("Trumpet"), QStringLiteral("Trombone"), QStringLiteral("Tuba"), QStringLiteral("Muted Trumpet"),
    QStringLiteral("French Horn"), QStringLiteral("Brass Section"), QStringLiteral("Synth Brass 1"),
    QStringLiteral("Synth Brass 2"), QStringLiteral("Soprano Sax"), QStringLiteral("Alto Sax"),
    QStringLiteral("Tenor Sax"), QStringLiteral("Baritone Sax"), QStringLiteral("Oboe"),
    QStringLiteral("English Horn"), QStringLiteral("Bassoon"), QStringLiteral("Clarinet"),
    QStringLiteral("Piccolo"), QStringLiteral("Flute"), QStringLiteral("Recorder"), QStringLiteral("Pan Flute"),
    QStringLiteral("Blown bottle"), QStringLiteral("Shakuhachi"), QStringLiteral("Whistle"),
    QStringLiteral("Ocarina"), QStringLiteral("Lead 1"), QStringLiteral("Lead 2"), QStringLiteral("Lead 3"),
    QStringLiteral("Lead 4"), QStringLiteral("Lead 5"), QStringLiteral("Lead 6"), QStringLiteral("Lead 7"),
    QStringLiteral("Lead 8"), QStringLiteral("Pad 1"), QStringLiteral("Pad 2"), QStringLiteral("Pad 3"),
    QStringLiteral("Pad 4"), QStringLiteral("Pad 5"), QStringLiteral("Pad 6"), QStringLiteral("Pad 7"),
    QStringLiteral("Pad 8"), QStringLiteral("FX 1"), QStringLiteral("FX 2"), QStringLiteral("FX 3"),
    QStringLiteral("FX 4"), QStringLiteral("FX 5"), QStringLiteral("FX 6"), QStringLiteral("FX 7"),
    QStringLiteral("FX 8"), QStringLiteral("Sitar"), QStringLiteral("Banjo"), QStringLiteral("Shamisen"),
    QStringLiteral("Koto"), QStringLiteral("Kalimba"), QStringLiteral("Bag pipe"), QStringLiteral("Fiddle"),
    QStringLiteral("Shanai"), QStringLiteral("Tinkle Bell"), QStringLiteral("Agogo"), QStringLiteral("Steel Drums"),
    QStringLiteral("Woodblock"), QStringLiteral("Taiko Drum"), QStringLiteral("Melodic Tom"),
    QStringLiteral("Synth Drum"), QStringLiteral("Reverse Cymbal"), QStringLiteral("Guitar Fret"),
    QStringLiteral("Breath"), QStringLiteral("Seashore"), QStringLiteral("Bird Tweet"),
    QStringLiteral("Telephone Ring"), QStringLiteral("Helicopter"), QStringLiteral("Applause"),
    QStringLiteral("Gunshot"),
};

QString MIDI::programName(int program)
{
    if (program < 0 || program >= MIDI_PROGRAMS.size())
        return QString();
    return MIDI_PROGRAMS.at(program);
}
