#pragma once

#include <QString>

#include <bson/bson.h>

// The one forward cursor with which every reader walks a document.
//
// Keys are looked up in the order the writer writes them. Each lookup searches forward from just after the
// key that the last successful lookup found; a key that is not found leaves the cursor where it was, so a
// missing key costs only its own field. Keys standing before the last key found are never found, and a
// key held twice yields its occurrences to successive lookups. A key found with an unexpected BSON type
// moves the cursor onto it but leaves the field unchanged.
//
// The cursor works on the caller's iterator, so a base class and its subclass reading one document share
// the position.
class BSONCursor
{
public:
    explicit BSONCursor(bson_iter_t& iter);

    // Moves onto the next element named key; false (cursor unchanged) when there is none.
    bool find(const char* key);

    // Each read looks key up; the value is stored only when the key is found with an accepted type.
    // int32 or int64 (the latter narrowed to 32 bits).
    bool readInt(const char* key, int& value);
    // int32 only.
    bool readInt32(const char* key, int& value);
    // Any type, read as libbson's int32 accessor reads it: an element of another type gives 0.
    bool readInt32Lenient(const char* key, int& value);
    bool readBool(const char* key, bool& value);
    bool readDouble(const char* key, double& value);
    // A double, narrowed to float.
    bool readFloat(const char* key, float& value);
    // Cut to maxBytes of UTF-8 (at a character's start): texts have ceilings no real file approaches, so
    // a file cannot make a name or a title hundreds of megabytes long.
    bool readText(const char* key, QString& value, int maxBytes = kMaxTextBytes);
    // An embedded document: child is set to a fresh iterator at its beginning.
    bool readDocument(const char* key, bson_iter_t& child);
    // An array: child is set to a fresh iterator at its beginning.
    bool readArray(const char* key, bson_iter_t& child);

    bson_iter_t& iter() { return m_iter; }

    // Writing helpers shared by the document writers.
    // A QString is written as its UTF-8 form up to its first NUL character. False when the document
    // cannot take it (it would pass libbson's 2 GiB).
    static bool appendText(bson_t* document, const char* key, const QString& text);
    // Appends child under key and destroys child (the toBSON results are owned by the caller).
    static void appendDocument(bson_t* document, const char* key, bson_t* child);
    // Appends count documents as an array keyed "0", "1", ... in order, and destroys them.
    static void appendDocumentArray(bson_t* document, const char* key, bson_t* const* children, int count);
    // Reads a QString from the UTF-8 element the iterator stands on, up to its first NUL and at most
    // maxBytes (empty when it is not one).
    static QString text(const bson_iter_t& iter, int maxBytes = kMaxTextBytes);

    // Names, titles and other one-line texts.
    static constexpr int kMaxTextBytes = 4096;
    // The project's notes.
    static constexpr int kMaxNotesBytes = 1 << 20;

private:
    bool findType(const char* key, bson_type_t type);

    bson_iter_t& m_iter;
};
