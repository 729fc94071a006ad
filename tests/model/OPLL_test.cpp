/*
 * Pins the fixed texts of the OPLL instrument sets and the BSON form of the melody and rhythm
 * channel settings. The name lookups are checked from number to text and from text to number. The
 * settings tests build a value, write it with toBSON and compare the bytes with a document made
 * from JSON, then read small documents into fresh values to fix what input is accepted. Since
 * bytes are compared, the order of the keys and the width of the numbers count as much as the
 * values.
 */
#include "model/MelodyChannelSettings.h"
#include "model/OPLL.h"
#include "model/RhythmChannelSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

TEST(OPLL, PatchSetNames)
{
    EXPECT_EQ(OPLL::patches(OPLL::OPLL_B).at(2), "Bow Wow");
    EXPECT_EQ(OPLL::patchToString(OPLL::OPLL_X, 13), "Electric Guitar 2");
    // "Bass" is instrument 11 of the OPLL-B set and is missing from the standard one, so the
    // answer depends on the type. -1 can stand for "no such name" because instrument numbers run
    // from 0 to 15.
    EXPECT_EQ(OPLL::patchFromString(OPLL::STANDARD, "Bass"), -1);
    EXPECT_EQ(OPLL::patchFromString(OPLL::OPLL_B, "Bass"), 11);
    EXPECT_EQ(OPLL::patchToString(OPLL::OPLL_B, 15), "Noise");
    EXPECT_EQ(OPLL::patchToString(OPLL::STANDARD, 15), "Electric Guitar");
    EXPECT_EQ(OPLL::patchFromString(OPLL::STANDARD, "violin"), -1);
    for (OPLL::Type type : {OPLL::STANDARD, OPLL::OPLL_X, OPLL::OPLL_B}) {
        EXPECT_EQ(OPLL::patches(type).size(), 16);
        EXPECT_EQ(OPLL::patchToString(type, 0), "User tone");
    }
    // Comparing addresses shows that an unknown type gets the very list OPLL_PATCHES, returned by
    // reference, and not an equal copy.
    EXPECT_EQ(&OPLL::patches(static_cast<OPLL::Type>(7)), &OPLL::OPLL_PATCHES);
}

TEST(OPLL, PatchNamesOutsideTheSetAreEmpty)
{
    // Instrument numbers come unchecked from files.
    EXPECT_EQ(OPLL::patchToString(OPLL::STANDARD, 16), QString());
    // With 16 entries, 16 is the first number past the end and -1 the last before the start.
    EXPECT_EQ(OPLL::patchToString(OPLL::OPLL_X, -1), QString());
}

TEST(OPLL, TypeTexts)
{
    EXPECT_EQ(OPLL::typeToString(OPLL::STANDARD), "STANDARD");
    EXPECT_EQ(OPLL::typeToString(OPLL::OPLL_X), "OPLL-X");
    EXPECT_EQ(OPLL::typeToString(OPLL::OPLL_B), "OPLL-B");
    EXPECT_EQ(OPLL::typeToString(static_cast<OPLL::Type>(5)), "STANDARD");
    EXPECT_EQ(OPLL::typeFromString("OPLL-X"), OPLL::OPLL_X);
    EXPECT_EQ(OPLL::typeFromString("OPLL-B"), OPLL::OPLL_B);
    // The match is case-sensitive, and text that is not recognised reads as STANDARD without any
    // sign of failure.
    EXPECT_EQ(OPLL::typeFromString("opll-x"), OPLL::STANDARD);
    EXPECT_EQ(OPLL::typeFromString(""), OPLL::STANDARD);
}

TEST(MelodyChannelSettings, DocumentAndReading)
{
    MelodyChannelSettings melody;
    // A built-in instrument (piano in the standard set): the user tone is silent until it is edited.
    EXPECT_EQ(melody.patch(), 3);
    EXPECT_TRUE(melody.supportsPitchChanges());
    melody.setPatch(9);
    const BsonDoc doc(melody.toBSON());
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(R"({"volume": 100, "type": "MELODY", "pitchRange": 2, "octaveOffset": 0, "patch": 9})").bytes());

    MelodyChannelSettings old;
    // The type key may also be spelt "_type", and the missing pitchRange and octaveOffset do not
    // keep the patch from being read.
    BsonDoc::fromJson(R"({"volume": 100, "_type": "MELODY", "patch": 7})").readInto(old);
    EXPECT_EQ(old.patch(), 7);
    MelodyChannelSettings wide;
    // $numberLong makes a 64-bit integer, so the reader has to take that width as well as the
    // 32-bit one that toBSON writes.
    BsonDoc::fromJson(R"({"patch": {"$numberLong": "12"}})").readInto(wide);
    EXPECT_EQ(wide.patch(), 12);
}

TEST(RhythmChannelSettings, DocumentAndReading)
{
    RhythmChannelSettings rhythm;
    EXPECT_EQ(rhythm.instrument(), RhythmChannelSettings::BassDrum);
    EXPECT_FALSE(rhythm.supportsPitchChanges());
    rhythm.setInstrument(RhythmChannelSettings::TopCymbal);
    const BsonDoc doc(rhythm.toBSON());
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(
            R"({"volume": 100, "type": "RHYTHM", "pitchRange": 2, "octaveOffset": 0, "instrument": "TopCymbal"})")
            .bytes());

    struct Case {
        const char* json;
        RhythmChannelSettings::Instrument instrument;
    };
    const Case cases[] = {
        {R"({"instrument": "HighHat"})", RhythmChannelSettings::HighHat},
        {R"({"instrument": "High-hat"})", RhythmChannelSettings::BassDrum},
        {R"({"instrument": "highhat"})", RhythmChannelSettings::BassDrum},
        {R"({"volume": 100, "_type": "RHYTHM", "instrument": "TomTom"})", RhythmChannelSettings::TomTom},
        {R"({"instrument": 3})", RhythmChannelSettings::SnareDrum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        RhythmChannelSettings read;
        // SnareDrum is not the default, so a text that falls back to BassDrum can be told from a
        // value left untouched, as with the number 3.
        read.setInstrument(RhythmChannelSettings::SnareDrum);
        BsonDoc::fromJson(c.json).readInto(read);
        EXPECT_EQ(read.instrument(), c.instrument);
    }
}

TEST(RhythmChannelSettings, InstrumentTexts)
{
    const char* texts[] = {"BassDrum", "SnareDrum", "TomTom", "TopCymbal", "HighHat"};
    // The texts stand in the order of the enumerators, so the index serves as the instrument's
    // value.
    for (int i = 0; i < 5; ++i) {
        const auto instrument = static_cast<RhythmChannelSettings::Instrument>(i);
        EXPECT_EQ(RhythmChannelSettings::instrumentToString(instrument), texts[i]);
        EXPECT_EQ(RhythmChannelSettings::instrumentFromString(texts[i]), instrument);
    }
    EXPECT_EQ(RhythmChannelSettings::instrumentToString(static_cast<RhythmChannelSettings::Instrument>(9)), "BassDrum");

    // An instrument outside the five is written "BassDrum" and reads back as 0.
    RhythmChannelSettings odd;
    odd.setInstrument(static_cast<RhythmChannelSettings::Instrument>(9));
    const BsonDoc doc(odd.toBSON());
    RhythmChannelSettings read;
    read.setInstrument(RhythmChannelSettings::HighHat);
    doc.readInto(read);
    EXPECT_EQ(read.instrument(), RhythmChannelSettings::BassDrum);
}
