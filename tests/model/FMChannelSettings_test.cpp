/*
 * Pins the FM patch and its parts: the default sound, the bytes written for it, equality, and how
 * documents are read into an object that already holds values. Reading goes through the keys in
 * writer order with a cursor that only moves forward, and it overwrites just the fields it finds
 * with a fitting type. What a field held before the read therefore matters, and the tests choose
 * or know that value in order to tell a field that was read from one that was left alone.
 */
#include "model/FMChannelSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The default patch: algorithm 4, whose carriers are operators 2 and 4; every attack at full rate.
const char* const kDefaultOperators[4] = {
    R"({"envelope": {"ar": 31, "t1l": 40, "d1r": 10, "t2l": 4, "d2r": 3, "rr": 7}, "mul": 1, "dt": 0, "rs": 0, "am": false})",
    R"({"envelope": {"ar": 31, "t1l": 16, "d1r": 6, "t2l": 3, "d2r": 2, "rr": 7}, "mul": 1, "dt": 0, "rs": 0, "am": false})",
    R"({"envelope": {"ar": 31, "t1l": 48, "d1r": 12, "t2l": 5, "d2r": 3, "rr": 7}, "mul": 2, "dt": 0, "rs": 0, "am": false})",
    R"({"envelope": {"ar": 31, "t1l": 16, "d1r": 6, "t2l": 3, "d2r": 2, "rr": 7}, "mul": 1, "dt": 0, "rs": 0, "am": false})",
};

// Puts the four operator literals into a complete patch document, with the keys in the order in
// which the writer emits them. BSON keeps key order, so a different order here would break the
// byte comparison.
std::string defaultPatchJson()
{
    // One operand has to be a std::string for + to join the parts, since two C strings cannot be
    // added.
    return R"({"volume": 100, "type": "FM", "pitchRange": 2, "octaveOffset": 0, "operators": [)"
        + std::string(kDefaultOperators[0]) + "," + kDefaultOperators[1] + "," + kDefaultOperators[2] + ","
        + kDefaultOperators[3] + R"(], "algorithm": {"algorithm": 4, "feedback": 0}, "lfo": {"ams": 0, "fms": 0}})";
}

}

TEST(FMChannelSettings, DefaultPatchDocumentByteForByte)
{
    const FMChannelSettings patch;
    const BsonDoc written(patch.toBSON());
    const BsonDoc expected = BsonDoc::fromJson(defaultPatchJson().c_str());
    // Comparing bytes also catches a changed number type or key order. The JSON is there only to
    // make a failure readable.
    EXPECT_EQ(written.bytes(), expected.bytes()) << written.json();

    // Volume, pitch range and one multiplier are moved off their defaults first, so the patches
    // can match only if the reader overwrites what was there.
    FMChannelSettings read;
    read.setVolume(1);
    read.setPitchRange(9);
    read.operators()[2].setMul(7);
    expected.readInto(read);
    EXPECT_EQ(read, patch);
    // Checked one by one as well, so that the result does not hang on what operator== compares.
    EXPECT_EQ(read.volume(), 100);
    EXPECT_EQ(read.pitchRange(), 2);
    EXPECT_EQ(read.octaveOffset(), 0);
    EXPECT_EQ(read.operators()[2].mul(), 2);
}

TEST(FMChannelSettings, DefaultPatchSoundsAtOnce)
{
    const FMChannelSettings patch;
    EXPECT_EQ(patch.type(), "FM");
    EXPECT_TRUE(patch.supportsPitchChanges());
    // Algorithm 4: operators 2 and 4 are heard, each modulated by the one before it.
    EXPECT_EQ(patch.algorithm().algorithm(), 4);
    EXPECT_EQ(patch.algorithm().feedback(), 0);
    for (const OPNOperatorSettings& op : patch.operators()) {
        EXPECT_EQ(op.dt(), 0);
        EXPECT_EQ(op.rs(), 0);
        EXPECT_FALSE(op.am());
        EXPECT_EQ(op.envelopeSettings().ar(), 31);
        EXPECT_EQ(op.envelopeSettings().rr(), 7);
    }
    // Operators are numbered from 1 in speech but from 0 in the array, so carriers 2 and 4 are
    // indexes 1 and 3.
    for (int carrier : {1, 3}) {
        SCOPED_TRACE(carrier);
        const OPNEnvelopeSettings& envelope = patch.operators()[size_t(carrier)].envelopeSettings();
        // A moderate level that holds while the key is down.
        EXPECT_EQ(envelope.t1l(), 16);
        EXPECT_EQ(envelope.t2l(), 3);
    }
    EXPECT_EQ(patch.lfo().ams(), 0);
    EXPECT_EQ(patch.lfo().fms(), 0);
    // The components keep their own defaults: an envelope alone is all 0 but its release.
    EXPECT_EQ(OPNEnvelopeSettings().ar(), 0);
    // The audible values belong to the patch, not to its parts: an envelope made alone has release
    // 15, while those in a default patch have 7. Code that builds an operator by itself does not
    // get the patch's sound.
    EXPECT_EQ(OPNEnvelopeSettings().rr(), 15);
    EXPECT_EQ(OPNOperatorSettings().mul(), 1);
}

