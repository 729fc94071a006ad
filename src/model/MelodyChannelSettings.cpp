/*
 * Copies and stores a melody channel's instrument number, which follows the base fields in the
 * document. Reading does no range check of its own; LoadCheck::settings clamps the number to 0-15.
 */
#include "model/MelodyChannelSettings.h"

#include "model/BSONCursor.h"

QString MelodyChannelSettings::type() const
{
    return QStringLiteral("MELODY");
}

ChannelSettings* MelodyChannelSettings::copy() const
{
    auto* settings = new MelodyChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* MelodyChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    bson_append_int32(document, "patch", -1, m_patch);
    return document;
}

void MelodyChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    cursor.readInt("patch", m_patch);
}
