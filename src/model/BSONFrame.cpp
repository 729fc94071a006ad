#include "model/BSONFrame.h"

#include "model/ByteOrder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Below this a buffer is left to the allocator as it comes.
constexpr qsizetype kLargeBuffer = qsizetype(8) << 20;

// Asks for huge pages under a large buffer about to be filled. Every fresh 4 KiB page costs a fault, and
// under virtualisation both faults and TLB misses are dear: a 2 MiB page makes a 77 MB project 40 faults
// instead of 19,000. Only whole 2 MiB pages inside the buffer are advised; the kernel may ignore it.
void adviseHugePages(char* data, qsizetype size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHugePage = quintptr(2) << 20;
    if (size < kLargeBuffer) {
        return;
    }
    const quintptr begin = (quintptr(data) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(kHugePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// The total length at the start of a document, little-endian whatever the host.
qint64 documentLength(const char* data)
{
    const uint32_t length = ByteOrder::readLE32(data);
    // The field is a signed int32: a length with the top bit set is negative, never a size.
    return length > 0x7FFFFFFFu ? -1 : static_cast<qint64>(length);
}

}

const char* const BSONFrame::kDamaged = "the document is damaged";
const char* const BSONFrame::kTooDeep = "the document is nested too deeply";
const char* const BSONFrame::kMissing = "the file does not exist";
const char* const BSONFrame::kNotRegular = "not a regular file";
const char* const BSONFrame::kUnreadable = "the file cannot be read";
const char* const BSONFrame::kEmpty = "the file is empty";
const char* const BSONFrame::kNoDocument = "not a document";
const char* const BSONFrame::kTooLong = "the document is longer than the reader takes";

const char* BSONFrame::problem(const bson_t* document, int maxDepth)
{
    // libbson's iterator asks for an alignment beyond its size and beyond what a vector's storage gives;
    // wrapped, it pads to its alignment, and the stack is small enough to live on the call stack.
    struct Level {
        bson_iter_t iter;
    };
    Level levels[kMaxDepth];
    const int depthLimit = std::clamp(maxDepth, 1, kMaxDepth);
    if (!bson_iter_init(&levels[0].iter, document)) {
        return kDamaged;
    }
    int depth = 1;
    while (depth > 0) {
        bson_iter_t& current = levels[depth - 1].iter;
        if (!bson_iter_next(&current)) {
            // libbson marks where it stopped on damage; a clean end leaves the mark at 0.
            if (current.err_off != 0) {
                return kDamaged;
            }
            --depth;
            continue;
        }
        if (BSON_ITER_HOLDS_DOCUMENT(&current) || BSON_ITER_HOLDS_ARRAY(&current)) {
            if (depth >= depthLimit) {
                return kTooDeep;
            }
            if (!bson_iter_recurse(&current, &levels[depth].iter)) {
                return kDamaged;
            }
            ++depth;
        }
    }
    return nullptr;
}

QByteArray BSONFrame::bytes(const bson_t* document)
{
    return QByteArray(reinterpret_cast<const char*>(bson_get_data(document)), static_cast<qsizetype>(document->len));
}

bson_t* BSONFrame::fromData(const char* data, qsizetype size)
{
    if (!data || size < kMinimumDocumentSize) {
        return nullptr;
    }
    const qint64 length = documentLength(data);
    if (length < kMinimumDocumentSize || length > size || data[length - 1] != '\0') {
        return nullptr;
    }
    return bson_new_from_data(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

bool BSONFrame::view(const QByteArray& data, bson_t* document)
{
    if (data.size() < kMinimumDocumentSize) {
        return false;
    }
    const qint64 length = documentLength(data.constData());
    if (length < kMinimumDocumentSize || length > data.size()) {
        return false;
    }
    // bson_init_static checks the length field and the terminating zero again.
    return bson_init_static(document, reinterpret_cast<const uint8_t*>(data.constData()), size_t(length));
}

bson_t* BSONFrame::readFile(const QString& path, qint64 maxLength, const char** why)
{
    const QByteArray document = readDocument(path, maxLength, why);
    return document.isEmpty() ? nullptr : fromData(document);
}

QByteArray BSONFrame::readDocument(const QString& path, qint64 maxLength, const char** why)
{
    auto refuse = [why](const char* reason) {
        if (why) {
            *why = reason;
        }
        return QByteArray();
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        return refuse(kMissing);
    }
    // Opening a pipe blocks until someone writes to it, and a device may never end.
    if (!info.isFile()) {
        return refuse(kNotRegular);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(kUnreadable);
    }
    if (file.size() == 0) {
        return refuse(kEmpty);
    }
    const QByteArray header = file.read(4);
    if (header.size() != 4) {
        return refuse(kNoDocument);
    }
    const qint64 length = documentLength(header.constData());
    // Checked against the file's size before anything of that length is allocated.
    if (length < kMinimumDocumentSize || length > file.size()) {
        return refuse(kNoDocument);
    }
    if (length > maxLength) {
        return refuse(kTooLong);
    }
    // One buffer of the document's size, read into directly: a project can be tens of megabytes.
    QByteArray document(length, Qt::Uninitialized);
    adviseHugePages(document.data(), document.size());
    std::memcpy(document.data(), header.constData(), 4);
    if (file.read(document.data() + 4, length - 4) != length - 4 || document.back() != '\0') {
        return refuse(kNoDocument);
    }
    return document;
}

BSONFrame::Writer::Writer(qsizetype expectedSize)
    : m_bytes(std::max<qsizetype>(expectedSize, kMinimumDocumentSize), Qt::Uninitialized)
{
    static const char kEmptyDocument[kMinimumDocumentSize] = {kMinimumDocumentSize, 0, 0, 0, 0};
    std::memcpy(m_bytes.data(), kEmptyDocument, sizeof kEmptyDocument);
    adviseHugePages(m_bytes.data(), m_bytes.size());
    m_buffer = reinterpret_cast<uint8_t*>(m_bytes.data());
    m_capacity = size_t(m_bytes.size());
    m_document = bson_new_from_buffer(&m_buffer, &m_capacity, &Writer::grow, &m_bytes);
}

BSONFrame::Writer::~Writer()
{
    if (m_document) {
        bson_destroy(m_document);
    }
}

void* BSONFrame::Writer::grow(void*, size_t size, void* bytes)
{
    // libbson asks for no more than its largest document, which a qsizetype holds. A buffer that grows
    // is moved to its new size, not copied; huge pages asked for there made the kernel back it anew, and
    // the peak reached two and a half times the document.
    auto* buffer = static_cast<QByteArray*>(bytes);
    buffer->resize(qsizetype(size));
    return buffer->data();
}

QByteArray BSONFrame::Writer::take()
{
    const qsizetype length = qsizetype(m_document->len);
    // The buffer is only the caller's, not the document's: destroying it leaves the bytes.
    bson_destroy(m_document);
    m_document = nullptr;
    m_bytes.resize(length);
    return std::move(m_bytes);
}
