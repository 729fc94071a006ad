/*
 * Makes BSON documents from JSON text for tests and gives them back as bytes, JSON or an iterator;
 * one object owns each document and frees it.
 */
#include "model/support/BsonFixture.h"

#include <stdexcept>

BsonDoc BsonDoc::fromJson(const char* json)
{
    bson_error_t error;
    // A length of -1 makes libbson measure the NUL-terminated text itself.
    bson_t* document = bson_new_from_json(reinterpret_cast<const uint8_t*>(json), -1, &error);
    if (!document) {
        throw std::runtime_error(std::string("bad test JSON: ") + error.message);
    }
    return BsonDoc(document);
}

BsonDoc::BsonDoc(bson_t* document)
    : m_document(document)
{
}

BsonDoc::BsonDoc(BsonDoc&& other) noexcept
    : m_document(other.m_document)
{
    // Without this both destructors would free the same document.
    other.m_document = nullptr;
}

BsonDoc::~BsonDoc()
{
    if (m_document) {
        bson_destroy(m_document);
    }
}

std::vector<uint8_t> BsonDoc::bytes() const
{
    const uint8_t* data = bson_get_data(m_document);
    return std::vector<uint8_t>(data, data + m_document->len);
}

std::string BsonDoc::json() const
{
    size_t length = 0;
    char* text = bson_as_relaxed_extended_json(m_document, &length);
    std::string result(text, length);
    // The text is libbson's allocation, already copied into result.
    bson_free(text);
    return result;
}

bson_iter_t BsonDoc::iter() const
{
    bson_iter_t it;
    bson_iter_init(&it, m_document);
    return it;
}
