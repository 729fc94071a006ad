#include "model/PCMChannelSettings.h"

#include "model/BSONCursor.h"

QString PCMChannelSettings::type() const
{
    return QStringLiteral("PCM");
}

ChannelSettings* PCMChannelSettings::copy() const
{
    auto* settings = new PCMChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* PCMChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    bson_t mappings;
    bson_append_document_begin(document, "keySampleMappings", -1, &mappings);
    for (auto entry = m_keySampleMappings.cbegin(); entry != m_keySampleMappings.cend(); ++entry) {
        const QByteArray key = QByteArray::number(entry.key());
        bson_append_int32(&mappings, key.constData(), static_cast<int>(key.size()), entry.value());
    }
    bson_append_document_end(document, &mappings);
    return document;
}

void PCMChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    bson_iter_t mappings;
    if (!cursor.readDocument("keySampleMappings", mappings)) {
        return;
    }
    while (bson_iter_next(&mappings)) {
        // A key that is not a decimal int becomes 0, a value that is not an int32 becomes 0; a later
        // element with the same key replaces an earlier one.
        const int key = QString::fromUtf8(bson_iter_key(&mappings)).toInt(nullptr, 10);
        m_keySampleMappings[key] = bson_iter_int32(&mappings);
    }
}
