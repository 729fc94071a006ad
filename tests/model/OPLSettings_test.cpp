/*
 * Fixes how an OPL user tone and its two operators are written to BSON, read back and compared.
 * The tone holds its own total level and feedback, each operator holds flags and an envelope, and
 * the envelope has a level of its own. Setting the tone's level through setTl reaches down into
 * both envelopes, while reading a document stores each level separately. Equality is tested down
 * to the nested envelopes, as the round-trip tests rest on it.
 */
#include "model/OPLSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

namespace {

// One operator as a default tone writes it, with the keys in written order; the byte comparison
// fails if this order changes.
const char* const kDefaultOplOperator =
    R"({"envelope": {"type": "Sustained", "ar": 0, "dr": 0, "sl": 0, "rr": 15, "tl": 0}, "am": false, "vib": false, "ksr": false, "multi": 1, "ksl": 0, "d": false})";

}

TEST(OPLSettings, DefaultUserToneDocumentByteForByte)
{
    const OPLSettings tone;
    const std::string op = kDefaultOplOperator;
    const BsonDoc expected = BsonDoc::fromJson((R"({"operators": [)" + op + "," + op + R"(], "tl": 0, "fb": 0})").c_str());
    const BsonDoc written(tone.toBSON());
    EXPECT_EQ(written.bytes(), expected.bytes()) << written.json();

    // Feedback and one multiplier start off their defaults, so the result equals the default tone
    // only if reading really overwrites them.
    OPLSettings read;
    read.setFb(5);
    read.operators()[1].setMulti(9);
    expected.readInto(read);
    EXPECT_EQ(read, tone);
}

TEST(OPLSettings, SetTlAlsoSetsBothEnvelopesButNotTheOtherWayRound)
{
    OPLSettings tone;
    tone.setTl(40);
    EXPECT_EQ(tone.tl(), 40);
    EXPECT_EQ(tone.operators()[0].envelopeSettings().tl(), 40);
    EXPECT_EQ(tone.operators()[1].envelopeSettings().tl(), 40);
    // The copy is taken before one envelope changes, so the inequality below can come only from
    // that nested level. The tone's own level stays at 40.
    const OPLSettings before = tone;
    tone.operators()[1].envelopeSettings().setTl(10);
    EXPECT_EQ(tone.tl(), 40);
    EXPECT_NE(tone, before);
}

TEST(OPLSettings, ReadingStoresTlDirectly)
{
    OPLSettings tone;
    // The three levels differ on purpose: if 20 went through setTl after the operators were read,
    // it would replace the 3 and the 4.
    BsonDoc::fromJson(R"({"operators": [{"envelope": {"tl": 3}}, {"envelope": {"tl": 4}}], "tl": 20, "fb": 6})").readInto(tone);
    EXPECT_EQ(tone.tl(), 20);
    EXPECT_EQ(tone.fb(), 6);
    EXPECT_EQ(tone.operators()[0].envelopeSettings().tl(), 3);
    EXPECT_EQ(tone.operators()[1].envelopeSettings().tl(), 4);

    // Without "tl" the feedback is still read; a third operator is ignored.
    OPLSettings partial;
    BsonDoc::fromJson(R"({"operators": [{"multi": 2}, {"multi": 3}, {"multi": 4}], "fb": 3})").readInto(partial);
    EXPECT_EQ(partial.operators()[0].multi(), 2);
    EXPECT_EQ(partial.operators()[1].multi(), 3);
    EXPECT_EQ(partial.tl(), 0);
    EXPECT_EQ(partial.fb(), 3);
}

TEST(OPLSettings, EnvelopeTypeTexts)
{
    struct Case {
        const char* json;
        int type;
    };
    const Case cases[] = {
        {R"({"type": "Percussive"})", OPLEnvelopeSettings::PERCUSSIVE},
        {R"({"type": "percussive"})", OPLEnvelopeSettings::SUSTAINED},
        {R"({"type": ""})", OPLEnvelopeSettings::SUSTAINED},
        {R"({"type": "Sustained"})", OPLEnvelopeSettings::SUSTAINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        OPLEnvelopeSettings envelope;
        // Starting from PERCUSSIVE shows that an unknown or empty text actively sets SUSTAINED and
        // does not just leave the old value.
        envelope.setType(OPLEnvelopeSettings::PERCUSSIVE);
        BsonDoc::fromJson(c.json).readInto(envelope);
        EXPECT_EQ(envelope.type(), c.type);
    }
    // A type that is not a text leaves the value.
    OPLEnvelopeSettings envelope;
    envelope.setType(OPLEnvelopeSettings::PERCUSSIVE);
    BsonDoc::fromJson(R"({"type": 1})").readInto(envelope);
    EXPECT_EQ(envelope.type(), OPLEnvelopeSettings::PERCUSSIVE);

    // Any type other than 0 is written "Sustained" and reads back as 1.
    envelope.setType(static_cast<OPLEnvelopeSettings::EGType>(5));
    const BsonDoc doc(envelope.toBSON());
    OPLEnvelopeSettings read;
    doc.readInto(read);
    EXPECT_EQ(read.type(), OPLEnvelopeSettings::SUSTAINED);
}

TEST(OPLSettings, EnvelopeFractions)
{
    OPLEnvelopeSettings envelope;
    // Each fraction is the value over its largest setting: 15 for the rates, so 3 gives 0.2, and
    // 63 for the total level. Release gives 1 untouched because its default is already 15.
    envelope.setAr(15);
    envelope.setDr(3);
    envelope.setTl(63);
    EXPECT_FLOAT_EQ(envelope.arf(), 1.0f);
    EXPECT_FLOAT_EQ(envelope.drf(), 3.0f / 15.0f);
    EXPECT_FLOAT_EQ(envelope.slf(), 0.0f);
    EXPECT_FLOAT_EQ(envelope.rrf(), 1.0f);
    EXPECT_FLOAT_EQ(envelope.tlf(), 1.0f);
}

TEST(OPLSettings, OperatorEqualitySeesEveryField)
{
    using BoolSetter = void (OPLOperatorSettings::*)(bool);
    for (BoolSetter set : {&OPLOperatorSettings::setAm, &OPLOperatorSettings::setVib, &OPLOperatorSettings::setKsr,
             &OPLOperatorSettings::setD}) {
        // A fresh operator in each round leaves one flag as the only difference from the default,
        // so a field forgotten in the comparison shows up.
        OPLOperatorSettings op;
        (op.*set)(true);
        EXPECT_NE(op, OPLOperatorSettings());
    }
    OPLOperatorSettings multi;
    multi.setMulti(2);
    EXPECT_NE(multi, OPLOperatorSettings());
    OPLOperatorSettings ksl;
    ksl.setKsl(1);
    EXPECT_NE(ksl, OPLOperatorSettings());
    OPLOperatorSettings envelope;
    envelope.envelopeSettings().setSl(4);
    EXPECT_NE(envelope, OPLOperatorSettings());

    OPLSettings fb;
    fb.setFb(1);
    EXPECT_NE(fb, OPLSettings());
}
