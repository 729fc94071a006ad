/*
 * Checks the conversion between PCM key numbers 0 to 127 and their names in both directions, and
 * the pattern that names and typed numbers are matched against. A key is its octave times 12 plus
 * a semitone, so 60 is C5. Black keys are written with flats, while text to be read may also use
 * sharps or a plain number. Text that gives no key in range reads as -1.
 */
#include "ui/pcm/PCMKeyNames.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(PCMKeyNames, EveryKeyReadsBackAsItself)
{
    for (int key = 0; key <= 127; ++key) {
        const QString name = pcmKeyToString(key);
        EXPECT_FALSE(name.contains(QLatin1Char('#'))) << key;
        EXPECT_EQ(pcmStringToKey(name), key) << name.toStdString();
        EXPECT_EQ(pcmStringToKey(QString::number(key)), key);
    }
}

TEST(PCMKeyNames, NamesOfKeys)
{
    struct Case
    {
        int key;
        const char* name;
    };
    for (const Case& c : {Case{0, "C0"}, Case{59, "B4"}, Case{60, "C5"}, Case{61, "Db5"}, Case{63, "Eb5"},
                          Case{66, "Gb5"}, Case{71, "B5"}, Case{120, "C10"}, Case{127, "G10"}}) {
        EXPECT_EQ(pcmKeyToString(c.key).toStdString(), c.name);
    }
}

TEST(PCMKeyNames, SpellingsOfKeys)
{
    struct Case
    {
        const char* text;
        int key;
    };
    // An accidental shifts the key by one semitone and may cross into the next octave: Cb5 is 60 -
    // 1 = 59 and B#5 is 71 + 1 = 72.
    for (const Case& c : {Case{"C5", 60}, Case{"c5", 60}, Case{"Db5", 61}, Case{"dB5", 61}, Case{"D#5", 63},
                          Case{"f#5", 66}, Case{"Cb5", 59}, Case{"E#5", 65}, Case{"B#5", 72}, Case{"C|5", 60},
                          Case{"C10", 120}, Case{"Db10", 121}, Case{"61", 61}, Case{"0", 0}, Case{"127", 127}}) {
        EXPECT_EQ(pcmStringToKey(QString::fromLatin1(c.text)), c.key) << c.text;
    }
    // D#5 is shown under the flat name of the same key.
    EXPECT_EQ(pcmKeyToString(pcmStringToKey(QStringLiteral("D#5"))), QStringLiteral("Eb5"));
}

TEST(PCMKeyNames, TextsThatAreNoKeyInRange)
{
    // The range applies after the shift: G#10 would be 127 + 1 = 128 and B#10 would be 131 + 1 =
    // 132.
    for (const char* text : {"", "H5", "C", "#5", "Cbb5", "128", "-1", "99999999999", "Cb0", "B#10", "G#10",
                             "C999", "C 5x", "5C"}) {
        EXPECT_EQ(pcmStringToKey(QString::fromLatin1(text)), -1) << text;
    }
}

TEST(PCMKeyNames, EveryNameMatchesTheEditorsPattern)
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pcmKeyPattern()));
    // Stops at 119, the last key with a one-digit octave.
    for (int key = 0; key <= 119; ++key) {
        EXPECT_TRUE(pattern.match(pcmKeyToString(key)).hasMatch()) << key;
    }
    EXPECT_TRUE(pattern.match(QStringLiteral("127")).hasMatch());
    EXPECT_FALSE(pattern.match(QStringLiteral("H5")).hasMatch());
}

} // namespace
