/*
 * Writes and reads back the settings fields common to the channel types, as the leading keys of a
 * BSON document.
 */
#include "model/ChannelSettings.h"

#include "model/BSONCursor.h"

ChannelSettings& ChannelSettings::operator=(const ChannelSettings& other)
{
    m_volume = other.m_volume;
    m_octaveOffset = other.m_octaveOffset;
    m_pitchRange = other.m_pitchRange;
    return *this;
}

bson_t* ChannelSettings::toBSON() const
{
    bson_t* document = bson_new();
    bson_append_int32(document, "volume", -1, m_volume);
    BSONCursor::appendText(document, "type", type());
    bson_append_int32(document, "pitchRange", -1, m_pitchRange);
    bson_append_int32(document, "octaveOffset", -1, m_octaveOffset);
    return document;
}

void ChannelSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    // The cursor only searches forward, so these reads follow toBSON's order: with octaveOffset
    // read first, pitchRange would not be found. A missing key keeps the member's present value.
    cursor.readInt("volume", m_volume);
    // Older documents stored the pitch range under any type; libbson's int32 accessor reads those as 0.
    cursor.readInt32Lenient("pitchRange", m_pitchRange);
    cursor.readInt("octaveOffset", m_octaveOffset);
}
