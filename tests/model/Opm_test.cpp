/*
 * Checks OPM::parseOPM, which takes the path of a bank file and returns its patches in a map keyed
 * by name. One group of tests compares every number of a fixture bank, once as stored and once
 * with other line ends. The others write small banks into a temporary directory through write and
 * parse them from there. Together they show that lines are taken by their position within a block,
 * that short blocks are filled with defaults, and that a path that cannot be read gives an empty
 * map and no error.
 */
#include "model/OPM.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The macro has to expand to a string literal, because it is joined to the rest of the path at
// compile time.
const QString kFixture = QStringLiteral(VELLO_TEST_DATA_DIR "/model/two-patches.opm");

// An ASSERT cannot be used in a function that returns a value, so a failed open is recorded and
// the function goes on to return no bytes.
QByteArray fixtureBytes()
{
    QFile file(kFixture);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The members follow the order of the numbers in an operator line, with mul after the six envelope
// values. The tables below are filled by position, so reordering the members would silently change
// their meaning.
struct OperatorCase {
    int ar, d1r, d2r, rr, t2l, t1l, mul;
    bool am;
};

void expectOperator(const OPNOperatorSettings& op, const OperatorCase& want)
{
    const OPNEnvelopeSettings& envelope = op.envelopeSettings();
    EXPECT_EQ(envelope.ar(), want.ar);
    EXPECT_EQ(envelope.d1r(), want.d1r);
    EXPECT_EQ(envelope.d2r(), want.d2r);
    EXPECT_EQ(envelope.rr(), want.rr);
    EXPECT_EQ(envelope.t2l(), want.t2l);
    EXPECT_EQ(envelope.t1l(), want.t1l);
    EXPECT_EQ(op.mul(), want.mul);
    EXPECT_EQ(op.am(), want.am);
    // Not in the text: detune and rate scaling keep their defaults.
    EXPECT_EQ(op.dt(), 0);
    EXPECT_EQ(op.rs(), 0);
}

void expectFixturePatches(const std::map<std::string, FMChannelSettings>& patches)
{
    // These must be ASSERTs: at() throws for a missing name, and the checks below would then end
    // in an exception instead of a clear failure.
    ASSERT_EQ(patches.size(), 2u);
    ASSERT_EQ(patches.count("IvoryEbony"), 1u);
    ASSERT_EQ(patches.count("Pan Floot"), 1u);

    const FMChannelSettings& ivory = patches.at("IvoryEbony");
    EXPECT_EQ(ivory.algorithm().feedback(), 5);
    EXPECT_EQ(ivory.algorithm().algorithm(), 2);
    EXPECT_EQ(ivory.lfo().ams(), 0);
    EXPECT_EQ(ivory.lfo().fms(), 0);
    // Row n is compared with operators()[n]. Only the last row has am set, so a shifted operator
    // order would show.
    const OperatorCase ivoryOperators[] = {
        {24, 1, 1, 3, 15, 41, 1, false},
        {24, 5, 1, 3, 15, 59, 7, false},
        {22, 1, 1, 4, 3, 29, 0, false},
        {20, 8, 1, 6, 3, 0, 1, true},
    };
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(testing::Message() << "IvoryEbony operator " << op);
        expectOperator(ivory.operators()[op], ivoryOperators[op]);
    }

    const FMChannelSettings& flute = patches.at("Pan Floot");
    EXPECT_EQ(flute.algorithm().feedback(), 6);
    EXPECT_EQ(flute.algorithm().algorithm(), 2);
    EXPECT_EQ(flute.lfo().ams(), 3);
    EXPECT_EQ(flute.lfo().fms(), 5);
    const OperatorCase fluteOperators[] = {
        {27, 18, 0, 9, 2, 52, 4, false},
        {25, 20, 0, 6, 8, 17, 4, false},
        {31, 20, 0, 5, 1, 64, 2, false},
        {16, 31, 0, 8, 0, 9, 1, true},
    };
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(testing::Message() << "Pan Floot operator " << op);
        expectOperator(flute.operators()[op], fluteOperators[op]);
    }
    // The base values are not in the text.
    EXPECT_EQ(ivory.volume(), 100);
    EXPECT_EQ(ivory.pitchRange(), 2);
    EXPECT_EQ(ivory.octaveOffset(), 0);
}

class OpmText : public ::testing::Test
{
protected:
    // Each call uses a new file name, bank1.opm, bank2.opm and so on, so one test can write
    // several banks. The file is closed by its destructor on return, which puts the text on disk
    // before the parser opens the path.
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath(QString("bank%1.opm").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // The test framework builds a new fixture object for each test, so every test begins with an
    // empty directory and a count of 0. The directory and its files go away with the object.
    QTemporaryDir dir;
    int count = 0;
};

} // namespace

TEST_F(OpmText, FixtureGivesEveryNumberOfBothPatches)
{
    expectFixturePatches(OPM::parseOPM(kFixture));
}

