/*
 * Pins down the lookup rule of BSONCursor: a search covers the elements after the last key found,
 * a hit moves the cursor there even if the type is wrong, and a miss leaves it in place. Tests of
 * this rule run several reads on one cursor, because each result depends on the reads before it.
 * Where a read should fail, its variable starts with a value that a stray write would change. The
 * last tests cover the two functions that append text and arrays.
 */
#include "model/BSONCursor.h"

#include "model/support/BsonFixture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BSONCursor, KeysAreFoundOnlyForwardFromTheLastKeyFound)
{
    // A reader looking up "a" then "b" in {"b": 1, "a": 2} finds "a" and then not "b".
    const BsonDoc doc = BsonDoc::fromJson(R"({"b": 1, "a": 2})");
    bson_iter_t it = doc.iter();
    BSONCursor cursor(it);
    int a = -1;
    int b = -1;
    EXPECT_TRUE(cursor.readInt("a", a));
    EXPECT_FALSE(cursor.readInt("b", b));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, -1);
}

TEST(BSONCursor, AMissingKeyLeavesTheCursorForTheKeysAfterIt)
{
    const BsonDoc doc = BsonDoc::fromJson(R"({"a": 1, "c": 3})");
    bson_iter_t it = doc.iter();
    BSONCursor cursor(it);
    int a = 0, b = -1, c = 0;
    EXPECT_TRUE(cursor.readInt("a", a));
    // The search for "b" runs to the end without a hit. If the cursor stayed there, "c" would be
    // lost.
    EXPECT_FALSE(cursor.readInt("b", b));
    EXPECT_TRUE(cursor.readInt("c", c));
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 3);
}

TEST(BSONCursor, AKeyOfTheWrongTypeIsPassedOverWithoutChangingTheValue)
{
    // The cursor moves onto the wrongly typed key, so an earlier key is no longer found.
    const BsonDoc doc = BsonDoc::fromJson(R"({"x": 7, "a": "text", "b": true})");
    bson_iter_t it = doc.iter();
    BSONCursor cursor(it);
    int a = 5;
    int x = 0;
    bool b = false;
    EXPECT_FALSE(cursor.readInt("a", a));
    EXPECT_EQ(a, 5);
    // "x" lies before the cursor, which this miss leaves on "a", so "b" can still be reached
    // below.
    EXPECT_FALSE(cursor.readInt("x", x));
    EXPECT_TRUE(cursor.readBool("b", b));
    EXPECT_TRUE(b);
}

TEST(BSONCursor, AKeyHeldTwiceYieldsItsOccurrencesInOrder)
{
    const BsonDoc doc = BsonDoc::fromJson(R"({"type": "first", "other": 1, "type": "second"})");
    bson_iter_t it = doc.iter();
    BSONCursor cursor(it);
    QString first, second, third;
    EXPECT_TRUE(cursor.readText("type", first));
    // The search starts after the first "type", so it passes "other" and stops at the second one.
    // A third search has nothing left to find.
    EXPECT_TRUE(cursor.readText("type", second));
    EXPECT_FALSE(cursor.readText("type", third));
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "second");
}

