#include "model/SSGChannelSettings.h"
#include "model/SSGEnvelopeSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

TEST(SSGChannelSettings, DefaultDocumentWritesTheFlagsInDocumentOrder)
{
    SSGChannelSettings ssg;
    EXPECT_FALSE(ssg.noise());
    // Tone on, so that a new channel sounds.
    EXPECT_TRUE(ssg.tone());
    EXPECT_FALSE(ssg.envelope());
    EXPECT_TRUE(ssg.supportsPitchChanges());
    const BsonDoc doc(ssg.toBSON());
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(
            R"({"volume": 100, "type": "SSG", "pitchRange": 2, "octaveOffset": 0, "envelope": false, "noise": false, "tone": true})")
            .bytes())
        << doc.json();
}

TEST(SSGChannelSettings, ReadingDocuments)
{
    struct Case {
        const char* json;
        bool envelope, noise, tone;
    };
    const Case cases[] = {
        {R"({"volume": 100, "_type": "SSG", "envelope": false, "noise": true, "tone": false})", false, true, false},
        // A flag stored as an int32 is not read: the default (tone on) stays.
        {R"({"envelope": true, "noise": true, "tone": 1})", true, true, true},
        // Keys are read in document order: a "tone" before "envelope" is passed over.
        {R"({"tone": false, "envelope": true})", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        SSGChannelSettings ssg;
        BsonDoc::fromJson(c.json).readInto(ssg);
        EXPECT_EQ(ssg.envelope(), c.envelope);
        EXPECT_EQ(ssg.noise(), c.noise);
        EXPECT_EQ(ssg.tone(), c.tone);
    }
}

TEST(SSGEnvelopeSettings, DocumentAndReading)
{
    SSGEnvelopeSettings shape;
    shape.setAtt(true);
    shape.setHold(true);
    const BsonDoc doc(shape.toBSON());
    EXPECT_EQ(doc.bytes(), BsonDoc::fromJson(R"({"cont": false, "att": true, "alt": false, "hold": true})").bytes());
    SSGEnvelopeSettings read;
    doc.readInto(read);
    EXPECT_EQ(read, shape);

    // The lookup of "cont" passes over "hold"; the later lookups find nothing.
    SSGEnvelopeSettings partial;
    BsonDoc::fromJson(R"({"hold": true, "cont": true})").readInto(partial);
    EXPECT_TRUE(partial.cont());
    EXPECT_FALSE(partial.att());
    EXPECT_FALSE(partial.alt());
    EXPECT_FALSE(partial.hold());
}

TEST(SSGEnvelopeSettings, EqualityComparesAllFourFlags)
{
    using Setter = void (SSGEnvelopeSettings::*)(bool);
    for (Setter set : {&SSGEnvelopeSettings::setCont, &SSGEnvelopeSettings::setAtt, &SSGEnvelopeSettings::setAlt,
             &SSGEnvelopeSettings::setHold}) {
        SSGEnvelopeSettings shape;
        (shape.*set)(true);
        EXPECT_NE(shape, SSGEnvelopeSettings());
    }
}
