#include "model/BSONFrame.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// The total length at the start of a document, little-endian whatever the host.
qint64 documentLength(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const uint32_t length = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16)
        | (uint32_t(bytes[3]) << 24);
    // The field is a signed int32: a length with the top bit set is negative, never a size.
    return length > 0x7FFFFFFFu ? -1 : static_cast<qint64>(length);
}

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

bson_t* BSONFrame::readFile(const QString& path, qint64 maxLength)
{
    // Opening a pipe blocks until someone writes to it, and a device may never end.
    if (!QFileInfo(path).isFile()) {
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray header = file.read(4);
    if (header.size() != 4) {
        return nullptr;
    }
    const qint64 length = documentLength(header.constData());
    // Checked against the file's size before anything of that length is allocated.
    if (length < kMinimumDocumentSize || length > maxLength || length > file.size()) {
        return nullptr;
    }
    QByteArray document = header;
    document += file.read(length - 4);
    if (document.size() != length) {
        return nullptr;
    }
    return fromData(document);
}