TEST(FMChannelSettings, EqualityComparesEveryPartOfTheSound)
{
    FMChannelSettings a;
    FMChannelSettings b;
    b.operators()[2].setAm(true);
    EXPECT_NE(a, b);
    // Starting again from a leaves one difference at a time, so each inequality can come only from
    // the part just changed.
    b = a;
    b.algorithm().setFeedback(1);
    EXPECT_NE(a, b);
    b = a;
    b.lfo().setFMS(1);
    EXPECT_NE(a, b);
    b = a;
    b.operators()[0].setDt(4);
    EXPECT_NE(a, b);
    b = a;
    b.operators()[1].envelopeSettings().setRr(3);
    EXPECT_NE(a, b);
}

TEST(FMChannelSettings, ValuesAreStoredUncheckedAndFractionsUseTheLargestValue)
{
    OPNEnvelopeSettings envelope;
    // The setter does not clamp, so a fraction can exceed 1: 40 / 31 is about 1.29. The divisors
    // are 31 for the attack, 127 for t1l, and 15 for t2l and the release, which is 15 from the
    // start.
    envelope.setAr(40);
    EXPECT_EQ(envelope.ar(), 40);
    EXPECT_FLOAT_EQ(envelope.arf(), 40.0f / 31.0f);
    envelope.setT1l(127);
    EXPECT_FLOAT_EQ(envelope.t1lf(), 1.0f);
    envelope.setT2l(15);
    EXPECT_FLOAT_EQ(envelope.t2lf(), 1.0f);
    EXPECT_FLOAT_EQ(envelope.rrf(), 1.0f);
    const BsonDoc doc(envelope.toBSON());
    bson_iter_t it = doc.iter();
    // The search has to succeed before the value is read, since a failed one leaves the iterator
    // on no element. The writer passes 40 on unclamped too.
    ASSERT_TRUE(bson_iter_find(&it, "ar"));
    EXPECT_EQ(bson_iter_int32(&it), 40);
}

