/*
 * Checks how noise channel settings are written to BSON and read back, and how their two enums
 * turn into text. The document has the key "type" twice, first for the kind of channel and later
 * for the noise type, so the order of the keys decides which value a lookup finds. Text that
 * matches no enum name is read as PERIODIC or RATE_512, without an error.
 */
#include "model/NoiseChannelSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

TEST(NoiseChannelSettings, DefaultDocumentHoldsTypeTwice)
{
    const NoiseChannelSettings noise;
    const BsonDoc doc(noise.toBSON());
    // Comparing bytes makes key order and the repeated "type" count; a comparison by key name
    // could miss a swapped or dropped entry.
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(
            R"({"volume": 100, "type": "NOISE", "pitchRange": 2, "octaveOffset": 0, "type": "PERIODIC", "shiftRate": "1/512"})")
            .bytes())
        << doc.json();
    EXPECT_FALSE(noise.supportsPitchChanges());
}

TEST(NoiseChannelSettings, RoundTripReadsTheSecondType)
{
    NoiseChannelSettings noise;
    // Both values differ from the defaults, so the fresh object below can match only if they were
    // really read. Taking the first "type" would give "NOISE", which is no noise type, and end as
    // PERIODIC.
    noise.setNoiseType(NoiseChannelSettings::WHITE);
    noise.setShiftRate(NoiseChannelSettings::RATE_2048);
    const BsonDoc doc(noise.toBSON());
    NoiseChannelSettings read;
    doc.readInto(read);
    EXPECT_EQ(read.noiseType(), NoiseChannelSettings::WHITE);
    EXPECT_EQ(read.shiftRate(), NoiseChannelSettings::RATE_2048);
}

TEST(NoiseChannelSettings, ReadingDocuments)
{
    struct Case {
        const char* json;
        NoiseChannelSettings::NoiseType noiseType;
        NoiseChannelSettings::ShiftRate shiftRate;
        int volume;
    };
    // Matching is exact: "white" gives PERIODIC and "1/4096" gives RATE_512. Numbers are not taken
    // as enum values either, so 1 and 2 in the last case also end as the fallbacks.
    const Case cases[] = {
        {R"({"volume": 100, "type": "NOISE", "pitchRange": 2, "octaveOffset": 0, "type": "white", "shiftRate": "1/1024"})",
            NoiseChannelSettings::PERIODIC, NoiseChannelSettings::RATE_1024, 100},
        {R"({"volume": 100, "type": "NOISE", "pitchRange": 2, "octaveOffset": 0, "type": "WHITE", "shiftRate": "1/4096"})",
            NoiseChannelSettings::WHITE, NoiseChannelSettings::RATE_512, 100},
        // Without "octaveOffset" the lookup of the noise type starts after "pitchRange", past the first "type".
        {R"({"volume": 60, "type": "NOISE", "pitchRange": 2, "type": "WHITE", "shiftRate": "1/2048"})",
            NoiseChannelSettings::WHITE, NoiseChannelSettings::RATE_2048, 60},
        // The older layout of the templates.
        {R"({"volume": 100, "_type": "NOISE", "type": "WHITE", "shiftRate": "1/2048"})", NoiseChannelSettings::WHITE,
            NoiseChannelSettings::RATE_2048, 100},
        {R"({"volume": 100, "type": "NOISE", "pitchRange": 2, "octaveOffset": 0, "type": 1, "shiftRate": 2})",
            NoiseChannelSettings::PERIODIC, NoiseChannelSettings::RATE_512, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        NoiseChannelSettings noise;
        BsonDoc::fromJson(c.json).readInto(noise);
        EXPECT_EQ(noise.noiseType(), c.noiseType);
        EXPECT_EQ(noise.shiftRate(), c.shiftRate);
        EXPECT_EQ(noise.volume(), c.volume);
    }
}

TEST(NoiseChannelSettings, TextForms)
{
    EXPECT_EQ(NoiseChannelSettings::noiseTypeToString(NoiseChannelSettings::PERIODIC), "PERIODIC");
    EXPECT_EQ(NoiseChannelSettings::noiseTypeToString(NoiseChannelSettings::WHITE), "WHITE");
    // The cast forms a value that has no enumerator, to reach the "INVALID" branch.
    EXPECT_EQ(NoiseChannelSettings::noiseTypeToString(static_cast<NoiseChannelSettings::NoiseType>(2)), "INVALID");
    EXPECT_EQ(NoiseChannelSettings::shiftRateToString(NoiseChannelSettings::RATE_512), "1/512");
    EXPECT_EQ(NoiseChannelSettings::shiftRateToString(NoiseChannelSettings::RATE_1024), "1/1024");
    EXPECT_EQ(NoiseChannelSettings::shiftRateToString(NoiseChannelSettings::RATE_2048), "1/2048");
    EXPECT_EQ(NoiseChannelSettings::shiftRateToString(static_cast<NoiseChannelSettings::ShiftRate>(3)), "INVALID");
    for (const char* text : {"PERIODIC", "INVALID", "", "White"}) {
        EXPECT_EQ(NoiseChannelSettings::noiseTypeFromString(text), NoiseChannelSettings::PERIODIC) << text;
    }
    for (const char* text : {"1/512", "INVALID", "", "1/4096"}) {
        EXPECT_EQ(NoiseChannelSettings::shiftRateFromString(text), NoiseChannelSettings::RATE_512) << text;
    }
}

TEST(NoiseChannelSettings, AnOutOfRangeValueIsWrittenInvalidAndReadsBackAsZero)
{
    NoiseChannelSettings noise;
    noise.setShiftRate(static_cast<NoiseChannelSettings::ShiftRate>(3));
    // The setter keeps the 3 as it is; clamping it to RATE_512 would make the two objects equal.
    EXPECT_NE(noise, NoiseChannelSettings());
    const BsonDoc doc(noise.toBSON());
    NoiseChannelSettings read;
    // Starting from RATE_1024 shows that "INVALID" overwrites the field with RATE_512 instead of
    // leaving the earlier value in place.
    read.setShiftRate(NoiseChannelSettings::RATE_1024);
    doc.readInto(read);
    EXPECT_EQ(read.shiftRate(), NoiseChannelSettings::RATE_512);
}