TEST(BSONCursor, IntegerReadersAndInt64)
{
    // One document with the result and value expected from each of the three integer readers. The
    // value is set to 99 before each read, so 99 in a row means it was left alone.
    struct Case {
        const char* json;
        bool anyIntFound;
        int anyInt;
        bool int32Found;
        int int32;
        bool lenientFound;
        int lenient;
    };
    // readInt takes both integer widths and readInt32 only the narrow one. readInt32Lenient fails
    // only when the key is missing and gives 0 for a key of another type. 4294967297 is 2^32 + 1,
    // so its low 32 bits are 1.
    const Case cases[] = {
        {R"({"k": 12})", true, 12, true, 12, true, 12},
        {R"({"k": {"$numberLong": "-3"}})", true, -3, false, 99, true, 0},
        // Narrowed to 32 bits, as libbson's int64 accessor and a cast give it.
        {R"({"k": {"$numberLong": "4294967297"}})", true, 1, false, 99, true, 0},
        {R"({"k": 2.0})", false, 99, false, 99, true, 0},
        {R"({"k": "5"})", false, 99, false, 99, true, 0},
        {R"({"other": 5})", false, 99, false, 99, false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const BsonDoc doc = BsonDoc::fromJson(c.json);
        int value = 99;
        // Each reader gets a fresh iterator, since a hit would leave a shared one on the only key.
        bson_iter_t it1 = doc.iter();
        EXPECT_EQ(BSONCursor(it1).readInt("k", value), c.anyIntFound);
        EXPECT_EQ(value, c.anyInt);
        value = 99;
        bson_iter_t it2 = doc.iter();
        EXPECT_EQ(BSONCursor(it2).readInt32("k", value), c.int32Found);
        EXPECT_EQ(value, c.int32);
        value = 99;
        bson_iter_t it3 = doc.iter();
        EXPECT_EQ(BSONCursor(it3).readInt32Lenient("k", value), c.lenientFound);
        EXPECT_EQ(value, c.lenient);
    }
}

TEST(BSONCursor, EmbeddedDocumentsAreWalkedWithACursorOfTheirOwn)
{
    // "a" occurs at both levels with different values, so a read at the wrong level shows.
    const BsonDoc doc = BsonDoc::fromJson(R"({"sub": {"z": 1, "a": 2}, "a": 3})");
    bson_iter_t it = doc.iter();
    BSONCursor cursor(it);
    bson_iter_t child;
    // Asserted because child is uninitialised unless this succeeds.
    ASSERT_TRUE(cursor.readDocument("sub", child));
    BSONCursor inner(child);
    int z = 0, innerA = 0, outerA = 0;
    EXPECT_TRUE(inner.readInt("z", z));
    EXPECT_TRUE(inner.readInt("a", innerA));
    // The inner reads did not move the outer cursor.
    EXPECT_TRUE(cursor.readInt("a", outerA));
    EXPECT_EQ(innerA, 2);
    EXPECT_EQ(outerA, 3);
}

TEST(BSONCursor, ADamagedElementHidesItselfAndEverythingAfterIt)
{
    // {"a": 1, "s": "xy", "b": 2} with the string's length overrunning the document.
    BsonDoc built = BsonDoc::fromJson(R"({"a": 1, "s": "xy", "b": 2})");
    // bson_init_static below only refers to these bytes, so the vector has to outlive the document
    // made from it.
    std::vector<uint8_t> bytes = built.bytes();
    // Layout: 4 length | 0x10 'a' 0 int32 (7 bytes) | 0x02 's' 0 then the string length.
    const size_t stringLength = 4 + 7 + 3;
    ASSERT_EQ(bytes[stringLength - 3], 0x02);
    const uint32_t huge = 1000;
    // Copied bytewise because offset 14 is not aligned for a uint32_t.
    std::memcpy(&bytes[stringLength], &huge, sizeof huge);

    bson_t damaged;
    // Succeeds despite the damage, because libbson checks only the outer length and the final zero
    // here. The bad string comes to light when the iterator reaches it.
    ASSERT_TRUE(bson_init_static(&damaged, bytes.data(), bytes.size()));
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init(&it, &damaged));
    BSONCursor cursor(it);
    int a = 0, b = -1;
    QString s = "unchanged";
    EXPECT_TRUE(cursor.readInt("a", a));
    EXPECT_FALSE(cursor.readText("s", s));
    // "b" itself is intact, but the start of an element is known only from the length of the one
    // before it.
    EXPECT_FALSE(cursor.readInt("b", b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(s, "unchanged");
    EXPECT_EQ(b, -1);
}

TEST(BSONCursor, TextIsWrittenAsUtf8UpToTheFirstNul)
{
    bson_t* document = bson_new();
    // The text has a NUL in its middle, so "tail" must not come back.
    BSONCursor::appendText(document, "t", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F") + QChar(0) + "tail");
    const BsonDoc doc(document);
    bson_iter_t it = doc.iter();
    QString text;
    ASSERT_TRUE(BSONCursor(it).readText("t", text));
    EXPECT_EQ(text, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"));
}

TEST(BSONCursor, ArraysAreKeyedByIndexInOrder)
{
    bson_t* children[3] = {bson_new(), bson_new(), bson_new()};
    for (int i = 0; i < 3; ++i) {
        // Key length -1 makes libbson measure the key. The values 0, 10 and 20 show the order of
        // the children.
        bson_append_int32(children[i], "v", -1, i * 10);
    }
    bson_t* document = bson_new();
    BSONCursor::appendDocumentArray(document, "list", children, 3);
    const BsonDoc doc(document);
    EXPECT_EQ(doc.json(), R"({ "list" : [ { "v" : 0 }, { "v" : 10 }, { "v" : 20 } ] })");
    bson_iter_t it = doc.iter();
    bson_iter_t list;
    ASSERT_TRUE(BSONCursor(it).readArray("list", list));
    const char* keys[] = {"0", "1", "2"};
    for (const char* key : keys) {
        // A new iterator stands before the first element, so it is advanced before each key is
        // read.
        ASSERT_TRUE(bson_iter_next(&list));
        EXPECT_STREQ(bson_iter_key(&list), key);
    }
}
