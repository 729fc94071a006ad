#include "model/BSONCursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

BSONCursor::BSONCursor(bson_iter_t& iter)
    : m_iter(iter)
{
}

bool BSONCursor::find(const char* key)
{
    // Search on a copy: a failed search runs the iterator to the end (or onto a damaged element),
    // and the cursor must stay where it was. Keys are plain names, compared whole; the key sought is
    // usually the very next one.
    const size_t length = std::strlen(key);
    bson_iter_t probe = m_iter;
    while (bson_iter_next(&probe)) {
        if (bson_iter_key_len(&probe) == length && std::memcmp(bson_iter_key(&probe), key, length) == 0) {
            m_iter = probe;
            return true;
        }
    }
    return false;
}

bool BSONCursor::findType(const char* key, bson_type_t type)
{
    return find(key) && bson_iter_type(&m_iter) == type;
}

bool BSONCursor::readInt(const char* key, int& value)
{
    if (!find(key)) {
        return false;
    }
    switch (bson_iter_type(&m_iter)) {
    case BSON_TYPE_INT32:
        value = bson_iter_int32(&m_iter);
        return true;
    case BSON_TYPE_INT64:
        value = static_cast<int>(static_cast<int32_t>(bson_iter_int64(&m_iter) & 0xFFFFFFFF));
        return true;
    default:
        return false;
    }
}

bool BSONCursor::readInt32(const char* key, int& value)
{
    if (!findType(key, BSON_TYPE_INT32)) {
        return false;
    }
    value = bson_iter_int32(&m_iter);
    return true;
}

bool BSONCursor::readInt32Lenient(const char* key, int& value)
{
    if (!find(key)) {
        return false;
    }
    value = bson_iter_int32(&m_iter);
    return true;
}

bool BSONCursor::readBool(const char* key, bool& value)
{
    if (!findType(key, BSON_TYPE_BOOL)) {
        return false;
    }
    value = bson_iter_bool(&m_iter);
    return true;
}

bool BSONCursor::readDouble(const char* key, double& value)
{
    if (!findType(key, BSON_TYPE_DOUBLE)) {
        return false;
    }
    value = bson_iter_double(&m_iter);
    return true;
}

bool BSONCursor::readFloat(const char* key, float& value)
{
    double wide = 0.0;
    if (!readDouble(key, wide)) {
        return false;
    }
    value = static_cast<float>(wide);
    return true;
}

bool BSONCursor::readText(const char* key, QString& value, int maxBytes)
{
    if (!findType(key, BSON_TYPE_UTF8)) {
        return false;
    }
    value = text(m_iter, maxBytes);
    return true;
}

bool BSONCursor::readDocument(const char* key, bson_iter_t& child)
{
    return findType(key, BSON_TYPE_DOCUMENT) && bson_iter_recurse(&m_iter, &child);
}

bool BSONCursor::readArray(const char* key, bson_iter_t& child)
{
    return findType(key, BSON_TYPE_ARRAY) && bson_iter_recurse(&m_iter, &child);
}

bool BSONCursor::appendText(bson_t* document, const char* key, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0) {
        utf8.truncate(nul);
    }
    // A negative length would have libbson measure the text itself.
    if (utf8.size() >= std::numeric_limits<int>::max()) {
        return false;
    }
    return bson_append_utf8(document, key, -1, utf8.constData(), static_cast<int>(utf8.size()));
}

void BSONCursor::appendDocument(bson_t* document, const char* key, bson_t* child)
{
    bson_append_document(document, key, -1, child);
    bson_destroy(child);
}

void BSONCursor::appendDocumentArray(bson_t* document, const char* key, bson_t* const* children, int count)
{
    bson_t array;
    bson_append_array_begin(document, key, -1, &array);
    char buffer[16];
    for (int i = 0; i < count; ++i) {
        const char* indexKey = nullptr;
        const size_t length = bson_uint32_to_string(static_cast<uint32_t>(i), &indexKey, buffer, sizeof buffer);
        bson_append_document(&array, indexKey, static_cast<int>(length), children[i]);
        bson_destroy(children[i]);
    }
    bson_append_array_end(document, &array);
}

QString BSONCursor::text(const bson_iter_t& iter, int maxBytes)
{
    if (bson_iter_type(&iter) != BSON_TYPE_UTF8) {
        return QString();
    }
    uint32_t length = 0;
    const char* utf8 = bson_iter_utf8(&iter, &length);
    // Up to the first NUL, as the writer stores texts: a text read from a file saves as it was read.
    if (const void* nul = std::memchr(utf8, '\0', std::min(length, uint32_t(maxBytes)))) {
        length = static_cast<uint32_t>(static_cast<const char*>(nul) - utf8);
    }
    if (length > uint32_t(maxBytes)) {
        length = uint32_t(maxBytes);
        // Back to the start of the character cut through: its continuation bytes are 10xxxxxx.
        while (length > 0 && (uint8_t(utf8[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return QString::fromUtf8(utf8, static_cast<qsizetype>(length));
}
