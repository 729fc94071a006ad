/*
 * Checks how the fields common to channel settings are written to BSON, read back, copied and
 * assigned, with ToneChannelSettings as the concrete class. Reading looks for volume, pitchRange
 * and octaveOffset in that order and only forward, so keys in another order can be missed. A field
 * that is not read keeps its default of 100, 2 or 0.
 */
#include "model/ToneChannelSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ChannelSettings, BaseDocumentHoldsTheFourKeysInOrder)
{
    ToneChannelSettings tone;
    tone.setVolume(50);
    tone.setPitchRange(7);
    tone.setOctaveOffset(-1);
    const BsonDoc doc(tone.toBSON());
    // Comparing bytes also fixes the key order and the integer width.
    EXPECT_EQ(doc.bytes(), BsonDoc::fromJson(R"({"volume": 50, "type": "TONE", "pitchRange": 7, "octaveOffset": -1})").bytes());
}

TEST(ChannelSettings, ReadingFollowsTheCursorRule)
{
    struct Case {
        const char* json;
        int volume;
        int pitchRange;
        int octaveOffset;
    };
    // A volume of 50.0 is a double and passed over, which leaves 100, while the pitch range after
    // it is still found. A pitch range of 7.0 becomes 0, not the default 2.
    const Case cases[] = {
        {R"({"volume": 50, "type": "TONE", "pitchRange": 7, "octaveOffset": -1})", 50, 7, -1},
        {R"({"pitchRange": 7, "octaveOffset": -1})", 100, 7, -1},
        {R"({"volume": 80, "octaveOffset": -1})", 80, 2, -1},
        // The pitch range reads as libbson's int32 accessor reads any type: 0.
        {R"({"volume": 50, "pitchRange": 7.0, "octaveOffset": 1})", 50, 0, 1},
        {R"({"volume": 50.0, "pitchRange": 5})", 100, 5, 0},
        {R"({"volume": {"$numberLong": "60"}, "octaveOffset": {"$numberLong": "2"}})", 60, 2, 2},
        // Older documents of the templates: "_type" and no pitch range or octave offset.
        {R"({"volume": 90, "_type": "TONE"})", 90, 2, 0},
        // Out of writer order: "volume" after "octaveOffset" is still found first, "octaveOffset" then is not.
        {R"({"octaveOffset": 3, "volume": 20})", 20, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A new object per row, so that missing keys show the defaults and not the values of the
        // row before.
        ToneChannelSettings tone;
        BsonDoc::fromJson(c.json).readInto(tone);
        EXPECT_EQ(tone.volume(), c.volume);
        EXPECT_EQ(tone.pitchRange(), c.pitchRange);
        EXPECT_EQ(tone.octaveOffset(), c.octaveOffset);
    }
}

TEST(ChannelSettings, ToneCopyIsADistinctEqualObject)
{
    ToneChannelSettings tone;
    tone.setVolume(10);
    tone.setOctaveOffset(2);
    tone.setPitchRange(5);
    // copy() returns a raw pointer that the caller has to delete.
    std::unique_ptr<ChannelSettings> copy(tone.copy());
    ASSERT_NE(dynamic_cast<ToneChannelSettings*>(copy.get()), nullptr);
    EXPECT_NE(copy.get(), &tone);
    EXPECT_EQ(copy->volume(), 10);
    EXPECT_EQ(copy->octaveOffset(), 2);
    EXPECT_EQ(copy->pitchRange(), 5);
}

TEST(ChannelSettings, BaseAssignmentCopiesOnlyTheBaseFields)
{
    ToneChannelSettings tone;
    tone.setVolume(1);
    tone.setOctaveOffset(2);
    tone.setPitchRange(3);
    ToneChannelSettings target;
    // The cast selects the assignment of the base class; without it the one of ToneChannelSettings
    // would run.
    static_cast<ChannelSettings&>(target) = tone;
    EXPECT_EQ(target.volume(), 1);
    EXPECT_EQ(target.octaveOffset(), 2);
    EXPECT_EQ(target.pitchRange(), 3);
}
