/*
 * Covers the PCM channel settings, which bind keys to sample numbers on top of the common channel
 * values. The binding is a sorted integer map in memory and a nested document in BSON, where each
 * key becomes a text. The tests follow it through setSample, toBSON, reading and copy, and fix how
 * odd keys and values are converted.
 */
#include "model/PCMChannelSettings.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PCMChannelSettings, DefaultDocumentHasAnEmptyMapping)
{
    const PCMChannelSettings pcm;
    const BsonDoc doc(pcm.toBSON());
    // With no binding the nested document is still written, as an empty one.
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(R"({"volume": 100, "type": "PCM", "pitchRange": 2, "octaveOffset": 0, "keySampleMappings": {}})")
            .bytes());
    PCMChannelSettings read;
    doc.readInto(read);
    EXPECT_TRUE(read.keySampleMappings().isEmpty());
    EXPECT_FALSE(pcm.supportsPitchChanges());
}

TEST(PCMChannelSettings, MappingsAreWrittenInAscendingKeyOrder)
{
    PCMChannelSettings pcm;
    // The keys are set out of order and one is negative; the document must list them as -5, 0, 36,
    // 48, 60.
    pcm.setSample(60, 2);
    pcm.setSample(36, 0);
    pcm.setSample(48, 1);
    pcm.setSample(-5, 9);
    pcm.setSample(0, 4);
    const BsonDoc doc(pcm.toBSON());
    EXPECT_EQ(doc.bytes(),
        BsonDoc::fromJson(
            R"({"volume": 100, "type": "PCM", "pitchRange": 2, "octaveOffset": 0, "keySampleMappings": {"-5": 9, "0": 4, "36": 0, "48": 1, "60": 2}})")
            .bytes())
        << doc.json();
    PCMChannelSettings read;
    doc.readInto(read);
    EXPECT_EQ(read, pcm);
    EXPECT_EQ(read.keySampleMappings().value(-5), 9);
    EXPECT_EQ(read.keySampleMappings().value(0), 4);
}

TEST(PCMChannelSettings, SetSampleReplacesTheKeyBinding)
{
    PCMChannelSettings pcm;
    pcm.setSample(36, 4);
    pcm.setSample(36, 7);
    EXPECT_EQ(pcm.keySampleMappings().size(), 1);
    EXPECT_EQ(pcm.keySampleMappings().value(36), 7);
    const BsonDoc doc(pcm.toBSON());
    bson_iter_t it = doc.iter();
    bson_iter_t mappings;
    // The dotted path steps into the nested document, where the key 36 is the text "36".
    ASSERT_TRUE(bson_iter_find_descendant(&it, "keySampleMappings.36", &mappings));
    EXPECT_EQ(bson_iter_int32(&mappings), 7);
}

TEST(PCMChannelSettings, ReadingMappings)
{
    struct Case {
        const char* json;
        QMap<int, int> expected;
    };
    // Of two equal keys the later wins. A key that is no number, or too large for an int, becomes
    // 0, and one with a leading blank still reads as 7. A value stored as a double gives sample 0,
    // and an array in place of the document is ignored.
    const Case cases[] = {
        {R"({"keySampleMappings": {"40": 2, "40": 5}})", {{40, 5}}},
        {R"({"keySampleMappings": {"x": 3}})", {{0, 3}}},
        {R"({"keySampleMappings": {"40": 2.0}})", {{40, 0}}},
        {R"({"keySampleMappings": {"99999999999": 1, " 7": 2}})", {{0, 1}, {7, 2}}},
        // Without the base keys the mapping is still read.
        {R"({"keySampleMappings": {"36": 1}})", {{36, 1}}},
        {R"({"volume": 100, "keySampleMappings": [1, 2]})", {}},
        {R"({"volume": 100})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        PCMChannelSettings pcm;
        BsonDoc::fromJson(c.json).readInto(pcm);
        EXPECT_EQ(pcm.keySampleMappings(), c.expected);
    }
}

TEST(PCMChannelSettings, ReadingAddsToTheMappingHeld)
{
    PCMChannelSettings pcm;
    pcm.setSample(10, 1);
    pcm.setSample(20, 2);
    BsonDoc::fromJson(R"({"keySampleMappings": {"20": 5}})").readInto(pcm);
    // Reading merges: key 20 is replaced while key 10, which the document does not name, stays.
    EXPECT_EQ(pcm.keySampleMappings(), (QMap<int, int> {{10, 1}, {20, 5}}));
}

TEST(PCMChannelSettings, CopyHasItsOwnMapping)
{
    PCMChannelSettings pcm;
    pcm.setSample(36, 1);
    // copy() returns a plain pointer that the caller must delete. The cast proves that the copy
    // kept its PCM type.
    std::unique_ptr<ChannelSettings> copied(pcm.copy());
    auto* copy = dynamic_cast<PCMChannelSettings*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, pcm);
    copy->setSample(38, 2);
    EXPECT_FALSE(pcm.keySampleMappings().contains(38));
    EXPECT_NE(*copy, pcm);
}
