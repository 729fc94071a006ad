// The OPM bank read as the import window lists it: every complete block in file order with its name as
// written, blocks cut short left out without losing the good ones.
#include "model/OPM.h"

#include <gtest/gtest.h>

namespace {

// A complete block is seven lines: header, LFO, channel and four operators. Of the CH numbers the
// first is passed over, then come feedback 5, algorithm 2, AMS 1 and PMS 3. An operator line
// begins with ar, d1r, d2r, rr, t2l and t1l; the eighth number is mul and the last one switches am
// on, as the 128 of C2 does.
const QByteArray kBlock1 = "@:0 Bass\n"
                           "LFO: 0 0 0 0 0\n"
                           "CH: 64 5 2 1 3 120 0\n"
                           "M1: 24 1 1 3 15 41 1 1 2 0 0\n"
                           "C1: 24 5 1 3 15 59 2 7 7 0 0\n"
                           "M2: 22 1 1 4 3 29 1 0 0 0 0\n"
                           "C2: 20 8 1 6 3 0 2 1 0 0 128\n";
const QByteArray kBlock2 = "@:1 Flute\n"
                           "LFO: 0 0 0 0 0\n"
                           "CH: 64 6 4 0 0 120 0\n"
                           "M1: 27 18 0 9 2 52 1 4 7 0 0\n"
                           "C1: 25 20 0 6 8 17 0 4 3 1 0\n"
                           "M2: 31 20 0 5 1 64 0 2 7 0 0\n"
                           "C2: 16 31 0 8 0 9 1 1 3 0 128\n";

// Reduces the patches to their names, keeping order and duplicates, so a whole bank can be
// compared in one step.
QStringList names(const QList<OPM::NamedPatch>& patches)
{
    QStringList result;
    for (const OPM::NamedPatch& patch : patches)
        result.append(patch.name);
    return result;
}

} // namespace

TEST(OpmPatchList, BlocksComeInFileOrderWithTheirNamesAsWritten)
{
    // The block tagged 1 comes before the one tagged 0, which shows that the position in the text
    // sets the order and not the number in the tag.
    const QByteArray bank = "// a bank\n\n" + kBlock2 + "\n" + kBlock1 + kBlock2;
    const QList<OPM::NamedPatch> patches = OPM::readPatchListText(bank);
    // The blank after the tag stays part of the name; an equal patch listed twice is listed twice.
    EXPECT_EQ(names(patches), (QStringList{" Flute", " Bass", " Flute"}));
    ASSERT_EQ(patches.size(), 3);
    EXPECT_EQ(patches[0].patch, patches[2].patch);
    const FMChannelSettings& bass = patches[1].patch;
    EXPECT_EQ(bass.algorithm().feedback(), 5);
    EXPECT_EQ(bass.algorithm().algorithm(), 2);
    EXPECT_EQ(bass.lfo().ams(), 1);
    EXPECT_EQ(bass.lfo().fms(), 3);
    // Operator lines fill the indexes in text order M1, C1, M2, C2, so index 1 is the C1 line and
    // index 3 the C2 line.
    EXPECT_EQ(bass.operators()[1].envelopeSettings().t1l(), 59);
    EXPECT_EQ(bass.operators()[1].mul(), 7);
    EXPECT_EQ(bass.operators()[3].envelopeSettings().rr(), 6);
    EXPECT_TRUE(bass.operators()[3].am());
    // A header without white space is its own name.
    EXPECT_EQ(names(OPM::readPatchListText("Lonely" + kBlock1.mid(kBlock1.indexOf('\n')))),
              (QStringList{"Lonely"}));
}

TEST(OpmPatchList, AShortBlockIsLeftOutAndTheGoodOnesKept)
{
    // Cuts the last operator line off and leaves six of the seven lines.
    const QByteArray missingLine = kBlock1.left(kBlock1.lastIndexOf("C2:"));
    QByteArray fewFields = kBlock1;
    fewFields.replace("M2: 22 1 1 4 3 29 1 0 0 0 0", "M2: 22 1");
    QByteArray shortChannel = kBlock1;
    shortChannel.replace("CH: 64 5 2 1 3 120 0", "CH: 64 5");
    struct Case {
        const char* what;
        QByteArray bank;
        QStringList names;
    };
    // In the first case the next header stands where the C2 line should be. It must start a new
    // block and not be used up as an operator line, or the second flute would be lost too.
    const Case cases[] = {
        {"a line missing before the next header", kBlock2 + missingLine + kBlock2, {" Flute", " Flute"}},
        {"an operator line with three fields", fewFields + kBlock2, {" Flute"}},
        {"a channel line with two fields", kBlock2 + shortChannel, {" Flute"}},
        {"the file ends inside a block", kBlock2 + missingLine, {" Flute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(OPM::readPatchListText(c.bank)), c.names);
    }
}

TEST(OpmPatchList, ValuesAreCutToTheirRanges)
{
    QByteArray wild = kBlock1;
    // Feedback 99 becomes 7, algorithm -4 becomes 0, AMS 9 becomes 3 and PMS 12 becomes 7.
    wild.replace("CH: 64 5 2 1 3 120 0", "CH: 64 99 -4 9 12 120 0");
    // Both ends of the ranges are hit: 999 becomes 31 and -1 becomes 0. The closing "x" is no
    // number and leaves am off, but the block is still kept.
    wild.replace("M1: 24 1 1 3 15 41 1 1 2 0 0", "M1: 999 -1 77 16 99 500 1 20 2 0 x");
    const QList<OPM::NamedPatch> patches = OPM::readPatchListText(wild);
    ASSERT_EQ(patches.size(), 1);
    const FMChannelSettings& patch = patches[0].patch;
    EXPECT_EQ(patch.algorithm().feedback(), 7);
    EXPECT_EQ(patch.algorithm().algorithm(), 0);
    EXPECT_EQ(patch.lfo().ams(), 3);
    EXPECT_EQ(patch.lfo().fms(), 7);
    const OPNEnvelopeSettings& e = patch.operators()[0].envelopeSettings();
    EXPECT_EQ(e.ar(), 31);
    EXPECT_EQ(e.d1r(), 0);
    EXPECT_EQ(e.d2r(), 31);
    EXPECT_EQ(e.rr(), 15);
    EXPECT_EQ(e.t2l(), 15);
    EXPECT_EQ(e.t1l(), 127);
    EXPECT_EQ(patch.operators()[0].mul(), 15);
    EXPECT_FALSE(patch.operators()[0].am());
}

TEST(OpmPatchList, EveryTruncationOfTheFixtureIsReadWithoutHarm)
{
    const QByteArray bank = kBlock1 + kBlock2;
    // The loop parses every prefix from the start, so its cost grows with the square of the size;
    // this bound keeps the fixture small.
    ASSERT_LT(bank.size(), 1024);
    // Both ends are included: length 0 is the empty text and the last round is the whole bank.
    for (int length = 0; length <= bank.size(); ++length) {
        const QList<OPM::NamedPatch> patches = OPM::readPatchListText(bank.left(length));
        // The first block is whole once its last line has begun with all its fields.
        EXPECT_LE(patches.size(), 2) << length;
        if (length >= kBlock1.size()) {
            EXPECT_GE(patches.size(), 1) << length;
        }
    }
}
