#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <vector>

// A BSON document owned by the test. Built from relaxed extended JSON, where whole numbers that fit
// become int32, {"$numberLong": "..."} is an int64 and numbers with a point are doubles; duplicate keys
// stay in order.
class BsonDoc
{
public:
    static BsonDoc fromJson(const char* json);
    // Takes ownership of a document made with bson_new (what toBSON returns).
    explicit BsonDoc(bson_t* document);
    BsonDoc(BsonDoc&& other) noexcept;
    BsonDoc(const BsonDoc&) = delete;
    BsonDoc& operator=(const BsonDoc&) = delete;
    ~BsonDoc();

    const bson_t* get() const { return m_document; }
    std::vector<uint8_t> bytes() const;
    std::string json() const;
    // A fresh iterator at the document's start.
    bson_iter_t iter() const;

    // Reads the document into a settings value the way the file readers do.
    template <typename Value>
    void readInto(Value& value) const
    {
        bson_iter_t it = iter();
        value.fromBSON(it);
    }

private:
    bson_t* m_document;
};
