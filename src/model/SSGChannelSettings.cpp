/*
 * Saves and loads the three sound switches of an SSG channel, placed after the base settings in
 * the same document.
 */
#include "model/SSGChannelSettings.h"

#include "model/BSONCursor.h"

QString SSGChannelSettings::type() const
{
    return QStringLiteral("SSG");
}

ChannelSettings* SSGChannelSettings::copy() const
{
    auto* settings = new SSGChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* SSGChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    bson_append_bool(document, "envelope", -1, m_envelope);
    bson_append_bool(document, "noise", -1, m_noise);
    bson_append_bool(document, "tone", -1, m_tone);
    return document;
}

void SSGChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    // The search runs forward from the last key found, so these reads must keep toBSON's order.
    cursor.readBool("envelope", m_envelope);
    cursor.readBool("noise", m_noise);
    cursor.readBool("tone", m_tone);
}