// In the first row "t1l" is found behind "d1r", so "d1r" then lies behind the cursor and keeps 11.
// In the second the missing keys do not move the cursor, and "d2r" and "rr" are still read. In the
// third an int64 is accepted for "ar", and the text under "t1l" is passed over without stopping
// "d1r".
TEST(FMChannelSettings, EnvelopeDocumentsReadUnderTheCursorRule)
{
    struct Case {
        const char* json;
        int ar, t1l, d1r, t2l, d2r, rr;
    };
    // Fields not read keep 11 (the value the envelope holds before reading).
    const Case cases[] = {
        {R"({"ar": 5, "d1r": 7, "t1l": 9})", 5, 9, 11, 11, 11, 11},
        {R"({"ar": 5, "d2r": 3, "rr": 9})", 5, 11, 11, 11, 3, 9},
        {R"({"ar": {"$numberLong": "6"}, "t1l": "x", "d1r": 2})", 6, 11, 2, 11, 11, 11},
        {R"({})", 11, 11, 11, 11, 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        OPNEnvelopeSettings envelope;
        // 11 is neither 0 nor 15, the defaults of a new envelope, so an untouched field cannot be
        // mistaken for a reset one.
        for (auto set : {&OPNEnvelopeSettings::setAr, &OPNEnvelopeSettings::setT1l, &OPNEnvelopeSettings::setD1r,
                 &OPNEnvelopeSettings::setT2l, &OPNEnvelopeSettings::setD2r, &OPNEnvelopeSettings::setRr}) {
            (envelope.*set)(11);
        }
        BsonDoc::fromJson(c.json).readInto(envelope);
        EXPECT_EQ(envelope.ar(), c.ar);
        EXPECT_EQ(envelope.t1l(), c.t1l);
        EXPECT_EQ(envelope.d1r(), c.d1r);
        EXPECT_EQ(envelope.t2l(), c.t2l);
        EXPECT_EQ(envelope.d2r(), c.d2r);
        EXPECT_EQ(envelope.rr(), c.rr);
    }
}

TEST(FMChannelSettings, AlgorithmAndLFOTakeInt32Only)
{
    // "algorithm" is looked for first and stands last, so "feedback" is already behind the cursor:
    // it keeps the 6 set here and does not become 5.
    AlgorithmSettings algorithm;
    algorithm.setFeedback(6);
    BsonDoc::fromJson(R"({"feedback": 5, "algorithm": 3})").readInto(algorithm);
    EXPECT_EQ(algorithm.algorithm(), 3);
    EXPECT_EQ(algorithm.feedback(), 6);

    // An int64 is refused here, though the envelope takes one. The algorithm stays at this part's
    // own default of 0, not the patch's 4, and the feedback after it is still read.
    AlgorithmSettings wide;
    BsonDoc::fromJson(R"({"algorithm": {"$numberLong": "4"}, "feedback": 2})").readInto(wide);
    EXPECT_EQ(wide.algorithm(), 0);
    EXPECT_EQ(wide.feedback(), 2);

    LFOSettings lfo;
    BsonDoc::fromJson(R"({"ams": {"$numberLong": "2"}, "fms": 5})").readInto(lfo);
    EXPECT_EQ(lfo.ams(), 0);
    EXPECT_EQ(lfo.fms(), 5);
}

TEST(FMChannelSettings, OperatorArraysOfOtherLengths)
{
    FMChannelSettings two;
    BsonDoc::fromJson(R"({"operators": [{"mul": 5}, {"mul": 6}]})").readInto(two);
    EXPECT_EQ(two.operators()[0].mul(), 5);
    EXPECT_EQ(two.operators()[1].mul(), 6);
    // The expected value is taken from a fresh patch because the defaults differ by operator: 2
    // for the third and 1 for the fourth.
    EXPECT_EQ(two.operators()[2].mul(), FMChannelSettings().operators()[2].mul());
    EXPECT_EQ(two.operators()[3].mul(), FMChannelSettings().operators()[3].mul());

    FMChannelSettings five;
    BsonDoc::fromJson(R"({"operators": [{"mul": 2}, {"mul": 3}, {"mul": 4}, {"mul": 5}, {"mul": 6}], "lfo": {"ams": 3}})")
        .readInto(five);
    EXPECT_EQ(five.operators()[0].mul(), 2);
    EXPECT_EQ(five.operators()[3].mul(), 5);
    // The fifth element has no operator to go to and is ignored, and the keys after the array are
    // still reached.
    EXPECT_EQ(five.lfo().ams(), 3);

    // An element that is not a document leaves its operator as it was and still counts.
    FMChannelSettings gap;
    BsonDoc::fromJson(R"({"operators": [{"mul": 2}, 7, {"mul": 4}]})").readInto(gap);
    // The 7 uses up index 1, which keeps its default of 1, so the 4 goes to index 2. Were it not
    // counted, the 4 would land one operator too early.
    EXPECT_EQ(gap.operators()[1].mul(), 1);
    EXPECT_EQ(gap.operators()[2].mul(), 4);
}

TEST(FMChannelSettings, PatchWithoutOperatorsStillReadsAlgorithmAndLFO)
{
    FMChannelSettings patch;
    BsonDoc::fromJson(R"({"volume": 70, "algorithm": {"algorithm": 4, "feedback": 7}, "lfo": {"ams": 1, "fms": 2}})")
        .readInto(patch);
    EXPECT_EQ(patch.volume(), 70);
    EXPECT_EQ(patch.algorithm().algorithm(), 4);
    // The algorithm in the document equals the default of 4, so it is the feedback of 7 that
    // proves this part was read.
    EXPECT_EQ(patch.algorithm().feedback(), 7);
    EXPECT_EQ(patch.lfo().ams(), 1);
    EXPECT_EQ(patch.lfo().fms(), 2);
}

TEST(FMChannelSettings, OperatorDocumentOrderAndReading)
{
    OPNOperatorSettings op;
    op.setMul(3);
    op.setDt(7);
    op.setRs(2);
    op.setAm(true);
    op.envelopeSettings().setD1r(12);
    const BsonDoc doc(op.toBSON());
    // The envelope comes first and the flag last. Only "d1r" was set, so the other envelope fields
    // show the defaults of a lone envelope.
    EXPECT_EQ(doc.json(),
        R"({ "envelope" : { "ar" : 0, "t1l" : 0, "d1r" : 12, "t2l" : 0, "d2r" : 0, "rr" : 15 }, "mul" : 3, "dt" : 7, "rs" : 2, "am" : true })");
    OPNOperatorSettings read;
    doc.readInto(read);
    EXPECT_EQ(read, op);

    // "am" accepts a bool only.
    OPNOperatorSettings flag;
    // The number 1 is not converted to true, so the flag keeps its default of false.
    BsonDoc::fromJson(R"({"am": 1})").readInto(flag);
    EXPECT_FALSE(flag.am());
}
