/*
 * Compares, saves and loads the envelope of one user-tone operator. The type travels as text and
 * the five levels and rates as 32-bit integers, and fromBSON asks for the keys in the order toBSON
 * appends them, so a new key belongs at the same place in both.
 */
#include "model/OPLEnvelopeSettings.h"

#include "model/BSONCursor.h"

QString OPLEnvelopeSettings::egTypeToString(int type)
{
    return type == PERCUSSIVE ? QStringLiteral("Percussive") : QStringLiteral("Sustained");
}

bool OPLEnvelopeSettings::operator==(const OPLEnvelopeSettings& other) const
{
    return m_type == other.m_type && m_ar == other.m_ar && m_dr == other.m_dr && m_sl == other.m_sl
        && m_rr == other.m_rr && m_tl == other.m_tl;
}

// The document comes from bson_new, so the caller owns it.
bson_t* OPLEnvelopeSettings::toBSON() const
{
    bson_t* document = bson_new();
    BSONCursor::appendText(document, "type", egTypeToString(m_type));
    bson_append_int32(document, "ar", -1, m_ar);
    bson_append_int32(document, "dr", -1, m_dr);
    bson_append_int32(document, "sl", -1, m_sl);
    bson_append_int32(document, "rr", -1, m_rr);
    bson_append_int32(document, "tl", -1, m_tl);
    return document;
}

void OPLEnvelopeSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    QString text;
    if (cursor.readText("type", text)) {
        // The match is exact and case-sensitive: "percussive" gives SUSTAINED, just as
        // egTypeToString writes any value but 0 as "Sustained".
        m_type = text == QLatin1String("Percussive") ? PERCUSSIVE : SUSTAINED;
    }
    cursor.readInt("ar", m_ar);
    cursor.readInt("dr", m_dr);
    cursor.readInt("sl", m_sl);
    cursor.readInt("rr", m_rr);
    cursor.readInt("tl", m_tl);
}