TEST_F(OpmText, CarriageReturnLineEndsReadTheSame)
{
    QByteArray crlf = fixtureBytes();
    // A carriage return left on a line would end up in the patch name or in the last number of an
    // operator line, so the same expectations must hold.
    crlf.replace("\n", "\r\n");
    ASSERT_TRUE(crlf.contains("\r\n"));
    expectFixturePatches(OPM::parseOPM(write(crlf)));
}

TEST_F(OpmText, NamesAndBlocks)
{
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<std::string> names;
    };
    // The lines after the header, with one number on each operator line. That is enough here,
    // while OPM::readPatchListText leaves out blocks with short operator lines.
    const QByteArray block = "LFO: 0 0 0 0 0\nCH: 64 1 2 0 0 120 0\nM1: 1\nC1: 2\nM2: 3\nC2: 4\n";
    const Case cases[] = {
        {"inner spaces kept, outer trimmed", "  @:5   Pan  Floot  \n" + block, {"Pan  Floot"}},
        {"a header without white space is the name", "Solo\n" + block, {"Solo"}},
        {"comments and blank lines between blocks", "// a\n\n@:0 A\n" + block + "\n// b\n@:1 B\n" + block, {"A", "B"}},
        {"byte order of the names", "@:0 b\n" + block + "@:1 B\n" + block + "@:2 a\n" + block, {"B", "a", "b"}},
        {"only comments", "// one\n//two\n\n", {}},
        {"a byte order mark before a comment", "\xEF\xBB\xBF// bank\n@:0 A\n" + block, {"A"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        // The map hands out its names in ascending byte order and not in file order, so "b", "B",
        // "a" come back as "B", "a", "b".
        for (const auto& entry : OPM::parseOPM(write(c.text))) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(OpmText, LinesAreTakenByPosition)
{
    // A comment inside a block is that block's CH line; fields that are not numbers read as 0; a short
    // line leaves the rest at the defaults; the file may end inside a block.
    const QByteArray text = "@:0 Odd\nLFO: 1 2 3 4 5\n// CH: 64 7 7 3 7 120 0\n"
                            "M1: x 9 9 9 9 9 9 9 9 9 9\n"
                            "C1: 5\n";
    const auto patches = OPM::parseOPM(write(text));
    ASSERT_EQ(patches.count("Odd"), 1u);
    const FMChannelSettings& odd = patches.at("Odd");
    const FMChannelSettings defaults;
    // The comment's fields are "//", "CH:", "64", "7", "7", "3": feedback 64 (clamped to the chip's
    // 3-bit field), algorithm 7, AMS 7 (clamped to 3), PMS 3.
    EXPECT_EQ(odd.algorithm().feedback(), 7);
    EXPECT_EQ(odd.algorithm().algorithm(), 7);
    EXPECT_EQ(odd.lfo().ams(), 3);
    EXPECT_EQ(odd.lfo().fms(), 3);
    EXPECT_EQ(odd.operators()[0].envelopeSettings().ar(), 0) << "not a number";
    // The "x" costs only its own field: the numbers after it still land in their places.
    EXPECT_EQ(odd.operators()[0].envelopeSettings().d1r(), 9);
    EXPECT_EQ(odd.operators()[1].envelopeSettings().ar(), 5);
    EXPECT_EQ(odd.operators()[1].envelopeSettings().d1r(), defaults.operators()[1].envelopeSettings().d1r());
    EXPECT_EQ(odd.operators()[1].envelopeSettings().rr(), defaults.operators()[1].envelopeSettings().rr())
        << "a short line keeps the defaults";
    // The text ends after the C1 line, so the last two operators were never reached and must equal
    // the defaults as a whole.
    EXPECT_TRUE(odd.operators()[2] == defaults.operators()[2]);
    EXPECT_TRUE(odd.operators()[3] == defaults.operators()[3]);
}

TEST_F(OpmText, LaterPatchOfTheSameNameWins)
{
    // The four empty lines after each CH line count as the four operator lines. Blank lines are
    // skipped only between blocks, so with fewer of them the second header would be taken for an
    // operator.
    const QByteArray text = "@:0 Twice\nLFO:\nCH: 64 1 3 0 0 120 0\n\n\n\n\n"
                            "@:1 Twice\nLFO:\nCH: 64 2 4 0 0 120 0\n\n\n\n\n";
    const auto patches = OPM::parseOPM(write(text));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches.at("Twice").algorithm().algorithm(), 4);
    EXPECT_EQ(patches.at("Twice").algorithm().feedback(), 2);
}

TEST_F(OpmText, UnreadablePathsGiveNoPatches)
{
    // Three kinds of unreadable path: a file that does not exist, a directory, and a device that
    // delivers bytes without end. Reading the last one until its end would never return.
    EXPECT_TRUE(OPM::parseOPM(dir.filePath("missing.opm")).empty());
    EXPECT_TRUE(OPM::parseOPM(dir.path()).empty());
    EXPECT_TRUE(OPM::parseOPM("/dev/zero").empty());
}
