#pragma once

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

// The framing of a document file: exactly one BSON document from the first byte (a little-endian int32
// total length, the elements, a terminating zero). Writers write the document's own bytes and nothing
// after them. Readers take the first document and ignore whatever follows: files written earlier hold a
// whole writer buffer, the document followed by spare bytes up to a power of two.
class BSONFrame
{
public:
    // The smallest document: the length and the terminating zero.
    static constexpr int kMinimumDocumentSize = 5;

    // Nesting that no document of the program approaches (a project goes eight levels deep, a model file
    // seven). Deeper input is refused before anything walks it.
    static constexpr int kMaxDepth = 32;

    // Null when every element of the document, at every level, is well formed and the nesting stays
    // within maxDepth documents (at most kMaxDepth); otherwise what is wrong ("the document is damaged", "the document is
    // nested too deeply"). Walks the document with a stack of its own, so input never reaches the call
    // stack. Every reader checks a document with this before it reads anything from it.
    static const char* problem(const bson_t* document, int maxDepth = kMaxDepth);
    static const char* const kDamaged;
    static const char* const kTooDeep;

    // The document's own bytes.
    static QByteArray bytes(const bson_t* document);

    // A copy of the document at the start of data (the caller frees it with bson_destroy), or null when
    // data does not begin with one complete document: too short, a length that runs past the data or is
    // below the minimum, or no terminating zero. Bytes after the document are ignored.
    static bson_t* fromData(const char* data, qsizetype size);
    static bson_t* fromData(const QByteArray& data) { return fromData(data.constData(), data.size()); }

    // The first document of the file, read without loading more of the file than the document's own
    // length; null when the file is not a regular file, cannot be opened, does not begin with one
    // complete document or holds a document longer than maxLength. Then why, when given, is one of the
    // reasons below.
    static bson_t* readFile(const QString& path, qint64 maxLength = 0x7FFFFFFF, const char** why = nullptr);
    static const char* const kMissing;    // "the file does not exist"
    static const char* const kNotRegular; // "not a regular file"
    static const char* const kUnreadable; // "the file cannot be read"
    static const char* const kEmpty;      // "the file is empty"
    static const char* const kNoDocument; // "not a document"
    static const char* const kTooLong;    // the document is longer than maxLength

    // The same without a copy: a read-only document over the first document of data, which must outlive
    // it unchanged. False (document untouched) where fromData gives null.
    static bool view(const QByteArray& data, bson_t* document);
    // The first document of the file, its own bytes exactly, read straight into one buffer; empty where
    // readFile gives null, with the same reasons.
    static QByteArray readDocument(const QString& path, qint64 maxLength = 0x7FFFFFFF, const char** why = nullptr);

    // Builds one document straight in the buffer it is returned in, for documents too large to build
    // and then copy. Children appended with bson_append_document_begin/end are written in place too.
    class Writer
    {
    public:
        // The buffer starts at expectedSize bytes and grows as the document needs.
        explicit Writer(qsizetype expectedSize = 0);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        bson_t* document() { return m_document; }
        // The document's own bytes; the writer is done with after this.
        QByteArray take();

    private:
        static void* grow(void* buffer, size_t size, void* bytes);

        QByteArray m_bytes;
        uint8_t* m_buffer = nullptr;
        size_t m_capacity = 0;
        bson_t* m_document = nullptr;
    };

    BSONFrame() = delete;
};
